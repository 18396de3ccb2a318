// The per-table path's text work: taking a table's items out of a select
// list, collecting the fields that joins need, the clause before the select
// list, and conditions turned into filters for a fetched cursor.

#include "twreports/twrdataengine.h"

#include "twreports/twrfields.h"
#include "twreports/twrmeta.h"

#include "twquery/twcondition.h"
#include "twquery/twqueryengine.h"

#include "tests/twreports/metafixture.h"

using xb::Value;
using namespace twtest;

namespace {

struct SplitTest : MetaFixture {
    xb::ObjectRef engineRef;
    TWDataEngine* engine = nullptr;

    void SetUp() override
    {
        MetaFixture::SetUp();
        engineRef = xb::createObject(QStringLiteral("TWDataEngine"), QStringLiteral("TWReports"));
        engine = qobject_cast<TWDataEngine*>(engineRef.get());
        engine->m_oLogger = Value(xb::ObjectRef(logger));
    }
    void TearDown() override
    {
        if (engine)
            engine->Release();
        engineRef = xb::ObjectRef();
        MetaFixture::TearDown();
    }

    // The fixture's dictionary with a logical and a calculated field, set up.
    void setUpDictionary()
    {
        makeDictionary();
        field(alias, QStringLiteral("CONTACT1.ACTIVE"), QStringLiteral("Active"),
              {{"FIELDTYPE", Value(QStringLiteral("L"))}, {"ORDER", Value(5)}});
        xb::currentSession().closeAlias(alias);
        engine->m_cMetaDataTable = file;
        ASSERT_TRUE(engine->SetupDataEnvironment());
    }

    static QStringList column(const xb::ArrayPtr& list, int col)
    {
        QStringList out;
        for (int r = 1; r <= list->rows(); ++r)
            out << list->get(r, col).toString();
        return out;
    }
};

TEST_F(SplitTest, StripFieldsKeepsEachTablesItems)
{
    struct Case {
        const char* list;
        const char* alias;
        const char* expected;
    } cases[] = {
        {"A.X,upper(A.X),A.Y+B.Z as S,B.W", "A", "A.X,A.Y+B.Z as S"},
        {"A.X,upper(A.X),A.Y+B.Z as S,B.W", "B", "B.W"},
        {"A.X,upper(A.X),A.Y+B.Z as S,B.W", "a", "A.X,A.Y+B.Z as S"},
        // AB is not A; a literal holding a comma or a name is no item
        {"AB.X, A.Y , A.Z || ',B.Q' AS T", "A", "A.Y,A.Z || ',B.Q' AS T"},
        {"AB.X,A.Y", "B", ""},
        {"", "A", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine->StripFields(QString::fromLatin1(c.list), QString::fromLatin1(c.alias)),
                  QString::fromLatin1(c.expected))
            << c.list << " / " << c.alias;
}

TEST_F(SplitTest, AddFieldsToListCollectsJoinFields)
{
    struct Case {
        QStringList before;   // aliases listed first, their field lists after "="
        const char* target;
        const char* join;
        QStringList aliases;  // column 1 afterwards
        QStringList fields;   // column 2 afterwards
    } cases[] = {
        // both tables listed: each side goes to its own table
        {{"A=A.X", "B=B.W"}, "B", "A.ID=B.ID and A.K=B.K", {"A", "B"}, {"A.X,A.ID,A.K", "B.W,B.ID,B.K"}},
        // B added by the call, from the select list, and then gets its names
        {{"A=A.X"}, "B", "A.ID=B.ID AND A.K=B.K", {"A", "B"}, {"A.X,A.ID,A.K", "B.W,B.ID,B.K"}},
        // only A listed and A the target: B's names are not collected
        {{"A=A.X"}, "A", "A.ID=B.ID and A.K=B.K", {"A"}, {"A.X,A.ID,A.K"}},
        // KEY1 is not KEY10; an item already held is not repeated
        {{"A=A.KEY10,A.ID"}, "A", "A.KEY1=A.ID", {"A"}, {"A.KEY10,A.ID,A.X,A.KEY1"}},
        // "*" is never extended
        {{"A=*", "B=B.W"}, "A", "A.ID=B.ID", {"A", "B"}, {"*", "B.W,B.ID"}},
        // a value holding " and " and "=" does not split the condition
        {{"A=A.X", "B=B.W"}, "A", "A.ID=B.ID and B.T='x and y=z'", {"A", "B"}, {"A.X,A.ID", "B.W,B.ID,B.T"}},
    };
    const QString select = QStringLiteral("A.X,B.W");
    for (const Case& c : cases) {
        auto list = xb::Array::make(1, 10);
        int row = 0;
        for (const QString& b : c.before) {
            if (++row > 1)
                list->appendRow();
            list->set(row, 1, Value(b.section(u'=', 0, 0)));
            list->set(row, 2, Value(b.section(u'=', 1)));
        }
        engine->AddFieldsToList(QString::fromLatin1(c.target), select, QString::fromLatin1(c.join), Value(list));
        EXPECT_EQ(column(list, 1), c.aliases) << c.join;
        EXPECT_EQ(column(list, 2), c.fields) << c.join;
    }

    // A new row: empty filters, zero counts, the valid name as cursor.
    auto list = xb::Array::make(1);
    engine->AddFieldsToList(QStringLiteral("A"), select, QString(), Value(list));
    ASSERT_EQ(list->cols(), 10);
    EXPECT_EQ(list->row(1), (QList<Value>{Value(QStringLiteral("A")), Value(QStringLiteral("A.X")), Value(QString()),
                                         Value(0), Value(0), Value(QString()), Value(0), Value(0),
                                         Value(QStringLiteral("A")), Value(false)}));
}

TEST_F(SplitTest, ClauseBeforeTheSelectList)
{
    struct Case {
        const char* select;
        const char* clause;
        const char* list;
    } cases[] = {
        {"select top 10 percent A.X,A.Y from A", "top 10 percent", "A.X,A.Y"},
        {"SELECT TOP 5 A.X from A", "top 5", "A.X"},
        {"select distinct A.X, B.Y from A join B on A.ID=B.ID", "distinct", "A.X, B.Y"},
        {"select A.X,A.Y from A where A.X='from'", "", "A.X,A.Y"},
        {"select A.TOPIC from A", "", "A.TOPIC"},
    };
    for (const Case& c : cases) {
        QString list;
        EXPECT_EQ(TWDataEngine::SelectClause(QString::fromLatin1(c.select), &list), QString::fromLatin1(c.clause))
            << c.select;
        EXPECT_EQ(list, QString::fromLatin1(c.list)) << c.select;
    }

    // Tables from a SELECT, joined or listed.
    auto names = xb::Array::make(1);
    EXPECT_EQ(engine->GetTablesFromSQLSelect(
                  Value(names), QStringLiteral("select A.X from A left outer join B on A.X=B.X where A.X='a join c'")),
              2);
    EXPECT_EQ(names->get(1).toString(), u"A");
    EXPECT_EQ(names->get(2).toString(), u"B");
    EXPECT_EQ(engine->GetTablesFromSQLSelect(Value(names), QStringLiteral("select A.X from A, B")), 2);
    EXPECT_EQ(names->get(2).toString(), u"B");
}

TEST_F(SplitTest, ConditionsInLocalForm)
{
    setUpDictionary();
    auto make = [](const QString& field, const QString& type, const QString& op, QList<Value> values) {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = field;
        c->m_cFieldExpr = field;
        c->m_cFieldType = type;
        c->m_nFieldLen = type == u"L" ? 1 : 4;
        c->m_cFieldDesc = field;
        c->setOperatorClass(op);
        c->setValues(values.isEmpty() ? QList<Value>{Value(QString())} : values);
        c->m_lLocalData = false;
        c->CalcCondition();
        return c;
    };
    struct Case {
        const char* field;
        const char* type;
        const char* op;
        QList<Value> values;
        const char* newAlias;
        const char* serverForm;
        const char* localForm;
    } cases[] = {
        // the logical field loses its "=1" / "=0"
        {"CONTACT1.ACTIVE", "L", "TWOperatorIsYes", {}, "", "CONTACT1.ACTIVE=1", "ACTIVE"},
        {"CONTACT1.ACTIVE", "L", "TWOperatorIsNo", {}, "", "CONTACT1.ACTIVE=0", "!ACTIVE"},
        // with a new alias the expression is qualified by it
        {"CONTACT1.ACTIVE", "L", "TWOperatorIsYes", {}, "C1CURSOR", "CONTACT1.ACTIVE=1", "C1CURSOR.ACTIVE"},
        // a plain character field keeps its comparison; only the prefix changes
        {"CONTACT1.CITY", "C", "TWOperatorEquals", {Value(QStringLiteral("Bonn"))}, "X",
         "CONTACT1.CITY='Bonn'", "X.CITY='Bonn'"},
        // a server literal with a doubled apostrophe is written again as a
        // literal of the local language
        {"CONTACT1.CITY", "C", "TWOperatorEquals", {Value(QStringLiteral("D'Or"))}, "X",
         "CONTACT1.CITY='D''Or'", "X.CITY=\"D'Or\""},
    };
    for (const Case& c : cases) {
        auto cond = make(QString::fromLatin1(c.field), QString::fromLatin1(c.type), QString::fromLatin1(c.op), c.values);
        EXPECT_EQ(cond->m_cSQLCondition, QString::fromLatin1(c.serverForm)) << c.field << c.op;
        const QString local =
            engine->ConvertToLocalFilter(QString::fromLatin1(c.field), Value(xb::ObjectRef(cond)), QString::fromLatin1(c.newAlias));
        EXPECT_EQ(local, QString::fromLatin1(c.localForm)) << c.field << c.op;
        EXPECT_TRUE(cond->m_lLocalData);
        EXPECT_EQ(cond->m_cFieldExpr, QString::fromLatin1(c.field));
    }
}

TEST_F(SplitTest, ExpressionValues)
{
    const QString valueType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_VALUE")).trimmed();
    auto c = xb::create<TWCondition>();
    c->m_cFieldName = QStringLiteral("A.N");
    c->m_cFieldType = QStringLiteral("N");
    c->m_nFieldLen = 5;
    c->setOperatorClass(QStringLiteral("TWOperatorEquals"));
    c->m_cValueType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR"));
    auto texts = xb::Array::make(1);
    texts->set(1, Value(QStringLiteral("2+3")));
    c->setAcValues(texts);
    EXPECT_TRUE(engine->HandleExpressionCondition(Value(xb::ObjectRef(c))));
    EXPECT_EQ(c->m_cValueType, valueType);
    EXPECT_TRUE(c->m_cSQLCondition.contains(u'5')) << c->m_cSQLCondition.toStdString();

    // An expression that raises an error answers false; the type is the plain one.
    c->m_cValueType = TWQueryText(QStringLiteral("STR_VALUE_TYPE_EXPR"));
    texts->set(1, Value(QStringLiteral("1/")));
    c->setAcValues(texts);
    EXPECT_FALSE(engine->HandleExpressionCondition(Value(xb::ObjectRef(c))));
    EXPECT_EQ(c->m_cValueType, valueType);
}

} // namespace
