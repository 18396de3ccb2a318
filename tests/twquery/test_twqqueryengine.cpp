// The product's query engine: value lists, operator lists, compare-to
// fields and the dictionary's field filter.

#include "twquery/twqqueryengine.h"
#include "twquery/twfieldcollection.h"

#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/support/errorrecorder.h"
#include "tests/support/testsupport.h"

#include "tests/twquery/enginefixture.h"

#include "platform/lang/evaluator.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using xb::Array;
using xb::Value;

namespace {

// Runs the shared engine fixture with TWQQueryEngine as the engine under test, and adds a reader
// for the value cursors it produces.
struct Product : EngineFixture<TWQQueryEngine> {
    void TearDown() override
    {
        // Only the caption test sets oApp, but it is released after every test so that its
        // settings cannot influence the next one.
        TWReleasePublic(QStringLiteral("oApp"));
        EngineFixture::TearDown();
    }
    // Reads the first column of whichever work area is current, in its active order. It therefore
    // relies on GetValues leaving its cursor selected, and it leaves that cursor at the end of
    // file.
    QStringList values()
    {
        QStringList out;
        xb::WorkArea& a = xb::currentSession().current();
        for (a.goTop(); !a.eof(); a.skip())
            out << a.value(0).toString().trimmed();
        return out;
    }
};

} // namespace

TEST_F(Product, EnumerationChoices)
{
    EXPECT_EQ(TWQQueryEngine::choiceText("A - Active"), "Active");
    // The minus of the code itself is no separator. Only the dash with blanks around it divides
    // code from text, so "-1 - Overdue" gives "Overdue".
    EXPECT_EQ(TWQQueryEngine::choiceText("-1 - Overdue"), "Overdue");
    EXPECT_EQ(TWQQueryEngine::choiceText("  Plain  "), "Plain");

    TWField* f = field("CONTACT.STATUS", "C", 1);
    xb::addProperty(f, "cUser", Value("A - Active\r\nI - Inactive\r\n-1 - Overdue"));
    // The cursor has no records, so the three values can only come from the choices listed in
    // cUser.
    xb::currentSession().createCursor("CONTACT", {{"STATUS", 'C', 1}});
    q->GetValues("CONTACT.STATUS", "CONTACT");
    EXPECT_EQ(xb::currentSession().current().alias(), "_TEMP");
    EXPECT_EQ(xb::currentSession().current().order(), "CHOICE");
    EXPECT_EQ(values(), QStringList({"Active", "Inactive", "Overdue"}));
}

TEST_F(Product, ValuesOfAFieldFromATable)
{
    auto t = xb::Table::create(dir.filePath("customer.dbf"), {{"NAME", 'C', 20, 0, true}, {"BAL", 'Y', 8, 4}});
    t.reset();
    auto& s = xb::currentSession();
    s.use(dir.filePath("customer.dbf"), "CUSTOMER", 0);
    xb::WorkArea* c = s.findAlias(u"CUSTOMER");
    c->appendValues({Value("Acme"), Value(xb::Currency::fromDouble(1234.5))});
    c->appendValues({Value("ACME"), Value(xb::Currency::fromDouble(1234.5))});
    c->appendValues({Value::null(), Value(xb::Currency::fromDouble(7))});
    c->appendValues({Value("Bolt"), Value(xb::Currency::fromDouble(7))});
    field("CUSTOMER.NAME", "C", 20);
    // The mask is ten characters wide: 7 becomes six blanks and "7.00", 1234.5 two blanks and
    // "1,234.50". A blank sorts before a digit, so 7 comes first; unpadded, "1,234.50" would.
    field("CUSTOMER.BAL", "Y", 8)->m_cInputMask = "999,999.99";
    // Differs from the alias asked for below, so the later check can tell that GetValues puts the
    // engine's own alias back.
    q->m_cAlias = "ORDERS";
    q->GetValues("CUSTOMER.NAME", "CUSTOMER");
    ASSERT_EQ(s.current().alias(), "_TEMP2") << q->m_cErrorMessage.toStdString();
    // The null lists as blanks and is left out; values differing only in case appear once.
    EXPECT_EQ(values().size(), 2);
    EXPECT_EQ(values().at(1), "Bolt");
    EXPECT_EQ(q->m_cAlias, "ORDERS");

    q->GetValues("CUSTOMER.BAL", "CUSTOMER");
    // Formatted texts, in the order of their text (right-aligned by the mask).
    EXPECT_EQ(values(), QStringList({"7.00", "1,234.50"}));

    // An unknown table name never reaches the statement.
    s.closeAlias(u"_TEMP2");
    // The cursor of the previous call was closed first; otherwise the search for _TEMP2 would find
    // that one and say nothing about this call.
    q->GetValues("CUSTOMER.NAME", "CUSTOMER; drop");
    EXPECT_EQ(s.findAlias(u"_TEMP2"), nullptr);
}

TEST_F(Product, ValuesOfACalculatedField)
{
    auto t = xb::Table::create(dir.filePath("people.dbf"), {{"FIRST", 'C', 10}, {"LAST", 'C', 10}, {"AGE", 'N', 3}});
    t.reset();
    auto& s = xb::currentSession();
    s.use(dir.filePath("people.dbf"), "PEOPLE", 0);
    xb::WorkArea* p = s.findAlias(u"PEOPLE");
    p->appendValues({Value("Ann"), Value("Lee"), Value(30)});
    p->appendValues({Value("Bob"), Value("Ray"), Value(40)});
    // Differs from the first record in letter case alone and has the same age, so it must add no
    // row to either calculated list.
    p->appendValues({Value("ann"), Value("LEE"), Value(30)});
    field("PEOPLE.FIRST", "C", 10);
    field("PEOPLE.LAST", "C", 10);
    field("PEOPLE.AGE", "N", 3);
    TWField* full = field("PEOPLE.FULLNAME", "C", 21);
    // FIRST is ten characters wide, so without trim the blanks after "Ann" would stay inside the
    // name. The mixed spellings check that field names match in any case.
    xb::addProperty(full, "cOutputExpr", Value("trim(PEOPLE.FIRST)+' '+people.last"));
    xb::addProperty(full, "lCalculated", Value(true));
    auto sources = Array::make(3);
    sources->set(1, Value("people.first"));
    sources->set(2, Value("PEOPLE.LAST"));
    sources->set(3, Value("PEOPLE.FIRST")); // listed twice: selected once
    xb::addProperty(full, "aCalcFields", Value(sources));
    // These two settings are markers. GetValues needs a selection and a cursor name of its own for
    // the calculation, and must restore both afterwards.
    q->m_cSelectFields = "PEOPLE.AGE";
    q->m_cCursorAlias = "REPORT";
    q->GetValues("PEOPLE.FULLNAME", "PEOPLE");
    ASSERT_EQ(s.current().alias(), "_TEMP2") << q->m_cErrorMessage.toStdString();
    EXPECT_EQ(values(), QStringList({"Ann Lee", "Bob Ray"}));
    // the engine's own selection is as before
    EXPECT_EQ(q->m_cSelectFields, "PEOPLE.AGE");
    EXPECT_EQ(q->m_cCursorAlias, "REPORT");
    EXPECT_EQ(s.findAlias(u"_TEMP"), nullptr);

    TWField* twice = field("PEOPLE.TWICE", "N", 4);
    xb::addProperty(twice, "cOutputExpr", Value("PEOPLE.AGE*2"));
    xb::addProperty(twice, "lCalculated", Value(true));
    auto one = Array::make(1);
    one->set(1, Value("PEOPLE.AGE"));
    xb::addProperty(twice, "aCalcFields", Value(one));
    // Closed so that finding _TEMP2 current again proves that the second call made it.
    s.closeAlias(u"_TEMP2");
    q->GetValues("PEOPLE.TWICE", "PEOPLE");
    ASSERT_EQ(s.current().alias(), "_TEMP2") << q->m_cErrorMessage.toStdString();
    QList<double> numbers;
    xb::WorkArea& a = s.current();
    for (a.goTop(); !a.eof(); a.skip())
        numbers << a.value(0).toDouble();
    // Ages 30, 40 and 30 double to 60, 80 and 60, and the repeated 60 is listed once. The values
    // are read as numbers, not as formatted text.
    EXPECT_EQ(numbers, QList<double>({60, 80}));
}

TEST_F(Product, OperatorsAndCompareToFields)
{
    auto ops = Array::make(3, 2);
    ops->setRow(1, {Value("equals"), Value("twoperatorequals")});
    ops->setRow(2, {Value("Is Known"), Value("twoperatorisknown")});
    ops->setRow(3, {Value("is unknown"), Value("twoperatorisunknown")});
    // SetOperatorList removes rows from the array it is given, so the second call needs an
    // untouched copy. For type D one of the three operators remains, for type C all three.
    auto chars = ops->clone();
    q->SetOperatorList("T.D", "D", ops);
    EXPECT_EQ(ops->rows(), 1);
    q->SetOperatorList("T.C", "C", chars);
    EXPECT_EQ(chars->rows(), 3);

    TWField* plain = field("T.A", "C", 5);
    TWField* enumerated = field("T.B", "C", 5);
    enumerated->m_cClass = "TWQEnumComboBox";
    EXPECT_EQ(q->CanCompareToField(Value(enumerated)), false);
    // Compared with the base class's answer and not a fixed value: only the enumerated field is
    // treated differently here.
    EXPECT_EQ(q->CanCompareToField(Value(plain)), TWQuery().CanCompareToField(Value(plain)));
}

TEST_F(Product, FieldsFilterFromTheShownCaption)
{
    auto app = xb::create<TWCustom>();
    auto data = xb::create<TWCustom>();
    xb::addProperty(app.get(), "oData", Value(data));
    xb::addProperty(data.get(), "lAddAlias", Value(false));
    xb::addProperty(data.get(), "cDataGroup", Value("Sales"));
    TWSetPublic(QStringLiteral("oApp"), Value(app));
    EXPECT_EQ(q->GetFieldsFilter("Contacts"), "upper(EvalExpr(AliasCap)) == 'CONTACTS' and Filterable");
    // A caption with an apostrophe would end a single-quoted literal early, so double quotes
    // enclose it instead.
    EXPECT_EQ(q->GetFieldsFilter("Owner's"), "upper(EvalExpr(AliasCap)) == \"OWNER'S\" and Filterable");
    // Any caption gives a filter that parses, its literal reading back as the caption.
    for (const char* caption : {"Joe's \"Best\" [x]", "a'b\"c]d", "]['\""}) {
        const QString filter = q->GetFieldsFilter(QString::fromUtf8(caption));
        SCOPED_TRACE(filter.toStdString());
        const QString prefix = QStringLiteral("upper(EvalExpr(AliasCap)) == "), suffix = QStringLiteral(" and Filterable");
        ASSERT_TRUE(filter.startsWith(prefix) && filter.endsWith(suffix));
        // Cuts out what lies between the fixed start and end. Some captions contain both kinds of
        // quote and a closing bracket, so no single pair of delimiters could hold them; evaluating
        // the literal shows whether the text survived.
        const QString literal = filter.mid(prefix.size(), filter.size() - prefix.size() - suffix.size());
        EXPECT_EQ(xb::lang::evaluate(literal).toString(), QString::fromUtf8(caption).toUpper());
    }
    // With all groups shown, a caption starts with its group. "Sales - " is dropped and the filter
    // looks for CONTACTS alone.
    xb::setProperty(data.get(), u"cDataGroup", Value("All groups"));
    EXPECT_EQ(q->GetFieldsFilter("Sales - Contacts"), "upper(EvalExpr(AliasCap)) == 'CONTACTS' and Filterable");
    // With aliases shown, the caption is the part in parentheses, so "CONTACT1 (Contacts)" gives
    // the same filter as before.
    xb::setProperty(data.get(), u"lAddAlias", Value(true));
    EXPECT_EQ(q->GetFieldsFilter("CONTACT1 (Contacts)"), "upper(EvalExpr(AliasCap)) == 'CONTACTS' and Filterable");
    EXPECT_FALSE(q->IsCursorLocal("CONTACT1"));
}
