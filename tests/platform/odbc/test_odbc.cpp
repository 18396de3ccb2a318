// The ODBC client against two real drivers: the SQLite ODBC driver on a
// file in a temporary folder, and PostgreSQL's driver on a server that the
// fixture starts on a Unix socket.

#include "platform/odbc/odbc.h"
#include "platform/table/session.h"
#include "tests/support/pgserver.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFile>
#include <QTemporaryDir>

#include <thread>


using namespace xb;
using xb::odbc::OdbcConnection;

namespace {

// Puts message, driver text and SQLSTATE of each row on one line. Besides explaining failed
// checks, the result is searched for passwords, so a text field left out here would also drop out
// of that search.
QString allErrorText(const QList<sql::ErrorRow>& rows)
{
    QString s;
    for (const auto& e : rows)
        s += e.message + u'|' + e.odbcMessage + u'|' + e.sqlState + u'\n';
    return s;
}

// Gives null when no work area has the alias; several tests use that as proof that no cursor was
// made. Case does not matter: a cursor opened as "res" is found as "RES".
WorkArea* cursorOf(const QString& alias) { return currentSession().findAlias(alias); }

} // namespace

TEST(OdbcConnectString, ValuesAreBraceQuotedAndPasswordsMasked)
{
    // Braces are added only where the value would otherwise be misread: a leading blank, "=", ";"
    // or a brace. A blank inside the value needs none. A closing brace within the value is
    // doubled, so {z} becomes {z}} and, with the outer braces, {{z}}}.
    struct Case {
        QString value, quoted;
    } cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("/tmp/a b.db"), QStringLiteral("/tmp/a b.db")},
        {QStringLiteral(" padded"), QStringLiteral("{ padded}")},
        {QStringLiteral("k=v"), QStringLiteral("{k=v}")},
        {QStringLiteral("a;uid=sa"), QStringLiteral("{a;uid=sa}")},
        {QStringLiteral("x}y"), QStringLiteral("{x}}y}")},
        {QStringLiteral("{z}"), QStringLiteral("{{z}}}")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(odbc::quoteValue(c.value), c.quoted) << c.value.toStdString();

    // A pair with an empty value is left out entirely, so UID does not appear. The closing brace
    // in the password is doubled before the outer brace ends the value.
    EXPECT_EQ(odbc::connectString({{QStringLiteral("DRIVER"), QStringLiteral("SQLite3")},
                                   {QStringLiteral("UID"), QString()},
                                   {QStringLiteral("PWD"), QStringLiteral("a;b}")}}),
              QStringLiteral("DRIVER=SQLite3;PWD={a;b}}}"));

    // The mask has a fixed length and so does not give away how long the password is. In the
    // second row the doubled brace is part of the value, so masking must go on to the single brace
    // after c; stopping early would show the rest. An empty password stays empty.
    struct Mask {
        QString in, out;
    } masks[] = {
        {QStringLiteral("dsn=x;uid=u;pwd=secret;server=s"), QStringLiteral("dsn=x;uid=u;pwd=********;server=s")},
        {QStringLiteral("DRIVER={d};PWD={a;b}}c};DATABASE=q"), QStringLiteral("DRIVER={d};PWD=********;DATABASE=q")},
        {QStringLiteral("Password=abc"), QStringLiteral("Password=********")},
        {QStringLiteral("uid=u;pwd="), QStringLiteral("uid=u;pwd=")},
        {QStringLiteral("driver=x"), QStringLiteral("driver=x")},
    };
    for (const Mask& m : masks)
        EXPECT_EQ(odbc::maskPassword(m.in), m.out) << m.in.toStdString();
}

TEST(OdbcTypeMapping, SqlTypesBecomeCursorFields)
{
    // Character columns up to 254 stay type C, and 255 already becomes a memo, whose width is 4.
    // Numeric widths add room for the sign and, with decimals, the point: 12 digits with scale 2
    // give 14, 9 digits with scale 0 give 10. The width stops at 20, as the column of 40 digits
    // shows. The type name counts as well: a VARCHAR named "bool" becomes logical.
    struct Case {
        int sqlType;
        const char* typeName;
        qint64 size;
        int scale;
        char type;
        int width, decimals;
    } cases[] = {
        {SQL_VARCHAR, "varchar", 30, 0, 'C', 30, 0},
        {SQL_WCHAR, "char", 254, 0, 'C', 254, 0},
        {SQL_WVARCHAR, "varchar", 255, 0, 'M', 4, 0},
        {SQL_LONGVARCHAR, "text", 8190, 0, 'M', 4, 0},
        {SQL_NUMERIC, "numeric", 12, 2, 'N', 14, 2},
        {SQL_DECIMAL, "decimal", 9, 0, 'N', 10, 0},
        {SQL_NUMERIC, "numeric", 40, 6, 'N', 20, 6},
        {SQL_INTEGER, "int4", 10, 0, 'I', 4, 0},
        {SQL_BIGINT, "int8", 19, 0, 'N', 20, 0},
        {SQL_DOUBLE, "float8", 15, 0, 'B', 8, 0},
        {SQL_TYPE_DATE, "date", 10, 0, 'D', 8, 0},
        {SQL_TYPE_TIMESTAMP, "timestamp", 26, 6, 'T', 8, 0},
        {SQL_BIT, "bit", 1, 0, 'L', 1, 0},
        {SQL_VARCHAR, "bool", 5, 0, 'L', 1, 0},
        {SQL_LONGVARBINARY, "bytea", 0, 0, 'W', 4, 0},
    };
    for (const Case& c : cases) {
        FieldDef f;
        ASSERT_TRUE(odbc::mapColumn(c.sqlType, QString::fromLatin1(c.typeName), c.size, c.scale, true, &f))
            << c.typeName;
        TableStructure s;
        s.fields = {f};
        s.fields[0].name = QStringLiteral("X");
        // The checks read the field after layout(), in the form it has within a table structure,
        // not as mapColumn() returned it.
        s.layout();
        EXPECT_EQ(s.fields[0].type, c.type) << c.typeName;
        EXPECT_EQ(s.fields[0].width, c.width) << c.typeName;
        EXPECT_EQ(s.fields[0].decimals, c.decimals) << c.typeName;
    }
    FieldDef f;
    // A type without a counterpart makes mapColumn() return false, so its result has to be checked
    // before the field is used.
    EXPECT_FALSE(odbc::mapColumn(SQL_INTERVAL_YEAR_TO_MONTH, QStringLiteral("interval"), 0, 0, true, &f));
}

// Each test gets its own database file in its own temporary folder, filled with the same two rows,
// so tests may change the data without affecting one another. The connect string is kept beside
// the open connection because some tests open further connections to the same file.
class SqliteOdbc : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        cs = QStringLiteral("DRIVER=SQLite3;Database=") + odbc::quoteValue(dir.filePath(QStringLiteral("t.db")));
        QList<sql::ErrorRow> errors;
        conn = OdbcConnection::open(cs, &errors);
        ASSERT_TRUE(conn) << allErrorText(errors).toStdString();
        // The first row fills every column and the second has only its id, so one SELECT covers
        // both the conversion of values and the handling of NULL for every type used. Tests that
        // count rows rely on exactly these two.
        for (const char* s : {"CREATE TABLE history (id INTEGER, name VARCHAR(20), amount NUMERIC(10,2), "
                              "ratio DOUBLE, due DATE, stamp TIMESTAMP, notes TEXT, pic BLOB)",
                              "INSERT INTO history VALUES (1, 'Ann Bähr', 12.50, 0.25, '2024-02-29', "
                              "'2024-02-29 13:14:15', 'long text', X'00FF10')",
                              "INSERT INTO history VALUES (2, NULL, NULL, NULL, NULL, NULL, NULL, NULL)"})
            ASSERT_TRUE(conn->execute(QString::fromUtf8(s), QStringLiteral("X"), currentSession()))
                << allErrorText(conn->errors).toStdString();
    }
    void TearDown() override
    {
        // The session is shared by all tests of the process, so cursors left open would still be
        // found by alias in the next test.
        currentSession().closeAll();
    }
    QTemporaryDir dir;
    QString cs;
    std::unique_ptr<OdbcConnection> conn;
};

TEST_F(SqliteOdbc, SelectFillsATypedCursorWithNulls)
{
    ASSERT_TRUE(conn->execute(u"SELECT * FROM history ORDER BY id", QStringLiteral("res"), currentSession()))
        << allErrorText(conn->errors).toStdString();
    WorkArea* a = cursorOf(QStringLiteral("RES"));
    ASSERT_TRUE(a);
    // Filling a cursor also selects its work area.
    EXPECT_EQ(currentSession().selected(), a->number());
    const auto& f = a->table()->fields();
    ASSERT_EQ(f.size(), 8);
    EXPECT_EQ(f[0].type, 'I');
    EXPECT_EQ(f[1].type, 'C');
    EXPECT_EQ(f[1].width, 20);
    EXPECT_EQ(f[2].type, 'B'); // the SQLite driver has no exact numbers
    EXPECT_EQ(f[4].type, 'D');
    EXPECT_EQ(f[5].type, 'T');
    EXPECT_EQ(f[6].type, 'M');
    EXPECT_EQ(f[7].type, 'W');
    EXPECT_EQ(a->recordCount(), 2);
    a->goTop();
    // Character fields come back padded to their width, here 20, so the text is trimmed before
    // comparing.
    EXPECT_EQ(a->value(u"NAME").toString().trimmed(), QStringLiteral("Ann Bähr"));
    EXPECT_DOUBLE_EQ(a->value(u"AMOUNT").toDouble(), 12.5);
    EXPECT_DOUBLE_EQ(a->value(u"RATIO").toDouble(), 0.25);
    EXPECT_EQ(a->value(u"DUE").toDate(), QDate(2024, 2, 29));
    EXPECT_EQ(a->value(u"STAMP").toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(13, 14, 15)));
    EXPECT_EQ(a->value(u"NOTES").toString(), QStringLiteral("long text"));
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    EXPECT_EQ(a->value(u"PIC").toBytes(), QByteArray("\x00\xff\x10", 3));
    a->skip();
    // ID is missing from the list because it is the one column with a value in the second row.
    for (const char* name : {"NAME", "AMOUNT", "RATIO", "DUE", "STAMP", "NOTES", "PIC"})
        EXPECT_TRUE(a->value(QString::fromLatin1(name)).isNull()) << name;
}

TEST_F(SqliteOdbc, BlockFetchGivesTheSameRowsAsSingleRows)
{
    ASSERT_TRUE(conn->execute(u"CREATE TABLE n (k INTEGER, t VARCHAR(10))", QStringLiteral("X"), currentSession()));
    // The recursive query produces the numbers 1 to 2500, so k equals the record number when
    // ordered and t can be derived from it.
    ASSERT_TRUE(conn->execute(u"WITH RECURSIVE s(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM s WHERE x < 2500) "
                              u"INSERT INTO n SELECT x, 'r' || x FROM s",
                              QStringLiteral("X"), currentSession()));
    // Size 1 is the plain row-by-row case. With 7 the last block holds a single row (357 blocks
    // make 2499), and with 1000 it holds 500, so partly filled blocks are covered too. The same
    // alias is used each time, so every pass replaces the cursor of the one before.
    for (int size : {1, 7, 1000}) {
        conn->setRowArraySize(size);
        ASSERT_TRUE(conn->execute(u"SELECT k, t FROM n ORDER BY k", QStringLiteral("blk"), currentSession()));
        WorkArea* a = cursorOf(QStringLiteral("blk"));
        ASSERT_EQ(a->recordCount(), 2500) << size;
        // The record numbers lie on both sides of block edges: 7 and 8 for blocks of 7, 1000 and
        // 1001 for blocks of 1000. A row lost or repeated between blocks would shift the values
        // there.
        for (int r : {1, 7, 8, 1000, 1001, 2500}) {
            a->go(r);
            EXPECT_EQ(a->value(u"K").toInt(), r);
            EXPECT_EQ(a->value(u"T").toString().trimmed(), QStringLiteral("r%1").arg(r));
        }
    }
}

TEST_F(SqliteOdbc, CatalogAndDriverInformation)
{
    EXPECT_TRUE(conn->tables().contains(QStringLiteral("history"), Qt::CaseInsensitive));
    const QList<FieldDef> cols = conn->columns(QStringLiteral("history"));
    ASSERT_EQ(cols.size(), 8);
    // Column names arrive in upper case, although the table was created with lower-case names.
    EXPECT_EQ(cols[0].name, QStringLiteral("ID"));
    EXPECT_EQ(cols[1].type, 'C');
    EXPECT_EQ(cols[1].width, 20);
    EXPECT_TRUE(conn->driver().contains(QLatin1String("sqlite"), Qt::CaseInsensitive)) << conn->driver().toStdString();
    EXPECT_FALSE(conn->driverVersion().isEmpty());
    EXPECT_TRUE(odbc::drivers().contains(QStringLiteral("SQLite3")));
}

TEST_F(SqliteOdbc, AFailingStatementGivesErrorRowsAndNoCursor)
{
    // This cursor must exist before the failing statement uses the same alias: it shows that the
    // old cursor is replaced only once a new result is complete.
    ASSERT_TRUE(conn->execute(u"SELECT id FROM history", QStringLiteral("keep"), currentSession()));
    EXPECT_FALSE(conn->execute(u"SELECT FROM WHERE", QStringLiteral("keep"), currentSession()));
    ASSERT_FALSE(conn->errors.isEmpty());
    const sql::ErrorRow& e = conn->errors.last();
    EXPECT_EQ(e.number, 1526);
    EXPECT_EQ(e.sqlState.size(), 5);
    // The driver text keeps its leading tags in square brackets, while the message puts a fixed
    // prefix in front.
    EXPECT_TRUE(e.odbcMessage.startsWith(u'[')) << e.odbcMessage.toStdString();
    EXPECT_TRUE(e.message.startsWith(QLatin1String("Connectivity error: ")));
    // The cursor of the earlier statement is left as it was.
    ASSERT_TRUE(cursorOf(QStringLiteral("keep")));
    EXPECT_EQ(cursorOf(QStringLiteral("keep"))->recordCount(), 2);
    // Cleared so that the check after the next statement cannot be met by rows of the failure
    // above.
    conn->errors.clear();
    EXPECT_FALSE(conn->execute(u"SELECT * FROM nosuchtable", QStringLiteral("other"), currentSession()));
    EXPECT_FALSE(conn->errors.isEmpty());
    EXPECT_FALSE(cursorOf(QStringLiteral("other")));
}

TEST_F(SqliteOdbc, PassThroughHandlesReachTheDriver)
{
    // The pass-through functions work with numbers in place of objects: a handle above zero means
    // connected, and -1 means failure, with the details in sql::errorRows().
    const int h = sql::connect(cs);
    ASSERT_GT(h, 0) << allErrorText(sql::errorRows()).toStdString();
    EXPECT_EQ(sql::execute(h, u"SELECT name FROM history WHERE id = 1", QStringLiteral("pt")), 1);
    ASSERT_TRUE(cursorOf(QStringLiteral("pt")));
    EXPECT_EQ(cursorOf(QStringLiteral("pt"))->recordCount(), 1);
    EXPECT_EQ(sql::execute(h, u"SELECT nope FROM history"), -1);
    ASSERT_FALSE(sql::errorRows().isEmpty());
    // The error row carries the handle, so a caller with several connections can tell which one
    // failed.
    EXPECT_EQ(sql::errorRows().first().handle, h);
    sql::disconnect(h);
    // A driver that is not installed: the driver manager's error rows.
    EXPECT_EQ(sql::connect(QStringLiteral("DRIVER={No Such Driver};DATABASE=x")), -1);
    ASSERT_FALSE(sql::errorRows().isEmpty());
    EXPECT_EQ(sql::errorRows().first().sqlState.size(), 5);
    EXPECT_TRUE(sql::errorRows().first().odbcMessage.contains(QLatin1String("unixODBC")));
}

// Reports read through a read-only companion of the connection: every
// statement that writes fails with the driver's error and the table stays;
// the rows the connection itself wrote a moment before are read.
TEST_F(SqliteOdbc, TheReadOnlyCompanionRefusesWritesAndSeesNewRows)
{
    const int h = sql::connect(cs);
    ASSERT_GT(h, 0);
    // The companion is a connection with its own handle, but callers go on passing the first
    // handle to executeReadOnly().
    const int ro = sql::readOnlyHandle(h);
    ASSERT_GT(ro, 0) << allErrorText(sql::errorRows()).toStdString();
    EXPECT_NE(ro, h);
    // The plain writes are refused by the driver itself. Text holding a second statement is
    // refused for that reason, so a harmless SELECT in front cannot carry a DELETE along.
    const struct {
        const char16_t* statement;
        const char* error;
    } writes[] = {
        {u"DELETE FROM history", "readonly"},
        {u"UPDATE history SET name = 'x'", "readonly"},
        {u"SELECT name FROM history; DELETE FROM history", "more than one"},
        {u"PRAGMA query_only = 0", "more than one"},
    };
    for (const auto& w : writes) {
        const QString statement = QString::fromUtf16(w.statement);
        if (statement.startsWith(u"PRAGMA")) {
            // Turning the setting off does not stay beyond its statement.
            sql::executeReadOnly(h, statement);
            EXPECT_EQ(sql::executeReadOnly(h, u"DELETE FROM history"), -1);
            continue;
        }
        EXPECT_EQ(sql::executeReadOnly(h, statement), -1) << statement.toStdString();
        ASSERT_FALSE(sql::errorRows().isEmpty());
        EXPECT_TRUE(sql::errorRows().first().odbcMessage.contains(QLatin1String(w.error)))
            << sql::errorRows().first().odbcMessage.toStdString();
        // Errors are reported under the handle the caller passed, not under that of the companion.
        EXPECT_EQ(sql::errorRows().first().handle, h);
    }
    // Counted through the fixture's own connection, so the result shows what is really in the
    // file.
    ASSERT_TRUE(conn->execute(u"SELECT count(*) AS n FROM history", QStringLiteral("n"), currentSession()));
    EXPECT_EQ(cursorOf(QStringLiteral("n"))->value(u"N").toInt(), 2);

    ASSERT_EQ(sql::execute(h, u"INSERT INTO history (id) VALUES (3)"), 1);
    ASSERT_EQ(sql::executeReadOnly(h, u"SELECT id FROM history", QStringLiteral("ro")), 1);
    EXPECT_EQ(cursorOf(QStringLiteral("ro"))->recordCount(), 3);
    sql::disconnect(h);
    // Disconnecting the main handle closes its companion as well; it needs no disconnect of its
    // own.
    EXPECT_FALSE(sql::connectionOf(ro));
}

// ---- PostgreSQL ----

class PostgresOdbc : public ::testing::Test {
protected:
    // One server runs for the whole suite. Objects created in its database therefore outlive the
    // test that made them, unless that test drops them.
    static void SetUpTestSuite() { server = new twtest::PgServer; }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    // A server that did not start is reported here, in each test, and the failed assertion keeps
    // the test body from running.
    void SetUp() override { ASSERT_TRUE(server->ok()) << server->error().toStdString(); }
    void TearDown() override { currentSession().closeAll(); }

    // Every value that can vary goes through quoteValue(), so a semicolon or brace in a name or
    // password stays part of the value. The bad-login tests depend on this.
    static QString login(const QString& user, const QString& password, const QString& database = twtest::PgServer::database())
    {
        return server->serverAttributes() + QStringLiteral(";Database=") + odbc::quoteValue(database)
               + QStringLiteral(";UID=") + odbc::quoteValue(user) + QStringLiteral(";PWD=") + odbc::quoteValue(password);
    }
    // The extra text is appended as it is, so it has to begin with a semicolon and be quoted
    // already where needed.
    static std::unique_ptr<OdbcConnection> connect(QList<sql::ErrorRow>* errors, const QString& extra = QString())
    {
        return OdbcConnection::open(login(twtest::PgServer::user(), twtest::PgServer::password()) + extra, errors);
    }
    static twtest::PgServer* server;
};
twtest::PgServer* PostgresOdbc::server = nullptr;

TEST_F(PostgresOdbc, QuotedLoginWithSpecialCharactersConnects)
{
    QList<sql::ErrorRow> errors;
    auto c = connect(&errors);
    ASSERT_TRUE(c) << allErrorText(errors).toStdString();
    EXPECT_TRUE(c->dbmsName().contains(QLatin1String("PostgreSQL"))) << c->dbmsName().toStdString();
    EXPECT_FALSE(c->driverVersion().isEmpty());
    // The completed string is what the connection keeps for display, so the password must be gone
    // while the database name remains.
    EXPECT_FALSE(c->completedConnectString().contains(twtest::PgServer::password()));
    EXPECT_TRUE(c->completedConnectString().contains(QLatin1String("twtest"), Qt::CaseInsensitive))
        << c->completedConnectString().toStdString();
}

TEST_F(PostgresOdbc, BadLoginsFailWithoutShowingThePassword)
{
    // In the two smuggling rows the right password or database name follows a semicolon inside a
    // wrong value. If the quoting failed, the driver would see a second PWD or Database attribute
    // and could log in; a refused login shows that the value was taken whole.
    struct Case {
        const char* what;
        QString connectString;
    } cases[] = {
        {"wrong password", login(twtest::PgServer::user(), QStringLiteral("wrong;pw"))},
        {"attributes smuggled into the password",
         login(twtest::PgServer::user(), QStringLiteral("x;PWD=") + twtest::PgServer::password())},
        {"attributes smuggled into the database",
         login(twtest::PgServer::user(), twtest::PgServer::password(), QStringLiteral("nodb;Database=twtest"))},
        {"server that is not there",
         QStringLiteral("Driver={PostgreSQL Unicode};Servername=%1/gone;Port=1;CommLog=0;Database=twtest;UID=tw;PWD=")
                 .arg(server->socketDir())
             + odbc::quoteValue(QStringLiteral("wrong;pw"))},
    };
    for (const Case& c : cases) {
        QList<sql::ErrorRow> errors;
        EXPECT_FALSE(OdbcConnection::open(c.connectString, &errors)) << c.what;
        ASSERT_FALSE(errors.isEmpty()) << c.what;
        const QString text = allErrorText(errors);
        // Both passwords are searched for, because the rows use either the wrong one, the right
        // one or a value that contains it.
        EXPECT_FALSE(text.contains(QLatin1String("wrong;pw"))) << c.what << text.toStdString();
        EXPECT_FALSE(text.contains(twtest::PgServer::password())) << c.what << text.toStdString();
        // SQLSTATE class 08 stands for connection errors; only the class is compared, since the
        // last three characters differ by cause.
        EXPECT_EQ(errors.first().sqlState.left(2), QStringLiteral("08")) << c.what << text.toStdString();
    }
}

TEST_F(PostgresOdbc, TypesNullsAndUnicode)
{
    QList<sql::ErrorRow> errors;
    auto c = connect(&errors);
    ASSERT_TRUE(c) << allErrorText(errors).toStdString();
    ASSERT_TRUE(c->execute(u"SELECT 1::int AS i, 9000000000::bigint AS big, 1234.56::numeric(12,2) AS amount, "
                           u"0.5::float8 AS f, 'Zoë'::varchar(30) AS name, 'abc'::char(5) AS code, "
                           u"DATE '2025-12-31' AS d, TIMESTAMP '2025-12-31 23:59:58' AS ts, true AS yes, "
                           u"false AS no, repeat('x', 3000)::text AS memo, '\\x0102'::bytea AS bin, "
                           u"NULL::int AS nothing",
                           QStringLiteral("pgt"), currentSession()))
        << allErrorText(c->errors).toStdString();
    WorkArea* a = cursorOf(QStringLiteral("pgt"));
    ASSERT_TRUE(a);
    const TableStructure& s = a->table()->structure();
    // The index is used without a check, so each name asked for must be a column of the SELECT
    // above.
    const auto type = [&](const char* n) { return s.fields[s.fieldIndex(QString::fromLatin1(n))].type; };
    EXPECT_EQ(type("I"), 'I');
    // A bigint does not fit the four-byte integer field, so it becomes numeric; 9000000000 is
    // beyond the 32-bit range and would show a cut-off value.
    EXPECT_EQ(type("BIG"), 'N');
    EXPECT_EQ(type("AMOUNT"), 'N');
    EXPECT_EQ(s.fields[s.fieldIndex(u"AMOUNT")].decimals, 2);
    EXPECT_EQ(type("F"), 'B');
    EXPECT_EQ(type("NAME"), 'C');
    EXPECT_EQ(s.fields[s.fieldIndex(u"NAME")].width, 30);
    EXPECT_EQ(type("D"), 'D');
    EXPECT_EQ(type("TS"), 'T');
    EXPECT_EQ(type("YES"), 'L');
    EXPECT_EQ(type("MEMO"), 'M');
    EXPECT_EQ(type("BIN"), 'W');
    a->goTop();
    EXPECT_EQ(a->value(u"I").toInt(), 1);
    EXPECT_DOUBLE_EQ(a->value(u"BIG").toDouble(), 9000000000.0);
    EXPECT_DOUBLE_EQ(a->value(u"AMOUNT").toDouble(), 1234.56);
    EXPECT_EQ(a->value(u"NAME").toString().trimmed(), QStringLiteral("Zoë"));
    // A char(5) column is padded with blanks by the server, and the two blanks are expected here,
    // hence no trim.
    EXPECT_EQ(a->value(u"CODE").toString(), QStringLiteral("abc  "));
    EXPECT_EQ(a->value(u"D").toDate(), QDate(2025, 12, 31));
    EXPECT_EQ(a->value(u"TS").toDateTime(), QDateTime(QDate(2025, 12, 31), QTime(23, 59, 58)));
    EXPECT_TRUE(a->value(u"YES").toBool());
    EXPECT_FALSE(a->value(u"NO").toBool());
    EXPECT_EQ(a->value(u"MEMO").toString().size(), 3000);
    // The length is given so that the comparison covers exactly two bytes.
    EXPECT_EQ(a->value(u"BIN").toBytes(), QByteArray("\x01\x02", 2));
    EXPECT_TRUE(a->value(u"NOTHING").isNull());
}

TEST_F(PostgresOdbc, ErrorsDuringTheFetchLeaveNoCursor)
{
    QList<sql::ErrorRow> errors;
    // Rows fetched in portions, so that the failure comes after the first rows arrived.
    auto c = connect(&errors, QStringLiteral(";UseDeclareFetch=1;Fetch=50"));
    ASSERT_TRUE(c) << allErrorText(errors).toStdString();
    // Blocks of 10 rows against portions of 50 mean that many blocks have been delivered before
    // the error comes.
    c->setRowArraySize(10);
    // The division fails at x = 500, where 500 - x is zero, so 499 good rows come first. The
    // half-filled cursor has to be dropped, not left for the caller to take as the full result.
    EXPECT_FALSE(c->execute(u"SELECT 100 / (500 - x) FROM generate_series(1, 1000) x", QStringLiteral("half"),
                            currentSession()));
    EXPECT_FALSE(c->errors.isEmpty());
    EXPECT_FALSE(cursorOf(QStringLiteral("half")));
    c->errors.clear();
    // The server drops the connection in the middle of the result.
    EXPECT_FALSE(c->execute(u"SELECT x, CASE WHEN x = 300 THEN pg_terminate_backend(pg_backend_pid()) END "
                            u"FROM generate_series(1, 1000) x",
                            QStringLiteral("half"), currentSession()));
    // The server ends its own session at x = 300, again after several portions have arrived.
    ASSERT_FALSE(c->errors.isEmpty());
    EXPECT_FALSE(cursorOf(QStringLiteral("half")));
    // The connection object is still there but the session behind it is gone: a later statement
    // must fail with a connection error of class 08.
    EXPECT_FALSE(c->execute(u"SELECT 1", QStringLiteral("after"), currentSession()));
    EXPECT_EQ(c->errors.last().sqlState.left(2), QStringLiteral("08")) << allErrorText(c->errors).toStdString();
}

TEST_F(PostgresOdbc, TimeoutAndCancelStopALongStatement)
{
    QList<sql::ErrorRow> errors;
    auto c = connect(&errors);
    ASSERT_TRUE(c);
    // The timeout is in seconds. The statement would sleep for 30, so finishing within the
    // generous limit of 20 shows that it was stopped and did not run out.
    c->setQueryTimeout(1);
    QElapsedTimer t;
    t.start();
    EXPECT_FALSE(c->execute(u"SELECT pg_sleep(30)", QStringLiteral("slow"), currentSession()));
    EXPECT_LT(t.elapsed(), 20000);
    EXPECT_FALSE(c->errors.isEmpty());
    c->errors.clear();
    // Zero switches the timeout off, so that only the cancel can end the second statement.
    c->setQueryTimeout(0);
    // execute() blocks its thread, so cancel() has to come from another one. The half second lets
    // the statement reach the server first; a cancel before that would have nothing to stop.
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        c->cancel();
    });
    t.restart();
    const bool ran = c->execute(u"SELECT pg_sleep(30)", QStringLiteral("slow"), currentSession());
    // Joined before any assertion: an ASSERT that returned while the thread was still joinable
    // would end the whole process, and the thread uses the connection by reference.
    canceller.join();
    EXPECT_FALSE(ran);
    EXPECT_LT(t.elapsed(), 20000);
    ASSERT_FALSE(c->errors.isEmpty());
    // A cancelled statement has a number of its own, different from the 1526 of general
    // connectivity errors, so callers can tell a user's cancel from a failure.
    EXPECT_EQ(c->errors.first().number, 1523) << allErrorText(c->errors).toStdString();
    // The connection is still usable afterwards.
    c->errors.clear();
    EXPECT_TRUE(c->execute(u"SELECT 2 AS two", QStringLiteral("after"), currentSession()))
        << allErrorText(c->errors).toStdString();
    EXPECT_FALSE(cursorOf(QStringLiteral("slow")));
}

TEST_F(PostgresOdbc, ConnectByDataSourceName)
{
    // A data-source file of the test's own.
    QTemporaryDir dir;
    const QString ini = dir.filePath(QStringLiteral("odbc.ini"));
    ASSERT_TRUE(twtest::writeFile(ini, QStringLiteral("[TwTestDsn]\nDriver=PostgreSQL Unicode\nServername=%1\nPort=%2\n"
                                                      "Database=twtest\nCommLog=0\n")
                                           .arg(server->socketDir())
                                           .arg(server->port())
                                           .toUtf8()));
    // unixODBC reads the user's data sources from the file named by ODBCINI. The old value is kept
    // because the variable applies to the whole process.
    const QByteArray saved = qgetenv("ODBCINI");
    qputenv("ODBCINI", QFile::encodeName(ini));
    bool listed = false;
    // The name has to be listed together with its driver, which also proves that the file written
    // above is the one being read.
    for (const auto& [name, driver] : odbc::dataSources())
        listed = listed || (name == u"TwTestDsn" && driver == u"PostgreSQL Unicode");
    EXPECT_TRUE(listed);
    QList<sql::ErrorRow> errors;
    auto byName = OdbcConnection::openDsn(QStringLiteral("TwTestDsn"), twtest::PgServer::user(),
                                          twtest::PgServer::password(), &errors);
    ASSERT_TRUE(byName) << allErrorText(errors).toStdString();
    EXPECT_TRUE(byName->execute(u"SELECT 1 AS one", QStringLiteral("dsn"), currentSession()));
    EXPECT_EQ(cursorOf(QStringLiteral("dsn"))->recordCount(), 1);
    // Name and user are right and only the password is wrong, so a password taken from elsewhere
    // would make this succeed.
    EXPECT_FALSE(OdbcConnection::openDsn(QStringLiteral("TwTestDsn"), twtest::PgServer::user(), QStringLiteral("bad"),
                                         &errors));
    EXPECT_FALSE(OdbcConnection::openDsn(QStringLiteral("NoSuchDsn"), QString(), QString(), &errors));
    // The same list collected the rows of the failed login before, so the newest row is the one to
    // look at. IM002 is the driver manager's state for a data source it cannot find.
    EXPECT_EQ(errors.last().sqlState, QStringLiteral("IM002"));
    // A pass-through string without "=" is a data-source name.
    EXPECT_EQ(sql::connect(QStringLiteral("NoSuchDsn")), -1);
    EXPECT_EQ(sql::errorRows().last().sqlState, QStringLiteral("IM002"));
    // A null value means the variable was not set at all; it is then removed again, because
    // setting it to empty would be a different state.
    if (saved.isNull())
        qunsetenv("ODBCINI");
    else
        qputenv("ODBCINI", saved);
}

// The read-only companion over PostgreSQL: writes fail with the server's
// "read-only transaction" error, also from a SELECT that calls a function
// that writes; a setting changed by a statement does not outlive it; a
// second statement never reaches the server; rows the connection itself
// inserted a moment before are read.
TEST_F(PostgresOdbc, TheReadOnlyCompanionRefusesWritesAndSeesNewRows)
{
    const int h = sql::connect(login(twtest::PgServer::user(), twtest::PgServer::password()));
    ASSERT_GT(h, 0) << allErrorText(sql::errorRows()).toStdString();
    for (const char16_t* s : {u"CREATE TABLE ro_contact1 (accountno varchar(20), company varchar(40))",
                              u"INSERT INTO ro_contact1 VALUES ('A1', 'Acme'), ('B2', 'Bolt')",
                              u"CREATE SEQUENCE ro_seq",
                              u"CREATE FUNCTION ro_zap() RETURNS integer AS $$ BEGIN DELETE FROM ro_contact1; "
                              u"RETURN 1; END $$ LANGUAGE plpgsql"})
        ASSERT_EQ(sql::execute(h, QString::fromUtf16(s)), 1) << allErrorText(sql::errorRows()).toStdString();
    // Counts through the writable connection, so it shows the committed state. It gives -1 when
    // there is no cursor, which no expected count can match.
    const auto rows = [&] {
        EXPECT_EQ(sql::execute(h, u"SELECT count(*) AS n FROM ro_contact1", QStringLiteral("n")), 1);
        return cursorOf(QStringLiteral("n")) ? cursorOf(QStringLiteral("n"))->value(u"N").toInt() : -1;
    };
    // The first four are refused by the server during execution, the next two because they hold
    // more than one statement. The last tries to lift the restriction and write within a single
    // SELECT; the server rejects that because the transaction is already under way.
    const struct {
        const char16_t* statement;
        const char* error;
    } writes[] = {
        {u"DELETE FROM ro_contact1", "read-only transaction"},
        {u"UPDATE ro_contact1 SET company = 'x'", "read-only transaction"},
        {u"SELECT ro_zap()", "read-only transaction"},
        {u"SELECT nextval('ro_seq')", "read-only transaction"},
        {u"SELECT accountno FROM ro_contact1; DELETE FROM ro_contact1", "more than one"},
        {u"SELECT 1; COMMIT; BEGIN READ WRITE; DELETE FROM ro_contact1; COMMIT", "more than one"},
        {u"SELECT set_config('transaction_read_only', 'off', false), ro_zap()", "read-write mode must be set"},
    };
    for (const auto& w : writes) {
        EXPECT_EQ(sql::executeReadOnly(h, QString::fromUtf16(w.statement), QStringLiteral("w")), -1)
            << QString::fromUtf16(w.statement).toStdString();
        ASSERT_FALSE(sql::errorRows().isEmpty());
        // The last row is compared because a failure may leave more than one.
        EXPECT_TRUE(sql::errorRows().last().odbcMessage.contains(QLatin1String(w.error)))
            << sql::errorRows().last().odbcMessage.toStdString();
        EXPECT_EQ(sql::errorRows().last().handle, h);
    }
    // A changed default is rolled back with its statement.
    for (const char16_t* change : {u"SELECT set_config('default_transaction_read_only', 'off', false) AS s",
                                   u"SET SESSION CHARACTERISTICS AS TRANSACTION READ WRITE",
                                   u"SET default_transaction_read_only = off"}) {
        // Whether the change itself is accepted does not matter; the DELETE that follows must find
        // the restriction in force again.
        sql::executeReadOnly(h, QString::fromUtf16(change), QStringLiteral("s"));
        EXPECT_EQ(sql::executeReadOnly(h, u"DELETE FROM ro_contact1"), -1) << QString::fromUtf16(change).toStdString();
    }
    EXPECT_EQ(rows(), 2);
    // A sequence is not rolled back with a transaction, so the first value being 1 proves that the
    // refused nextval() above never advanced it.
    EXPECT_EQ(sql::execute(h, u"SELECT nextval('ro_seq') AS v", QStringLiteral("v")), 1);
    EXPECT_EQ(cursorOf(QStringLiteral("v"))->value(u"V").toInt(), 1);

    ASSERT_EQ(sql::execute(h, u"INSERT INTO ro_contact1 VALUES ('C3', 'Crane')"), 1);
    // The row inserted just before is committed at once, so the companion's next statement sees
    // three rows.
    ASSERT_EQ(sql::executeReadOnly(h, u"SELECT company FROM ro_contact1 ORDER BY 1", QStringLiteral("ro")), 1)
        << allErrorText(sql::errorRows()).toStdString();
    EXPECT_EQ(cursorOf(QStringLiteral("ro"))->recordCount(), 3);
    // The database is shared by the suite, so the test removes what it created; left behind, the
    // objects would make the CREATE statements fail on a repeated run.
    for (const char16_t* s : {u"DROP FUNCTION ro_zap()", u"DROP SEQUENCE ro_seq", u"DROP TABLE ro_contact1"})
        sql::execute(h, QString::fromUtf16(s));
    sql::disconnect(h);
}
