// The rules behind the quick report wizard's pages: the column defaults a
// chosen field gets, the group levels and column order kept with the list,
// the field properties dialog's number and grouping rules, the sort page's
// group sentence and sort order, and the filter of one table's fields.

#include "twreports/twrfieldprops.h"
#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrsortpage.h"
#include "twreports/twrwizardquick.h"

#include "twcommon/twmover.h"
#include "twcommon/twutility.h"

#include "tests/support/modalwatchdog.h"
#include "tests/twreports/metafixture.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The dictionary's fields by key.
class Dictionary : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lAdjustOutputExpr MEMBER adjust)
    Q_PROPERTY(bool lSortAlpha MEMBER sortAlpha)
public:
    bool adjust = true;
    bool sortAlpha = false;
    QMap<QString, xb::Ref<TWRField>> fields;
    Q_INVOKABLE Value Item(const QString& key)
    {
        return fields.contains(key) ? Value(fields[key].get()) : Value::null();
    }
    TWRField* add(const QString& key, const QString& type, int len, const QString& heading,
                  const QList<std::pair<const char16_t*, Value>>& more = {})
    {
        xb::Ref<TWRField> f = xb::create<TWRField>();
        f->set_cFieldName(key);
        f->set_cAlias(key.section(u'.', 0, 0));
        f->set_cFieldType(type);
        f->set_nFieldLen(len);
        f->set_cHeading(heading);
        f->set_cCaption(heading);
        f->set_cAliasCaption(key.section(u'.', 0, 0));
        for (const auto& [name, v] : more)
            xb::setProperty(f.get(), name, v);
        fields[key] = f;
        return f.get();
    }
};

// The data engine as the wizard sees it: the dictionary's field collection.
class DataHolder : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER fields)
public:
    xb::Value fields;
};

class WizardRules : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.fields = Value(&dictionary);
        wizard = new TWRWizardQuick;
        wizard->m_oData = Value(&data);
        report = xb::create<TWRFieldCollection>();
        sorts = xb::create<TWRSortCollection>();
        wizard->m_oFieldsCollection = Value(report.get());
        wizard->m_oSortCollection = Value(sorts.get());
        mover = new TWMoverList;
    }
    void TearDown() override
    {
        delete mover;
        delete wizard;
        report->Release();
        sorts->Release();
    }
    // The selected list holds these keys, in order; the collection follows.
    void choose(const QStringList& keys)
    {
        mover->chosen()->Clear();
        for (const QString& k : keys)
            TWRAddRow(mover->chosen(), k, k);
        wizard->FillFieldCollection(Value(static_cast<QObject*>(mover)));
    }
    TWRField* column(const QString& key) const { return qobject_cast<TWRField*>(report->Item(Value(key)).toObject()); }

    Dictionary dictionary;
    DataHolder data;
    TWRWizardQuick* wizard = nullptr;
    xb::Ref<TWRFieldCollection> report;
    xb::Ref<TWRSortCollection> sorts;
    TWMoverList* mover = nullptr;
};

} // namespace

TEST_F(WizardRules, ChosenFieldGetsItsColumnDefaults)
{
    const struct {
        const char* key;
        const char* type;
        int len;
        const char* heading;
        const char* format;
        const char* mask;
        int width;
        int align;
    } cases[] = {
        {"T.NAME", "C", 8, "Contact name", "", "", 12, 0},      // the heading is wider than the field
        {"T.CODE", "C", 8, "Code", "J", "", 8, 1},              // "J" right-aligns text
        {"T.PRICE", "Y", 8, "Price", "", "", 20, 1},            // currency without a mask
        {"T.COUNT", "I", 4, "Count", "I", "", 20, 2},           // "I" centres even a number
        {"T.QTY", "N", 6, "Qty", "B", "", 6, 0},                // "B" keeps a number left
        {"T.AMOUNT", "N", 10, "Amount", "", "99,999.99", 9, 1}, // the mask's length
        {"T.ON", "D", 8, "On", "", "", 10, 0},
        {"T.AT", "T", 8, "At", "YS", "", 10, 0}, // a date-time printed as a date
        {"T.STAMP", "T", 8, "Stamp", "", "", 22, 0},
        {"T.NOTES", "M", 10, "Notes", "", "", 30, 0},
    };
    QStringList keys;
    for (const auto& c : cases) {
        dictionary.add(c.key, c.type, c.len, c.heading,
                       {{u"cFormat", Value(c.format)}, {u"cInputMask", Value(c.mask)}});
        keys << c.key;
    }
    wizard->m_cFontName = "Arial";
    wizard->m_nFontSize = 9;
    choose(keys);
    ASSERT_EQ(report->Count(), int(std::size(cases)));
    int order = 0;
    for (const auto& c : cases) {
        TWRField* f = column(c.key);
        ASSERT_TRUE(f) << c.key;
        EXPECT_EQ(f->m_nWidth, c.width) << c.key;
        EXPECT_EQ(f->m_nFontAlign, c.align) << c.key;
        EXPECT_EQ(f->m_nOrder, ++order) << c.key;
        EXPECT_EQ(f->get_cCaption(), c.heading) << c.key;
        EXPECT_EQ(f->m_cFontName, "Arial");
        EXPECT_EQ(f->get_cTotalType(), "N");
        EXPECT_TRUE(f->m_oCollection.isNull()) << "a column never saves into the dictionary";
    }
    // A number without a mask gets nines as wide as its column; one with a
    // mask keeps it.
    TWUtility u;
    EXPECT_EQ(column("T.QTY")->get_cInputMask(), u.NumericPicture(Value(6), Value(0), Value(false)));
    EXPECT_EQ(column("T.AMOUNT")->get_cInputMask(), "99,999.99");
    EXPECT_TRUE(column("T.NAME")->get_cInputMask().isEmpty());
}

TEST_F(WizardRules, ListOrderAndGroupLevelsFollowTheSelection)
{
    for (const char* k : {"T.A", "T.B", "T.C", "T.D"})
        dictionary.add(k, "C", 10, k);
    choose({"T.A", "T.B", "T.C", "T.D"});
    column("T.A")->m_nGroup = 1;
    column("T.B")->m_nGroup = 2;
    column("T.C")->m_nGroup = 3;
    column("T.B")->m_lSuppress = true; // a kept column keeps its settings
    // The level-1 field leaves and the list is reordered.
    choose({"T.D", "T.C", "T.B"});
    ASSERT_EQ(report->Count(), 3);
    EXPECT_FALSE(column("T.A"));
    EXPECT_EQ(column("T.B")->m_nGroup, 1);
    EXPECT_EQ(column("T.C")->m_nGroup, 2);
    EXPECT_EQ(column("T.D")->m_nOrder, 1);
    EXPECT_EQ(column("T.C")->m_nOrder, 2);
    EXPECT_EQ(column("T.B")->m_nOrder, 3);
    EXPECT_TRUE(column("T.B")->m_lSuppress);
    // Sorts of fields that left, and group sorts of fields no longer grouped, go.
    for (const char* k : {"T.A", "T.B", "T.D"}) {
        auto* s = qobject_cast<TWRSort*>(sorts->AddItem(Value(k)).toObject());
        s->m_cFieldName = k;
        s->m_lGroup = QByteArray(k) != "T.D";
    }
    column("T.B")->m_nGroup = 0;
    wizard->RemoveSortableFields();
    ASSERT_EQ(sorts->Count(), 1);
    EXPECT_EQ(sorts->item<TWRSort>(1)->m_cFieldName, "T.D");
    choose({});
    EXPECT_EQ(report->Count(), 0);
}

TEST_F(WizardRules, GroupSortsComeFirstThenTheChosenSorts)
{
    for (const char* k : {"T.A", "T.B", "T.X", "T.Y"})
        dictionary.add(k, "C", 10, k);
    choose({"T.X", "T.A", "T.Y", "T.B"});
    column("T.B")->m_nGroup = 1;
    column("T.A")->m_nGroup = 2;
    // The sort page on a host that is the wizard.
    auto* page = new TWRSortPage(wizard->pgfWizard->stepPage(5));
    page->SetupSortMover();
    EXPECT_EQ(page->oSortMover->available()->ListCount(),
              2); // X and Y; the groups are named instead
    EXPECT_EQ(wizard->m_cGroupString, "This report is grouped by the fields T.B and T.A");
    TWRAddRow(page->oSortMover->chosen(), "T.X (T)", "T.X", "N");
    TWRAddRow(page->oSortMover->chosen(), "T.Y (T)", "T.Y", "Y");
    page->FillSortCollection();
    ASSERT_EQ(sorts->Count(), 4);
    const QStringList expected{"T.B 1 group asc", "T.A 2 group asc", "T.X 3 desc", "T.Y 4 asc"};
    QStringList got;
    for (int i = 1; i <= sorts->Count(); ++i) {
        auto* s = sorts->item<TWRSort>(i);
        got << QStringLiteral("%1 %2%3 %4")
                   .arg(s->m_cFieldName)
                   .arg(s->m_nOrder)
                   .arg(s->m_lGroup ? " group" : "")
                   .arg(s->m_lAscending ? "asc" : "desc");
    }
    EXPECT_EQ(got, expected);
    // The sentence for one, two and three groups.
    column("T.A")->m_nGroup = 0;
    page->SetupSortMover();
    EXPECT_EQ(wizard->m_cGroupString, "This report is grouped by the field T.B");
    column("T.A")->m_nGroup = 2;
    column("T.X")->m_nGroup = 3;
    page->SetupSortMover();
    EXPECT_EQ(wizard->m_cGroupString, "This report is grouped by the fields T.B, T.A, and T.X");
    column("T.A")->m_nGroup = column("T.B")->m_nGroup = column("T.X")->m_nGroup = 0;
    page->SetupSortMover();
    EXPECT_TRUE(wizard->m_cGroupString.isEmpty());
}

// The field properties dialog on a column of the report, driven offscreen.
class FieldPropertiesDialog : public WizardRules {
protected:
    TWFieldProperties* open(const QString& key)
    {
        dialog = TWCreateFormWith<TWFieldProperties>(
            {Value(report.get()), Value(&dictionary), Value(column(key)), Value(key)});
        if (dialog) {
            dialog->show();
            QApplication::processEvents();
        }
        return dialog;
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Release();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        WizardRules::TearDown();
    }
    static void click(QWidget* w)
    {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        QApplication::processEvents();
    }
    QPointer<TWFieldProperties> dialog;
    twtest::TestAnswersTheWindows user;
};

TEST_F(FieldPropertiesDialog, NumberPictureIsRebuiltOnlyWhenItsPartsChange)
{
    dictionary.add("T.AMT", "N", 10, "Amount", {{u"cInputMask", Value("999,999.99")}, {u"nFieldDec", Value(2)}});
    dictionary.add("T.NAME", "C", 10, "Name");
    choose({"T.AMT", "T.NAME"});
    // OK with nothing changed keeps the picture exactly.
    ASSERT_TRUE(open("T.AMT"));
    EXPECT_EQ(dialog->m_format.decimals, 2);
    EXPECT_TRUE(dialog->m_format.useCommas);
    click(dialog->cmdOK);
    EXPECT_EQ(column("T.AMT")->get_cInputMask(), "999,999.99");
    dialog->Release();
    // Commas off: nines as wide as the column, one point, two decimals.
    ASSERT_TRUE(open("T.AMT"));
    dialog->pgfProps->setActivePage(2);
    QApplication::processEvents();
    click(dialog->chkUseCommas);
    click(dialog->cmdOK);
    TWUtility u;
    EXPECT_EQ(column("T.AMT")->get_cInputMask(), u.NumericPicture(Value(10), Value(2), Value(false)));
    EXPECT_FALSE(column("T.AMT")->get_cInputMask().contains(u','));
    dialog->Release();
    // A text column offers no number controls and keeps its picture.
    ASSERT_TRUE(open("T.NAME"));
    EXPECT_TRUE(dialog->chkUseCommas->isHidden());
    EXPECT_TRUE(dialog->spnDecimals->isHidden());
    EXPECT_TRUE(dialog->cboTotalType->isHidden());
    click(dialog->cmdOK);
    EXPECT_TRUE(column("T.NAME")->get_cInputMask().isEmpty());
}

TEST_F(FieldPropertiesDialog, GroupingTakesEffectAtOnceAndCancelPutsItBack)
{
    for (const char* k : {"T.A", "T.B", "T.C"})
        dictionary.add(k, "C", 10, k);
    dictionary.add("T.N", "C", 10, "N", {{u"lSortable", Value(false)}});
    choose({"T.A", "T.B", "T.C", "T.N"});
    column("T.A")->m_nGroup = 1;
    column("T.B")->m_nGroup = 2;
    // Grouping a third column makes it level 3; Cancel (Escape) puts it back.
    ASSERT_TRUE(open("T.C"));
    dialog->pgfProps->setActivePage(3);
    QApplication::processEvents();
    EXPECT_FALSE(dialog->lstGroups->isEnabled());
    click(dialog->chkGroup);
    EXPECT_EQ(column("T.C")->m_nGroup, 3);
    EXPECT_EQ(dialog->lstGroups->count(), 3);
    EXPECT_TRUE(dialog->chkNewPage->isEnabled());
    QTest::keyClick(dialog, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(column("T.C")->m_nGroup, 0);
    EXPECT_EQ(column("T.A")->m_nGroup, 1);
    // Grouped again, moved to the top of the list and OK: levels by list place.
    ASSERT_TRUE(open("T.C"));
    dialog->pgfProps->setActivePage(3);
    QApplication::processEvents();
    click(dialog->chkGroup);
    QListWidgetItem* moved = dialog->lstGroups->takeItem(2);
    dialog->lstGroups->insertItem(0, moved);
    click(dialog->cmdOK);
    EXPECT_EQ(column("T.C")->m_nGroup, 1);
    EXPECT_EQ(column("T.A")->m_nGroup, 2);
    EXPECT_EQ(column("T.B")->m_nGroup, 3);
    dialog->Release();
    // A column that cannot be sorted cannot be grouped.
    ASSERT_TRUE(open("T.N"));
    EXPECT_FALSE(dialog->chkGroup->isEnabled());
}

// The filter of one table's fields by its caption: a caption holding both
// quote characters is matched as a value, never written into the filter.
struct FieldsFilter : twtest::MetaFixture {};

TEST_F(FieldsFilter, CaptionWithBothQuotesIsMatchedAsAValue)
{
    file = path(QStringLiteral("repmeta.dbf"));
    alias = TWCreateMetaData(file);
    const QString odd = QStringLiteral("O'Brien \"Best\" Contacts");
    table(alias, QStringLiteral("ODD"), odd);
    table(alias, QStringLiteral("PLAIN"), QStringLiteral("Plain"));
    field(alias, QStringLiteral("ODD.NAME"), QStringLiteral("Name"), {{"ALIASCAP", Value(odd)}});
    field(alias, QStringLiteral("PLAIN.NAME"), QStringLiteral("Name"), {{"ALIASCAP", Value(QStringLiteral("Plain"))}});
    xb::currentSession().closeAlias(alias);
    auto dict = collection<TWRFieldMetaData>(file);
    DataHolder data;
    data.fields = Value(dict.get());
    TWRWizardQuick wizard;
    wizard.m_oData = Value(&data);
    wizard.m_lSelectFieldsByAliasCaption = true;
    const QString filter = wizard.GetFieldsFilter(odd);
    EXPECT_FALSE(filter.contains(QStringLiteral("Brien")));
    for (const QString& caption : {odd, QStringLiteral("plain")}) {
        const xb::ArrayPtr rows = xb::Array::make(1, 3);
        ASSERT_EQ(wizard.fieldRows(caption, rows), 1) << caption.toStdString();
        EXPECT_EQ(rows->at(1, 2).toString(), caption == odd ? "ODD.NAME" : "PLAIN.NAME");
    }
    // No caption: every reportable field.
    const xb::ArrayPtr all = xb::Array::make(1, 3);
    EXPECT_EQ(wizard.fieldRows(QString(), all), 2);
    dict->Release();
}

#include "test_twrwizardrules.moc"
