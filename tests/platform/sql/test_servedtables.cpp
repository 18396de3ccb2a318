// Tables read in place by the SQL engines: joins on keys with several
// matches and none, blank and null keys, deleted records, memos, tables
// another user changes between statements, cursors read again, errors.
// Every statement runs on the tables served in place and on the tables
// loaded into the work database, under both collations (the data does not
// depend on letter case), and must give the same rows every way.

#include "platform/lang/settings.h"
#include "platform/runtime/error.h"
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/sql/servedtable.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace xb;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u", ").toStdString() << ']'; }
QT_END_NAMESPACE

namespace {

// The rows of a cursor as "a|b|c", trailing blanks cut, nulls as .NULL.
QStringList rowsOf(Table& t)
{
    QStringList out;
    for (int r = 1; r <= t.recordCount(); ++r) {
        QStringList cells;
        for (int f = 0; f < t.fieldCount(); ++f) {
            const Value v = t.value(r, f);
            if (v.isNull())
                cells.append(QStringLiteral(".NULL."));
            else if (v.isNumeric())
                cells.append(QString::number(v.toDouble()));
            else if (v.isDate())
                cells.append(v.toDate().isValid() ? v.toDate().toString(Qt::ISODate) : QStringLiteral("-"));
            else if (v.isLogical())
                cells.append(v.toBool() ? QStringLiteral("T") : QStringLiteral("F"));
            else
                cells.append(v.toString().trimmed());
        }
        out.append(cells.join(u'|'));
    }
    return out;
}

class ServedTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTableEngine();
        currentSession().closeAll();
        currentSession().settings = TableSettings();
        // Contacts: a blank key, a deleted one, one without history.
        TablePtr c = Table::create(dir.filePath("ACCT.DBF"),
                                   {{"ACCOUNTNO", 'C', 10}, {"COMPANY", 'C', 20}, {"SCORE", 'N', 5, 0}, {"NOTES", 'M'}},
                                   TableFormat::DBase3);
        c->append({Value("A1"), Value("ACME"), Value(3.0), Value("first\r\nmemo")});
        c->append({Value("A2"), Value("BOLT"), Value(1.0), Value("")});
        c->append({Value("A3"), Value("CARGO"), Value(3.0), Value("no history")});
        c->append({Value(""), Value("DASH"), Value(2.0), Value("blank key")});
        c->append({Value("A5"), Value("ECHO"), Value(5.0), Value("deleted")});
        c->setDeleted(5, true);
        c->close();
        // History: three rows of A1, none of A3, a blank key, an account
        // that is not there, rows of the deleted contact, a deleted row.
        TablePtr h = Table::create(dir.filePath("HIST.DBF"),
                                   {{"ACCOUNTNO", 'C', 10}, {"REF", 'C', 20}, {"AMOUNT", 'N', 8, 2}, {"SCORE", 'N', 5, 0}},
                                   TableFormat::DBase3);
        const struct {
            const char* account;
            const char* ref;
            double amount;
        } hist[] = {{"A1", "CALL 1", 10}, {"A2", "MAIL", 2.5}, {"A1", "CALL 2", 20}, {"", "BLANK", 1},
                    {"A9", "NOBODY", 7}, {"A1", "VISIT", 30}, {"A5", "GONE", 4}, {"A2", "DELETED", 99}};
        for (const auto& r : hist)
            h->append({Value(r.account), Value(r.ref), Value(r.amount), Value(3.0)});
        h->setDeleted(8, true);
        h->close();
        handle = sql::connect(QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1;").arg(dir.path()));
        ASSERT_GT(handle, 0);
    }
    void TearDown() override
    {
        sql::disconnect(handle);
        currentSession().closeAll();
    }

    // A statement through the DBF-folder connection; "!" and the error for
    // a statement that fails.
    QStringList folder(const QString& statement)
    {
        if (sql::execute(handle, statement, QStringLiteral("RESULT")) != 1)
            return {QStringLiteral("!") + (sql::errorRows().isEmpty() ? QString() : sql::errorRows().first().sqlState)};
        WorkArea* a = currentSession().findAlias(u"RESULT");
        return a ? rowsOf(*a->table()) : QStringList{QStringLiteral("no cursor")};
    }
    // A statement of the local dialect over the session's tables.
    QStringList local(const QString& statement)
    {
        try {
            return rowsOf(*sql::executeSelect(statement).table);
        } catch (const Error& e) {
            return {QStringLiteral("!%1").arg(e.number())};
        }
    }
    // The rows of a statement every way, checked to be the same; the rows.
    template <typename Run>
    QStringList everyWay(const char* statement, Run run)
    {
        const QStringList served = run();
        for (const bool general : {false, true}) {
            SettingsScope keep;
            langSettings().collation = general ? QStringLiteral("GENERAL") : QStringLiteral("MACHINE");
            for (const bool inPlace : {false, true}) {
                sql::detail::serveInPlace(inPlace);
                EXPECT_EQ(run(), served) << statement << (general ? " general" : " machine")
                                         << (inPlace ? " served" : " loaded");
            }
        }
        return served;
    }

    QTemporaryDir dir;
    int handle = 0;
};

const char* const kJoins[][2] = {
    // Several matches, none (A3, A9), the blank key joins the blank key;
    // deleted records are not seen by the connection.
    {"select a.COMPANY, h.REF from ACCT a inner join HIST h on a.ACCOUNTNO = h.ACCOUNTNO order by h.REF",
     "DASH|BLANK;ACME|CALL 1;ACME|CALL 2;BOLT|MAIL;ACME|VISIT"},
    {"select a.COMPANY, count(*) as N from ACCT a inner join HIST h on a.ACCOUNTNO = h.ACCOUNTNO group by a.COMPANY "
     "order by 1",
     "ACME|3;BOLT|1;DASH|1"},
    {"select a.COMPANY, h.REF from ACCT a left outer join HIST h on a.ACCOUNTNO = h.ACCOUNTNO order by 1, 2",
     "ACME|CALL 1;ACME|CALL 2;ACME|VISIT;BOLT|MAIL;CARGO|.NULL.;DASH|BLANK"},
    {"select h.REF from HIST h where h.ACCOUNTNO = 'A1' order by 1", "CALL 1;CALL 2;VISIT"},
    {"select h.REF from HIST h where h.ACCOUNTNO = 'A3'", ""},
    {"select h.REF from HIST h where h.ACCOUNTNO = '' order by 1", "BLANK"},
    {"select h.REF from HIST h where h.ACCOUNTNO in ('A2', 'A9', 'ZZ') order by 1", "MAIL;NOBODY"},
    // A number key, an expression on the key, the key against a number.
    {"select a.COMPANY, h.REF from ACCT a, HIST h where a.SCORE = h.SCORE order by 1, 2",
     "ACME|BLANK;ACME|CALL 1;ACME|CALL 2;ACME|GONE;ACME|MAIL;ACME|NOBODY;ACME|VISIT;CARGO|BLANK;CARGO|CALL 1;"
     "CARGO|CALL 2;CARGO|GONE;CARGO|MAIL;CARGO|NOBODY;CARGO|VISIT"},
    {"select a.COMPANY from ACCT a where a.SCORE = 3.0 order by 1", "ACME;CARGO"},
    {"select h.REF from HIST h where h.AMOUNT = 2.5", "MAIL"},
    {"select a.COMPANY, h.REF from ACCT a inner join HIST h on upper(a.ACCOUNTNO) = h.ACCOUNTNO order by 2",
     "DASH|BLANK;ACME|CALL 1;ACME|CALL 2;BOLT|MAIL;ACME|VISIT"},
    // The memo, read only for the rows selected.
    {"select a.NOTES from ACCT a inner join HIST h on a.ACCOUNTNO = h.ACCOUNTNO where h.REF = 'VISIT'",
     "first\r\nmemo"},
    // The same table twice.
    {"select x.REF, y.REF from HIST x inner join HIST y on x.ACCOUNTNO = y.ACCOUNTNO and x.REF < y.REF order by 1, 2",
     "CALL 1|CALL 2;CALL 1|VISIT;CALL 2|VISIT"},
};

QStringList split(const char* rows)
{
    return *rows ? QString::fromUtf8(rows).split(u';') : QStringList{};
}

} // namespace

TEST_F(ServedTables, FolderJoinsAsLoaded)
{
    for (const auto& [statement, expected] : kJoins) {
        const QString s = QString::fromUtf8(statement);
        EXPECT_EQ(everyWay(statement, [&] { return folder(s); }), split(expected)) << statement;
    }
}

TEST_F(ServedTables, LocalJoinsAsLoadedWithDeletedOnAndOff)
{
    DataSession& s = currentSession();
    s.use(dir.filePath("ACCT.DBF"), QStringLiteral("ACCT"), 0);
    s.use(dir.filePath("HIST.DBF"), QStringLiteral("HIST"), 0);
    for (const bool skip : {true, false}) {
        s.settings.deleted = skip;
        for (const auto& [statement, expected] : kJoins) {
            const QString st = QString::fromUtf8(statement);
            everyWay(statement, [&] { return local(st); });
        }
    }
    // The dialect's "=" against a text: '' matches every key.
    s.settings.deleted = true;
    EXPECT_EQ(local(kJoins[0][0]), split(kJoins[0][1]));
    EXPECT_EQ(local("select count(*) from HIST h where h.ACCOUNTNO = ''"), QStringList{"7"});
    // With SET DELETED OFF the deleted contact and history rows join.
    s.settings.deleted = false;
    EXPECT_EQ(local("select a.COMPANY, h.REF from ACCT a inner join HIST h on a.ACCOUNTNO = h.ACCOUNTNO "
                    "where a.ACCOUNTNO in ('A2', 'A5') order by 2"),
              (QStringList{"BOLT|DELETED", "ECHO|GONE", "BOLT|MAIL"}));
}

TEST_F(ServedTables, NullKeysJoinNothing)
{
    DataSession& s = currentSession();
    s.createCursor("LEFTS", {FieldDef("K", 'C', 4, 0, true), FieldDef("V", 'C', 4)}, 0);
    s.current().appendValues({Value("a"), Value("1")});
    s.current().appendValues({Value::null(), Value("2")});
    s.current().appendValues({Value(""), Value("3")});
    s.createCursor("RIGHTS", {FieldDef("K", 'C', 4, 0, true), FieldDef("W", 'C', 4)}, 0);
    s.current().appendValues({Value::null(), Value("x")});
    s.current().appendValues({Value("a"), Value("y")});
    s.current().appendValues({Value(""), Value("z")});
    const char* statement = "select l.V, r.W from LEFTS l inner join RIGHTS r on l.K = r.K order by 1";
    EXPECT_EQ(everyWay(statement, [&] { return local(statement); }), (QStringList{"1|y", "3|z"}));
    EXPECT_EQ(local("select l.V from LEFTS l where l.K is null"), QStringList{"2"});
}

TEST_F(ServedTables, AnotherUsersAppendIsSeenByTheNextStatement)
{
    // The connection reads the file again once it changed; the local engine
    // takes in other users' appends to a shared table. Both find the new
    // row through the join's key.
    const char* statement = "select a.COMPANY, h.REF from ACCT a inner join HIST h on a.ACCOUNTNO = h.ACCOUNTNO "
                            "where h.ACCOUNTNO = 'A3'";
    DataSession& s = currentSession();
    s.use(dir.filePath("ACCT.DBF"), QStringLiteral("ACCT"), 0);
    s.use(dir.filePath("HIST.DBF"), QStringLiteral("HIST"), 0);
    ASSERT_EQ(folder(statement), QStringList{});
    ASSERT_EQ(local(statement), QStringList{});
    TablePtr other = Table::open(dir.filePath("HIST.DBF"), OpenMode::Shared);
    other->append({Value("A3"), Value("NEW"), Value(1.0), Value(1.0)});
    other->close();
    EXPECT_EQ(folder(statement), QStringList{"CARGO|NEW"});
    EXPECT_EQ(local(statement), QStringList{"CARGO|NEW"});
    // A delete through the connection is seen by its next statement.
    ASSERT_EQ(sql::execute(handle, QStringLiteral("delete from HIST where REF = 'NEW'"), QStringLiteral("RESULT")), 1);
    s.closeAll();
    EXPECT_EQ(folder(statement), QStringList{});
    // Between statements the connection holds no file: others may open them
    // exclusively (and change them).
    for (const char* file : {"ACCT.DBF", "HIST.DBF"})
        EXPECT_NO_THROW(Table::open(dir.filePath(file), OpenMode::Exclusive)->close()) << file;
    ASSERT_EQ(sql::execute(handle, QStringLiteral("delete from HIST where REF = 'MAIL'"), QStringLiteral("RESULT")), 1);
    EXPECT_NO_THROW(Table::open(dir.filePath("HIST.DBF"), OpenMode::Exclusive)->close());
    EXPECT_EQ(folder("select REF from HIST where ACCOUNTNO = 'A2'"), QStringList{});
}

TEST_F(ServedTables, CursorsReadAgainByLaterStatements)
{
    DataSession& s = currentSession();
    s.use(dir.filePath("ACCT.DBF"), QStringLiteral("ACCT"), 0);
    s.use(dir.filePath("HIST.DBF"), QStringLiteral("HIST"), 0);
    s.settings.deleted = true;
    local("select ACCOUNTNO, COMPANY from ACCT where SCORE >= 2 into cursor BEST");
    local("select ACCOUNTNO, REF from HIST into cursor H2");
    const char* statement = "select b.COMPANY, h.REF from BEST b inner join H2 h on b.ACCOUNTNO = h.ACCOUNTNO order by 2";
    EXPECT_EQ(local(statement), (QStringList{"DASH|BLANK", "ACME|CALL 1", "ACME|CALL 2", "ACME|VISIT"}));
    // A cursor made again under the same name is read as it is now.
    local("select ACCOUNTNO, COMPANY from ACCT where SCORE = 1 into cursor BEST");
    EXPECT_EQ(local(statement), QStringList{"BOLT|MAIL"});
    // A cursor changed in place, and one appended to.
    WorkArea* best = s.findAlias(u"BEST");
    ASSERT_TRUE(best);
    best->table()->setValue(1, 0, Value("A1"));
    best->table()->append({Value("A2"), Value("NEWCO")});
    EXPECT_EQ(local(statement), (QStringList{"BOLT|CALL 1", "BOLT|CALL 2", "NEWCO|MAIL", "BOLT|VISIT"}));
    // A cursor given another structure is read with it.
    best->table()->alterStructure({{"ACCOUNTNO", 'C', 10}, {"COMPANY", 'C', 20}, {"RANK", 'N', 3, 0}});
    best->table()->setValue(2, 2, Value(7.0));
    EXPECT_EQ(local("select b.RANK, h.REF from BEST b inner join H2 h on b.ACCOUNTNO = h.ACCOUNTNO where b.RANK > 0"),
              QStringList{"7|MAIL"});
}

TEST_F(ServedTables, Errors)
{
    EXPECT_EQ(folder("select REF from NOSUCH"), QStringList{"!42S02"});
    EXPECT_EQ(folder("select h.NOSUCH from HIST h"), QStringList{"!42S22"});
    EXPECT_EQ(local(QStringLiteral("select REF from %1").arg(dir.filePath("NOSUCH.DBF"))), QStringList{"!1"});
    // A table that failed does not stop the next statement.
    EXPECT_EQ(folder("select count(*) from HIST"), QStringList{"7"});
    // A damaged memo fails the statement that reads it, not the others.
    {
        QFile memo(dir.filePath("ACCT.DBT"));
        ASSERT_TRUE(memo.open(QIODevice::ReadWrite));
        memo.resize(512);
    }
    EXPECT_EQ(folder("select COMPANY from ACCT where ACCOUNTNO = 'A2'"), QStringList{"BOLT"});
    EXPECT_EQ(folder("select NOTES from ACCT where ACCOUNTNO = 'A1'").value(0).left(1), QStringLiteral("!"));
}

TEST_F(ServedTables, KeysUnderEitherCollation)
{
    // Under the general collation keys join whatever their letter case,
    // text beyond ASCII included; under MACHINE only the same bytes do.
    DataSession& s = currentSession();
    s.createCursor("NAMES", {{"K", 'C', 8}, {"V", 'C', 4}}, 0);
    for (const char* k : {"abc", "ABC", "\xc3\x84pfel", "\xc3\xa4PFEL", "stra\xc3\x9f" "e", "", "x y"})
        s.current().appendValues({Value(QString::fromUtf8(k)), Value(QString::number(s.current().recordCount() + 1))});
    s.createCursor("KEYS", {{"K", 'C', 8}, {"W", 'C', 4}}, 0);
    for (const char* k : {"Abc", "\xc3\xa4pfel", "STRA\xc3\x9f" "E", "", "X Y", "none"})
        s.current().appendValues({Value(QString::fromUtf8(k)), Value(QString::number(s.current().recordCount() + 1))});
    const char* statement = "select n.V, k.W from NAMES n inner join KEYS k on n.K = k.K order by 1, 2";
    SettingsScope keep;
    for (const bool general : {false, true}) {
        langSettings().collation = general ? QStringLiteral("GENERAL") : QStringLiteral("MACHINE");
        QStringList served, loaded;
        sql::detail::serveInPlace(false);
        loaded = local(statement);
        sql::detail::serveInPlace(true);
        served = local(statement);
        EXPECT_EQ(served, loaded) << (general ? "general" : "machine");
        const QStringList all{"1|1", "2|1", "3|2", "4|2", "5|3", "6|4", "7|5"};
        EXPECT_EQ(served, general ? all : QStringList{"6|4"});
        const QStringList abc = general ? QStringList{"1", "2"} : QStringList{"2"};
        EXPECT_EQ(local("select n.V from NAMES n where n.K == 'ABC' order by 1"), abc);
    }
}

// A statement over one table reads a column several times per row (in the
// select list, the GROUP BY and functions' arguments): the column is read
// from the record once and given again, so every use must see that row's
// value, also for dates, null and empty dates, text beyond ASCII, a min()
// that keeps a text across rows, and the same table read twice at once.
TEST_F(ServedTables, ColumnReadSeveralTimesPerRowAsLoaded)
{
    TablePtr e = Table::create(dir.filePath("EVENTS.DBF"),
                               {{"USERID", 'C', 8, 0, true}, {"ONDATE", 'D', 8, 0, true}, {"DURATION", 'N', 6, 1, true}});
    const struct {
        const char* user;
        QDate date;
        double duration;
    } events[] = {{"ANN", QDate(2004, 1, 31), 10},  {"BOB", QDate(2004, 2, 1), 2.5}, {"ANN", QDate(2004, 1, 2), 20},
                  {"JÜRG", QDate(2005, 12, 31), 1}, {"BOB", QDate(), 7},             {"ANN", QDate(2004, 2, 29), 30}};
    for (const auto& r : events)
        e->append({Value(QString::fromUtf8(r.user)), Value(r.date), Value(r.duration)});
    e->append({Value::null(), Value::null(), Value::null()}); // a record of nulls
    e->close();
    DataSession& s = currentSession();
    s.use(dir.filePath("EVENTS.DBF"), QStringLiteral("EVENTS"), 0);
    const char* const statements[][2] = {
        {"select USERID, left(dtos(ONDATE), 6) as YM, count(*) as N, sum(DURATION) as D from EVENTS "
         "group by USERID, left(dtos(ONDATE), 6) order by 1, 2",
         ".NULL.|.NULL.|1|.NULL.;ANN|200401|2|30;ANN|200402|1|30;BOB||1|7;BOB|200402|1|2.5;JÜRG|200512|1|1"},
        {"select ONDATE, dtos(ONDATE) as S, year(ONDATE) as Y, month(ONDATE) + year(ONDATE) as M, upper(USERID) as U, "
         "USERID + USERID as UU from EVENTS where not empty(ONDATE) and ONDATE >= {^2004-02-01} order by ONDATE",
         "2004-02-01|20040201|2004|2006|BOB|BOB     BOB;2004-02-29|20040229|2004|2006|ANN|ANN     ANN;"
         "2005-12-31|20051231|2005|2017|JÜRG|JÜRG    JÜRG"},
        {"select USERID, min(dtos(ONDATE)) as FIRST, max(USERID + dtos(ONDATE)) as LAST from EVENTS "
         "where USERID is not null group by USERID order by 1",
         "ANN|20040102|ANN     20040229;BOB||BOB     20040201;JÜRG|20051231|JÜRG    20051231"},
        {"select x.USERID, y.ONDATE from EVENTS x inner join EVENTS y on x.USERID = y.USERID and x.ONDATE < y.ONDATE "
         "where x.USERID = 'ANN' order by 2",
         "ANN|2004-01-31;ANN|2004-02-29;ANN|2004-02-29"},
    };
    for (const auto& [statement, expected] : statements) {
        const QString st = QString::fromUtf8(statement);
        EXPECT_EQ(everyWay(statement, [&] { return local(st); }), split(expected)) << statement;
    }
    // Read again unchanged (served, then loaded, then the loaded rows kept),
    // then changed: every read sees the table as it is.
    const char* const count = "select USERID, count(*) from EVENTS where USERID = 'ANN' group by 1";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(local(count), QStringList{"ANN|3"}) << i;
    s.findAlias(u"EVENTS")->table()->append({Value("ANN"), Value(QDate(2006, 1, 1)), Value(1.0)});
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(local(count), QStringList{"ANN|4"}) << i;
}
