// A new report made in the real program on a real X server: DEMO logs in,
// clicks New in the reports window, chooses the report type and walks the
// wizard with keys, clicks and drags between its lists, previews the report
// and saves it; the saved report then runs from the command line and its
// cells are compared with an independent reading of the sample DBF files.
// Each step waits for what the program shows: a window coming, going or
// renamed on the X server, or a widget's state (the step shown, a list's
// rows) on an accessibility bus of the test's own. Screenshots go to
// TW_SCREENSHOT_DIR when it is set (to look at), else to a temporary folder.

#include "tests/app/onxfixture.h"
#include "tests/support/accessibility.h"
#include "tests/twreports/wizardfixture.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

using namespace twtest;

namespace {

// Where the controls of the cross-tab wizard are, in its own coordinates
// (it opens at its laid-out size: 844 by 635 at the default font).
namespace at {
const QPoint reportName(464, 40), preview(448, 576), next(620, 576), finish(706, 576);
// The fields step.
const QPoint table(440, 50), available(200, 95), add(421, 100);
// The layout step: the available fields' top row, the row, column and data
// lists, and the second row of the row list.
const QPoint topField(60, 67), rowList(467, 360), columnList(700, 137), dataList(700, 360), secondRow(400, 254);
} // namespace at

const QString wizardName = QStringLiteral("^New Cross-Tab Report Wizard");

// A pattern that matches the text exactly.
QString exactly(const QString& text)
{
    return QRegularExpression::anchoredPattern(QRegularExpression::escape(text));
}

class NewReportOnX : public ProgramOnX {
protected:
    // A drag with the left button as a hand makes it: press, a few small
    // moves past the drag threshold, over the target, release there.
    void drag(XServer& x, const QString& window, QPoint from, QPoint to)
    {
        const auto move = [&](QPoint p) {
            x.xdotool({"mousemove", "--window", window, QString::number(p.x()), QString::number(p.y())});
        };
        move(from);
        x.xdotool({"mousedown", "1"});
        for (int d : {3, 6, 10, 16})
            move(from + QPoint(d, d));
        move(to - QPoint(5, 5));
        move(to);
        x.xdotool({"mouseup", "1"});
    }

    // The rows of a list of the wizard as the accessibility bus reads them.
    QStringList rows(const QString& list) const
    {
        return bus->items(pid, wizardName, QStringLiteral("list"), list).value_or(QStringList{QStringLiteral("(no list)")});
    }
    // Waits until a list of the wizard holds those rows; false when it does
    // not in time.
    bool waitForRows(const QString& list, const QStringList& expected)
    {
        return waitFor([&] { return rows(list) == expected; });
    }
    // Waits until the wizard shows the step of that name in its step list.
    bool waitForStep(const QString& step)
    {
        return waitFor([&] { return bus->shows(pid, wizardName, QStringLiteral("combo box"), exactly(step)); });
    }

    // Types into the list with the focus the start of a row's text: the
    // list goes to the first row so beginning. A search goes on from the
    // keys typed before it within the toolkit's keyboard interval, so a new
    // one waits until that is over.
    void typeToFind(XServer& x, const QString& text)
    {
        waitFor([&] { return !typed.isValid() || typed.elapsed() > 600; });
        x.xdotool({"type", "--delay", "30", text});
        typed.start();
    }

    // The fields step: the table chosen from its drop-down by typing its
    // name, then each field found in its list by typing and added with ">".
    void chooseFields(XServer& x, const QString& wizard, const QString& table, const QStringList& fields)
    {
        const QStringList before = x.windows(program_);
        ASSERT_TRUE(x.click(wizard, at::table.x(), at::table.y()));
        const QString dropDown = waitForNewWindow(x, program_, before, ".*");
        ASSERT_FALSE(dropDown.isEmpty()) << "the table drop-down did not open";
        shot(x, "xtab-tables-" + table);
        typeToFind(x, table);
        ASSERT_TRUE(x.key("Return"));
        ASSERT_TRUE(waitFor([&] { return !x.windows(program_).contains(dropDown); })) << "the drop-down stayed";
        ASSERT_TRUE(waitFor([&] { return bus->shows(pid, wizardName, "combo box", exactly(table)); }))
            << table.toStdString() << " was not chosen";
        for (const QString& f : fields) {
            const QString chosen = f + " (" + table + ")";
            ASSERT_TRUE(waitFor([&] { return rows("Available fields from this table").contains(f); }))
                << f.toStdString();
            ASSERT_TRUE(x.click(wizard, at::available.x(), at::available.y()));
            typeToFind(x, f);
            ASSERT_TRUE(waitFor([&] { return bus->shows(pid, wizardName, "list item", exactly(f), {"selected"}); }))
                << f.toStdString() << " was not found by typing";
            ASSERT_TRUE(x.click(wizard, at::add.x(), at::add.y()));
            ASSERT_TRUE(waitFor([&] { return rows("Selected fields for this report").contains(chosen); }))
                << chosen.toStdString() << " was not added";
        }
    }

    std::unique_ptr<AccessibilityBus> bus;
    QProcess* program_ = nullptr;
    qint64 pid = 0;
    QElapsedTimer typed;
};

} // namespace

TEST_F(NewReportOnX, ACrossTabMadeWithDragsBetweenTheRoleListsSavesTheCellsOfTheTables)
{
    if (dbfreadJson(QStringLiteral("."), QStringLiteral("print(json.dumps([]))")).isNull())
        GTEST_SKIP() << "python3-dbfread is not installed";
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    bus = std::make_unique<AccessibilityBus>();
    if (!bus->ok())
        GTEST_SKIP() << bus->error().toStdString();
    QProcess* p = program_ = startProgram(x, {}, bus->environment());
    pid = p->processId();
    const QString reports = logIn(x);
    ASSERT_FALSE(reports.isEmpty()) << p->readAll().toStdString();
    const QStringList known = x.windows(p);

    // New (it has no access key) opens the report types.
    const QList<int> rg = x.geometry(reports);
    ASSERT_EQ(rg.size(), 4);
    ASSERT_TRUE(x.click(reports, rg[2] - 61, 64));
    const QString types = waitForNewWindow(x, p, known, "^Report Types$");
    ASSERT_FALSE(types.isEmpty()) << "New opened no Report Types";
    shot(x, "xtab-types");
    // The type from its drop-down; Return there chooses, OK opens the wizard.
    ASSERT_TRUE(x.click(types, 258, 21));
    const QString typeList = waitForNewWindow(x, p, known + QStringList{types}, ".*");
    ASSERT_FALSE(typeList.isEmpty()) << "the type drop-down did not open";
    shot(x, "xtab-types-open");
    typeToFind(x, "Cross");
    ASSERT_TRUE(x.key("Return"));
    ASSERT_TRUE(waitFor([&] { return !x.windows(p).contains(typeList); }));
    ASSERT_TRUE(waitFor([&] { return bus->shows(pid, "^Report Types$", "combo box", "^Cross-Tab Report$"); }));
    ASSERT_TRUE(x.click(types, 134, 217));
    const QString wizard = waitForNewWindow(x, p, known, wizardName + "$");
    ASSERT_FALSE(wizard.isEmpty()) << "no cross-tab wizard: " << title(x, types).toStdString();
    EXPECT_TRUE(x.findWindow("^Report Types$").isEmpty());
    ASSERT_EQ(x.geometry(wizard).mid(2), QList<int>({844, 635})) << "the wizard's controls are elsewhere";
    ASSERT_TRUE(waitForStep("Report Information"));
    shot(x, "xtab-step1");

    // Step 1: the name; leaving the step puts it in the caption.
    ASSERT_TRUE(x.click(wizard, at::reportName.x(), at::reportName.y()));
    x.xdotool({"type", "--delay", "30", "Revenue by state"});
    const auto next = [&] { return x.click(wizard, at::next.x(), at::next.y()); };
    ASSERT_TRUE(next());
    ASSERT_TRUE(waitForStep("Options"));
    EXPECT_EQ(title(x, wizard), "New Cross-Tab Report Wizard - Revenue by state");
    shot(x, "xtab-step2");
    // Step 3, the fields of two tables.
    ASSERT_TRUE(next());
    ASSERT_TRUE(waitForStep("Fields"));
    shot(x, "xtab-step3");
    chooseFields(x, wizard, "Contact", {"State", "Customer Type", "Company"});
    chooseFields(x, wizard, "Contact Details", {"Annual revenue"});
    shot(x, "xtab-step3-chosen");

    // Step 4: the chosen fields dragged into their roles, one from the
    // available list's top row at a time; Company goes to the rows first,
    // then from the rows to the data.
    ASSERT_TRUE(next());
    ASSERT_TRUE(waitForStep("Layout"));
    ASSERT_TRUE(waitForRows("Available fields", {"State", "Customer Type", "Company", "Annual revenue"}))
        << rows("Available fields").join(", ").toStdString();
    shot(x, "xtab-step4");
    struct Drop {
        QPoint from, to;
        const char* list;
        QStringList holds;
    };
    for (const Drop& d : {Drop{at::topField, at::rowList, "Row", {"State"}},
                          Drop{at::topField, at::columnList, "Column", {"Customer Type"}},
                          Drop{at::topField, at::rowList, "Row", {"State", "Company"}},
                          Drop{at::topField, at::dataList, "Data", {"Annual revenue"}},
                          Drop{at::secondRow, at::dataList, "Data", {"Annual revenue", "Company"}}}) {
        drag(x, wizard, d.from, d.to);
        EXPECT_TRUE(waitForRows(d.list, d.holds))
            << d.list << ": " << rows(d.list).join(", ").toStdString() << " after a drop of " << d.holds.last().toStdString();
    }
    EXPECT_EQ(rows("Row"), QStringList{"State"}) << "the field moved to the data left the rows";
    EXPECT_EQ(rows("Available fields"), QStringList());
    shot(x, "xtab-step4-dragged");

    // The preview: a window of the report's name over the wizard, which
    // takes the keys (Escape closes it).
    const QStringList withWizard = x.windows(p);
    ASSERT_TRUE(x.click(wizard, at::preview.x(), at::preview.y()));
    const QString preview = waitForNewWindow(x, p, withWizard, "^Revenue by state$", 60000);
    ASSERT_FALSE(preview.isEmpty()) << "no preview window";
    // (The pages are laid out before it shows; the picture waits for its
    // first drawing to settle.)
    waitForRedraw(x, preview, QImage());
    shot(x, "xtab-preview");
    ASSERT_TRUE(x.key("Escape", preview));
    ASSERT_TRUE(waitFor([&] { return !x.windows(p).contains(preview); })) << "Escape left the preview open";

    // Step 5, the filter; Finish saves the report and shows it selected.
    ASSERT_TRUE(next());
    ASSERT_TRUE(waitForStep("Filter"));
    shot(x, "xtab-step5");
    ASSERT_TRUE(x.click(wizard, at::finish.x(), at::finish.y()));
    ASSERT_TRUE(waitFor([&] { return !x.windows(p).contains(wizard); })) << "the wizard stayed open";
    EXPECT_TRUE(waitForTitle(x, reports, [](const QString& t) { return t.endsWith(" - Revenue by state"); }))
        << title(x, reports).toStdString();
    shot(x, "xtab-finished");
    ASSERT_TRUE(x.key("alt+x", reports));
    ASSERT_EQ(XServer::waitForExit(p, 30000), 0) << p->readAll().toStdString();

    // The saved report from the command line into a delimited file: revenue
    // summed and contacts counted by state and customer type.
    const QString csv = dir.filePath("revenue.csv");
    const Result r = start({"user=DEMO", "database=" + database, "report=Revenue by state", "filename=" + csv,
                            "noshow", "exit"},
                           false);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    expectSameCells(delimitedCrossTabCells(csv), crossTabCells(run->gm.fullSetDir));
}
