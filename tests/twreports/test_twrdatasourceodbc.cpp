// The ODBC data source: connection strings, connect-error classes, the
// SELECT rewrite per driver, NUL cleaning, masking, the D record with its
// enciphered password, and reports' SELECTs against the SQLite and
// PostgreSQL drivers; the ADO string mapping.

#include "twreports/twrdatabase.h"
#include "twreports/twrodbcsource.h"

#include "twcommon/twutility.h"

#include "platform/odbc/odbc.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"

#include "tests/support/pgserver.h"
#include "tests/twreports/pgsource.h"
#include "tests/twreports/dictionaryfixture.h"
#include "tests/twreports/enginestandin.h"

using xb::Value;

namespace {

// Each test gets its own src, because GoogleTest builds a new fixture object per test. Properties,
// messages and handles therefore don't carry over from one test to the next; cases looping inside
// one test do share src and must clear what they check.
struct OdbcSourceTest : DictionaryFixture {
    xb::Ref<TWRDataSourceODBC> src = xb::create<TWRDataSourceODBC>();
    void TearDown() override
    {
        // The base fixture goes last, so the source gives up its handle while the fixture's folder
        // and session still stand. TearDown also runs after a failed ASSERT and in tests that
        // never connected, so Disconnect has to accept a source with no open connection.
        src->Disconnect();
        DictionaryFixture::TearDown();
    }
    // The call inside needs its namespace: a bare usePostgres would find this member and not the
    // shared helper. The description is set here because connect errors name the source by it; the
    // wrong-password check expects CRM in its message.
    void usePostgres(const twtest::PgServer& server, const QString& database)
    {
        twtest::usePostgres(*src, server, database);
        src->m_cDescription = QStringLiteral("CRM");
    }
};

} // namespace

// No case is meant to reach a server. Connect has to fail, and the test then reads what the
// attempt left behind: the string, a zero handle and the message. A machine where one of these
// drivers or names really connects would fail the test.
TEST_F(OdbcSourceTest, ConnectionStringsByTheDriversFamily)
{
    // The initialisers follow the field order, so an empty pair of braces is an unset text.
    // Semicolons decide the quoting: the database db;x=1 becomes {db;x=1}, or x=1 would be read as
    // a keyword of its own. The expected strings hold the masked password, eight asterisks
    // whatever its length, while an empty password leaves pwd= with nothing after it. With no user
    // the password is dropped and trusted_connection=yes takes its place.
    struct Case {
        const char* what;
        bool dsnLess;
        QString dsn, driver, user, password, server, database, specifier, other;
        QString expected;
    } cases[] = {
        {"trusted when no user", true, {}, QStringLiteral("No Driver A"), {}, QStringLiteral("secret"), {},
         QStringLiteral("db"), QStringLiteral("database"), {},
         QStringLiteral("driver=No Driver A;database=db;trusted_connection=yes;")},
        {"SQL Server family", true, {}, QStringLiteral("SQL Server Native Client 11.0"), QStringLiteral("sa"),
         QStringLiteral("pw"), QStringLiteral("srv"), QStringLiteral("Sales"), {}, QStringLiteral("App=TW"),
         QStringLiteral("driver=SQL Server Native Client 11.0;database=Sales;uid=sa;pwd=********;server=srv;App=TW")},
        {"Access takes dbq", true, {}, QStringLiteral("Microsoft Access Driver (*.mdb)"), QStringLiteral("u"), {}, {},
         QStringLiteral("c:\\q.mdb"), {}, {},
         QStringLiteral("driver=Microsoft Access Driver (*.mdb);dbq=c:\\q.mdb;uid=u;pwd=;")},
        {"Sybase has no keyword", true, {}, QStringLiteral("Adaptive Sybase"), QStringLiteral("u"),
         QStringLiteral("p"), {}, QStringLiteral("db"), QStringLiteral("database"), {},
         QStringLiteral("driver=Adaptive Sybase;uid=u;pwd=********;")},
        {"other driver, empty specifier", true, {}, QStringLiteral("Other"), QStringLiteral("u"), {}, {},
         QStringLiteral("db"), {}, {}, QStringLiteral("driver=Other;uid=u;pwd=;")},
        {"other driver, its specifier", true, {}, QStringLiteral("Other"), QStringLiteral("u"), {}, {},
         QStringLiteral("db"), QStringLiteral("Dbname"), {}, QStringLiteral("driver=Other;Dbname=db;uid=u;pwd=;")},
        {"values are quoted", true, {}, QStringLiteral("Other"), QStringLiteral("a;uid=sa"), QStringLiteral("x}y"), {},
         QStringLiteral("db;x=1"), QStringLiteral("database"), {},
         QStringLiteral("driver=Other;database={db;x=1};uid={a;uid=sa};pwd=********;")},
        {"by data-source name", false, QStringLiteral("NoSuchDsn"), {}, QStringLiteral("u"), QStringLiteral("p"), {},
         {}, {}, QStringLiteral("x=1"), QStringLiteral("dsn=NoSuchDsn;uid=u;pwd=********;x=1")},
    };
    for (const Case& c : cases) {
        // A new source per case keeps an earlier string or message from satisfying the checks. The
        // object left over from a failed attempt would still hold both.
        auto s = xb::create<TWRDataSourceODBC>();
        s->m_lDSNLessConnection = c.dsnLess;
        s->m_cDSN = c.dsn;
        s->m_cDriver = c.driver;
        s->m_cUserName = c.user;
        s->m_cPassword = c.password;
        s->m_cServer = c.server;
        s->m_cDatabase = c.database;
        s->m_cSpecifier = c.specifier;
        s->m_cOtherConnectInfo = c.other;
        s->m_cDescription = QStringLiteral("Src");
        EXPECT_FALSE(s->Connect()) << c.what;
        // The string outlives the failed attempt, which is what lets the diagnostic text show it
        // later. It has to be the masked form already at this point.
        EXPECT_EQ(s->m_cConnString, c.expected) << c.what;
        EXPECT_EQ(s->m_nHandle, 0);
        EXPECT_EQ(s->m_cErrorMessage, TWRText(QStringLiteral("ERR_CANT_CONNECT"), {TWMainWindowCaption(), QStringLiteral("Src")}))
            << c.what;
    }
    // With nothing filled in, each mode has its own message: a missing data-source name in DSN
    // mode, a missing data source in the other. The same object is used for both, so the second
    // message must replace the first.
    auto s = xb::create<TWRDataSourceODBC>();
    s->m_lDSNLessConnection = false;
    EXPECT_FALSE(s->Connect());
    EXPECT_EQ(s->m_cErrorMessage, TWRText(QStringLiteral("ERR_NO_DSN")));
    s->m_lDSNLessConnection = true;
    EXPECT_FALSE(s->Connect());
    EXPECT_EQ(s->m_cErrorMessage, TWRText(QStringLiteral("ERR_NO_DATASOURCE")));
    EXPECT_EQ(xb::odbc::loginPrompt(), 1); // restored after each attempt
    // The SQLite driver reads no braces: a value that would need them is refused.
    s->m_cDriver = QStringLiteral("SQLite3");
    // The semicolon is the point of this value. Another driver would get it in braces, as in the
    // quoting case above; written bare, the part after the semicolon would become a separate
    // LoadExt keyword. The source is still in DSN-less mode from the step before.
    s->m_cDatabase = QStringLiteral("x.db;LoadExt=evil.so");
    s->m_cDescription = QStringLiteral("Local");
    EXPECT_FALSE(s->Connect());
    EXPECT_TRUE(s->m_cErrorMessage.startsWith(QLatin1String("The SQLite driver cannot take"))) << s->m_cErrorMessage.toStdString();
    EXPECT_EQ(s->m_nHandle, 0);
}

// The error rows are made by hand and passed straight to the handler, so the choice of message is
// tested without a driver. The second half checks which SQLSTATE values count as a lost or
// impossible connection.
TEST_F(OdbcSourceTest, ConnectErrorClasses)
{
    src->m_cDescription = QStringLiteral("Sales");
    // Builds the error array the handler reads: one row per error, counted from 1, with the error
    // number in column 1, the driver's text in column 3 and the native error in column 5. An empty
    // list still makes one blank row, so the separate count of 0 is what says there are no errors.
    const auto rows = [](QList<std::tuple<int, const char*, int>> list) {
        auto a = xb::Array::make(qMax<qsizetype>(1, list.size()), 7);
        for (int i = 0; i < list.size(); ++i) {
            a->set(i + 1, 1, Value(std::get<0>(list[i])));
            a->set(i + 1, 3, Value(QString::fromLatin1(std::get<1>(list[i]))));
            a->set(i + 1, 5, Value(std::get<2>(list[i])));
        }
        return a;
    };
    const QString invalid = QStringLiteral("The user name and/or password for Sales is incorrect.");
    const QString other = TWRText(QStringLiteral("ERR_CANT_CONNECT"), {TWMainWindowCaption(), QStringLiteral("Sales")});
    // The native number picks the message: 18456 and -902 mean bad credentials, 17 and -904 a
    // server that is not running, and 12345 falls to the general text. The row must also be an
    // ODBC one, so 1466 with 18456 gives the general text too. In the two-row case the first row
    // is skipped and 18456 in the second decides.
    struct Case {
        const char* what;
        xb::ArrayPtr rows;
        int count;
        QString message;
    } cases[] = {
        {"login failed", rows({{1526, "[Microsoft][ODBC SQL Server Driver][SQL Server]Login failed", 18456}}), 1, invalid},
        {"login failed elsewhere", rows({{1526, "[x]Bad login", -902}}), 1, invalid},
        {"server not started", rows({{1526, "[x][y]Not running", 17}}), 1, TWRText(QStringLiteral("ERR_DB_NOT_STARTED"))},
        {"server not started elsewhere", rows({{1526, "[x]down", -904}}), 1, TWRText(QStringLiteral("ERR_DB_NOT_STARTED"))},
        {"optional feature rows are passed over",
         rows({{1526, "[x][y]Optional feature not implemented", 0}, {1526, "[x][y]Login failed", 18456}}), 2, invalid},
        {"other native error", rows({{1526, "[x]refused", 12345}}), 1, other},
        {"no ODBC rows", rows({{1466, "", 18456}}), 1, other},
        {"no rows at all", rows({}), 0, other},
    };
    for (const Case& c : cases) {
        // Both are cleared on each pass because src and the recorder are shared by the cases.
        // Without this the count would grow past 1, and a message from the case before could pass
        // for a new one.
        recorder->numbers.clear();
        src->m_cErrorMessage.clear();
        // The handler answers false for every class, including an empty list, so a caller can
        // return its result directly as the outcome of a failed connect.
        EXPECT_FALSE(src->HandleSQLConnectError(c.rows, c.count)) << c.what;
        EXPECT_EQ(src->m_cErrorMessage, c.message) << c.what;
        EXPECT_EQ(recorder->numbers.size(), 1) << c.what; // logged, once
    }

    // Class 08 states are connection errors, and IM002 is the driver manager's answer for an
    // unknown data source. A timeout, HYT00, does not count as one, nor does a missing table in
    // either spelling, S0002 from ODBC 2 or 42S02 from ODBC 3.
    struct State {
        const char* state;
        bool connection;
    } states[] = {{"08S01", true},  {"08001", true},  {"IM002", true},  {"HYT00", false}, {"S0002", false},
                  {"22003", false}, {"37000", false}, {"01004", false}, {"0", false},
                  // ODBC 3 states of a bad statement and of a general error.
                  {"42S02", false}, {"42000", false}, {"HY000", false}};
    for (const State& s : states)
        EXPECT_EQ(TWRIsConnectionState(QString::fromLatin1(s.state)), s.connection) << s.state;
}

TEST_F(OdbcSourceTest, SelectRewrittenPerDriver)
{
    auto items = xb::create<twtest::TableItems>();
    // The arguments are table, owner and database. The four items cover the combinations that
    // matter to the rewrite: both given, no owner, a database name with a blank in it, and
    // neither.
    items->add(QStringLiteral("Orders"), QStringLiteral("dbo"), QStringLiteral("Sales"));
    items->add(QStringLiteral("Lines"), {}, QStringLiteral("Sales"));
    items->add(QStringLiteral("Staff"), {}, QStringLiteral("My Sales"));
    items->add(QStringLiteral("Local"), {}, {});
    auto engine = xb::create<twtest::Engine>();
    engine->oCursorCollection = Value(items);
    // UpdateSQLSelect gets just the statement, so the owners and databases have to come from the
    // engine's cursor collection. It must be attached before the first rewrite.
    src->m_oDataEngine = Value(engine);
    // SQL Server gets database.owner.table: Orders becomes Sales.dbo.Orders, and Lines, with no
    // owner, keeps both dots as Sales..Lines. PostgreSQL takes the owner alone as schema, and
    // orders matches Orders whatever the case. Names inside literals stay. For ACUODBC each column
    // without an alias gets its last name part, a.x as x; a star and an existing AS are left
    // alone, and TOP or DISTINCT is not taken for part of the first column.
    struct Case {
        const char* driver;
        QString in, out;
    } cases[] = {
        {"SQL Server", QStringLiteral("select * from Orders join Lines on x = y where n = 'from Orders'"),
         QStringLiteral("select * from Sales.dbo.Orders join Sales..Lines on x = y where n = 'from Orders'")},
        {"SQL Server", QStringLiteral("select * from Staff, Local"), QStringLiteral("select * from \"My Sales\"..Staff, Local")},
        {"PostgreSQL Unicode", QStringLiteral("select * from orders inner join lines on a=b"),
         QStringLiteral("select * from dbo.orders inner join lines on a=b")},
        {"Microsoft Access Driver (*.mdb)", QStringLiteral("select * from Orders"), QStringLiteral("select * from Orders")},
        {"ACUODBC 5", QStringLiteral("SELECT TOP 10 PERCENT a.x, b.y FROM t"),
         QStringLiteral("SELECT TOP 10 PERCENT a.x as x,b.y as y FROM t")},
        {"ACUODBC 5", QStringLiteral("SELECT DISTINCT a.x, b.y AS z, * FROM t"),
         QStringLiteral("SELECT DISTINCT a.x as x,b.y AS z,* FROM t")},
        {"ACUODBC 5", QStringLiteral("SELECT x, t.y FROM t"), QStringLiteral("SELECT x as x,t.y as y FROM t")},
    };
    for (const Case& c : cases) {
        src->m_cDriver = QString::fromLatin1(c.driver);
        EXPECT_EQ(src->UpdateSQLSelect(c.in), c.out) << c.driver;
    }
    // With no driver the data source's name gives it.
    src->m_cDriver.clear();
    // The name is in capitals here and in mixed case in the list, so the lookup has to ignore
    // case. Column 1 of the list holds the data-source name and column 2 its driver, which then
    // selects the SQL Server form.
    src->m_cDSN = QStringLiteral("SALESDSN");
    src->m_aDataSources = xb::Array::make(1, 2);
    src->m_aDataSources->set(1, 1, Value(QStringLiteral("SalesDsn")));
    src->m_aDataSources->set(1, 2, Value(QStringLiteral("SQL Server")));
    // With a database set on the source, that name is written and not the one held by the item:
    // Other..Lines, where the earlier cases gave Sales..Lines.
    src->m_cDatabase = QStringLiteral("Other");
    EXPECT_EQ(src->UpdateSQLSelect(QStringLiteral("select * from Lines")), QStringLiteral("select * from Other..Lines"));
}

// CleanData takes no alias and works on the selected work area, so the test has to have the right
// one selected before each call. The text is cut at the first NUL; the characters behind it are
// dropped, not joined on.
TEST_F(OdbcSourceTest, CleanDataCutsTextAtNul)
{
    xb::DataSession& s = xb::currentSession();
    // The columns are one fixed-width text, one memo and one integer. Both text kinds must be cut,
    // and the integer column is there so that the walk over the fields meets one that holds no
    // text.
    s.createCursor(QStringLiteral("dirty"), {xb::FieldDef("T", 'C', 10), xb::FieldDef("M", 'M'), xb::FieldDef("N", 'I')}, 0);
    xb::WorkArea* a = s.findAlias(u"dirty");
    a->appendValues({Value(QStringLiteral("abc") + QChar(0) + QStringLiteral("de")),
                     Value(QStringLiteral("x") + QChar(0) + QStringLiteral("y"), xb::Type::Memo), Value(3)});
    a->appendValues({Value(QStringLiteral("clean")), Value(QStringLiteral("memo"), xb::Type::Memo), Value(4)});
    // Starting on the last record shows that the cleaning covers the records before the current
    // one and that it ends on record 1. The value checks that follow rely on that position.
    a->go(2);
    src->CleanData();
    EXPECT_EQ(a->recNo(), 1);
    // The fixed-width column is padded to 10 characters, hence the trim before comparing. The memo
    // has no padding and is compared as it stands.
    EXPECT_EQ(a->value(u"T").toString().trimmed(), QStringLiteral("abc"));
    EXPECT_EQ(a->value(u"M").toString(), QStringLiteral("x"));
    a->go(2);
    EXPECT_EQ(a->value(u"T").toString().trimmed(), QStringLiteral("clean"));

    // A read-only table is left as it is.
    const QString path = dir.filePath(QStringLiteral("ro.dbf"));
    // The NUL has to be written while the table is writable. It is then closed and opened again
    // read-only, so that the record to be skipped already exists.
    auto t = xb::Table::create(path, {xb::FieldDef("T", 'C', 10)});
    t->append({Value(QStringLiteral("ab") + QChar(0) + QStringLiteral("c"))});
    t->close();
    s.use(path, QStringLiteral("ro"), 0, xb::OpenMode::ReadOnly);
    s.select(u"ro");
    src->CleanData();
    EXPECT_TRUE(s.findAlias(u"ro")->value(u"T").toString().contains(QChar(0)));
}

// Saves the source's properties to its dictionary record, reopens the table and reads them into a
// second source. The rest covers the limits of the stored password: an empty one, one too long for
// the column, and one without a user name.
TEST_F(OdbcSourceTest, DRecordRoundTripWithEncipheredPassword)
{
    addDatabase(QStringLiteral("Sales"), {{"ALIASCAP", Value(QStringLiteral("ODBC"))}});
    src->m_cName = QStringLiteral("SalesDsn");
    src->m_cDescription = QStringLiteral("Sales server");
    src->m_cDatabase = QStringLiteral("salesdb");
    src->m_cDriver = QStringLiteral("PostgreSQL Unicode");
    // The surrounding blanks are there to be removed by the save: both the FORMAT column and the
    // source read back must give the bare name.
    src->m_cServer = QStringLiteral("  db.example  ");
    src->m_cOtherConnectInfo = QStringLiteral("Port=5432");
    src->m_cSpecifier = QStringLiteral("Database");
    src->m_cDSN = QStringLiteral("SalesDsn");
    src->m_cUserName = QStringLiteral("report");
    src->m_cPassword = QStringLiteral("S3cret;}{=x");
    // The save is given the alias and no record name, so the table must already stand on the
    // record to be written. The lower-case name also shows that the seek ignores case.
    ASSERT_TRUE(TWRSeekDatabaseRecord(alias, QStringLiteral("sales")));
    src->SaveDefaultProperties(alias);
    EXPECT_TRUE(src->m_cErrorMessage.isEmpty());

    // Stored through the file and read back.
    xb::currentSession().closeAll();
    // The table comes back under the same alias because meta() and the property calls find it by
    // that name. After reopening, the values come from the file and not from buffers of the first
    // use.
    xb::currentSession().use(dir.filePath(QStringLiteral("repmeta.dbf")), alias, 0);
    meta()->goTop();
    const QString stored = meta()->value(u"ALIAS2").toString().trimmed();
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains(QLatin1String("S3cret")));
    EXPECT_EQ(meta()->value(u"FORMAT").toString(), QStringLiteral("db.example"));
    EXPECT_EQ(meta()->value(u"ALIASCAP").toString().trimmed(), QStringLiteral("ODBC"));

    // A fresh source holding just the name makes sure that every value checked below was read from
    // the record. The server is the one property that differs from what was set, by its trimmed
    // blanks.
    auto back = xb::create<TWRDataSourceODBC>();
    back->m_cName = QStringLiteral("SalesDsn");
    back->GetDefaultProperties(alias);
    EXPECT_EQ(back->m_cPassword, src->m_cPassword);
    EXPECT_EQ(back->m_cUserName, QStringLiteral("report"));
    EXPECT_EQ(back->m_cDSN, QStringLiteral("SalesDsn"));
    EXPECT_EQ(back->m_cDriver, QStringLiteral("PostgreSQL Unicode"));
    EXPECT_EQ(back->m_cServer, QStringLiteral("db.example"));
    EXPECT_EQ(back->m_cOtherConnectInfo, QStringLiteral("Port=5432"));
    EXPECT_EQ(back->m_cSpecifier, QStringLiteral("Database"));
    EXPECT_EQ(back->m_cDatabase, QStringLiteral("salesdb"));
    EXPECT_EQ(back->m_cDescription, QStringLiteral("Sales server"));
    // The stored form is the program's cipher keyed with the user name.
    EXPECT_EQ(TWDecrypt(QString::fromLatin1(xb::Codec(1252).encode(stored)), QStringLiteral("report")), src->m_cPassword);

    // An empty password is stored empty; one the stored form cannot give
    // back is refused and the column keeps what it held.
    QString out;
    EXPECT_TRUE(TWRStoredPassword(QString(), QStringLiteral("u"), &out));
    EXPECT_TRUE(out.isEmpty());
    // The refusal depends on length: 61 characters are too many, while the 40 in the next case are
    // accepted. The result comes back as a bool, with the text to store in the last argument.
    EXPECT_FALSE(TWRStoredPassword(QString(61, u'a'), QStringLiteral("u"), &out));
    // Codes past 255 wrap around, so a long high-code password reads back.
    EXPECT_TRUE(TWRStoredPassword(QString(40, u'z'), QStringLiteral("zzzz"), &out));
    // Reading back needs the same user name as storing did, since it is the key. Changing the user
    // without saving the password again would make the stored text unreadable.
    EXPECT_EQ(TWRPasswordFromStored(out, QStringLiteral("zzzz")), QString(40, u'z'));
    // A password the column cannot hold keeps what the column held.
    back->m_cPassword = QString(61, u'z');
    // The table still stands on the record read before, so a save that wrote anything would show
    // in ALIAS2. The refusal is reported through the source's m_cErrorMessage.
    back->SaveDefaultProperties(alias);
    EXPECT_FALSE(back->m_cErrorMessage.isEmpty());
    EXPECT_EQ(meta()->value(u"ALIAS2").toString().trimmed(), stored);
    // Without a user name the password is still kept (under the setting's key).
    EXPECT_TRUE(TWRStoredPassword(QStringLiteral("pw"), QString(), &out));
    EXPECT_EQ(TWRPasswordFromStored(out, QString()), QStringLiteral("pw"));
}

// First searches for passwords whose cipher has a blank at an edge, then sends each of them
// through the file. Such blanks are at risk because a fixed-width column pads with blanks and
// readers trim them.
TEST_F(OdbcSourceTest, EveryPasswordRoundTripsThroughTheTableAndARefusalIsReported)
{
    addDatabase(QStringLiteral("Sales"), {{"ALIASCAP", Value(QStringLiteral("ODBC"))}});
    src->m_cName = QStringLiteral("SalesDsn");
    src->m_cUserName = QStringLiteral("report");
    // Passwords whose cipher begins or ends with a blank: the padding of
    // the column takes the one, trimming the other.
    bool first = false, last = false;
    QStringList edges;
    // Runs over the 223 single-byte codes above the blank, 0x21 to 0xFF, placing each one first
    // and then last in a short password. That gives 446 candidates, of which those with a blank at
    // either end of the cipher are kept.
    for (int code = 0x21; code <= 0xFF; ++code) {
        const QChar c = xb::cp1252Char(uchar(code));
        for (const QString& pw : {c + QStringLiteral("pw9"), QStringLiteral("pw9") + c}) {
            const QString cipher = TWEncrypt(pw, QStringLiteral("report"));
            first = first || cipher.startsWith(u' ');
            last = last || cipher.endsWith(u' ');
            if (cipher.startsWith(u' ') || cipher.endsWith(u' '))
                edges << pw;
        }
    }
    // Both kinds must have turned up. Without this check a change of cipher could leave the list
    // empty or one-sided, and the loop below would pass without testing the missing case.
    ASSERT_TRUE(first && last) << edges.join(u'|').toStdString();
    xb::DataSession& session = xb::currentSession();
    for (const QString& pw : edges) {
        SCOPED_TRACE(pw.toStdString());
        // The seek is repeated on every pass because the table was closed and reopened at the end
        // of the one before, which loses the record position.
        ASSERT_TRUE(TWRSeekDatabaseRecord(alias, QStringLiteral("sales")));
        src->m_cErrorMessage.clear();
        src->m_cPassword = pw;
        src->SaveDefaultProperties(alias);
        EXPECT_EQ(src->m_cErrorMessage, QString());
        session.closeAll();
        session.use(dir.filePath(QStringLiteral("repmeta.dbf")), alias, 0);
        meta()->goTop();
        auto back = xb::create<TWRDataSourceODBC>();
        back->m_cName = QStringLiteral("SalesDsn");
        back->GetDefaultProperties(alias);
        EXPECT_EQ(back->m_cPassword, pw);
    }
    // A password the column cannot hold: the database's save says so.
    auto dbs = xb::create<TWRDatabaseCollection>();
    // The alias tells the collection which dictionary to read, so it is set before AddItem looks
    // up Sales.
    dbs->m_cMetaDataAlias = alias;
    const Value db = dbs->AddItem(Value(QStringLiteral("Sales")));
    auto* d = qobject_cast<TWRDatabase*>(db.toObject());
    ASSERT_NE(d, nullptr);
    // The test's own source replaces the database's, so that saving the database also saves this
    // source with its overlong password. SaveItem must then answer false and carry the source's
    // reason up into the collection's message.
    d->m_oDataSource = Value(src.get());
    src->m_cPassword = QString(61, u'z');
    EXPECT_FALSE(dbs->SaveItem(db));
    EXPECT_TRUE(dbs->m_cErrorMessage.contains(QStringLiteral("cannot be stored"))) << dbs->m_cErrorMessage.toStdString();
}

// The password is placed twice, as the property and inside the free connection text, because a
// mask covering just the property would still show the second. The keyword keeps its own case:
// PWD=******** follows pwd=********.
TEST_F(OdbcSourceTest, DiagnosticTextMasksThePassword)
{
    src->m_cDriver = QStringLiteral("Other");
    src->m_cUserName = QStringLiteral("u");
    src->m_cPassword = QStringLiteral("hunter2");
    src->m_cOtherConnectInfo = QStringLiteral("PWD=hunter2");
    // The result is ignored: the attempt fails, but it builds the string that GetProperties prints
    // afterwards.
    src->Connect();
    const QString text = src->GetProperties();
    EXPECT_FALSE(text.contains(QLatin1String("hunter2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1String("<cConnString>driver=Other;uid=u;pwd=********;PWD=********</cConnString>")))
        << text.toStdString();
    // Closing tags are looked for because some of these properties are empty here, such as the
    // server and the database, and must be listed even so. The password has no element at all, not
    // even a masked one.
    for (const char* name : {"cDatabase", "cDriver", "cOtherConnectInfo", "cServer", "cSpecifier", "cUserName", "nHandle"})
        EXPECT_TRUE(text.contains(QStringLiteral("</%1>").arg(QString::fromLatin1(name)))) << name;
    EXPECT_FALSE(text.contains(QLatin1String("cPassword")));
}

TEST_F(OdbcSourceTest, AReportSelectThroughTheSqliteDriver)
{
    const QString file = dir.filePath(QStringLiteral("sales.db"));
    {
        // The data is written through a connection of its own, closed before the report's source
        // opens the file. A handle above 0 means connected, and execute answers 1 on success.
        const int h = xb::sql::connect(QStringLiteral("DRIVER=SQLite3;Database=") + file);
        ASSERT_GT(h, 0);
        ASSERT_EQ(xb::sql::execute(h, u"CREATE TABLE history (id INTEGER, ref VARCHAR(20))"), 1);
        ASSERT_EQ(xb::sql::execute(h, u"INSERT INTO history VALUES (1, 'call'), (2, 'mail')"), 1);
        xb::sql::disconnect(h);
    }
    // INPUTMASK names the driver, and the file's path is given inside connection text, after
    // Database=, not as a bare name. That is why finding the plain path in m_cDatabase later shows
    // it was taken from the completed connection string.
    addDatabase(QStringLiteral("Local"), {{"REPORTABLE", Value(true)},
                                          {"ALIASCAP", Value(QStringLiteral("ODBC"))},
                                          {"CLASS", Value(QStringLiteral("Database=") + file, xb::Type::Memo)},
                                          {"INPUTMASK", Value(QStringLiteral("SQLite3"), xb::Type::Memo)},
                                          {"LIBRARY", Value(QStringLiteral("Database"), xb::Type::Memo)}});
    // The steps build on each other: the collection is filled from the dictionary, its data
    // sources are fetched, and the main database then opens the one called Local by name.
    auto dbs = xb::create<TWRDatabaseCollection>();
    dbs->FillCollection();
    ASSERT_TRUE(dbs->GetDataSources());
    auto* db = qobject_cast<TWRDatabase*>(dbs->GetMainDatabase().toObject());
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->OpenDataSource(QStringLiteral("Local"))) << db->m_cErrorMessage.toStdString();
    EXPECT_TRUE(db->lConnected());
    // The database named by the driver's completed string.
    EXPECT_EQ(qobject_cast<TWRDataSource*>(db->m_oDataSource.toObject())->m_cDatabase, file);
    ASSERT_TRUE(db->SelectFromSingleTable(QStringLiteral("select ref from history order by id"), QStringLiteral("history"),
                                          QStringLiteral("hist")))
        << db->m_cErrorMessage.toStdString();
    xb::WorkArea* a = xb::currentSession().findAlias(u"hist");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->recordCount(), 2);
    a->goTop();
    EXPECT_EQ(a->value(u"REF").toString().trimmed(), QStringLiteral("call"));
    // A failed SELECT must leave a message and no cursor under the requested alias, so a report
    // cannot go on with an empty or half-made result.
    EXPECT_FALSE(db->SelectFromAnyTables(QStringLiteral("select nope from history"), QStringLiteral("bad")));
    EXPECT_FALSE(db->m_cErrorMessage.isEmpty());
    EXPECT_FALSE(xb::currentSession().findAlias(u"bad"));
    // A report's statement cannot change the file: the driver refuses it.
    EXPECT_FALSE(db->SelectFromAnyTables(QStringLiteral("delete from history"), QStringLiteral("gone")));
    EXPECT_TRUE(db->m_cErrorMessage.contains(QLatin1String("readonly"))) << db->m_cErrorMessage.toStdString();
    // The alias hist is already in use from the first SELECT, so this also shows that a new result
    // replaces the old one. Two rows mean the refused delete removed nothing.
    ASSERT_TRUE(db->SelectFromAnyTables(QStringLiteral("select ref from history"), QStringLiteral("hist")));
    EXPECT_EQ(xb::currentSession().findAlias(u"hist")->recordCount(), 2);
    // This connection belongs to the database object and not to src, so the Disconnect in TearDown
    // does not reach it.
    db->Release();
}

TEST_F(OdbcSourceTest, AReportSelectThroughPostgres)
{
    twtest::PgServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    {
        QList<xb::sql::ErrorRow> errors;
        // The tables are made on a separate connection, which ends with this block. The password
        // goes through quoteValue because a separator in it would otherwise break the string.
        auto c = xb::odbc::OdbcConnection::open(server.serverAttributes() + QStringLiteral(";Database=twtest;UID=tw;PWD=")
                                                    + xb::odbc::quoteValue(twtest::PgServer::password()),
                                                &errors);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->execute(u"CREATE SCHEMA crm", QStringLiteral("x"), xb::currentSession()));
        // PostgreSQL uses the user name as the database when a connection names none. The login is
        // tw, so this gives the first connect below, made with an empty database, something to
        // open.
        ASSERT_TRUE(c->execute(u"CREATE DATABASE tw", QStringLiteral("x"), xb::currentSession()));
        ASSERT_TRUE(c->execute(u"CREATE TABLE crm.contact1 (accountno varchar(20), company varchar(40), opened date)",
                               QStringLiteral("x"), xb::currentSession()));
        ASSERT_TRUE(c->execute(u"INSERT INTO crm.contact1 VALUES ('A1', 'Acme', '2024-01-02'), ('B2', 'Bolt', NULL)",
                               QStringLiteral("x"), xb::currentSession()));
    }
    usePostgres(server, QString());
    ASSERT_TRUE(src->Connect()) << src->m_cErrorMessage.toStdString();
    // This driver reports no database in its completed string.
    EXPECT_EQ(src->m_cDatabase, QString());
    // A changed database takes effect on the next connect, so the source has to be disconnected
    // and connected again.
    src->Disconnect();
    src->m_cDatabase = QStringLiteral("twtest");
    ASSERT_TRUE(src->Connect()) << src->m_cErrorMessage.toStdString();
    EXPECT_FALSE(src->m_cConnString.contains(twtest::PgServer::password()));

    auto items = xb::create<twtest::TableItems>();
    // The item has an owner but no database, so the statement is expected to change in one place:
    // contact1 becomes crm.contact1. m_cSelect then holds the statement in its rewritten form.
    items->add(QStringLiteral("contact1"), QStringLiteral("crm"), {});
    auto engine = xb::create<twtest::Engine>();
    engine->oCursorCollection = Value(items);
    src->m_oDataEngine = Value(engine);
    ASSERT_TRUE(src->SelectFromSingleTable(QStringLiteral("select accountno, company, opened from contact1 order by 1"),
                                           QStringLiteral("contact1"), QStringLiteral("crmres")))
        << src->m_cErrorMessage.toStdString();
    EXPECT_EQ(src->m_cSelect, QStringLiteral("select accountno, company, opened from crm.contact1 order by 1"));
    xb::WorkArea* a = xb::currentSession().findAlias(u"crmres");
    ASSERT_TRUE(a);
    ASSERT_EQ(a->recordCount(), 2);
    a->goTop();
    EXPECT_EQ(a->value(u"COMPANY").toString().trimmed(), QStringLiteral("Acme"));
    EXPECT_EQ(a->value(u"OPENED").toDate(), QDate(2024, 1, 2));
    a->skip();
    // The second row's date is NULL on the server. It must arrive as a null value and not as an
    // empty date, or a report could not tell the two apart.
    EXPECT_TRUE(a->value(u"OPENED").isNull());

    // A statement the server refuses: the Part's message with the reason.
    const QString bad = QStringLiteral("select nosuchcolumn from contact1");
    EXPECT_FALSE(src->SelectFromSingleTable(bad, QString(), QStringLiteral("crmbad")));
    EXPECT_TRUE(src->m_cErrorMessage.contains(QLatin1String("nosuchcolumn"))) << src->m_cErrorMessage.toStdString();
    EXPECT_FALSE(xb::currentSession().findAlias(u"crmbad"));
    src->Disconnect();

    // A wrong password: a clear message without the password, logged once.
    recorder->numbers.clear();
    // The semicolon makes this value need quoting as well. The general message is expected, not
    // the one about user name and password, because that one is chosen by the native errors 18456
    // and -902, which this driver does not give.
    src->m_cPassword = QStringLiteral("wrong;pass");
    EXPECT_FALSE(src->Connect());
    EXPECT_EQ(src->m_nHandle, 0);
    EXPECT_EQ(src->m_cErrorMessage, TWRText(QStringLiteral("ERR_CANT_CONNECT"), {TWMainWindowCaption(), QStringLiteral("CRM")}));
    EXPECT_EQ(recorder->numbers, QList<int>{1526});
    EXPECT_FALSE(src->GetProperties().contains(QLatin1String("wrong;pass")));
}

// A report's statements reach the server on a read-only connection of their
// own: a second statement after the SELECT, or a SELECT calling a function
// that deletes, fails with a clear reason and CONTACT1 keeps its rows; a
// plain report runs, and a group report reads the group rows written
// through the source's own connection just before.
TEST_F(OdbcSourceTest, AReportsStatementsCannotChangeThePostgresDatabase)
{
    twtest::PgServer server;
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    usePostgres(server, twtest::PgServer::database());
    ASSERT_TRUE(src->Connect()) << src->m_cErrorMessage.toStdString();
    // Setup runs on m_nHandle, the source's own connection, which may write. The function tidy
    // hides a DELETE behind a call, so a SELECT using it changes data although its text looks
    // harmless.
    for (const char16_t* s :
         {u"CREATE TABLE contact1 (accountno varchar(20), company varchar(40))",
          u"INSERT INTO contact1 VALUES ('A1', 'Acme'), ('B2', 'Bolt'), ('C3', 'Crane')",
          u"CREATE TABLE contgrps (userid varchar(10), accountno varchar(20))",
          u"CREATE FUNCTION tidy() RETURNS integer AS $$ BEGIN DELETE FROM contact1; RETURN 0; END $$ LANGUAGE plpgsql"})
        ASSERT_EQ(xb::sql::execute(src->m_nHandle, QString::fromUtf16(s)), 1) << QString::fromUtf16(s).toStdString();
    // The collection stays empty, so no owner is known and contact1 is sent without a schema. The
    // server finds it through its default search path.
    auto items = xb::create<twtest::TableItems>();
    auto engine = xb::create<twtest::Engine>();
    engine->oCursorCollection = Value(items);
    src->m_oDataEngine = Value(engine);
    // Counts the rows through the writable connection, independently of the one that reports use.
    // Each call replaces the cursor n, so the value is always the current count.
    const auto contacts = [&] {
        EXPECT_EQ(xb::sql::execute(src->m_nHandle, u"SELECT count(*) AS n FROM contact1", QStringLiteral("n")), 1);
        return xb::currentSession().findAlias(u"n")->value(u"N").toInt();
    };

    // The first statement may be stopped for being two statements or for writing, so either reason
    // is accepted. The count is taken after each attempt because an error alone would not prove
    // that the rows are still there.
    for (const char* select : {"select accountno from contact1; delete from contact1",
                               "select accountno from contact1 where tidy() = 0"}) {
        EXPECT_FALSE(src->SelectFromSingleTable(QString::fromLatin1(select), QStringLiteral("contact1"),
                                                QStringLiteral("crm")))
            << select;
        EXPECT_TRUE(src->m_cErrorMessage.contains(QLatin1String("read-only"))
                    || src->m_cErrorMessage.contains(QLatin1String("more than one")))
            << src->m_cErrorMessage.toStdString();
        EXPECT_EQ(contacts(), 3) << select;
    }
    // Run after the two refusals, this also shows that a failed statement does not leave the
    // report connection stuck in an aborted transaction.
    ASSERT_TRUE(src->SelectFromSingleTable(QStringLiteral("select company from contact1 order by 1"),
                                           QStringLiteral("contact1"), QStringLiteral("crm")))
        << src->m_cErrorMessage.toStdString();
    EXPECT_EQ(xb::currentSession().findAlias(u"crm")->recordCount(), 3);

    // Written on one connection and read on another, these rows are visible to the report if they
    // are committed before its SELECT starts. G1 holds A1 and C3, so the join gives two of the
    // three companies, Acme and Crane.
    ASSERT_EQ(xb::sql::execute(src->m_nHandle, u"INSERT INTO contgrps VALUES ('G1', 'A1'), ('G1', 'C3')"), 1);
    ASSERT_TRUE(src->SelectFromSingleTable(
        QStringLiteral("select c.company from contact1 c join contgrps g on g.accountno = c.accountno "
                       "where g.userid = 'G1' order by 1"),
        QStringLiteral("contact1"), QStringLiteral("grp")))
        << src->m_cErrorMessage.toStdString();
    xb::WorkArea* a = xb::currentSession().findAlias(u"grp");
    ASSERT_EQ(a->recordCount(), 2);
    a->goTop();
    EXPECT_EQ(a->value(u"COMPANY").toString().trimmed(), QStringLiteral("Acme"));
}

// A plain TEST without the dictionary fixture, since the mapping works on text alone. It has no
// TearDown, so the cleanup stands at the end of the body.
TEST(AdoStrings, ProvidersWithAnOdbcDriver)
{
    // The expected result for SQLOLEDB depends on the machine: a mapped string where FreeTDS is
    // installed, a reason for the refusal where it is not.
    const bool freeTds = xb::odbc::drivers().contains(QStringLiteral("FreeTDS"), Qt::CaseInsensitive);
    // MSDASQL wraps an ODBC string, so its Extended Properties come out without their braces. A
    // string with no provider passes through unchanged. For SQLOLEDB the names are translated:
    // Data Source to SERVER, Initial Catalog to DATABASE, User ID to UID.
    struct Case {
        QString ado;
        bool ok;
        QString odbc; // or a part of the reason
    } cases[] = {
        {QStringLiteral("Provider=MSDASQL.1;Data Source=Sales;User ID=u;Password=p;w"), true,
         QStringLiteral("DSN=Sales;UID=u;PWD=p")},
        {QStringLiteral("Provider=MSDASQL;Extended Properties={DRIVER=SQLite3;Database=/tmp/x.db}"), true,
         QStringLiteral("DRIVER=SQLite3;Database=/tmp/x.db")},
        {QStringLiteral("DSN=Sales;UID=u"), true, QStringLiteral("DSN=Sales;UID=u")},
        {QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\x.mdb"), false,
         QStringLiteral("no ODBC driver for provider Microsoft.Jet.OLEDB.4.0")},
        {QStringLiteral("Provider=SQLOLEDB;Data Source=srv;Initial Catalog=Sales;User ID=sa;Password=x"), freeTds,
         freeTds ? QStringLiteral("DRIVER=FreeTDS;SERVER=srv;DATABASE=Sales;UID=sa;PWD=x")
                 : QStringLiteral("no ODBC driver for provider SQLOLEDB")},
    };
    for (const Case& c : cases) {
        QString odbc, reason;
        EXPECT_EQ(TWRAdoToOdbc(c.ado, &odbc, &reason), c.ok) << c.ado.toStdString();
        // Accepted strings are compared by their beginning, so whatever the mapping adds at the
        // end is not fixed by this test. For refusals the expected text may stand anywhere in the
        // reason.
        if (c.ok)
            EXPECT_TRUE(odbc.startsWith(c.odbc)) << odbc.toStdString();
        else
            EXPECT_TRUE(reason.contains(c.odbc)) << reason.toStdString();
    }
    auto ado = xb::create<TWRDataSourceADO>();
    ado->m_cConnString = QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=x");
    EXPECT_FALSE(ado->Connect());
    EXPECT_TRUE(ado->m_cErrorMessage.contains(QLatin1String("no ODBC driver for provider Microsoft.Jet.OLEDB.4.0")));

    // Through MSDASQL to a real driver.
    QTemporaryDir dir;
    // The same object is used again after its failed connect, so a failure must not keep it from
    // connecting later. SQLite creates the missing file when it opens it.
    ado->m_cConnString = QStringLiteral("Provider=MSDASQL.1;Extended Properties={DRIVER=SQLite3;Database=%1}")
                             .arg(dir.filePath(QStringLiteral("ado.db")));
    ASSERT_TRUE(ado->Connect()) << ado->m_cErrorMessage.toStdString();
    EXPECT_TRUE(ado->lConnected());
    ASSERT_TRUE(ado->SelectFromAnyTables(QStringLiteral("select 42 as answer"), QStringLiteral("adores")))
        << ado->m_cErrorMessage.toStdString();
    EXPECT_EQ(xb::currentSession().findAlias(u"adores")->value(u"ANSWER").toInt(), 42);
    EXPECT_FALSE(ado->SelectFromAnyTables(QStringLiteral("select from"), QStringLiteral("adobad")));
    EXPECT_FALSE(ado->m_cErrorMessage.isEmpty());
    // dir is declared after ado and so is destroyed before it. Disconnecting here closes the
    // database file before its folder is removed.
    ado->Disconnect();
    EXPECT_FALSE(ado->lConnected());
    // The result cursors live in the shared session, not in ado, and would still be open when the
    // next test runs.
    xb::currentSession().closeAll();
}


#include "moc_enginestandin.cpp"
