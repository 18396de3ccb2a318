// The application object without windows: the refusal while the shutdown
// file stands and its exemptions, the notice and the forced end, the INI
// entries, and the main window's state kept under the registry key.
#include "libs/twapplic.h"
#include "libs/twuser.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "tests/support/isolatedenvironment.h"
#include "tests/support/testsupport.h"
#include "twcommon/twmessage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

// The message dialog that closes by itself, answered at once: what it was
// asked to show is recorded.
QStringList dialogTexts;

// Runs the application object against a temporary program folder with its ways out replaced: plain
// message boxes are collected in shown, the message manager's notices go to NoticeForm, which
// records them in dialogTexts, and the exit handler only counts in exits. The tests lay out files
// and registry values, call Init(), the timer or the screen methods, and compare the state left
// behind. makeApp() sets the application's name before Init(), because Init() builds the registry
// keys from it. The replacements reach beyond one test, so SetUp installs them and TearDown takes
// them away.
class NoticeForm : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cMessage MEMBER m_cMessage)
    Q_PROPERTY(QString cChoices MEMBER m_cChoices)
    Q_PROPERTY(QString Caption MEMBER m_caption)
    Q_PROPERTY(QString cIcon MEMBER m_cIcon)
    Q_PROPERTY(QString cReturn MEMBER m_cReturn)
    Q_PROPERTY(bool lBeep MEMBER m_lBeep)
    Q_PROPERTY(double nTimeout MEMBER m_nTimeout)
    Q_PROPERTY(xb::Value oLocalizer MEMBER m_oLocalizer)

public:
    // Returns at once instead of waiting for an answer, and leaves m_cReturn empty. The choices
    // are appended in brackets, so a text ending in "180 seconds." with the single choice OK is
    // recorded as "180 seconds. [OK]".
    Q_INVOKABLE void Show(int) { dialogTexts.append(m_cMessage + " [" + m_cChoices + "]"); }
    // The properties above make these members reachable by name without the prefix: setting
    // cMessage writes m_cMessage.
    QString m_cMessage, m_cChoices, m_caption, m_cIcon, m_cReturn;
    bool m_lBeep = false;
    double m_nTimeout = 0;
    xb::Value m_oLocalizer;
};
// Makes the class creatable from the two strings, class name and library, that SetUp gives the
// message manager.
XB_REGISTER_CLASS(NoticeForm, "testapplic");

class Application : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Init() with an empty argument takes the application's folder from here, so the files
        // made by touch() lie where the application looks for them.
        xb::setProgramFolder(dir.path());
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown.append(text);
            return 1;
        });
        const xb::ObjectRef messages = xb::createObject("TWMessageMgr", "twmessage");
        xb::setProperty(messages.get(), u"cMessageFormClass", xb::Value("NoticeForm"));
        xb::setProperty(messages.get(), u"cMessageFormLibrary", xb::Value("testapplic"));
        TWSetPublic("oMessage", xb::Value(messages));
        // The list is global and outlives the fixture, so texts of an earlier test would spoil the
        // counts.
        dialogTexts.clear();
        // The notice form above answers at once, as a user would.
        TWSetUserCanAnswer(true);
        TWSetExitAppHandler([this](bool) { ++exits; });
    }
    void TearDown() override
    {
        // Withdraws the fixed answer given in SetUp rather than setting the opposite one.
        TWSetUserCanAnswer(std::nullopt);
        TWReleasePublic("oMessage");
        TWReleasePublic("oUser");
        TWSetMessageBox(nullptr);
        TWSetExitAppHandler(nullptr);
    }
    // A failed assertion in here leaves only this helper; the test that called it goes on.
    void touch(const QString& name) { ASSERT_TRUE(twtest::writeFile(dir.filePath(name), "")); }
    xb::Ref<TWApplication> makeApp()
    {
        auto app = xb::create<TWApplication>();
        app->m_cAppName = "Test App";
        return app;
    }
    // The default "absent" tells a value that was never written from one stored as empty text.
    QString screen(const char* name)
    {
        return xb::reg::readString(xb::reg::HKEY_CURRENT_USER,
                                   "Software\\Tarnwell Systems Group Inc.\\Test App\\Screen", name, "absent");
    }

    twtest::IsolatedEnvironment env;
    // Refers to a member of env, so env has to stay declared before it.
    QTemporaryDir& dir = env.dir;
    QStringList shown;
    int exits = 0;
};

TEST_F(Application, InitFillsTheDefaultsOrMakesABareObject)
{
    auto bare = makeApp();
    // With -1 Init() still succeeds but derives nothing: the registry key stays empty, unlike
    // after the empty text below.
    EXPECT_TRUE(bare->Init(xb::Value(-1)));
    EXPECT_TRUE(bare->m_cRegistryKey.isEmpty());

    auto app = makeApp();
    ASSERT_TRUE(app->Init(xb::Value("")));
    EXPECT_EQ(app->m_cAppDir, xb::withTrailingSlash(dir.path()));
    EXPECT_EQ(app->m_cRegistryKey, "Software\\Tarnwell Systems Group Inc.\\Test App\\");
    EXPECT_EQ(app->m_cOptionsKey, app->m_cRegistryKey + "Options\\");
    EXPECT_EQ(TWMainWindowCaption(), "Test App");
}

TEST_F(Application, TheShutdownFileRefusesTheStartUnlessTheUserIsExempt)
{
    touch("SHUTDOWN.TXT");
    auto refused = makeApp();
    EXPECT_FALSE(refused->Init(xb::Value("")));
    // Asserted rather than expected, because the next line indexes the list.
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("shut down for maintenance"));

    auto users = xb::create<TWUser>();
    users->m_cUserName = "ANNA";
    auto* anna = qobject_cast<TWUserObject*>(users->AddItem(xb::Value("ANNA")).toObject());
    TWSetPublic("oUser", xb::Value(users));
    auto app = makeApp();
    // This object never goes through Init(), which would refuse while the file stands, so the
    // folder that Init() would have filled in is set by hand.
    app->m_cAppDir = xb::withTrailingSlash(dir.path());

    const struct {
        const char* what;
        bool developer, userDeveloper, userFile;
        bool shutdown;
    } cases[] = {{"nobody exempt", false, false, false, true},
                 {"developer mode", true, false, false, false},
                 {"the user is a developer", false, true, false, false},
                 {"a file named after the user", false, false, true, false}};
    // Each row sets both flags and removes the user's file before it may make it again, so no
    // exemption carries over from the row before.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        app->m_lDeveloper = c.developer;
        anna->m_lDeveloper = c.userDeveloper;
        QFile::remove(dir.filePath("ANNA.TXT"));
        if (c.userFile)
            touch("ANNA.TXT");
        EXPECT_EQ(app->StartShutdown(), c.shutdown);
    }
    QFile::remove(dir.filePath("SHUTDOWN.TXT"));
    app->m_lDeveloper = false;
    anna->m_lDeveloper = false;
    EXPECT_FALSE(app->StartShutdown());
}

TEST_F(Application, TheNoticeIsFollowedByTheForcedEndEvenWhenTheFileGoes)
{
    auto app = makeApp();
    ASSERT_TRUE(app->Init(xb::Value("")));
    app->AppTimerFired();
    EXPECT_FALSE(app->m_lWaitingForShutdown);
    touch("SHUTDOWN.TXT");
    app->AppTimerFired();
    EXPECT_TRUE(app->m_lWaitingForShutdown);
    ASSERT_EQ(dialogTexts.size(), 1);
    EXPECT_TRUE(dialogTexts[0].contains("180 seconds. [OK]")) << dialogTexts[0].toStdString();
    // Once the notice is out, the end no longer depends on the file: the later timer calls still
    // lead to it.
    QFile::remove(dir.filePath("SHUTDOWN.TXT"));
    app->AppTimerFired(); // within the interval: nothing yet
    EXPECT_EQ(exits, 0);
    // Moves the start of the wait 181 seconds into the past, one more than the 180 the notice
    // announced, so the interval is over without the test waiting for it.
    app->m_tShutdownStart = QDateTime::currentDateTime().addSecs(-181);
    app->AppTimerFired();
    EXPECT_EQ(exits, 1);
    ASSERT_EQ(dialogTexts.size(), 2);
    EXPECT_TRUE(dialogTexts[1].contains("closing now")) << dialogTexts[1].toStdString();
}

TEST_F(Application, TheIniFileChangesTheNameButNotTheKeysOfTheRun)
{
    const QString ini = dir.filePath("app.ini");
    ASSERT_TRUE(twtest::writeFile(ini, "[Application]\nAppName=From INI\nVersion=7.1\n[Server]\nDirectory=" +
                                           dir.filePath("server").toUtf8() + "\n"));
    auto app = makeApp();
    // A relative folder, to show that it is placed under the server's folder: "data" becomes the
    // server folder followed by "/data/".
    app->m_cDataDir = "data";
    ASSERT_TRUE(app->Init(xb::Value(ini)));
    // The INI entries take effect here, after Init() has already built the keys from "Test App".
    // That order is why the name changes while the registry key and the caption do not.
    app->RestoreAppProperties();
    EXPECT_EQ(app->m_cAppName, "From INI");
    EXPECT_EQ(app->m_cVersion, "7.1");
    EXPECT_EQ(app->m_cAppDir, dir.filePath("server") + "/");
    EXPECT_EQ(app->m_cDataDir, dir.filePath("server") + "/data/");
    EXPECT_EQ(app->m_cRegistryKey, "Software\\Tarnwell Systems Group Inc.\\Test App\\");
    EXPECT_EQ(TWMainWindowCaption(), "Test App");

    auto missing = makeApp();
    // A file that does not exist is no error: Init() succeeds and the name and version keep the
    // values they had.
    ASSERT_TRUE(missing->Init(xb::Value(dir.filePath("none.ini"))));
    missing->RestoreAppProperties();
    EXPECT_EQ(missing->m_cAppName, "Test App");
    EXPECT_EQ(missing->m_cVersion, "1.0");
}

TEST_F(Application, TheMainWindowIsRestoredWithinTheScreenAndStored)
{
    const QString key = "Software\\Tarnwell Systems Group Inc.\\Test App\\Screen";
    auto put = [&](const char* name, const char* v) {
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, key, name, v);
    };
    auto app = makeApp();
    ASSERT_TRUE(app->Init(xb::Value("")));
    app->SaveScreen(); // not shown yet: nothing stored
    EXPECT_EQ(screen("WindowState"), "absent");

    put("WindowState", "0");
    put("Width", "5000");
    put("Height", "300");
    put("Left", "-40");
    put("Top", "x");
    // The screen is given by hand, so the limits below do not depend on the display the test runs
    // on.
    app->mainWindow().screen = QRect(0, 0, 1280, 1024);
    app->EnableScreen();
    EXPECT_TRUE(app->mainWindow().visible);
    EXPECT_EQ(app->mainWindow().windowState, 0);
    // The width of 5000 is cut to the screen's 1280 and the height of 300 fits and stays. The left
    // edge of -40 is moved to 0, and the top, whose text "x" is no number, reads as 0.
    EXPECT_EQ(app->mainWindow().geometry, QRect(0, 0, 1280, 300));

    app->mainWindow().geometry = QRect(10, 20, 640, 480);
    app->SaveScreen();
    EXPECT_EQ(screen("Left"), "10");
    EXPECT_EQ(screen("Top"), "20");
    EXPECT_EQ(screen("Width"), "640");
    EXPECT_EQ(screen("Height"), "480");

    // Maximised: the size and place are not read.
    put("WindowState", "2");
    put("Width", "100");
    // A new object is needed, since the first one already has a geometry and counts as shown.
    auto maximised = makeApp();
    ASSERT_TRUE(maximised->Init(xb::Value("")));
    const QRect before = maximised->mainWindow().geometry;
    maximised->EnableScreen();
    EXPECT_EQ(maximised->mainWindow().windowState, 2);
    // The stored width of 100 would show up here if the size were read in this state.
    EXPECT_EQ(maximised->mainWindow().geometry, before);
}

} // namespace

#include "test_twapplic.moc"
