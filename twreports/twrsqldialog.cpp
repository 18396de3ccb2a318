/*
 * Runs two modal dialogs and the main window's service that opens the first of them. ShowSQL takes
 * the form's stored SELECT, or has CreateSQLCommand build one through the report engine, and
 * passes text and mode to the dialog as properties before showing it. In edit mode the dialog
 * writes the changed text straight into the form's cSQLSelectCommand, so nothing is returned to
 * the caller. The report type dialog instead leaves its answer in its own properties, which are
 * read after it hides.
 */
#include "twreports/twrsqldialog.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrengine.h"
#include "twreports/twrwizard.h"

#include "twcommon/twbutton.h"
#include "twcommon/twctrls.h"
#include "twcommon/tweditbox.h"
#include "twcommon/twkeys.h"
#include "twcommon/twlists.h"
#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/object.h"

#include <QBoxLayout>
#include <QGridLayout>

using xb::Value;

TW_REGISTER_FORM(TWRShowSQL, "TWReports");
TW_REGISTER_FORM(TWRWizardTypes, "TWReports");

namespace {

// The SELECT box: in read-only mode only the keys that read, scroll, select
// and copy reach it.
class SQLSelectBox : public TWEditBox {
public:
    explicit SQLSelectBox(TWRShowSQL* dialog) : TWEditBox(dialog), m_dialog(dialog) {}
    bool KeyPress(int tnKeyCode, int tnShiftAltCtrl) override
    {
        // Returning true without calling the base class swallows the key. The mode is read from
        // the dialog at each key press, because it is set only after this box has been
        // constructed.
        if (!m_dialog->m_lEditMode && !TWRShowSQL::ReadOnlyKey(tnKeyCode))
            return true;
        return TWEditBox::KeyPress(tnKeyCode, tnShiftAltCtrl);
    }

private:
    TWRShowSQL* m_dialog;
};

// Equal stretches at both ends keep the buttons in the middle at any window width; a hidden button
// takes no space, so the remaining ones are centred anew.
QHBoxLayout* centredRow(std::initializer_list<QWidget*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QWidget* b : buttons)
        row->addWidget(b);
    row->addStretch(1);
    return row;
}

} // namespace

// --- Show SQL -----------------------------------------------------------------

TWRShowSQL::TWRShowSQL(QWidget* parent) : TWModalDialog(parent)
{
    setObjectName(QStringLiteral("TWRShowSQL"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
    auto* box = new SQLSelectBox(this);
    edtSQLSelect = box;
    edtSQLSelect->setObjectName(QStringLiteral("edtSQLSelect"));
    edtSQLSelect->m_cControlSource = QStringLiteral("thisform.cSQLSelect");
    edtSQLSelect->setLineWrapMode(QTextEdit::WidgetWidth);
    TWSetAccessibleName(edtSQLSelect, QStringLiteral("SQL SELECT"));
    cmdOK = twreports::dialogButton<TWOKButton>(this, "cmdOK");
    cmdCancel = twreports::dialogButton<TWCancelButton>(this, "cmdCancel");
    connect(cmdOK, &QPushButton::clicked, this, [this] { accept(); });
    // The resizer's work: the text fills the window, the buttons stay
    // centred below it with their gap.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edtSQLSelect, 1);
    layout->addLayout(centredRow({cmdOK, cmdCancel}));
    resize(560, 340);
}

// Works as a list of permitted codes: a code not named here is refused, so a key nobody thought of
// cannot change the text.
bool TWRShowSQL::ReadOnlyKey(int tnKeyCode)
{
    switch (tnKeyCode) {
    case 1: case 3: case 4: case 5: case 6: case 18: case 19:
    case 23: case 24: case 27: case 29: case 30: case 31:
        return true;
    default:
        return false;
    }
}

// The mode and the text are read here once, so both properties must be set before the call. The
// base class's Show comes last, since everything has to be in place before the modal dialog
// appears.
void TWRShowSQL::Show(int tnStyle)
{
    const QString caption = m_lEditMode
        ? TWLocalizedText(QStringLiteral("FRM_CAP_SHOWSQL_EDIT"), QStringLiteral("Edit SQL SELECT"))
        : TWLocalizedText(QStringLiteral("FRM_CAP_SHOWSQL_READ_ONLY"), QStringLiteral("SQL SELECT (read only)"));
    setWindowTitle(caption);
    // Read-only: the text can still be selected and copied, never changed,
    // also not by the mouse's paste.
    edtSQLSelect->setReadOnly(!m_lEditMode);
    // Must follow setReadOnly, which sets the interaction flags itself and would otherwise undo
    // the keyboard selection added here.
    if (!m_lEditMode)
        edtSQLSelect->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    edtSQLSelect->setPlainText(m_cSQLSelect);
    cmdCancel->setVisible(m_lEditMode);
    if (!m_lEditMode) {
        // OK alone, centred, and the dialog's cancel button.
        static_cast<TWCommandButton*>(cmdOK)->m_lCancelButton = true;
        TWPressOnEscape(cmdOK);
    }
    edtSQLSelect->setFocus();
    TWModalDialog::Show(tnStyle);
}

bool TWRShowSQL::KeyPress(int tnKeyCode, int tnShiftAltCtrl)
{
    // Escape drops the edits in edit mode, as the text is stored only by accept. In read-only mode
    // it does the same as OK.
    if (tnKeyCode == twkey::Escape) {
        if (m_lEditMode)
            Release();
        else
            accept();
        return true;
    }
    return TWModalDialog::KeyPress(tnKeyCode, tnShiftAltCtrl);
}

void TWRShowSQL::accept()
{
    // Only edit mode writes back, and only to a form that has the property; with no form set, the
    // text stays in m_cSQLSelect. Read-only mode goes straight to Release.
    if (m_lEditMode) {
        m_cSQLSelect = edtSQLSelect->toPlainText();
        if (QObject* form = m_oWizardForm.toObject(); form && xb::hasProperty(form, u"cSQLSelectCommand"))
            xb::setProperty(form, u"cSQLSelectCommand", Value(m_cSQLSelect));
    }
    Release();
}

// --- report types --------------------------------------------------------------

TWRWizardTypes::TWRWizardTypes(QWidget* parent) : TWModalDialog(parent)
{
    using twreports::control;
    setObjectName(QStringLiteral("TWRWizardTypes"));
    setWindowTitle(QStringLiteral("Report Types"));
    lblReportType = control<TWLabel>(this, "lblReportType", "LBL_CAP_REPORT_TYPE", "Report \\<type");
    cboWizardTypes = control<TWComboBox>(this, "cboWizardTypes", "LBL_CAP_REPORT_TYPE", "Report type");
    cboWizardTypes->setStyle(2);
    lblComments = control<TWLabel>(this, "lblComments", "LBL_CAP_COMMENTS", "Comments");
    edtDescription = control<TWEditBox>(this, "edtDescription", "LBL_CAP_COMMENTS", "Comments");
    edtDescription->setReadOnly(true);
    // Read-only, and no text cursor while it has the focus.
    edtDescription->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblReportType->setBuddy(cboWizardTypes);
    cmdOK = twreports::dialogButton<TWOKButton>(this, "cmdOK");
    cmdCancel = twreports::dialogButton<TWCancelButton>(this, "cmdCancel");
    cmdHelp = twreports::dialogButton<TWHelpButton>(this, "cmdHelp");
    // OK hides the dialog and does not release it, so the caller can still read lOK and cRepType
    // afterwards.
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        m_lOK = true;
        hide();
    });
    connect(cboWizardTypes, &QComboBox::currentIndexChanged, this, [this](int i) { chosen(i); });
    auto* grid = new QGridLayout(this);
    grid->addWidget(lblReportType, 0, 0);
    grid->addWidget(cboWizardTypes, 0, 1);
    grid->addWidget(lblComments, 1, 0, Qt::AlignTop);
    grid->addWidget(edtDescription, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    grid->addLayout(centredRow({cmdOK, cmdCancel, cmdHelp}), 2, 0, 1, 2);
    resize(440, 240);
}

bool TWRWizardTypes::Init()
{
    if (!TWModalDialog::Init())
        return false;
    setWindowTitle(TWLocalizedText(QStringLiteral("FRM_CAP_WIZARD_TYPE"), QStringLiteral("Report Types")));
    return true;
}

void TWRWizardTypes::Show(int tnStyle)
{
    {
        // Clearing and filling the combo box would emit an index change, and so run chosen while
        // the list is only half built.
        const QSignalBlocker quiet(cboWizardTypes);
        cboWizardTypes->clear();
        const int rows = m_aWizards ? m_aWizards->rows() : 0;
        for (int r = 1; r <= rows; ++r)
            cboWizardTypes->addItem(m_aWizards->at(r, 1).toString().trimmed(), m_aWizards->at(r, 2).toString().trimmed());
    }
    if (cboWizardTypes->count() > 0)
        cboWizardTypes->setCurrentIndex(0);
    // Called directly because the signal cannot be relied on: the combo box selects its first
    // entry while signals are blocked, so setting index 0 again changes nothing. With no rows the
    // index is -1, and chosen clears type and description.
    chosen(cboWizardTypes->currentIndex());
    TWModalDialog::Show(tnStyle);
}

void TWRWizardTypes::chosen(int index)
{
    // Guards against no selection, no array and an index past the last row, leaving no type
    // chosen.
    if (index < 0 || !m_aWizards || index >= m_aWizards->rows()) {
        m_cRepType.clear();
        edtDescription->clear();
        return;
    }
    m_cRepType = cboWizardTypes->itemData(index).toString();
    // The combo box counts from 0 and the array from 1, so entry 0 has its description in row 1.
    // An array with fewer than three columns has no descriptions, and the box stays empty.
    edtDescription->setPlainText(m_aWizards->cols() >= 3 ? m_aWizards->at(index + 1, 3).toString().trimmed() : QString());
}

// --- the main reports window's Show SQL service ------------------------------------

QString TWRWizard::CreateSQLCommand(const Value& toForm)
{
    TWReportEngine* e = engine();
    if (!e)
        return QString();
    ShowStatus(Value(QStringLiteral("MSG_CREATING_SQL")));
    // The engine needs the form's settings before it prepares the report's properties and data;
    // without a form, this window supplies them.
    SetReportEngineProperties(toForm.isObject() ? toForm : Value(this));
    e->SetReportProperties();
    QString select;
    if (e->SetupDataEnvironment()) {
        // The report's own SELECT is preferred, with the engine's as the fallback. If the data
        // environment cannot be set up, the user sees the engine's message and the result is
        // empty.
        QObject* report = e->m_oReport.toObject();
        select = GetSQLSelect(report && xb::hasProperty(report, u"cSQLSelect")
                                  ? xb::getProperty(report, u"cSQLSelect").toString()
                                  : e->m_cSQLSelect);
    } else {
        showEngineMessage();
    }
    ShowStatus();
    return select;
}

bool TWRWizard::ShowSQL(const Value& toForm, const Value& tlEditMode)
{
    QObject* form = toForm.isObject() ? toForm.toObject() : this;
    const bool edit = tlEditMode.toBool();
    QString select = xb::hasProperty(form, u"cSQLSelectCommand") ? xb::getProperty(form, u"cSQLSelectCommand").toString()
                                                                  : QString();
    // A stored SELECT, perhaps edited by the user, is reused and not built again. A failed build
    // stores an empty text, so the next call tries once more.
    if (select.isEmpty()) {
        select = CreateSQLCommand(Value(form));
        if (xb::hasProperty(form, u"cSQLSelectCommand"))
            xb::setProperty(form, u"cSQLSelectCommand", Value(select));
    }
    // Tested after the SELECT is built and stored, so the form has its text even where no dialog
    // can be shown.
    if (!TWUserCanAnswer())
        return false;
    const xb::ObjectRef made = xb::createObject(m_cSQLSelectClass.trimmed(), m_cSQLSelectLibrary.trimmed());
    QPointer<QWidget> dialog = qobject_cast<QWidget*>(made.get());
    if (!dialog)
        return false;
    xb::setProperty(dialog, u"lEditMode", Value(edit));
    xb::setProperty(dialog, u"cSQLSelect", Value(select));
    // The form is handed over for editing only, as it is the place accept writes to.
    if (edit)
        xb::setProperty(dialog, u"oWizardForm", Value(form));
    xb::callMethod(dialog, u"Show", {Value(1)});
    // The dialog may have been destroyed while it was shown; the QPointer is then null and the
    // second Release is skipped.
    if (dialog)
        xb::callMethod(dialog, u"Release");
    return true;
}
