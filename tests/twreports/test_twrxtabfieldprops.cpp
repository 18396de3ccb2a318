// The cross-tab field properties dialog: what it offers for each role and
// type, what OK writes back and what Cancel leaves alone, driven with real
// mouse and key events offscreen.

#include "twreports/twrfields.h"
#include "twreports/twrobjects.h"
#include "twreports/twrxtabfieldprops.h"

#include "twcommon/twbutton.h"
#include "twcommon/twfont.h"
#include "twcommon/twutility.h"

#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"

#include "platform/runtime/object.h"

#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// The dictionary's fields by key, and whether a read asked for the
// dictionary's own output expressions.
class Dictionary : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool lAdjustOutputExpr MEMBER adjust)
public:
    // On by default; the dialog reaches it through the lAdjustOutputExpr property, and a test
    // checks that it is on again once the dialog has done its read.
    bool adjust = true;
    // Each read in order, with a suffix on those made while adjust was off, so a test can tell the
    // two kinds of read apart afterwards.
    QStringList reads;
    QMap<QString, xb::Ref<TWRField>> fields;
    // Found by name at run time, hence invokable. The read is logged before the lookup, so a key
    // that is not there is logged too and then answered with null.
    Q_INVOKABLE Value Item(const QString& key)
    {
        reads << key + (adjust ? "" : " (own expression)");
        return fields.contains(key) ? Value(fields[key].get()) : Value::null();
    }
};

// One field's settings as a test states them; open() spreads them over the dictionary's field and
// the edited one. No constructor argument sets calculated, so it stays false unless a test assigns
// it.
struct Field {
    // The leading members in their order; the rest keep their defaults.
    Field(QString k = {}, QString t = {}, int g = 0, QString tot = QStringLiteral("N"), QString m = {}, QString f = {},
          QString expr = {}, int w = 10, int dec = 0, int al = 0)
        : key(std::move(k)), type(std::move(t)), group(g), total(std::move(tot)), mask(std::move(m)), format(std::move(f)),
          outputExpr(std::move(expr)), width(w), decimals(dec), align(al)
    {
    }
    QString key, type;
    // The role as the field stores it: in these tests 2 goes with the row list, 3 with the column
    // list and 0 with the data list.
    int group = 0;
    // The total type means something different in each role: for a row field S or N is subtotals
    // on or off, for a date column it is the date grouping, and for a data field S or C is the
    // summary.
    QString total = "N", mask, format, outputExpr;
    // The alignment counts from 0 while the dialog's option buttons count from 1, so centre is 2
    // here and Buttons(3) there.
    int width = 10, decimals = 0, align = 0;
    bool calculated = false;
};

// Opens the dialog on a field and a dictionary entry of the same name, and gives the tests the
// gestures and snapshots they share.
class FieldProperties : public ::testing::Test {
protected:
    // Handed to the dialog by address, so it has to outlive it; TearDown releases the dialog
    // before the fixture's members go.
    Dictionary dictionary;
    // The field being edited, a separate object from the dictionary's field of the same key, so a
    // test can tell which of the two a value came from.
    xb::Ref<TWRField> field;
    // Turns null by itself when the dialog is destroyed, which lets TearDown and the Cancel test
    // ask whether it is still there.
    QPointer<TWRXTabFieldProperties> dialog;
    twtest::TestAnswersTheWindows user;

    // Builds both fields, creates the dialog over them and shows it without a modal loop, so the
    // test goes on and drives it. Returns null when the form was not created, which is why callers
    // assert on the result.
    TWRXTabFieldProperties* open(const Field& f, const QString& role = "STR_DATA")
    {
        xb::Ref<TWRField> d = xb::create<TWRField>();
        // The output expression goes to the dictionary's field alone. The edited field is not
        // given one, so an expression found there after OK was written by the dialog.
        twr::setProps(Value(d), {{u"cFieldName", Value(f.key)},
                                 {u"cFieldType", Value(f.type)},
                                 {u"cOutputExpr", Value(f.outputExpr)},
                                 {u"lCalculated", Value(f.calculated)},
                                 {u"nFieldDec", Value(f.decimals)}});
        // Replaces the entry an earlier open() left under the same key, so a test that opens in a
        // loop does not see the last round's dictionary field.
        dictionary.fields[f.key] = d;
        field = xb::create<TWRField>();
        twr::setProps(Value(field), {{u"cFieldName", Value(f.key)},
                                     {u"cCaption", Value("Amount")},
                                     {u"cFieldType", Value(f.type)},
                                     {u"nGroup", Value(f.group)},
                                     {u"cTotalType", Value(f.total)},
                                     {u"cInputMask", Value(f.mask)},
                                     {u"cFormat", Value(f.format)},
                                     {u"nWidth", Value(f.width)},
                                     {u"nFieldDec", Value(f.decimals)},
                                     {u"nFontAlign", Value(f.align)},
                                     {u"lAutoFit", Value(false)}});
        dialog = TWCreateFormWith<TWRXTabFieldProperties>(
            {Value::null(), Value(&dictionary), Value(field.get()), Value("Amount"), Value(role)});
        if (dialog) {
            dialog->show();
            // Keyboard focus needs an active window, and the pending events are run so that layout
            // and focus have settled before the first click or key.
            dialog->activateWindow();
            QApplication::setActiveWindow(dialog);
            QApplication::processEvents();
        }
        return dialog;
    }
    void TearDown() override
    {
        if (dialog)
            dialog->Release();
        if (field)
            field->Release();
        // Qt's processEvents() leaves deferred deletions queued, so they are delivered here by
        // hand; otherwise a released dialog could live on past the dictionary it points to.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    static void click(QWidget* w)
    {
        // Six pixels from the left edge lands on the indicator of a check box or option button.
        // The middle of a wide one may lie beyond its caption, where a click does nothing.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
        QApplication::processEvents();
    }
    void onPage(int page)
    {
        // Pages count from 1. The tests go to page 2 before clicking the commas, blank-zero,
        // alignment, colour and font controls.
        dialog->pgfProps->setActivePage(page);
        QApplication::processEvents();
    }
    static void press(QWidget* w, Qt::Key key)
    {
        // Taking the focus first makes the box just edited lose it, as it would for a user, before
        // the key arrives.
        w->setFocus();
        QTest::keyClick(w, key);
        QApplication::processEvents();
    }
    // The controls the dialog offers (not hidden), by name.
    QStringList offered() const
    {
        QStringList out;
        // The result follows this list and not the screen, so the expected lists must keep the
        // same order. isHidden() is used because it reports only a control's own hiding;
        // isVisible() would also drop the controls on the page not in front.
        for (QWidget* w : {static_cast<QWidget*>(dialog->txtCaption), static_cast<QWidget*>(dialog->spnWidth),
                           static_cast<QWidget*>(dialog->chkAutoFit), static_cast<QWidget*>(dialog->cboTotalType),
                           static_cast<QWidget*>(dialog->cboDateType), static_cast<QWidget*>(dialog->chkSubtotal),
                           static_cast<QWidget*>(dialog->spnDecimals), static_cast<QWidget*>(dialog->chkUseCommas),
                           static_cast<QWidget*>(dialog->chkFormatDollarSign), static_cast<QWidget*>(dialog->chkDateOnly),
                           static_cast<QWidget*>(dialog->chkBlankZero)})
            if (!w->isHidden())
                out << w->objectName() + (w->isEnabled() ? "" : "(off)");
        return out;
    }
    // Every property of the field that the dialog may touch.
    static QStringList state(TWRField* f)
    {
        // Each entry is name=value, so when two snapshots differ the failure message names the
        // property that changed.
        QStringList out;
        for (const char16_t* p : {u"cCaption", u"cFontName", u"cInputMask", u"cFormat", u"cOutputExpr", u"lFontBold",
                                  u"lFontItalic", u"nBackColor", u"nForeColor", u"nFontAlign", u"nFontSize", u"nWidth",
                                  u"lAutoFit", u"cTotalType", u"nGroup", u"cFieldType", u"lFontUnderline"})
            out << QString::fromUtf16(p) + u'=' + xb::getProperty(f, p).toString();
        return out;
    }
};

} // namespace

TEST_F(FieldProperties, EachRoleAndTypeOffersItsOwnControls)
{
    const struct {
        Field field;
        const char* role;
        QStringList offered;
    } cases[] = {
        {{"SALES.REGION", "C", 2, "S"}, "STR_ROW",
         {"txtCaption", "spnWidth", "chkAutoFit", "chkSubtotal"}},
        {{"SALES.ON", "D", 3, "N"}, "STR_COLUMN", {"cboDateType"}},
        {{"SALES.CITY", "C", 3, "N"}, "STR_COLUMN", {"cboDateType(off)"}},
        {{"SALES.AMT", "N", 0, "S", "999.99"}, "STR_DATA",
         {"txtCaption", "spnWidth", "chkAutoFit", "cboTotalType", "spnDecimals", "chkUseCommas",
          "chkFormatDollarSign", "chkBlankZero"}},
        // A count of a numeric field: no decimals, no currency.
        {{"SALES.AMT", "N", 0, "C"}, "STR_DATA",
         {"txtCaption", "spnWidth", "chkAutoFit", "cboTotalType", "chkUseCommas", "chkBlankZero"}},
        // A text field is only counted: its total type is shown, disabled.
        {{"SALES.NAME", "C", 0, "C"}, "STR_DATA",
         {"txtCaption", "spnWidth", "chkAutoFit", "cboTotalType(off)", "chkUseCommas", "chkBlankZero"}},
        {{"SALES.AT", "T", 0, "C"}, "STR_DATA",
         {"txtCaption", "spnWidth", "chkAutoFit", "cboTotalType(off)", "chkDateOnly", "chkBlankZero"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field.key.toStdString() + " " + c.role);
        ASSERT_TRUE(open(c.field, c.role));
        EXPECT_EQ(offered(), c.offered);
        // Dialog and field are both released before the next case, so no case can pass on controls
        // or values left by the one before.
        dialog->Release();
        field->Release();
    }
    // A date just dropped in the column list groups by day; the title names field and role.
    ASSERT_TRUE(open({"SALES.ON", "D", 3, ""}, "STR_COLUMN"));
    EXPECT_EQ(dialog->cboDateType->currentData().toString(), "N");
    EXPECT_EQ(dialog->windowTitle(), "Properties of Amount (Column)");
}

// A user changes the heading, ticks "Show commas", picks centre alignment
// and presses Enter: the field gets the new mask, heading and alignment and
// keeps its format codes.
TEST_F(FieldProperties, OkWritesTheChoicesBack)
{
    ASSERT_TRUE(open({"SALES.AMT", "N", 0, "S", "9999999.99", "Z$", "", 10, 2, 0}));
    click(dialog->txtCaption);
    // With the old heading selected, the typing replaces it. The trailing space is deliberate: the
    // heading expected below has none, so OK must trim it.
    dialog->txtCaption->selectAll();
    QTest::keyClicks(dialog->txtCaption, "Net amount ");
    onPage(2);
    click(dialog->chkUseCommas);
    click(qobject_cast<QWidget*>(dialog->optAlign->Buttons(3).toObject()));
    // Stands in for the colour picker, which would otherwise wait for a user. It is removed right
    // after the click so that later tests do not inherit it.
    TWSetColorDialog([](int) { return 0x008000; });
    click(dialog->cmdForecolor);
    TWSetColorDialog({});
    press(dialog->cmdOK, Qt::Key_Return);
    EXPECT_TRUE(dialog->m_lOK);
    // OK only hides the dialog, so its members can still be read here; Cancel and Escape release
    // it instead.
    EXPECT_TRUE(dialog->isHidden());
    TWUtility u;
    // The expected mask comes from the shared helper, given the width 10 and 2 decimals the field
    // was opened with, so the check follows the helper if its pictures change.
    EXPECT_EQ(field->get_cInputMask(), u.NumericPicture(Value(10), Value(2), Value(true)));
    EXPECT_EQ(field->get_cCaption(), "Net amount");
    EXPECT_EQ(field->m_nFontAlign, 2);
    EXPECT_EQ(field->get_cFormat(), "Z$");
    EXPECT_EQ(field->m_nForeColor, 0x008000);
}

TEST_F(FieldProperties, OnlyTheHeadingChangedKeepsMaskAndFormatCodes)
{
    // The mask, the two format codes and centre alignment are all set beforehand, so that anything
    // OK rewrites without being asked would show.
    ASSERT_TRUE(open({"SALES.AT", "T", 0, "C", "99,999", "ZYS", "", 10, 0, 2}));
    EXPECT_EQ(dialog->optAlign->controlValue().toInt(), 3) << "centre is the third button";
    dialog->txtCaption->setFocus();
    QTest::keyClick(dialog->txtCaption, Qt::Key_End); // the box selects its text when entered
    QTest::keyClicks(dialog->txtCaption, "s");
    press(dialog->cmdOK, Qt::Key_Return);
    EXPECT_EQ(field->get_cCaption(), "Amounts");
    EXPECT_EQ(field->get_cInputMask(), "99,999");
    // Only the presence of the codes is checked, so the dialog may put them back in another order.
    EXPECT_TRUE(field->get_cFormat().contains("Z") && field->get_cFormat().contains("YS"));
    EXPECT_EQ(field->m_nFontAlign, 2);
}

TEST_F(FieldProperties, CancelAndEscapeLeaveTheFieldAsItWas)
{
    // The user picks red and 14 pt Courier New in the pickers.
    TWSetColorDialog([](int) { return 255; });
    // Returning true means the user accepted the font; the choice itself goes back through the
    // pointer.
    TWSetFontDialog([](const QFont&, QFont* chosen) {
        *chosen = QFont("Courier New", 14);
        return true;
    });
    // The two ways out: Escape pressed in a check box, and Space on the Cancel button.
    for (const Qt::Key how : {Qt::Key_Escape, Qt::Key_Space}) {
        ASSERT_TRUE(open({"SALES.AMT", "N", 0, "S", "999.99", "Z"}));
        // Taken after the dialog has opened, so the comparison covers the edits and the
        // cancelling, not what opening itself may set.
        const QStringList before = state(field.get());
        QTest::keyClicks(dialog->txtCaption, "Changed");
        click(dialog->chkAutoFit);
        onPage(2);
        click(dialog->chkBlankZero);
        click(qobject_cast<QWidget*>(dialog->optAlign->Buttons(2).toObject()));
        click(dialog->cmdForecolor);
        click(dialog->cntFont->button());
        // Shows that the picks did reach the dialog; without this an unchanged field would prove
        // nothing.
        EXPECT_EQ(dialog->cmdForecolor->nColor(), 255);
        EXPECT_EQ(dialog->cntFont->cFontName(), "Courier New");
        press(how == Qt::Key_Escape ? static_cast<QWidget*>(dialog->chkBlankZero) : dialog->cmdCancel, how);
        // Destruction may be immediate or still pending. The null test comes first so that
        // lRelease() is not called through an empty pointer.
        EXPECT_TRUE(dialog.isNull() || dialog->lRelease()) << "released by " << (how == Qt::Key_Escape ? "Escape" : "Cancel");
        EXPECT_EQ(state(field.get()), before);
        field->Release();
    }
    // The picker hooks are global and outlive the fixture, so they are cleared for the tests that
    // follow.
    TWSetColorDialog({});
    TWSetFontDialog({});
}

TEST_F(FieldProperties, SubtotalBoxSetsTheRowFieldsTotalType)
{
    ASSERT_TRUE(open({"SALES.REGION", "C", 2, "S"}, "STR_ROW"));
    EXPECT_TRUE(dialog->chkSubtotal->isChecked());
    // The box starts ticked from S, so one click clears it and OK must store N, leaving the row
    // role 2 alone.
    click(dialog->chkSubtotal);
    press(dialog->cmdOK, Qt::Key_Return);
    EXPECT_EQ(field->get_cTotalType(), "N");
    EXPECT_EQ(field->m_nGroup, 2);
}

// "Display date only" on a date-time field: the code once however often it
// is applied, the date part of the dictionary's own expression; cleared,
// the codes go and the dictionary's expression comes back.
TEST_F(FieldProperties, DateOnlyAddsItsCodeOnceAndRestoresTheDictionarysExpression)
{
    // Round 1 starts without the code and ticks the box. Round 2 starts with YS, so a box already
    // ticked is left alone and OK applies it a second time; both rounds must end with a single YS.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(open({"SALES.AT", "T", 0, "C", "", round == 1 ? "" : "YS", "", 10}));
        if (round == 2)
            field->set_cFormat("YS");
        onPage(2);
        if (!dialog->chkDateOnly->isChecked())
            click(dialog->chkDateOnly);
        press(dialog->cmdOK, Qt::Key_Return);
        EXPECT_EQ(field->get_cFormat().count("YS"), 1);
        // A null date-time takes the CTOD branch and does not reach TTOD.
        EXPECT_EQ(field->m_cOutputExpr, "IIF(ISNULL(SALES.AT), CTOD(\"\"), TTOD(SALES.AT))");
        // The suffix proves that adjust was off during the read, so the expression came from the
        // dictionary's own definition.
        EXPECT_TRUE(dictionary.reads.contains("SALES.AT (own expression)"));
        EXPECT_TRUE(dictionary.adjust) << "switched back on";
        dialog->Release();
        field->Release();
    }
    // The code is there twice on purpose: clearing the box must turn ZYSYS into Z, not into ZYS.
    ASSERT_TRUE(open({"SALES.AT", "T", 0, "C", "", "ZYSYS", "ttod(SALES.AT)"}));
    // Changed only after the dialog has opened, so the value expected below can only come from
    // reading the dictionary at a later moment, not from a copy made on opening.
    dictionary.fields["SALES.AT"]->set_cOutputExpr("SALES.AT - 3600");
    onPage(2);
    ASSERT_TRUE(dialog->chkDateOnly->isChecked());
    click(dialog->chkDateOnly);
    press(dialog->cmdOK, Qt::Key_Return);
    EXPECT_EQ(field->get_cFormat(), "Z");
    EXPECT_EQ(field->m_cOutputExpr, "SALES.AT - 3600");
}

TEST_F(FieldProperties, BothPagesRenderToPng)
{
    ASSERT_TRUE(open({"SALES.AMT", "N", 0, "S", "999,999.99", "$", "", 10, 2, 1}));
    const QString dir = QDir::current().filePath("report-png");
    QDir().mkpath(dir);
    EXPECT_TRUE(dialog->grab().save(dir + "/xtab-field-properties-display.png"));
    onPage(2);
    EXPECT_TRUE(dialog->grab().save(dir + "/xtab-field-properties-format.png"));
    // A font half as large again still shows every caption whole.
    QFont big = dialog->font();
    // Scales whatever size the dialog uses; 9 points, for example, become 13.5.
    big.setPointSizeF(big.pointSizeF() * 1.5);
    dialog->setFont(big);
    dialog->adjustSize();
    QApplication::processEvents();
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>()) {
        // Buttons on the page behind are skipped. Page 2 is in front, so this measures its buttons
        // and those outside the pages.
        if (!b->isHidden() && b->isVisibleTo(dialog)) {
            // The ampersand marks the shortcut key and is not drawn, so it is taken out before
            // measuring; text() returns a copy, so the button keeps its caption.
            EXPECT_GE(b->width(), b->fontMetrics().horizontalAdvance(b->text().remove(u'&'))) << b->objectName().toStdString();
        }
    }
    EXPECT_TRUE(dialog->grab().save(dir + "/xtab-field-properties-large.png"));
}

#include "test_twrxtabfieldprops.moc"
