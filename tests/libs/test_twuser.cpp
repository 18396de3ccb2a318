// Users and login: the users table read into the collection, the login
// methods, password checks without case, saving a user, access rights.
#include "libs/twuser.h"
#include "tests/libs/usersfixture.h"

#include <QFile>

namespace {

using twtest::UserRow;

// Adds nothing to the shared fixture; it only gives these tests their suite name.
class Users : public twtest::UsersFixture {};

TEST_F(Users, FillKeepsTheFirstOfTwoRowsAndSkipsDeletedOnes)
{
    // Five rows leave three users: the second ANNA differs only in case and is dropped with its
    // password, rights and number, and GONE is marked deleted. LEAD is found without its leading
    // blanks.
    twtest::writeUsers(table,
                       {{"ANNA", "FIRST", false, 3},
                        {"anna", "SECOND", true, 4},
                        {"GONE", "X", false, 5, true},
                        {"  LEAD", "Y", false, 6},
                        {"TENCHARSPW", "ABCDEFGHIJ", false, 7}},
                       twtest::usersColumns());
    auto users = makeUsers<TWUser>();
    ASSERT_TRUE(users->FillCollection());
    EXPECT_EQ(users->Count(), 3);
    TWUserObject* anna = users->user("Anna");
    ASSERT_TRUE(anna);
    EXPECT_EQ(anna->m_cPassword, "FIRST");
    EXPECT_FALSE(anna->m_lSupervisor);
    EXPECT_EQ(anna->m_iUserID, 3);
    EXPECT_FALSE(users->user("GONE"));
    ASSERT_TRUE(users->user("LEAD"));
    // Ten characters in a wider column come back without the padding.
    EXPECT_EQ(users->user("TENCHARSPW")->m_cPassword, "ABCDEFGHIJ");
}

// Columns beyond the name, password and supervisor flag are optional, while a table that cannot
// identify or check a user is refused with a message naming the file.
TEST_F(Users, TablesWithoutSomeColumnsOrWithoutAFileAreHandled)
{
    twtest::writeUsers(table, {{"ANNA", "PW"}}, {xb::FieldDef("USERNAME", 'C', 10), xb::FieldDef("PASSWORD", 'C', 20),
                                                xb::FieldDef("SUPERVISOR", 'L', 1)});
    auto users = makeUsers<TWUser>();
    ASSERT_TRUE(users->FillCollection());
    // A column the table does not have gives its default: 0 for the number, an empty text for the
    // first name.
    EXPECT_EQ(users->user("ANNA")->m_iUserID, 0);
    EXPECT_EQ(users->user("ANNA")->m_cFirstName, "");
    users->user("ANNA")->m_cFirstName = "Anna";
    users->user("ANNA")->m_cPassword = "NEW";
    // Saving succeeds although the first name has no column to go to; the password is still
    // written, as the second reading shows.
    EXPECT_TRUE(users->SaveItem(xb::Value("ANNA")));
    // Closes the tables so that the next object reads the file again instead of sharing an open
    // work area.
    xb::currentSession().closeAll();
    auto reread = makeUsers<TWUser>();
    ASSERT_TRUE(reread->FillCollection());
    EXPECT_TRUE(reread->ValidateLogin(xb::Value("ANNA"), xb::Value("new")));
    xb::currentSession().closeAll();

    // Without a user-name column nothing can be matched: the table is refused.
    twtest::writeUsers(dir.filePath("OTHER.DBF"), {}, {xb::FieldDef("NAME", 'C', 10), xb::FieldDef("PASSWORD", 'C', 20),
                                                      xb::FieldDef("SUPERVISOR", 'L', 1)});
    auto noNames = makeUsers<TWUser>();
    // Must be set before FillCollection, which opens the table named here.
    noNames->m_cUserTable = dir.filePath("OTHER.DBF");
    EXPECT_FALSE(noNames->FillCollection());
    EXPECT_EQ(noNames->m_cErrorMessage,
              "The users table cannot be found. " + dir.filePath("OTHER.DBF") + ": It has no USERNAME column.");
    xb::currentSession().closeAll();

    // Another program's users table (GoldMine's) keeps no passwords: it is
    // refused rather than read as "no password needed".
    twtest::writeUsers(dir.filePath("GMUSERS.DBF"), {{"ANNA", ""}},
                       {xb::FieldDef("USERNAME", 'C', 10), xb::FieldDef("SUPERVISOR", 'L', 1)});
    auto noPasswords = makeUsers<TWUser>();
    noPasswords->m_cUserTable = dir.filePath("GMUSERS.DBF");
    EXPECT_FALSE(noPasswords->FillCollection());
    EXPECT_TRUE(noPasswords->m_cErrorMessage.contains("no PASSWORD column")) << noPasswords->m_cErrorMessage.toStdString();
    // ANNA's row exists, and an empty password would match an empty one, so the login must fail
    // because the table was refused. The message still names that table.
    EXPECT_FALSE(noPasswords->Login(xb::Value("ANNA"), xb::Value("")));
    EXPECT_TRUE(noPasswords->m_cErrorMessage.contains("GMUSERS.DBF")) << noPasswords->m_cErrorMessage.toStdString();
    xb::currentSession().closeAll();

    QFile::remove(table);
    auto none = makeUsers<TWUser>();
    EXPECT_FALSE(none->FillCollection());
    EXPECT_EQ(none->m_cErrorMessage, "The users table cannot be found. " + table + " does not exist.");
    // With the security table switched on, the absent users file is still a failure.
    auto noSecurityFile = makeUsers<TWUser>(true);
    EXPECT_FALSE(noSecurityFile->FillCollection());
    EXPECT_FALSE(none->m_lCanEditUsers);
    EXPECT_FALSE(none->Login(xb::Value("ANNA"), xb::Value("PW")));
}

// Upper and lower case are equal in both name and password, but the length must agree: "SECRET "
// has one blank too many and "SECRE" is one letter short. An unknown name fails like a wrong
// password.
TEST_F(Users, ValidateLoginIgnoresCaseButNotTrailingBlanks)
{
    twtest::writeUsers(table, {{"ANNA", "Secret"}}, twtest::usersColumns());
    auto users = makeUsers<TWUser>();
    ASSERT_TRUE(users->FillCollection());
    const struct {
        const char* name;
        const char* password;
        bool valid;
    } cases[] = {{"ANNA", "SECRET", true}, {"anna", "secret", true}, {"Anna", "sEcReT", true},
                 {"ANNA", "SECRET ", false}, {"ANNA", "SECRE", false}, {"BOB", "SECRET", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + c.password);
        EXPECT_EQ(users->ValidateLogin(xb::Value(c.name), xb::Value(c.password)), c.valid);
    }
}

TEST_F(Users, LoginByEachMethod)
{
    // Depends on the account running the test and may be empty. The case for method 2 therefore
    // works out its expected result from this value.
    const QString me = xb::Value(TWUtility().GetUserFromWindows()).toString();
    // The account name is cut to ten characters here, and the expected user name below is cut the
    // same way.
    twtest::writeUsers(table, {{"ANNA", "PW", true, 1}, {"SUPERVISOR", "X", false, 2}, {"GUEST", "", false, 3},
                               {"ENVUSER", "", false, 4}, {me.left(10), "", false, 5}},
                       twtest::usersColumns());
    const QString ini = dir.filePath("app.ini");
    ASSERT_TRUE(twtest::writeFile(ini, "[User]\nEnvVariable=TW_TEST_LOGIN_USER\n"));
    // Given in lower case, but the login must end with the name as stored, ENVUSER. The variable
    // belongs to the process and is unset at the end.
    qputenv("TW_TEST_LOGIN_USER", "envuser");
    // Makes method 4 refuse with a message instead of opening a dialog that would wait for input.
    TWUser::setHeadless(true);

    // A name and password that are given are checked first, whatever the method. If they are
    // wrong, no automatic login may take their place: method 3 alone logs in SUPERVISOR, but after
    // a wrong password it fails. Method 1 without an INI file fails too, unless security is off,
    // when GUEST is used.
    const struct {
        const char* what;
        int method;
        QString iniFile;
        bool useSecurity;
        const char* name;
        const char* password;
        bool ok;
        QString user;
        QString message;
    } cases[] = {
        {"name and password given", 4, {}, true, "anna", "pw", true, "ANNA", {}},
        {"wrong password given: no method is tried", 4, {}, true, "ANNA", "WRONG", false, "",
         "The user name or password is not valid."},
        {"wrong password, method 3: the name is missing", 3, {}, true, "ANNA", "WRONG", false, "",
         "No user name has been given."},
        {"1: the INI's environment variable", 1, ini, true, "", "", true, "ENVUSER", {}},
        {"1 without an INI file", 1, {}, true, "", "", false, "", "No user name has been given."},
        {"1 without an INI file, no security", 1, {}, false, "", "", true, "GUEST", {}},
        {"2: the system's user", 2, {}, true, "", "", !me.isEmpty(), me.isEmpty() ? "" : me.left(10).toUpper(), {}},
        {"3: the automatic user", 3, {}, true, "", "", true, "SUPERVISOR", {}},
        {"4 without a display refuses", 4, {}, true, "", "", false, "",
         "The login dialog cannot be shown without a display: give the user name and password as the start-up "
         "parameters USER and PASSWORD."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each case, so that no user or message is carried over from the one
        // before.
        auto users = makeUsers<TWUser>();
        users->m_nLoginMethod = c.method;
        users->m_cIniFile = c.iniFile;
        users->m_lUseSecurity = c.useSecurity;
        ASSERT_TRUE(users->FillCollection());
        EXPECT_EQ(users->Login(xb::Value(c.name), xb::Value(c.password)), c.ok);
        EXPECT_EQ(users->m_cUserName, c.user);
        // An empty text means that the case does not check the message, not that the message must
        // be empty.
        if (!c.message.isEmpty()) {
            EXPECT_EQ(users->m_cErrorMessage, c.message);
        }
        if (c.user == u"ANNA") {
            EXPECT_TRUE(users->m_lSupervisor);
            EXPECT_EQ(users->m_iUserID, 1);
        }
        xb::currentSession().closeAll();
    }
    qunsetenv("TW_TEST_LOGIN_USER");
}

// A new user is appended with the highest number plus one, so 3 and 7 give 8, and an existing one
// is replaced in its row.
TEST_F(Users, SaveItemInsertsWithTheNextIdOrReplaces)
{
    twtest::writeUsers(table, {{"ANNA", "PW", false, 3}, {"BOB", "PW", false, 7}}, twtest::usersColumns());
    auto users = makeUsers<TWUser>();
    ASSERT_TRUE(users->FillCollection());
    // The item is added to the collection only; nothing reaches the table until SaveItem is called
    // with its name.
    auto* carl = qobject_cast<TWUserObject*>(users->AddItem(xb::Value("CARL")).toObject());
    ASSERT_TRUE(carl);
    EXPECT_EQ(carl->m_cUserName, "CARL");
    carl->m_cPassword = "NEWPASS";
    carl->m_cLastName = "Carlsen";
    ASSERT_TRUE(users->SaveItem(xb::Value("carl")));
    // The number is also set on the object in memory, not just in the stored row.
    EXPECT_EQ(carl->m_iUserID, 8);
    users->user("ANNA")->m_cPassword = "CHANGED";
    users->user("ANNA")->m_lSupervisor = true;
    ASSERT_TRUE(users->SaveItem(xb::Value("ANNA")));
    // A name that is not in the collection has nothing to save and adds no row.
    EXPECT_FALSE(users->SaveItem(xb::Value("NOBODY")));
    xb::currentSession().closeAll();

    // ANNA keeps her place and appears once, so her changes replaced the row instead of adding
    // another; CARL comes last.
    const QList<std::pair<QString, bool>> rows = {{"ANNA", false}, {"BOB", false}, {"CARL", false}};
    EXPECT_EQ(twtest::storedUsers(table), rows);
    auto again = makeUsers<TWUser>();
    ASSERT_TRUE(again->FillCollection());
    EXPECT_EQ(again->user("CARL")->m_cPassword, "NEWPASS");
    EXPECT_EQ(again->user("CARL")->m_cLastName, "Carlsen");
    EXPECT_EQ(again->user("CARL")->m_iUserID, 8);
    EXPECT_EQ(again->user("ANNA")->m_cPassword, "CHANGED");
    EXPECT_TRUE(again->user("ANNA")->m_lSupervisor);
}

// Rights are looked up by the number of the user who is logged in, together with the object and
// its type, so each case logs in before asking.
TEST_F(Users, CheckAccessReadsTheSecurityTable)
{
    twtest::writeUsers(table, {{"ANNA", "PW", false, 2}, {"BOSS", "PW", true, 1}}, twtest::usersColumns());
    xb::TablePtr s = xb::Table::create(dir.filePath("SECURITY.DBF"),
                                       {xb::FieldDef("USERID", 'N', 10), xb::FieldDef("OBJTYPE", 'C', 1),
                                        xb::FieldDef("OBJECT", 'C', 30), xb::FieldDef("ACCESS", 'C', 4)});
    s->append({xb::Value(2.0), xb::Value("M"), xb::Value("CUSTOMERS"), xb::Value("AE")});
    // Blank rights for the supervisor's number. The case with BOSS asks about ORDERS, which has no
    // row at all, and still gets full rights.
    s->append({xb::Value(1.0), xb::Value("M"), xb::Value("CUSTOMERS"), xb::Value("")});
    s->close();
    const struct {
        const char* user;
        const char* object;
        // With a null type the M row is found; with F the same object gives no rights.
        xb::Value type;
        const char* rights;
    } cases[] = {{"ANNA", "customers", xb::Value(), "AE"},
                 {"ANNA", "CUSTOMERS", xb::Value("F"), ""},
                 {"ANNA", "ORDERS", xb::Value(), ""},
                 {"BOSS", "ORDERS", xb::Value(), "F"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.user) + " " + c.object);
        auto users = makeUsers<TWUser>(true);
        ASSERT_TRUE(users->FillCollection());
        ASSERT_TRUE(users->Login(xb::Value(c.user), xb::Value("PW")));
        EXPECT_EQ(users->CheckAccess(xb::Value(c.object), c.type), c.rights);
        xb::currentSession().closeAll();
    }
    // Without the security table no rights are looked up: a user who is no supervisor gets "F"
    // even for a name that stands nowhere.
    auto noSecurity = makeUsers<TWUser>();
    ASSERT_TRUE(noSecurity->FillCollection());
    ASSERT_TRUE(noSecurity->Login(xb::Value("ANNA"), xb::Value("PW")));
    EXPECT_EQ(noSecurity->CheckAccess(xb::Value("ANYTHING")), "F");
}

TEST_F(Users, ANewUsersTableIsNotReadableByOthers)
{
    auto users = makeUsers<TWUser>();
    ASSERT_TRUE(users->CreateUserTable());
    const QFile::Permissions p = QFile::permissions(table);
    // Checked as well, because a file that nobody can read would pass the next check.
    EXPECT_TRUE(p & QFile::ReadOwner);
    EXPECT_FALSE(p & (QFile::ReadOther | QFile::WriteOther));
    EXPECT_TRUE(users->FillCollection());
    // A table without rows is a valid one: filling succeeds and leaves the collection empty.
    EXPECT_EQ(users->Count(), 0);
}

} // namespace
