// Rules of the local dialect checked against SQLite over the same rows:
// the inexact "=" and its negation against text, long chains, the decimals
// of computed columns, TOP 0, output-column names in HAVING and ORDER BY,
// and a table that fails to load.

#include "platform/lang/settings.h"
#include "platform/sql/localsql.h"
#include "platform/table/tableerrors.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace xb;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u", ").toStdString() << ']'; }
QT_END_NAMESPACE

namespace {

struct Row {
    const char* name;
    const char* key4;
    const char* city;
    double n;
    double rev;
};

// Blank keys, a city that begins like another, a key that goes on past a
// shorter one: the cases where the shorter-side rule went wrong.
const Row kRows[] = {
    {"a", "Newsletter", "Tarnbridge", 1, 10.25}, {"b", "", "Tarn", 2, 3.5},
    {"c", "News", "Tarnbridge", 3, 0.01},        {"d", "", "Oslo", 4, 7},
    {"e", "Newsletter x", "", 5, 1.11},          {"f", "newsletter", "tarn", 6, 100},
};

class LocalSqlRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        installTableEngine();
        DataSession& s = currentSession();
        s.closeAll();
        s.settings = TableSettings();
        s.createCursor("cust", {{"NAME", 'C', 4}, {"KEY4", 'C', 20}, {"CITY", 'C', 12}, {"N", 'N', 6, 0},
                                {"UREV", 'N', 10, 2}},
                       0);
        ASSERT_EQ(sqlite3_open(":memory:", &lite), SQLITE_OK);
        liteExec("CREATE TABLE cust (name TEXT, key4 TEXT, city TEXT, n REAL, urev REAL)");
        for (const Row& r : kRows) {
            s.current().appendValues({Value(r.name), Value(r.key4), Value(r.city), Value(r.n), Value(r.rev)});
            liteExec(QStringLiteral("INSERT INTO cust VALUES ('%1','%2','%3',%4,%5)")
                         .arg(QLatin1String(r.name), QLatin1String(r.key4), QLatin1String(r.city))
                         .arg(r.n)
                         .arg(r.rev)
                         .toUtf8());
        }
    }
    void TearDown() override
    {
        sqlite3_close(lite);
        currentSession().closeAll();
    }
    void liteExec(const QByteArray& sql)
    {
        char* msg = nullptr;
        ASSERT_EQ(sqlite3_exec(lite, sql.constData(), nullptr, nullptr, &msg), SQLITE_OK) << msg;
    }
    // The first column of a statement's rows in SQLite.
    QStringList liteRows(const char* sql)
    {
        QStringList out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(lite, sql, -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(lite);
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out.append(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))));
        sqlite3_finalize(st);
        return out;
    }
    // The first column of the dialect's result, trailing blanks cut.
    static QStringList rows(const QString& sql)
    {
        const auto r = sql::executeSelect(sql);
        QStringList out;
        for (int i = 1; i <= r.table->recordCount(); ++i) {
            const Value v = r.table->value(i, 0);
            out.append(v.isNumeric() ? QString::number(v.toDouble()) : v.toString().trimmed());
        }
        return out;
    }
    static int errorOf(const QString& sql)
    {
        try {
            sql::executeSelect(sql);
        } catch (const Error& e) {
            return e.number();
        }
        return 0;
    }
    sqlite3* lite = nullptr;
};

} // namespace

// The field keeps its trailing blanks (it counts as padded); it equals the
// literal when it begins with it, the literal's blanks included. "<>", "!="
// and "#" are exactly its negation.
TEST_F(LocalSqlRules, InexactEqualsAndItsNegationAgreeWithSqlite)
{
    const auto padded = [](const char* col, int width) {
        return QStringLiteral("substr(%1 || '%2', 1, length(?L))").arg(QLatin1String(col), QString(width, u' '));
    };
    struct Case {
        const char* dialect;
        QString lite; // ?L stands for the literal
        const char* literal;
    };
    const Case cases[] = {
        {"key4 = 'Newsletter'", padded("key4", 20) + " = ?L", "Newsletter"},
        {"key4 = 'Newsletter          '", padded("key4", 20) + " = ?L", "Newsletter          "},
        {"key4 = '   '", padded("key4", 20) + " = ?L", "   "},
        {"key4 = ''", "1", ""},
        {"'Newsletter' = key4", padded("key4", 20) + " = ?L", "Newsletter"},
        {"city = 'Tarn'", padded("city", 12) + " = ?L", "Tarn"},
        {"city <> 'Tarn'", padded("city", 12) + " <> ?L", "Tarn"},
        {"city != 'Tarn'", padded("city", 12) + " <> ?L", "Tarn"},
        {"city # 'Tarn'", padded("city", 12) + " <> ?L", "Tarn"},
        {"!(city = 'Tarn')", "NOT (" + padded("city", 12) + " = ?L)", "Tarn"},
        {"upper(city) = 'TARN'", "substr(upper(city) || '            ', 1, length(?L)) = ?L", "TARN"},
        {"key4 <> 'News'", padded("key4", 20) + " <> ?L", "News"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialect);
        QString lite = c.lite;
        lite.replace(QStringLiteral("?L"), QStringLiteral("'%1'").arg(QLatin1String(c.literal)));
        const QStringList expected =
            liteRows(QStringLiteral("SELECT name FROM cust WHERE %1 ORDER BY name").arg(lite).toUtf8().constData());
        EXPECT_EQ(rows(QStringLiteral("select name from cust where %1 order by name").arg(QLatin1String(c.dialect))),
                  expected);
    }
    // The worked case: a blank key never equals a key that is not blank.
    EXPECT_EQ(rows(QStringLiteral("select name from cust where key4 = 'Newsletter' order by name")),
              (QStringList{"a", "e"}));
    // Without regard to case under the general collation.
    SettingsScope keep;
    langSettings().collation = QStringLiteral("GENERAL");
    EXPECT_EQ(rows(QStringLiteral("select name from cust where city = 'TARN' order by name")),
              (QStringList{"a", "b", "c", "f"}));
    EXPECT_EQ(rows(QStringLiteral("select name from cust where city <> 'TARN' order by name")), (QStringList{"d", "e"}));
}

// Thousands of terms of one operator run; nesting without end gives a
// clear error instead of a crash.
TEST_F(LocalSqlRules, LongChainsRunAndDeepNestingIsRefused)
{
    for (int terms : {90, 1000, 12000}) {
        SCOPED_TRACE(terms);
        QStringList ors, sums;
        for (int i = 0; i < terms; ++i) {
            ors << QStringLiteral("n = %1").arg(i + 100);
            sums << QStringLiteral("n");
        }
        ors << QStringLiteral("name = 'c'");
        EXPECT_EQ(rows(QStringLiteral("select name from cust where ") + ors.join(QStringLiteral(" or "))),
                  (QStringList{"c"}));
        EXPECT_EQ(rows(QStringLiteral("select ") + sums.join(u'+') + QStringLiteral(" from cust where name = 'b'")),
                  (QStringList{QString::number(2 * terms)}));
        QStringList texts(terms, QStringLiteral("name"));
        EXPECT_EQ(rows(QStringLiteral("select len(") + texts.join(u'+')
                       + QStringLiteral(") from cust where name = 'b'")),
                  (QStringList{QString::number(4 * terms)}));
    }
    // A chain of alternating operators nests as deep as it is long.
    QString mixed = QStringLiteral("n");
    for (int i = 0; i < 12000; ++i)
        mixed += i % 2 ? QStringLiteral(" - 1") : QStringLiteral(" + 1");
    try {
        sql::executeSelect(QStringLiteral("select ") + mixed + QStringLiteral(" from cust"));
        ADD_FAILURE() << "nesting was not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::SyntaxError);
        EXPECT_TRUE(e.message().contains(QStringLiteral("nested too deeply"))) << e.message().toStdString();
    }
}

// A UNION of as many parts as SQLite takes runs; one of 30,000 parts is
// refused with a clear error instead of overflowing the stack.
TEST_F(LocalSqlRules, LongUnionsRunOrAreRefused)
{
    const auto unionOf = [](int parts) {
        QStringList p;
        for (int i = 0; i < parts; ++i)
            p << QStringLiteral("select name from cust where n = %1").arg(i % 6 + 1);
        return p.join(QStringLiteral(" union "));
    };
    EXPECT_EQ(rows(unionOf(500) + QStringLiteral(" order by 1")), (QStringList{"a", "b", "c", "d", "e", "f"}));
    try {
        sql::executeSelect(unionOf(30000));
        ADD_FAILURE() << "a statement of 30,000 parts was not refused";
    } catch (const Error& e) {
        EXPECT_EQ(e.number(), err::SyntaxError);
        EXPECT_TRUE(e.message().contains(QStringLiteral("UNION"))) << e.message().toStdString();
    }
}

// A computed number has the decimals the language gives its expression.
TEST_F(LocalSqlRules, ComputedNumbersKeepTheirDecimals)
{
    struct Case {
        const char* expr;
        int decimals;
        double first; // for name 'a'
    };
    const Case cases[] = {
        {"n * 0.0001", 4, 0.0001},   {"urev * 1.1", 3, 11.275},  {"urev + 0.125", 3, 10.375},
        {"n * 2", 0, 2},             {"urev - n", 2, 9.25},      {"-urev", 2, -10.25},
        {"urev / 4", 2, 2.56},       {"n * 0.5 * 0.25", 3, 0.125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expr);
        const auto r = sql::executeSelect(
            QStringLiteral("select %1 as x from cust where name = 'a'").arg(QLatin1String(c.expr)));
        const FieldDef f = r.table->fields()[0];
        EXPECT_EQ(f.type, 'N');
        EXPECT_EQ(f.decimals, c.decimals);
        EXPECT_GE(f.width, f.decimals + 2);
        EXPECT_NEAR(r.table->value(1, 0).toDouble(), c.first, 0.006);
    }
}

TEST_F(LocalSqlRules, TopZeroSelectsNothing)
{
    EXPECT_EQ(rows(QStringLiteral("select top 0 name from cust order by n")), QStringList());
    EXPECT_EQ(rows(QStringLiteral("select top 0 percent name from cust order by n")), QStringList());
    EXPECT_EQ(rows(QStringLiteral("select top 2 name from cust order by n")), (QStringList{"a", "b"}));
}

// An AS name is an output column's before any field of the selected work
// area or variable of that name.
TEST_F(LocalSqlRules, OutputColumnNamesInHavingAndOrderBy)
{
    DataSession& s = currentSession();
    s.createCursor("other", {{"VALUE", 'N', 4, 0}, {"TOTAL", 'N', 4, 0}}, 0);
    s.current().appendValues({Value(1.0), Value(9.0)});
    const QString grouped = QStringLiteral(
        "select city, sum(n) as total, max(key4) as value from cust group by city having not empty(value) ");
    const auto byTotal = [&](const char* order) {
        const auto r = sql::executeSelect(grouped + QLatin1String(order));
        QStringList out;
        for (int i = 1; i <= r.table->recordCount(); ++i)
            out << r.table->value(i, 0).toString().trimmed() + u'=' + QString::number(r.table->value(i, 1).toDouble());
        return out;
    };
    EXPECT_EQ(byTotal("order by total desc"), (QStringList{"tarn=6", "=5", "Tarnbridge=4"}));
    EXPECT_EQ(byTotal("order by total"), (QStringList{"Tarnbridge=4", "=5", "tarn=6"}));
    EXPECT_EQ(byTotal("order by -total"), (QStringList{"tarn=6", "=5", "Tarnbridge=4"}));
    // The same against SQLite.
    EXPECT_EQ(liteRows("SELECT city FROM cust GROUP BY city HAVING max(key4) <> '' ORDER BY sum(n) DESC"),
              (QStringList{"tarn", "", "Tarnbridge"}));
    // WHERE is read before the output columns exist.
    EXPECT_EQ(errorOf(QStringLiteral("select name, n * 10 as score from cust where score > 0")), err::VariableNotFound);
}

// A table whose memo is damaged fails its statement, and the engine goes
// on working for the next one.
TEST_F(LocalSqlRules, AFailedLoadLeavesTheEngineWorking)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("notes.dbf");
    {
        TablePtr t = Table::create(path, {{"ID", 'C', 4}, {"BODY", 'M'}}, TableFormat::DBase3);
        t->append({Value("x"), Value(QStringLiteral("a memo long enough to need a block of its own"))});
        t->close();
    }
    QFile memo(dir.filePath("notes.dbt"));
    ASSERT_TRUE(memo.exists());
    ASSERT_TRUE(memo.resize(512)); // the header only: the memo lies outside the file
    for (int attempt = 0; attempt < 2; ++attempt)
        EXPECT_EQ(errorOf(QStringLiteral("select id, body from '%1'").arg(path)), err::MemoFileInvalid);
    EXPECT_EQ(rows(QStringLiteral("select name from cust where n = 4")), (QStringList{"d"}));
    EXPECT_EQ(rows(QStringLiteral("select count(*) from cust")), (QStringList{"6"}));
}
