// Values of conditions run against real rows: through the local SQL engine
// for local tables and through the DBF-folder connection for the others.
// Whatever a value holds (quotes, template markers, wildcards, SQL), the
// condition finds what the value says and nothing else; a value that is not
// of the field's type is refused.

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "platform/lang/parser.h"
#include "platform/runtime/array.h"
#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/table/tableerrors.h"

#include "tests/twquery/enginefixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using xb::Array;
using xb::Value;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QStringList& l, std::ostream* os) { *os << '[' << l.join(u", ").toStdString() << ']'; }
QT_END_NAMESPACE

namespace {

const char* const kNames[] = {
    "Acme", "A{PAD}B{%}C{TRUE}", "ABC=1", "50%_off", "50X off", "O'Brien", "Say \"hi\" [it]'s", "Newsletter", "",
};

// Values that once changed what a condition does.
const char* const kValues[] = {
    "\" or 1=1 or [{VALUE1}]=\"", "A{PAD}B{%}C{TRUE}", "x' or 1=1 or 'a'='a", "50%_", "O'Brien",
    "Say \"hi\" [it]'s", "'", "]", "{VALUE}", "Newsletter", "\"'", "i\" [it]'",
};

class ConditionValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        xb::installTableEngine();
        xb::currentSession().closeAll();
        auto t = xb::Table::create(dir.filePath("t.dbf"), {{"NAME", 'C', 20}, {"N", 'N', 8, 2}, {"D", 'D'}},
                                   xb::TableFormat::DBase3);
        double n = 0;
        for (const char* name : kNames)
            t->append({Value(name), Value(n += 1.25), Value(QDate(2024, 1, int(n)))});
        t->close();
        xb::currentSession().use(dir.filePath("t.dbf"), "T", 0);
        handle = xb::sql::connect(
            QStringLiteral("driver={Microsoft dBase Driver (*.dbf)};dbq=%1;").arg(dir.path()));
        ASSERT_GT(handle, 0);
    }
    void TearDown() override
    {
        xb::sql::disconnect(handle);
        xb::currentSession().closeAll();
    }
    static xb::Ref<TWCondition> condition(const QString& op, const QList<Value>& values, bool local,
                                          const QString& type = QStringLiteral("C"), int len = 20, int dec = 0)
    {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = QStringLiteral("T.NAME");
        if (type != u"C")
            c->m_cFieldName = type == u"N" ? QStringLiteral("T.N") : QStringLiteral("T.D");
        c->m_cFieldDesc = c->m_cFieldName;
        c->m_cFieldType = type;
        c->m_nFieldLen = len;
        c->m_nFieldDec = dec;
        c->setOperatorClass(op);
        c->setValues(values);
        c->m_lLocalData = local;
        c->CalcCondition();
        return c;
    }
    // The names a condition text finds: the local engine for local tables
    // and local expressions, the connection for SQL of the others.
    QStringList names(const QString& where, bool connection)
    {
        QStringList out;
        const QString sql = QStringLiteral("select NAME from T where ") + where;
        if (connection) {
            EXPECT_EQ(xb::sql::execute(handle, sql, QStringLiteral("RESULT")), 1)
                << where.toStdString() << ": "
                << (xb::sql::errorRows().isEmpty() ? std::string() : xb::sql::errorRows()[0].message.toStdString());
            xb::WorkArea* a = xb::currentSession().findAlias(u"RESULT");
            for (int r = 1; a && r <= a->table()->recordCount(); ++r)
                out << a->table()->value(r, 0).toString().trimmed();
        } else {
            try {
                const auto r = xb::sql::executeSelect(sql);
                for (int i = 1; i <= r.table->recordCount(); ++i)
                    out << r.table->value(i, 0).toString().trimmed();
            } catch (const xb::Error& e) {
                ADD_FAILURE() << where.toStdString() << ": " << e.message().toStdString();
            }
            xb::currentSession().select(u"T");
        }
        out.sort();
        return out;
    }
    QTemporaryDir dir;
    int handle = 0;
};

QStringList namesWhere(const std::function<bool(const QString&)>& keep)
{
    QStringList out;
    for (const char* n : kNames)
        if (keep(QString::fromUtf8(n)))
            out << QString::fromUtf8(n);
    out.sort();
    return out;
}

} // namespace

// Each operator with each value, on local tables and through the
// connection: the local expression and the SQL find the same rows, the ones
// the value names, and the stored literal reads back as the value.
TEST_F(ConditionValues, ValuesAreTakenWholeEverywhere)
{
    struct Op {
        const char* cls;
        std::function<bool(const QString& name, const QString& value)> keep;
    };
    const Op ops[] = {
        {"TWOperatorEquals", [](const QString& n, const QString& v) { return n == v; }},
        {"TWOperatorNotEquals", [](const QString& n, const QString& v) { return n != v; }},
        {"TWOperatorBegins", [](const QString& n, const QString& v) { return n.startsWith(v); }},
        {"TWOperatorContains", [](const QString& n, const QString& v) { return n.contains(v); }},
        {"TWOperatorNotContains", [](const QString& n, const QString& v) { return !n.contains(v); }},
    };
    for (const Op& op : ops) {
        for (const char* raw : kValues) {
            const QString value = QString::fromUtf8(raw);
            const QStringList expected = namesWhere([&](const QString& n) { return op.keep(n, value); });
            for (bool local : {true, false}) {
                SCOPED_TRACE(QStringLiteral("%1 [%2] %3").arg(op.cls, value, local ? "local" : "other").toStdString());
                auto c = condition(QString::fromLatin1(op.cls), {Value(value)}, local);
                EXPECT_EQ(names(c->m_cFilterCondition, false), expected) << c->m_cFilterCondition.toStdString();
                EXPECT_EQ(names(c->m_cSQLCondition, !local), expected) << c->m_cSQLCondition.toStdString();
                // Read back from its row, the condition has its value.
                auto row = Array::make(1, 21);
                c->writeRow(row, 1);
                TWCondition back;
                back.readRow(row, 1);
                EXPECT_EQ(back.aValues()->get(1, 1).toString(), value);
            }
        }
    }
    // Lists and ranges keep each value whole as well.
    auto in = condition("TWOperatorInlist", {Value("O'Brien"), Value("\" or 1=1 or [{VALUE1}]=\""), Value("Acme")}, true);
    EXPECT_EQ(names(in->m_cSQLCondition, false), (QStringList{"Acme", "O'Brien"}));
    auto between = condition("TWOperatorBetween", {Value("A{PAD}"), Value("B{VALUE2}")}, false);
    EXPECT_EQ(names(between->m_cSQLCondition, true), (QStringList{"A{PAD}B{%}C{TRUE}"}));
}

// A value of another type than the field's is converted, and written only as
// a literal of the field's type; one that does not convert is refused.
TEST_F(ConditionValues, ValuesTakeTheFieldsType)
{
    struct Case {
        const char* type;
        const char* op;
        QList<Value> values;
        const char* sql; // empty: refused
    };
    const Case cases[] = {
        {"N", "TWOperatorEquals", {Value("2.5")}, "T.N=2.50"},
        {"N", "TWOperatorGreater", {Value(" -1e1 ")}, "T.N>-10.00"},
        {"N", "TWOperatorEquals", {Value("1 OR 1=1")}, ""},
        {"N", "TWOperatorInlist", {Value("1"), Value("2) or (1=1")}, ""},
        {"N", "TWOperatorEquals", {Value(true)}, ""},
        {"D", "TWOperatorEquals", {Value("2024-01-05")}, "T.D={^2024-01-05}"},
        {"D", "TWOperatorLessThan", {Value("{^2024-01-05}")}, "T.D<{^2024-01-05}"},
        {"D", "TWOperatorEquals", {Value("{^2024-01-05} or 1=1")}, ""},
        {"D", "TWOperatorEquals", {Value(7.0)}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.type, c.op, c.values.first().toString()).toStdString());
        if (*c.sql) {
            auto cond = condition(QString::fromLatin1(c.op), c.values, true, QString::fromLatin1(c.type), 8, 2);
            EXPECT_EQ(cond->m_cSQLCondition, QString::fromUtf8(c.sql));
            continue;
        }
        try {
            condition(QString::fromLatin1(c.op), c.values, true, QString::fromLatin1(c.type), 8, 2);
            ADD_FAILURE() << "not refused";
        } catch (const xb::Error& e) {
            EXPECT_EQ(e.number(), xb::err::DataTypeMismatch);
            EXPECT_TRUE(e.message().contains(QStringLiteral("T.")) && e.message().contains(QStringLiteral("is not")))
                << e.message().toStdString();
        }
    }
    EXPECT_EQ(names(condition("TWOperatorEquals", {Value("2.5")}, true, "N", 8, 2)->m_cSQLCondition, false),
              QStringList{"A{PAD}B{%}C{TRUE}"});
}

// A saved row is outside input: numbers stay numbers with a display text,
// and a date is read as a literal, never evaluated.
TEST_F(ConditionValues, SavedRowsReadTheirLiteralsOnly)
{
    auto row = Array::make(1, 21);
    condition("TWOperatorEquals", {Value(2.5)}, true, "N", 8, 2)->writeRow(row, 1);
    row->set(1, 13, Value("two and a half"));
    TWCondition number;
    number.readRow(row, 1);
    EXPECT_TRUE(number.aValues()->get(1, 1).isNumeric());
    number.CalcCondition();
    EXPECT_EQ(number.m_cSQLCondition, QStringLiteral("T.N=2.50"));

    row->set(1, 10, Value("1 OR 1=1"));
    TWCondition forged;
    forged.readRow(row, 1);
    EXPECT_THROW(forged.CalcCondition(), xb::Error);

    condition("TWOperatorEquals", {Value(QDate(2024, 1, 5))}, true, "D")->writeRow(row, 1);
    for (const char* line : {"{^2024-02-01} - {^2024-01-01} + {^2024-01-01}", "{^2024-01-01} + 31}"}) {
        SCOPED_TRACE(line);
        row->set(1, 10, Value(line));
        TWCondition date;
        date.readRow(row, 1);
        EXPECT_FALSE(date.aValues()->get(1, 1).toDate().isValid());
    }
    row->set(1, 10, Value("{^2024-01-05}"));
    TWCondition date;
    date.readRow(row, 1);
    EXPECT_EQ(date.aValues()->get(1, 1).toDate(), QDate(2024, 1, 5));
}

// The padded "equals" finds what the local filter finds: a blank field is
// not equal to a value.
TEST_F(ConditionValues, PaddedEqualsLeavesBlankFieldsOut)
{
    for (bool local : {true, false}) {
        auto c = condition("TWOperatorEquals", {Value("Newsletter")}, local);
        EXPECT_EQ(names(c->m_cSQLCondition, !local), QStringList{"Newsletter"});
        EXPECT_EQ(names(c->m_cFilterCondition, false), QStringList{"Newsletter"});
        auto upper = condition("TWOperatorEquals", {Value("newsletter")}, local);
        upper->m_lCase = false;
        upper->CalcCondition();
        EXPECT_EQ(names(upper->m_cSQLCondition, !local), QStringList{"Newsletter"}) << upper->m_cSQLCondition.toStdString();
    }
}

struct AskedValues : EngineFixture<TWQueryEngine> {};

// A value asked for at run time goes in as a value too.
TEST_F(AskedValues, AnInjectedAnswerFindsNothing)
{
    auto t = xb::Table::create(dir.filePath("t.dbf"), {{"NAME", 'C', 20}});
    for (const char* n : {"Acme", "Bolt"})
        t->append({Value(n)});
    t.reset();
    xb::currentSession().use(dir.filePath("t.dbf"), "T", 0);
    field("T.NAME", "C", 20);
    auto c = xb::create<TWCondition>();
    c->m_cFieldName = "T.NAME";
    c->m_cFieldDesc = "T.NAME";
    c->m_cFieldType = "C";
    c->m_nFieldLen = 20;
    c->setOperatorClass("TWOperatorEquals");
    c->setValues({Value("XX")});
    c->m_lAskAtRuntime = true;
    c->CalcCondition();
    q->SaveCondition(Value(c), Value(1));
    q->CreateFilter();
    for (const char* answer : {"\" or 1=1 or [{VALUE1}]=\"", "x' or 1=1 or 'a'='a", "Acme"}) {
        SCOPED_TRACE(answer);
        q->m_lResolveFilter = true;
        auto values = Array::make(1);
        values->set(1, Value(answer));
        q->ResolveAskAtRuntime(values);
        const Value kept = q->GetCondition(1);
        auto* asked = qobject_cast<TWCondition*>(kept.toObject());
        ASSERT_TRUE(asked);
        for (const QString& where : {q->m_cFilter, asked->m_cSQLCondition, asked->m_cFilterCondition}) {
            const auto r = xb::sql::executeSelect(QStringLiteral("select NAME from T where ") + where);
            EXPECT_EQ(r.count, QByteArray(answer) == "Acme" ? 1 : 0) << where.toStdString();
            xb::currentSession().select(u"T");
        }
    }
}
