// The start as a user meets it, the real program on a real X server: the
// splash, the login form that DEMO types into, the main window and the
// Options dialog opened from the Tools pad and stored by OK; a first start
// without folders shows the setup dialog, and cancelling it ends the program
// with a message and nothing stored. Screenshots go to TW_SCREENSHOT_DIR when
// it is set (to look at), else to a temporary folder.

#include "tests/twqueryframework/runfixture.h"

#include "platform/os/registry.h"
#include "tests/support/xlook.h"
#include "tests/support/xserver.h"
#include "tools/sampleusers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QElapsedTimer>

using namespace twtest;

namespace {

const QString appKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

// The lines of text on the splash below its mark: bands of rows that hold
// dark ink on the light ground.
int splashTextLines(const QImage& image)
{
    if (image.isNull())
        return 0;
    int y = 0;
    while (y < image.height() && qGray(image.pixel(2, y)) < 200) // the mark's band spans the window
        ++y;
    int lines = 0;
    bool inLine = false;
    for (; y < image.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < image.width() && !ink; ++x)
            ink = qGray(image.pixel(x, y)) < 140;
        if (ink && !inLine)
            ++lines;
        inLine = ink;
    }
    return lines;
}

struct SplashShot {
    bool seen = false;
    int lines = 0;
};

// The splash is on the screen only while the start prepares, for a moment
// that a busy machine can make shorter than one look by a tool. So the
// program runs in slices of about half a millisecond and is held still in
// between while the test looks over its own connection: what a look sees
// cannot change under it, and the splash, once there, stays to be
// photographed until a picture shows it drawn whole or it has gone.
SplashShot catchSplash(XServer& x, QProcess* program, const QString& png)
{
    SplashShot best;
    XLook look(x);
    if (!look.ok()) {
        ADD_FAILURE() << "the test could not connect to its display";
        return best;
    }
    const QRegularExpression splash(QStringLiteral("^Tarnwell Query$"));
    const QRegularExpression next(QStringLiteral("^(Login|.*Setup Information)$"));
    QImage picture;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000 && program->state() == QProcess::Running) {
        XServer::hold(program, false);
        QThread::usleep(500);
        XServer::hold(program, true);
        const QList<quint32> shown = look.windows(splash);
        if (shown.isEmpty()) {
            if (best.seen || !look.windows(next).isEmpty())
                break;
            continue;
        }
        best.seen = true;
        // What the program sent just before it was held may still be on its
        // way through the server: a picture short of the whole splash is
        // taken again before the program goes on.
        for (int i = 0; i < 5 && best.lines < 5; ++i) {
            if (i)
                QThread::msleep(2);
            const QImage now = look.image(shown.first());
            const int lines = splashTextLines(now);
            if (picture.isNull() || lines > best.lines) {
                picture = now;
                best.lines = lines;
            }
        }
        if (best.lines >= 5)
            break;
    }
    XServer::hold(program, false);
    if (!picture.isNull())
        picture.save(png);
    return best;
}

class StartOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        run = std::make_unique<RunFolders>(writeRunFolders(dir.filePath("setup")));
        // The sample installation's supervisor, without a password.
        sampledb::writeSampleUsers(run->data + QStringLiteral("USERS.DBF"), QStringLiteral("DEMO"));
        program = installProgram(dir.path(), QStringLiteral(TW_PROGRAM), *run);
        ASSERT_FALSE(program.isEmpty());
        for (const auto& [name, value] : {std::pair{"WindowState", "0"}, {"Left", "0"}, {"Top", "0"},
                                          {"Width", "900"}, {"Height", "600"}})
            xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Screen", QString::fromLatin1(name),
                                 QString::fromLatin1(value));
        shots = qEnvironmentVariable("TW_SCREENSHOT_DIR", dir.path());
    }

    QProcess* startProgram(XServer& x, const QStringList& words = {})
    {
        QProcessEnvironment env;
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("share"));
        env.insert("TW_SINGLE_INSTANCE_NAME", QFileInfo(dir.path()).fileName());
        return x.start(program, words, env, dir.path());
    }
    void shot(XServer& x, const QString& name) { EXPECT_TRUE(x.screenshot(shots + u'/' + name)) << name.toStdString(); }
    QString stored(const QString& key, const QString& name)
    {
        xb::reg::reload();
        return xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey + key, name, QStringLiteral("(none)"));
    }

    QTemporaryDir dir;
    std::unique_ptr<RunFolders> run;
    QString program;
    QString shots;
};

} // namespace

TEST_F(StartOnX, DemoLogsInThroughTheLoginFormAndTheOptionsAreStored)
{
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    QProcess* p = startProgram(x);
    // The splash comes first, while the start prepares.
    const SplashShot splash = catchSplash(x, p, shots + "/start-splash.png");
    EXPECT_TRUE(splash.seen) << "the splash never showed";
    EXPECT_EQ(splash.lines, 5) << "the mark, then the edition, version, progress and two contact lines";
    const QString login = x.waitForWindow("^Login$");
    ASSERT_FALSE(login.isEmpty()) << XServer::output(p);
    EXPECT_TRUE(x.findWindow("^Tarnwell Query$").isEmpty()) << "the splash is gone once the login form shows";
    QThread::msleep(400);
    for (const char* k : {"d", "e", "m", "o"}) // in capitals as typed into the form
        ASSERT_TRUE(x.key(QString::fromLatin1(k), login));
    shot(x, "start-login.png");
    ASSERT_TRUE(x.key("Return", login));

    const QString main = x.waitForWindow("Tarnwell Query for GoldMine");
    ASSERT_FALSE(main.isEmpty()) << XServer::output(p);
    // The reports window opens in front of it.
    ASSERT_FALSE(x.waitForWindow("^Report Wizard", 60000).isEmpty());
    QThread::msleep(500);
    shot(x, "start-mainwindow.png");
    EXPECT_EQ(stored("Registration", "UserName"), "DEMO");

    // Tools, Options: the date format from the keyboard, then OK. An open
    // pad is a window more.
    const int windows = int(x.windows(p).size());
    ASSERT_TRUE(x.key("alt+t", main));
    ASSERT_EQ(x.waitForWindows(p, windows + 1).size(), windows + 1) << "the Tools pad did not open";
    ASSERT_TRUE(x.key("o"));
    const QString options = x.waitForWindow("^Options$");
    ASSERT_FALSE(options.isEmpty());
    QThread::msleep(300);
    shot(x, "start-options.png");
    // A click on "Display real table and field names" (the first row of the
    // General page) ticks it; Enter is OK.
    ASSERT_TRUE(x.click(options, 120, 56));
    QThread::msleep(200);
    shot(x, "start-options-ticked.png");
    ASSERT_TRUE(x.key("Return", options));
    for (int i = 0; i < 600 && stored("Options", "AddAlias") != "Yes"; ++i)
        QThread::msleep(100);
    EXPECT_EQ(stored("Options", "AddAlias"), "Yes");

    // File, Exit.
    ASSERT_EQ(x.waitForWindows(p, windows).size(), windows) << "the Options dialog did not close";
    ASSERT_TRUE(x.key("alt+f", main));
    ASSERT_EQ(x.waitForWindows(p, windows + 1).size(), windows + 1) << "the File pad did not open";
    ASSERT_TRUE(x.key("x"));
    EXPECT_EQ(XServer::waitForExit(p, 60000), 0) << XServer::output(p);
}

TEST_F(StartOnX, AFirstStartWhoseSetupIsCancelledEndsWithAMessageAndNothingStored)
{
    XServer x;
    if (!x.ok())
        GTEST_SKIP() << x.error().toStdString();
    const QString options = appKey + QStringLiteral("Options");
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, options, "TargetApp", QString());
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, options, "CommonFiles", QString());
    QProcess* p = startProgram(x);
    const QString setup = x.waitForWindow("Setup Information");
    ASSERT_FALSE(setup.isEmpty()) << XServer::output(p);
    QThread::msleep(400);
    shot(x, "start-setup.png");
    ASSERT_TRUE(x.key("Escape", setup));
    // The message says why the program ends, in place of the dialog; Enter
    // answers it.
    const QStringList open = x.waitForWindows(p, 1, {setup});
    ASSERT_EQ(open.size(), 1);
    shot(x, "start-setup-cancelled.png");
    ASSERT_TRUE(x.key("Return", open.first()));
    EXPECT_EQ(XServer::waitForExit(p, 60000), 1);
    EXPECT_EQ(stored("Options", "TargetApp"), "");
    EXPECT_EQ(stored("Options", "CommonFiles"), "");
    EXPECT_EQ(stored("Options", "NeedSetup"), "(none)");
}
