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

    // Long enough for a slow, busy machine: each wait ends as soon as what
    // it waits for shows.
    static constexpr int patience = 60000;

    // The screen once it is drawn whole and, when before is given, no longer
    // as it was inside area; kept as name to look at. Null when it did not
    // change in time.
    QImage screenWhenDrawn(const XServer& x, const QString& name, const QImage& before = QImage(),
                           const QRect& area = QRect())
    {
        const QImage now = waitForRedraw(x, QStringLiteral("root"), before, area, patience);
        if (!now.isNull())
            now.save(shots + u'/' + name);
        return now;
    }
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
    const QImage bare = screenWhenDrawn(x, "mainwindow-menubar.png");
    ASSERT_FALSE(bare.isNull());
    const int windows = int(x.windows(p).size());
    ASSERT_GE(windows, 1);

    // Alt+F opens the File pad: a popup window more, drawn over the window.
    const QRect pads(0, 30, 300, 300);
    ASSERT_TRUE(x.key("alt+f", window));
    ASSERT_TRUE(waitForWindows(x, p, windows + 1, patience));
    const QImage file = screenWhenDrawn(x, "mainwindow-file-pad.png", bare, pads);
    ASSERT_FALSE(file.isNull()) << "the pad was not drawn";
    EXPECT_NE(file.copy(pads), bare.copy(pads));
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(waitForWindows(x, p, windows, patience));

    // A click on the Tools pad opens it too.
    const QList<int> g = x.geometry(window);
    ASSERT_EQ(g.size(), 4);
    ASSERT_TRUE(x.click(window, 100, 10)); // File, Edit, Tools: the third pad
    ASSERT_TRUE(waitForWindows(x, p, windows + 1, patience));
    EXPECT_FALSE(screenWhenDrawn(x, "mainwindow-tools-pad.png", bare, pads).isNull()) << "the pad was not drawn";
    ASSERT_TRUE(x.key("Escape"));
    ASSERT_TRUE(waitForWindows(x, p, windows, patience));

    // File, Exit (its access key): the program ends through EXIT_APP.
    ASSERT_TRUE(x.key("alt+f", window));
    ASSERT_TRUE(waitForWindows(x, p, windows + 1, patience));
    ASSERT_TRUE(x.key("x"));
    EXPECT_EQ(XServer::waitForExit(p, patience), 0) << p->readAll().toStdString();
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
    QString window = x.waitForWindow("^Report Wizard", patience);
    ASSERT_FALSE(window.isEmpty()) << p->readAll().toStdString();
    const QImage opened = screenWhenDrawn(x, "reportswindow-opened.png");
    ASSERT_FALSE(opened.isNull());

    // One group, shown open: "Samples" with its reports in name order. A
    // click on the second ("Contact list") selects it.
    QList<int> g = x.geometry(window);
    ASSERT_EQ(g.size(), 4);
    const QRect page(g[0], g[1] + 40, g[2], g[3] / 2);
    ASSERT_TRUE(x.click(window, 130, 98));
    EXPECT_TRUE(waitForTitle(x, window, [](const QString& t) { return t.endsWith(" - Contact list"); }, patience))
        << title(x, window).toStdString();
    // Drawn whole with the selection, so that the way back can be told.
    const QImage selected = screenWhenDrawn(x, "reportswindow-selected.png", opened, page);
    ASSERT_FALSE(selected.isNull()) << "the selection was not drawn";

    // Page Down goes on to the next step, Page Up back to the tree.
    // (Leaving step 1 sets up the data first, which takes its time.)
    ASSERT_TRUE(x.key("Next", window));
    EXPECT_FALSE(screenWhenDrawn(x, "reportswindow-step2.png", selected, page).isNull()) << "the step did not change";
    ASSERT_TRUE(x.key("Prior", window));
    EXPECT_TRUE(waitFor([&] { return shot(x, "reportswindow-back.png").copy(page) == selected.copy(page); }, patience));

    // My reports only: the user owns none of the shipped reports.
    ASSERT_TRUE(x.click(window, 27, g[3] - 96));
    EXPECT_TRUE(waitForTitle(x, window, [](const QString& t) { return t == "Report Wizard"; }, patience))
        << title(x, window).toStdString();
    shot(x, "reportswindow-myreports.png");

    // A new place, then Exit: the next start opens the window there.
    x.xdotool({"windowmove", "--sync", window, "60", "70"});
    x.xdotool({"windowsize", "--sync", window, "720", "520"});
    ASSERT_TRUE(waitFor([&] {
        g = x.geometry(window);
        return g.size() == 4 && g[0] == 60 && g[1] == 70 && g[2] == 720 && g[3] == 520;
    }, patience)) << QStringList{QString::number(g.value(0)), QString::number(g.value(1)), QString::number(g.value(2)),
                                 QString::number(g.value(3))}.join(u' ').toStdString();
    ASSERT_TRUE(x.key("alt+x", window));
    ASSERT_EQ(XServer::waitForExit(p, patience), 0) << p->readAll().toStdString();

    p = startProgram(x);
    window = x.waitForWindow("^Report Wizard", patience);
    ASSERT_FALSE(window.isEmpty()) << p->readAll().toStdString();
    // The window may be placed after it shows: its place once it has one.
    waitFor([&] { return x.geometry(window) == g; }, patience);
    EXPECT_EQ(x.geometry(window), g);
    shot(x, "reportswindow-restarted.png");
    ASSERT_TRUE(x.key("alt+x", window));
    EXPECT_EQ(XServer::waitForExit(p, patience), 0) << p->readAll().toStdString();
}
