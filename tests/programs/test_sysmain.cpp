// The main program from the command line to the end of the event loop:
// the public objects in their order, the login, ACTION's table upkeep with
// its diagnostic lines, the shutdown file, developer mode, the report run.
#include "libs/twapplic.h"
#include "libs/twuser.h"
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/table/database.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tablepath.h"
#include "programs/sysmain.h"
#include "tests/libs/usersfixture.h"
#include "twcommon/twmessage.h"
#include "platform/ui/menusystem.h"
#include "programs/progtool.h"

#include <QFile>
#include <QTimer>

namespace {

// What the application class notes during a run, together with the switches a test sets beforehand
// (executeResult, askOnShutdown). SetUp resets it once per test, not once per run, so values carry
// over when a test calls run() several times.
struct Seen {
    bool developer = false;
    bool developerPad = false;
    bool showDebug = false;
    QString user;
    // Starts as true while the test expects false, so a hook that was not reached shows as a
    // failure. shutdownEnded works the same way.
    bool exitDuringStart = true;
    int executeCalls = 0;
    QList<std::pair<QString, QString>> executeRows;
    bool executeResult = true;
    bool askOnShutdown = false;
    bool shutdownEnded = true;
};
// TWSysMain is given class names, not objects, so a test cannot pass anything to the instances
// directly. These variables carry the settings in and the observations out.
Seen seen;
QString dataFolder;
QString dialogAnswer;
QString mainDatabase;
bool openDataAtStartup = true;

class SysMainApp : public TWApplication {
    Q_OBJECT
public:
    SysMainApp() { m_cAppName = QStringLiteral("Main Test"); }
    bool PreInit() override
    {
        m_cDataDir = dataFolder;
        m_cMainDatabase = mainDatabase;
        m_lOpenDataAtStartup = openDataAtStartup;
        return true;
    }
    bool BeforeShowMenu() override
    {
        seen.exitDuringStart = TWSysMain::exitApp(false); // ignored: no event loop yet
        return true;
    }
    bool BeforeReadEvents() override
    {
        seen.developer = m_lDeveloper;
        seen.developerPad = xb::ui::isPadDefined(TWDeveloperPadName());
        seen.showDebug = xb::getProperty(TWPublicObject("oError"), u"lShowDebug").toBool();
        seen.user = xb::getProperty(TWPublicObject("oUser"), u"cUserName").toString();
        // Both zero timers wait for the event loop to run. The asking request is queued first;
        // when it is refused, the plain request after it still ends the loop, so the run cannot
        // hang.
        if (seen.askOnShutdown)
            QTimer::singleShot(0, [] { seen.shutdownEnded = TWSysMain::exitApp(true); });
        QTimer::singleShot(0, [] { TWSysMain::exitApp(false); });
        return true;
    }
    bool Execute(const xb::Value& tuAction) override
    {
        ++seen.executeCalls;
        // An action that is no array is counted but adds no rows. Array rows and columns count
        // from 1: column 1 is the parameter's name, column 2 its value.
        if (const xb::ArrayPtr a = tuAction.toArray())
            for (int r = 1; r <= a->rows(); ++r)
                seen.executeRows.append({a->at(r, 1).toString(), a->at(r, 2).toString()});
        return seen.executeResult;
    }
};
XB_REGISTER_CLASS(SysMainApp, "testsysmain");

class SysMainUsers : public TWUser {
    Q_OBJECT
public:
    SysMainUsers()
    {
        m_cSecurityTable.clear();
        // The login window is looked up by class and library name, so both strings must match the
        // registration of SysMainLogin below.
        m_cLoginFormClass = QStringLiteral("SysMainLogin");
        m_cLoginFormLibrary = QStringLiteral("testsysmain");
    }
};
XB_REGISTER_CLASS(SysMainUsers, "testsysmain");

// Takes the place of the login window without showing anything: Show() copies dialogAnswer and
// returns at once, and the user name is then available as the property cUserName. Renaming either
// breaks the lookup by name without a compile error.
class SysMainLogin : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cUserName MEMBER m_cUserName)
public:
    Q_INVOKABLE void Show(int) { m_cUserName = dialogAnswer; }
    QString m_cUserName;
};
XB_REGISTER_CLASS(SysMainLogin, "testsysmain");

// The application and users entries must repeat the names registered above, because the main
// program makes its objects from these strings.
const TWSysMainClasses testClasses = {"SysMainApp", "testsysmain", "TWErrorMgr", "", "SysMainUsers", "testsysmain"};

class MainProgram : public twtest::UsersFixture {
protected:
    void SetUp() override
    {
        UsersFixture::SetUp();
        // The variables above outlive a test, so each is put back here; otherwise a database name
        // or switch from one test would change the next.
        seen = Seen();
        dialogAnswer.clear();
        mainDatabase.clear();
        openDataAtStartup = true;
        dataFolder = xb::withTrailingSlash(dir.filePath("data"));
        QDir(dir.path()).mkpath("data");
        table = dataFolder + "USERS.DBF";
        // ANNA is a supervisor and BOB is not, which the developer mode test relies on. BOB is
        // record 2, which the repair test relies on.
        twtest::writeUsers(table, {{"ANNA", "PW", true, 1}, {"BOB", "PW", false, 2}}, twtest::usersColumns());
        // Message boxes are caught: the text is kept in shown and the current answer is returned,
        // so nothing waits for a click. The function holds this fixture, so TearDown must remove
        // it before the fixture is gone.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            shown.append(text);
            return answer;
        });
        answer = 1;
        // Headless, the login takes USER and PASSWORD from the words; otherwise it goes through
        // SysMainLogin.
        TWUser::setHeadless(true);
    }
    void TearDown() override
    {
        xb::closeDatabases();
        TWSetMessageBox(nullptr);
        UsersFixture::TearDown();
    }
    // Runs the program once and returns its exit status. In these tests 0 is a normal end, 1 a
    // refused start or failed upkeep, and 2 a login or parameter error.
    int run(const QStringList& words)
    {
        // Kept in a member so that endReason(), createdObjects() and maintenanceSteps() can be
        // asked after the run. They describe the latest run only.
        main = std::make_unique<TWSysMain>(testClasses);
        return main->run(words);
    }
    void touch(const QString& name) { ASSERT_TRUE(twtest::writeFile(dir.filePath(name), "")); }
    // The whole file as text; a file that cannot be opened gives an empty string, the same as an
    // empty file.
    QString file(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Every text of the error log's rows.
    QString errorLog()
    {
        QString all;
        const QString log = dir.filePath("errorlog.dbf"); // the error manager's name for a new log
        if (!QFile::exists(log))
            return all;
        xb::TablePtr t = xb::Table::open(log, xb::OpenMode::ReadOnly);
        // Records count from 1, fields from 0.
        for (int r = 1; r <= t->recordCount(); ++r)
            for (int f = 0; f < t->fieldCount(); ++f)
                all += t->value(r, f).toString() + u'\n';
        return all;
    }

    std::unique_ptr<TWSysMain> main;
    QStringList shown;
    int answer = 1;
};

TEST_F(MainProgram, MakesThePublicObjectsInOrderAndEndsThroughTheEventLoop)
{
    // Case does not matter here: anna and pw match ANNA and PW in the table, and USERNAME serves
    // as well as USER.
    EXPECT_EQ(run({"username=anna", "PASSWORD=pw"}), 0) << main->endReason().toStdString();
    const QStringList order = {"oUtility", "oError", "oLocalizer", "oMessage", "oRegistry",
                               "oMenu",    "oApp",   "oMeta",      "oUser"};
    EXPECT_EQ(main->createdObjects(), order);
    EXPECT_EQ(main->endReason(), "ReadEvents");
    EXPECT_FALSE(seen.exitDuringStart);
    EXPECT_EQ(seen.user, "ANNA");
    EXPECT_FALSE(seen.developer);
    // The public names must be empty again after the run, or the next run in this process would
    // start with leftovers.
    for (const QString& name : order)
        EXPECT_EQ(TWPublicObject(name), nullptr) << name.toStdString();
    EXPECT_FALSE(xb::tableSearchPath().contains(dataFolder)); // put back at the end
    // A password on the command line works, with a warning in the error log.
    EXPECT_TRUE(errorLog().contains("PASSWORD was given on the command line"));
}

TEST_F(MainProgram, ASystemShutdownRequestAsksFirst)
{
    seen.askOnShutdown = true;
    answer = 7; // No
    EXPECT_EQ(run({"USER=ANNA", "PASSWORD=PW"}), 0);
    // The refused request returns false and leaves the loop running; the single box shown is its
    // question.
    EXPECT_FALSE(seen.shutdownEnded);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(main->endReason(), "ReadEvents"); // ended by the later request
}

TEST_F(MainProgram, ALoginThatFailsEndsTheStart)
{
    // The third case shows that PASSWORD is not matched by a longer name: passwords=pw does not
    // log BOB in, although pw alone would be right. The last case has no user at all.
    const struct {
        QStringList words;
        bool ok;
    } cases[] = {{{"USER=BOB", "PASSWORD=pw"}, true},
                 {{"USER=BOB", "PASSWORD=wrong"}, false},
                 {{"USER=BOB", "passwords=pw"}, false},
                 {{}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        EXPECT_EQ(run(c.words), c.ok ? 0 : 2); // the caller's to mend
        EXPECT_EQ(main->endReason().startsWith("Login"), !c.ok) << main->endReason().toStdString();
    }
}

TEST_F(MainProgram, ActionSetupAsksForTheSetupDialogByPrefix)
{
    // Main Test in this key is the m_cAppName set by SysMainApp; the two must change together.
    const QString options = "Software\\Tarnwell Systems Group Inc.\\Main Test\\Options\\";
    run({"actions=REINDEX", "USER=ANNA", "PASSWORD=PW"});
    EXPECT_TRUE(main->maintenanceSteps().isEmpty()); // REINDEX needs the exact name
    // The default "absent" tells a value that was never written from one that is empty. This check
    // must come before the Setup run, which writes Y.
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, options, "NeedSetup", "absent"), "absent");
    run({"actions=Setup", "USER=ANNA", "PASSWORD=PW"});
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, options, "NeedSetup", "absent"), "Y");
}

TEST_F(MainProgram, MaintenanceRunsReindexThenUpdateWithItsDiagnosticLines)
{
    // The table is written again without its ID column, so that UPDATE has something to add.
    twtest::writeUsers(table, {{"ANNA", "PW", true}}, twtest::usersColumns(false));
    // The diagnostic lines are written only when LOG.TXT is there.
    touch("LOG.TXT");
    EXPECT_EQ(run({"ACTION=update,reindex", "USER=ANNA", "PASSWORD=PW"}), 0) << main->endReason().toStdString();
    // The words name update first, yet REINDEX runs first: the order is the program's, not the
    // command line's.
    EXPECT_EQ(main->maintenanceSteps(), QStringList({"REINDEX", "UPDATE"}));
    EXPECT_EQ(file(dir.filePath("DIAGNOSTIC.TXT")), "Updating DATA!USERS: add the columns ID: succeeded\r\n");
    EXPECT_EQ(QFile::permissions(dir.filePath("DIAGNOSTIC.TXT")) & (QFile::ReadGroup | QFile::ReadOther), 0);
    EXPECT_GE(xb::Table::open(table, xb::OpenMode::ReadOnly)->fieldIndex(u"ID"), 0);

    run({"ACTION=UPDATE", "USER=ANNA", "PASSWORD=PW"});
    // The diagnostic file grows from run to run, so from here on only its end is compared.
    EXPECT_TRUE(file(dir.filePath("DIAGNOSTIC.TXT")).endsWith("Updating DATA!USERS: no update needed\r\n"));

    // A missing users table is made, for its owner and group only.
    xb::currentSession().closeAll();
    ASSERT_TRUE(QFile::remove(table));
    EXPECT_EQ(run({"ACTION=UPDATE"}), 2); // no user in the new table yet
    EXPECT_TRUE(file(dir.filePath("DIAGNOSTIC.TXT")).endsWith("Updating DATA!USERS: create the table: succeeded\r\n"));
    ASSERT_TRUE(QFile::exists(table));
    EXPECT_EQ(QFile::permissions(table) & (QFile::ReadOther | QFile::WriteOther), 0);
}

TEST_F(MainProgram, AFailedReindexFollowedByASuccessfulUpdateLetsTheStartGoOn)
{
    // The database lists one table whose file is 40 meaningless bytes. REINDEX fails on it, while
    // UPDATE finds nothing to change, which gives the mix of failure and success this test needs.
    ASSERT_TRUE(twtest::writeFile(dataFolder + "shop.tdb", R"({"tables": {"BROKEN": {"file": "broken.dbf"}}})"));
    ASSERT_TRUE(twtest::writeFile(dataFolder + "broken.dbf", QByteArray(40, '\x07')));
    mainDatabase = "shop";
    touch("LOG.TXT");
    // REINDEX alone: its failure is the last word and ends the start before the login.
    EXPECT_EQ(run({"ACTION=REINDEX", "USER=ANNA", "PASSWORD=PW"}), 1);
    EXPECT_EQ(main->endReason(), "The data tables cannot be reindexed.");
    // The status is 1 again but for another reason: the start now gets past the upkeep and stops
    // when the tables are opened.
    EXPECT_EQ(run({"ACTION=REINDEX,UPDATE", "USER=ANNA", "PASSWORD=PW"}), 1);
    EXPECT_EQ(main->maintenanceSteps(), QStringList({"REINDEX", "UPDATE"}));
    // An exact comparison: both lines come from the second run, so the failed REINDEX run added
    // none.
    EXPECT_EQ(file(dir.filePath("DIAGNOSTIC.TXT")),
              "Updating DATA!USERS: no update needed\r\nUpdating SHOP!BROKEN: no update needed\r\n");
    // Opening all tables after the login finds the damaged one.
    EXPECT_EQ(main->endReason().left(14), "OpenAllTables:");
    // With the opening of all tables switched off, the damaged one no longer stops the start, and
    // the same words give 0.
    openDataAtStartup = false;
    EXPECT_EQ(run({"ACTION=REINDEX,UPDATE", "USER=ANNA", "PASSWORD=PW"}), 0) << main->endReason().toStdString();
    EXPECT_EQ(main->endReason(), "ReadEvents");
}

TEST_F(MainProgram, RepairMendsTheHeaderCountAndAFailedStepEndsTheStart)
{
    {
        // The inner block closes the file, and so writes the change out, before the program opens
        // the table.
        QFile f(table);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // A DBF header keeps its record count in four bytes from offset 4, low byte first, so 01
        // 00 00 00 turns the count from 2 into 1.
        f.seek(4);
        f.write(QByteArray("\x01\x00\x00\x00", 4)); // BOB, record 2, is lost to the count
    }
    EXPECT_EQ(run({"USER=BOB", "PASSWORD=PW"}), 2); // no such user, as far as can be read
    // The repair comes before the login, so BOB is found again within the same run.
    EXPECT_EQ(run({"ACTION=REPAIR", "USER=BOB", "PASSWORD=PW"}), 0) << main->endReason().toStdString();
    EXPECT_EQ(main->maintenanceSteps(), QStringList({"REPAIR"}));
    EXPECT_EQ(xb::Table::open(table, xb::OpenMode::ReadOnly)->recordCount(), 2);

    // Now the file is too damaged to mend. The failed step ends the start with 1 before any login,
    // which is why the run below needs no user.
    ASSERT_TRUE(twtest::writeFile(table, QByteArray(40, '\x03')));
    shown.clear();
    EXPECT_EQ(run({"ACTION=REPAIR"}), 1);
    EXPECT_EQ(main->endReason(), "The data tables cannot be repaired.");
    EXPECT_EQ(shown, QStringList({"The data tables cannot be repaired."}));
}

TEST_F(MainProgram, TheShutdownFileKeepsTheProgramFromStarting)
{
    touch("SHUTDOWN.TXT");
    touch("ANNA.TXT"); // no login has happened yet, so this exempts nobody
    EXPECT_EQ(run({"USER=ANNA", "PASSWORD=PW"}), 1);
    EXPECT_EQ(main->endReason(), "The application object refused to start.");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("shut down for maintenance"));
    // Without oUser there was no login: the refusal comes from the application object, which is
    // made earlier.
    EXPECT_FALSE(main->createdObjects().contains("oUser"));
}

TEST_F(MainProgram, DeveloperModeIsOnlyForSupervisors)
{
    touch("DEVELOP.TXT");
    // Lets the login go through SysMainLogin, so each case picks its user with dialogAnswer.
    TWUser::setHeadless(false);
    const struct {
        const char* answer;
        bool developer;
    } cases[] = {{"ANNA", true}, {"BOB", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        dialogAnswer = c.answer;
        // USER and PASSWORD are not read: the dialog's answer counts.
        EXPECT_EQ(run({"USER=NOBODY", "PASSWORD=X"}), 0) << main->endReason().toStdString();
        EXPECT_EQ(seen.user, c.answer);
        EXPECT_EQ(seen.developer, c.developer);
        EXPECT_EQ(seen.developerPad, c.developer); // the developer menu with it
        EXPECT_EQ(seen.showDebug, c.developer);
    }
    // This line comes from BOB's run: he may still work, but DEVELOP.TXT alone does not give him
    // developer mode.
    EXPECT_TRUE(errorLog().contains("no supervisor: developer mode is off"));

    // DEVELOP.TXT is still there, so a headless start is refused even for ANNA, a supervisor with
    // the right password.
    TWUser::setHeadless(true);
    EXPECT_EQ(run({"USER=ANNA", "PASSWORD=PW"}), 1);
    EXPECT_TRUE(main->endReason().contains("without a display")) << main->endReason().toStdString();
}

TEST_F(MainProgram, AReportRunGoesToExecute)
{
    // A false result from Execute ends the run before the event loop, still with status 0.
    seen.executeResult = false;
    EXPECT_EQ(run({"USER=ANNA", "PASSWORD=PW", "REPORT1=Contacts by city", "value=x", "PREVIEW"}), 0);
    EXPECT_EQ(main->endReason(), "Execute");
    EXPECT_EQ(seen.executeCalls, 1);
    EXPECT_TRUE(seen.user.isEmpty()); // ended before the event loop
    // All words arrive in their given order, the login's included. value=x comes out as value1,
    // and PREVIEW, which has no equals sign, gets an empty name.
    const QList<std::pair<QString, QString>> rows = {
        {"USER", "ANNA"}, {"PASSWORD", "PW"}, {"REPORT1", "Contacts by city"}, {"value1", "x"}, {"", "PREVIEW"}};
    EXPECT_EQ(seen.executeRows, rows);
    // Only the counter is reset; executeResult is still false. Without a report among the words
    // Execute is not called.
    seen.executeCalls = 0;
    EXPECT_EQ(run({"USER=ANNA", "PASSWORD=PW"}), 0);
    EXPECT_EQ(seen.executeCalls, 0);
}

TEST_F(MainProgram, AParametersFileThatCannotBeUsedEndsTheStartAsAParameterError)
{
    const QString open = dir.filePath("open.txt");
    ASSERT_TRUE(twtest::writeFile(open, "PASSWORD=PW\n"));
    // Owner may read and write, others may read, the group nothing: the read right for others
    // alone is enough to have the file refused.
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
    // Status 2, with the reason shown and logged, before any login.
    EXPECT_EQ(run({"USER=ANNA", "PARAMETERS=" + open}), 2);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].contains("chmod 600"));
    EXPECT_TRUE(errorLog().contains("open.txt was not read")) << errorLog().toStdString();
    EXPECT_EQ(main->endReason(), "PARAMETERS");

    shown.clear();
    // The words already hold a complete login, yet the missing file still ends the start with 2.
    EXPECT_EQ(run({"USER=ANNA", "PASSWORD=PW", "PARAMETERS=" + dir.filePath("none.txt")}), 2);
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_TRUE(shown[0].contains("Cannot find the parameters file")) << shown[0].toStdString();
    EXPECT_TRUE(errorLog().contains("none.txt")) << errorLog().toStdString();

    // From a private file the password raises no warning.
    QFile::setPermissions(open, QFile::ReadOwner | QFile::WriteOwner);
    // The log and its memo file go together, so that the last check sees only rows of the run that
    // follows.
    QFile::remove(dir.filePath("errorlog.dbf"));
    QFile::remove(dir.filePath("errorlog.fpt"));
    // The same file is accepted once only its owner can read it, and its PASSWORD line completes
    // the login.
    EXPECT_EQ(run({"USER=ANNA", "PARAMETERS=" + open}), 0);
    EXPECT_FALSE(errorLog().contains("PASSWORD was given"));
}

} // namespace

#include "test_sysmain.moc"
