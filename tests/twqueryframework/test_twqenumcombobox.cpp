// The enumerated-value control (choices from a field's choice lines, the
// code it hands on, the operators it leaves) and the product's field
// collection, which gives date fields their pickers.

#include "twqueryframework/twqenumcombobox.h"
#include "twqueryframework/twqfieldcollection.h"

#include "twcommon/twform.h"
#include "twreports/twrfields.h"

#include "tests/support/testsupport.h"
#include "tests/support/windowcheck.h"

#include <QFontMetrics>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using xb::Value;

namespace {

// The field values dialog as the control sees it.
class Host : public TWForm {
    Q_OBJECT
    Q_PROPERTY(xb::Value oFieldCollection MEMBER oFieldCollection)
    Q_PROPERTY(QString cFieldName MEMBER cFieldName)
public:
    // The width is the limit the control's own width is held to, so the width test depends on it.
    Host() { resize(360, 120); }
    Value oFieldCollection;
    // Names the field whose choices the control shows. A change takes effect when the control is
    // next refreshed.
    QString cFieldName;
};

// Gives each test an empty field collection and a host dialog that refers to it. A test first
// describes its fields with field(), then calls combo(), which points the host at one of them and
// runs Init; the choices are read there, so the field must already exist. texts() reads what the
// widget shows and codes() what m_aItems holds, so the two can be checked against each other.
struct EnumCombo : ::testing::Test {
    void SetUp() override
    {
        fields = xb::createObject("TWQFieldCollection", "TWQFramework");
        host = TWCreateForm<Host>();
        host->oFieldCollection = Value(fields);
    }
    // Combos are children of the host and are deleted with it.
    void TearDown() override { delete host.data(); }
    TWRField* field(const QString& name, const QString& type, const QString& user, bool calculated = false)
    {
        auto* c = qobject_cast<TWFieldCollection*>(fields.get());
        auto* f = qobject_cast<TWRField*>(c->AddItem(Value(name)).toObject());
        f->m_cFieldName = name;
        f->set_cFieldType(type);
        // The choices travel in cUser, one to a line, as code, dash and text.
        f->set_cUser(user);
        f->set_lCalculated(calculated);
        return f;
    }
    TWQEnumComboBox* combo(const QString& fieldName)
    {
        host->cFieldName = fieldName;
        auto* c = new TWQEnumComboBox(host);
        c->move(10, 10);
        c->Init();
        return c;
    }
    static QStringList texts(const TWQEnumComboBox* c)
    {
        QStringList out;
        for (int i = 0; i < c->count(); ++i)
            out << c->itemText(i);
        return out;
    }
    static QList<Value> codes(const TWQEnumComboBox* c)
    {
        QList<Value> out;
        // Rows count from 1, with the text in column 1 and the code in column 2. Row 1 is the
        // blank choice, so a field with three usable lines gives four rows.
        for (int r = 1; r <= c->m_aItems->rows(); ++r)
            out << c->m_aItems->get(r, 2);
        return out;
    }
    xb::ObjectRef fields;
    QPointer<Host> host;
};

} // namespace

TEST_F(EnumCombo, ChoiceLinesBecomeSortedTextsWithTheirCodes)
{
    // The lines are out of order, and one has no dash and is dropped. Sorting goes by text, with
    // each code moving along with its text.
    field("CONTACT1.STATUS", "C", "B - Blue\r\nA - Active\r\nno dash here\r\nX-Extra");
    TWQEnumComboBox* c = combo("CONTACT1.STATUS");
    EXPECT_EQ(texts(c), QStringList({"", "Active", "Blue", "Extra"}));
    const QList<Value> got = codes(c);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0].toString(), "");
    EXPECT_EQ(got[1].toString(), "A");
    EXPECT_EQ(got[2].toString(), "B");
    // Nothing stands before the character in front of the dash: one blank.
    EXPECT_EQ(got[3].toString(), " ");
    EXPECT_EQ(c->ListIndex(), 1);
    EXPECT_EQ(c->GetValue().toString(), "");
    // ListIndex counts from 1 with the blank row included, so 3 is Blue, which itemText would call
    // 2.
    c->setListIndex(3);
    EXPECT_EQ(c->GetValue().toString(), "B");
    EXPECT_EQ(c->m_cField, "CONTACT1.STATUS");
}

TEST_F(EnumCombo, NumericCodesAreNumbersAndMayBeNegative)
{
    // In the second line the first dash is the minus sign and must not be taken for the separator:
    // the code is -1 and the text Minus one.
    field("CONTACT2.PRIORITY", "N", "1 - One\n-1 - Minus one\n10 - Ten");
    TWQEnumComboBox* c = combo("CONTACT2.PRIORITY");
    EXPECT_EQ(texts(c), QStringList({"", "Minus one", "One", "Ten"}));
    EXPECT_TRUE(c->GetValue().isNumeric());
    // For a numeric field the blank choice hands on the number 0, not an empty string.
    EXPECT_EQ(c->GetValue().toDouble(), 0);
    c->setListIndex(2);
    const Value v = c->GetValue();
    ASSERT_TRUE(v.isNumeric());
    EXPECT_EQ(v.toDouble(), -1);
    EXPECT_EQ(c->controlValue().toDouble(), -1); // the control's value is the code too
    c->setListIndex(4);
    EXPECT_EQ(c->GetValue().toDouble(), 10);
}

TEST_F(EnumCombo, ACalculatedFieldHandsOnTheText)
{
    field("CONTACT1.REGION", "C", "N - North\nS - South", true);
    TWQEnumComboBox* c = combo("CONTACT1.REGION");
    // Bound to column 1, the control hands on the text instead of the code: South, where an
    // ordinary field would give S.
    EXPECT_EQ(c->m_nBoundColumn, 1);
    c->setListIndex(3);
    EXPECT_EQ(c->GetValue().toString(), "South");
    // Index 0 means that no row is selected, which gives an empty value and not an error.
    c->setListIndex(0);
    EXPECT_EQ(c->GetValue().toString(), "");
}

TEST_F(EnumCombo, TheOperatorListSuitsTheNumberOfChoices)
{
    field("A.ONE", "C", "Y - Yes");
    field("A.TWO", "C", "Y - Yes\nN - No");
    auto operators = [](TWQEnumComboBox* c) {
        // The array starts larger than needed and full of x, so the comparison fails if
        // SetOperatorList leaves old rows behind instead of cutting the array down to the
        // operators it offers.
        auto rows = xb::Array::make(24, 2);
        rows->fill(Value(QStringLiteral("x")));
        c->SetOperatorList(rows);
        QStringList out;
        for (int r = 1; r <= rows->rows(); ++r)
            out << rows->get(r, 1).toString() + u'|' + rows->get(r, 2).toString();
        return out;
    };
    // The blank row doesn't count as a choice: with Yes alone only equals is left, and with Yes
    // and No the list grows to six operators and two separator rows.
    EXPECT_EQ(operators(combo("A.ONE")), QStringList({"equals|twoperatorequals"}));
    EXPECT_EQ(operators(combo("A.TWO")),
              QStringList({"equals|twoperatorequals", "does not equal|twoperatornotequals", "\\-|",
                           "is between|twoperatorbetween", "is not between|twoperatornotbetween", "\\-|",
                           "is one of|twoperatorinlist", "is not one of|twoperatornotinlist"}));
}

TEST_F(EnumCombo, ARefreshRebuildsOnlyForAnotherField)
{
    field("A.COLOR", "C", "R - Red\nG - Green");
    field("A.SIZE", "C", "S - Small\nL - Large\nM - Medium");
    TWQEnumComboBox* c = combo("A.COLOR");
    // Sorted, the rows are blank, Green, Red, so row 2 is Green with the code G. A rebuild would
    // put the selection back on row 1, which is how the test tells the two kinds of refresh apart.
    c->setListIndex(2);
    c->Refresh();
    EXPECT_EQ(c->ListIndex(), 2);
    EXPECT_EQ(c->GetValue().toString(), "G");
    host->cFieldName = QStringLiteral("A.SIZE");
    c->Refresh();
    EXPECT_EQ(texts(c), QStringList({"", "Large", "Medium", "Small"}));
    EXPECT_EQ(c->ListIndex(), 1);
}

TEST_F(EnumCombo, TheWidthFitsTheWidestTextWithinTheDialog)
{
    twtest::atNormalAndLargerFont([&](const char* scale) {
        field("A.WORD", "C", "S - Short\nL - A rather longer choice");
        TWQEnumComboBox* c = combo("A.WORD");
        const int widest = QFontMetrics(c->font()).horizontalAdvance(QStringLiteral("A rather longer choice"));
        // The text gets 28 pixels for margins and the drop-down button, but the control must end 5
        // pixels before the host's right edge. At x = 10 in a host 360 wide the limit is 345.
        EXPECT_EQ(c->width(), qMin(widest + 2 * 2 + 6 + 2 + 16, host->width() - c->x() - 5)) << scale;
        host->resize(120, 120);
        // The width is worked out again on this call. With the host at 120 the limit falls to 105.
        c->SetupCombo();
        EXPECT_EQ(c->width(), 120 - c->x() - 5) << scale;
        c->setListIndex(3);
        host->resize(360, 120);
        host->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host.data()));
        c->SetupCombo();
        c->setListIndex(2);
        c->show();
        EXPECT_TRUE(twtest::saveWindowPng(host.data(), "filter-png", "enum-combo", scale));
        delete c;
        // The body runs once for each font, so the field is removed before the next run adds
        // A.WORD again. The host is already back at its full width.
        qobject_cast<TWFieldCollection*>(fields.get())->Clear();
    });
}

TEST_F(EnumCombo, TheProductsFieldCollectionGivesDateFieldsTheirPickers)
{
    // The dictionary of the data engine, as the application holds it.
    auto dictionary = xb::createObject("TWFieldCollection", "twquery");
    auto* dictionaryFields = qobject_cast<TWFieldCollection*>(dictionary.get());
    auto* enumerated = qobject_cast<TWField*>(dictionaryFields->AddItem(Value("A.STATUS")).toObject());
    enumerated->m_cClass = QStringLiteral("TWQEnumComboBox");
    enumerated->m_cLibrary = QStringLiteral("TWQFramework");
    QObject data, app;
    xb::addProperty(&data, "oFieldsCollection", Value(dictionary));
    xb::addProperty(&app, "oData", Value(&data));
    // The collection reaches the dictionary through oApp, its oData and that object's
    // oFieldsCollection, so all three must be in place before a field is looked up by name.
    TWSetPublic("oApp", Value(&app));

    struct Case {
        const char* name;
        const char* type;
        const char* format;
        const char* cls;
        bool byPosition;
        const char* expected;
    };
    // For type T the format decides and overrides a stated class: YS gives the date picker,
    // anything else here the date and time picker. Type D gets the date picker only when no class
    // is stated, so A.DAY2 keeps its combo box.
    const Case cases[] = {
        {"A.STAMP1", "T", "YS", "", false, "TWDatePicker"},
        {"A.STAMP2", "T", "", "TWDatePicker", false, "TWDateTimePicker"},
        {"A.STAMP3", "T", "YS", "TWDateTimePicker", false, "TWDatePicker"},
        {"A.STAMP4", "T", "", "", false, "TWDateTimePicker"},
        {"A.DAY1", "D", "", "", false, "TWDatePicker"},
        {"A.DAY2", "D", "", "TWQEnumComboBox", false, "TWQEnumComboBox"},
        {"A.STATUS", "C", "", "", false, "TWQEnumComboBox"},
        // By position the dictionary is not asked; the date rules still hold.
        {"A.STATUS", "C", "", "", true, ""},
        {"A.DAY3", "D", "", "", true, "TWDatePicker"},
    };
    for (const Case& c : cases) {
        auto* collection = qobject_cast<TWQFieldCollection*>(fields.get());
        // Emptied for each case, so that position 1 is always this case's field and A.STATUS can
        // appear twice.
        collection->Clear();
        auto* f = qobject_cast<TWRField*>(collection->AddItem(Value(QString::fromLatin1(c.name))).toObject());
        f->m_cFieldName = QString::fromLatin1(c.name);
        f->set_cFieldType(QString::fromLatin1(c.type));
        f->set_cFormat(QString::fromLatin1(c.format));
        f->set_cClass(QString::fromLatin1(c.cls));
        // Looking the field up is what fills in its class. Item returns the same object that was
        // added, changed in place, so the checks below can read f.
        const Value got = c.byPosition ? collection->Item(Value(1)) : collection->Item(Value(QString::fromLatin1(c.name)));
        ASSERT_EQ(got.toObject(), f) << c.name;
        EXPECT_EQ(f->get_cClass(), c.expected) << c.name << (c.byPosition ? " by position" : "");
        // The prefix covers both pickers, which share a library.
        if (QString::fromLatin1(c.expected).startsWith(u"TWDate"))
            EXPECT_EQ(f->get_cLibrary(), "TWCCtrls") << c.name;
    }
    EXPECT_TRUE(qobject_cast<TWQFieldCollection*>(fields.get())->Item(Value("A.MISSING")).isNull());
    // data and app are locals, so the public variable must let go of app before they are
    // destroyed.
    TWSetPublic("oApp", Value::null());
}

#include "test_twqenumcombobox.moc"
