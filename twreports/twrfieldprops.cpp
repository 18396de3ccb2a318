/*
 * Lets the user edit the display, format and grouping properties of one report field in a modal
 * dialog. Load makes a working copy, Init takes the field collection, the dictionary, the picked
 * field and a title text from the creation arguments, and SetStdProperties fills the copy and a
 * separate format record from the picked field. The controls' handlers write to those two,
 * RefreshControls shows them, and SaveStdProperties carries them back to the picked field. The
 * group level is the exception: it is written to the picked field at once, so leaving without OK
 * has to put the old level back. Load must have run before a handler fires, because the handlers
 * use the copy without testing it.
 */
#include "twreports/twrfieldprops.h"

#include "twreports/twrfields.h"
#include "twreports/twrmoverrows.h"
#include "twreports/twrcontrols.h"

#include "twcommon/twbase.h"
#include "twcommon/twbutton.h"
#include "twcommon/twfont.h"
#include "twcommon/twkeys.h"
#include "twcommon/twmessage.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/settings.h"
#include "platform/runtime/object.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>

using twreports::control;
using xb::Value;

TW_REGISTER_FORM(TWFieldProperties, "TWReports");

namespace {

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QString::fromLatin1(id), QString::fromUtf8(english));
}

} // namespace

// Pages are numbered from 1. The page count has to be set before the pages are fetched, and the
// three build methods need the fetched page pointers as parents for their controls and layouts.
TWFieldProperties::TWFieldProperties(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWFieldProperties"));
    auto* main = new QVBoxLayout(this);
    pgfProps = control<TWPageFrame>(this, "pgfProps");
    pgfProps->setPageCount(3);
    pageDisplay = qobject_cast<TWPage*>(pgfProps->Pages(1).toObject());
    pageDisplay->setCaption(text("LBL_CAP_DISPLAY", "Display"));
    pageFormat = qobject_cast<TWPage*>(pgfProps->Pages(2).toObject());
    pageFormat->setCaption(text("LBL_CAP_FORMAT", "Format"));
    pageGrouping = qobject_cast<TWPage*>(pgfProps->Pages(3).toObject());
    pageGrouping->setCaption(QStringLiteral("Grouping"));
    buildDisplayPage();
    buildFormatPage();
    buildGroupingPage();
    main->addWidget(pgfProps);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = control<TWOKButton>(this, "cmdOK");
    cmdCancel = control<TWCancelButton>(this, "cmdCancel");
    cmdHelp = control<TWHelpButton>(this, "cmdHelp");
    for (auto* b : {cmdOK, cmdCancel, cmdHelp})
        buttons->addWidget(b);
    main->addLayout(buttons);
    // Finish runs before the flag is set. Once m_lOK is true, closeEvent and ReleaseMembers no
    // longer restore the old group level. The dialog is hidden rather than closed, so closeEvent
    // doesn't run here and the object stays alive for its caller.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        Finish();
        m_lOK = true;
        hide();
    });
}

// The ranges are set before the signals are connected, so a value change caused by setting a range
// can't reach a handler while there is no working copy yet. The heading goes to m_format; the
// other controls on this page write to the copy.
void TWFieldProperties::buildDisplayPage()
{
    auto* g = new QGridLayout(pageDisplay);
    auto* lblCaption = control<TWLabel>(pageDisplay, "lblCaption", "LBL_CAP_HEADING", "\\<Heading");
    txtCaption = control<TWTextBox>(pageDisplay, "txtCaption", "LBL_CAP_HEADING", "Heading");
    auto* lblWidth = control<TWLabel>(pageDisplay, "lblWidth", "LBL_CAP_WIDTH", "\\<Width");
    spnWidth = control<TWSpinner>(pageDisplay, "spnWidth", "LBL_CAP_WIDTH", "Width");
    spnWidth->nLowValue_assign(0);
    spnWidth->nHighValue_assign(199);
    spnWidth->setDecimals(0);
    chkAutoFit = control<TWCheckBox>(pageDisplay, "chkAutoFit", "CHK_CAP_AUTOFIT", "\\<Auto-fit column");
    chkSuppress = control<TWCheckBox>(pageDisplay, "chkSuppress", "CHK_CAP_SUPPRESS", "\\<Suppress repeating values");
    chkBookmark = control<TWCheckBox>(pageDisplay, "chkBookmark", "CHK_CAP_BOOKMARK", "\\<Bookmark");
    lblDataTrimming =
        control<TWLabel>(pageDisplay, "lblDataTrimming", "LBL_CAP_DATA_TRIMMING", "If the width is too narrow:");
    cboDataTrimming =
        control<TWComboBox>(pageDisplay, "cboDataTrimming", "LBL_CAP_DATA_TRIMMING", "If the width is too narrow");
    lblCaption->setBuddy(txtCaption);
    lblWidth->setBuddy(spnWidth);
    lblDataTrimming->setBuddy(cboDataTrimming);
    g->addWidget(lblCaption, 0, 0);
    g->addWidget(txtCaption, 0, 1);
    g->addWidget(lblWidth, 1, 0);
    g->addWidget(spnWidth, 1, 1);
    g->addWidget(chkAutoFit, 2, 1);
    g->addWidget(chkSuppress, 3, 1);
    g->addWidget(chkBookmark, 4, 1);
    g->addWidget(lblDataTrimming, 5, 0);
    g->addWidget(cboDataTrimming, 5, 1);
    g->setRowStretch(6, 1);
    g->setColumnStretch(1, 1);
    // textEdited fires for the user's typing but not for setText, so this handler needs no
    // m_filling test when RefreshControls fills the box.
    connect(txtCaption, &QLineEdit::textEdited, this, [this](const QString& t) { m_format.caption = t; });
    connect(spnWidth, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_filling && v >= 0 && v <= 199)
            edited()->m_nWidth = int(v);
    });
    // The width and trimming controls are disabled while auto-fit is on, so the page is refreshed
    // after the change. The early return keeps RefreshControls from calling itself through its own
    // setChecked.
    connect(chkAutoFit, &QCheckBox::toggled, this, [this](bool on) {
        if (m_filling)
            return;
        edited()->m_lAutoFit = on;
        RefreshControls();
    });
    connect(chkSuppress, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            edited()->m_lSuppress = on;
    });
    connect(chkBookmark, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            edited()->set_lBookmark(on);
    });
    // Picked with the mouse or stepped through with the keys.
    connect(cboDataTrimming, &QComboBox::currentIndexChanged, this, [this](int i) {
        // Rows count from 0 and the stored codes from 1: row 0, word wrap, is stored as 1 and row
        // 1, cut off, as 2. An index of -1 means no row is selected and is ignored.
        if (!m_filling && i >= 0)
            edited()->set_nDataTrimming(i + 1);
    });
}

// Decimals, commas, date only, dollar sign and blank zero are kept in m_format and reach the field
// through TWRWriteFieldFormat. Alignment, summary type, color and font are written straight to the
// working copy.
void TWFieldProperties::buildFormatPage()
{
    auto* g = new QGridLayout(pageFormat);
    auto* lblAlign = control<TWLabel>(pageFormat, "lblAlign");
    lblAlign->setText(TWCaptionForDisplay(text("LBL_CAP_ALIGN", "Alignment")) + u':');
    optAlign = control<TWOptionGroup>(pageFormat, "optAlign", "LBL_CAP_ALIGN", "Alignment");
    optAlign->setButtonCount(3);
    auto* alignRow = new QHBoxLayout(optAlign);
    alignRow->setContentsMargins(0, 0, 0, 0);
    const char* names[] = {"Left", "Right", "Center"};
    for (int i = 1; i <= 3; ++i) {
        // Buttons are numbered from 1, while the names array starts at 0. The layout on optAlign
        // only places the buttons; the option group itself makes them.
        auto* b = qobject_cast<QAbstractButton*>(optAlign->Buttons(i).toObject());
        b->setText(QString::fromLatin1(names[i - 1]));
        b->setAccessibleName(b->text());
        alignRow->addWidget(b);
        connect(b, &QAbstractButton::toggled, this, [this, i](bool on) {
            // Changing the choice toggles two buttons, the one left and the one entered. Testing
            // on lets only the entered button store its number.
            if (on && !m_filling)
                edited()->m_nFontAlign = i; // one higher while the dialog is open
        });
    }
    lblDecimals = control<TWLabel>(pageFormat, "lblDecimals", "LBL_CAP_DECIMALS", "\\<Decimal places");
    spnDecimals = control<TWSpinner>(pageFormat, "spnDecimals", "LBL_CAP_DECIMALS", "Decimal places");
    spnDecimals->nLowValue_assign(0);
    spnDecimals->nHighValue_assign(8);
    spnDecimals->setDecimals(0);
    lblDecimals->setBuddy(spnDecimals);
    cmdForecolor = control<TWColorButton>(pageFormat, "cmdForecolor");
    chkFormatDollarSign = control<TWCheckBox>(pageFormat, "chkFormatDollarSign");
    // The placeholder is filled in before the caption is converted, which gives Display '$' from
    // the English text. The accessible name is made from a copy without the &, which Qt uses in
    // button texts to mark the shortcut letter.
    const QString dollar = TWCaptionForDisplay(text("CHK_CAP_SHOW_DOLLAR_SIGN", "Display '<Insert1>'")
                                                   .replace(QStringLiteral("<Insert1>"), QStringLiteral("$")));
    chkFormatDollarSign->setText(dollar);
    chkFormatDollarSign->setAccessibleName(QString(dollar).remove(u'&'));
    chkDateOnly = control<TWCheckBox>(pageFormat, "chkDateOnly", "CHK_CAP_SHOW_DATE_ONLY", "Display date \\<only");
    cntFont = control<TWSelectFont>(pageFormat, "cntFont");
    chkBlankZero = control<TWCheckBox>(pageFormat, "chkBlankZero", "CHK_CAP_BLANK_ZERO", "Display \\<zero as blank");
    chkUseCommas = control<TWCheckBox>(pageFormat, "chkUseCommas", "CHK_CAP_SHOW_COMMAS", "Show \\<commas");
    lblTotalType = control<TWLabel>(pageFormat, "lblTotalType");
    lblTotalType->setText(TWCaptionForDisplay(text("LBL_CAP_SUMMARY", "\\<Summary")) + u':');
    cboTotalType = control<TWComboBox>(pageFormat, "cboTotalType", "LBL_CAP_SUMMARY", "Summary");
    lblTotalType->setBuddy(cboTotalType);
    g->addWidget(lblAlign, 0, 0);
    g->addWidget(optAlign, 0, 1);
    g->addWidget(lblDecimals, 1, 0);
    g->addWidget(spnDecimals, 1, 1);
    g->addWidget(chkUseCommas, 2, 1);
    // Shares its grid cell with the commas box above. RefreshControls shows this one only for type
    // T and the commas box only for other types, so the two are not visible together; a change to
    // either condition must keep that.
    g->addWidget(chkDateOnly, 2, 1);
    g->addWidget(chkFormatDollarSign, 3, 1);
    g->addWidget(chkBlankZero, 4, 1);
    g->addWidget(lblTotalType, 5, 0);
    g->addWidget(cboTotalType, 5, 1);
    g->addWidget(cmdForecolor, 6, 0);
    g->addWidget(cntFont, 7, 0, 1, 2);
    g->setRowStretch(8, 1);
    g->setColumnStretch(1, 1);
    connect(spnDecimals, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (!m_filling && v >= 0 && v <= 8)
            m_format.decimals = int(v);
    });
    connect(chkUseCommas, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_format.useCommas = on;
    });
    connect(chkDateOnly, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_format.dateOnly = on;
    });
    connect(chkFormatDollarSign, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_format.dollar = on;
    });
    connect(chkBlankZero, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            m_format.blankZero = on;
    });
    connect(cboTotalType, &QComboBox::currentIndexChanged, this, [this](int i) {
        // The stored value is the row's one-letter data, not its translated caption, so the choice
        // doesn't depend on the language.
        if (!m_filling && i >= 0)
            edited()->set_cTotalType(cboTotalType->itemData(i).toString());
    });
    connect(cmdForecolor, &QPushButton::clicked, this, [this] { edited()->m_nForeColor = cmdForecolor->nColor(); });
    // The four font values are taken over together at a click on the font button. Qt calls slots
    // in the order they were connected, so this one sees what slots connected earlier to the same
    // click have set. Until then, the fallback font shown by showFont isn't written to the copy.
    connect(cntFont->button(), &QPushButton::clicked, this, [this] {
        TWRField* f = edited();
        f->m_cFontName = cntFont->cFontName();
        f->m_nFontSize = int(cntFont->nFontSize());
        f->m_lFontBold = cntFont->lFontBold();
        f->m_lFontItalic = cntFont->lFontItalic();
    });
}

// FillGroupListBox supplies the rows of the group list. Dragging a row changes just the order in
// the list; the levels follow from that order when SaveStdProperties numbers the rows.
void TWFieldProperties::buildGroupingPage()
{
    auto* g = new QVBoxLayout(pageGrouping);
    chkGroup = control<TWCheckBox>(pageGrouping, "chkGroup", "CHK_CAP_GROUP_FIELD", "\\<Group on this field");
    lstGroups = control<TWListBox>(pageGrouping, "lstGroups", "CHK_CAP_GROUP_FIELD", "Group fields");
    lstGroups->m_nRowSourceType = twrow::None;
    lstGroups->setDragDropMode(QAbstractItemView::InternalMove);
    chkShowCount =
        control<TWCheckBox>(pageGrouping, "chkShowCount", "CHK_CAP_SHOW_COUNT", "Show \\<count in group footer");
    chkNewPage =
        control<TWCheckBox>(pageGrouping, "chkNewPage", "CHK_CAP_NEW_PAGE", "Start each group on a \\<new page");
    chkIncludeAll = control<TWCheckBox>(pageGrouping, "chkIncludeAll", "CHK_CAP_INCLUDE_ALL_FIELDS",
                                        "All fields in same table in group \\<header");
    for (QWidget* w :
         {static_cast<QWidget*>(chkGroup), static_cast<QWidget*>(lstGroups), static_cast<QWidget*>(chkShowCount),
          static_cast<QWidget*>(chkNewPage), static_cast<QWidget*>(chkIncludeAll)})
        g->addWidget(w);
    connect(chkGroup, &QCheckBox::toggled, this, [this](bool on) {
        // Goes through setGrouped rather than setting a flag, because grouping changes a level on
        // two objects and the contents of the list.
        if (!m_filling)
            setGrouped(on);
    });
    connect(chkShowCount, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            edited()->m_lGroupCount = on;
    });
    connect(chkNewPage, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            edited()->m_lNewPage = on;
    });
    connect(chkIncludeAll, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_filling)
            edited()->m_lIncludeAllFieldsInGroup = on;
    });
}

TWRField* TWFieldProperties::edited() const
{
    return qobject_cast<TWRField*>(m_oStdField.toObject());
}

TWRField* TWFieldProperties::picked() const
{
    return qobject_cast<TWRField*>(m_oPickedField.toObject());
}

// The copy is made here and not in Init because the combo boxes filled in Init can already fire
// handlers that write to it.
void TWFieldProperties::Load()
{
    TWModalDialog::Load();
    m_oStdField = Value(xb::create<TWRField>().get());
}

// Fails if the base class refuses or if the third argument isn't a TWRField. Missing arguments
// become empty values, so the collection, the dictionary and the title text may be left out.
bool TWFieldProperties::Init()
{
    if (!TWModalDialog::Init())
        return false;
    const QList<Value>& args = creationArguments();
    auto arg = [&](int i) { return i < args.size() ? args[i] : Value(); };
    m_oFieldsCollection = arg(0);
    m_oAllFieldsCollection = arg(1);
    m_oPickedField = arg(2);
    if (!picked())
        return false;
    // The lists' rows, once the controls are set up.
    cboDataTrimming->addItem(text("CBO_CAP_WORD_WRAP", "Word wrap"));
    cboDataTrimming->addItem(text("CBO_CAP_CUT_OFF", "Cut off"));
    for (const auto& [id, english, code] : {std::tuple{"STR_NONE", "None", "N"},
                                            {"STR_SUM", "Sum", "S"},
                                            {"STR_AVERAGE", "Average", "A"},
                                            {"STR_LOWEST", "Lowest", "L"},
                                            {"STR_HIGHEST", "Highest", "H"}})
        cboTotalType->addItem(text(id, english), QString::fromLatin1(code));
    SetStdProperties();
    setWindowTitle(
        text("FRM_CAP_FIELDPROP", "Properties of <Insert1>").replace(QStringLiteral("<Insert1>"), arg(3).toString()));
    RefreshControls();
    return true;
}

// Prepares the working state from the picked field. SaveStdProperties is its counterpart and
// undoes the alignment shift made here.
void TWFieldProperties::SetStdProperties()
{
    TWRField* f = picked();
    TWRField* e = edited();
    if (!f || !e)
        return;
    TWUtility utility;
    utility.CopyProperties(m_oPickedField, m_oStdField);
    // CopyProperties may have brought over the reference to the owning collection. It is cleared
    // because the copy is not a member of that collection.
    e->m_oCollection = Value::null();
    // Kept for CancelProperties, since setGrouped changes the level on the picked field itself.
    m_nGroup = f->m_nGroup;
    // An output type, if there is one, takes precedence over the field's own type. A field of type
    // T with output type C is therefore formatted as C, and a blank output type falls back to T.
    const QString type = (e->m_cOutputType.trimmed().isEmpty() ? e->get_cFieldType() : e->m_cOutputType).trimmed();
    // Fields store the alignment as 0 to 2, while the option buttons count from 1: a stored 2
    // selects button 3, Center.
    e->m_nFontAlign = f->m_nFontAlign + 1;
    m_format = TWRReadFieldFormat(f, e, type);
    if (f->get_lSortable())
        FillGroupListBox();
}

// Rebuilds the list from the levels stored on the report's fields, not from the current rows.
// Fields at level 0 are ungrouped and left out. Without a collection the list ends up empty.
void TWFieldProperties::FillGroupListBox()
{
    struct Row {
        QString caption, key;
        int level;
    };
    QList<Row> rows;
    auto* columns = qobject_cast<TWRFieldCollection*>(m_oFieldsCollection.toObject());
    QObject* dict = m_oAllFieldsCollection.toObject();
    for (int i = 1; columns && i <= columns->Count(); ++i) {
        auto* c = columns->item<TWRField>(i);
        if (!c || c->m_nGroup == 0)
            continue;
        // The value is held in a local for as long as d is used, since the dictionary hands out an
        // item of its own. If the dictionary has no such field, the column's own caption is shown.
        const Value held = dict ? xb::callMethod(dict, u"Item", {Value(c->get_cFieldName())}) : Value::null();
        QObject* d = held.toObject();
        rows.append(
            {d ? xb::getProperty(d, u"cCaption").toString() : c->get_cCaption(), c->get_cFieldName(), c->m_nGroup});
    }
    // Levels may have gaps, as only their order counts here: levels 3 and 1 are listed as 1, 3.
    // The stable sort keeps fields with equal levels in collection order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.level < b.level; });
    lstGroups->clear();
    for (const Row& r : rows) {
        auto* item = new QListWidgetItem(r.caption, lstGroups);
        // The key travels with its row when the user drags it. SaveStdProperties reads it back
        // under the same role, so both places must use the same number.
        item->setData(Qt::UserRole + 2, r.key);
    }
}

// Writes the level to both objects: the copy drives the check box, and the picked field is what
// FillGroupListBox finds in the collection. A new group goes last, so with two groups listed it
// gets level 3. A field that is already grouped keeps its level. Ungrouping leaves the other
// levels alone; a gap such as 1, 3 closes when SaveStdProperties renumbers the rows.
void TWFieldProperties::setGrouped(bool on)
{
    TWRField* f = picked();
    TWRField* e = edited();
    if (!f || !e)
        return;
    if (on && e->m_nGroup == 0)
        f->m_nGroup = e->m_nGroup = lstGroups->count() + 1;
    else if (!on)
        f->m_nGroup = e->m_nGroup = 0;
    FillGroupListBox();
    RefreshControls();
}

// Must run once for each SetStdProperties, because it shifts the alignment of the copy in place: 3
// becomes 2, and a second run would make it 1. The clamp keeps the result within 0 to 2.
void TWFieldProperties::SaveStdProperties()
{
    TWRField* f = picked();
    TWRField* e = edited();
    if (!f || !e)
        return;
    e->m_nFontAlign = std::clamp(e->m_nFontAlign - 1, 0, 2);
    auto* columns = qobject_cast<TWRFieldCollection*>(m_oFieldsCollection.toObject());
    // Numbers the groups from 1 in the order of the rows, so the first row becomes level 1
    // whatever it was before. Keys the collection doesn't resolve to a field are skipped.
    for (int i = 0; columns && i < lstGroups->count(); ++i)
        if (auto* c = qobject_cast<TWRField*>(
                columns->Item(Value(lstGroups->item(i)->data(Qt::UserRole + 2).toString())).toObject()))
            c->m_nGroup = i + 1;
    // Comes before the property copies, so changes it makes to the copy's mask, format or output
    // expression still reach the picked field. The heading is passed along in m_format and has no
    // line of its own below. The group level has none either, as setGrouped and the loop above
    // have set it.
    TWRWriteFieldFormat(f, e, m_oAllFieldsCollection.toObject(), m_format);
    f->m_cFontName = e->m_cFontName;
    f->set_cInputMask(e->get_cInputMask());
    f->set_cFormat(e->get_cFormat());
    f->set_cOutputExpr(e->m_cOutputExpr);
    f->m_lFontBold = e->m_lFontBold;
    f->m_lFontItalic = e->m_lFontItalic;
    f->m_lGroupCount = e->m_lGroupCount;
    f->m_lNewPage = e->m_lNewPage;
    f->m_lIncludeAllFieldsInGroup = e->m_lIncludeAllFieldsInGroup;
    f->m_lSuppress = e->m_lSuppress;
    f->m_nBackColor = e->m_nBackColor;
    f->m_nForeColor = e->m_nForeColor;
    f->m_nFontAlign = e->m_nFontAlign;
    f->m_nFontSize = e->m_nFontSize;
    f->set_cTotalType(e->get_cTotalType());
    f->m_nWidth = e->m_nWidth;
    f->m_lAutoFit = e->m_lAutoFit;
    f->set_lBookmark(e->get_lBookmark());
    f->set_nDataTrimming(e->get_nDataTrimming());
}

// Restoring the level is enough, because the other edits are held in the copy and m_format until
// they are saved. Repeated calls do no harm, as each writes the same remembered level.
void TWFieldProperties::CancelProperties()
{
    if (TWRField* f = picked())
        f->m_nGroup = m_nGroup;
}

// A blank font name is shown as Arial and a size of 0 or less as 10, without changing the copy. A
// color that isn't above 0 leaves the button's current color as it is.
void TWFieldProperties::showFont()
{
    const TWRField* e = edited();
    cntFont->setCFontName(e->m_cFontName.trimmed().isEmpty() ? QStringLiteral("Arial") : e->m_cFontName.trimmed());
    cntFont->setNFontSize(e->m_nFontSize > 0 ? e->m_nFontSize : 10);
    cntFont->setLFontBold(e->m_lFontBold);
    cntFont->setLFontItalic(e->m_lFontItalic);
    cntFont->UpdateFont();
    if (e->m_nForeColor > 0)
        cmdForecolor->setNColor(int(e->m_nForeColor));
}

// Shows the copy and m_format in the controls and sets which of them are visible or enabled. While
// m_filling is on, the handlers ignore the changes made here. Thus a stored trimming code of 0 is
// shown as row 0 but isn't rewritten as 1. The flag must be cleared on each way out, or later
// edits by the user would be dropped.
void TWFieldProperties::RefreshControls()
{
    TWRField* e = edited();
    if (!e)
        return;
    m_filling = true;
    const bool numeric = m_format.numeric();
    txtCaption->setText(m_format.caption);
    spnWidth->setValue(e->m_nWidth);
    spnWidth->setEnabled(!e->m_lAutoFit);
    lblDataTrimming->setEnabled(!e->m_lAutoFit);
    cboDataTrimming->setEnabled(!e->m_lAutoFit);
    cboDataTrimming->setCurrentIndex(std::clamp(e->get_nDataTrimming(), 1, 2) - 1);
    chkAutoFit->setChecked(e->m_lAutoFit);
    chkSuppress->setChecked(e->m_lSuppress);
    chkBookmark->setChecked(e->get_lBookmark());
    if (auto* b = qobject_cast<QAbstractButton*>(optAlign->Buttons(std::clamp(e->m_nFontAlign, 1, 3)).toObject()))
        b->setChecked(true);
    for (QWidget* w : {static_cast<QWidget*>(lblDecimals), static_cast<QWidget*>(spnDecimals),
                       static_cast<QWidget*>(chkFormatDollarSign), static_cast<QWidget*>(chkBlankZero),
                       static_cast<QWidget*>(lblTotalType), static_cast<QWidget*>(cboTotalType)})
        w->setVisible(numeric);
    const bool dateTime = m_format.type == u"T";
    chkDateOnly->setVisible(dateTime);
    chkUseCommas->setVisible(numeric && !dateTime);
    spnDecimals->setValue(m_format.decimals);
    chkUseCommas->setChecked(m_format.useCommas);
    chkDateOnly->setChecked(m_format.dateOnly);
    chkFormatDollarSign->setChecked(m_format.dollar);
    chkBlankZero->setChecked(m_format.blankZero);
    // The code is matched without regard to case or surrounding blanks: s finds row 1, Sum. An
    // unknown code gives -1 from findData, which max turns into row 0, None.
    cboTotalType->setCurrentIndex(std::max(0, cboTotalType->findData(e->get_cTotalType().trimmed().toUpper())));
    const bool sortable = picked() && picked()->get_lSortable();
    const bool grouped = e->m_nGroup > 0;
    chkGroup->setEnabled(sortable);
    chkGroup->setChecked(grouped);
    // The list and the group options need a field that is both sortable and grouped. The group box
    // itself needs only a sortable field, so that a group can be started.
    for (QWidget* w : {static_cast<QWidget*>(lstGroups), static_cast<QWidget*>(chkShowCount),
                       static_cast<QWidget*>(chkNewPage), static_cast<QWidget*>(chkIncludeAll)})
        w->setEnabled(sortable && grouped);
    chkShowCount->setChecked(e->m_lGroupCount);
    chkNewPage->setChecked(e->m_lNewPage);
    chkIncludeAll->setChecked(e->m_lIncludeAllFieldsInGroup);
    showFont();
    m_filling = false;
}

// Escape restores the group level before Release, while the picked field is still at hand. Other
// keys go to the base class.
bool TWFieldProperties::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    if (tnKeyCode == twkey::Escape) {
        CancelProperties();
        Release();
        return true;
    }
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

// Covers closing the window in other ways than OK, such as from its title bar.
void TWFieldProperties::closeEvent(QCloseEvent* e)
{
    if (!m_lOK)
        CancelProperties();
    TWModalDialog::closeEvent(e);
}

void TWFieldProperties::ReleaseMembers()
{
    // Has to come before the references are cleared: afterwards picked() returns null and the old
    // level could not be restored. This also covers a release without a preceding close.
    if (!m_lOK)
        CancelProperties();
    m_oFieldsCollection = Value::null();
    m_oAllFieldsCollection = Value::null();
    m_oPickedField = Value::null();
    // The copy was created by this dialog, so it is told to release itself. The collections and
    // the picked field came from the caller, so only the references to them are dropped.
    if (QObject* e = m_oStdField.toObject())
        xb::callMethod(e, u"Release");
    m_oStdField = Value::null();
    TWModalDialog::ReleaseMembers();
}
