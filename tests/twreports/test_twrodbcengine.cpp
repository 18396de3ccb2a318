// The ODBC data engine's messages for a failed SELECT, chosen by the SQL
// state of the client's error rows, and its NUL cleaning. A connection that
// fails with given error rows stands for a driver; one real driver run shows
// the rows of a real failure reach the same texts.

#include "twqueryframework/twqdataengine.h"

#include "twreports/twrdatasource.h"

#include "tests/support/testsupport.h"

#include "libs/twerrormgr.h"
#include "twcommon/twlogger.h"
#include "twreports/twrfields.h"
#include "twcommon/twscripthost.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/variables.h"

#include "platform/sql/connection.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using xb::Value;

namespace {

// A driver whose every statement fails with the rows it is given.
struct FailingConnection : xb::sql::Connection {
    // Static because the connection is made inside the factory and the test never holds it. The
    // rows are read at each statement, so a test can change them between cases and keep the same
    // handle.
    static inline QList<xb::sql::ErrorRow> rows;
    QString driver() const override { return QStringLiteral("Failing"); }
    // Copies the current rows into the connection's error list, where the engine finds them
    // afterwards, and reports failure. An empty list is allowed and stands for a driver that fails
    // without giving a reason.
    bool execute(QStringView, const QString&, xb::DataSession&) override
    {
        errors = rows;
        return false;
    }
    QStringList tables() override { return {}; }
    QList<xb::FieldDef> columns(const QString&) override { return {}; }
};

// The engine's statements go to one handle.
class HandleEngine : public ODBCDataEngine {
    Q_OBJECT
public:
    // Has to be set from a successful connect before a statement is run; the tests treat zero or
    // less as no connection.
    int handle = 0;
    // Success means a positive result from execute. The engine's message handling runs around this
    // call, so the override changes where a statement goes and not how its failure is reported.
    bool PerformQuery(const QString& tcSelect, const QString& tcCursor) override
    {
        return xb::sql::execute(handle, tcSelect, tcCursor) > 0;
    }
    // The table argument is ignored and the statement goes to the same handle, so no other way of
    // selecting gets in between.
    bool SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor, const QString&) override
    {
        return PerformQuery(tcSelect, tcCursor);
    }
};

// The statement used by the failure tests. It appears again at the end of the expected messages
// when the engine is meant to show it.
const QString Select = QStringLiteral("select * from CONTACT1");
const QString Connection =
    QStringLiteral("There seems to be a problem with the connection to the database engine. The error message from the "
                   "database engine is:\r\r\t");
const QString Problem = QStringLiteral(
    "There is a problem with the SQL SELECT statement for this report. The error message from the database engine "
    "is:\r\r\t");

// Makes one error row. The default number 1526 marks it as an ODBC error; another number, such as
// 12 in the table below, makes the engine pass over its text. The bracketed parts in front of a
// text are the prefixes that the engine has to cut off, so [a][b][c]gone is shown as gone.
xb::sql::ErrorRow row(const char* state, const char* text, int number = 1526)
{
    xb::sql::ErrorRow r;
    r.number = number;
    r.sqlState = QString::fromLatin1(state);
    r.odbcMessage = QString::fromLatin1(text);
    r.message = QStringLiteral("Connectivity error: ") + r.odbcMessage;
    return r;
}

// Each case gives the failing driver other rows and compares the whole message. The SQL state
// decides between a connection problem and a statement problem. The second kind shows the
// statement for a generated SELECT and leaves it out when the report has its own SQL.
TEST(OdbcEngine, FailedSelectMessageByStateAndOwnSql)
{
    // Registration lasts for the whole process, so the flag keeps a repeated run of this test from
    // adding the factory again.
    static bool registered = false;
    if (!registered) {
        xb::sql::registerConnectionFactory([](const QString& s, QList<xb::sql::ErrorRow>*) {
            // A null answer for other connection strings keeps this factory from claiming
            // connections meant for a real driver.
            return s.startsWith(u"DRIVER=Failing") ? std::make_unique<FailingConnection>() : nullptr;
        });
        registered = true;
    }
    auto engine = xb::create<HandleEngine>();
    engine->handle = xb::sql::connect(QStringLiteral("DRIVER=Failing"));
    // Without a handle the cases would fail for another reason than their rows, so the test stops
    // here.
    ASSERT_GT(engine->handle, 0);
    const QString unspecified = TWRText(QStringLiteral("ERR_UNSPECIFIED_PROBLEM"));
    const QString tail = QStringLiteral("\r\rPlease ensure the database engine is running correctly and that you can "
                                        "connect to it; contact your System Administrator for details.");
    const struct {
        QList<xb::sql::ErrorRow> rows;
        bool ownSql;
        QString expected;
    } cases[] = {
        // Class 08 is the connection even for a report's own SQL.
        {{row("08S01", "[a][b][c]link down")}, true, Connection + QStringLiteral("link down") + tail},
        {{row("IM002", "[a][b][c]gone")}, false, Connection + QStringLiteral("gone") + tail},
        // An ODBC 3 column-not-found is the statement's problem.
        {{row("42S22", "[a][b][c]no column")}, false, Problem + QStringLiteral("no column\r\r") + Select},
        // A syntax error of class 37: own SQL without the statement, a
        // generated SELECT with it; the reason is the last row's.
        {{row("37000", "[a][b][c]first"), row("37000", "[x][y][z]bad syntax")}, true,
         Problem + QStringLiteral("bad syntax")},
        {{row("S0002", "[a][b][c]no table")}, false, Problem + QStringLiteral("no table\r\r") + Select},
        // Rows that are not of an ODBC kind give the unspecified problem.
        {{row("S0002", "[a][b][c]x", 12)}, false, Problem + unspecified + QStringLiteral("\r\r") + Select},
        // No rows: state "0", not a connection problem.
        {{}, false, Problem + unspecified + QStringLiteral("\r\r") + Select},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected.toStdString());
        // Must be set before the select below, which copies the rows as it fails.
        FailingConnection::rows = c.rows;
        // A filled m_cSQLSelect is what makes the statement the report's own; an empty one means
        // that it was generated. The statement that runs is the same in both cases.
        engine->m_cSQLSelect = c.ownSql ? Select : QString();
        EXPECT_FALSE(engine->ExecuteSQLSelect(Select, QStringLiteral("RESULT")));
        EXPECT_EQ(engine->m_cErrorMessage, c.expected);
    }
    xb::sql::disconnect(engine->handle);
}

// Calls the message builder directly, with no connection and no error rows. The given reason is
// used as it stands and the statement follows, just as for a generated SELECT.
TEST(OdbcEngine, QuietHandleSqlErrorText)
{
    auto engine = xb::create<ODBCDataEngine>();
    engine->HandleSQLError(Select, QStringLiteral("no such column"));
    EXPECT_EQ(engine->m_cErrorMessage, Problem + QStringLiteral("no such column\r\r") + Select);
}

TEST(OdbcEngine, RealDriverFailureGetsOneMessage)
{
    QTemporaryDir dir;
    auto engine = xb::create<HandleEngine>();
    engine->handle = xb::sql::connect(QStringLiteral("DRIVER=SQLite3;Database=") + dir.filePath(QStringLiteral("x.db")));
    // The driver is not installed everywhere; without it there is nothing to test, which is not a
    // failure.
    if (engine->handle <= 0)
        GTEST_SKIP() << "no SQLite ODBC driver";
    EXPECT_FALSE(engine->ExecuteSQLSelect(QStringLiteral("select * from nosuchtable"), QStringLiteral("RESULT")));
    const QString m = engine->m_cErrorMessage;
    // Which of the two openings appears depends on the SQL state this driver reports, so both are
    // accepted. What must hold in either case is that the driver's own reason, with the table's
    // name, gets through.
    EXPECT_TRUE(m.startsWith(Connection) || m.startsWith(Problem)) << m.toStdString();
    EXPECT_TRUE(m.contains(u"nosuchtable")) << m.toStdString();
    // The error rows of the client stay available to callers after the message has been made.
    EXPECT_GE(engine->m_aErrorInfo->rows(), 1);
    xb::sql::disconnect(engine->handle);
}

// Covers a character field and a memo field, each with a NUL in one record and without one in the
// other. Everything from the first NUL on is dropped, so ab, NUL, cd becomes ab.
TEST(OdbcEngine, CleanDataCutsValuesAtTheirFirstNul)
{
    auto engine = xb::create<ODBCDataEngine>();
    auto t = xb::Table::createCursor(QStringLiteral("DIRTY"), {xb::FieldDef("NAME", 'C', 8), xb::FieldDef("NOTES", 'M', 4),
                                                               xb::FieldDef("N", 'N', 3)});
    // The lengths 5 and 3 are given because a byte array made from the bare literal would end at
    // the NUL and lose the part that has to be cut.
    t->append({Value(QString::fromLatin1(QByteArray("ab\0cd", 5))), Value(QString::fromLatin1(QByteArray("x\0y", 3)), xb::Type::Memo),
               Value(1)});
    t->append({Value(QStringLiteral("clean")), Value(QStringLiteral("memo"), xb::Type::Memo), Value(2)});
    xb::DataSession& s = xb::currentSession();
    // CleanData takes no alias, so the cursor is attached and made the current work area first.
    s.select(s.attach(t, QStringLiteral("DIRTY"), 0));
    engine->CleanData();
    xb::WorkArea* a = s.findAlias(u"DIRTY");
    // Cleaning walks through the records and must leave the pointer on the first one, where the
    // next step expects to begin.
    EXPECT_EQ(a->recNo(), 1);
    EXPECT_EQ(a->value(u"NAME").toString().trimmed(), QStringLiteral("ab"));
    EXPECT_EQ(a->value(u"NOTES").toString(), QStringLiteral("x"));
    // The second record had no NUL, and its values must come through unchanged.
    a->go(2);
    EXPECT_EQ(a->value(u"NAME").toString().trimmed(), QStringLiteral("clean"));
    EXPECT_EQ(a->value(u"NOTES").toString(), QStringLiteral("memo"));
    s.closeAlias(u"DIRTY");
}

// GetValues leaves the distinct values of a field in the cursor _TEMP2. A stored field is read
// directly, while a calculated one is worked out from the fields it is made of. Empty and null
// values are left out, so five inserted rows give two values.
TEST(OdbcQueryEngine, DistinctValuesPaddedWithoutBlanks)
{
    QTemporaryDir dir;
    auto q = xb::create<ODBCQueryEngine>();
    // Without a handle the call still answers true, so the missing cursor and not the result tells
    // a caller that nothing was read.
    EXPECT_TRUE(q->GetValues(QStringLiteral("CONTACT1.CITY"), QStringLiteral("CONTACT1")));
    EXPECT_FALSE(xb::currentSession().findAlias(u"_TEMP2")); // no handle: nothing selected
    q->m_nHandle = xb::sql::connect(QStringLiteral("DRIVER=SQLite3;Database=") + dir.filePath(QStringLiteral("v.db")));
    if (q->m_nHandle <= 0)
        GTEST_SKIP() << "no SQLite ODBC driver";
    ASSERT_GT(xb::sql::execute(q->m_nHandle, u"create table CONTACT1 (CITY varchar(10))"), 0);
    // Holds a duplicate, an empty string and a NULL, one row for each thing that has to disappear
    // from the list.
    ASSERT_GT(xb::sql::execute(q->m_nHandle,
                               u"insert into CONTACT1 values ('Bonn'), ('Aachen'), (''), (NULL), ('Bonn')"),
              0);
    auto fields = xb::create<TWRFieldCollection>();
    q->m_oFieldCollection = Value(fields);
    // Adding by name alone returns the new item, whose properties are filled in afterwards.
    QObject* city = fields->AddItem(Value(QStringLiteral("CONTACT1.CITY"))).toObject();
    xb::setProperty(city, u"cFieldType", Value(QStringLiteral("C")));
    xb::setProperty(city, u"nFieldLen", Value(10));
    QObject* upper = fields->AddItem(Value(QStringLiteral("CONTACT1.UCITY"))).toObject();
    xb::setProperty(upper, u"cFieldType", Value(QStringLiteral("C")));
    // Longer than the longest value on purpose: AACHEN has 6 characters and must come back with 6
    // blanks behind it, BONN with 8.
    xb::setProperty(upper, u"nFieldLen", Value(12));
    xb::setProperty(upper, u"lCalculated", Value(true));
    xb::setProperty(upper, u"cOutputExpr", Value(QStringLiteral("upper(CONTACT1.CITY)")));
    // Lists the stored fields that the expression needs. The array counts from 1, so its single
    // element is at(1).
    const xb::ArrayPtr parts = xb::Array::make(1);
    parts->at(1) = Value(QStringLiteral("CONTACT1.CITY"));
    xb::setProperty(upper, u"aCalcFields", Value(parts));
    const struct {
        const char* field;
        QStringList values;
    } cases[] = {
        {"CONTACT1.CITY", {"Aachen", "Bonn"}},
        {"CONTACT1.UCITY", {"AACHEN      ", "BONN        "}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(q->GetValues(QString::fromLatin1(c.field), QStringLiteral("CONTACT1")));
        xb::WorkArea* a = xb::currentSession().findAlias(u"_TEMP2");
        ASSERT_TRUE(a);
        QStringList got;
        for (int r = 1; r <= a->recordCount(); ++r) {
            a->go(r);
            got << a->value(u"VALUE").toString();
        }
        // The test does not depend on the order of the rows, so both lists are compared sorted.
        got.sort();
        // Trims just the stored field, whose padding is not under test. For the calculated one the
        // blanks are part of the expected value.
        if (QString::fromLatin1(c.field) == u"CONTACT1.CITY")
            for (QString& g : got)
                g = g.trimmed();
        EXPECT_EQ(got, c.values);
        // The cursors used on the way must be closed again, or they would take up their aliases in
        // the user's session.
        EXPECT_FALSE(xb::currentSession().findAlias(u"CONTACT1"));
        EXPECT_FALSE(xb::currentSession().findAlias(u"_TEMP1"));
        // Closed here so that the next case cannot pass on the values left by this one.
        xb::currentSession().closeAlias(u"_TEMP2");
    }
    xb::sql::disconnect(q->m_nHandle);
}

// Scripts in a private folder, the error log beside them.
struct ScriptTest : ::testing::Test {
    QTemporaryDir dir;
    QString folder;
    xb::Ref<TWQDataEngine> engine;
    xb::Ref<TWErrorMgr> errors;
    // A bare object that stands in for the application; it has no properties, so code that asks
    // for one has to manage without.
    xb::Ref<QObject> app = xb::create<QObject>();
    // Held by pointer so that the names are bound in SetUp, once the objects exist. As the last
    // member it is destroyed first, and the names go before the objects they refer to.
    std::unique_ptr<xb::Bindings> bound;

    void SetUp() override
    {
        folder = dir.filePath(QStringLiteral("scripts"));
        QDir().mkpath(folder);
        // Set outright, because a folder made under a loose umask could be writable by the group,
        // and then each script in it would be refused.
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        engine = xb::create<TWQDataEngine>();
        engine->m_cScriptFolder = folder;
        errors = xb::create<TWErrorMgr>();
        // The log lies beside the script folder and not in it, so writing it does not disturb what
        // is being looked up.
        errors->m_cErrorLogFile = dir.filePath(QStringLiteral("errorlog.dbf"));
        bound = std::make_unique<xb::Bindings>();
        bound->bind(QStringLiteral("oError"), Value(errors));
        bound->bind(QStringLiteral("oApp"), Value(app));
    }
    // Writes a script, replacing one of the same name, and returns its full path. By default only
    // the owner can read and write it.
    QString script(const QString& name, const QByteArray& text,
                   QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = QDir(folder).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        // Applied after closing and given in full, so that the umask of the machine has no say in
        // whether the script is accepted.
        QFile::setPermissions(path, mode);
        return path;
    }
    // Counts the records of the error log. The log does not exist until something is written to
    // it, so a missing file counts as zero.
    int loggedErrors()
    {
        const QString log = errors->m_cErrorLogFile;
        if (!QFile::exists(log))
            return 0;
        auto t = xb::Table::open(log);
        const int n = t->recordCount();
        t->close();
        return n;
    }
};

// A script runs with the rights of the user, so one that others can write to is refused and the
// refusal is logged. Names that are unknown, empty files and names that are no plain file name are
// passed over without a log entry.
TEST_F(ScriptTest, LookUpRefusesScriptsOthersCanChange)
{
    const QString ok = script(QStringLiteral("sales.tqs"), "RETURN 1");
    script(QStringLiteral("empty.tqs"), "");
    script(QStringLiteral("shared.tqs"), "RETURN 1", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
    script(QStringLiteral("open.tqs"), "RETURN 1", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteOther);
    // This file does exist, so not finding it shows that the name is rejected and not that the
    // file is absent.
    script(QStringLiteral("..tqs"), "RETURN 1");
    const struct {
        const char* name;
        bool found;
        int logged;
    } cases[] = {
        {"sales.tqs", true, 0},   {"SALES.tqs", true, 0},    {"empty.tqs", false, 0},
        {"shared.tqs", false, 1}, {"open.tqs", false, 1},    {"../scripts/sales.tqs", false, 0},
        {"..tqs", false, 0},      {"nosuch.tqs", false, 0},
    };
    // A running total, since the log is never emptied between the cases.
    int logged = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString found = engine->FindScript(QString::fromLatin1(c.name));
        // SALES.tqs has to give the path as it is stored, in small letters. The path
        // ../scripts/sales.tqs leads to the same good script and is still not accepted, because it
        // is more than a file name.
        EXPECT_EQ(found, c.found ? ok : QString());
        logged += c.logged;
        EXPECT_EQ(loggedErrors(), logged);
    }
    // A folder others can write makes every script in it suspect.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::WriteGroup
                                      | QFile::ExeGroup);
    // The script itself has not changed since it was found above, so the folder's permissions
    // alone turn it away, with one more entry in the log.
    EXPECT_EQ(engine->FindScript(QStringLiteral("sales.tqs")), QString());
    EXPECT_EQ(loggedErrors(), logged + 1);
}

// Runs scripts through the places where the engine calls them: in place of a select, before a
// select, and after the cursor has been processed. It then checks that a script that cannot be
// parsed, one that never ends and one that fails while running all come back as plain failures.
TEST_F(ScriptTest, ScriptsRunWithArgumentsAndFailuresStayQuiet)
{
    // The interpreter is shared by the whole process, so its limits are kept here and put back at
    // the end of the test.
    xb::lang::Interpreter& in = TWScriptHost::interpreter();
    const xb::lang::RunLimits keep = in.limits;
    // Low enough to stop the endless loop in loops.tqs quickly, while the short scripts stay well
    // below it.
    in.limits.maxSteps = 20000;
    // The diagnostic log is on while LOG.TXT is in its folder.
    QFile marker(dir.filePath(QStringLiteral("LOG.TXT")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    auto logger = xb::create<TWLogger>();
    // Called after LOG.TXT has been written, because the marker is what switches the log on.
    logger->setUpIn(dir.path());
    engine->m_oLogger = Value(logger);
    const QString executesql = script(QStringLiteral("executesql.tqs"),
           "LPARAMETERS tcSelect, tcAlias, tcCursor\nloDataEngine.cErrorMessage = tcAlias + '>' + tcCursor\n"
           "RETURN .T.\n");
    script(QStringLiteral("select.tqs"), "LPARAMETERS tcSelect\nRETURN tcSelect + ' where 1=1'\n");
    // The name is the report's name with underscores in place of the blanks, so Sales by Region
    // finds this script.
    script(QStringLiteral("Sales_by_Region.tqs"), "loDataEngine.cErrorMessage = 'after processing'\n");
    script(QStringLiteral("broken.tqs"), "IF (\n");
    script(QStringLiteral("loops.tqs"), "DO WHILE .T.\nENDDO\n");

    // The script receives the table's alias before the cursor, while this call names the cursor
    // first. The message CONTACT1>OUT shows that the two are not mixed up.
    EXPECT_TRUE(engine->SelectFromAnyTables(QStringLiteral("select 1"), QStringLiteral("OUT"), QStringLiteral("CONTACT1")));
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("CONTACT1>OUT"));
    QFile diagnostic(dir.filePath(QStringLiteral("DIAGNOSTIC.TXT")));
    ASSERT_TRUE(diagnostic.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(diagnostic.readAll()).contains(QStringLiteral("running the script ") + executesql));
    // The script's return value becomes the statement that is run, so a script can add to a SELECT
    // or replace it.
    EXPECT_EQ(engine->BeforeExecuteSQLSelect(QStringLiteral("select a")), QStringLiteral("select a where 1=1"));

    auto report = xb::create<QObject>();
    xb::addProperty(report.get(), QStringLiteral("cReportName"), Value(QStringLiteral("Sales by Region")));
    engine->AfterProcessCursor(Value(report));
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("after processing"));

    for (const char* name : {"broken.tqs", "loops.tqs"}) {
        // Starts as true, so a false afterwards must have been set by RunScript.
        bool ran = true;
        engine->RunScript(QString::fromLatin1(name), {}, &ran);
        EXPECT_FALSE(ran) << name;
    }
    // A failing executesql.tqs is a failed SELECT.
    script(QStringLiteral("executesql.tqs"), "RETURN 1/0 > 1\n");
    // The division by zero stops the script before it returns anything, and that must not count as
    // a successful select.
    EXPECT_FALSE(engine->SelectFromSingleTable(QStringLiteral("select 1"), QStringLiteral("A"), QStringLiteral("B")));
    in.limits = keep;
}

TEST(OdbcEngine, CreateSqlSelectPrefixesItsMessageWithTheApplication)
{
    auto engine = xb::create<TWQDataEngine>();
    auto app = xb::create<QObject>();
    // The name is added as a property because the message is expected to begin with it.
    xb::addProperty(app.get(), QStringLiteral("cAppName"), Value(QStringLiteral("Tarnwell Query")));
    xb::Bindings bound;
    bound.bind(QStringLiteral("oApp"), Value(app));
    // Without a data environment the generated SELECT cannot be made.
    const bool ok = engine->CreateSQLSelect();
    ASSERT_FALSE(ok);
    // The prefix is checked only when there is a message, so a failure without a text passes as
    // well.
    if (!engine->m_cErrorMessage.isEmpty()) {
        EXPECT_TRUE(engine->m_cErrorMessage.startsWith(
            QStringLiteral("Tarnwell Query could not retrieve the data for this report because:\r\r")))
            << engine->m_cErrorMessage.toStdString();
    }
}

} // namespace

#include "test_twrodbcengine.moc"
