// Sign-on beside a running GoldMine, with a link and an API that answer
// from the test and record what they were asked.
#include "tests/source/goldminefixture.h"
#include "tests/source/dictionaryengine.h"
#include "tests/source/fakegoldmine.h"

#include "platform/os/goldmine.h"
#include "programs/executesqlselect.h"
#include "programs/gmfunctions.h"
#include "programs/gmlogin.h"
#include "twcommon/twregistry.h"

using twtest::FakeGoldMine;
using twtest::FakeLink;
using twtest::GoldMineFixture;
using xb::Value;

namespace {

// Stands in for the GoldMine API: it writes down each call as one line of text, in order, and
// answers the group requests from fixed lists. The counts in those lists disagree with the number
// of names on purpose, so that a reader of them must respect both.
class FakeApi : public xb::GoldMineApi {
public:
    QStringList calls;
    // What loadBde answers after recording the call.
    bool loads = true;
    bool available() const override { return true; }
    void setSqlUserPass(const QString& u, const QString& p) override { calls << "SetSQLUserPass " + u + " " + p; }
    bool loadBde(const QString& s, const QString& g, const QString& c, const QString& u, const QString& p) override
    {
        calls << QStringList{"LoadBDE", s, g, c, u, p}.join('|');
        return loads;
    }
    bool execute(const QString& f, const xb::GoldMineValues& in, xb::GoldMineValues* out) override
    {
        // The group number is part of the recorded line, so requests for different groups can be
        // told apart.
        calls << f + (in.isEmpty() ? QString() : " " + in.value("GroupNo"));
        // Three groups are listed but the count says two, so the third must be left out.
        if (f == "GetUsersList") {
            (*out)["UserGroupsCount"] = "2";
            (*out)["UserGroupsList"] = "1:Sales,2:Support,3:Ignored";
            return true;
        }
        // Here the count is larger than the list, and a blank follows the comma: reading must stop
        // at the last name and trim it.
        if (f == "GetGroupUsersList" && in.value("GroupNo") == "1") {
            (*out)["UserCount"] = "5";
            (*out)["UserList"] = "SALLY, TOM";
            return true;
        }
        // Only TOM is within the count of one, which leaves ANN in no group at all.
        if (f == "GetGroupUsersList" && in.value("GroupNo") == "2") {
            (*out)["UserCount"] = "1";
            (*out)["UserList"] = "TOM,ANN";
            return true;
        }
        return false;
    }
    void unloadBde() override { calls << "UnloadBDE"; }
};

// The users object as the login reads it.
class Users : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cAutoUserName MEMBER cAutoUserName)
    Q_PROPERTY(int nLoginMethod MEMBER nLoginMethod)
public:
    // The login overwrites this name when it takes over a user; finding it unchanged shows that
    // nothing was taken over.
    QString cAutoUserName = "SUPERVISOR";
    int nLoginMethod = 4;
    Q_INVOKABLE bool IsValidUser(const QString& name) { return name.compare("SALLY", Qt::CaseInsensitive) == 0; }
};

} // namespace

// Puts a fake link, a fake API and a fake users object where the login looks for the real ones.
// The answers describe a running GoldMine on the full contact set with SALLY signed on, and a test
// changes single answers before it starts the login.
class SignOn : public GoldMineFixture {
protected:
    void SetUp() override
    {
        GoldMineFixture::SetUp();
        m = makeConnection();
        fullSet = listedValue(m, gm.fullSetName);
        ASSERT_TRUE(myApp()->Init(Value()));
        // Every link the factory makes talks to the same goldmine member, so requests are
        // collected in one list however many links are opened.
        xb::setGoldMineLinkFactory([this] { return std::make_unique<FakeLink>(&goldmine); });
        xb::setGoldMineApi(api);
        TWSetPublic("oUser", Value(xb::ObjectRef(&users)));
        // The common folder is answered exactly as the connection manager lists the set, because
        // the login has to find it in that list.
        goldmine.answers = {{"&CommonDir", fullSet},
                            {"&UserName", "SALLY"},
                            {"&SysDir", gm.systemDir},
                            {"&GoldDir", gm.programDir},
                            {"&Version", "6.70.60204"},
                            {"[GetLoginCredentials]", "token"}};
    }
    // The public variable, the factory and the API are global and refer to members of this
    // fixture, so they are cleared before those members are destroyed.
    void TearDown() override
    {
        TWReleasePublic("oUser");
        xb::setGoldMineLinkFactory(nullptr);
        xb::setGoldMineApi(nullptr);
        GoldMineFixture::TearDown();
    }
    MyConnectionMgr* m = nullptr;
    QString fullSet;
    FakeGoldMine goldmine;
    std::shared_ptr<FakeApi> api = std::make_shared<FakeApi>();
    Users users;
};

TEST_F(SignOn, TakesOverTheContactSetTheUserAndTheGroups)
{
    m->m_cUserID = "dba";
    m->m_cPassword = "sql";
    ASSERT_TRUE(myApp()->BeforeLogin());
    // The whole list is compared, so both the order and the absence of further requests count. The
    // credentials come last, after the version is known.
    EXPECT_EQ(goldmine.requests, (QStringList{"&CommonDir", "&UserName", "&SysDir", "&GoldDir", "&Version",
                                              "[GetLoginCredentials]"}));
    EXPECT_EQ(m->cDataSource(), fullSet);
    EXPECT_GT(m->m_nHandle, 0);
    EXPECT_EQ(users.cAutoUserName, "SALLY");
    EXPECT_EQ(users.nLoginMethod, 4) << "the login still asks for the password";
    // The checks below index into the list.
    ASSERT_GE(api->calls.size(), 3);
    // The SQL user and password set on the manager are handed over before the API is loaded.
    EXPECT_EQ(api->calls[0], "SetSQLUserPass dba sql");
    // A fixed marker takes the place of the user name, and the answer to the credentials request
    // that of the password.
    EXPECT_EQ(api->calls[1], QStringList({"LoadBDE", gm.systemDir, gm.programDir, fullSet, "*DDE_LOGIN_CREDENTIALS*", "token"}).join('|'));
    // The API is released once the groups have been read; the group functions below add no need
    // for it.
    EXPECT_EQ(api->calls.last(), "UnloadBDE");

    // TOM is listed in Sales and in Support, hence two names.
    EXPECT_EQ(GetUserGroups(Value("TOM")).split(',').size(), 2);
    EXPECT_TRUE(GetUserGroups(Value("TOM")).startsWith("Sales"));
    EXPECT_EQ(GetUserGroups(Value("ANN")), "") << "beyond UserCount: not a member";
    EXPECT_EQ(GetUserGroups(Value("NOBODY")), "");
    ASSERT_TRUE(GetUserGroupsCursor());
    EXPECT_EQ(xb::currentSession().current().alias(), "_VALUES");
    // One row for each counted group; the third is not among them.
    EXPECT_EQ(xb::currentSession().current().recordCount(), 2);

    // The add-on settings file named in the user's File menu.
    TWRegistry r;
    const QString key = xb::getProperty(app.get(), u"cOptionsKey").toString();
    // The stored path may be written in another form, so it is resolved before it is compared.
    EXPECT_EQ(xb::resolvePath(r.GetKey(Value(key), Value("DuzuvovOdizFile"))), gm.addOnIni);
}

// Credentials and groups are used from 5.70.20222 on. The parts are compared as numbers: 10.0 is
// above that level although its text sorts lower, and 5.70.2 is below it because 2 is less than
// 20222.
TEST_F(SignOn, VersionsBelowTheApiLevelDoWithoutGroups)
{
    struct Case {
        const char* version;
        bool api;
    } cases[] = {{"5.70.20222", true}, {"6.00", true}, {"10.0", true}, {"5.70.2", false}, {"5.5", false}, {"", false}};
    for (const Case& c : cases) {
        // Both records are emptied for each case, or the calls of an earlier version would count
        // for a later one.
        goldmine.requests.clear();
        api->calls.clear();
        // The empty version stands for a GoldMine that does not answer the question.
        if (*c.version)
            goldmine.answers["&Version"] = c.version;
        else
            goldmine.answers.remove("&Version");
        GetGMLogin();
        EXPECT_EQ(goldmine.requests.contains("[GetLoginCredentials]"), c.api) << c.version;
        EXPECT_EQ(!api->calls.isEmpty(), c.api) << c.version;
    }
    EXPECT_GT(TWCompareVersions("10.0", "5.70.20222"), 0);
    // A part that is absent counts as zero.
    EXPECT_EQ(TWCompareVersions("6.0", "6"), 0);
}

TEST_F(SignOn, NoGoldMineChangesNothing)
{
    goldmine.running = false;
    GetGMLogin();
    // Not even the contact set is asked for when GoldMine is not running.
    EXPECT_TRUE(goldmine.requests.isEmpty());
    EXPECT_TRUE(m->cDataSource().isEmpty());
    EXPECT_EQ(users.cAutoUserName, "SUPERVISOR");
    EXPECT_FALSE(xb::currentSession().findAlias(u"GROUPUSERS"));
    EXPECT_TRUE(GetCurrentGMField("CONTACT1.COMPANY").isNull());
    // The default link without settings: no GoldMine either.
    xb::setGoldMineLinkFactory(nullptr);
    xb::setGoldMineApi(nullptr);
    GetGMLogin();
    EXPECT_TRUE(m->cDataSource().isEmpty());
    EXPECT_TRUE(GetCurrentGMField("CONTACT1.COMPANY").isNull());
}

TEST_F(SignOn, AContactSetThatIsNotListedMeansNoAutomaticName)
{
    // GoldMine still answers with a user name, but it is not taken because its contact set cannot
    // be matched.
    goldmine.answers["&CommonDir"] = dir.filePath("elsewhere");
    GetGMLogin();
    EXPECT_TRUE(m->cDataSource().isEmpty());
    EXPECT_EQ(users.cAutoUserName, "SUPERVISOR");
}

TEST_F(SignOn, CurrentFieldsOfGoldMinesRecord)
{
    // The answer ends in a null character, as text from a link may, and the value must come
    // without it.
    goldmine.answers["[Expr(\"CONTACT1->COMPANY\")]"] = QString("Acme") + QChar(0);
    goldmine.answers["[Expr(\"CONTACT2->UREVENUE\")]"] = "12.50";
    EXPECT_EQ(GetCurrentGMField("CONTACT1.COMPANY").toString(), "Acme");
    EXPECT_EQ(GetCurrentGMField("CONTACT1->COMPANY").toString(), "Acme");
    // Both spellings lead to the same request, and the second call asks again instead of reusing
    // the first answer.
    EXPECT_EQ(goldmine.requests.count("[Expr(\"CONTACT1->COMPANY\")]"), 2);
    EXPECT_TRUE(GetCurrentGMField("CONTACT1.NOTANSWERED").isNull());
    // This name would close the expression and start a second command, so it must be turned down
    // before it is sent.
    EXPECT_TRUE(GetCurrentGMField("CONTACT1.X\")] [Bad(\"").isNull());
    EXPECT_EQ(goldmine.requests.filter("Bad").size(), 0) << "no request for a name that is not one";
    // Text when the dictionary has no such field, else its type.
    EXPECT_EQ(GetCurrentGMField("CONTACT2.UREVENUE").toString(), "12.50");
    twtest::DictionaryEngine data;
    const QString dictionary = data.create(dir.filePath("repmeta.dbf"));
    // With a numeric type in the dictionary the text "12.50" is converted to the number 12.5.
    twtest::addDictionaryField(dictionary, "CONTACT2.UREVENUE", {{"FIELDTYPE", Value("N")}, {"FIELDDEC", Value(2.0)}});
    xb::setProperty(app.get(), u"oData", data.value());
    const Value revenue = GetCurrentGMField("CONTACT2->UREVENUE");
    // Taken back before the checks and before the local engine goes out of scope.
    xb::setProperty(app.get(), u"oData", Value::null());
    EXPECT_TRUE(revenue.isNumeric());
    EXPECT_DOUBLE_EQ(revenue.toDouble(), 12.5);
}

#include "test_gmlogin.moc"
