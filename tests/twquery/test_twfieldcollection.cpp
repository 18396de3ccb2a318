// Field, table and relation lists over open tables and a database
// definition.

#include "twquery/twfieldcollection.h"
#include "twquery/twquery.h"

#include "platform/table/database.h"
#include "platform/table/metamanager.h"
#include "platform/table/session.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using xb::Array;
using xb::Value;

namespace {

// HIDDEN1 and HIDDEN2 are each other's parent, so a walk that did not remember its tables would go
// round forever; ORDERS links to HIDDEN1, which lets a walk from CUSTOMER reach that loop. One
// NOFILTER mark is in small letters, so the marks have to be read without case.
const char* kDefinition = R"({
  "tables": {
    "CUSTOMER": { "file": "CUSTOMER.DBF", "comment": "*:TWQUERY CAPTION Our customers",
                  "fields": { "COMPANY": { "caption": "Company name", "format": "!K" },
                              "SECRET": { "comment": "*:TWQUERY NOFILTER" },
                              "REGION": { "comment": "*:TWQUERY CLASS RegionCombo, regions\n*:TWQUERY GETVALUE GetCode" } } },
    "ORDERS": { "file": "orders.dbf" },
    "HIDDEN1": { "file": "hidden1.dbf", "comment": "*:TWQUERY NOFILTER" },
    "HIDDEN2": { "file": "hidden2.dbf", "comment": "*:twquery nofilter" }
  },
  "relations": [
    { "child": "ORDERS", "parent": "CUSTOMER", "childTag": "CUSTNO", "parentTag": "CUSTNO" },
    { "child": "HIDDEN1", "parent": "HIDDEN2", "childTag": "ID", "parentTag": "ID" },
    { "child": "HIDDEN2", "parent": "HIDDEN1", "childTag": "ID", "parentTag": "ID" },
    { "child": "ORDERS", "parent": "HIDDEN1", "childTag": "CUSTNO", "parentTag": "ID" }
  ]
})";

// A data-dictionary manager that counts the changes of its debug mode.
class Manager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lDebugMode READ debugMode WRITE setDebugMode)
public:
    // Starts switched on, so a fill that turns it off and forgets to restore it shows up.
    bool m_lDebugMode = true;
    // Counts writes, not real changes: one fill that turns the mode off and on again makes 2.
    int m_switches = 0;
    bool debugMode() const { return m_lDebugMode; }
    void setDebugMode(bool on)
    {
        m_lDebugMode = on;
        ++m_switches;
    }
};

// Each test gets its own folder with fresh tables as the current directory, plus an empty field
// collection and a filter object. The tables are created but not left open for the tests, which
// open what they need themselves.
struct Lists : ::testing::Test {
    QTemporaryDir dir;
    QString before;
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<TWQuery> filter = xb::create<TWQuery>();
    xb::Ref<TWFieldCollection> fields = xb::create<TWFieldCollection>();

    void SetUp() override
    {
        // Errors reported through the public oError land in the recorder, where a test can compare
        // their numbers.
        TWSetPublic(QStringLiteral("oError"), recorder);
        xb::installTableEngine();
        // Work areas and databases belong to the process, not to the fixture, so anything left
        // open by an earlier test is closed before the files are made.
        xb::currentSession().closeAll();
        xb::closeDatabases();
        before = QDir::currentPath();
        // The tables are created and later opened by bare file names, so the current directory
        // must be the temporary one before the first create.
        QDir::setCurrent(dir.path());
        // The awkward names are on purpose: one has a space and needs quotes in field keys, the
        // next begins with a digit and needs another alias.
        xb::Table::create("ORDER LINES.DBF", {{"QTY", 'N', 5}, {"CUST_NO", 'C', 8}});
        xb::Table::create("2005SALES.DBF", {{"AMOUNT", 'Y', 8, 4}});
        xb::Table::create("CUSTOMER.DBF", {{"CUSTNO", 'C', 6}, {"COMPANY", 'C', 30}, {"SECRET", 'C', 5},
                                           {"REGION", 'C', 3}, {"LOGO", 'G', 4}});
        xb::Table::create("orders.dbf", {{"ORDERNO", 'C', 6}, {"CUSTNO", 'C', 6}, {"WHEN", 'T', 8}});
        xb::Table::create("hidden1.dbf", {{"ID", 'N', 4}});
        xb::Table::create("hidden2.dbf", {{"ID", 'N', 4}});
        QFile f(dir.filePath("shop.tdb"));
        f.open(QIODevice::WriteOnly);
        f.write(kDefinition);
        f.close();
        filter->m_lQuiet = true;
    }
    void TearDown() override
    {
        // Tables and databases are closed and the old directory restored before the QTemporaryDir
        // member is destroyed, since open files or a current directory inside the folder can keep
        // it from being removed.
        xb::currentSession().closeAll();
        xb::closeDatabases();
        QDir::setCurrent(before);
        TWReleasePublic(QStringLiteral("oError"));
    }
    // Gives null when there is no such item or it is not a TWField, so tests also use it to show
    // that a field was left out.
    TWField* field(const QString& key) { return qobject_cast<TWField*>(fields->Item(Value(key)).toObject()); }
    // Asks for the list without a filter and reads the key from column 2. The loop runs to the
    // count GetArray returns, since the array handed in is only a one-element start.
    QStringList keys()
    {
        auto a = Array::make(1);
        const int n = fields->GetArray(Value(a), Value());
        QStringList out;
        for (int i = 1; i <= n; ++i)
            out << a->get(i, 2).toString();
        return out;
    }
};

} // namespace

TEST_F(Lists, FreeTables)
{
    // A space cannot stand in an alias, so the table is open as ORDER_LINES while the list below
    // names it ORDER LINES; the fill has to see that both are the same table.
    xb::currentSession().use("ORDER LINES.DBF", "ORDER_LINES", 0);
    auto tables = Array::make(2);
    tables->set(1, Value("2005SALES"));
    tables->set(2, Value("ORDER LINES"));
    fields->setATables(tables);
    auto meta = xb::create<Manager>();
    // Method 0 takes the tables already set in the collection instead of following relations.
    fields->FillCollection(Value(meta), "ORDER_LINES", 0, Value(filter));
    EXPECT_TRUE(meta->m_lDebugMode); // off for the fill only
    EXPECT_EQ(meta->m_switches, 2); // the tables were given: the fields alone were read

    TWField* qty = field("\"ORDER LINES\".QTY");
    ASSERT_TRUE(qty);
    EXPECT_EQ(qty->m_cAlias, "\"ORDER LINES\"");
    EXPECT_EQ(qty->m_cFieldExpr, "\"ORDER LINES\".QTY");
    EXPECT_EQ(qty->m_cAliasCaption, "Order Lines");
    // A numeric field of width 5 without decimals gets one 9 for each digit.
    EXPECT_EQ(qty->m_cInputMask, "99999");
    EXPECT_EQ(field("\"ORDER LINES\".CUST_NO")->m_cCaption, "Cust No");
    // Opened for the fill under A2005SALES and closed again.
    TWField* amount = field("2005SALES.AMOUNT");
    ASSERT_TRUE(amount);
    // The mask of a currency field comes from its type: twenty digits and four decimals, whatever
    // the stored width of 8.
    EXPECT_EQ(amount->m_cInputMask, QString(20, u'9') + ".9999");
    EXPECT_FALSE(xb::currentSession().findAlias(u"A2005SALES"));
    EXPECT_TRUE(xb::currentSession().findAlias(u"ORDER_LINES"));

    // Without alphabetical order, the tables in their listed order.
    EXPECT_EQ(keys(), (QStringList{"2005SALES.AMOUNT", "\"ORDER LINES\".QTY", "\"ORDER LINES\".CUST_NO"}));
    // Sorting puts CUST_NO before QTY, the reverse of their order in the table, so QTY becomes the
    // last key while the 2005SALES field stays first.
    fields->m_lSortAlpha = true;
    EXPECT_EQ(keys().first(), "2005SALES.AMOUNT");
    EXPECT_EQ(keys().last(), "\"ORDER LINES\".QTY");

    // A filter that picks a table by its caption, as the filter object writes it.
    auto a = Array::make(1);
    EXPECT_EQ(fields->GetArray(Value(a), Value(filter->GetFieldsFilter("Order Lines"))), 2);
    // A filter that gives a number instead of a logical value lists nothing and records error 11.
    // The call below with a text in place of the array does the same, and the recorder adds up
    // both.
    EXPECT_EQ(fields->GetArray(Value(a), Value("1")), 0);
    EXPECT_EQ(recorder->numbers, QList<int>{11});
    EXPECT_EQ(fields->GetArray(Value("x"), Value()), 0);
    EXPECT_EQ(recorder->numbers, (QList<int>{11, 11}));

    // Another inclusion test in place of the default one.
    auto numbers = xb::create<TWFieldCollection>();
    // The expression is evaluated for a field with lcFieldType at hand, and a leading dot reaches
    // the collection itself. Of the two fields of ORDER LINES only the numeric QTY passes; the
    // sort flag is still off because this is a new collection.
    numbers->m_cIsFieldInSet = "lcFieldType = 'N' and .lSortAlpha = .F.";
    auto one = Array::make(1);
    one->set(1, Value("ORDER LINES"));
    numbers->setATables(one);
    numbers->FillCollection(Value::null(), "ORDER_LINES", 0, Value(filter));
    EXPECT_EQ(numbers->Count(), 1);
    EXPECT_TRUE(numbers->Item(Value("\"ORDER LINES\".QTY")).isObject());

    // The collection contract: items by key without case, by prefix with "*".
    EXPECT_TRUE(fields->Item(Value("2005sales.amount")).isObject());
    EXPECT_TRUE(fields->Item(Value("\"ORDER LINES\".*")).isObject());
    fields->Clear();
    EXPECT_EQ(fields->Count(), 0);
    // Clear also cuts the table list back to a single element, so a caller has to set its tables
    // after clearing, not before.
    EXPECT_EQ(fields->aTables()->count(), 1);
}

TEST_F(Lists, DatabaseTablesAndRelations)
{
    xb::openDatabase("shop.tdb");
    xb::DataSession& s = xb::currentSession();
    s.use("CUSTOMER.DBF", "CUSTOMER", 0);
    // The tags bear the names that childTag and parentTag use in the definition. The one on
    // UPPER(COMPANY) serves no relation; it is there for the key checks on the COMPANY field.
    s.area(s.findAlias(u"CUSTOMER")->number()).indexOn("UPPER(COMPANY)", "COMPANY");
    s.findAlias(u"CUSTOMER")->indexOn("CUSTNO", "CUSTNO");
    s.use("orders.dbf", "ORDERS", 0);
    s.findAlias(u"ORDERS")->indexOn("CUSTNO", "CUSTNO");
    s.use("hidden1.dbf", "HIDDEN1", 0);
    s.findAlias(u"HIDDEN1")->indexOn("ID", "ID");
    s.use("hidden2.dbf", "HIDDEN2", 0);
    s.findAlias(u"HIDDEN2")->indexOn("ID", "ID");

    // Method 2 walks the persistent relations; the NOFILTER tables, related
    // both ways, are walked once each and left out of the list.
    fields->FillCollection(Value::null(), "customer", 2, Value(filter));
    const xb::ArrayPtr tables = fields->aTables();
    // Column 1 holds the caption, here from the CAPTION mark in the table's comment, and column 2
    // the table's name.
    ASSERT_EQ(tables->rows(), 2);
    EXPECT_EQ(tables->get(1, 1).toString(), "Our customers");
    EXPECT_EQ(tables->get(1, 2).toString(), "CUSTOMER");
    EXPECT_EQ(tables->get(2, 2).toString(), "ORDERS");

    TWField* company = field("CUSTOMER.COMPANY");
    ASSERT_TRUE(company);
    EXPECT_EQ(company->m_cCaption, "Company name");
    // The tag's expression becomes the field's key. As it already converts to capitals, the "!" in
    // the format does not set m_lUpper; the refill further down, with a plain key, shows the other
    // case.
    EXPECT_EQ(company->m_cKey, "UPPER(COMPANY)");
    EXPECT_FALSE(company->m_lUpper);
    EXPECT_EQ(company->m_cDatabase, "SHOP");
    EXPECT_EQ(company->m_cCursorPath, "SHOP!CUSTOMER");
    // SECRET is left out by its NOFILTER mark, LOGO by its type alone, since the definition says
    // nothing about it.
    EXPECT_FALSE(field("CUSTOMER.SECRET"));
    EXPECT_FALSE(field("CUSTOMER.LOGO"));
    TWField* region = field("CUSTOMER.REGION");
    ASSERT_TRUE(region);
    // One comment can carry several marks on separate lines. CLASS is split at the comma into
    // class and library, and the names come out trimmed and in capitals.
    EXPECT_EQ(region->m_cClass, "REGIONCOMBO");
    EXPECT_EQ(region->m_cLibrary, "REGIONS");
    EXPECT_EQ(region->m_cGetMethod, "GETCODE");
    TWField* when = field("ORDERS.WHEN");
    ASSERT_TRUE(when);
    EXPECT_TRUE(when->m_cInputMask.startsWith("99/99/99"));
    EXPECT_EQ(when->m_cAliasCaption, "Orders");

    // A key on the field itself with a "!" format: capitals only.
    s.findAlias(u"CUSTOMER")->deleteTag("COMPANY");
    s.findAlias(u"CUSTOMER")->indexOn("COMPANY", "COMPANY");
    // Clearing empties the table list too, so this fill with method 0 takes its table from the
    // alias passed in.
    fields->Clear();
    fields->FillCollection(Value::null(), "CUSTOMER", 0, Value(filter));
    EXPECT_TRUE(field("CUSTOMER.COMPANY")->m_lUpper);

    auto relations = xb::create<TWRelationCollection>();
    // With the first argument false the relations come from the database, one item for each of the
    // four entries in the definition, whatever their tables' NOFILTER marks say.
    relations->FillCollection(false, false, QString(), Value());
    ASSERT_EQ(relations->Count(), 4);
    // Items are numbered from 1 in the order of the definition; side 1 is the child and side 2 the
    // parent.
    auto* first = relations->item<TWRelation>(1);
    EXPECT_EQ(first->m_cName, "Relation 1");
    EXPECT_EQ(first->m_cAlias1, "ORDERS");
    EXPECT_EQ(first->m_cExpression2, "CUSTNO");
    // The two names may come in either order and any case. CUSTOMER and HIDDEN1 meet only by way
    // of ORDERS, and such an indirect link gives null.
    EXPECT_TRUE(relations->FindRelation("orders", "CUSTOMER").isObject());
    EXPECT_TRUE(relations->FindRelation("CUSTOMER", "ORDERS").isObject());
    EXPECT_TRUE(relations->FindRelation("CUSTOMER", "HIDDEN1").isNull());
    auto related = Array::make(1);
    // HIDDEN2 is related to HIDDEN1 twice but counts once, and ORDERS makes the second; CUSTOMER,
    // one step further, is not followed. The commas around the names in m_cProcessed let a whole
    // name be looked up without hitting a longer one.
    EXPECT_EQ(relations->GetRelated("hidden1", Value(related)), 2);
    EXPECT_EQ(relations->m_cProcessed, ",HIDDEN1,HIDDEN2,ORDERS,");
    auto rows = Array::make(1);
    EXPECT_EQ(relations->GetArray(Value(rows)), 4);
    EXPECT_EQ(rows->get(1, 3).toString(), "Relation 1");
    // A collection that was never filled reports 0 even though the array still has the rows of the
    // call before.
    EXPECT_EQ(xb::create<TWRelationCollection>()->GetArray(Value(rows)), 0);
}

TEST_F(Lists, OpenCursorOfADatabaseTable)
{
    xb::openDatabase("shop.tdb");
    // With no current database the "shop!" prefix alone has to lead to the table, and opening it
    // makes SHOP current again.
    xb::setCurrentDatabase(QString());
    EXPECT_TRUE(filter->OpenCursor("shop!customer", true));
    EXPECT_TRUE(xb::currentSession().findAlias(u"CUSTOMER"));
    EXPECT_EQ(xb::currentDatabase()->name(), "SHOP");
    // Through a field item's path, when no file of that name is found.
    fields->AddItem(Value("SALES.CUSTNO"));
    auto* item = field("SALES.CUSTNO");
    // OpenCursor finds the item by this alias and the table by its path, so orders.dbf ends up
    // open as SALES.
    item->m_cAlias = "SALES";
    item->m_cCursorPath = "shop!orders";
    filter->m_oFieldCollection = Value(fields);
    EXPECT_TRUE(filter->OpenCursor("SALES"));
    ASSERT_TRUE(xb::currentSession().findAlias(u"SALES"));
    EXPECT_TRUE(xb::currentSession().findAlias(u"SALES")->table()->path().endsWith("orders.dbf"));
    // A path that starts with "=" is an expression; this one evaluates to shop!orders. The alias
    // is closed first so that the call really has to open the table by the new path.
    item->m_cCursorPath = "=\"sh\" + \"op!orders\"";
    xb::currentSession().closeAlias(u"SALES");
    EXPECT_TRUE(filter->OpenCursor("SALES"));
}

TEST_F(Lists, TemporalRelations)
{
    xb::DataSession& s = xb::currentSession();
    s.use("orders.dbf", "ORDERS", 0);
    s.use("CUSTOMER.DBF", "CUSTOMER", 0);
    xb::WorkArea* customer = s.findAlias(u"CUSTOMER");
    // A relation seeks in the controlling order of its target, so CUSTOMER is indexed and ordered
    // by CUSTNO before the relation from ORDERS is set.
    customer->indexOn("CUSTNO", "CUSTNO");
    customer->setOrder("CUSTNO");
    s.findAlias(u"ORDERS")->setRelation("CUSTNO", customer->number());

    auto relations = xb::create<TWRelationCollection>();
    // The first argument asks for the relations set between work areas, starting at ORDERS; no
    // database is open here. Side 1 is the area the relation was set from.
    relations->FillCollection(true, false, "ORDERS", Value());
    ASSERT_EQ(relations->Count(), 1);
    auto* r = relations->item<TWRelation>(1);
    EXPECT_EQ(r->m_cAlias1, "ORDERS");
    EXPECT_EQ(r->m_cAlias2, "CUSTOMER");
    EXPECT_EQ(r->m_cExpression1, "CUSTNO");
    EXPECT_EQ(r->m_cExpression2, "CUSTNO");

    // Method 1 follows those same work-area relations, which brings CUSTOMER in although only
    // ORDERS is named.
    fields->FillCollection(Value::null(), "ORDERS", 1, Value(filter));
    EXPECT_EQ(fields->aTables()->rows(), 2);
    EXPECT_TRUE(field("CUSTOMER.CUSTNO"));
}

TEST_F(Lists, WholeWords)
{
    struct Case {
        const char* field;
        const char* expr;
        bool table;
        int position;
    };
    // A hit counts only as a whole name. In NAME_2+NAME the first NAME runs on into an underscore,
    // so the answer is 8, where the second starts. A name before a parenthesis is a function, and
    // one before a dot is a table, found only when the table flag is set.
    for (const Case& c : {Case{"NAME", "UPPER(NAME)", false, 7}, Case{"NAME", "LASTNAME", false, 0},
                          Case{"NAME", "NAME_2+NAME", false, 8}, Case{"ORDERS", "ORDERS.NO", false, 0},
                          Case{"ORDERS", "ORDERS.NO", true, 1}, Case{"NAME", "name", false, 1},
                          Case{"NAME", "NAME(1)", false, 0}}) {
        // The third argument chooses the answer: the position, or just whether there is one.
        EXPECT_EQ(fields->InExpr(c.field, c.expr, true, c.table).toInt(), c.position) << c.expr;
        EXPECT_EQ(fields->InExpr(c.field, c.expr, false, c.table).toBool(), c.position > 0) << c.expr;
    }
}

namespace {

// Two tables of a database and a free table, described by the manager.
const char* kDictionary = R"json({
  "tables": {
    "CUSTOMER": { "file": "CUSTOMER.DBF",
                  "fields": { "CUSTNO": { "caption": "Customer no." },
                              "COMPANY": { "caption": "Firm", "inputMask": "!XXXX", "format": "!" } } },
    "ORDERS": { "file": "orders.dbf" }
  },
  "relations": [ { "child": "ORDERS", "parent": "CUSTOMER", "childTag": "CUSTNO", "parentTag": "CUSTNO" } ],
  "dictionary": [
    { "type": "Table", "name": "CUSTOMER", "keys": { "DXEcDescript": "Clients" } },
    { "type": "Table", "name": "ORDERS", "keys": { "TDTFilter": false, "CBcCaption": "Sales" } },
    { "type": "Field", "name": "CUSTOMER.CUSTNO", "keys": { "CBcCaption": "not for database fields",
                                                          "XElFilter": false } },
    { "type": "Field", "name": "CUSTOMER.COMPANY", "keys": { "DXEcDlgCaptn": " Company ", "CBmInputMask": "ignored" } },
    { "type": "Field", "name": "CUSTOMER.SECRET", "keys": { "TDTFilter": false } },
    { "type": "Field", "name": "CUSTOMER.REGION", "keys": { "DXElSearch": false } },
    { "type": "User", "name": "CUSTOMER.SHOUT", "keys": { "CBmExpr": "upper(customer.company)",
                                                        "DXEcDlgCaptn": "Shouted name", "CBmFormat": " !K " } },
    { "type": "User", "name": "CUSTOMER.BROKEN", "keys": { "CBmExpr": "CUSTOMER.NOSUCH + 1" } },
    { "type": "User", "name": "CUSTOMER.TWICE", "keys": { "CBmExpr": "LEN(CUSTOMER.CUSTNO)*2", "CBcType": "N",
                                                        "CBnSize": 6, "CBnDecimals": 1 } },
    { "type": "User", "name": "CUSTOMERX.OTHER", "keys": { "CBmExpr": "1" } },
    { "type": "Field", "name": "ORDER LINES.QTY", "free": true,
      "keys": { "CBcCaption": "Quantity", "CBmInputMask": "9,999", "CBmFormat": "Z" } },
    { "type": "User", "name": "ORDER LINES.DOUBLE", "free": true, "keys": { "CBmExpr": "ORDER LINES.QTY*2" } }
  ]
})json";

} // namespace

// The dictionary section is laid out so that each key shows by its effect which manager reads it
// and for which kind of table. The fills run without a manager, with the newer one with and
// without validation, and with the older one, and their lists are compared.
TEST_F(Lists, WithTheDictionaryManager)
{
    QFile f(dir.filePath("meta.tdb"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(kDictionary);
    f.close();
    xb::openDatabase("meta.tdb");
    xb::DataSession& s = xb::currentSession();
    s.use("CUSTOMER.DBF", "CUSTOMER", 0);
    s.findAlias(u"CUSTOMER")->indexOn("UPPER(COMPANY)", "COMPANY");
    s.findAlias(u"CUSTOMER")->indexOn("CUSTNO", "CUSTNO");
    s.use("orders.dbf", "ORDERS", 0);
    s.findAlias(u"ORDERS")->indexOn("CUSTNO", "CUSTNO");
    auto meta = xb::create<xb::MetaManager>();
    // Database and manager read the same file: the tables and relations above, the dictionary
    // entries here.
    ASSERT_TRUE(meta->load(f.fileName()));
    meta->m_lDebugMode = true;
    auto fill = [&](const Value& manager, bool validate) {
        // Clear has to come before setATables, as it would otherwise throw the new table list
        // away.
        fields->Clear();
        auto tables = Array::make(2);
        tables->set(1, Value("CUSTOMER"));
        tables->set(2, Value("ORDER LINES"));
        fields->setATables(tables);
        fields->m_lValidateCalcFields = validate;
        fields->FillCollection(manager, "CUSTOMER", 0, Value(filter));
    };

    // Without the manager: the database's own captions and masks only.
    fill(Value::null(), true);
    // SECRET and REGION are listed here because only the dictionary section excludes them, and no
    // manager is there to read it.
    EXPECT_EQ(keys(), (QStringList{"CUSTOMER.CUSTNO", "CUSTOMER.COMPANY", "CUSTOMER.SECRET", "CUSTOMER.REGION",
                                   "\"ORDER LINES\".QTY", "\"ORDER LINES\".CUST_NO"}));
    EXPECT_EQ(field("CUSTOMER.COMPANY")->m_cCaption, "Firm");
    EXPECT_EQ(field("CUSTOMER.COMPANY")->m_cAliasCaption, "Customer");
    EXPECT_EQ(field("\"ORDER LINES\".QTY")->m_cCaption, "Qty");
    EXPECT_EQ(field("\"ORDER LINES\".QTY")->m_cInputMask, "99999");

    // With the manager, calculated fields validated.
    fill(Value(meta), true);
    EXPECT_TRUE(meta->m_lDebugMode);
    // TDTFilter drops SECRET and DXElSearch drops REGION, but XElFilter on CUSTNO means nothing to
    // this manager. BROKEN fails validation, and CUSTOMERX.OTHER must not slip in just because its
    // name begins with CUSTOMER. Calculated fields follow their table's own.
    EXPECT_EQ(keys(), (QStringList{"CUSTOMER.CUSTNO", "CUSTOMER.COMPANY", "CUSTOMER.SHOUT", "CUSTOMER.TWICE",
                                   "\"ORDER LINES\".QTY", "\"ORDER LINES\".CUST_NO", "\"ORDER LINES\".DOUBLE"}));
    TWField* custno = field("CUSTOMER.CUSTNO");
    EXPECT_EQ(custno->m_cCaption, "Customer no."); // a database field takes no CBcCaption
    EXPECT_EQ(custno->m_cAliasCaption, "Clients");
    TWField* company = field("CUSTOMER.COMPANY");
    // The dictionary's caption is trimmed and wins over "Firm" from the database.
    EXPECT_EQ(company->m_cCaption, "Company");
    EXPECT_EQ(company->m_cInputMask, "!XXXX"); // a database field's stored mask
    TWField* shout = field("CUSTOMER.SHOUT");
    EXPECT_EQ(shout->m_cCaption, "Shouted name");
    EXPECT_EQ(shout->m_cFieldExpr, "UPPER(CUSTOMER.COMPANY)");
    EXPECT_EQ(shout->m_cFieldName, "CUSTOMER.SHOUT");
    EXPECT_EQ(shout->m_cFieldType, "C");
    EXPECT_EQ(shout->m_nFieldLen, 30); // the length of the evaluated value
    EXPECT_EQ(shout->m_cFormat, "!K");
    EXPECT_EQ(shout->m_nOrder, 6);     // after the table's five fields
    // The tag matches the calculated expression UPPER(CUSTOMER.COMPANY) although the tag's
    // expression has no table name in it.
    EXPECT_EQ(shout->m_cKey, "UPPER(COMPANY)");
    EXPECT_FALSE(shout->m_lUpper);
    EXPECT_EQ(shout->m_cCursorPath, "META!CUSTOMER");
    EXPECT_EQ(shout->m_cClass, "");
    TWField* twice = field("CUSTOMER.TWICE");
    EXPECT_EQ(twice->m_cCaption, "Twice");
    EXPECT_EQ(twice->m_cFieldType, "N");
    EXPECT_EQ(twice->m_nFieldLen, 6);
    EXPECT_EQ(twice->m_nFieldDec, 1);
    // The size of 6 counts the decimal point: four digits, the point and one decimal.
    EXPECT_EQ(twice->m_cInputMask, "9999.9");
    // BROKEN uses up number 7 although validation leaves it out, so TWICE is 8 and not 7.
    EXPECT_EQ(twice->m_nOrder, 8);
    TWField* qty = field("\"ORDER LINES\".QTY");
    // A field of a free table does take caption, mask and format from the manager, unlike the
    // fields of a database table above.
    EXPECT_EQ(qty->m_cCaption, "Quantity");
    EXPECT_EQ(qty->m_cInputMask, "9,999");
    EXPECT_EQ(qty->m_cFormat, "Z");
    TWField* twiceQty = field("\"ORDER LINES\".DOUBLE");
    EXPECT_EQ(twiceQty->m_cFieldType, "N"); // the type of the tested expression
    EXPECT_EQ(twiceQty->m_nFieldLen, 10);
    EXPECT_EQ(twiceQty->m_nOrder, 3);

    // Without validation the expression that cannot be evaluated is listed,
    // as text of ten characters.
    fill(Value(meta), false);
    TWField* broken = field("CUSTOMER.BROKEN");
    ASSERT_TRUE(broken);
    EXPECT_EQ(broken->m_cFieldType, "C");
    EXPECT_EQ(broken->m_nFieldLen, 10);
    EXPECT_EQ(broken->m_nOrder, 7);
    // Without validation nothing is evaluated, so SHOUT gets the ten characters too, not the 30
    // measured before.
    EXPECT_EQ(field("CUSTOMER.SHOUT")->m_nFieldLen, 10);

    // The older manager is asked by object id and by other keys.
    auto older = xb::create<xb::LegacyMetaManager>();
    ASSERT_TRUE(older->load(f.fileName()));
    fill(Value(older), true);
    // This manager reads XElFilter and not DXElSearch, so CUSTNO goes and REGION stays, the
    // opposite of the newer one; TDTFilter drops SECRET under both.
    EXPECT_FALSE(field("CUSTOMER.CUSTNO"));
    EXPECT_FALSE(field("CUSTOMER.SECRET"));
    EXPECT_TRUE(field("CUSTOMER.REGION"));

    // The table list leaves out a table the manager filters, but walks it.
    fields->Clear();
    fields->FillCollection(Value(meta), "CUSTOMER", 2, Value(filter));
    EXPECT_EQ(fields->aTables()->rows(), 1);
    EXPECT_EQ(fields->aTables()->get(1, 1).toString(), "Clients");
    // With the key turned to true ORDERS joins the list, under its CBcCaption; that the manager
    // knew it before is why only CUSTOMER was listed.
    ASSERT_TRUE(meta->writeKey("META!ORDERS", "Table", "TDTFilter", Value(true)));
    fields->Clear();
    fields->FillCollection(Value(meta), "CUSTOMER", 2, Value(filter));
    ASSERT_EQ(fields->aTables()->rows(), 2);
    EXPECT_EQ(fields->aTables()->get(2, 1).toString(), "Sales");

    // The filter object keeps only a manager of the package as oMeta.
    TWSetPublic(QStringLiteral("oMeta"), Value(meta));
    // A new TWQuery picks up the public oMeta by itself; an object of a foreign class is dropped
    // and m_oMeta stays null.
    EXPECT_EQ(xb::create<TWQuery>()->m_oMeta.toObject(), meta.get());
    TWSetPublic(QStringLiteral("oMeta"), Value(xb::create<Manager>()));
    EXPECT_TRUE(xb::create<TWQuery>()->m_oMeta.isNull());
    TWReleasePublic(QStringLiteral("oMeta"));
}

namespace {

// The filter dialog of the tests: closes with OK at once.
class FakeFilterDialog : public QObject {
    Q_OBJECT
public:
    explicit FakeFilterDialog(QObject* query) : m_query(query) {}
    Q_INVOKABLE void Show(int)
    {
        shown = true;
        // Setting lSaved on the query is how the dialog says OK; without it Show would have no
        // sign that the user confirmed.
        xb::setProperty(m_query, u"lSaved", Value(true));
    }
    // Static because the query makes the dialog by class name and the test never holds the object.
    static inline bool shown = false;

private:
    QObject* m_query;
};

// Registered before the tests run, under the same class and library names the test puts into the
// query. The first constructor argument is the query itself.
const xb::ClassRegistrar registerFake("FakeFilterDialog", "tests", [](const QList<Value>& args) -> QObject* {
    return new FakeFilterDialog(args.value(0).toObject());
});

} // namespace

TEST_F(Lists, ShowNeedsFields)
{
    auto q = xb::create<TWQuery>();
    q->m_lQuiet = true;
    q->m_cFilterClass = "FakeFilterDialog";
    q->m_cFilterClassLibrary = "tests";
    // No alias and no open table give no fields, so Show stops with its message before a dialog is
    // made.
    EXPECT_FALSE(q->Show());
    EXPECT_EQ(q->m_cErrorMessage, "There are no fields to filter on.");
    EXPECT_FALSE(FakeFilterDialog::shown);

    xb::currentSession().use("orders.dbf", "ORDERS", 0);
    q->m_cAlias = "ORDERS";
    q->m_lSortAlpha = true;
    // Closed with OK but without a filter: the object is left cleared.
    q->m_cFilterName = "left over";
    EXPECT_TRUE(q->Show());
    EXPECT_TRUE(FakeFilterDialog::shown);
    EXPECT_EQ(q->m_cFilterName, "");
    auto* collection = qobject_cast<TWFieldCollection*>(q->m_oFieldCollection.toObject());
    ASSERT_TRUE(collection);
    // The collection was made by Show itself from the three fields of orders.dbf, with the sort
    // flag carried over from the query.
    EXPECT_EQ(collection->Count(), 3);
    EXPECT_TRUE(collection->m_lSortAlpha);
}

namespace {

// The values dialog of the tests: keeps what it was made with.
class FakeValues : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString Caption MEMBER m_caption)
public:
    QString m_caption;
    QList<Value> m_args;
    // What the dialog was made and shown with (it is gone after the call).
    static inline QString caption;
    static inline QList<Value> args;
    static inline bool shown = false;
    // Copies what the object was given into the statics, the only place the test can still read it
    // afterwards.
    Q_INVOKABLE void Show(int)
    {
        shown = true;
        caption = m_caption;
        args = m_args;
    }
};

const xb::ClassRegistrar registerValues("FakeValues", "tests", [](const QList<Value>& args) -> QObject* {
    auto* v = new FakeValues();
    v->m_args = args;
    return v;
});

// Stands in for a status bar; the query calls ShowStatus by name, and the texts are kept in the
// order they came.
class Status : public QObject {
    Q_OBJECT
public:
    QStringList texts;
    Q_INVOKABLE void ShowStatus(const QString& text) { texts << text; }
};

} // namespace

TEST_F(Lists, ValuesOfAFieldAndStatus)
{
    auto q = xb::create<TWQuery>();
    q->m_lQuiet = true;
    q->m_cGetValuesClass = "FakeValues";
    q->m_cGetValuesClassLibrary = "tests";
    auto status = xb::create<Status>();
    q->m_oStatus = Value(status);
    q->m_cAlias = "ORDERS";
    q->GetValuesForField("ORDERS.CUSTNO"); // no fields yet: nothing happens
    EXPECT_FALSE(FakeValues::shown);

    // The table is opened for the fill and for the values, and closed after
    // the fill; the values dialog opens it again.
    xb::currentSession().use("orders.dbf", "ORDERS", 0);
    ASSERT_TRUE(q->SetupFieldCollection());
    // One table is processed, so there is one message.
    EXPECT_EQ(status->texts.size(), 1);
    EXPECT_EQ(status->texts.first(), "Processing ORDERS...");
    // Closing the table makes the next call open it again by itself; the key in small letters
    // still finds the field.
    xb::currentSession().closeAlias(u"ORDERS");
    q->GetValuesForField("orders.custno");
    ASSERT_TRUE(FakeValues::shown);
    EXPECT_EQ(FakeValues::caption, "Values of Custno");
    EXPECT_EQ(FakeValues::args.value(1).toString(), "orders"); // the table's name as the disk spells it
    EXPECT_EQ(FakeValues::args.value(4).toInt(), 0);
    // The list is static and would otherwise hold on to the dialog's arguments after the test has
    // ended.
    FakeValues::args.clear();
    EXPECT_TRUE(xb::currentSession().findAlias(u"ORDERS"));
    q->ShowStatus(Value("Done"));
    EXPECT_EQ(status->texts.last(), "Done");
}

#include "test_twfieldcollection.moc"
