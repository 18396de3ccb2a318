// The product's users: the built-in administrative user only for a users
// table without users, its password from the installation's setting, the
// advanced flag, and the sweep that reports rows it cannot match.
#include "libs/twerrormgr.h"
#include "tests/libs/usersfixture.h"
#include "twqueryframework/twquser.h"

#include <QFile>

namespace {

using twtest::UserRow;

// Registry key under HKEY_LOCAL_MACHINE where the tests place the initial password and, in the
// last test, a replacement for the mail password key.
const QString settingsKey = QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Settings");

// Gives each test a users table of its own and an error manager that writes to a text file, so a
// test can check both the stored rows and what was reported.
class ProductUsers : public twtest::UsersFixture {
protected:
    void SetUp() override
    {
        // The base comes first because it prepares the folder and table that the rest builds on.
        UsersFixture::SetUp();
        error = xb::create<TWErrorMgr>();
        // Reports have to land in the text file, since errorLog() reads nothing else. The file
        // name set below must stay the same as the one used there.
        error->m_lLogToTable = false;
        error->m_cErrorLogFile = QStringLiteral("errors.txt");
        TWSetPublic("oError", xb::Value(error));
        TWUser::setHeadless(true);
    }
    void TearDown() override
    {
        TWReleasePublic("oError");
        // The asker is held statically and would outlive the test. Left in place, it would answer
        // "asked" in a later test that expects a refusal.
        TWQUser::setInitialPasswordAsker(nullptr);
        UsersFixture::TearDown();
    }
    // Returns an empty string when the file cannot be opened. A check that some text is absent
    // therefore also passes when nothing was logged, so pair it with a check for text that must be
    // there.
    QString errorLog() const
    {
        QFile f(dir.filePath("errors.txt"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    void setInitialPassword(const QString& v)
    {
        xb::reg::writeString(xb::reg::HKEY_LOCAL_MACHINE, settingsKey, TWQUser::initialPasswordSetting(), v);
    }
    xb::Ref<TWErrorMgr> error;
};

TEST_F(ProductUsers, AnEmptyTableGainsTheAdministratorWithThePasswordOfTheSetting)
{
    // The table gets its columns but no rows, which is the one state in which the built-in user
    // may be created.
    twtest::writeUsers(table, {}, twtest::usersColumns(true, true));
    setInitialPassword("start1");
    auto users = makeUsers<TWQUser>();
    ASSERT_TRUE(users->FillCollection());
    // Closes what FillCollection() opened, so that the next line judges the stored table and not
    // the collection in memory.
    xb::currentSession().closeAll();
    const QList<std::pair<QString, bool>> rows = {{"ADMIN", false}};
    EXPECT_EQ(twtest::storedUsers(table), rows);

    // A second object has to find the row that the first one stored. The setting holds "start1"
    // and the login passes "START1" for "admin", so neither name nor password depends on case.
    auto again = makeUsers<TWQUser>();
    ASSERT_TRUE(again->FillCollection());
    ASSERT_TRUE(again->Login(xb::Value("admin"), xb::Value("START1")));
    EXPECT_TRUE(again->m_lSupervisor);
    EXPECT_TRUE(again->m_lAdvanced);
    EXPECT_EQ(again->user("ADMIN")->m_cFirstName, "Administrative");
    EXPECT_EQ(again->user("ADMIN")->m_cLastName, "User");
}

TEST_F(ProductUsers, WithoutTheSettingTheFirstStartAsksOrRefuses)
{
    twtest::writeUsers(table, {}, twtest::usersColumns(true, true));
    auto users = makeUsers<TWQUser>();
    // Headless and without the setting there is nobody to ask, so the fill fails, names the
    // missing setting in its message and in the log, and leaves the table empty for a later
    // attempt.
    EXPECT_FALSE(users->FillCollection());
    EXPECT_TRUE(users->m_cErrorMessage.contains("InitialAdminPassword")) << users->m_cErrorMessage.toStdString();
    EXPECT_TRUE(errorLog().contains("InitialAdminPassword"));
    EXPECT_EQ(users->Count(), 0);
    xb::currentSession().closeAll();
    EXPECT_TRUE(twtest::storedUsers(table).isEmpty());

    // With a display the first start asks for it.
    TWUser::setHeadless(false);
    TWQUser::setInitialPasswordAsker([] { return QStringLiteral("asked"); });
    auto asked = makeUsers<TWQUser>();
    ASSERT_TRUE(asked->FillCollection());
    EXPECT_TRUE(asked->ValidateLogin(xb::Value("ADMIN"), xb::Value("ASKED")));
    // A failed ASSERT above returns before this line; SetUp() then restores the headless state for
    // the next test.
    TWUser::setHeadless(true);
}

TEST_F(ProductUsers, ExistingUsersAreNeverPromoted)
{
    // With a password available, the existing rows alone must hold back the built-in user.
    setInitialPassword("start1");
    const struct {
        const char* what;
        QList<UserRow> rows;
    } cases[] = {
        {"no supervisor, one of the built-in name", {{"ADMIN", "MINE", false, 1}, {"BOB", "PW", false, 2}}},
        {"a supervisor of another name", {{"CHIEF", "PW", true, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        twtest::writeUsers(table, c.rows, twtest::usersColumns(true, true));
        auto users = makeUsers<TWQUser>();
        ASSERT_TRUE(users->FillCollection());
        EXPECT_EQ(users->Count(), c.rows.size());
        xb::currentSession().closeAll();
        EXPECT_EQ(twtest::storedUsers(table).size(), c.rows.size());
        // Loading again shows that the stored rows, and not just the first collection, kept their
        // supervisor flags and passwords.
        auto again = makeUsers<TWQUser>();
        ASSERT_TRUE(again->FillCollection());
        for (const UserRow& r : c.rows) {
            EXPECT_EQ(again->user(r.name)->m_lSupervisor, r.supervisor);
            EXPECT_TRUE(again->ValidateLogin(xb::Value(r.name), xb::Value(r.password)));
        }
        // Releases the table before the next case writes over it.
        xb::currentSession().closeAll();
    }
    EXPECT_TRUE(errorLog().contains("no supervisor"));
}

TEST_F(ProductUsers, AdvancedFollowsTheColumnAndSupervisorsAreAlwaysAdvanced)
{
    // BOSS has the advanced column off but is a supervisor, ANNA has it on, and BOB is neither, so
    // the expected results are true, true and false.
    twtest::writeUsers(table,
                       {{"BOSS", "PW", true, 1, false, false},
                        {"ANNA", "PW", false, 2, false, true},
                        {"BOB", "PW", false, 3, false, false}},
                       twtest::usersColumns(true, true));
    const struct {
        const char* user;
        bool advanced;
    } cases[] = {{"BOSS", true}, {"ANNA", true}, {"BOB", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        auto users = makeUsers<TWQUser>();
        ASSERT_TRUE(users->FillCollection());
        ASSERT_TRUE(users->Login(xb::Value(c.user), xb::Value("PW")));
        // On the collection the flag belongs to the user who logged in; on an item, as below, it
        // belongs to that one user.
        EXPECT_EQ(users->m_lAdvanced, c.advanced);
        xb::currentSession().closeAll();
    }
    // Saving writes the flag back.
    auto users = makeUsers<TWQUser>();
    ASSERT_TRUE(users->FillCollection());
    qobject_cast<TWQUserObject*>(users->user("BOB"))->m_lAdvanced = true;
    ASSERT_TRUE(users->SaveItem(xb::Value("BOB")));
    xb::currentSession().closeAll();
    auto again = makeUsers<TWQUser>();
    ASSERT_TRUE(again->FillCollection());
    EXPECT_TRUE(qobject_cast<TWQUserObject*>(again->user("BOB"))->m_lAdvanced);
}

TEST_F(ProductUsers, TheSweepReportsRowsItCannotMatchAndDeletesNone)
{
    // The second row has leading blanks, the third has no name, and the fourth repeats the first
    // one's name under another password.
    twtest::writeUsers(table,
                       {{"CHIEF", "PW", true, 1}, {"  LEAD", "PW", false, 2}, {"", "PW", false, 3},
                        {"CHIEF", "OTHER", false, 4}},
                       twtest::usersColumns(true, true));
    auto users = makeUsers<TWQUser>();
    ASSERT_TRUE(users->FillCollection());
    EXPECT_TRUE(users->IsValidUser(xb::Value("LEAD")));
    xb::currentSession().closeAll();
    const QList<std::pair<QString, bool>> rows = {{"CHIEF", false}, {"LEAD", false}, {"", false}, {"CHIEF", false}};
    EXPECT_EQ(twtest::storedUsers(table), rows);
    const QString log = errorLog();
    EXPECT_TRUE(log.contains("record 3, no user name")) << log.toStdString();
    // The name with leading blanks was matched as LEAD, so it is no cause for a report. The check
    // before this one proves that the log was really written.
    EXPECT_FALSE(log.contains("LEAD"));
}

TEST_F(ProductUsers, TheProductsDefaultsAndCipherKeys)
{
    TWQUser users;
    EXPECT_EQ(users.m_nLoginMethod, 4);
    EXPECT_TRUE(users.m_cSecurityTable.isEmpty());
    EXPECT_EQ(users.m_cAutoUserName, "ADMIN");
    EXPECT_EQ(TWQMailPasswordKey(), "CopperFinch");
    EXPECT_EQ(TWQDataSourcePasswordKey(), "tidewater");
    // The key was already read above, so this also shows that a value written later takes effect
    // on the next call.
    xb::reg::writeString(xb::reg::HKEY_LOCAL_MACHINE, settingsKey, "MailPasswordKey", "OtherKey123");
    EXPECT_EQ(TWQMailPasswordKey(), "OtherKey123");
}

} // namespace
