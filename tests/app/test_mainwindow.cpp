// The program itself on a real X server: started with a display it logs in
// and opens its main window with the menu bar; the pads open from the
// keyboard and the mouse; Exit ends the program. Screenshots go to
// TW_SCREENSHOT_DIR when it is set (to look at), else to a temporary folder.

#include "tests/app/onxfixture.h"

#include "twreports/twrengine.h"

using namespace twtest;

namespace {

// The supervisor named on the command line, so no login form shows.
class MainWindowOnX : public ProgramOnX {
protected:
    QProcess* startProgram(XServer& x) { return ProgramOnX::startProgram(x, {"user=DEMO"}); }
};

} // namespace

TEST_F(MainWindowOnX, TheMenuBarOpensFromKeysAndMouseAndExitEndsTheProgram)
{
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess* p = startProgram(x);
    const QString window = x.waitForWindow("Tarnwell Query for GoldMine");
    ASSERT_FALSE(window.isEmpty()) << p->readAll().toStdString();
    // The reports window opens in front of it.
    ASSERT_FALSE(x.waitForWindow("^Report Wizard").isEmpty());
    QThread::msleep(500); // the first paint
    const int windows = int(x.windows(p).size());
    ASSERT_GE(windows, 1);
    const QImage bare = shot(x, "mainwindow-menubar.png");
    ASSERT_FALSE(bare.isNull());

    // Alt+F opens the File pad: a popup window more, drawn over the window.
    ASSERT_TRUE(x.key("alt+f", window));
    ASSERT_TRUE(waitForWindows(x, p, windows + 1));
    QThread::msleep(300);
    const QImage file = shot(x, "mainwindow-file-pad.png");
    EXPECT_NE(file.copy(0, 30, 300, 300), bare.copy(0, 30, 300, 300));
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(waitForWindows(x, p, windows));

    // A click on the Tools pad opens it too.
    const QList<int> g = x.geometry(window);
    ASSERT_EQ(g.size(), 4);
    ASSERT_TRUE(x.click(window, 100, 10)); // File, Edit, Tools: the third pad
    ASSERT_TRUE(waitForWindows(x, p, windows + 1));
    QThread::msleep(300);
    shot(x, "mainwindow-tools-pad.png");
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(waitForWindows(x, p, windows));

    // File, Exit (its access key): the program ends through EXIT_APP.
    ASSERT_TRUE(x.key("alt+f", window));
    ASSERT_TRUE(waitForWindows(x, p, windows + 1));
    ASSERT_TRUE(x.key("x"));
    EXPECT_EQ(XServer::waitForExit(p, 30000), 0) << p->readAll().toStdString();
}

TEST_F(MainWindowOnX, TheReportsWindowOpensOnTheSampleReportsAndKeepsItsPlace)
{
    // The reports the program ships, in the sample's common-files folder.
    xb::currentSession().closeAll();
    QFile::remove(run->data + "Reports.fpt");
    ASSERT_TRUE(QFile::remove(run->data + "Reports.dbf"));
    TWBuildReportsTable(twtest::sourceDir() + "/data/reports.tsv", run->data + "Reports.dbf");
    xb::currentSession().closeAll();

    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess* p = startProgram(x);
    QString window = x.waitForWindow("^Report Wizard");
    ASSERT_FALSE(window.isEmpty()) << p->readAll().toStdString();
    QThread::msleep(700);
    const QImage opened = shot(x, "reportswindow-opened.png");
    ASSERT_FALSE(opened.isNull());

    // One group, shown open: "Samples" with its reports in name order. A
    // click on the second ("Contact list") selects it.
    QList<int> g = x.geometry(window);
    ASSERT_EQ(g.size(), 4);
    ASSERT_TRUE(x.click(window, 130, 98));
    EXPECT_TRUE(waitForTitle(x, window, [](const QString& t) { return t.endsWith(" - Contact list"); }))
        << title(x, window).toStdString();
    const QImage selected = shot(x, "reportswindow-selected.png");

    // Page Down goes on to the next step, Page Up back to the tree.
    // (Leaving step 1 sets up the data first, which takes its time.)
    ASSERT_TRUE(x.key("Next", window));
    const QRect page(g[0], g[1] + 40, g[2], g[3] / 2);
    bool moved = false;
    for (int i = 0; i < 60 && !moved; ++i) {
        QThread::msleep(250);
        moved = shot(x, "reportswindow-step2.png").copy(page) != selected.copy(page);
    }
    EXPECT_TRUE(moved);
    ASSERT_TRUE(x.key("Prior", window));
    bool back = false;
    for (int i = 0; i < 60 && !back; ++i) {
        QThread::msleep(250);
        back = shot(x, "reportswindow-back.png").copy(page) == selected.copy(page);
    }
    EXPECT_TRUE(back);

    // My reports only: the user owns none of the shipped reports.
    ASSERT_TRUE(x.click(window, 27, g[3] - 96));
    EXPECT_TRUE(waitForTitle(x, window, [](const QString& t) { return t == "Report Wizard"; }))
        << title(x, window).toStdString();
    shot(x, "reportswindow-myreports.png");

    // A new place, then Exit: the next start opens the window there.
    x.xdotool({"windowmove", "--sync", window, "60", "70"});
    x.xdotool({"windowsize", "--sync", window, "720", "520"});
    QThread::msleep(500);
    g = x.geometry(window);
    ASSERT_TRUE(x.key("alt+x", window));
    ASSERT_EQ(XServer::waitForExit(p, 30000), 0) << p->readAll().toStdString();

    p = startProgram(x);
    window = x.waitForWindow("^Report Wizard");
    ASSERT_FALSE(window.isEmpty()) << p->readAll().toStdString();
    QThread::msleep(700);
    EXPECT_EQ(x.geometry(window), g);
    shot(x, "reportswindow-restarted.png");
    ASSERT_TRUE(x.key("alt+x", window));
    EXPECT_EQ(XServer::waitForExit(p, 30000), 0) << p->readAll().toStdString();
}
