// The product's connection manager: choosing a data source, connecting it
// and turning a failed connection into the right message.
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "tests/support/isolatedenvironment.h"
#include "tests/support/testsupport.h"
#include "twcommon/twmessage.h"
#include "twqueryframework/twqapplication.h"
#include "twqueryframework/twqconnectionmgr.h"
#include "twqueryframework/twqerrormgr.h"

#include <gtest/gtest.h>

#include <QDir>

using xb::Value;

namespace {

// Runs a TWQConnectionMgr against real folders in a temporary directory, each folder serving as
// one data source of the dBase driver. SetUp makes the folders, catches message boxes in boxes,
// and publishes the error manager and the application that the product code works with. A test
// then fills the source array through list() and calls SelectDataSource, whose outcome shows in
// cDataSource, m_nHandle, m_cErrorMessage and boxes. TearDown disconnects first and only then
// takes away the message hook and the public variables.
class ConnectionMgr : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        xb::setProgramFolder(dir.path());
        for (const char* f : {"North", "South", "North Annex"})
            QDir(dir.path()).mkpath(QString::fromLatin1(f));
        // The hook captures this fixture, so TearDown must remove it before the fixture goes. Each
        // box is recorded and answered with 1.
        TWSetMessageBox([this](const QString& text, const QString&, int) {
            boxes.append(text);
            return 1;
        });
        error = xb::createObject("TWQErrorMgr", "TWQFramework");
        xb::setProperty(error.get(), u"lDisplayErrors", Value(true));
        TWSetPublic("oError", Value(error));
        app = xb::createObject("TWQApplication", "TWQFramework");
        TWSetPublic("oApp", Value(app));
        // Type 3 makes connectString name the driver and pass the folder as dbq; type 2 would name
        // a dsn instead.
        m.m_nConnectType = 3;
        m.m_cDriver = "Microsoft dBase Driver (*.dbf)";
    }
    void TearDown() override
    {
        m.SQLDisconnect();
        TWSetMessageBox(nullptr);
        TWReleasePublic("oApp");
        TWReleasePublic("oError");
    }
    void list(const QStringList& names)
    {
        // Column 1 holds the description that messages quote, column 2 the folder that is asked
        // for and connected. Array rows count from 1 and the string list from 0, hence names[r -
        // 1].
        m.aDataSources()->redimension(int(names.size()), 2);
        for (int r = 1; r <= int(names.size()); ++r)
            m.aDataSources()->setRow(r, {Value(names[r - 1] + " data"), Value(dir.filePath(names[r - 1]))});
    }
    QString folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    twtest::IsolatedEnvironment env;
    QTemporaryDir& dir = env.dir;
    QStringList boxes;
    xb::ObjectRef error, app;
    // Declared last, so it is destroyed first, while error, app and the temporary folder still
    // exist.
    TWQConnectionMgr m;
};

// The data engine as the application sees it: its own name for the data
// source (the dictionary's) and the environment it is told to clear.
class EngineStandIn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString cDataSource MEMBER cDataSource)
public:
    // Equals none of the folder paths: an application that compared the choice with this name
    // would see a change even when the start repeats its own choice.
    QString cDataSource = QStringLiteral("GoldMine");
    int cleared = 0;
    Q_INVOKABLE void ClearDataEnvironment() { ++cleared; }
    Q_INVOKABLE void GetDataGroups() {}
};

// Builds an error array of six columns, padding short rows with empty strings: a row of two values
// gets four more. A row may hold six values at most. With no errors the array still has one row,
// so callers must pass the real count beside it.
xb::ArrayPtr rows(const QList<QList<Value>>& values)
{
    xb::ArrayPtr a = xb::Array::make(std::max(1, int(values.size())), 6);
    for (int r = 1; r <= int(values.size()); ++r)
        a->setRow(r, values[r - 1] + QList<Value>(6 - values[r - 1].size(), Value(QString())));
    return a;
}

} // namespace

TEST_F(ConnectionMgr, OneListedSourceIsConnectedWhateverIsAsked)
{
    list({"North"});
    EXPECT_TRUE(m.lHaveDataSources());
    EXPECT_FALSE(m.lHaveMultipleDataSources());
    // South exists on disk as well, so getting North shows that a list of one overrides the
    // request. The second argument, true, asks for the choice to be made without a dialog.
    EXPECT_TRUE(m.SelectDataSource(Value(folder("South")), Value(true)));
    EXPECT_EQ(m.cDataSource(), folder("North"));
    EXPECT_GT(m.m_nHandle, 0);
}

TEST_F(ConnectionMgr, SeveralSourcesWithoutADialog)
{
    list({"North", "South", "North Annex"});
    // A match keeps the spelling that was asked for: the upper-case path for South is what
    // cDataSource returns, not the listed one.
    struct Case {
        QString asked;
        bool ok;
        QString chosen;
    } cases[] = {
        {folder("South").toUpper(), true, folder("South").toUpper()}, // whole text, any case
        {folder("Nor"), false, QString()},                             // only the beginning of one
        {"", false, QString()},
    };
    for (const Case& c : cases) {
        // A new manager for each case, so that no handle, choice or message carries over. The
        // fixture's m only supplies the list and the driver here.
        TWQConnectionMgr fresh;
        fresh.m_nConnectType = 3;
        fresh.m_cDriver = m.m_cDriver;
        fresh.aDataSources()->redimension(3, 2);
        for (int r = 1; r <= 3; ++r)
            fresh.aDataSources()->setRow(r, m.aDataSources()->row(r));
        EXPECT_EQ(fresh.SelectDataSource(Value(c.asked), Value(true)), c.ok) << c.asked.toStdString();
        EXPECT_EQ(fresh.cDataSource(), c.chosen);
        if (!c.ok) {
            // Without a dialog the message names what was asked and what there is.
            const QString choices = " The data sources are: North data, South data, North Annex data.";
            // The request is quoted in full, so the second case names the whole path ending in
            // Nor, while the choices are quoted by their descriptions from column 1.
            EXPECT_EQ(fresh.m_cErrorMessage, (c.asked.isEmpty() ? QString("No data source was chosen.")
                                                                : c.asked + " is not a valid data source name.")
                                                 + choices);
            EXPECT_EQ(fresh.m_nHandle, 0) << "no connection attempt";
        }
        // TearDown disconnects only m, so each fresh manager is disconnected here.
        fresh.SQLDisconnect();
    }
    // A refused choice leaves its text in m_cErrorMessage for the caller and opens no box.
    EXPECT_TRUE(boxes.isEmpty());
}

TEST_F(ConnectionMgr, ConnectedStaysConnectedUntilTheSourceChanges)
{
    list({"North", "South"});
    ASSERT_TRUE(m.SelectDataSource(Value(folder("North")), Value(true)));
    const int first = m.m_nHandle;
    // With a connection open, SQLConnect reports success and leaves the handle alone, even for
    // another folder. Changing the source has to go through SelectDataSource.
    EXPECT_TRUE(m.SQLConnect(Value(folder("South"))));
    EXPECT_EQ(m.m_nHandle, first) << "no reconnect for another source";
    ASSERT_TRUE(m.SelectDataSource(Value(folder("South")), Value(true)));
    EXPECT_NE(m.m_nHandle, first);
    EXPECT_EQ(xb::sql::connectionOf(first), nullptr) << "the old connection is closed";
}

TEST_F(ConnectionMgr, ConnectStringsBraceEveryValueThatCouldAddAnAttribute)
{
    m.m_nConnectType = 2;
    // Plain values stand as they are: drivers read braces as part of them.
    EXPECT_EQ(m.connectString(" Sales "), "dsn=Sales;trusted_connection=yes");
    m.m_cUserID = "ann;uid=root";
    m.m_cPassword = "p}w;d=1";
    // A closing brace inside a braced value is doubled, or it would end the value early: p}w;d=1
    // becomes {p}}w;d=1}. Having a user name also turns trusted_connection from yes to no.
    const QString s = m.connectString("Sales");
    EXPECT_EQ(s, "dsn=Sales;uid={ann;uid=root};pwd={p}}w;d=1};trusted_connection=no");
    const auto pairs = xb::sql::parseConnectString(s);
    // The four are dsn, uid, pwd and trusted_connection. Without the braces the semicolons in the
    // login would split it into six.
    ASSERT_EQ(pairs.size(), 4);
    EXPECT_EQ(pairs[1].second, "ann;uid=root");
    EXPECT_EQ(pairs[2].second, "p}w;d=1");
    m.m_nConnectType = 3;
    m.m_cServer = "db1";
    m.m_cOtherConnectInfo = "Port=5432";
    // The login set above still applies. The other connect information comes last and is added as
    // written, since it is already a name and value pair.
    EXPECT_EQ(m.connectString("x"), "driver=Microsoft dBase Driver (*.dbf);dbq=x;uid={ann;uid=root};pwd={p}}w;d=1};"
                                     "trusted_connection=no;server=db1;Port=5432");
}

TEST_F(ConnectionMgr, FailedConnectionsGiveOneOfThreeMessages)
{
    list({"North"});
    const QString product = "Tarnwell Query could not connect to the North data data source";
    const QString tail = "Please contact your System Administrator or Tarnwell Support (support@tarnwell.example) to "
                         "resolve this problem.";
    // In the error rows column 3 is the driver's text and column 4 the SQLSTATE: 28000 stands for
    // a refused login, 08001 for a server that can't be reached. Other states give the general
    // message with the database's text, stripped of its bracketed prefixes. Rows saying an
    // optional feature is not implemented are passed over, so Disk full is quoted from the second
    // row.
    struct Case {
        const char* what;
        QList<QList<Value>> errors;
        QString message;
    } cases[] = {
        {"no rows", {}, product + ". " + tail},
        {"not an ODBC error", {{Value(1), Value("File is missing")}}, product + ". " + tail},
        {"invalid user",
         {{Value(1526), Value("x"), Value("[Microsoft][SQL Server]Login failed"), Value("28000"), Value(18456)}},
         "The user name and/or password for the North data data source is incorrect."},
        {"server down", {{Value(1526), Value("x"), Value("[x][y]gone"), Value("08001"), Value(-904)}},
         "The database server does not appear to be running. Please ensure that the database server has been started. "
         "Also, if the database server is on a different computer, please ensure that computer is running and that your "
         "computer can connect to it."},
        {"other, with the database's text",
         {{Value(1526), Value("x"), Value("[a][b]Optional feature not implemented"), Value("HYC00"), Value(7)},
          {Value(1526), Value("x"), Value("[a][b]Disk full"), Value("HY000"), Value(112)}},
         product + ". The error message from the database is:\r\n\r\n\tDisk full\r\n\r\n" + tail},
        {"every row optional",
         {{Value(1526), Value("x"), Value("[a][b]Optional feature not implemented"), Value("HYC00"), Value(7)}},
         product + ". " + tail},
    };
    for (const Case& c : cases) {
        boxes.clear();
        // The source is passed as a folder, yet the message says North data: the description is
        // looked up in the list filled above.
        EXPECT_FALSE(m.HandleSQLConnectError(Value(rows(c.errors)), Value(int(c.errors.size())), Value(folder("North"))));
        ASSERT_EQ(boxes.size(), 1) << c.what;
        EXPECT_EQ(boxes[0], c.message) << c.what;
        // Error display must be on again after the call, or later errors would go unseen.
        EXPECT_TRUE(xb::getProperty(error.get(), u"lDisplayErrors").toBool()) << c.what;
    }
}

TEST_F(ConnectionMgr, AFailedConnectEmptiesTheChoiceAndShowsOnlyItsMessage)
{
    list({"North", "South"});
    // South stays in the list but its folder is gone, so the choice is accepted and the failure
    // comes from the connection attempt itself.
    ASSERT_TRUE(QDir(folder("South")).removeRecursively());
    EXPECT_FALSE(m.SelectDataSource(Value(folder("South")), Value(true)));
    EXPECT_TRUE(m.cDataSource().isEmpty());
    // Unlike a refused choice, a failed connection has already shown its message, so none is left
    // for the caller to show again.
    EXPECT_TRUE(m.m_cErrorMessage.isEmpty());
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].contains("could not connect to the South data data source. The error message from the database is:"))
        << boxes[0].toStdString();
    EXPECT_FALSE(QDir(dir.path()).entryList({"errorlog.dbf"}, QDir::Files).isEmpty()) << "the attempt is in the error log";
}

TEST_F(ConnectionMgr, TheApplicationClearsTheDataEnvironmentOnlyWhenTheChoiceChanges)
{
    // Created as a counted object so that it can be published as oConnection, where the
    // application finds it. SetUp configured only m, so this one needs its own type, driver and
    // list.
    const xb::ObjectRef managerRef = xb::createObject("TWQConnectionMgr", "TWQFramework");
    auto* manager = qobject_cast<TWQConnectionMgr*>(managerRef.get());
    ASSERT_NE(manager, nullptr);
    manager->m_nConnectType = 3;
    manager->m_cDriver = "Microsoft dBase Driver (*.dbf)";
    const QStringList names{"North", "South", "Gone"};
    manager->aDataSources()->redimension(int(names.size()), 2);
    for (int r = 1; r <= int(names.size()); ++r)
        manager->aDataSources()->setRow(r, {Value(names[r - 1] + " data"), Value(folder(names[r - 1].toLatin1()))});
    // SetUp doesn't make this folder. It exists until its own step, which removes it just before
    // choosing it.
    QDir().mkpath(folder("Gone"));
    TWSetPublic("oConnection", Value(managerRef));
    const xb::Ref<EngineStandIn> engine = xb::create<EngineStandIn>();
    auto* a = qobject_cast<TWQApplication*>(app.get());
    a->m_oData = Value(engine);
    // The start chooses the source first and sets the engine up on it.
    ASSERT_TRUE(manager->SelectDataSource(Value(folder("North")), Value(true)));
    // The cleared column is a running total, not a count for the step: choosing South raises it to
    // 1, and neither repeating South nor failing on Gone raises it again.
    const struct {
        const char* asked;
        bool ok;
        int cleared;
        const char* chosen;
    } steps[] = {
        {"North", true, 0, "North"}, // the start's own repeat keeps the dictionary
        {"South", true, 1, "South"},
        {"South", true, 1, "South"},
        {"Gone", false, 1, "South"}, // a choice that fails goes back to the one before
    };
    for (const auto& c : steps) {
        SCOPED_TRACE(c.asked);
        if (QString::fromLatin1(c.asked) == u"Gone") {
            ASSERT_TRUE(QDir(folder("Gone")).removeRecursively());
        }
        EXPECT_EQ(a->SelectDataSource(Value(folder(c.asked))), c.ok);
        EXPECT_EQ(engine->cleared, c.cleared);
        // By itself the manager empties its choice when a connection fails; the application puts
        // South back.
        EXPECT_EQ(manager->cDataSource(), folder(c.chosen));
    }
    manager->SQLDisconnect();
    TWReleasePublic("oConnection");
}

#include "test_twqconnectionmgr.moc"
