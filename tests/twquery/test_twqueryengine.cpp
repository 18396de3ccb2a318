// The SELECT assembly: statement texts, keys-only statements run through the
// local SQL engine, counts and ask-at-runtime values.

#include "twquery/twqueryengine.h"
#include "twquery/twcondition.h"
#include "twquery/twfieldcollection.h"

#include "platform/table/database.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include "tests/twquery/enginefixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using xb::Array;
using xb::Value;

namespace {

struct Engine : EngineFixture<TWQueryEngine> {
    void SetUp() override
    {
        EngineFixture::SetUp();
        // DoQuery then only builds the statement. The tests that check texts alone need no open
        // tables; those that want a result cursor turn this on.
        q->m_lDoSelect = false;
        field("CUSTOMER.CUSTNO", "C");
        field("CUSTOMER.NAME", "C");
        field("CUSTOMER.STATE", "C");
        // The memo type matters: DistinctRowsWhenAConditionTableIsNotSelected selects this field
        // to see distinct left out.
        field("CUSTOMER.NOTES", "M");
        field("ORDERS.CUSTNO", "C");
        field("ORDERS.TOTAL", "N");
    }
    void TearDown() override
    {
        // The tables belong to the database that openTables opens, so they are closed before it,
        // and both before the base fixture cleans up.
        xb::currentSession().closeAll();
        xb::closeDatabases();
        EngineFixture::TearDown();
    }
    // Defines the one relation the join tests use. ORDERS is its first alias, which is why the
    // statements below start from ORDERS although CUSTOMER is the main table.
    void relateOrders()
    {
        auto* rels = qobject_cast<TWRelationCollection*>(q->m_oRelationCollection.toObject());
        auto* r = qobject_cast<TWRelation*>(rels->AddItem().toObject());
        r->m_cAlias1 = "ORDERS";
        r->m_cAlias2 = "CUSTOMER";
        r->m_cExpression = "ORDERS.CUSTNO=CUSTOMER.CUSTNO";
    }
    // CUSTOMER and ORDERS as tables of a database whose CUSTOMER has the primary key CUSTNO.
    void openTables()
    {
        auto customer = xb::Table::create(dir.filePath("customer.dbf"),
                                          {{"CUSTNO", 'C', 5}, {"NAME", 'C', 20}, {"STATE", 'C', 2}});
        auto orders = xb::Table::create(dir.filePath("orders.dbf"), {{"CUSTNO", 'C', 5}, {"TOTAL", 'N', 10, 2}});
        // Lets go of the new tables, so that the session can open the files by itself below.
        customer.reset();
        orders.reset();
        ASSERT_TRUE(twtest::writeFile(
            dir.filePath("shop.tdb"),
            R"({"tables": {"CUSTOMER": {"file": "customer.dbf", "primaryKey": "CUSTNO"},
                           "ORDERS": {"file": "orders.dbf"}}})"));
        xb::openDatabase(dir.filePath("shop.tdb"));
        auto& s = xb::currentSession();
        s.use(dir.filePath("customer.dbf"), "CUSTOMER", 0);
        xb::WorkArea* c = s.findAlias(u"CUSTOMER");
        for (const auto& [no, name, state] : {std::tuple{"C1", "Acme", "CA"}, std::tuple{"C2", "Bolt", "NY"},
                                              std::tuple{"C3", "Cogs", "CA"}})
            c->appendValues({Value(no), Value(name), Value(state)});
        c->indexOn("CUSTNO", "CUSTNO");
        // The tag stays in the table but is not in use. The keys-only test can then show that
        // DoQuery itself sets the order it needs.
        c->setOrder(QString());
        s.use(dir.filePath("orders.dbf"), "ORDERS", 0);
        xb::WorkArea* o = s.findAlias(u"ORDERS");
        // Totals over 100 are 150, 300 and 120: three orders of two customers, C1 and C3. C2 has
        // no order at all. The counts below rest on these numbers.
        for (const auto& [no, total] : {std::pair{"C1", 50.0}, std::pair{"C1", 150.0}, std::pair{"C3", 300.0},
                                        std::pair{"C3", 20.0}, std::pair{"C3", 120.0}})
            o->appendValues({Value(no), Value(total)});
    }
};

} // namespace

TEST_F(Engine, StatementsWithJoinClausesOrJoinConditions)
{
    relateOrders();
    q->m_cAlias = "CUSTOMER";
    q->m_cSelectFields = "CUSTOMER.NAME,ORDERS.TOTAL";
    q->m_cFilter = "ORDERS.TOTAL>100";
    q->m_cOrderBy = "1";
    ASSERT_TRUE(q->DoQuery()) << q->m_cErrorMessage.toStdString();
    EXPECT_EQ(q->m_cSQLSelect, "select CUSTOMER.NAME,ORDERS.TOTAL from ORDERS inner join CUSTOMER on "
                               "ORDERS.CUSTNO=CUSTOMER.CUSTNO where ORDERS.TOTAL>100 order by 1");
    // DoQuery changes m_cAlias to the table the joins start from. A caller that runs it again has
    // to set the main table anew, as the next line does.
    EXPECT_EQ(q->m_cAlias, "ORDERS");

    q->m_cAlias = "CUSTOMER";
    // Without join clauses both tables are listed after from, and the relation's expression moves
    // into the where part in front of the filter.
    q->m_lUseJoinSyntax = false;
    ASSERT_TRUE(q->DoQuery());
    EXPECT_EQ(q->m_cSQLSelect, "select CUSTOMER.NAME,ORDERS.TOTAL from CUSTOMER,ORDERS where "
                               "ORDERS.CUSTNO=CUSTOMER.CUSTNO and ORDERS.TOTAL>100 order by 1");
}

TEST_F(Engine, WhereConditionsAndGrouping)
{
    q->m_cAlias = "A";
    q->m_cSelectFields = "A.X,count(*) as N";
    q->m_cWhere = "A.X=1 OR A.Y=2";
    q->m_cFilter = "A.Z=3";
    q->m_cGroupBy = "A.X";
    q->m_cOrderBy = "2 desc";
    ASSERT_TRUE(q->DoQuery());
    // The parentheses are needed because and binds tighter than or. Without them the text would
    // mean A.X=1 OR (A.Y=2 and A.Z=3), and rows with A.X=1 would pass whatever their Z.
    EXPECT_EQ(q->m_cActualWhere, "(A.X=1 OR A.Y=2) and A.Z=3");
    // GROUP BY before ORDER BY, the order every engine accepts.
    EXPECT_EQ(q->m_cSQLSelect,
              "select A.X,count(*) as N from A where (A.X=1 OR A.Y=2) and A.Z=3 group by A.X order by 2 desc");

    q->m_cWhere.clear();
    q->m_cFilter.clear();
    q->m_cGroupBy.clear();
    q->m_cOrderBy.clear();
    // A plain name is turned into a valid one: the blank becomes an underscore and the # is
    // dropped. A name in double quotes is kept as it is.
    q->m_cAlias = "MY DATA#";
    q->m_cSelectFields = "X";
    ASSERT_TRUE(q->DoQuery());
    EXPECT_EQ(q->m_cSQLSelect, "select X from MY_DATA");
    q->m_cAlias = "\"MY DATA\"";
    ASSERT_TRUE(q->DoQuery());
    EXPECT_EQ(q->m_cSQLSelect, "select X from \"MY DATA\"");
    // Starting and ending with a quote is not enough to be a quoted name. This text has more
    // quotes in between, so DoQuery refuses it.
    q->m_cAlias = "\"A\" union select PASSWORD from \"B\"";
    EXPECT_FALSE(q->DoQuery());
}

TEST_F(Engine, DistinctRowsWhenAConditionTableIsNotSelected)
{
    relateOrders();
    auto c = xb::create<TWCondition>();
    c->m_cFieldName = "ORDERS.TOTAL";
    c->m_cFieldType = "N";
    c->setOperatorClass("TWOperatorEquals");
    c->setValues({Value(100)});
    c->CalcCondition();
    q->SaveCondition(Value(c), Value(1));
    q->CreateFilter();
    q->m_cAlias = "CUSTOMER";
    // The condition is on ORDERS but only CUSTOMER is selected. A customer with several matching
    // orders would come out once for each of them, so distinct is added.
    q->m_cSelectFields = "CUSTOMER.NAME";
    ASSERT_TRUE(q->DoQuery()) << q->m_cErrorMessage.toStdString();
    EXPECT_TRUE(q->m_cSQLSelect.startsWith("select distinct CUSTOMER.NAME from ORDERS inner join CUSTOMER"))
        << q->m_cSQLSelect.toStdString();

    q->m_cAlias = "CUSTOMER";
    // The same condition, but with the memo field NOTES in the list: the statement is built
    // without distinct.
    q->m_cSelectFields = "CUSTOMER.NAME,CUSTOMER.NOTES";
    ASSERT_TRUE(q->DoQuery());
    EXPECT_TRUE(q->m_cSQLSelect.startsWith("select CUSTOMER.NAME,CUSTOMER.NOTES from"));
}

TEST_F(Engine, KeysOnlyRunsIntoACursorRelatedToTheMainTable)
{
    openTables();
    // No fields are selected here, so the statement fetches just the primary key from the database
    // definition, under the name TWQUERYKEY, and m_cTag takes the tag that finds it.
    q->m_cAlias = "CUSTOMER";
    q->m_cFilter = "CUSTOMER.STATE='CA'";
    ASSERT_TRUE(q->DoQuery()) << q->m_cErrorMessage.toStdString();
    EXPECT_EQ(q->m_cSQLSelect, "select CUSTOMER.CUSTNO as TWQUERYKEY from CUSTOMER where CUSTOMER.STATE='CA'");
    EXPECT_EQ(q->m_cTag, "CUSTNO");

    q->m_lDoSelect = true;
    ASSERT_TRUE(q->DoQuery()) << q->m_cErrorMessage.toStdString();
    xb::WorkArea* result = xb::currentSession().findAlias(u"TEMPCURS");
    ASSERT_NE(result, nullptr);
    // Acme (C1) and Cogs (C3) are in CA; Bolt is in NY.
    EXPECT_EQ(result->recordCount(), 2);
    EXPECT_EQ(xb::currentSession().selected(), result->number());
    xb::WorkArea* customer = xb::currentSession().findAlias(u"CUSTOMER");
    EXPECT_EQ(customer->order(), "CUSTNO");
    // Only the result cursor is moved, from C1 to C3. CUSTOMER has to follow through the relation
    // on its CUSTNO order, and so stands on Cogs.
    result->skip(1);
    EXPECT_EQ(customer->value(u"NAME").toString().trimmed(), "Cogs");

    // CUSTOMER has no such tag, so its rows cannot be related to the keys. The query fails with a
    // message.
    q->m_cTag = "NOSUCH";
    EXPECT_FALSE(q->DoQuery());
    EXPECT_FALSE(q->m_cErrorMessage.isEmpty());
}

TEST_F(Engine, CountsTotalsAndGroups)
{
    openTables();
    relateOrders();
    q->m_cAlias = "CUSTOMER";
    q->m_cSelectFields = "CUSTOMER.NAME,ORDERS.TOTAL";
    q->m_cFilter = "ORDERS.TOTAL>100";
    q->m_cOrderBy = "1";
    EXPECT_EQ(q->Count(), 3);
    // Count has to run a statement to get its number, yet it leaves the main table and m_lDoSelect
    // as the caller set them, unlike DoQuery, which may change the alias.
    EXPECT_EQ(q->m_cAlias, "CUSTOMER");
    EXPECT_FALSE(q->m_lDoSelect);

    q->m_cSelectFields = "CUSTOMER.NAME,sum(ORDERS.TOTAL) as T";
    q->m_cGroupBy = "CUSTOMER.NAME";
    // The groups are counted, not the orders: 150 belongs to Acme, 300 and 120 to Cogs.
    EXPECT_EQ(q->Count(), 2);

    // A value that holds the words of the statement counts like any other.
    q->m_cSelectFields = "CUSTOMER.NAME";
    q->m_cGroupBy.clear();
    q->m_cFilter = "CUSTOMER.NAME<>' ORDER BY  FROM '";
    q->m_lDistinct = false;
    q->m_lUseDistinctIfNecessary = false;
    // The relation to ORDERS is still defined, but neither the fields nor the filter use that
    // table. Joined to it, the customers would give five rows, one for each order.
    EXPECT_EQ(q->Count(), 3);
}

TEST_F(Engine, AskAtRuntimeValuesFromAList)
{
    auto ask = [&](const QString& key, int n) {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = key;
        c->m_cFieldDesc = key;
        c->m_cFieldType = "C";
        c->m_nFieldLen = 2;
        c->m_cConnection = n > 1 ? " and " : "";
        c->setOperatorClass("TWOperatorEquals");
        c->setValues({Value("XX")});
        c->m_lAskAtRuntime = true;
        // Called after m_lAskAtRuntime is set, and before SaveCondition writes the condition into
        // its row.
        c->CalcCondition();
        q->SaveCondition(Value(c), Value(n));
    };
    ask("CUSTOMER.STATE", 1);
    ask("CUSTOMER.NAME", 2);
    q->CreateFilter();

    // One value for each condition that asks, in the order of the rows. An empty value drops its
    // condition, so NAME is missing from the filter afterwards.
    auto values = Array::make(2);
    values->set(1, Value("CA"));
    values->set(2, Value(""));
    EXPECT_TRUE(q->ResolveAskAtRuntime(values));
    EXPECT_TRUE(q->m_cFilter.contains("CA"));
    EXPECT_FALSE(q->m_cFilter.contains("NAME"));
    EXPECT_FALSE(q->m_lResolveFilter);

    q->m_lResolveFilter = true;
    auto one = Array::make(1);
    one->set(1, Value("NY"));
    // One value for two conditions: the first is still put in, but the result is false and
    // m_lResolveFilter stays set, which marks the filter as not fully resolved.
    EXPECT_FALSE(q->ResolveAskAtRuntime(one));
    EXPECT_TRUE(q->m_cFilter.contains("NY"));
    EXPECT_TRUE(q->m_lResolveFilter);
}

TEST_F(Engine, AliasesPutBeforeFieldNames)
{
    // No table is open yet, so the field names are unknown and only the start of the expression
    // gets the alias. Once CUSTOMER is open, each of its fields gets one, also inside a function
    // call.
    EXPECT_EQ(q->AddAlias("CUSTNO+NAME", "CUSTOMER"), "CUSTOMER.CUSTNO+NAME");
    openTables();
    EXPECT_EQ(q->AddAlias("CUSTNO+NAME", "CUSTOMER"), "CUSTOMER.CUSTNO+CUSTOMER.NAME");
    EXPECT_EQ(q->AddAlias("UPPER(NAME)", "CUSTOMER"), "UPPER(CUSTOMER.NAME)");
    // A name that already has the alias does not get a second one, but comes back in upper case.
    EXPECT_EQ(q->AddAlias("customer.name", "CUSTOMER"), "CUSTOMER.NAME");
    EXPECT_EQ(TWQueryEngine::GetValidName("MY DATA#(1)"), "MY_DATA1");
}
