// A new report made in the real program on a real X server: DEMO logs in,
// presses New in the reports window, chooses the report type and walks the
// wizard with keys, clicks and drags; the saved report then runs from the
// command line and its cells are compared with an independent reading of
// the sample DBF files. Screenshots go to TW_SCREENSHOT_DIR when it is set.

#include "tests/app/programrun.h"
#include "tests/twqueryframework/runfixture.h"
#include "tests/twreports/wizardfixture.h"

#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "source/goldminemeta.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"
#include "tools/sampleusers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace twtest;

namespace {

class NewReportOnX : public ProgramRun {
protected:
    void SetUp() override
    {
        run = std::make_unique<RunFolders>(writeRunFolders(dir.filePath("setup")));
        sampledb::writeSampleUsers(run->data + QStringLiteral("USERS.DBF"), QStringLiteral("DEMO"));
        // The dictionary of the product, with GoldMine's tables and captions.
        xb::currentSession().closeAll();
        QFile::remove(run->data + "REPMETA.DBF");
        QFile::remove(run->data + "REPMETA.FPT");
        ASSERT_FALSE(
            GoldMineWriteDictionary(sourceDir() + "/data/goldminemeta.tsv", run->data + "REPMETA.DBF").isEmpty());
        xb::currentSession().closeAll();
        prepare(*run);
        for (const auto& [name, value] : {std::pair{"WindowState", "0"}, {"Left", "0"}, {"Top", "0"},
                                          {"Width", "900"}, {"Height", "600"}})
            xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, programKey + "Screen", QString::fromLatin1(name),
                                 QString::fromLatin1(value));
        shots = qEnvironmentVariable("TW_SCREENSHOT_DIR", dir.path());
    }

    QProcess* startProgram(XServer& x)
    {
        QProcessEnvironment env;
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("share"));
        env.insert("TW_SINGLE_INSTANCE_NAME", QFileInfo(dir.path()).fileName());
        return x.start(program, {"database=" + database}, env, dir.path());
    }
    void shot(XServer& x, const QString& name)
    {
        EXPECT_TRUE(x.screenshot(shots + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
    }
    static QString title(XServer& x, const QString& window)
    {
        QString out;
        x.xdotool({"getwindowname", window}, &out);
        return out.trimmed();
    }
    // Waits until a condition holds; false when it did not in time.
    static bool waitFor(const std::function<bool()>& holds, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (holds())
                return true;
            QThread::msleep(100);
        }
        return holds();
    }
    // A visible window of the program other than those given, whose title
    // matches; empty when none came in time.
    static QString waitForNewWindow(XServer& x, const QProcess* p, const QStringList& known, const QString& pattern)
    {
        QString found;
        waitFor([&] {
            for (const QString& w : x.windows(p))
                if (!known.contains(w) && QRegularExpression(pattern).match(title(x, w)).hasMatch()) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Logs in as DEMO; the reports window, or empty.
    QString logIn(XServer& x, QProcess* p)
    {
        const QString login = x.waitForWindow("^Login$", 60000);
        if (login.isEmpty()) {
            shot(x, "newreport-nologin");
            return QString();
        }
        QThread::msleep(300);
        for (const char* k : {"d", "e", "m", "o"})
            x.key(QString::fromLatin1(k), login);
        x.key("Return", login);
        const QString reports = x.waitForWindow("^Report Wizard", 60000);
        if (reports.isEmpty())
            shot(x, "newreport-loggedin");
        (void)p;
        return reports;
    }

    std::unique_ptr<RunFolders> run;
    QString shots;
};

} // namespace

TEST_F(NewReportOnX, ACrossTabMadeWithDragsBetweenTheRoleListsRunsIntoTheCellsOfTheTables)
{
    if (dbfreadJson(QStringLiteral("."), QStringLiteral("print(json.dumps([]))")).isNull())
        GTEST_SKIP() << "python3-dbfread is not installed";
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess* p = startProgram(x);
    const QString reports = logIn(x, p);
    ASSERT_FALSE(reports.isEmpty()) << p->readAll().toStdString();
    QThread::msleep(700);
    shot(x, "newreport-reports");
    const QStringList before = x.windows(p);
    const QList<int> rg = x.geometry(reports);
    ASSERT_TRUE(x.click(reports, 697 - rg[0], 147 - rg[1]));
    const QString types = waitForNewWindow(x, p, before, ".");
    ASSERT_FALSE(types.isEmpty());
    QThread::msleep(300);
    shot(x, "newreport-types");
    EXPECT_EQ(title(x, types), "Report Types");
    // The cross-tab is the next type of the list.
    ASSERT_TRUE(x.key("Down", types));
    QThread::msleep(300);
    shot(x, "newreport-types-xtab");
    const QList<int> tg = x.geometry(types);
    ASSERT_TRUE(x.click(types, 134 - tg[0], 217 - tg[1]));
    ASSERT_TRUE(waitFor([&] { return x.findWindow("^Report Types$").isEmpty(); }));
    const QString wizard = waitForNewWindow(x, p, before, ".");
    shot(x, "newreport-after-types");
    ASSERT_FALSE(wizard.isEmpty());
    QThread::msleep(500);
    shot(x, "newreport-xtab-step1");
    const QList<int> wg = x.geometry(wizard);
    ASSERT_TRUE(x.click(wizard, 464, 40));
    x.xdotool({"type", "--delay", "30", "Revenue by state"});
    QThread::msleep(300);
    shot(x, "newreport-xtab-named");
    x.click(wizard, 620, 576);
    QThread::msleep(1000);
    shot(x, "newreport-xtab-step2");
    x.click(wizard, 620, 576);
    QThread::msleep(2000);
    shot(x, "newreport-xtab-step3");
    x.click(wizard, 440, 50);
    QThread::msleep(700);
    shot(x, "newreport-xtab-tables");
    x.click(wizard, 104, 271); // the main contacts
    QThread::msleep(700);
    shot(x, "newreport-xtab-contact1");
    // Bottom up, so that the rows above keep their places.
    for (int y : {333, 193, 165}) { // State, Contact Type, Company
        x.xdotool({"mousemove", "--window", wizard, "60", QString::number(y), "click", "--repeat", "2", "--delay", "80", "1"});
        QThread::msleep(500);
    }
    shot(x, "newreport-xtab-chosen");
    x.click(wizard, 620, 576);
    QThread::msleep(1500);
    shot(x, "newreport-xtab-step4");
    // Drags from the top row of the field list into the role lists.
    auto drag = [&](int tx, int ty) {
        const QString w = wizard;
        x.xdotool({"mousemove", "--window", w, "60", "67", "mousedown", "1"});
        for (int d : {4, 8, 12, 20})
            x.xdotool({"mousemove", "--window", w, QString::number(60 + d), QString::number(67 + d)});
        x.xdotool({"mousemove", "--window", w, QString::number(tx - 5), QString::number(ty - 5)});
        QThread::msleep(150);
        x.xdotool({"mousemove", "--window", w, QString::number(tx), QString::number(ty)});
        QThread::msleep(150);
        x.xdotool({"mouseup", "1"});
        QThread::msleep(500);
    };
    drag(467, 360); // State to the rows
    drag(700, 137); // Contact Type to the columns
    drag(700, 360); // Company to the data
    shot(x, "newreport-xtab-dragged");
    x.click(wizard, 706, 576); // Finish
    EXPECT_TRUE(waitFor([&] { return title(x, reports).endsWith(" - Revenue by state"); }))
        << title(x, reports).toStdString();
    shot(x, "newreport-xtab-finished");
    ASSERT_TRUE(x.key("alt+x", reports));
    ASSERT_EQ(XServer::waitForExit(p, 30000), 0) << p->readAll().toStdString();

    // The saved report from the command line into a delimited file.
    const QString csv = dir.filePath("revenue.csv");
    const Result r = start({"user=DEMO", "database=" + database, "report=Revenue by state", "filename=" + csv,
                            "noshow", "exit"},
                           false);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QMap<QString, int> ours;
    for (const QStringList& cols : delimitedRows(csv)) {
        ASSERT_GE(cols.size(), 3) << cols.join(u',').toStdString();
        ours.insert(cols[0] + u'|' + cols[1], cols[2].toInt());
    }
    // Main contacts counted by state and contact type.
    const QJsonObject theirs = dbfreadJson(run->gm.commonDir, QStringLiteral(R"(
cells = {}
for c in rows('MAINCONT.DBF'):
    k = c['STATE'].strip() + '|' + c['CONTTYPE'].strip()
    cells[k] = cells.get(k, 0) + 1
print(json.dumps(cells))
)")).object();
    ASSERT_FALSE(theirs.isEmpty());
    EXPECT_EQ(ours.size(), theirs.size());
    for (auto it = theirs.begin(); it != theirs.end(); ++it)
        EXPECT_EQ(ours.value(it.key(), -1), it.value().toInt()) << it.key().toStdString();
}
