// GoldMine report queries over the sample installation: the statements each
// GoldMine server receives for the virtual tables and fields, the condition
// rows left as they were, and the rows compared with an independent query
// of the same tables loaded into SQLite.
#include "tests/source/dictionaryengine.h"
#include "tests/source/goldminefixture.h"

#include "source/goldminedataengine.h"
#include "source/goldminemeta.h"

#include "platform/os/paths.h"
#include "platform/sql/connection.h"
#include "platform/table/table.h"
#include "programs/executesqlselect.h"
#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"
#include "twreports/twrmeta.h"

#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

using twtest::GoldMineFixture;
using xb::Value;

namespace {

// The GoldMine engine with every server statement recorded on its way.
class RecordingEngine : public GoldMineDataEngine {
    Q_OBJECT
public:
    // Statements in the order they were handed to a server, with a prefix for the connection.
    // run() empties the list before each report; a test that calls SelectFromSingleTable directly
    // has to clear it by hand when it makes a second call, or the earlier statements stay in
    // front.
    QStringList sent;
    bool SendStatement(const QString& tcSelect, const QString& tcCursor, int tnHandle) override
    {
        // The prefix is derived from the handle: a positive one equal to commonHandle() gives
        // "common: ", another positive one "other: ", zero or less "set: ". The entry is added
        // before the base class sends the statement, so a statement that fails is recorded too;
        // AFailedProfileFetchLeavesNoCursorsOpen depends on that.
        sent << (tnHandle > 0 && tnHandle == commonHandle() ? QStringLiteral("common: ") : tnHandle > 0 ? QStringLiteral("other: ") : QStringLiteral("set: "))
                    + tcSelect;
        return GoldMineDataEngine::SendStatement(tcSelect, tcCursor, tnHandle);
    }
    // The tests bring a dictionary of their own instead of the shipped one or
    // the saved copy.
    QString OpenMetaData() override { return TWQDataEngine::OpenMetaData(); }
};

// A table of the sample installation loaded into SQLite, every column as text
// (trimmed; null stays null), for queries written by hand.
void loadIntoSqlite(sqlite3* db, const QString& path, const QString& name)
{
    xb::TablePtr t = xb::Table::open(path);
    QStringList cols, marks;
    for (const xb::FieldDef& f : t->fields()) {
        cols << f.name;
        marks << QStringLiteral("?");
    }
    // The columns are declared without a type, so SQLite keeps the bound texts as texts. A text
    // sorts after any number in SQLite, so a hand-written query has to write cast(NUMBER1 as real)
    // > 1; without the cast the comparison would hold for "0" as well.
    const QByteArray create = ("create table " + name + " (" + cols.join(',') + ")").toUtf8();
    sqlite3_exec(db, create.constData(), nullptr, nullptr, nullptr);
    const QByteArray insert = ("insert into " + name + " values (" + marks.join(',') + ")").toUtf8();
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, insert.constData(), -1, &st, nullptr);
    // One transaction around the inserts saves SQLite a commit for each record.
    sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
    for (int r = 1; r <= t->recordCount(); ++r) {
        // Deleting a DBF record only marks it, and recordCount() still counts it. The expected
        // rows must come without such records.
        if (t->isDeleted(r))
            continue;
        for (int i = 0; i < cols.size(); ++i) {
            const Value v = t->value(r, cols[i]);
            if (v.isNull()) {
                // Null and the empty text stay different inside SQLite: the queries use coalesce
                // for the one and nullif(x, '') for the other.
                sqlite3_bind_null(st, i + 1);
                continue;
            }
            // Fifteen significant digits keep larger numbers whole: 1234567 stays "1234567", where
            // Qt's default of six digits would give "1.23457e+06". Dates pass through the last
            // branch first and are replaced just below.
            QString text = v.isLogical()   ? QString(v.toBool() ? "T" : "F")
                           : v.isNumeric() ? QString::number(v.toDouble(), 'g', 15)
                                           : v.toString().trimmed();
            // Dates become yyyyMMdd, the form cursorRows gives them, so both sides compare as
            // text. An empty date ends up as an empty text and not as null.
            if (v.type() == xb::Type::Date)
                text = v.toDate().isValid() ? v.toDate().toString("yyyyMMdd") : QString();
            const QByteArray bytes = text.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the text at once. The byte array dies at the end
            // of this loop pass, before the statement is stepped.
            sqlite3_bind_text(st, i + 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        }
        sqlite3_step(st);
        // The reset makes the statement ready for the next record. It leaves the old bindings in
        // place, which does no harm because the loop binds each column again, nulls included.
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
    sqlite3_finalize(st);
}

// Runs a hand-written query and gives its rows in the form of cursorRows, so that the two lists
// compare directly. A statement SQLite rejects gives one row with the error message, which then
// shows up in the difference a failed comparison prints.
QStringList sqliteRows(sqlite3* db, const QString& sql, bool keepOrder = false)
{
    QStringList out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK)
        return {QStringLiteral("<bad sql> ") + QString::fromUtf8(sqlite3_errmsg(db))};
    while (sqlite3_step(st) == SQLITE_ROW) {
        QStringList values;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            // A null column becomes an empty text here, so the comparison does not tell null from
            // empty. A joined row without an e-mail therefore equals a cursor row with a blank
            // one.
            values << (text ? QString::fromUtf8(text).trimmed() : QString());
        }
        out << values.join(u'|');
    }
    sqlite3_finalize(st);
    // Without an ORDER BY neither side promises an order, so both lists are sorted by default.
    // Duplicates stay, so the number of equal rows is compared as well.
    if (!keepOrder)
        out.sort();
    return out;
}

// A cursor's rows as "value|value" texts, trimmed (dates as yyyyMMdd,
// logicals as T/F), sorted unless the order is asked for.
QStringList cursorRows(const QString& alias, bool keepOrder = false)
{
    // The rows are read through the work area, which moves its record pointer and leaves it on the
    // last row. A test that needs the pointer's position must read it before this call.
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    // A missing cursor gives a marker row instead of an empty list; otherwise it would pass for a
    // query that rightly found nothing.
    if (!a)
        return {QStringLiteral("<no cursor>")};
    QStringList out;
    for (int r = 1; r <= a->table()->recordCount(); ++r) {
        a->go(r);
        QStringList values;
        // The values follow the cursor's own column order, so the hand-written query must select
        // in that order. Numbers get six significant digits, as printf('%g') gives them in the
        // SQLite queries: 90.0 becomes "90" and 1.5 stays "1.5".
        for (const xb::FieldDef& f : a->table()->fields()) {
            const Value v = a->value(f.name);
            if (v.isNull())
                values << QString();
            else if (v.isLogical())
                values << (v.toBool() ? "T" : "F");
            else if (v.type() == xb::Type::Date)
                values << (v.toDate().isValid() ? v.toDate().toString("yyyyMMdd") : QString());
            else if (v.isNumeric())
                values << QString::number(v.toDouble());
            else
                values << v.toString().trimmed();
        }
        out << values.join(u'|');
    }
    if (!keepOrder)
        out.sort();
    return out;
}

// A macro rather than a function, so that a failure is reported at the line of the test. Each
// argument is evaluated once, into a_ and e_, and the do/while makes it one statement that can
// follow an if without braces.
#define EXPECT_SAME_ROWS(actual, expected)                                                                              \
    do {                                                                                                               \
        const QStringList a_ = (actual), e_ = (expected);                                                              \
        EXPECT_TRUE(a_ == e_) << twtest::rowDifference(a_, e_);                                                                   \
    } while (false)

QStringList columnNames(const QString& alias)
{
    // Gives the column names in cursor order, or an empty list when no cursor of that name is
    // open, so a comparison with the expected names fails instead of reading through a null
    // pointer.
    xb::WorkArea* a = xb::currentSession().findAlias(alias);
    QStringList out;
    for (const xb::FieldDef& f : a ? a->table()->fields() : QList<xb::FieldDef>())
        out << f.name;
    return out;
}

} // namespace

// Gives each test an engine over the sample installation with a dictionary written for it. A
// typical test saves conditions with addCondition, builds its WHERE from sqlOf, sends the report
// with run, then compares sent() with the expected statements and the cursor with sqliteRows over
// the same tables. The condition rows, the recorded statements and open cursors last from one step
// to the next within a test, so loops clear the conditions and either close or reuse the cursor
// name.
class GoldMineQuery : public GoldMineFixture {
protected:
    void SetUp() override
    {
        // The base fixture comes first, since the steps below already use its sample paths in gm
        // and its working directory dir.
        GoldMineFixture::SetUp();
        MyConnectionMgr* m = makeConnection();
        // The contact set has to be selected before the engine is created, because the engine
        // works over the connections chosen here. A failed ASSERT ends SetUp and the test body is
        // not run.
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        const QString file = dir.filePath("repmeta.dbf");
        // The dictionary is written from the shipped text file into a DBF of the test's own, and
        // stays open under the returned alias so that rows can be added to it below.
        const QString alias = GoldMineWriteDictionary(twtest::sourceDir() + "/data/goldminemeta.tsv", file);
        ASSERT_FALSE(alias.isEmpty());
        // Tables and fields of the test's own beside those the shipped
        // dictionary declares.
        auto declared = [&](const QString& type, const QString& name) {
            // Looks through the dictionary for a row of this kind, "C" for a table and "F" for a
            // field. The texts are trimmed because DBF character fields come padded with blanks.
            // The scan also sees the rows added a moment ago.
            xb::WorkArea* a = xb::currentSession().findAlias(alias);
            for (int r = 1; r <= a->table()->recordCount(); ++r)
                if (a->table()->value(r, u"RECTYPE").toString().trimmed() == type
                    && a->table()->value(r, u"OBJECTNAME").toString().trimmed() == name)
                    return true;
            return false;
        };
        // Adds a table row unless the dictionary has one, as a second row of the same name would
        // make the lookup ambiguous. Without a caption the name serves as one, and USER stays
        // empty unless given.
        auto table = [&](const QString& name, const QString& user = QString(), const QString& caption = QString()) {
            if (declared("C", name))
                return;
            twtest::addDictionaryField(alias, name,
                                       {{"RECTYPE", Value("C")}, {"ALIAS", Value(name)}, {"FIELDEXPR", Value(QString())},
                                        {"CAPTION", Value(caption.isEmpty() ? name : caption)}, {"USER", Value(user)}});
        };
        for (const char* t : {"SALESHIST", "SALES", "QUOTA", "CAL", "MAILBOX", "ALERTS", "TRACKS", "CALHIST", "USERLOG"})
            table(QString::fromLatin1(t));
        // The USER text turns into the record type restriction of the OPMGR rows: "O,P" gives
        // RECTYPE in ('O','P') and "O" gives RECTYPE = 'O'. OPOTHER has none and is read as a
        // table of its own name.
        table("OPCOMP", "O,P");
        table("OPONE", "O");
        table("OPOTHER");
        // Two sources for the profile name. "Phone Numbers" is passed as USER here, while XXQUOTE
        // on the next line has an empty USER and a caption. The expected statements compare
        // CONTSUPP.CONTACT with USER in the first case and with the caption in the second, its
        // apostrophes doubled.
        table("XXPHONES", "Phone Numbers");
        table("XXQUOTE", QString(), "O'Neil's Rates");
        // The virtual fields the tests select or filter on. A field the shipped dictionary
        // declares keeps its own row; the others get a row with a length of 40, the length
        // addCondition uses too.
        for (const char* f : {"CONTACT1.EMAIL", "CONTACT1.MERGEEMAIL", "CONTACT1.MAINEMAIL", "CONTACT1.WEBSITE",
                              "CONTACT1.MAINWEB", "CONTACT1.DETAIL", "CONTACT1.REFERENCE", "CONTACT1.DETDATE",
                              "CONTACT1.REFREFERENCE", "CONTACT1.REFFLAG3", "CONTACT1.REFEMAIL", "CONTACT1.ZIP",
                              "CONTSUPP.CONTEMAIL", "CONTSUPP.RECID", "CONTSUPP.RECTYPE", "MAINCONT.COMPANY",
                              "MAINCONT.CONTACT", "MAINCONT.CONTTYPE", "MAINCONT.EMAIL", "MAINCONT.PHONE",
                              "MAINCONT.ADDRESS1"})
            if (!declared("F", QString::fromLatin1(f)))
                twtest::addDictionaryField(alias, QString::fromLatin1(f), {{"FIELDLEN", Value(40.0)}});
        // The engine is given the dictionary as a file path and opens it itself, so the work area
        // used for writing is closed first.
        xb::currentSession().closeAlias(alias);

        engine = xb::create<RecordingEngine>();
        // The path must be set before Init and CheckMetaData, which work with the dictionary. The
        // OpenMetaData override in RecordingEngine keeps the shipped one or a saved copy from
        // taking its place.
        engine->m_cMetaDataTable = file;
        // The dictionary and its collections; GoldMine's own connections
        // stand for the data sources.
        engine->Init();
        engine->CheckUtility();
        engine->CheckMetaData();
        ASSERT_TRUE(engine->SetCollectionProperties());
        // addCondition, sqlOf and run go through query() without a check, so a missing query
        // object has to stop the test here.
        ASSERT_NE(engine->query(), nullptr);
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even when an ASSERT ended SetUp early, and the engine may not
        // exist then. It is released and dropped before the base fixture takes down the
        // installation it works on.
        if (engine)
            engine->Release();
        engine = {};
        GoldMineFixture::TearDown();
    }

    // A condition row as the filter dialog saves it.
    void addCondition(const QString& field, const QString& op, const Value& value, const QString& connection = QString(),
                      bool askAtRuntime = false)
    {
        // Builds the condition from its parts and saves it as the next condition row. The
        // connection is the text that joins it to the row before, blanks included (" and ", " or
        // "); the first row has none. With askAtRuntime the value given is a placeholder until
        // ResolveAskAtRuntime supplies the real one.
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = field;
        c->m_cFieldExpr = field;
        // The type follows the value, so Value(1) makes a numeric condition whose SQL has an
        // unquoted number, and a text makes a character condition with a quoted literal.
        c->m_cFieldType = value.isNumeric() ? "N" : "C";
        c->m_nFieldLen = 40;
        c->m_cFieldDesc = field;
        c->m_cConnection = connection;
        c->setOperatorClass(op);
        c->setValues({value});
        c->m_lLocalData = false;
        c->m_lAskAtRuntime = askAtRuntime;
        // CalcCondition comes after the operator and the values, from which it works out the
        // condition, and before SaveCondition, so that the saved row carries the finished SQL that
        // sqlOf reads back.
        c->CalcCondition();
        engine->query()->SaveCondition(Value(xb::ObjectRef(c)));
    }
    // The SQL text of a condition row, taken from column 7. Rows count from 1 in the order of the
    // addCondition calls since the last Clear(). Field names in it carry their table, so tests
    // that call SelectFromSingleTable remove the prefix.
    QString sqlOf(int row) { return engine->query()->aQuery()->get(row, 7).toString(); }

    // Runs a report statement; the condition rows must come back unchanged.
    bool run(const QString& select, const QString& cursor = "RESULT")
    {
        // A copy, not the array itself: the engine works on the live rows, and comparing those
        // with themselves would hide a change.
        const xb::ArrayPtr before = engine->query()->aQuery()->clone();
        engine->sent.clear();
        // The result is returned without an assertion because some tests expect false: besides a
        // failed statement, a report that finds no rows gives false too.
        const bool ok = engine->ExecuteSQLSelect(select, cursor);
        const xb::ArrayPtr after = engine->query()->aQuery();
        EXPECT_EQ(before->rows(), after->rows()) << select.toStdString();
        // The loop stops at the shorter of the two arrays, so a changed row count is reported once
        // above and does not lead to reading past the end.
        for (int r = 1; r <= before->rows() && r <= after->rows(); ++r)
            for (int c = 1; c <= before->cols(); ++c)
                EXPECT_EQ(before->get(r, c).toString(), after->get(r, c).toString())
                    << select.toStdString() << " row " << r << " column " << c;
        return ok;
    }
    // The recorded statements with runs of blanks reduced to one and the ends trimmed, so that
    // expectations do not depend on how the engine spaces a statement. An expected text built from
    // sqlOf needs simplified() as well to match.
    QStringList sent()
    {
        QStringList out;
        for (const QString& s : engine->sent)
            out << s.simplified();
        return out;
    }

    // The sample's contact set in SQLite.
    sqlite3* sqlite()
    {
        // The tables are loaded on first use and kept for the rest of the test, so tests that
        // compare statements alone skip the work. Changes made to the DBF files after that first
        // call do not show in SQLite.
        if (!db) {
            sqlite3_open(":memory:", &db);
            for (const char* t : {"CONTACT1", "CONTSUPP", "CONTHIST"})
                loadIntoSqlite(db, xb::findFileNoCase(gm.fullSetDir, QString::fromLatin1(t) + ".DBF"), QString::fromLatin1(t));
            // CAL lies in the common directory, whereas the three tables above belong to the
            // contact set. The file search ignores case because the names on disk may be written
            // either way.
            loadIntoSqlite(db, xb::findFileNoCase(gm.commonDir, "CAL.DBF"), "CAL");
        }
        return db;
    }
    ~GoldMineQuery() override
    {
        // The database exists only if the test called sqlite(). It is closed here and not in
        // TearDown; GoogleTest makes a new fixture object for each test, so nothing is carried
        // over.
        if (db)
            sqlite3_close(db);
    }

    xb::Ref<RecordingEngine> engine;
    sqlite3* db = nullptr;
};

TEST_F(GoldMineQuery, VirtualTablesReachTheirRealTablesAndConnections)
{
    // table is the virtual name the dictionary lookup starts from, select the statement with bare
    // field names, and sent what must reach the server. A caller's WHERE is put in brackets before
    // the table's own restriction is and-ed to it: with "A or B" and restriction R, "A or B and R"
    // would let rows of other kinds through by way of A.
    struct Case {
        QString table, select;
        QStringList sent;
    } cases[] = {
        {"SALESHIST", "select REF from SALESHIST", {"set: select REF from CONTHIST where CONTHIST.RECTYPE like 'S%'"}},
        {"SALESHIST", "select REF from SALESHIST where REF = 'SALES CALL'",
         {"set: select REF from CONTHIST where (REF = 'SALES CALL') and CONTHIST.RECTYPE like 'S%'"}},
        {"OPCOMP", "select COMPANY from OPCOMP where NAME = 'OPCOMP'",
         {"common: select COMPANY from OPMGR where (NAME = 'OPCOMP') and OPMGR.RECTYPE in ('O','P')"}},
        {"OPONE", "select COMPANY from OPONE", {"common: select COMPANY from OPMGR where OPMGR.RECTYPE = 'O'"}},
        {"OPOTHER", "select COMPANY from OPOTHER", {"common: select COMPANY from OPOTHER"}},
        {"OPPROJ", "select COMPANY from OPPROJ", {"common: select COMPANY from OPMGR where OPMGR.RECTYPE = 'P'"}},
        {"CAL", "select REF from CAL", {"common: select REF from CAL"}},
        {"CAL", "select REF from CAL where REF = ' from '", {"common: select * from CAL"}},
        {"SALES", "select REF from SALES where REF = 'SALES CALL'", {"common: select * from CAL"}},
        {"QUOTA", "select REF from QUOTA", {"common: select * from CAL"}},
        {"XXPHONES", "select CONTSUPREF from XXPHONES",
         {"set: select CONTSUPREF from CONTSUPP where CONTSUPP.RECTYPE = 'P' and CONTSUPP.CONTACT = 'Phone Numbers'"}},
        {"XXQUOTE", "select CONTSUPREF from XXQUOTE where CONTSUPREF = 'XX2 LTD'",
         {"set: select CONTSUPREF from CONTSUPP where (CONTSUPREF = 'XX2 LTD') and CONTSUPP.RECTYPE = 'P' and "
          "CONTSUPP.CONTACT = 'O''Neil''s Rates'"}},
        {"ALERTS", "select NOTES from ALERTS", {"set: select NOTES from CONTSUPP where CONTSUPP.RECTYPE = 'A'"}},
        {"TRACKS", "select NOTES from TRACKS", {"set: select NOTES from CONTSUPP where CONTSUPP.RECTYPE = 'E'"}},
        {"MAILBOX", "select FOLDER from MAILBOX",
         {"common: select FOLDER from MAILBOX where left(MAILBOX.FOLDER, 8) not in ('X-GM-FOL', 'X-GM-ICA', 'X-GM-SUB', "
          "'X-GM-TEM', 'X-GM-PRO', 'X-GM-RUL')"}},
        {"USERLOG", "select USERID from USERLOG", {"common: select USERID from USERLOG"}},
        {"CONTACT1", "select COMPANY from CONTACT1", {"set: select COMPANY from CONTACT1"}},
    };
    for (const Case& c : cases) {
        engine->sent.clear();
        // Only the statements count here; neither the result nor the rows are looked at, since a
        // case may well find none. Several cases carry a table name or " from " inside a literal,
        // which must arrive untouched. CAL with a WHERE, SALES and QUOTA are fetched whole and
        // filtered afterwards.
        engine->SelectFromSingleTable(c.select, c.table, "ONE");
        EXPECT_EQ(sent(), c.sent) << c.select.toStdString();
        xb::currentSession().closeAlias(u"ONE");
    }
}

TEST_F(GoldMineQuery, EveryFieldTheShippedDictionaryOffersRuns)
{
    // Each table's reportable fields in one statement, as a report of them
    // all sends it (the QuoteWerks tables need their own database).
    QFile f(twtest::sourceDir() + "/data/goldminemeta.tsv");
    // Text mode turns CR LF into a plain line feed, so the last cell of a line does not end in a
    // carriage return.
    ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Text));
    QStringList header;
    QMap<QString, QStringList> byTable;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(u'\n')) {
        if (line.startsWith(u'#') || line.trimmed().isEmpty())
            continue;
        const QStringList cells = line.split(u'\t');
        // The first line that is neither blank nor a comment names the columns; the lines after it
        // are data.
        if (header.isEmpty()) {
            header = cells;
            continue;
        }
        // Cells are found by column name, so the order of columns in the text file may change. An
        // unknown name gives index -1, for which value() returns an empty text; no field would be
        // collected then, and the count check after the loop fails.
        const auto cell = [&](const char* name) { return cells.value(int(header.indexOf(QString::fromLatin1(name)))); };
        // OBJECTNAME already holds table and field, as in CONTACT1.EMAIL, so the collected names
        // can be joined into a select list as they are.
        if (cell("RECTYPE") == u"F" && cell("REPORTABLE") == u"T" && !cell("ALIAS").startsWith(u"DOCUMENT"))
            byTable[cell("ALIAS")] << cell("OBJECTNAME");
    }
    // Guards the loop below, which would pass without running a single report if the file were
    // read wrongly.
    EXPECT_GT(byTable.size(), 15);
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it) {
        engine->query()->Clear();
        const QString select = "select " + it.value().join(u',') + " from " + it.key();
        EXPECT_TRUE(run(select)) << select.toStdString() << "\n" << engine->m_cErrorMessage.toStdString();
        xb::currentSession().closeAlias(u"RESULT");
    }
}

TEST_F(GoldMineQuery, QuoteWerksTablesWithoutTheirDatabaseFailOnceAndForAll)
{
    // The second call starts with the negative handle the first one left. It has to fail in the
    // same way, with no statement sent and no cursor opened.
    for (int call = 0; call < 2; ++call) {
        EXPECT_FALSE(engine->SelectFromSingleTable("select DOCNO from DOCUMENTHEADERS", "DOCUMENTHEADERS", "ONE"));
        EXPECT_LT(engine->m_nQuoteWerksHandle, 0);
    }
    EXPECT_TRUE(engine->sent.isEmpty());
    EXPECT_FALSE(xb::currentSession().findAlias(u"ONE"));
}

TEST_F(GoldMineQuery, CalendarKindsWithTheDBaseDriverAreFilteredLocally)
{
    // The same rows as the server restriction over CAL gives.
    const struct {
        // The restriction is written for SQLite and repeats what the engine does locally. A quota
        // row needs both tests: RECTYPE beginning with Q and ACCOUNTNO beginning with QS.
        QString table, restriction;
    } cases[] = {{"SALES", "RECTYPE like 'S%'"}, {"QUOTA", "RECTYPE like 'Q%' and ACCOUNTNO like 'QS%'"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(engine->SelectFromSingleTable("select RECTYPE,ACCOUNTNO from " + c.table, c.table, "ONE"));
        SCOPED_TRACE(c.table.toStdString());
        EXPECT_SAME_ROWS(cursorRows("ONE"), sqliteRows(sqlite(), "select RECTYPE, ACCOUNTNO from CAL where " + c.restriction));
        // TEMP is a work cursor name; one left open would be in the way of later queries of the
        // session.
        EXPECT_FALSE(xb::currentSession().findAlias(u"TEMP"));
    }
}

TEST_F(GoldMineQuery, MainContactsAndAdditionalContactsTogether)
{
    ASSERT_TRUE(engine->SelectFromSingleTable("select CONTTYPE,CONTACT,COMPANY,ADDRESS1,PHONE from MAINCONT", "MAINCONT",
                                              "ONE"));
    // CONTTYPE is in neither statement because the engine fills it in, "Contacts" or "Main".
    // CONTSUPP is not asked for COMPANY either; that comes from the primary contact through
    // ACCOUNTNO, which both statements fetch as a key and which is gone from the final columns.
    EXPECT_EQ(sent(), QStringList({"set: select CONTACT,COMPANY,ADDRESS1,PHONE1 as PHONE,ACCOUNTNO from CONTACT1",
                                   "set: select CONTACT,ADDRESS1,PHONE,ACCOUNTNO from CONTSUPP where CONTSUPP.RECTYPE = 'C'"}));
    EXPECT_EQ(columnNames("ONE"), QStringList({"CONTTYPE", "CONTACT", "COMPANY", "ADDRESS1", "PHONE"}));
    // Additional contacts first, with the primary contact's company and,
    // without their own, its address and phone.
    const QStringList rows = cursorRows("ONE", true);
    // nullif turns a blank address or phone into null, so that coalesce goes on to the primary
    // contact's value. union all keeps equal rows, as the combined cursor does.
    const QStringList expected = sqliteRows(
        sqlite(),
        "select 'Contacts', s.CONTACT, c.COMPANY, coalesce(nullif(s.ADDRESS1, ''), c.ADDRESS1), "
        "coalesce(nullif(s.PHONE, ''), c.PHONE1) from CONTSUPP s join CONTACT1 c on c.ACCOUNTNO = s.ACCOUNTNO "
        "where s.RECTYPE = 'C' union all select 'Main', CONTACT, COMPANY, ADDRESS1, PHONE1 from CONTACT1");
    // A sorted copy serves the comparison of contents; rows itself keeps the cursor order for the
    // loop at the end.
    QStringList sorted = rows;
    sorted.sort();
    EXPECT_SAME_ROWS(sorted, expected);
    const int additional = int(sqliteRows(sqlite(), "select 1 from CONTSUPP where RECTYPE = 'C'").size());
    ASSERT_GT(additional, 0);
    // The comparison of two booleans works both ways: with 3 additional contacts, rows 0 to 2 must
    // begin with "Contacts|" and no later row may.
    for (int i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].startsWith("Contacts|"), i < additional) << rows[i].toStdString();
}

TEST_F(GoldMineQuery, MainContactConditionsApplyToBothParts)
{
    // A company filter keeps the additional contacts of that company; an
    // e-mail filter applies after the e-mail rows are joined.
    const QString company = "O'Brien & Sons Plumbing";
    addCondition("MAINCONT.COMPANY", "TWOperatorEquals", Value(company));
    const QString where = sqlOf(1);
    ASSERT_TRUE(where.contains("O''Brien")) << where.toStdString();
    // SelectFromSingleTable takes bare field names, so the table prefix is removed. The
    // QString(...) copy is needed because remove() changes the text in place and where is const.
    ASSERT_TRUE(engine->SelectFromSingleTable("select CONTACT,COMPANY,EMAIL from MAINCONT where "
                                                  + QString(where).remove("MAINCONT."),
                                              "MAINCONT", "ONE"))
        << engine->m_cErrorMessage.toStdString();
    const QStringList rows = cursorRows("ONE");
    // An e-mail address is stored in two pieces, CONTSUPREF and ADDRESS1, which are joined again
    // here. An additional contact owns the e-mail rows whose LINKACCT is its RECID; a primary
    // contact owns those with its ACCOUNTNO and an empty LINKACCT. The left joins keep contacts
    // without an e-mail, and a contact with two addresses gives two rows.
    const QStringList expected = sqliteRows(
        sqlite(),
        "select s.CONTACT, c.COMPANY, coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '') from CONTSUPP s "
        "join CONTACT1 c on c.ACCOUNTNO = s.ACCOUNTNO left join CONTSUPP e on e.RECTYPE = 'P' and "
        "e.CONTACT = 'E-mail Address' and e.LINKACCT = s.RECID where s.RECTYPE = 'C' and c.COMPANY = 'O''Brien & Sons Plumbing' "
        "union all select c.CONTACT, c.COMPANY, coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '') from CONTACT1 c "
        "left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P' and e.CONTACT = 'E-mail Address' "
        "and coalesce(e.LINKACCT, '') = '' where c.COMPANY = 'O''Brien & Sons Plumbing'");
    EXPECT_SAME_ROWS(rows, expected);
    EXPECT_GT(rows.size(), 2);

    // An e-mail condition applies to both parts after they are combined.
    engine->query()->Clear();
    // After Clear() this condition is row 1 again. A contact without an e-mail cannot contain the
    // text, so inner joins are enough in the expected query.
    addCondition("MAINCONT.EMAIL", "TWOperatorContains", Value("accounts-payable"));
    ASSERT_TRUE(engine->SelectFromSingleTable("select CONTACT,EMAIL from MAINCONT where "
                                                  + QString(sqlOf(1)).remove("MAINCONT."),
                                              "MAINCONT", "ONE"));
    EXPECT_SAME_ROWS(cursorRows("ONE"),
                     sqliteRows(sqlite(), "select s.CONTACT, e.CONTSUPREF || coalesce(e.ADDRESS1, '') from CONTSUPP s "
                                          "join CONTSUPP e on e.RECTYPE = 'P' and e.CONTACT = 'E-mail Address' and "
                                          "e.LINKACCT = s.RECID where s.RECTYPE = 'C' and "
                                          "instr(e.CONTSUPREF || coalesce(e.ADDRESS1, ''), 'accounts-payable') > 0 "
                                          "union all select c.CONTACT, e.CONTSUPREF || coalesce(e.ADDRESS1, '') "
                                          "from CONTACT1 c join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and "
                                          "e.RECTYPE = 'P' and e.CONTACT = 'E-mail Address' and "
                                          "coalesce(e.LINKACCT, '') = '' where "
                                          "instr(e.CONTSUPREF || coalesce(e.ADDRESS1, ''), 'accounts-payable') > 0"));
}

TEST_F(GoldMineQuery, HistoryAndPendingActivitiesTogether)
{
    ASSERT_TRUE(engine->SelectFromSingleTable("select TYPE,RECTYPE,NUMBER1,DURATION,REF from CALHIST", "CALHIST", "ONE"));
    // CONTHIST is not asked for NUMBER1: the history value is worked out from DURATION. The
    // pending activities are fetched first although the history rows lead in the result.
    EXPECT_EQ(sent(), QStringList({"common: select 'P' as TYPE,RECTYPE,NUMBER1,DURATION,REF from CAL",
                                   "set: select 'H' as TYPE,SRECTYPE as RECTYPE,DURATION,REF from CONTHIST"}));
    // History durations are texts: "01:30" is NUMBER1 1 and 90 minutes,
    // "2" is 2 and 120, a sales row has no minutes.
    ASSERT_FALSE(sqliteRows(sqlite(), "select 1 from CONTHIST where DURATION like '%:%'").isEmpty());
    // How the query treats "01:30": cast as real reads the leading number and gives 1 for NUMBER1;
    // the hours give 1 * 60 and the two characters from position 4 give 30, together 90. For "2"
    // there is no colon, so NUMBER1 is 2 and the minutes are 2 * 60 = 120.
    EXPECT_SAME_ROWS(
        cursorRows("ONE"),
        sqliteRows(sqlite(),
                   "select 'H', SRECTYPE, printf('%g', cast(DURATION as real)), "
                   "printf('%g', case when DURATION = '' or SRECTYPE = 'S' then 0 when instr(DURATION, ':') > 0 then "
                   "cast(DURATION as integer) * 60 + cast(substr(DURATION, 4, 2) as integer) else cast(DURATION as real) * 60 end), "
                   "REF from CONTHIST union all select 'P', RECTYPE, printf('%g', cast(NUMBER1 as real)), "
                   "printf('%g', cast(DURATION as real)), REF from CAL"));
    // The history rows come first.
    const QStringList ordered = cursorRows("ONE", true);
    // first() and last() need at least one row, hence the ASSERT before them.
    ASSERT_FALSE(ordered.isEmpty());
    EXPECT_TRUE(ordered.first().startsWith("H|"));
    EXPECT_TRUE(ordered.last().startsWith("P|"));
}

TEST_F(GoldMineQuery, HistoryCompanyIsTheNameInTheReference)
{
    ASSERT_TRUE(engine->SelectFromSingleTable("select TYPE,COMPANY from CALHIST", "CALHIST", "ONE"));
    // COMPANY itself is not requested from CONTHIST; REF is fetched in its place, because the name
    // is cut out of it.
    EXPECT_EQ(sent().last(), "set: select 'H' as TYPE,REF,SRECTYPE as RECTYPE from CONTHIST");
    // History rows: the name after "(OC:" in REF; pending rows: CAL's COMPANY.
    EXPECT_EQ(columnNames("ONE"), QStringList({"TYPE", "REF", "COMPANY", "RECTYPE"}));
    // REF and RECTYPE stay in the cursor as helper columns, so sections 0 and 2 pick TYPE and
    // COMPANY out of TYPE|REF|COMPANY|RECTYPE. The shortened rows are sorted again, as the cut
    // changes their order.
    QStringList rows;
    for (const QString& r : cursorRows("ONE"))
        rows << r.section('|', 0, 0) + '|' + r.section('|', 2, 2);
    rows.sort();
    // For REF "(OC: Acme Ltd)" instr gives 1, the text from position 5 is " Acme Ltd)", trimming
    // leaves "Acme Ltd)" and rtrim takes the bracket off. A REF without the marker gives an empty
    // name.
    EXPECT_SAME_ROWS(rows, sqliteRows(sqlite(), "select 'H', case when instr(REF, '(OC:') > 0 then "
                                                "trim(rtrim(trim(substr(REF, instr(REF, '(OC:') + 4)), ')')) else '' end "
                                                "from CONTHIST union all select 'P', COMPANY from CAL"));
    // At least one history row must have a name, or the comparison would prove nothing about
    // cutting it out.
    EXPECT_TRUE(rows.filter(QRegularExpression("^H\\|.+")).size() > 0);
}

TEST_F(GoldMineQuery, CalendarConditionsWithTheDBaseDriver)
{
    addCondition("CAL.USERID", "TWOperatorEquals", Value("MASTER"));
    addCondition("CAL.REF", "TWOperatorContains", Value("O'Brien"), " or ");
    const QString where = QString(sqlOf(1) + " or " + sqlOf(2)).remove("CAL.");
    ASSERT_TRUE(engine->SelectFromSingleTable("select USERID,REF from CAL where " + where, "CAL", "ONE"))
        << engine->m_cErrorMessage.toStdString();
    // The conditions do not appear in the statement: CAL comes whole and the filter runs over the
    // fetched rows.
    EXPECT_EQ(sent(), QStringList({"common: select * from CAL"}));
    const QStringList rows = cursorRows("ONE");
    EXPECT_SAME_ROWS(rows, sqliteRows(sqlite(), "select USERID, REF from CAL where USERID = 'MASTER' or "
                                                "instr(REF, 'O''Brien') > 0"));
    EXPECT_FALSE(rows.isEmpty());
}

TEST_F(GoldMineQuery, HistoryConditionsOnNumbersAreAppliedAfterTheConversion)
{
    // And-ed: the other conditions go to the server, the numbers after.
    addCondition("CALHIST.NUMBER1", "TWOperatorGreater", Value(1));
    addCondition("CALHIST.REF", "TWOperatorContains", Value("call"), " and ");
    QString where = QString(sqlOf(1) + " and " + sqlOf(2)).remove("CALHIST.");
    ASSERT_TRUE(engine->SelectFromSingleTable("select TYPE,NUMBER1,REF from CALHIST where " + where, "CALHIST", "ONE"));
    // Entry 0 is the CAL statement and entry 1 the CONTHIST one. The size is asserted because the
    // next line reads entry 1.
    ASSERT_EQ(engine->sent.size(), 2);
    EXPECT_EQ(sent()[1], "set: select 'H' as TYPE,DURATION,REF,SRECTYPE as RECTYPE from CONTHIST where "
                             + QString(sqlOf(2)).remove("CALHIST.").simplified());
    ASSERT_GT(cursorRows("ONE").size(), 1);
    // The fourth column is the RECTYPE helper that the history statement fetches; it stays in the
    // cursor and is blank for the pending rows.
    EXPECT_SAME_ROWS(cursorRows("ONE"),
                     sqliteRows(sqlite(), "select 'H', printf('%g', cast(DURATION as real)), REF, SRECTYPE from CONTHIST "
                                          "where instr(REF, 'call') > 0 and cast(DURATION as real) > 1 union all "
                                          "select 'P', printf('%g', cast(NUMBER1 as real)), REF, '' from CAL "
                                          "where cast(NUMBER1 as real) > 1 and instr(REF, 'call') > 0"));
    engine->query()->Clear();
    // SelectFromSingleTable does not empty the record as run() does, and the size check further
    // down counts from zero.
    engine->sent.clear();

    // With OR, a history row with DURATION "2" and a REF without "call" belongs to the result
    // through its number. Sending the REF condition to the server would lose it, so CONTHIST is
    // read without a WHERE.
    addCondition("CALHIST.NUMBER1", "TWOperatorGreater", Value(1));
    addCondition("CALHIST.REF", "TWOperatorContains", Value("call"), " or ");
    where = QString(sqlOf(1) + " or " + sqlOf(2)).remove("CALHIST.");
    ASSERT_TRUE(engine->SelectFromSingleTable("select TYPE,NUMBER1,REF from CALHIST where " + where, "CALHIST", "ONE"))
        << engine->m_cErrorMessage.toStdString();
    ASSERT_EQ(engine->sent.size(), 2);
    // The numbers are texts in CONTHIST: or-ed with them, the conditions
    // all apply after the conversion.
    EXPECT_EQ(sent()[1], "set: select 'H' as TYPE,DURATION,REF,SRECTYPE as RECTYPE from CONTHIST");
    EXPECT_SAME_ROWS(cursorRows("ONE"),
                     sqliteRows(sqlite(), "select 'H', printf('%g', cast(DURATION as real)), REF, SRECTYPE from CONTHIST "
                                          "where instr(REF, 'call') > 0 or cast(DURATION as real) > 1 union all "
                                          "select 'P', printf('%g', cast(NUMBER1 as real)), REF, '' from CAL "
                                          "where cast(NUMBER1 as real) > 1 or instr(REF, 'call') > 0"));
}

TEST_F(GoldMineQuery, ContactListWithEmailAddresses)
{
    // The order by is part of the report but not of the statements below. The rows are compared
    // sorted here; DistinctAndOrderApplyToTheFinalRows checks the order itself.
    ASSERT_TRUE(run("select CONTACT1.COMPANY,CONTACT1.EMAIL from CONTACT1 order by 2"));
    // The profile rows come with the columns the e-mail join reads only.
    EXPECT_EQ(sent(), QStringList({"set: select COMPANY,ACCOUNTNO from CONTACT1",
                                   "set: select ACCOUNTNO,RECTYPE,CONTACT,CONTSUPREF,LINKACCT,ADDRESS1 from CONTSUPP "
                                   "where RECTYPE='P'"}));
    EXPECT_EQ(columnNames("RESULT"), QStringList({"COMPANY", "EMAIL"}));
    // The left join keeps contacts without an e-mail, with a blank in that column, and rows linked
    // to an additional contact are left out by the LINKACCT test.
    EXPECT_SAME_ROWS(cursorRows("RESULT"),
              sqliteRows(sqlite(), "select c.COMPANY, coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '') from CONTACT1 c "
                                   "left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P' and "
                                   "upper(e.CONTACT) = 'E-MAIL ADDRESS' and coalesce(e.LINKACCT, '') = ''"));
    // These are names of the engine's work cursors for the join; after the report RESULT alone may
    // remain.
    for (const char* gone : {"XCONTSUPP", "XJOIN", "TEMPCURS", "TEMP"})
        EXPECT_FALSE(xb::currentSession().findAlias(QString::fromLatin1(gone)));
}

TEST_F(GoldMineQuery, DistinctAndOrderApplyToTheFinalRows)
{
    // The server gets no ORDER BY; the column numbers order the caller's
    // columns after the joins.
    ASSERT_TRUE(run("select distinct CONTACT1.STATE,CONTACT1.WEBSITE from CONTACT1 order by 2,1"));
    EXPECT_EQ(sent().first(), "set: select STATE,ACCOUNTNO from CONTACT1");
    // The rows are distinct and ordered by both of their columns, so just one order is right and
    // the lists can be compared unsorted. The web address is CONTSUPREF, or NOTES where that is
    // blank.
    EXPECT_EQ(cursorRows("RESULT", true),
              sqliteRows(sqlite(),
                         "select distinct c.STATE, coalesce(nullif(w.CONTSUPREF, ''), w.NOTES, '') as W from CONTACT1 c "
                         "left join CONTSUPP w on w.ACCOUNTNO = c.ACCOUNTNO and w.RECTYPE = 'P' and "
                         "upper(w.CONTACT) = 'WEB SITE' order by 2, 1",
                         true));
}

TEST_F(GoldMineQuery, EmailSelectedWithTheAccountNumberGetsNoSecondKey)
{
    // ACCOUNTNO is the join key as well as a column of the report. It must be fetched once and
    // kept at the end, whereas a key the engine added for itself is removed, as in
    // ContactListWithEmailAddresses.
    ASSERT_TRUE(run("select CONTACT1.ACCOUNTNO,CONTACT1.EMAIL from CONTACT1"));
    EXPECT_EQ(sent().first(), "set: select ACCOUNTNO from CONTACT1");
    EXPECT_EQ(columnNames("RESULT"), QStringList({"ACCOUNTNO", "EMAIL"}));
}

TEST_F(GoldMineQuery, ConditionsOnVirtualFieldsApplyToTheJoinedRows)
{
    // The values hold the names of tables, fields and keywords: only the
    // identifiers of the statement change.
    const struct {
        QString field;
        Value value;
    } values[] = {{"CONTACT1.COMPANY", Value("O'Brien & Sons Plumbing")},
                  {"CONTACT1.COMPANY", Value("SALES CALL")},
                  {"CONTACT1.COMPANY", Value(" from ")},
                  {"CONTACT1.COMPANY", Value("XX2 LTD")}};
    for (const auto& v : values) {
        engine->query()->Clear();
        addCondition(v.field, "TWOperatorEquals", v.value);
        addCondition("CONTACT1.EMAIL", "TWOperatorContains", Value("@"), " and ");
        const QString where = sqlOf(1) + " and " + sqlOf(2);
        // The e-mail condition forces the join with CONTSUPP, so the company value passes through
        // the whole statement rewriting on its way.
        const bool ok = run("select CONTACT1.COMPANY from CONTACT1 where " + where);
        ASSERT_FALSE(engine->sent.isEmpty());
        // Only the company condition goes to the server, without its table prefix. The expected
        // text is simplified because sent() simplifies as well.
        EXPECT_EQ(sent().first(), ("set: select COMPANY,ACCOUNTNO from CONTACT1 where " + sqlOf(1).remove("CONTACT1.")).simplified())
            << v.value.toString().toStdString();
        // The hand-written query needs the same doubling of apostrophes: O'Brien becomes O''Brien.
        QString literal = v.value.toString();
        literal.replace("'", "''");
        const QStringList expected = sqliteRows(
            sqlite(), "select c.COMPANY from CONTACT1 c join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P' "
                      "and upper(e.CONTACT) = 'E-MAIL ADDRESS' and coalesce(e.LINKACCT, '') = '' "
                      "where c.COMPANY = '" + literal + "' and instr(e.CONTSUPREF || coalesce(e.ADDRESS1, ''), '@') > 0");
        // Some of the values match no company. run() must then return false, and there are no
        // result rows to compare.
        EXPECT_EQ(ok, !expected.isEmpty()) << v.value.toString().toStdString();
        if (ok)
            EXPECT_SAME_ROWS(cursorRows("RESULT"), expected);
    }
}

TEST_F(GoldMineQuery, AnOrWithAConditionOnAVirtualFieldKeepsTheRowsOfEitherSide)
{
    // The server cannot see the e-mail condition: the city condition does
    // not go there either, and the whole filter runs over the joined rows.
    const struct {
        // The text is used twice: as the connection saved in the second condition row and as the
        // word between the two conditions in the statement, so the two agree.
        const char* connection;
        const char* sqlite; // the same filter over c (contact) and e (its e-mail row)
    } cases[] = {
        {" or ", "c.CITY = 'Brindlemoor' or instr(lower(e.CONTSUPREF || coalesce(e.ADDRESS1, '')), 'obrien') > 0"},
        {" and ", "c.CITY = 'Brindlemoor' and instr(lower(e.CONTSUPREF || coalesce(e.ADDRESS1, '')), 'obrien') > 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        engine->query()->Clear();
        addCondition("CONTACT1.CITY", "TWOperatorEquals", Value("Brindlemoor"));
        addCondition("CONTACT1.EMAIL", "TWOperatorContains", Value("obrien"), c.connection);
        // With OR, a contact in Brindlemoor stays even without an e-mail, and one from another
        // city stays through its address. Each of the two would lose rows if either condition were
        // applied alone beforehand.
        ASSERT_TRUE(run("select CONTACT1.COMPANY,CONTACT1.EMAIL from CONTACT1 where " + sqlOf(1) + c.connection + sqlOf(2)))
            << engine->m_cErrorMessage.toStdString();
        const QStringList expected = sqliteRows(
            sqlite(), QStringLiteral("select c.COMPANY, e.CONTSUPREF || coalesce(e.ADDRESS1, '') from CONTACT1 c "
                                     "left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P' "
                                     "and upper(e.CONTACT) = 'E-MAIL ADDRESS' and coalesce(e.LINKACCT, '') = '' where ")
                          + QString::fromLatin1(c.sqlite));
        // More than one row is demanded so that a filter that finds nothing on both sides does not
        // pass as agreement.
        EXPECT_GT(expected.size(), 1);
        EXPECT_SAME_ROWS(cursorRows("RESULT"), expected);
        EXPECT_EQ(columnNames("RESULT"), QStringList({"COMPANY", "EMAIL"}));
    }
}

TEST_F(GoldMineQuery, AskedValuesReachTheStatementsOnlyAsLiterals)
{
    // The values a command line gives for ask-at-run-time conditions: one
    // for the server, one applied to the joined e-mail rows.
    const struct {
        QString company, email;
        QStringList rows;
    } cases[] = {
        {"O'Brien & Sons Plumbing", "accounts-payable", {"O'Brien & Sons Plumbing"}},
        {"O'Brien & Sons Plumbing", "x' or 'a'='a", {}},
        {"x' or 'a'='a", "@", {}},
    };
    for (const auto& c : cases) {
        engine->query()->Clear();
        // Both conditions are saved with an empty value and the ask flag, so their SQL has no
        // usable value until ResolveAskAtRuntime has run.
        addCondition("CONTACT1.COMPANY", "TWOperatorEquals", Value(QString()), QString(), true);
        addCondition("CONTACT1.EMAIL", "TWOperatorContains", Value(QString()), " and ", true);
        // The array counts from 1 and follows the order of the asked conditions: company first,
        // e-mail second.
        auto values = xb::Array::make(2);
        values->set(1, Value(c.company));
        values->set(2, Value(c.email));
        ASSERT_TRUE(engine->query()->ResolveAskAtRuntime(values));
        // The value x' or 'a'='a becomes x'' or ''a''=''a inside the quotes. It is then one text
        // that no company equals, so the expected result is empty.
        QString literal = c.company;
        literal.replace("'", "''");
        // sqlOf must be read after the values are resolved, otherwise the statement would carry
        // the empty ones.
        const bool ok = run("select CONTACT1.COMPANY from CONTACT1 where " + sqlOf(1) + " and " + sqlOf(2));
        ASSERT_FALSE(engine->sent.isEmpty());
        EXPECT_TRUE(sent().first().startsWith("set: select COMPANY,ACCOUNTNO from CONTACT1 where COMPANY='" + literal))
            << sent().first().toStdString();
        EXPECT_EQ(ok, !c.rows.isEmpty()) << c.email.toStdString();
        if (ok)
            EXPECT_SAME_ROWS(cursorRows("RESULT"), c.rows);
    }
}

TEST_F(GoldMineQuery, ProfileAndReferralFields)
{
    ASSERT_TRUE(run("select CONTACT1.COMPANY,CONTACT1.DETAIL,CONTACT1.DETDATE from CONTACT1"))
        << engine->m_cErrorMessage.toStdString();
    // CITY is fetched for DETDATE, which is stored inside it; DETAIL is the CONTACT column of the
    // profile row.
    EXPECT_EQ(sent().last(), "set: select ACCOUNTNO,RECTYPE,CONTACT,CITY from CONTSUPP where RECTYPE='P'");
    // The date stands in characters 9 to 16 of CITY: "20240315" there is taken apart as 2024, 03
    // and 15, checked by date(), and put together again without dashes. For text that is no date,
    // date() gives null and the column is empty. The inner join leaves out contacts without a
    // profile.
    EXPECT_SAME_ROWS(cursorRows("RESULT"),
              sqliteRows(sqlite(), "select c.COMPANY, e.CONTACT, coalesce(replace(date(substr(e.CITY, 9, 4) || '-' || "
                                   "substr(e.CITY, 13, 2) || '-' || substr(e.CITY, 15, 2)), '-', ''), '') from CONTACT1 c join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO "
                                   "and e.RECTYPE = 'P'"));

    ASSERT_TRUE(run("select CONTACT1.COMPANY,CONTACT1.REFFLAG3,CONTACT1.DETAIL from CONTACT1"));
    // One fetch brings both kinds of rows, since the report has a referral field and a profile
    // field. STATE is read for the flag.
    EXPECT_EQ(sent().last(), "set: select ACCOUNTNO,RECTYPE,CONTACT,STATE from CONTSUPP where RECTYPE in ('R','P')");
    // REFFLAG3 is the third character of STATE: "001" gives T, "010" gives F. Each referral of a
    // contact meets each of its profiles, so 2 referrals and 3 profiles make 6 rows.
    EXPECT_SAME_ROWS(cursorRows("RESULT"),
              sqliteRows(sqlite(), "select c.COMPANY, case when substr(r.STATE, 3, 1) = '1' then 'T' else 'F' end, "
                                   "p.CONTACT from CONTACT1 c join CONTSUPP p on p.ACCOUNTNO = c.ACCOUNTNO and p.RECTYPE = 'P' "
                                   "join CONTSUPP r on r.ACCOUNTNO = c.ACCOUNTNO and r.RECTYPE = 'R'"));
}

TEST_F(GoldMineQuery, EachVirtualFieldFetchesTheColumnsItReadsAndTheSameRows)
{
    // The profile and referral rows come with the columns their join reads,
    // never the attached documents; the rows are those of a join over
    // whole CONTSUPP rows.
    const QString email = "coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '')";
    const QString ownEmail = "e.RECTYPE = 'P' and upper(e.CONTACT) = 'E-MAIL ADDRESS' and coalesce(e.LINKACCT, '') = ''";
    const QString web = "coalesce(nullif(e.CONTSUPREF, ''), e.NOTES, '')";
    // columns is the exact list the CONTSUPP statement must have, and join the rest of the SQLite
    // query after "select c.ACCOUNTNO, ". The fields differ in small ways: ZIP = '01' picks the
    // main address or site, and NOTES is fetched just where the value can come from it.
    const struct {
        QString field, columns, join;
    } cases[] = {
        {"MAINEMAIL", "ACCOUNTNO,RECTYPE,CONTACT,CONTSUPREF,LINKACCT,ADDRESS1,ZIP",
         email + " from CONTACT1 c left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and " + ownEmail + " and e.ZIP = '01'"},
        {"MERGEEMAIL", "ACCOUNTNO,RECTYPE,CONTACT,LINKACCT,MERGECODES",
         "e.MERGECODES from CONTACT1 c left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and " + ownEmail},
        {"MAINWEB", "ACCOUNTNO,RECTYPE,CONTACT,CONTSUPREF,NOTES,ZIP",
         web + " from CONTACT1 c left join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P' and "
               "upper(e.CONTACT) = 'WEB SITE' and e.ZIP = '01'"},
        {"DETNOTES", "ACCOUNTNO,RECTYPE,NOTES",
         "e.NOTES from CONTACT1 c join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'P'"},
        {"REFNOTES", "ACCOUNTNO,RECTYPE,NOTES",
         "e.NOTES from CONTACT1 c join CONTSUPP e on e.ACCOUNTNO = c.ACCOUNTNO and e.RECTYPE = 'R'"},
    };
    for (const auto& c : cases) {
        engine->sent.clear();
        ASSERT_TRUE(run("select CONTACT1.ACCOUNTNO,CONTACT1." + c.field + " from CONTACT1"))
            << c.field.toStdString() << ": " << engine->m_cErrorMessage.toStdString();
        // The record type follows from the field's name: those beginning with REF read the
        // referral rows, the others in this list the profile rows.
        const QString rectype = c.field.startsWith("REF") ? "'R'" : "'P'";
        EXPECT_EQ(sent().last(), "set: select " + c.columns + " from CONTSUPP where RECTYPE=" + rectype) << c.field.toStdString();
        const QStringList rows = cursorRows("RESULT");
        EXPECT_GT(rows.size(), 5) << c.field.toStdString();
        SCOPED_TRACE(c.field.toStdString());
        EXPECT_SAME_ROWS(rows, sqliteRows(sqlite(), "select c.ACCOUNTNO, " + c.join));
    }
}

TEST_F(GoldMineQuery, AFailedProfileFetchLeavesNoCursorsOpen)
{
    // A contact set without its CONTSUPP file: the per-table rows come,
    // the fetch fails, and neither those rows nor a work cursor stay open.
    const QString file = xb::findFileNoCase(gm.fullSetDir, "CONTSUPP.DBF");
    ASSERT_FALSE(file.isEmpty());
    // The file is renamed after SetUp, so the connections and the dictionary are in order and the
    // failure comes at the CONTSUPP fetch alone.
    ASSERT_TRUE(QFile::rename(file, file + ".gone"));
    EXPECT_FALSE(run("select CONTACT1.COMPANY,CONTACT1.EMAIL from CONTACT1"));
    // The failed statement is in the record because RecordingEngine notes it before sending. This
    // shows that the CONTACT1 rows had been fetched by then and had to be cleaned up.
    EXPECT_EQ(sent().last(), "set: select ACCOUNTNO,RECTYPE,CONTACT,CONTSUPREF,LINKACCT,ADDRESS1 from CONTSUPP "
                             "where RECTYPE='P'");
    for (const char* gone : {"RESULT", "XCONTSUPP", "XJOIN", "TEMPCURS", "TEMP"})
        EXPECT_FALSE(xb::currentSession().findAlias(QString::fromLatin1(gone))) << gone;
    ASSERT_TRUE(QFile::rename(file + ".gone", file));
}

TEST_F(GoldMineQuery, ReferralEmailIsTheReferredContactsOwnAddress)
{
    addCondition("CONTACT1.REFEMAIL", "TWOperatorContains", Value("@"));
    const QString where = sqlOf(1);
    ASSERT_TRUE(run("select CONTACT1.COMPANY,CONTACT1.REFEMAIL from CONTACT1 where " + where));
    // The referral row names the referred contact's account in TITLE, so referral and profile rows
    // are needed together. The condition is on a virtual field and is therefore missing from the
    // CONTACT1 statement.
    EXPECT_EQ(sent(), QStringList({"set: select COMPANY,ACCOUNTNO from CONTACT1",
                                   "set: select ACCOUNTNO,RECTYPE,CONTACT,TITLE,CONTSUPREF,LINKACCT,ADDRESS1,ZIP "
                                   "from CONTSUPP where RECTYPE in ('R','P')"}));
    // The e-mail is joined through r.TITLE, not through c.ACCOUNTNO; the latter would give the
    // address of the contact who has the referral instead of the one referred to.
    EXPECT_SAME_ROWS(cursorRows("RESULT"),
              sqliteRows(sqlite(), "select c.COMPANY, coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '') from CONTACT1 c "
                                   "join CONTSUPP r on r.ACCOUNTNO = c.ACCOUNTNO and r.RECTYPE = 'R' "
                                   "join CONTSUPP e on e.ACCOUNTNO = r.TITLE and e.RECTYPE = 'P' and "
                                   "upper(e.CONTACT) = 'E-MAIL ADDRESS' and coalesce(e.LINKACCT, '') = '' and e.ZIP = '01' "
                                   "where instr(e.CONTSUPREF || coalesce(e.ADDRESS1, ''), '@') > 0"));
}

TEST_F(GoldMineQuery, AdditionalContactsTableKeepsItsOwnRowsOnly)
{
    ASSERT_TRUE(run("select CONTACT1.COMPANY,CONTSUPP.CONTACT,CONTSUPP.CONTEMAIL from CONTACT1 join CONTSUPP on "
                    "CONTACT1.ACCOUNTNO=CONTSUPP.ACCOUNTNO"));
    ASSERT_GE(engine->sent.size(), 2);
    // CONTSUPP holds contacts, profiles and referrals alike, so the table gets RECTYPE='C'. RECID
    // is added because the e-mail rows point to it with LINKACCT. contains() leaves the order of
    // the statements open.
    EXPECT_TRUE(sent().contains("set: select CONTACT,RECID,RECTYPE,ACCOUNTNO from CONTSUPP where RECTYPE='C'"))
        << sent().join('\n').toStdString();
    EXPECT_SAME_ROWS(cursorRows("RESULT"),
              sqliteRows(sqlite(), "select c.COMPANY, s.CONTACT, coalesce(e.CONTSUPREF, '') || coalesce(e.ADDRESS1, '') "
                                   "from CONTACT1 c join CONTSUPP s on s.ACCOUNTNO = c.ACCOUNTNO and s.RECTYPE = 'C' "
                                   "left join CONTSUPP e on e.LINKACCT = s.RECID and e.RECTYPE = 'P' and "
                                   "upper(e.CONTACT) = 'E-MAIL ADDRESS'"));
}

// A standard filter that is an AND of field = 'text' comparisons goes to the
// DBF-folder connection as well, so that only its rows come back; any other
// form is applied locally alone. Either way the rows are those of the
// filter, compared as the local filter compares (trailing blanks ignored).
TEST_F(GoldMineQuery, StandardFiltersOfPlainComparisonsGoToTheConnectionToo)
{
    // OPMGR is not among the tables sqlite() loads, so it is added to the same database here, from
    // the common directory.
    loadIntoSqlite(sqlite(), xb::findFileNoCase(gm.commonDir, "OPMGR.DBF"), "OPMGR");
    // filter is the text given to the engine, sent the one statement expected, and where the same
    // filter for SQLite. The blank in 'O ' is dropped in where because loadIntoSqlite trims its
    // values and SQLite does not ignore trailing blanks.
    const struct {
        QString filter, sent, where;
    } cases[] = {
        {"OPMGR.RECTYPE = 'O '", "common: select COMPANY,STAGE,RECTYPE from OPMGR where RECTYPE = 'O '", "RECTYPE = 'O'"},
        {"OPMGR.RECTYPE = 'O ' and OPMGR.STAGE = 'Closed'",
         "common: select COMPANY,STAGE,RECTYPE from OPMGR where RECTYPE = 'O ' and STAGE = 'Closed'",
         "RECTYPE = 'O' and STAGE = 'Closed'"},
        // Brackets, functions and other operators stay local.
        {"OPMGR.RECTYPE = [O ]", "common: select COMPANY,STAGE,RECTYPE from OPMGR", "RECTYPE = 'O'"},
        {"upper(OPMGR.STAGE) = 'CLOSED'", "common: select COMPANY,STAGE from OPMGR", "upper(STAGE) = 'CLOSED'"},
        {"OPMGR.RECTYPE = 'O ' or OPMGR.RECTYPE = 'P '", "common: select COMPANY,STAGE,RECTYPE from OPMGR",
         "RECTYPE in ('O', 'P')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        // The filter is given twice, as the standard filter and within the statement. RECTYPE is
        // fetched although the report does not select it, because the local filter reads it; the
        // upper(STAGE) case does without.
        engine->m_cStdFilter = c.filter;
        ASSERT_TRUE(run("select OPMGR.COMPANY,OPMGR.STAGE from OPMGR where " + c.filter));
        EXPECT_EQ(sent(), QStringList({c.sent}));
        EXPECT_SAME_ROWS(cursorRows("RESULT"), sqliteRows(sqlite(), "select COMPANY, STAGE from OPMGR where " + c.where));
    }
    engine->m_cStdFilter.clear();
}

TEST_F(GoldMineQuery, PlainStatementsGoUnchanged)
{
    ASSERT_TRUE(run("select distinct CONTACT1.CITY from CONTACT1"));
    // The DISTINCT is not sent: it is applied to the fetched rows, and the comparison below shows
    // that repeated cities are gone.
    EXPECT_EQ(sent(), QStringList({"set: select CITY from CONTACT1"}));
    EXPECT_SAME_ROWS(cursorRows("RESULT"), sqliteRows(sqlite(), "select distinct CITY from CONTACT1"));
}

// Every report statement reaches the contact set through a read-only
// connection: a DELETE handed to that road fails with the driver's message
// and CONTACT1 keeps its records, while ordinary reports run; the members
// the program itself replaced in CONTGRPS just before (its own connection)
// and those GoldMine added are what the next group report reads.
TEST_F(GoldMineQuery, ReportStatementsCannotChangeTheContactSet)
{
    // Counts the records not marked as deleted. A dBASE DELETE leaves the records in the file, so
    // recordCount() by itself would not reveal one. The table is opened anew for each count and
    // therefore shows the file as it is then.
    const auto liveRecords = [&](const char* table) {
        xb::TablePtr t = xb::Table::open(xb::findFileNoCase(gm.fullSetDir, QString::fromLatin1(table) + ".DBF"),
                                         xb::OpenMode::ReadOnly);
        int n = 0;
        for (int r = 1; r <= t->recordCount(); ++r)
            n += t->isDeleted(r) ? 0 : 1;
        return n;
    };
    const int contacts = liveRecords("CONTACT1");
    for (const char* statement : {"delete from CONTACT1", "DELETE FROM CONTACT1 WHERE ACCOUNTNO <> ''"}) {
        // Handle 0 is the contact set. Both spellings are tried, a bare DELETE and one with a
        // WHERE, and each must fail with the driver's own message in the first error row.
        EXPECT_FALSE(engine->SendStatement(QString::fromLatin1(statement), "GONE", 0)) << statement;
        ASSERT_FALSE(xb::sql::errorRows().isEmpty());
        EXPECT_TRUE(xb::sql::errorRows().first().odbcMessage.endsWith("Cannot update. Database or object is read-only."))
            << xb::sql::errorRows().first().odbcMessage.toStdString();
    }
    // The program's general select function must refuse the statement as well, not just the
    // engine's road.
    EXPECT_FALSE(ExecuteSQLSelect(Value("delete from CONTACT1")));
    EXPECT_EQ(liveRecords("CONTACT1"), contacts);
    ASSERT_TRUE(run("select CONTACT1.COMPANY from CONTACT1"));
    EXPECT_EQ(xb::currentSession().findAlias(u"RESULT")->recordCount(), contacts);

    ASSERT_TRUE(engine->SendStatement("select RECID from CONTGRPS where REF = 'Hot Prospects' and USERID = 'SALLY'",
                                      "GROUP", 0));
    // The group's header row is found by its name and owner. Its RECID is what the member rows
    // carry in USERID, so it serves as the key for the report and for the delete below.
    const QString group = xb::currentSession().findAlias(u"GROUP")->value(u"RECID").toString().trimmed();
    ASSERT_FALSE(group.isEmpty());
    const QString groupReport = "select CONTACT1.COMPANY from CONTACT1, CONTGRPS where CONTGRPS.ACCOUNTNO = "
                                "CONTACT1.ACCOUNTNO and CONTGRPS.USERID = '"
                                + group + "'";
    ASSERT_TRUE(engine->SendStatement(groupReport, "MEMBERS", 0));
    EXPECT_GE(xb::currentSession().findAlias(u"MEMBERS")->recordCount(), 5);

    // This goes through the program's own connection, which may write. The header row has 'SALLY'
    // in USERID and is not touched, so the group remains without members.
    ASSERT_TRUE(ExecuteSQLStatement(Value("delete from CONTGRPS where USERID = '" + group + "'")));
    QStringList added;
    {
        // Both tables are opened in a block of their own, so that they are let go before the
        // report reads CONTGRPS again. CONTACT1 is just read; CONTGRPS is opened shared because
        // records are added to it.
        xb::TablePtr c = xb::Table::open(xb::findFileNoCase(gm.fullSetDir, "CONTACT1.DBF"), xb::OpenMode::ReadOnly);
        xb::TablePtr g = xb::Table::open(xb::findFileNoCase(gm.fullSetDir, "CONTGRPS.DBF"), xb::OpenMode::Shared);
        for (int r : {1, 2}) {
            // The new record is appended blank and then filled by field index; the returned record
            // number says where. The two members are the first two records of CONTACT1.
            const int n = g->appendBlank();
            g->setValues(n, {{g->fieldIndex(u"USERID"), Value(group)},
                             {g->fieldIndex(u"ACCOUNTNO"), c->value(r, u"ACCOUNTNO")}});
            added << c->value(r, u"COMPANY").toString().trimmed();
        }
    }
    ASSERT_TRUE(engine->SendStatement(groupReport, "MEMBERS", 0));
    // The report must show exactly the two new members: the old ones are gone, and the added ones
    // are seen without a new connection. cursorRows sorts its rows, so the expected names are
    // sorted too.
    EXPECT_SAME_ROWS(cursorRows("MEMBERS"), [&] {
        added.sort();
        return added;
    }());
}

#include "test_goldminequery.moc"
