// The start as a user meets it, the real program on a real X server: the
// splash, the login form that DEMO types into, the main window and the
// Options dialog opened from the Tools pad and stored by OK; a first start
// without folders shows the setup dialog, and cancelling it ends the program
// with a message and nothing stored. Screenshots go to TW_SCREENSHOT_DIR when
// it is set (to look at), else to a temporary folder.

#include "tests/twqueryframework/runfixture.h"

#include "platform/os/registry.h"
#include "tests/support/xserver.h"
#include "tools/sampleusers.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

using namespace twtest;

namespace {

const QString appKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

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
    // The splash comes first; the login form follows it.
    const QString splash = x.waitForWindow("^Tarnwell Query$", 15000);
    if (!splash.isEmpty())
        shot(x, "start-splash.png");
    const QString login = x.waitForWindow("^Login$");
    ASSERT_FALSE(login.isEmpty()) << p->readAllStandardError().toStdString();
    QThread::msleep(400);
    EXPECT_TRUE(x.windows(p).size() == 1) << "the splash is gone once the login form shows";
    for (const char* k : {"d", "e", "m", "o"}) // in capitals as typed into the form
        ASSERT_TRUE(x.key(QString::fromLatin1(k), login));
    shot(x, "start-login.png");
    ASSERT_TRUE(x.key("Return", login));

    const QString main = x.waitForWindow("Tarnwell Query for GoldMine");
    ASSERT_FALSE(main.isEmpty()) << p->readAllStandardError().toStdString();
    QThread::msleep(500);
    shot(x, "start-mainwindow.png");
    EXPECT_EQ(stored("Registration", "UserName"), "DEMO");

    // Tools, Options: the date format from the keyboard, then OK.
    ASSERT_TRUE(x.key("alt+t", main));
    QThread::msleep(300);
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
    for (int i = 0; i < 50 && stored("Options", "AddAlias") != "Yes"; ++i)
        QThread::msleep(100);
    EXPECT_EQ(stored("Options", "AddAlias"), "Yes");

    // File, Exit.
    ASSERT_TRUE(x.key("alt+f", main));
    QThread::msleep(300);
    ASSERT_TRUE(x.key("x"));
    EXPECT_EQ(XServer::waitForExit(p, 30000), 0) << p->readAllStandardError().toStdString();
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
    ASSERT_FALSE(setup.isEmpty()) << p->readAllStandardError().toStdString();
    QThread::msleep(400);
    shot(x, "start-setup.png");
    ASSERT_TRUE(x.key("Escape", setup));
    // The message says why the program ends; Enter answers it.
    QThread::msleep(500);
    const QStringList open = x.windows(p);
    ASSERT_EQ(open.size(), 1);
    shot(x, "start-setup-cancelled.png");
    ASSERT_TRUE(x.key("Return", open.first()));
    EXPECT_EQ(XServer::waitForExit(p, 30000), 1);
    EXPECT_EQ(stored("Options", "TargetApp"), "");
    EXPECT_EQ(stored("Options", "CommonFiles"), "");
    EXPECT_EQ(stored("Options", "NeedSetup"), "(none)");
}
