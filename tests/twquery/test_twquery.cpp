// The filter object: filter texts from condition rows, rows and condition
// objects, and saved filters.

#include "twquery/twquery.h"
#include "twquery/twcondition.h"

#include "platform/table/savedarray.h"
#include "platform/table/session.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

using xb::Array;
using xb::Value;

namespace {

// One condition row of 21 columns with the texts that CreateFilter reads.
QList<Value> row(const QString& connection, const QString& local, const QString& sql, const QString& display,
                 bool ask = false)
{
    // Array columns count from 1 and this list from 0, so r[0] is column 1. The connection stands
    // in column 1, the display text in 2, the field name in 3, the local text in 5, the SQL text
    // in 7 and the ask-at-runtime mark in 17.
    QList<Value> r;
    // Every column is filled first, because the assignments below go by index and QList does not
    // grow on an indexed write.
    for (int c = 1; c <= 21; ++c)
        r << Value(QString());
    r[0] = Value(connection);
    r[1] = Value(display);
    r[2] = Value(QStringLiteral("T.F"));
    r[4] = Value(local);
    r[6] = Value(sql);
    r[10] = Value(true);
    r[11] = Value(connection.trimmed());
    r[16] = Value(ask);
    r[20] = Value(false);
    return r;
}

xb::ArrayPtr rows(const QList<QList<Value>>& list)
{
    // setRow counts rows from 1 while the list counts from 0, hence i + 1 below.
    auto a = Array::make(int(list.size()), 21);
    for (int i = 0; i < list.size(); ++i)
        a->setRow(i + 1, list.at(i));
    return a;
}

// Each test gets a new filter object, but the session, its settings and the public oError are
// shared by the whole process. SetUp therefore starts from closed tables and TearDown puts all
// three back.
struct Query : ::testing::Test {
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<TWQuery> q = xb::create<TWQuery>();
    void SetUp() override
    {
        // The filter object's errors end up in the recorder, where ConditionRows reads their
        // numbers.
        TWSetPublic(QStringLiteral("oError"), recorder);
        xb::installTableEngine();
        xb::currentSession().closeAll();
        xb::currentSession().settings.deleted = true;
    }
    void TearDown() override
    {
        xb::currentSession().closeAll();
        xb::currentSession().settings = xb::TableSettings();
        TWReleasePublic(QStringLiteral("oError"));
    }
    // Builds a "begins with" condition on a character field of length 10. Its text for the value
    // Par on T.CITY comes out as T.CITY='Par', which the filter checks below rely on.
    xb::Ref<TWCondition> condition(const QString& field, const QString& value, const QString& connection = {})
    {
        auto c = xb::create<TWCondition>();
        c->m_cFieldName = field;
        c->m_cFieldDesc = field;
        c->m_cFieldType = "C";
        c->m_nFieldLen = 10;
        c->m_cConnection = connection;
        c->setOperatorClass("TWOperatorBegins");
        c->setValues({Value(value)});
        // Comes last, once the field, operator and values that the condition's texts are made from
        // are set.
        c->CalcCondition();
        return c;
    }
};

} // namespace

TEST_F(Query, FilterTextsAndParentheses)
{
    q->m_lSQL = true;
    // A connection can carry parentheses of its own: " and (" opens a group before its row and ")
    // and " closes one before its row. The joined rows alone would read A and (B or C) and D; the
    // expected text has one more pair around the whole.
    q->setAQuery(rows({row("", "a", "A", "one"), row(" and (", "b", "B", "two"), row(" or ", "c", "C", "three"),
                       row(") and ", "d", "D", "four")}));
    EXPECT_TRUE(q->CreateFilter());
    EXPECT_EQ(q->m_cFilter, "(A and (B or C) and D)");
    EXPECT_EQ(q->m_cDisplay, "(one and ( two or three ) and four)");
    EXPECT_TRUE(q->m_lHaveQuery);

    // The group opened by row 2 is never closed by a row, so CreateFilter has to add the closing
    // parenthesis at the end.
    q->setAQuery(rows({row("", "a", "A", "one"), row(" and (", "b", "B", "two"), row(" or ", "c", "C", "three")}));
    q->CreateFilter();
    EXPECT_EQ(q->m_cFilter, "A and (B or C)");
    // The reverse case: row 2 closes a group that no row opened, and the missing parenthesis goes
    // to the front of the text.
    q->setAQuery(rows({row("", "a", "A", "one"), row(") or ", "b", "B", "two")}));
    q->CreateFilter();
    EXPECT_EQ(q->m_cFilter, "(A) or B");
    q->setAQuery(rows({row("", "a", "A", "one"), row(" or ", "b", "B", "two")}));
    // With m_lSQL off the filter is built from the local texts in column 5, so the lower-case a
    // and b appear instead of A and B.
    q->m_lSQL = false;
    q->CreateFilter();
    EXPECT_EQ(q->m_cFilter, "a or b");

    // An ignored first row: the next row's connection is dropped from the
    // filter text but its display connection stays.
    q->m_cIgnore = ",1,";
    q->CreateFilter();
    EXPECT_EQ(q->m_cFilter, "b");
    EXPECT_EQ(q->m_cDisplay, " or two");
    EXPECT_EQ(q->aQuery()->get(2, 1).toString(), " or "); // aQuery itself is unchanged
    // Left at ",1,", it would also skip row 1 of the next array, which is the only row there.
    q->m_cIgnore.clear();

    // Ask at run time, and Clear resets it.
    q->setAQuery(rows({row("", "a", "A", "one", true)}));
    q->CreateFilter();
    EXPECT_TRUE(q->m_lHaveAskAtRuntime);
    q->Clear();
    EXPECT_FALSE(q->m_lHaveAskAtRuntime);
    EXPECT_FALSE(q->m_lHaveQuery);
    EXPECT_EQ(q->nConditions(), 0);
    // No conditions is a valid state: CreateFilter succeeds and gives an empty text instead of
    // failing.
    EXPECT_TRUE(q->CreateFilter());
    EXPECT_EQ(q->m_cFilter, "");
}

TEST_F(Query, FilterLengthLimit)
{
    // m_lSQL is not set in this test, and the long texts of the two-row cases stand in the local
    // column. The SQL text "s" would never come near the limit.
    const QString exact(TWQuery::kMaxFilterLength, u'x');
    q->setAQuery(rows({row("", exact, exact, "long")}));
    EXPECT_TRUE(q->CreateFilter());
    // The connection counts towards the length: 7000 characters, 3 for " or" and 997 make exactly
    // 8000, which is still allowed.
    q->setAQuery(rows({row("", exact.left(7000), "s", "a"), row(" or", QString(997, u'y'), "s", "b")}));
    EXPECT_TRUE(q->CreateFilter());
    EXPECT_EQ(q->m_cFilter.size(), 8000);
    // One character more stops it; the row that crossed the limit stays.
    q->setAQuery(rows({row("", exact.left(7000), "s", "a"), row(" or", QString(998, u'y'), "s", "b"),
                       row(" and ", "zzz", "s", "c")}));
    EXPECT_FALSE(q->CreateFilter());
    // 7000 + 3 + 998 gives 8001. The third row is not added any more, or its " and zzz" would
    // bring the length to 8009.
    EXPECT_EQ(q->m_cFilter.size(), 8001);
    EXPECT_EQ(q->m_cErrorMessage, "The filter is too long.");
}

TEST_F(Query, ConditionRows)
{
    // Conditions count from 1. Row 0 and a row beyond the last give a null value and no error, so
    // a caller has to test the result.
    EXPECT_TRUE(q->GetCondition(0).isNull());
    EXPECT_TRUE(q->GetCondition(1).isNull());
    q->SaveCondition(Value(condition("T.CITY", "Par")));
    EXPECT_EQ(q->nConditions(), 1);
    EXPECT_EQ(q->aQuery()->cols(), 21);
    // A row number one above the current count appends, just as leaving the number out does. The
    // connection is the one the condition brings along.
    q->SaveCondition(Value(condition("T.NAME", "Bo", " and ")), Value(2));
    q->SaveCondition(Value(condition("T.CITY", "Lyo", " or ")));
    EXPECT_EQ(q->nConditions(), 3);
    // Row 5 would leave a gap after three rows, so it is refused with error 1234 and the rows stay
    // as they were.
    q->SaveCondition(Value(condition("T.X", "x")), Value(5));
    EXPECT_EQ(recorder->numbers, QList<int>{1234});
    EXPECT_EQ(q->nConditions(), 3);

    const Value c2 = q->GetCondition(2);
    // Stops the test here on a null result, before the cast pointer is used.
    ASSERT_TRUE(c2.isObject());
    auto* cond = qobject_cast<TWCondition*>(c2.toObject());
    EXPECT_EQ(cond->m_cFieldName, "T.NAME");
    EXPECT_EQ(cond->aValues()->get(1, 1).toString(), "Bo");
    EXPECT_TRUE(q->GetCondition(4).isNull());

    auto objects = Array::make(1);
    // The array is passed with one element and comes back holding an object for each of the three
    // rows; the return value is their count.
    EXPECT_EQ(q->CreateQueryArrayFromTextArray(objects), 3);
    objects->redimension(4);
    // The third condition moves to element 4, so that element 3 can hold something that is no
    // object between two that are.
    objects->set(4, objects->get(3));
    objects->set(3, Value(QString())); // not an object: skipped without a gap
    q->CreateTextArrayFromQueryArray(objects);
    EXPECT_EQ(q->nConditions(), 3);
    // The text is already rebuilt here although the test does not call CreateFilter:
    // CreateTextArrayFromQueryArray leaves the filter up to date.
    EXPECT_EQ(q->m_cFilter, "T.CITY='Par' and T.NAME='Bo' or T.CITY='Lyo'");

    // The field name is matched without regard to case or trailing blanks. Rows 1 and 3 are both
    // on T.CITY and both go. T.NAME becomes the first row and loses its " and ", as a first row
    // has nothing before it to be joined to.
    EXPECT_TRUE(q->RemoveConditionsForField("t.city "));
    EXPECT_EQ(q->nConditions(), 1);
    EXPECT_EQ(q->aQuery()->get(1, 3).toString(), "T.NAME");
    EXPECT_EQ(q->aQuery()->get(1, 1).toString(), "");
    q->RemoveCondition(1);
    EXPECT_EQ(q->nConditions(), 0);
    // An empty query still holds an array of one row and 21 columns. Use nConditions() to tell
    // whether there are conditions, not the number of rows.
    EXPECT_EQ(q->aQuery()->rows(), 1);
    EXPECT_EQ(q->aQuery()->cols(), 21);
    q->RemoveCondition(1);
    EXPECT_EQ(recorder->numbers, (QList<int>{1234, 1234}));

    // Appending to older, narrower rows keeps what they hold.
    auto old = Array::make(1, 17);
    condition("T.OLD", "Ab")->writeRow(old, 1);
    // The narrow row has no column 18, so the operator class checked there below must be worked
    // out from what the 17 columns hold when the array is widened.
    old->set(1, 16, Value("begins with"));
    q->setAQuery(old);
    q->SaveCondition(Value(condition("T.NEW", "Cd", " and ")));
    EXPECT_EQ(q->aQuery()->cols(), 21);
    EXPECT_EQ(q->aQuery()->get(1, 3).toString(), "T.OLD");
    EXPECT_EQ(q->aQuery()->get(1, 18).toString(), "twoperatorbegins");
    EXPECT_EQ(q->aQuery()->get(2, 3).toString(), "T.NEW");
}

TEST_F(Query, CheckAliasAndFieldsFilter)
{
    EXPECT_FALSE(q->CheckAlias());
    EXPECT_EQ(q->m_cErrorMessage, "No table has been selected.");
    auto tables = Array::make(1, 2);
    tables->set(1, 1, Value("Contacts"));
    // The second column holds the alias, and CheckAlias takes it over into m_cAlias.
    tables->set(1, 2, Value("CONTACT1"));
    q->setATables(tables);
    EXPECT_TRUE(q->CheckAlias());
    EXPECT_EQ(q->m_cAlias, "CONTACT1");
    // The name is put in upper case to match upper() on the other side. A name that holds an
    // apostrophe is enclosed in double quotes, as single quotes would end the text early.
    EXPECT_EQ(q->GetFieldsFilter("Bob's"), "upper(.cAliasCaption) == \"BOB'S\"");
    EXPECT_EQ(q->GetFieldsFilter("Main"), "upper(.cAliasCaption) == 'MAIN'");
}

TEST_F(Query, SavedFilters)
{
    QTemporaryDir dir;
    q->m_cSavedFilterTable = dir.filePath("Filters.DBF");
    q->m_cAlias = "CONTACT1";
    q->SaveCondition(Value(condition("CONTACT1.CITY", "Par")));
    q->CreateFilter();

    // Created on first use, with only its file name in lower case.
    EXPECT_TRUE(q->StoreFilter(Value("Open Deals"), Value("  deals  ")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("filters.dbf")));
    EXPECT_EQ(q->m_cFilterName, "Open Deals");
    EXPECT_EQ(q->m_cFilterDescrip, "deals");

    // Matched without case: stored over, keeping the new letter case.
    q->SaveCondition(Value(condition("CONTACT1.KEY1", "A", " and ")));
    EXPECT_TRUE(q->StoreFilter(Value("OPEN DEALS"), Value("both")));
    xb::WorkArea* filters = xb::currentSession().findAlias(u"FILTERS");
    ASSERT_TRUE(filters);
    // One record shows that the second store replaced the first instead of adding another.
    EXPECT_EQ(filters->recordCount(), 1);

    // Empties the object first, so that the conditions checked next can only have come from the
    // table.
    q->Clear();
    EXPECT_TRUE(q->RetrieveFilter(Value("open deals")));
    EXPECT_EQ(q->nConditions(), 2);
    EXPECT_EQ(q->m_cFilter, "CONTACT1.CITY='Par' and CONTACT1.KEY1='A'");
    EXPECT_EQ(q->m_cFilterDescrip, "both");

    // Invisible for another main table; an empty ALIAS shows only while
    // cAlias is empty, and then every filter shows.
    q->m_cAlias = "CONTACT2";
    EXPECT_FALSE(q->RetrieveFilter(Value("Open Deals")));
    EXPECT_EQ(q->m_cErrorMessage, "The saved filter cannot be found.");
    q->m_cAlias.clear();
    EXPECT_TRUE(q->StoreFilter(Value("Everywhere")));
    // The lookup or the reopening may satisfy this line, and OpenFilterTable runs only if the
    // lookup fails. The strict check is the next one.
    EXPECT_TRUE(q->LocateFilter(Value("OPEN DEALS")) || q->OpenFilterTable());
    EXPECT_TRUE(q->LocateFilter(Value("Open Deals")));
    q->m_cAlias = "CONTACT1";
    q->OpenFilterTable();
    EXPECT_FALSE(q->LocateFilter(Value("Everywhere")));

    // Names longer than the field are cut and found by their first 30.
    const QString longName = QStringLiteral("A name that is longer than thirty characters");
    // The name has 44 characters, and its first 30 end in "than thi". That shortened name must
    // find the same record.
    EXPECT_TRUE(q->StoreFilter(Value(longName)));
    EXPECT_TRUE(q->RetrieveFilter(Value(longName.left(30))));

    EXPECT_TRUE(q->DeleteFilter(Value("open deals")));
    EXPECT_EQ(q->m_cFilterName, "");
    EXPECT_FALSE(q->RetrieveFilter(Value("Open Deals")));
    EXPECT_FALSE(q->DeleteFilter(Value("Open Deals")));
    EXPECT_FALSE(q->StoreFilter(Value(42)));
    EXPECT_EQ(q->m_cErrorMessage, "The filter name is not valid.");

    // A filter too long to be built is refused, never stored cut.
    const QString exact(TWQuery::kMaxFilterLength, u'x');
    // 8000 characters, " or " and "b" make 8005, which is over the limit.
    q->setAQuery(rows({row("", exact, exact, "a"), row(" or ", "b", "b", "b")}));
    EXPECT_FALSE(q->StoreFilter(Value("Too long")));
    EXPECT_EQ(q->m_cErrorMessage, "The filter is too long.");
    EXPECT_FALSE(q->LocateFilter(Value("Too long")));

    // The existing table is found again under another letter case, never
    // replaced.
    xb::currentSession().closeAll();
    auto other = xb::create<TWQuery>();
    other->m_cSavedFilterTable = dir.filePath("FILTERS.DBF");
    other->m_cAlias = "CONTACT1";
    EXPECT_TRUE(other->OpenFilterTable());
    EXPECT_TRUE(other->LocateFilter(Value(longName)));
    // The file is filters.dbf and the path asks for FILTERS.DBF. Where file names are
    // case-sensitive, a second table could stand beside the first, so both patterns are counted.
    EXPECT_EQ(QDir(dir.path()).entryList({"*.dbf", "*.DBF"}, QDir::Files).size(), 1);
}

TEST_F(Query, OlderSavedFilters)
{
    QTemporaryDir dir;
    // A table of an older version: no DESCRIP, rows of 17 columns.
    const QString path = dir.filePath("FILTERS.DBF");
    xb::Table::create(path, {{"NAME", 'C', 30}, {"ALIAS", 'C', 90}, {"FILTEXPR", 'M', 4}});
    xb::DataSession& s = xb::currentSession();
    s.use(path, "OLD", 0);
    auto old = Array::make(1, 17);
    auto c = condition("CONTACT1.CITY", "Par");
    c->writeRow(old, 1);
    old->set(1, 16, Value("begins with"));
    // appendValues and saveArrayToMemo both work on the current area, so the table is selected
    // first and the memo goes into the record just appended.
    s.select(u"OLD");
    s.current().appendValues({Value("Old one"), Value("CONTACT1")});
    xb::saveArrayToMemo(s.current(), "FILTEXPR", "laSave", *old);
    // Closed so that the filter object opens the table itself, under its own alias.
    s.closeAlias(u"OLD");

    q->m_cSavedFilterTable = path;
    // Written in lower case while the record holds CONTACT1: the main table is matched without
    // regard to case too.
    q->m_cAlias = "contact1";
    ASSERT_TRUE(q->RetrieveFilter(Value("OLD ONE")));
    // Retrieving keeps the 17 columns as they were saved; it is SaveCondition that widens rows.
    // GetCondition still finds the operator class for such a row.
    EXPECT_EQ(q->aQuery()->cols(), 17);
    EXPECT_EQ(q->m_cFilterDescrip, "");
    EXPECT_EQ(q->m_cFilter, "CONTACT1.CITY='Par'");
    const Value read = q->GetCondition(1);
    EXPECT_EQ(qobject_cast<TWCondition*>(read.toObject())->m_cOperatorClass, "twoperatorbegins");
    // The table has no field for a description, so the store succeeds and the text is dropped.
    EXPECT_TRUE(q->StoreFilter(Value("Old one"), Value("ignored")));
    EXPECT_EQ(q->m_cFilterDescrip, "");
}

TEST_F(Query, ReadOnlySavedFilters)
{
    QTemporaryDir dir;
    q->m_cSavedFilterTable = dir.filePath("FILTERS.DBF");
    q->SaveCondition(Value(condition("T.CITY", "Par")));
    ASSERT_TRUE(q->StoreFilter(Value("Kept")));
    xb::currentSession().closeAll();
    // Opened beforehand under the alias FILTERS, which the filter object uses for its table. The
    // reader then works with this read-only area: it can retrieve, but m_lCanSaveQuery turns
    // false.
    xb::currentSession().use(dir.filePath("filters.dbf"), "FILTERS", 0, xb::OpenMode::ReadOnly);
    auto reader = xb::create<TWQuery>();
    reader->m_cSavedFilterTable = dir.filePath("FILTERS.DBF");
    EXPECT_TRUE(reader->RetrieveFilter(Value("kept")));
    EXPECT_FALSE(reader->m_lCanSaveQuery);
    EXPECT_EQ(reader->nConditions(), 1);
}

TEST_F(Query, CannotOpenTheTable)
{
    // No folder can be made under /proc, so the table can be neither opened nor created there.
    q->m_cSavedFilterTable = "/proc/no/such/folder/FILTERS.DBF";
    EXPECT_FALSE(q->OpenFilterTable());
    EXPECT_FALSE(q->m_lCanSaveQuery);
    EXPECT_EQ(q->m_cErrorMessage, "The saved filters table cannot be opened.");
}

TEST_F(Query, OpenCursor)
{
    QTemporaryDir dir;
    xb::Table::create(dir.filePath("1998sales.dbf"), {{"X", 'N', 3}});
    xb::Table::create(dir.filePath("My Table.dbf"), {{"X", 'N', 3}});
    const QString before = QDir::currentPath();
    // The names passed below have no folder and are looked up in the current one. It is put back
    // at the end, since the temporary folder goes away with the test.
    QDir::setCurrent(dir.path());
    EXPECT_TRUE(q->OpenCursor("1998SALES"));
    // An alias cannot begin with a digit, so an A is put in front; in My Table the blank becomes
    // an underscore.
    EXPECT_TRUE(xb::currentSession().findAlias(u"A1998SALES"));
    EXPECT_TRUE(q->OpenCursor("My Table"));
    EXPECT_TRUE(xb::currentSession().findAlias(u"My_Table"));
    QStringList shown;
    TWSetStopMessageBox([&](const QString& text, const QString&) { shown << text; });
    EXPECT_FALSE(q->OpenCursor("nosuch"));
    EXPECT_EQ(shown.size(), 1);
    q->m_lQuiet = true;
    // Emptied so that the message checked below can only come from the quiet call. With m_lQuiet
    // set, the error goes to m_cErrorMessage and no box is shown, so the count stays at 1.
    q->m_cErrorMessage.clear();
    EXPECT_FALSE(q->OpenCursor("nosuch"));
    EXPECT_EQ(q->m_cErrorMessage, "The table nosuch cannot be found.");
    EXPECT_EQ(shown.size(), 1);
    // The handler holds a reference to the local list shown and must not outlive this test.
    TWSetStopMessageBox(nullptr);
    QDir::setCurrent(before);
}
