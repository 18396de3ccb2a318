/*
 * Runs the modal dialog that edits how one field of a cross-tab report is shown. Edit creates the
 * form and waits; Load makes an empty edit copy, Init takes the field from the creation arguments,
 * and SetStdProperties fills the copy and the format members from it. RefreshControls then puts
 * that state into the controls, and the control handlers write the user's changes into the copy or
 * the members. OK runs SaveStdProperties, which carries them to the picked field. The copy must
 * exist before Init runs, and m_filling stays on while code fills the controls, so that their
 * signals are not taken for edits.
 */
#include "twreports/twrxtabfieldprops.h"

#include "twreports/twrfieldformat.h"
#include "twreports/twrfields.h"
#include "twreports/twrxtabcontrols.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twfont.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/settings.h"
#include "platform/runtime/object.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

using twrxtab::control;
using xb::Value;

TW_REGISTER_FORM(TWRXTabFieldProperties, "TWRXTab");

namespace {

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
}


// The length test has to come first: a QString contains the empty string, so without it a field of
// unknown type would pass as numeric, and so would a run of letters such as NF.
bool numericLetter(const QString& t)
{
    return t.size() == 1 && QStringLiteral("NFIBY").contains(t);
}

} // namespace

// Builds the widgets without knowing the field, which arrives in Init. The handlers therefore ask
// edited() for the copy when they fire instead of capturing a pointer here.
TWRXTabFieldProperties::TWRXTabFieldProperties(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRXTabFieldProperties"));
    auto* main = new QVBoxLayout(this);
    pgfProps = control<TWPageFrame>(this, "pgfProps");
    pgfProps->setPageCount(2);
    pageDisplay = qobject_cast<TWPage*>(pgfProps->Pages(1).toObject());
    pageDisplay->setObjectName(QStringLiteral("pageDisplay"));
    pageDisplay->setCaption(text("LBL_CAP_DISPLAY", "Display"));
    pageFormat = qobject_cast<TWPage*>(pgfProps->Pages(2).toObject());
    pageFormat->setObjectName(QStringLiteral("pageFormat"));
    pageFormat->setCaption(text("LBL_CAP_FORMAT", "Format"));
    buildDisplayPage();
    buildFormatPage();
    main->addWidget(pgfProps);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    // Cancel releases the form (Escape presses it); Help opens the topic of
    // the dialog's help id.
    cmdOK = control<TWOKButton>(this, "cmdOK");
    cmdCancel = control<TWCancelButton>(this, "cmdCancel");
    cmdHelp = control<TWHelpButton>(this, "cmdHelp");
    for (auto* b : {cmdOK, cmdCancel, cmdHelp})
        buttons->addWidget(b);
    main->addLayout(buttons);

    // Saves first, then hides the form instead of releasing it, because Edit still has to read
    // m_lOK once Show returns.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        Finish();
        m_lOK = true;
        hide();
    });
}

// Creates the controls for all three roles at once; RefreshControls later hides those that do not
// apply, so the grid rows are the same whatever the field's role is.
void TWRXTabFieldProperties::buildDisplayPage()
{
    auto* g = new QGridLayout(pageDisplay);
    lblCaption = control<TWLabel>(pageDisplay, "lblCaption", "LBL_CAP_HEADING", "Heading");
    txtCaption = control<TWTextBox>(pageDisplay, "txtCaption", "LBL_CAP_HEADING", "Heading");
    lblWidth = control<TWLabel>(pageDisplay, "lblWidth", "LBL_CAP_WIDTH", "Width");
    spnWidth = control<TWSpinner>(pageDisplay, "spnWidth", "LBL_CAP_WIDTH", "Width");
    spnWidth->nLowValue_assign(0);
    spnWidth->nHighValue_assign(199);
    spnWidth->setDecimals(0);
    chkAutoFit = control<TWCheckBox>(pageDisplay, "chkAutoFit", "CHK_CAP_AUTOFIT", "Auto-fit column");
    lblTotalType = control<TWLabel>(pageDisplay, "lblTotalType", "STR_TOTAL_TYPE", "Total type");
    cboTotalType = control<TWComboBox>(pageDisplay, "cboTotalType", "STR_TOTAL_TYPE", "Total type");
    lblDateType = control<TWLabel>(pageDisplay, "lblDateType", "STR_DATE_TYPE", "Display date as");
    cboDateType = control<TWComboBox>(pageDisplay, "cboDateType", "STR_DATE_TYPE", "Display date as");
    chkSubtotal = control<TWCheckBox>(pageDisplay, "chkSubtotal", "CHK_CAP_SUBTOTAL", "Subtotal on this field");
    lblCaption->setBuddy(txtCaption);
    lblWidth->setBuddy(spnWidth);
    lblTotalType->setBuddy(cboTotalType);
    lblDateType->setBuddy(cboDateType);
    // The column field's date grouping stands where the heading would.
    g->addWidget(lblCaption, 0, 0);
    g->addWidget(txtCaption, 0, 1);
    g->addWidget(lblDateType, 1, 0);
    g->addWidget(cboDateType, 1, 1);
    g->addWidget(lblWidth, 2, 0);
    g->addWidget(spnWidth, 2, 1);
    g->addWidget(chkAutoFit, 3, 1);
    g->addWidget(lblTotalType, 4, 0);
    g->addWidget(cboTotalType, 4, 1);
    g->addWidget(chkSubtotal, 5, 1);
    g->setRowStretch(6, 1);
    g->setColumnStretch(1, 1);

    // textEdited fires for typing but not for setText, so filling the box from RefreshControls
    // needs no m_filling test here.
    connect(txtCaption, &QLineEdit::textEdited, this, [this](const QString& t) { m_cFieldCaption = t; });
    // valueChanged also fires when code sets the value. Without the m_filling test, a width the
    // spinner rounds or limits while being filled would replace the stored one although the user
    // changed nothing.
    connect(spnWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_filling && v >= 0 && v <= 199)
            edited()->m_nWidth = int(v);
    });
    // The refresh locks or frees the width spinner. The early return matters because
    // RefreshControls ticks this box itself: a nested refresh would switch m_filling off while the
    // outer one is still filling controls.
    connect(chkAutoFit, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        edited()->m_lAutoFit = on;
        RefreshControls();
    });
    // activated fires for a user's choice and not for setCurrentIndex, so no m_filling test is
    // needed. The refresh follows because choosing Count hides the decimals and dollar controls.
    connect(cboTotalType, &QComboBox::activated, this, [this](int i) {
        edited()->set_cTotalType(cboTotalType->itemData(i).toString());
        RefreshControls();
    });
    // The date grouping is kept in the same cTotalType property as a data field's total type. No
    // refresh follows, since none of the date codes changes which controls are shown.
    connect(cboDateType, &QComboBox::activated, this,
            [this](int i) { edited()->set_cTotalType(cboDateType->itemData(i).toString()); });
    // For a row field S means subtotals and N none. The same S means Sum on a data field, so the
    // code can be read only together with the field's role.
    connect(chkSubtotal, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            edited()->set_cTotalType(on ? QStringLiteral("S") : QStringLiteral("N"));
    });
}

void TWRXTabFieldProperties::buildFormatPage()
{
    auto* g = new QGridLayout(pageFormat);
    lblDecimals = control<TWLabel>(pageFormat, "lblDecimals", "LBL_CAP_DECIMALS", "Decimal places");
    spnDecimals = control<TWSpinner>(pageFormat, "spnDecimals", "LBL_CAP_DECIMALS", "Decimal places");
    spnDecimals->nLowValue_assign(0);
    spnDecimals->nHighValue_assign(8);
    spnDecimals->setDecimals(0);
    lblDecimals->setBuddy(spnDecimals);
    chkUseCommas = control<TWCheckBox>(pageFormat, "chkUseCommas", "CHK_CAP_SHOW_COMMAS", "Show commas");
    chkDateOnly = control<TWCheckBox>(pageFormat, "chkDateOnly", "CHK_CAP_SHOW_DATE_ONLY", "Display date only");
    chkFormatDollarSign = control<TWCheckBox>(pageFormat, "chkFormatDollarSign");
    const QString dollar = TWCaptionForDisplay(text("CHK_CAP_SHOW_DOLLAR_SIGN", "Display '<Insert1>'")
                                                   .replace(QStringLiteral("<Insert1>"), QStringLiteral("$")));
    chkFormatDollarSign->setText(dollar);
    // In Qt captions an ampersand marks the shortcut letter, so it is taken out of the name given
    // to screen readers.
    chkFormatDollarSign->setAccessibleName(QString(dollar).remove(u'&'));
    chkBlankZero = control<TWCheckBox>(pageFormat, "chkBlankZero", "CHK_CAP_BLANK_ZERO", "Display zero as blank");
    cmdForecolor = control<TWColorButton>(pageFormat, "cmdForecolor");
    lblAlign = control<TWLabel>(pageFormat, "lblAlign", "LBL_CAP_ALIGN", "Alignment");
    optAlign = control<TWOptionGroup>(pageFormat, "optAlign", "LBL_CAP_ALIGN", "Alignment");
    optAlign->setButtonCount(3);
    auto* alignRow = new QHBoxLayout(optAlign);
    alignRow->setContentsMargins(0, 0, 0, 0);
    // Buttons count from 1 and the names from 0. The order follows the field's alignment codes, 0
    // left, 1 right and 2 center, so button number less one is the code to store.
    const char* names[] = {"Left", "Right", "Center"};
    for (int i = 1; i <= 3; ++i) {
        auto* b = qobject_cast<QAbstractButton*>(optAlign->Buttons(i).toObject());
        b->setText(QString::fromLatin1(names[i - 1]));
        b->setAccessibleName(b->text());
        alignRow->addWidget(b);
    }
    cntFont = control<TWSelectFont>(pageFormat, "cntFont");
    g->addWidget(lblDecimals, 0, 0);
    g->addWidget(spnDecimals, 0, 1);
    g->addWidget(chkUseCommas, 1, 1);
    // Shares its grid cell with the commas box. RefreshControls shows this one for type T and the
    // other for types other than T, so the two are not visible together.
    g->addWidget(chkDateOnly, 1, 1);
    g->addWidget(chkFormatDollarSign, 2, 1);
    g->addWidget(chkBlankZero, 3, 1);
    g->addWidget(lblAlign, 4, 0);
    g->addWidget(optAlign, 4, 1);
    g->addWidget(cmdForecolor, 5, 0);
    g->addWidget(cntFont, 6, 0, 1, 2);
    g->setRowStretch(7, 1);
    g->setColumnStretch(1, 1);

    // Guarded like the width spinner: a limited or rounded fill value must not become the field's
    // decimals.
    connect(spnDecimals, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_filling && v >= 0 && v <= 8)
            m_nDecimals = int(v);
    });
    // These four boxes need no m_filling test, because RefreshControls ticks them from the very
    // members they write, and so the same value comes back.
    connect(chkUseCommas, &QCheckBox::toggled, this, [this](bool on) { m_lUseCommas = on; });
    connect(chkDateOnly, &QCheckBox::toggled, this, [this](bool on) { m_lDateOnly = on; });
    connect(chkFormatDollarSign, &QCheckBox::toggled, this, [this](bool on) { m_lDollar = on; });
    connect(chkBlankZero, &QCheckBox::toggled, this, [this](bool on) { m_lBlankZero = on; });
    // toggled also reports the button that is being switched off, so the handler reacts to the one
    // switched on and ignores the other.
    for (int i = 1; i <= 3; ++i)
        connect(qobject_cast<QAbstractButton*>(optAlign->Buttons(i).toObject()), &QAbstractButton::toggled, this,
                [this, i](bool on) {
                    if (on && !m_filling)
                        edited()->m_nFontAlign = i; // held one higher while the dialog is open
                });
    // The button's colour and the picker's font go into the edit copy (after
    // the buttons' own clicks, which ask the user).
    connect(cmdForecolor, &QPushButton::clicked, this, [this] { edited()->m_nForeColor = cmdForecolor->nColor(); });
    connect(cntFont->button(), &QPushButton::clicked, this, [this] {
        TWRField* f = edited();
        f->m_cFontName = cntFont->cFontName();
        f->m_nFontSize = int(cntFont->nFontSize());
        f->m_lFontBold = cntFont->lFontBold();
        f->m_lFontItalic = cntFont->lFontItalic();
    });
}

// Null until Load has made the copy, and again after ReleaseMembers has dropped it.
TWRField* TWRXTabFieldProperties::edited() const
{
    return qobject_cast<TWRField*>(m_oStdField.toObject());
}

TWRField* TWRXTabFieldProperties::picked() const
{
    return qobject_cast<TWRField*>(m_oPickedField.toObject());
}

// The field's m_nGroup tells its role: 0 data, 2 row and 3 column, as RefreshControls reads it.
// With no field the answer is 0 too, but Init refuses to open without one.
int TWRXTabFieldProperties::role() const
{
    const TWRField* f = picked();
    return f ? f->m_nGroup : 0;
}

bool TWRXTabFieldProperties::numeric() const
{
    return numericLetter(m_cFieldType);
}

// A count is a number whatever the field's own type is, which is why RefreshControls offers commas
// and blank zeros for a counted text field.
bool TWRXTabFieldProperties::counted() const
{
    return edited() && edited()->get_cTotalType().trimmed().toUpper() == u"C";
}

// Makes the copy here because SetStdProperties, called from Init, returns without doing anything
// when there is none.
void TWRXTabFieldProperties::Load()
{
    TWModalDialog::Load();
    m_oStdField = Value(xb::create<TWRField>().get());
}

bool TWRXTabFieldProperties::Init()
{
    if (!TWModalDialog::Init())
        return false;
    const QList<Value>& args = creationArguments();
    // Reads an argument by position in the order in which Edit lists them; one left out reads as
    // an empty value instead of running past the list.
    auto arg = [&](int i) { return i < args.size() ? args[i] : Value(); };
    m_oFieldsCollection = arg(0);
    m_oAllFieldsCollection = arg(1);
    m_oPickedField = arg(2);
    if (!picked())
        return false;
    setWindowIcon(QIcon(QStringLiteral(":/twreports.ico")));
    // The visible text is localized while the code goes along as item data. Both lists must be
    // filled before RefreshControls looks up the current code with findData.
    for (const auto& [id, english, code] : {std::tuple{"STR_SUM", "Sum", "S"}, {"STR_AVERAGE", "Average", "A"},
                                            {"STR_LOWEST", "Lowest", "L"}, {"STR_HIGHEST", "Highest", "H"},
                                            {"STR_COUNT", "Count", "C"}})
        cboTotalType->addItem(text(id, english), QString::fromLatin1(code));
    for (const auto& [id, english, code] : {std::tuple{"STR_DATE", "Date", "N"}, {"STR_MONTH", "Month", "M"},
                                            {"STR_QUARTER", "Quarter", "Q"}, {"STR_YEAR", "Year", "Y"}})
        cboDateType->addItem(text(id, english), QString::fromLatin1(code));
    SetStdProperties();
    // Turns the role's resource id into an English default for the title. With the English texts,
    // the heading Amount and STR_DATA give "Properties of Amount (Data)"; an unknown id stands for
    // itself.
    const QString roleKey = arg(4).toString().trimmed().toUpper();
    const QString roleWord = roleKey == u"STR_ROW" ? QStringLiteral("Row") : roleKey == u"STR_COLUMN" ? QStringLiteral("Column")
                             : roleKey == u"STR_DATA" ? QStringLiteral("Data") : roleKey;
    setWindowTitle(text("FRM_CAP_FIELDPROP", "Properties of <Insert1>").replace(QStringLiteral("<Insert1>"), arg(3).toString())
                   + QStringLiteral(" (") + TWLocalizedText(roleKey, roleWord) + u')');
    RefreshControls();
    return true;
}

// Fills the copy from the picked field, then settles the type and the format. The property copy
// comes first, since it would overwrite the alignment shifted below.
void TWRXTabFieldProperties::SetStdProperties()
{
    TWRField* f = picked();
    TWRField* e = edited();
    if (!f || !e)
        return;
    TWUtility utility;
    utility.CopyProperties(m_oPickedField, m_oStdField);
    e->m_oCollection = Value::null();
    // The dictionary's own field decides the type the rules use.
    m_cFieldType.clear();
    // Looks the field up by name in the dictionary. A filled output type wins over the field type;
    // when the lookup yields nothing, the picked field's own types are used by the same rule.
    if (QObject* all = m_oAllFieldsCollection.toObject()) {
        const Value item = xb::callMethod(all, u"Item", {Value(f->get_cFieldName())});
        if (auto* d = qobject_cast<TWRField*>(item.toObject()))
            m_cFieldType = (d->m_cOutputType.trimmed().isEmpty() ? d->get_cFieldType() : d->m_cOutputType).trimmed().toUpper();
    }
    if (m_cFieldType.isEmpty())
        m_cFieldType = (f->m_cOutputType.trimmed().isEmpty() ? f->get_cFieldType() : f->m_cOutputType).trimmed().toUpper();
    // The rules compare a single letter, and numericLetter rejects anything longer.
    m_cFieldType = m_cFieldType.left(1);
    // Shifts the alignment code to the button number, so left, stored as 0, becomes button 1.
    // SaveStdProperties takes the one off again.
    e->m_nFontAlign = f->m_nFontAlign + 1;
    const TWRFieldFormat format = TWRReadFieldFormat(f, e, m_cFieldType);
    // currentUseCommas, originalDecimals and oldCaption are kept as read, beside the values the
    // user edits, because TWRWriteFieldFormat gets both at saving.
    m_lCurrentUseCommasValue = format.currentUseCommas;
    m_lUseCommas = format.useCommas;
    m_nDecimals = format.decimals;
    m_nOriginalDecimals = format.originalDecimals;
    m_lBlankZero = format.blankZero;
    m_lDollar = format.dollar;
    m_lDateOnly = format.dateOnly;
    m_cFieldCaption = format.caption;
    m_cOldFieldCaption = format.oldCaption;
}

// Carries the copy and the format members back to the picked field. Run it once per filling: the
// alignment is shifted in the copy itself, so center goes from 3 to 2, and a second call would
// make it 1, which is right.
void TWRXTabFieldProperties::SaveStdProperties()
{
    TWRField* f = picked();
    TWRField* e = edited();
    if (!f || !e)
        return;
    e->m_nFontAlign = std::clamp(e->m_nFontAlign - 1, 0, 2);
    TWRFieldFormat format;
    format.type = m_cFieldType;
    format.decimals = m_nDecimals;
    format.originalDecimals = m_nOriginalDecimals;
    format.useCommas = m_lUseCommas;
    format.currentUseCommas = m_lCurrentUseCommasValue;
    format.blankZero = m_lBlankZero;
    format.dollar = m_lDollar;
    format.dateOnly = m_lDateOnly;
    format.caption = m_cFieldCaption;
    format.oldCaption = m_cOldFieldCaption;
    // Comes before the assignments below, so whatever it leaves in the copy's mask, format and
    // output expression is what reaches the field.
    TWRWriteFieldFormat(f, e, m_oAllFieldsCollection.toObject(), format);
    // Properties are carried over one by one, which leaves the field's name, role and collection
    // alone. A property newly made editable must be added here, or OK would lose it.
    f->m_cFontName = e->m_cFontName;
    f->set_cInputMask(e->get_cInputMask());
    f->set_cFormat(e->get_cFormat());
    f->set_cOutputExpr(e->m_cOutputExpr);
    f->m_lFontBold = e->m_lFontBold;
    f->m_lFontItalic = e->m_lFontItalic;
    f->m_lNewPage = e->m_lNewPage;
    f->m_lSuppress = e->m_lSuppress;
    f->m_nBackColor = e->m_nBackColor;
    f->m_nForeColor = e->m_nForeColor;
    f->m_nFontAlign = e->m_nFontAlign;
    f->m_nFontSize = e->m_nFontSize;
    f->m_nWidth = e->m_nWidth;
    f->m_lAutoFit = e->m_lAutoFit;
    f->set_cTotalType(e->get_cTotalType());
}

// The fallback font is shown but not stored in the copy: a field without a font stays without one
// unless the user picks it.
void TWRXTabFieldProperties::showFont()
{
    // 10 pt Arial until the field has a font of its own.
    const TWRField* e = edited();
    cntFont->setCFontName(e->m_cFontName.trimmed().isEmpty() ? QStringLiteral("Arial") : e->m_cFontName.trimmed());
    cntFont->setNFontSize(e->m_nFontSize > 0 ? e->m_nFontSize : 10);
    cntFont->setLFontBold(e->m_lFontBold);
    cntFont->setLFontItalic(e->m_lFontItalic);
    cntFont->UpdateFont();
    // A colour of 0 or less leaves the button as it is.
    if (e->m_nForeColor > 0)
        cmdForecolor->setNColor(int(e->m_nForeColor));
}

// Puts the copy and the members into the controls and applies the rules for role, type and total.
// It may run again after any choice.
void TWRXTabFieldProperties::RefreshControls()
{
    TWRField* e = edited();
    if (!e)
        return;
    m_filling = true;
    const int r = role();
    const bool row = r == 2, column = r == 3, data = r == 0;
    const bool dated = m_cFieldType == u"D" || m_cFieldType == u"T";
    // The column field has no heading or width of its own to set: its values become the headings,
    // and the data fields decide how wide a column is.
    for (QWidget* w : {static_cast<QWidget*>(lblCaption), static_cast<QWidget*>(txtCaption), static_cast<QWidget*>(lblWidth),
                       static_cast<QWidget*>(spnWidth), static_cast<QWidget*>(chkAutoFit)})
        w->setVisible(!column);
    lblTotalType->setVisible(data);
    cboTotalType->setVisible(data);
    cboTotalType->setEnabled(numeric());
    lblDateType->setVisible(column);
    cboDateType->setVisible(column);
    cboDateType->setEnabled(dated);
    chkSubtotal->setVisible(row);
    txtCaption->setText(m_cFieldCaption);
    spnWidth->setValue(e->m_nWidth);
    spnWidth->setEnabled(!e->m_lAutoFit);
    chkAutoFit->setChecked(e->m_lAutoFit);
    // Read before the count rule below can change the property. The total type list therefore
    // reads the property afresh, while the date list and the subtotal box, hidden for data fields,
    // use this value.
    const QString total = e->get_cTotalType().trimmed().toUpper();
    // A non-numeric data field can only be counted.
    if (data && !numeric() && total != u"C")
        e->set_cTotalType(QStringLiteral("C"));
    // findData gives -1 for a code not in the list; the first entry is shown then.
    cboTotalType->setCurrentIndex(std::max(0, cboTotalType->findData(e->get_cTotalType().trimmed().toUpper())));
    cboDateType->setCurrentIndex(std::max(0, cboDateType->findData(total.isEmpty() ? QStringLiteral("N") : total)));
    chkSubtotal->setChecked(total == u"S");

    // Taken after the rule above, so a text field just switched to C already gets its commas and
    // blank zero boxes.
    const bool countedNow = counted();
    lblDecimals->setVisible(numeric() && !countedNow);
    spnDecimals->setVisible(numeric() && !countedNow);
    spnDecimals->setValue(m_nDecimals);
    chkFormatDollarSign->setVisible(numeric() && !countedNow);
    chkFormatDollarSign->setChecked(m_lDollar);
    // True for a date-time field whether or not the box is ticked; the tick itself is m_lDateOnly.
    const bool dateOnly = m_cFieldType == u"T";
    chkDateOnly->setVisible(dateOnly);
    chkDateOnly->setChecked(m_lDateOnly);
    chkUseCommas->setVisible(!dateOnly && (numeric() || countedNow));
    chkUseCommas->setChecked(m_lUseCommas);
    chkBlankZero->setVisible(numeric() || countedNow);
    chkBlankZero->setChecked(m_lBlankZero);
    if (auto* b = qobject_cast<QAbstractButton*>(optAlign->Buttons(std::clamp(e->m_nFontAlign, 1, 3)).toObject()))
        b->setChecked(true);
    showFont();
    m_filling = false;
}

// Escape releases the form without Finish, so the edits vanish with the copy and the picked field
// keeps its values.
bool TWRXTabFieldProperties::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    if (tnKeyCode == twkey::Escape) {
        Release();
        return true;
    }
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

// The dialog made the copy and so releases it, before letting go of the reference it is reached
// by. The collections and the picked field came from the caller and are merely let go.
void TWRXTabFieldProperties::ReleaseMembers()
{
    m_oFieldsCollection = Value::null();
    m_oAllFieldsCollection = Value::null();
    m_oPickedField = Value::null();
    if (QObject* e = m_oStdField.toObject())
        xb::callMethod(e, u"Release");
    m_oStdField = Value::null();
    TWModalDialog::ReleaseMembers();
}

bool TWRXTabFieldProperties::Edit(const Value& toFieldsCollection, const Value& toAllFieldsCollection, const Value& toField,
                                  const QString& tcCaption, const QString& tcType)
{
    if (!TWUserCanAnswer()) {
        TWReportUnanswered(QStringLiteral("The field's properties cannot be asked for: nobody can answer."),
                           text("FRM_CAP_FIELDPROP", "Properties of <Insert1>"));
        return false;
    }
    // Cancel and Escape release the form while Show waits. The QPointer turns null when the form
    // is destroyed, which the second test below catches before m_lOK is read.
    QPointer<TWRXTabFieldProperties> dialog = TWCreateFormWith<TWRXTabFieldProperties>(
        {toFieldsCollection, toAllFieldsCollection, toField, Value(tcCaption), Value(tcType)});
    if (!dialog)
        return false;
    dialog->Show(1);
    if (!dialog)
        return false;
    const bool ok = dialog->m_lOK;
    dialog->Release();
    return ok;
}
