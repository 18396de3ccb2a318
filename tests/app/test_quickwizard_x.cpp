// A quick report made in the real program on a real X server: DEMO logs in
// on a fresh copy of the sample installation, presses New in the reports
// window, chooses the quick report and walks the wizard with keys and
// clicks: fields of CONTACT1 and CONTACT2 under GoldMine's captions, a group
// by city with a total, a filter built in the filter dialog, a sort, the
// preview, Finish. The saved report then runs from the command line into a
// PDF and a delimited file, whose rows are those an independent reader finds
// in the same tables. Screenshots go to TW_SCREENSHOT_DIR when it is set.

#include "tests/app/onxfixture.h"
#include "tests/twreports/wizardfixture.h"

#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QRect>
#include <QProcess>

#include <functional>
#include <optional>

using namespace twtest;

namespace {

class QuickWizardOnX : public ProgramOnX {
protected:
    // The window alone to a PNG, to look at.
    void windowShot(const XServer& x, const QString& name, const QString& window)
    {
        EXPECT_TRUE(x.screenshot(shots + u'/' + name + QStringLiteral(".png"), window)) << name.toStdString();
    }
    // Waits until the window holds still over two looks; what it shows.
    QImage still(const XServer& x, const QString& window)
    {
        QImage last;
        waitFor([&] {
            const QImage now = windowImage(x, window);
            const bool same = !now.isNull() && now == last;
            last = now;
            return same;
        });
        return last;
    }
    // A click at a point of the window; waits until the part that the click
    // changes (the whole window when none is given) shows it. A button the
    // mouse rests on looks different by itself, so a step's page or a list
    // is the part to watch.
    void clickAndWait(const XServer& x, const QString& window, int px, int py, const QRect& part = QRect())
    {
        const QImage before = still(x, window);
        x.click(window, px, py);
        EXPECT_FALSE(waitForRedraw(x, window, before, part).isNull()) << px << "," << py;
    }
    // Text typed as a user types it; waits until the window shows it.
    void typeAndWait(const XServer& x, const QString& window, const QString& text)
    {
        const QImage before = still(x, window);
        x.focus(window);
        x.xdotool({"type", "--delay", "40", text});
        EXPECT_FALSE(waitForRedraw(x, window, before).isNull()) << text.toStdString();
    }
    // A drop-down list opened with a click, a row chosen by typing its
    // first letters and Enter; never Escape, which would leave the dialog.
    void chooseInDropDown(const XServer& x, const QProcess* p, const QString& window, int px, int py,
                          const QString& text)
    {
        const int n = int(x.windows(p).size());
        x.click(window, px, py);
        ASSERT_TRUE(waitFor([&] { return int(x.windows(p).size()) == n + 1; })) << text.toStdString();
        x.xdotool({"type", "--delay", "40", text});
        x.key("Return");
        ASSERT_TRUE(waitFor([&] { return int(x.windows(p).size()) == n; })) << text.toStdString();
    }
    // A dialog's window by its name, waited for until it has gone.
    bool gone(const XServer& x, const QString& name)
    {
        return waitFor([&] { return x.findWindow(name).isEmpty(); });
    }
};

} // namespace

TEST_F(QuickWizardOnX, ANewQuickReportMadeInTheWizardRunsFromTheCommandLineIntoTheRowsOfTheTables)
{
    // The state the filter keeps, and what an independent reader finds.
    const xb::TablePtr c1 = xb::Table::open(run->gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
    const QString state = c1->value(1, u"STATE").toString().trimmed();
    c1->close();
    ASSERT_FALSE(state.isEmpty());
    const std::optional<QStringList> theirs = stateRevenueByReader(run->gm.fullSetDir, state);
    if (!theirs)
        GTEST_SKIP() << "python3-dbfread is not installed";
    ASSERT_FALSE(theirs->isEmpty());
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess* p = startProgram(x);
    const QString reports = logIn(x);
    ASSERT_FALSE(reports.isEmpty()) << p->readAll().toStdString();
    const QList<int> rg = x.geometry(reports);
    ASSERT_EQ(rg.size(), 4);
    still(x, reports);

    // New has no access key: a click. The report types come first: the
    // quick report chosen from the drop-down, then a click on OK (Enter
    // there does not open the wizard).
    x.click(reports, rg[2] - 61, 64);
    const QString types = x.waitForWindow("^Report Types$");
    ASSERT_FALSE(types.isEmpty());
    still(x, types);
    ASSERT_NO_FATAL_FAILURE(chooseInDropDown(x, p, types, 258, 21, "Quick"));
    still(x, types);
    windowShot(x, "quickx-types", types);
    x.click(types, 134, 217);
    ASSERT_TRUE(gone(x, "^Report Types$"));
    const QString wizard = x.waitForWindow("^New Quick Report Wizard");
    ASSERT_FALSE(wizard.isEmpty());
    still(x, wizard);

    // Step 1: the name, typed.
    x.click(wizard, 350, 39);
    typeAndWait(x, wizard, "City revenue");
    windowShot(x, "quickx-step1", wizard);
    // Step 2: the options as they come; on to the fields. The step's name
    // shows in the list at the lower left.
    const QRect stepName(11, 399, 142, 22);
    clickAndWait(x, wizard, 393, 409, stepName);
    windowShot(x, "quickx-step2", wizard);
    clickAndWait(x, wizard, 393, 409, stepName);

    // Step 3: fields of the contact table and its details, found in the
    // lists by their GoldMine captions and moved with ">".
    const QRect chosen(337, 68, 260, 250);
    const auto addField = [&](const QString& caption) {
        x.click(wizard, 100, 75); // the list takes the keys
        still(x, wizard);
        typeAndWait(x, wizard, caption);
        clickAndWait(x, wizard, 307, 79, chosen);
    };
    ASSERT_NO_FATAL_FAILURE(chooseInDropDown(x, p, wizard, 327, 30, "Contact"));
    still(x, wizard);
    addField("Company");
    addField("Town"); // GoldMine's label of the city
    ASSERT_NO_FATAL_FAILURE(chooseInDropDown(x, p, wizard, 327, 30, "Contact D"));
    still(x, wizard);
    addField("Annual revenue");
    windowShot(x, "quickx-step3", wizard);

    // A selected field's properties, a tab of them, what is done there and
    // OK: the dialog is named after the field's caption.
    const QRect page(11, 36, 367, 318);
    const auto properties = [&](int row, const QString& caption, int tab, const std::function<void(const QString&)>& edit) {
        clickAndWait(x, wizard, 450, row, chosen);
        x.click(wizard, 556, 335);
        const QString name = u'^' + QStringLiteral("Properties of ") + caption + u'$';
        const QString dialog = x.waitForWindow(name);
        ASSERT_FALSE(dialog.isEmpty()) << caption.toStdString();
        still(x, dialog);
        clickAndWait(x, dialog, tab, 24, page);
        ASSERT_NO_FATAL_FAILURE(edit(dialog));
        x.click(dialog, 165, 371);
        ASSERT_TRUE(gone(x, name));
    };
    // The town groups the report (Grouping); the revenue is summed
    // (Format, Summary "Sum").
    ASSERT_NO_FATAL_FAILURE(properties(89, "Town", 186, [&](const QString& dialog) {
        clickAndWait(x, dialog, 29, 56, QRect(22, 72, 345, 195)); // the group's fields show
        windowShot(x, "quickx-grouping", dialog);
    }));
    ASSERT_NO_FATAL_FAILURE(properties(103, "Annual revenue", 113, [&](const QString& dialog) {
        ASSERT_NO_FATAL_FAILURE(chooseInDropDown(x, p, dialog, 243, 191, "Sum"));
        still(x, dialog);
        windowShot(x, "quickx-summary", dialog);
    }));

    // Step 4: the filter, built in the filter dialog: State equals the state.
    clickAndWait(x, wizard, 393, 409, stepName);
    x.click(wizard, 60, 50);
    const QString filter = x.waitForWindow("^Filter$");
    ASSERT_FALSE(filter.isEmpty());
    still(x, filter);
    x.click(filter, 50, 247);
    const QString condition = x.waitForWindow("^Filter Condition$");
    ASSERT_FALSE(condition.isEmpty());
    still(x, condition);
    ASSERT_NO_FATAL_FAILURE(chooseInDropDown(x, p, condition, 205, 59, "State"));
    x.click(condition, 205, 135);
    typeAndWait(x, condition, state);
    windowShot(x, "quickx-condition", condition);
    const QRect conditions(11, 11, 510, 220);
    const QImage listed = still(x, filter);
    x.click(condition, 84, 267);
    ASSERT_TRUE(gone(x, "^Filter Condition$"));
    EXPECT_FALSE(waitForRedraw(x, filter, listed, conditions).isNull()) << "the condition is listed";
    windowShot(x, "quickx-filter", filter);
    x.click(filter, 566, 21);
    ASSERT_TRUE(gone(x, "^Filter$"));
    still(x, wizard);
    windowShot(x, "quickx-step4", wizard);

    // Step 5: the town leads the sort as the group; the company follows.
    clickAndWait(x, wizard, 393, 409, stepName);
    clickAndWait(x, wizard, 80, 67, QRect(20, 60, 162, 280));
    clickAndWait(x, wizard, 210, 71, QRect(240, 60, 163, 294));
    windowShot(x, "quickx-step5", wizard);

    // The preview takes the keys while it is open: Escape closes it and
    // the wizard stays.
    x.click(wizard, 307, 409);
    const QString preview = x.waitForWindow("^City revenue$", 60000);
    ASSERT_FALSE(preview.isEmpty());
    still(x, preview);
    windowShot(x, "quickx-preview", preview);
    x.key("Escape", preview);
    ASSERT_TRUE(gone(x, "^City revenue$"));
    ASSERT_FALSE(x.findWindow("^New Quick Report Wizard").isEmpty()) << "Escape in the preview left the wizard";

    // Finish saves the report; the reports window shows it selected.
    x.click(wizard, 479, 409);
    ASSERT_TRUE(gone(x, "^New Quick Report Wizard"));
    EXPECT_TRUE(waitFor([&] { return title(x, reports).endsWith(" - City revenue"); })) << title(x, reports).toStdString();
    windowShot(x, "quickx-saved", reports);
    ASSERT_TRUE(x.key("alt+x", reports));
    ASSERT_EQ(XServer::waitForExit(p, 60000), 0) << p->readAll().toStdString();

    // The saved report from the command line: a delimited file whose rows
    // are the reader's, and a PDF.
    const QString csv = dir.filePath("city.csv");
    const QString pdf = dir.filePath("city.pdf");
    for (const QString& file : {csv, pdf}) {
        const Result r = start({"user=DEMO", "database=" + database, "report=City revenue", "filename=" + file, "noshow", "exit"},
                               false);
        ASSERT_EQ(r.status, 0) << r.err.toStdString() << r.out.toStdString();
    }
    EXPECT_EQ(companyCityRevenueRows(csv), *theirs);
    QFile made(pdf);
    ASSERT_TRUE(made.open(QIODevice::ReadOnly));
    EXPECT_TRUE(made.read(5) == "%PDF-");
}
