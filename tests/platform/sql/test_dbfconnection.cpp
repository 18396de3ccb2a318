// The DBF-folder connection: connect strings of the dBase driver, catalog,
// the statements GoldMine's queries send, DELETE, reloading and error rows.

#include "platform/runtime/array.h"
#include "platform/sql/connection.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

using namespace xb;

namespace {

// Fixture for the tests of this connection: two small dBase III tables are written into a
// temporary folder, closed, and then reached through a handle on that folder. The expected lists
// in the tests are worked out from the six records made here, so a changed value or an added
// record shifts many of them.
class DbfFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTableEngine();
        // The session outlives a single test, so work areas left from an earlier one are closed
        // first; otherwise run() could find a stale RESULT.
        currentSession().closeAll();
        // The values are picked for the queries: an apostrophe inside a name, "Zeta" with exactly
        // four letters, two records sharing "Customer", and an empty date in A3.
        TablePtr c = Table::create(dir.filePath("contact1.dbf"),
                                   {{"ACCOUNTNO", 'C', 20}, {"COMPANY", 'C', 40}, {"KEY1", 'C', 20}, {"LASTDATE", 'D'}},
                                   TableFormat::DBase3);
        c->append({Value("A1"), Value("Acme Ltd"), Value("Prospect"), Value(QDate(2024, 3, 1))});
        c->append({Value("A2"), Value("O'Brien & Co"), Value("Customer"), Value(QDate(2023, 12, 24))});
        c->append({Value("A3"), Value("Zeta"), Value("Customer"), Value::emptyDate()});
        c->close();
        // A1 has two history records, A2 one and A3 none; "C" occurs twice and "M" once. Grouping
        // by account therefore gives 2 and 1.
        TablePtr h = Table::create(dir.filePath("CONTHIST.DBF"),
                                   {{"ACCOUNTNO", 'C', 20}, {"RECTYPE", 'C', 1}, {"NOTES", 'M'}}, TableFormat::DBase3);
        h->append({Value("A1"), Value("C"), Value("first call")});
        h->append({Value("A1"), Value("M"), Value("mail")});
        h->append({Value("A2"), Value("C"), Value("call")});
        h->close();
        // The driver name stands in braces, as ODBC connect strings allow, and dbq names the
        // folder itself, not a table in it.
        handle = sql::connect(QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1;Trusted_Connection=Yes;")
                                  .arg(dir.path()));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs on a
        // handle of -1; TearDown still runs.
        ASSERT_GT(handle, 0);
    }
    void TearDown() override
    {
        // ReadOnlyCompanion has closed this handle already, so a second disconnect of the same
        // number has to be tolerated.
        sql::disconnect(handle);
        currentSession().closeAll();
    }
    // Sends a statement into the cursor RESULT and returns one of its columns as text, ready to
    // compare with a list. Numbers are written in plain form, so a count of 2 gives "2"; other
    // values lose blanks at both ends, which hides field padding but also any leading blank.
    QStringList run(const QString& statement, int column = 0)
    {
        // EXPECT is used since an ASSERT needs a void function. The message is built from the
        // error rows with a guard for an empty list, as first() must not be called on one.
        EXPECT_EQ(sql::execute(handle, statement, QStringLiteral("RESULT")), 1)
            << (sql::errorRows().isEmpty() ? std::string() : sql::errorRows().first().message.toStdString());
        QStringList out;
        WorkArea* a = currentSession().findAlias(u"RESULT");
        if (!a)
            return out;
        for (int r = 1; r <= a->table()->recordCount(); ++r)
        {
            // Records count from 1 and fields from 0, so column 1 is the second item of the select
            // list.
            const Value v = a->table()->value(r, column);
            out.append(v.isNumeric() ? QString::number(v.toDouble()) : v.toString().trimmed());
        }
        return out;
    }
    // Destroyed with the fixture, after TearDown has closed the session's tables, so the folder is
    // removed when they are no longer in use.
    QTemporaryDir dir;
    int handle = 0;
};

} // namespace

TEST_F(DbfFolder, CatalogAndSelects)
{
    sql::Connection* c = sql::connectionOf(handle);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->driver(), QStringLiteral("Microsoft dBase Driver (*.dbf)"));
    // Names come back in upper case and without extension, although one file was made as
    // contact1.dbf and the other as CONTHIST.DBF.
    EXPECT_EQ(c->tables(), (QStringList{"CONTACT1", "CONTHIST"}));
    // The mixed case of "Contact1" shows that a table is looked up without regard to case.
    EXPECT_EQ(c->columns("Contact1").size(), 4);
    EXPECT_EQ(run("select CONTACT1.COMPANY from CONTACT1 where CONTACT1.KEY1 like 'Cust%' order by CONTACT1.COMPANY"),
              (QStringList{"O'Brien & Co", "Zeta"}));
    EXPECT_EQ(run("select COMPANY from CONTACT1 where COMPANY = 'O''Brien & Co'"), (QStringList{"O'Brien & Co"}));
    EXPECT_EQ(run("select COMPANY from CONTACT1 where COMPANY = 'O'"), QStringList{}); // ANSI "=", not a prefix
    EXPECT_EQ(run("select count(*) from CONTHIST where RECTYPE in ('C', 'X')"), QStringList{"2"});
    // Column 1 is the count while the order is by account: A1 with two records comes first, then
    // A2 with one.
    EXPECT_EQ(run("select ACCOUNTNO, count(*) from CONTHIST group by ACCOUNTNO order by 1", 1), (QStringList{"2", "1"}));
    EXPECT_EQ(run("select left(COMPANY, 4) from CONTACT1 where LASTDATE >= {d '2024-01-01'}"), QStringList{"Acme"});
    // The timestamp escape is compared with a plain date field. 2023-12-24 lies between the
    // bounds, 2024-03-01 does not, and Zeta's empty date must not pass as an early date.
    EXPECT_EQ(run("select COMPANY from CONTACT1 where LASTDATE < {ts '2024-01-01 00:00:00'} and LASTDATE > {d '2000-01-01'}"),
              QStringList{"O'Brien & Co"});
    // A join written with a comma and short aliases; column 1 is the memo field. Account A1 alone
    // has an "M" record, so one row is left of the three matching pairs.
    EXPECT_EQ(run("select c.COMPANY, h.NOTES from CONTACT1 c, CONTHIST h where c.ACCOUNTNO = h.ACCOUNTNO "
                  "and h.RECTYPE = 'M'", 1),
              QStringList{"mail"});
}

TEST_F(DbfFolder, DeleteAndReloadWhenTheFileChanges)
{
    EXPECT_EQ(run("select count(*) from CONTHIST").first(), QStringLiteral("3"));
    // The 1 is the success code, not a number of records: run() expects the same 1 from selects
    // that return several rows.
    EXPECT_EQ(sql::execute(handle, u"delete from CONTHIST where ACCOUNTNO = 'A1' and RECTYPE = 'M'"), 1);
    EXPECT_EQ(run("select count(*) from CONTHIST").first(), QStringLiteral("2"));
    QThread::msleep(20); // a new modification time
    {
        // The append goes through a table of its own, past the connection, so that the change can
        // be noticed from the file alone. The block ends this reference before the next query.
        TablePtr t = Table::open(dir.filePath("CONTHIST.DBF"), OpenMode::Shared);
        t->append({Value("A3"), Value("C"), Value("new")});
    }
    // 3 records less 1 deleted plus 1 appended is 3 again. The count of 2 checked in between tells
    // this result from a stale first one.
    EXPECT_EQ(run("select count(*) from CONTHIST").first(), QStringLiteral("3"));
}

// Reports read through the read-only companion: it refuses DELETE with the
// driver's message and leaves the file as it was, yet sees at once what the
// connection itself changed; it is opened once and goes with its handle.
TEST_F(DbfFolder, ReadOnlyCompanion)
{
    const int ro = sql::readOnlyHandle(handle);
    ASSERT_GT(ro, 0);
    EXPECT_NE(ro, handle);
    // Asking again gives the same handle, and the companion of a companion is itself, so callers
    // may pass either handle without opening further connections.
    EXPECT_EQ(sql::readOnlyHandle(handle), ro);
    EXPECT_EQ(sql::readOnlyHandle(ro), ro);
    // Counts in the file itself, not through either connection. Deleted records are merely marked
    // in a DBF and still belong to recordCount(), hence the test of each mark.
    const auto liveRecords = [&] {
        TablePtr t = Table::open(dir.filePath("contact1.dbf"), OpenMode::ReadOnly);
        int n = 0;
        for (int r = 1; r <= t->recordCount(); ++r)
            n += t->isDeleted(r) ? 0 : 1;
        return n;
    };
    for (const char* statement : {"delete from CONTACT1", "DELETE FROM CONTACT1 WHERE ACCOUNTNO = 'A1'"}) {
        // Both handles are tried: executeReadOnly refuses the deletion on the writable handle too,
        // and the error row carries the handle the caller passed, not that of the companion.
        for (int h : {ro, handle}) {
            EXPECT_EQ(sql::executeReadOnly(h, QString::fromLatin1(statement)), -1) << statement;
            ASSERT_EQ(sql::errorRows().size(), 1);
            EXPECT_EQ(sql::errorRows()[0].odbcMessage,
                      QStringLiteral("[Microsoft][ODBC dBase Driver] Cannot update. Database or object is read-only."));
            EXPECT_EQ(sql::errorRows()[0].handle, h);
        }
    }
    // A harmless select in front must not carry a deletion along. The text is refused as a whole
    // with a syntax state, and the count below confirms that nothing was deleted.
    EXPECT_EQ(sql::executeReadOnly(handle, u"select COMPANY from CONTACT1; delete from CONTACT1"), -1);
    EXPECT_EQ(sql::errorRows()[0].sqlState, QStringLiteral("42000"));
    EXPECT_EQ(liveRecords(), 3);

    ASSERT_EQ(sql::executeReadOnly(handle, u"select COMPANY from CONTACT1", QStringLiteral("RESULT")), 1);
    EXPECT_EQ(currentSession().findAlias(u"RESULT")->recordCount(), 3);
    // The deletion runs on the writable handle, and no pause follows before the read: the
    // companion has to see it at once, even if the file's time has hardly moved. Three records
    // become two, in the result and in the file.
    ASSERT_EQ(sql::execute(handle, u"delete from CONTACT1 where ACCOUNTNO = 'A1'"), 1);
    ASSERT_EQ(sql::executeReadOnly(handle, u"select COMPANY from CONTACT1", QStringLiteral("RESULT")), 1);
    EXPECT_EQ(currentSession().findAlias(u"RESULT")->recordCount(), 2);
    EXPECT_EQ(liveRecords(), 2);

    // Closing the main handle must take the companion with it; afterwards the old number finds no
    // connection and asking for its companion fails with an error row.
    sql::disconnect(handle);
    EXPECT_EQ(sql::connectionOf(ro), nullptr);
    EXPECT_EQ(sql::readOnlyHandle(handle), -1);
    EXPECT_EQ(sql::errorRows()[0].number, 1466);
}

TEST_F(DbfFolder, ErrorRowsInTheOdbcForm)
{
    EXPECT_EQ(sql::execute(handle, u"select * from NOSUCH"), -1);
    // A copy, since the statements further down bring error rows of their own.
    QList<sql::ErrorRow> rows = sql::errorRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].number, 1526);
    // The ODBC states tell the causes apart: 42S02 for a missing table, 42000 for bad syntax,
    // HY024 for a folder that does not exist and IM002 for an unknown data source.
    EXPECT_EQ(rows[0].sqlState, QStringLiteral("42S02"));
    EXPECT_TRUE(rows[0].odbcMessage.startsWith(QStringLiteral("[Microsoft][ODBC dBase Driver] ")));
    EXPECT_EQ(rows[0].handle, handle);
    EXPECT_EQ(sql::errorArray()->cols(), 7);
    EXPECT_EQ(sql::execute(handle, u"select COMPANY from CONTACT1 where"), -1);
    EXPECT_EQ(sql::errorRows()[0].sqlState, QStringLiteral("42000"));
    // UPDATE is refused even on the writable handle, which does accept DELETE.
    EXPECT_EQ(sql::execute(handle, u"update CONTACT1 set COMPANY = 'x'"), -1);
    EXPECT_EQ(sql::execute(999, u"select 1 from CONTACT1"), -1);
    // A missing folder is reported by connect itself, not put off until the first statement.
    EXPECT_EQ(sql::connect(QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1/nothere;").arg(dir.path())), -1);
    EXPECT_EQ(sql::errorRows()[0].sqlState, QStringLiteral("HY024"));
    EXPECT_EQ(sql::connect(QStringLiteral("DSN=nothing")), -1);
    EXPECT_EQ(sql::errorRows()[0].sqlState, QStringLiteral("IM002"));
}

TEST_F(DbfFolder, StatementsOfTheGoldMineEdition)
{
    // These tables are made after SetUp has connected, so the connection must find files that
    // appear in its folder later.
    TablePtr cs = Table::create(dir.filePath("CONTSUPP.DBF"),
                                {{"ACCOUNTNO", 'C', 20}, {"RECTYPE", 'C', 1}, {"CONTACT", 'C', 30}, {"CONTSUPREF", 'C', 35},
                                 {"NOTES", 'M'}},
                                TableFormat::DBase3);
    cs->append({Value("A1"), Value("P"), Value("E-mail Address"), Value("a@example.org"), Value("")});
    cs->append({Value("A2"), Value("P"), Value("E-mail Address"), Value("b@example.org"), Value("")});
    cs->append({Value("A1"), Value("R"), Value("Sam"), Value("Ref"), Value("")});
    cs->append({Value("A1"), Value("H"), Value("x"), Value("Hist"), Value("notes here")});
    cs->close();
    TablePtr sp = Table::create(dir.filePath("spfiles.dbf"), {{"DIRNAME", 'C', 35}, {"DIRPATH", 'C', 80}}, TableFormat::DBase3);
    sp->append({Value("Sample"), Value("C:\\GoldMine\\Sample\\")});
    sp->close();
    // Without an ORDER BY the rows are expected in record order: the two "P" records and then the
    // "R" one, whatever the order inside the IN list. The "H" record stays out.
    EXPECT_EQ(run("select * from CONTSUPP where RECTYPE in ('R','P')", 3), (QStringList{"a@example.org", "b@example.org", "Ref"}));
    EXPECT_EQ(run("select CONTACT, count(*) as NUMRECS from CONTSUPP where RECTYPE = 'P' group by CONTACT", 1),
              QStringList{"2"});
    EXPECT_EQ(sql::execute(handle, u"select ACCOUNTNO, LINKACCT from CONTSUPP where RECTYPE = 'P'"), -1);
    EXPECT_EQ(sql::errorRows()[0].sqlState, QStringLiteral("42S22")); // no such column
    EXPECT_EQ(run("select ACCOUNTNO, CONTSUPREF from CONTSUPP where RECTYPE = 'P' and CONTACT = 'E-mail Address'", 1),
              (QStringList{"a@example.org", "b@example.org"}));
    EXPECT_EQ(run("select CONTSUPREF, NOTES from CONTSUPP where RECTYPE = 'H'", 1), QStringList{"notes here"});
    // The file was made as spfiles.dbf and is asked for in upper case. The backslashes, the last
    // one included, must come back unchanged.
    EXPECT_EQ(run("select DIRNAME, DIRPATH from SPFILES", 1), QStringList{"C:\\GoldMine\\Sample\\"});
    EXPECT_EQ(run("select * from CONTACT1 where ACCOUNTNO = 'A2'", 1), QStringList{"O'Brien & Co"});
}

// Text comparisons ignore trailing blanks on both sides, so a function of a
// padded column finds what the column finds; DELETE written that way deletes.
TEST_F(DbfFolder, FunctionsOfTextColumnsCompareWithoutPadding)
{
    struct Case {
        const char* where;
        QStringList expected;
    };
    // KEY1 is 20 wide, so upper(KEY1) can be "CUSTOMER" and 12 blanks. If those counted, the "<>"
    // case would return all three companies instead of Acme Ltd alone, and the equality cases
    // would find nothing.
    const Case cases[] = {
        {"COMPANY = 'Zeta'", {"Zeta"}},
        {"upper(COMPANY) = 'ZETA'", {"Zeta"}},
        {"{fn UCASE(COMPANY)} = 'ZETA'", {"Zeta"}},
        {"upper(KEY1) <> 'CUSTOMER'", {"Acme Ltd"}},
        {"upper(KEY1) in ('PROSPECT', 'X')", {"Acme Ltd"}},
        {"lower(KEY1) >= 'prospect'", {"Acme Ltd"}},
        {"upper(COMPANY) like 'ZE%'", {"Zeta"}},
        {"COMPANY == 'Zeta'", {"Zeta"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        EXPECT_EQ(run(QStringLiteral("select COMPANY from CONTACT1 where %1 order by COMPANY").arg(QLatin1String(c.where)),
                      0),
                  c.expected);
    }
    // The same comparison now picks what to delete: Zeta goes and two of the three records remain.
    EXPECT_EQ(sql::execute(handle, u"delete from CONTACT1 where upper(COMPANY) = 'ZETA'"), 1);
    EXPECT_EQ(run("select count(*) from CONTACT1"), QStringList{"2"});
}

// The ODBC form: any literal, quoted and bracketed names, scalar functions
// and a closing ";". An unterminated literal is an error, never closed
// silently.
TEST_F(DbfFolder, OdbcLiteralsNamesAndFunctions)
{
    {
        TablePtr t = Table::open(dir.filePath("contact1.dbf"), OpenMode::Shared);
        // One value holding double quotes, brackets and an apostrophe, so a scanner that treats
        // any of them as special inside a literal would break it.
        t->append({Value("A4"), Value("Say \"hi\" [it]'s"), Value("Other"), Value::emptyDate()});
    }
    struct Case {
        const char* sql;
        QStringList expected;
    };
    // Some results need a trace: LENGTH gives 4 for "Zeta" although the field is 40 wide, so
    // trailing blanks do not count; LOCATE finds "Ltd" at position 6 of "Acme Ltd"; RTRIM has to
    // cut the account before "-x" is joined, or blanks would stand between them.
    const Case cases[] = {
        {"select COMPANY from CONTACT1 where COMPANY = 'Say \"hi\" [it]''s'", {"Say \"hi\" [it]'s"}},
        {"select COMPANY from CONTACT1 where COMPANY = 'O''Brien & Co'", {"O'Brien & Co"}},
        {"select \"COMPANY\" from CONTACT1 where \"KEY1\" = 'Prospect'", {"Acme Ltd"}},
        {"select [COMPANY] from CONTACT1 where CONTACT1.[KEY1] = 'Prospect'", {"Acme Ltd"}},
        {"select COMPANY from CONTACT1 where ACCOUNTNO = 'A3';", {"Zeta"}},
        {"select COMPANY from \"contact1.dbf\" where ACCOUNTNO = 'A3'", {"Zeta"}},
        {"select c.COMPANY from [contact1] c where c.ACCOUNTNO = 'A3'", {"Zeta"}},
        {"select {fn LCASE(COMPANY)} from CONTACT1 where ACCOUNTNO = 'A1'", {"acme ltd"}},
        {"select {fn SUBSTRING(COMPANY, 1, 4)} from CONTACT1 where {fn LENGTH(COMPANY)} = 4", {"Zeta"}},
        {"select {fn CONCAT({fn RTRIM(ACCOUNTNO)}, '-x')} from CONTACT1 where ACCOUNTNO = 'A1'", {"A1-x"}},
        {"select COMPANY from CONTACT1 where {fn LOCATE('Ltd', COMPANY)} > 0", {"Acme Ltd"}},
        {"select COMPANY from CONTACT1 where {fn IFNULL(KEY1, '')} = 'Prospect'", {"Acme Ltd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        EXPECT_EQ(run(QString::fromUtf8(c.sql)), c.expected);
    }
    // Quoting that does not close is a syntax error: nothing runs.
    for (const char* bad : {"select COMPANY from CONTACT1 where COMPANY = 'x' OR 'a'='a",
                            "delete from CONTACT1 where COMPANY = 'zzz", "select \"COMPANY from CONTACT1",
                            "select [COMPANY from CONTACT1", "select {fn UCASE(COMPANY) from CONTACT1",
                            "select \"NO SUCH\" from CONTACT1"}) {
        // The last statement does close its quotes but names a column with a blank in it. It is
        // expected to give 42000 as well, not the 42S22 that a plain unknown name gets.
        SCOPED_TRACE(bad);
        EXPECT_EQ(sql::execute(handle, QString::fromUtf8(bad), QStringLiteral("RESULT")), -1);
        ASSERT_FALSE(sql::errorRows().isEmpty());
        EXPECT_EQ(sql::errorRows()[0].sqlState, QStringLiteral("42000"));
    }
    // Three records of the fixture and the one appended above: the broken DELETE has removed none.
    EXPECT_EQ(run("select count(*) from CONTACT1"), QStringList{"4"});
}

// A table that fails to load leaves the connection working.
TEST_F(DbfFolder, AFailedLoadLeavesTheConnectionWorking)
{
    QFile memo(dir.filePath("CONTHIST.DBT"));
    // The case of the memo file's extension is the table writer's choice and matters on file
    // systems that tell case apart, so both spellings are tried.
    if (!memo.exists())
        memo.setFileName(dir.filePath("CONTHIST.dbt"));
    ASSERT_TRUE(memo.exists());
    // A dBase III memo file is made of 512-byte blocks, the first being its header. Cut to that
    // size it still exists, but the texts the records point to are gone.
    ASSERT_TRUE(memo.resize(512));
    EXPECT_EQ(sql::execute(handle, u"select NOTES from CONTHIST", QStringLiteral("RESULT")), -1);
    // Sent twice on purpose: the second try must fail like the first, not read a half-loaded table
    // that the first one left behind.
    EXPECT_EQ(sql::execute(handle, u"select NOTES from CONTHIST", QStringLiteral("RESULT")), -1);
    EXPECT_EQ(run("select COMPANY from CONTACT1 where ACCOUNTNO = 'A1'"), QStringList{"Acme Ltd"});
}

// A statement loads the fields it names: one that leaves out the memo reads
// no memo (a damaged memo file does not stop it), and later statements that
// name more fields, or "*", see every value.
TEST_F(DbfFolder, StatementsLoadTheFieldsTheyName)
{
    QFile memo(dir.filePath("CONTHIST.DBT"));
    if (!memo.exists())
        memo.setFileName(dir.filePath("CONTHIST.dbt"));
    ASSERT_TRUE(memo.exists());
    // Size and content are kept so the file can be put back byte for byte once the statements
    // without the memo have run.
    const qint64 size = memo.size();
    ASSERT_TRUE(memo.open(QIODevice::ReadWrite));
    const QByteArray good = memo.readAll();
    memo.resize(512);
    memo.close();
    // Neither this statement nor the join after it names NOTES, so both must work while the memo
    // file is cut short.
    EXPECT_EQ(run("select ACCOUNTNO, count(*) from CONTHIST group by ACCOUNTNO order by 1", 1), (QStringList{"2", "1"}));
    EXPECT_EQ(run("select c.COMPANY from CONTACT1 c, CONTHIST h where c.ACCOUNTNO = h.ACCOUNTNO and h.RECTYPE = 'C' "
                  "order by 1"),
              (QStringList{"Acme Ltd", "O'Brien & Co"}));
    // The memo mended (same size as before, a new time): statements that name it read it.
    QThread::msleep(20);
    ASSERT_TRUE(memo.open(QIODevice::WriteOnly | QIODevice::Truncate));
    memo.write(good);
    memo.close();
    // The restored file is as long as it was, so its size gives no sign that it has changed.
    ASSERT_EQ(memo.size(), size);
    QThread::msleep(20);
    { TablePtr t = Table::open(dir.filePath("CONTHIST.DBF"), OpenMode::Shared); t->append({Value("A3"), Value("T"), Value("todo")}); }
    // Again a statement without the memo, now after the table has changed. The next one names
    // NOTES, so what was loaded here must be extended, not taken as complete.
    EXPECT_EQ(run("select RECTYPE from CONTHIST order by RECTYPE"), (QStringList{"C", "C", "M", "T"}));
    EXPECT_EQ(run("select NOTES from CONTHIST where RECTYPE <> 'C' order by RECTYPE"), (QStringList{"mail", "todo"}));
    EXPECT_EQ(run("select * from CONTHIST where ACCOUNTNO = 'A3'", 2), QStringList{"todo"});
    // "h.*" stands for the fields of one table and must bring the memo along, just as the bare "*"
    // does.
    EXPECT_EQ(run("select h.* from CONTHIST h where h.RECTYPE = 'M'", 2), QStringList{"mail"});
    // Earlier statements of this test took ACCOUNTNO and COMPANY from CONTACT1. KEY1 and then
    // LASTDATE are asked for here for the first time and have to be added to a table already in
    // use.
    EXPECT_EQ(run("select KEY1 from CONTACT1 where ACCOUNTNO = 'A2'"), QStringList{"Customer"});
    EXPECT_EQ(run("select COMPANY, LASTDATE from CONTACT1 where ACCOUNTNO = 'A1'"), QStringList{"Acme Ltd"});
}
