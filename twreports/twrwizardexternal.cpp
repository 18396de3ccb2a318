/*
 * Registers an existing report layout file through a two-page dialog. The file picker's validation
 * is the gate: it checks the chosen file, builds a report object for it, counts the fields found
 * and sets the flags that depend on them. Those flags live in the wizard's members, and
 * refreshOptions brings the boxes and the members into line after option clicks, step changes and
 * an accepted file. SetNewWizardProperties loads the members from the engine when a report is
 * edited, and must run before Show copies them into the controls. GetNewWizardProperties carries
 * the outcome back to the engine and the owner.
 */
#include "twreports/twrwizardexternal.h"

#include "twreports/twrcontrols.h"
#include "twreports/twrengine.h"
#include "twreports/twrfields.h"
#include "twreports/twrnative.h"
#include "twreports/twrqueryscript.h"
#include "twreports/twrreport.h"
#include "twreports/twrwizardpages.h"

#include "twcommon/twmessage.h"
#include "twcommon/twvaluetext.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/table.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QVBoxLayout>

using twreports::caption;
using twreports::named;
using xb::Value;

TW_REGISTER_FORM(TWRWizardExternalReport, "TWReports");

// Stored in place of a SELECT when the report brings its own data. It is recognised as a prefix,
// ignoring case, so text after it does no harm; code that reads a stored query has to test for it
// before treating the text as a query.
const QString TWRWizardExternalReport::kNoCursor = QStringLiteral("*:TWREPORTS NOCURSOR");

namespace {

QString text(const char* id, const char* english)
{
    return TWLocalizedText(QLatin1String(id), QString::fromUtf8(english));
}

// Replaces each <Insert1> in the localised text, so a translation may put the value wherever its
// grammar needs it. With "The file <Insert1> cannot be found." and a.frx the result is "The file
// a.frx cannot be found."
QString inserted(const char* id, const char* english, const QString& value)
{
    return text(id, english).replace(QStringLiteral("<Insert1>"), value);
}

} // namespace

// The wizard pointer is borrowed, not owned. The picker sits on one of the wizard's own pages, so
// it does not outlive the wizard in normal use.
TWRReportFilePicker::TWRReportFilePicker(TWRWizardExternalReport* wizard, QWidget* parent)
    : TWFile(parent), m_wizard(wizard)
{
}

Value TWRReportFilePicker::Validation()
{
    return Value(m_wizard->ValidateReportFile());
}

// The argument 2 matches the two pages filled below and the two steps named in SetupSteps; a
// further page needs a change in all three places.
TWRWizardExternalReport::TWRWizardExternalReport(QWidget* parent) : TWRWizardNew(2, parent)
{
    setObjectName(QStringLiteral("TWRWizardExternalReport"));
    setWindowTitle(QStringLiteral("New External Report Wizard"));
    setMinimumSize(566, 330);
    // These are the values of a report run straight from its layout. Ticking the quick wizard box
    // later changes the type to Q, and an accepted file sets the class again.
    m_cRepType = QStringLiteral("E");
    m_cDefaultReportClass = QStringLiteral("TWReport");
    m_cDefaultReportLibrary = QStringLiteral("TWReports");
    m_lAllowSort = true;
    m_cRegistryKey.clear(); // the geometry stands directly under the owner's key
    cmdPreview->hide();
    // Hiding the button once is not enough, because a refresh may show it again; the hook hides it
    // at each refresh.
    cmdPreview->onRefresh = [this] { cmdPreview->hide(); };
    {
        TWPage* page = pgfWizard->stepPage(1);
        auto* box = new QVBoxLayout(page);
        oInformationPage = new TWReportInformationPage(page);
        oFile = new TWRReportFilePicker(this, page);
        oFile->setObjectName(QStringLiteral("oFile"));
        oFile->m_cControlSource = QStringLiteral("thisform.cReportFileName");
        oFile->m_cCaption = TWLocalizedText(QStringLiteral("LBL_CAP_REPORT_FILE"), QStringLiteral("Report file"));
        oFile->label()->setText(TWCaptionForDisplay(oFile->m_cCaption));
        // Crystal files can be picked here, but ValidateReportFile refuses them with a message
        // that gives the reason.
        oFile->m_cExtensions = text("STR_NATIVE_REPORTS", "Report definitions") + QStringLiteral(" (*.frx);;") +
                               text("STR_CRYSTAL_REPORTS", "Crystal Reports") + QStringLiteral(" (*.rpt)");
        box->addWidget(oInformationPage);
        box->addWidget(oFile);
        box->addStretch(1);
    }
    {
        TWPage* page = pgfWizard->stepPage(2);
        auto* g = new QGridLayout(page);
        chkAllowFilter = named<TWWizardCheckBox>(page, "chkAllowFilter",
                                                 caption("CHK_CAP_ALLOW_FILTER", "Allow report to be \\<filtered"));
        chkAllowFilter->m_cControlSource = QStringLiteral("thisform.lAllowFilter");
        chkAllowSort = named<TWWizardCheckBox>(page, "chkAllowSort", caption("CHK_CAP_ALLOW_SORT", "Allow report to be \\<sorted"));
        chkAllowSort->m_cControlSource = QStringLiteral("thisform.lAllowSort");
        chkCreateCursor = named<TWWizardCheckBox>(page, "chkCreateCursor",
                                                  caption("CHK_CAP_CREATE_DATA_SET", "\\<Create data set for this report"));
        chkCreateCursor->m_cControlSource = QStringLiteral("thisform.lCreateCursor");
        // This box has no control source: its tick is not a property of its own but follows from
        // whether there is SELECT text, as Show sets it.
        chkCustomSQL = named<TWWizardCheckBox>(page, "chkCustomSQL", caption("CHK_USE_CUSTOM_SQL", "Use custom SQL SE\\<LECT"));
        chkQuickWiz = named<TWWizardCheckBox>(page, "chkQuickWiz",
                                              caption("CHK_USE_QUICK_WIZ", "Edit report using \\<Quick Report Wizard"));
        chkQuickWiz->m_cControlSource = QStringLiteral("thisform.lUseQuickWiz");
        edtSQLSelect = named<TWWizardEditBox>(page, "edtSQLSelect", caption("CHK_USE_CUSTOM_SQL", "Use custom SQL SELECT"));
        edtSQLSelect->m_cControlSource = QStringLiteral("thisform.cSQLSelect");
        g->addWidget(chkAllowFilter, 0, 0);
        g->addWidget(chkAllowSort, 1, 0);
        g->addWidget(chkCreateCursor, 2, 0);
        g->addWidget(chkQuickWiz, 3, 0);
        g->addWidget(chkCustomSQL, 4, 0);
        g->addWidget(edtSQLSelect, 5, 0);
        g->setRowStretch(5, 1);
        // The signal is clicked, which setChecked does not emit, so refreshOptions can set these
        // boxes without running the handler again. The quick wizard box is left out because it has
        // a handler of its own below.
        for (QCheckBox* c : {static_cast<QCheckBox*>(chkAllowFilter), static_cast<QCheckBox*>(chkAllowSort),
                             static_cast<QCheckBox*>(chkCreateCursor), static_cast<QCheckBox*>(chkCustomSQL)})
            connect(c, &QCheckBox::clicked, this, [this, c] {
                // Ticking the custom SQL box stores nothing; refreshOptions then opens the edit
                // box, and typing there fills m_cSQLSelect. Unticking it drops the text.
                if (c == chkAllowFilter)
                    m_lAllowFilter = c->isChecked();
                else if (c == chkAllowSort)
                    m_lAllowSort = c->isChecked();
                else if (c == chkCreateCursor)
                    m_lCreateCursor = c->isChecked();
                else if (!c->isChecked())
                    m_cSQLSelect.clear();
                refreshOptions();
            });
        connect(chkQuickWiz, &QCheckBox::clicked, this, [this](bool on) {
            // Compared before the member is overwritten, so that the report object is rebuilt only
            // on a real change.
            const bool changed = on != m_lUseQuickWiz;
            m_lUseQuickWiz = on;
            // A quick report works on a data set, so ticking forces one. Unticking does not take
            // it away again.
            if (on)
                m_lCreateCursor = true;
            if (changed) {
                // Class, type and the advanced flag belong together: on gives TWReportQuick, Q and
                // true, off gives TWReportFRX, E and false.
                m_cReportClass = on ? QStringLiteral("TWReportQuick") : QStringLiteral("TWReportFRX");
                m_cRepType = on ? QStringLiteral("Q") : QStringLiteral("E");
                m_lAdvance = on;
                // A report object of the new class takes the file and the fields.
                const Value previous = m_oReport;
                const xb::ObjectRef made = xb::createObject(m_cReportClass, m_cReportLibrary);
                if (made) {
                    xb::setProperty(made.get(), u"cReportFileName", Value(m_cReportFileName));
                    if (QObject* p = previous.toObject())
                        xb::setProperty(made.get(), u"oFieldsCollection", xb::getProperty(p, u"oFieldsCollection"));
                    m_oReport = Value(made);
                }
            }
            refreshOptions();
        });
        // textChanged also fires for setPlainText and clear, so emptying the box in refreshOptions
        // empties m_cSQLSelect with it.
        connect(edtSQLSelect, &QTextEdit::textChanged, this, [this] { m_cSQLSelect = edtSQLSelect->toPlainText(); });
    }
}

// In new mode the constructor's defaults stand and the method ends early. In edit mode the report
// object, query, class and library come from the engine.
void TWRWizardExternalReport::SetNewWizardProperties(const QString& tcMode, const Value& toWizardForm)
{
    TWRWizardNew::SetNewWizardProperties(tcMode, toWizardForm);
    m_cRegistryKey.clear();
    if (isNewMode())
        return;
    auto* engine = qobject_cast<TWReportEngine*>(reportEngine());
    if (!engine)
        return;
    m_oReport = engine->m_oReport;
    const QString stored = engine->m_cSQLSelect;
    // The box starts with the report's own SELECT; a report without one
    // starts empty, not with the generated SELECT.
    if (stored.startsWith(kNoCursor, Qt::CaseInsensitive))
        m_cSQLSelect = stored;
    else if (TWRIsQueryScript(stored))
        m_cSQLSelect = TWRQueryScriptSelect(stored);
    else
        m_cSQLSelect.clear();
    // The marker is turned into a flag and then removed, so the user does not see it in the edit
    // box. A stored marker gives no data set and an empty box; an empty stored query gives a data
    // set and an empty box.
    m_lCreateCursor = !m_cSQLSelect.startsWith(kNoCursor, Qt::CaseInsensitive);
    if (!m_lCreateCursor)
        m_cSQLSelect.clear();
    m_lHaveFields = fields() && fields()->Count() > 0;
    m_cReportClass = engine->m_cReportClass;
    m_cReportLibrary = engine->m_cReportLibrary;
    // Here the file's name alone decides; the table is opened only when ValidateReportFile handles
    // a newly chosen file.
    m_fileIsLayout = m_cReportFileName.trimmed().endsWith(QLatin1String(".frx"), Qt::CaseInsensitive);
}

// The array may exist and still hold a single blank element, so the first element is tested as
// well as the count.
void TWRWizardExternalReport::GetDataGroups()
{
    TWRWizardNew::GetDataGroups();
    const bool grouped = m_aDataGroups && m_aDataGroups->count() > 0 && !m_aDataGroups->get(1).toString().isEmpty();
    m_cDataGroup = grouped ? allGroupsText() : QString();
    m_lUseDataGroups = false;
}

void TWRWizardExternalReport::Show(int tnStyle)
{
    m_cCaption = m_cNewOrEdit + u' ' + text("FRM_CAP_EXTERNAL_WIZARD", "External Report Wizard");
    setWindowTitle(m_cReportName.trimmed().isEmpty() ? m_cCaption : m_cCaption + QStringLiteral(" - ") + m_cReportName.trimmed());
    // The tick must be set before the base call. Selecting a step runs refreshOptions, which
    // empties the edit box when this box is not ticked, and the loaded SELECT would be lost with
    // it.
    chkCustomSQL->setChecked(!m_cSQLSelect.isEmpty());
    edtSQLSelect->setPlainText(m_cSQLSelect);
    TWRWizardNew::Show(tnStyle);
    refreshOptions();
}

void TWRWizardExternalReport::SetupSteps()
{
    int help = 0;
    Value id;
    // Help stays 0 when the owner has no such method. Both steps share the one help topic.
    if (QObject* o = owner(); o && xb::tryCallMethod(o, u"GetContextHelpID", {Value(QStringLiteral("EXTERNAL WIZARD STEP 1"))}, &id))
        help = id.toInt();
    // The condition is script text over the form's properties: the step asks for both a report
    // name and a group.
    setStep(1, text("STR_WIZARD_NEW_STEP_1", "Step 1 - Report information"),
            Value(QStringLiteral("!EMPTY(thisform.cReportName) AND !EMPTY(thisform.cGroupName)")), Value(true), help);
    setStep(2, text("STR_WIZARD_NEW_STEP_2", "Step 2 - Options"), Value(true), Value(true), help);
}

bool TWRWizardExternalReport::StepDone(int tnStep)
{
    if (tnStep == 1) {
        setWindowTitle(m_cCaption + QStringLiteral(" - ") + m_cReportName.trimmed());
        // The header takes the name only while it is blank. With the name Sales it becomes Sales;
        // if the user goes back and changes the name to Orders, this line leaves the header at
        // Sales.
        if (isNewMode() && m_cHeader.isEmpty())
            m_cHeader = m_cReportName.trimmed();
    }
    return TWRWizardNew::StepDone(tnStep);
}

void TWRWizardExternalReport::StepSelected(int tnStep)
{
    TWRWizardNew::StepSelected(tnStep);
    refreshOptions();
}

// Works in a fixed order: filter and sort rights, then the data set, then the SELECT, then the
// quick wizard. An option that is not available has its member reset too, so that a disabled box
// cannot leave a stale choice to be saved.
void TWRWizardExternalReport::refreshOptions()
{
    const bool crystal = m_cReportClass.compare(u"TWReportCrystal", Qt::CaseInsensitive) == 0;
    // Filtering and sorting need known fields and, except for the Crystal class, a data set.
    // Unticking the data set on a layout with 5 fields clears both flags; ticking it again enables
    // the two boxes but does not tick them.
    const bool rights = m_lHaveFields && (crystal || m_lCreateCursor);
    for (auto [box, flag] : {std::pair{chkAllowFilter, &m_lAllowFilter}, std::pair{chkAllowSort, &m_lAllowSort}}) {
        box->setEnabled(rights);
        if (!rights)
            *flag = false;
        box->setChecked(*flag);
    }
    const bool user = !ownerValue("cUserName", Value(QString())).toString().trimmed().isEmpty();
    Q_UNUSED(user);
    // The quick wizard locks this box in its ticked state, which is why the reset below leaves
    // that case out. Otherwise a locked box means that no data set is possible.
    chkCreateCursor->setEnabled(!crystal && m_lHaveFields && !m_lUseQuickWiz);
    if (!chkCreateCursor->isEnabled() && !m_lUseQuickWiz)
        m_lCreateCursor = false;
    chkCreateCursor->setChecked(m_lCreateCursor);
    chkCustomSQL->setEnabled(m_lCreateCursor);
    if (!m_lCreateCursor && chkCustomSQL->isChecked()) {
        chkCustomSQL->setChecked(false);
        m_cSQLSelect.clear();
    }
    edtSQLSelect->setEnabled(chkCustomSQL->isChecked());
    // Clearing here also clears m_cSQLSelect through textChanged.
    if (!chkCustomSQL->isChecked() && !edtSQLSelect->toPlainText().isEmpty())
        edtSQLSelect->clear();
    chkQuickWiz->setEnabled(m_fileIsLayout);
    if (!m_fileIsLayout)
        m_lUseQuickWiz = false;
    chkQuickWiz->setChecked(m_lUseQuickWiz);
}

bool TWRWizardExternalReport::ValidateReportFile()
{
    TWMessageMgr messages;
    QString file = oFile->cFileName().trimmed();
    oFile->m_lValidFileName = true;
    // An empty name passes, as nothing has been chosen yet. The remembered name passes without a
    // second reading, which would set the report class back to TWReportFRX and undo a choice of
    // the quick wizard.
    if (file.isEmpty() || file == m_remembered)
        return true;
    QString ext = QFileInfo(file).suffix().toUpper();
    // FRX is tried before RPT: for "sales", with both sales.FRX and sales.RPT present, the FRX
    // file is taken. With neither present the name stays as typed and is judged by the checks
    // below.
    if (ext.isEmpty()) {
        if (QFileInfo::exists(xb::resolvePath(file + QStringLiteral(".FRX")))) {
            file += QStringLiteral(".FRX");
            ext = QStringLiteral("FRX");
        } else if (QFileInfo::exists(xb::resolvePath(file + QStringLiteral(".RPT")))) {
            file += QStringLiteral(".RPT");
            ext = QStringLiteral("RPT");
        }
    }
    const QString resolved = xb::resolvePath(file);
    // isFile refuses a folder of that name as well as a missing file.
    if (!QFileInfo(resolved).isFile()) {
        messages.ErrorMessage(inserted("ERR_FILE_NOT_FOUND", "The file <Insert1> cannot be found.", file), Value(m_cCaption));
        oFile->m_lValidFileName = false;
        return false;
    }
    if (ext == u"RPT") {
        // The Crystal Reports runtime does not exist here: such a report
        // could be registered but never run.
        messages.ErrorMessage(inserted("ERR_CRYSTAL_NOT_AVAILABLE",
                                       "The file <Insert1> is a Crystal Reports layout. Crystal Reports is not "
                                       "available on this system, so the report could not run; choose a report "
                                       "definition (.frx) instead.",
                                       file),
                              Value(m_cCaption));
        oFile->m_lValidFileName = false;
        return false;
    }
    if (ext != u"FRX") {
        messages.ErrorMessage(inserted("ERR_UNKNOWN_REP_TYPE", "The file <Insert1> is not a report layout that can be used.", file),
                              Value(m_cCaption));
        ShowStatus();
        oFile->m_lValidFileName = false;
        return false;
    }
    // A table that is no report definition is refused before it is taken.
    try {
        const xb::TablePtr t = xb::Table::open(resolved, xb::OpenMode::ReadOnly);
        const bool layout = t->fieldIndex(u"OBJTYPE") >= 0 && t->fieldIndex(u"EXPR") >= 0;
        t->close();
        // Thrown to the handler just below, so that a table with the wrong fields and a file that
        // cannot be opened as a table end in the same message.
        if (!layout)
            throw xb::Error(15);
    } catch (const xb::Error&) {
        messages.ErrorMessage(inserted("ERR_UNKNOWN_REP_TYPE", "The file <Insert1> is not a report layout that can be used.", file),
                              Value(m_cCaption));
        oFile->m_lValidFileName = false;
        return false;
    }
    // The file is accepted from here on. The refusals above return before the report class, the
    // report object or the remembered name is touched.
    m_cReportFileName = resolved;
    oFile->setCFileName(resolved);
    m_remembered = resolved;
    m_cReportClass = QStringLiteral("TWReportFRX");
    m_cReportLibrary = QStringLiteral("TWReports");
    m_fileIsLayout = true;
    ShowStatus(Value(QStringLiteral("MSG_CHECKING_REPORT_DEF")));
    auto* engine = qobject_cast<TWReportEngine*>(reportEngine());
    const xb::ObjectRef report = xb::createObject(m_cReportClass, m_cReportLibrary);
    const xb::ObjectRef collection = xb::createObject(
        engine ? engine->m_cFieldCollectionClass : QStringLiteral("TWRFieldCollection"),
        engine ? engine->m_cFieldCollectionLibrary : QStringLiteral("TWReports"));
    // Stays 0 when the report or the collection cannot be created, which is then handled like a
    // layout without fields.
    int found = 0;
    if (report && collection) {
        xb::setProperty(report.get(), u"cReportFileName", Value(resolved));
        // The collection must be attached before GetFieldsCollection runs, because the count is
        // read afterwards from this same object.
        xb::setProperty(report.get(), u"oFieldsCollection", Value(collection));
        if (auto* r = qobject_cast<TWReport*>(report.get()); r && engine)
            r->GetFieldsCollection(Value(engine));
        found = xb::getProperty(collection.get(), u"Count").toInt();
        m_oReport = Value(report);
    }
    m_lHaveFields = found > 0;
    // A layout without fields is still accepted: the message informs, the options are switched off
    // and the method returns true.
    if (!m_lHaveFields) {
        m_cSQLSelect = kNoCursor;
        m_lCreateCursor = false;
        messages.ErrorMessage(inserted("ERR_CANNOT_GET_FIELDS",
                                       "<Insert1> cannot find any fields of its dictionary in this layout: the report "
                                       "brings its own data and can be neither filtered nor sorted.",
                                       ownerValue("cAppName", Value(QStringLiteral("Tarnwell Query"))).toString()),
                              Value(m_cCaption));
        m_lAllowFilter = m_lAllowSort = false;
    }
    RefreshSteps();
    refreshOptions();
    ShowStatus();
    return true;
}

void TWRWizardExternalReport::GetNewWizardProperties()
{
    TWRWizardNew::GetNewWizardProperties();
    // The marker is no query, so it counts as an empty SELECT here.
    const QString select = m_cSQLSelect.startsWith(kNoCursor, Qt::CaseInsensitive) ? QString() : m_cSQLSelect.trimmed();
    QString script;
    if (!select.isEmpty()) {
        // Text that is not a SELECT leaves the script empty, so it does not reach the engine as a
        // query.
        if (TWRIsSelectText(select)) {
            script = TWRWriteQueryScript(select);
        } else {
            TWMessageMgr().ErrorMessage(text("ERR_ONLY_USE_SELECT", "Only a SELECT statement can be used for a report."),
                                        Value(m_cCaption));
        }
    }
    auto* engine = qobject_cast<TWReportEngine*>(reportEngine());
    QObject* report = m_oReport.toObject();
    // A quick report does not refer to the chosen file. The path is emptied in the owner and in
    // the report object, and a private copy of the layout is registered with the engine instead.
    if (m_lUseQuickWiz && engine) {
        setOwnerValue("cReportFileName", Value(QString()));
        if (report)
            xb::setProperty(report, u"cReportFileName", Value(QString()));
        setOwnerValue("lAdvance", Value(true));
        // The copy goes to the private folder under a name of its own and is
        // the report's working copy until the report is saved.
        const QString folder = TWReportEngine::workingFolder();
        const QString copy = folder.isEmpty() ? QString()
                                              : xb::createTempFilePair(QStringLiteral("R"), QStringLiteral("FRX"),
                                                                       QStringLiteral("FRT"), folder);
        const QString memo = twreports::memoFileOf(m_cReportFileName);
        if (!copy.isEmpty()) {
            // QFile::copy does not overwrite, so files already standing under the new names have
            // to go first. Layout and memo file are a pair and are copied under matching names.
            QFile::remove(copy);
            QFile::remove(twreports::memoFileOf(copy));
            QFile::copy(m_cReportFileName, copy);
            if (QFileInfo::exists(memo))
                QFile::copy(memo, twreports::memoFileOf(copy));
            // QFile::copy takes the permissions along, and a copy of a read-only layout could not
            // be opened for the changes below.
            QFile(copy).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            try {
                const xb::TablePtr t = xb::Table::open(copy, xb::OpenMode::Exclusive);
                const int type = t->fieldIndex(u"OBJTYPE");
                // Records count from 1. Record 1, if its OBJTYPE is 1, supplies the owner's font;
                // a blank face or a size of 0 leaves the owner's value as it is. Records with
                // OBJTYPE 26 are only marked here and leave the table with pack, which needs the
                // exclusive opening.
                for (int r = 1; r <= t->recordCount(); ++r) {
                    const int ot = t->value(r, type).toInt();
                    if (ot == 1 && r == 1) {
                        const QString face = t->value(r, u"FONTFACE").toString().trimmed();
                        const int size = t->value(r, u"FONTSIZE").toInt();
                        if (!face.isEmpty())
                            setOwnerValue("cFontName", Value(face));
                        if (size > 0)
                            setOwnerValue("nFontSize", Value(size));
                    } else if (ot == 26) {
                        t->setDeleted(r, true);
                    }
                }
                t->pack();
                t->close();
            } catch (const xb::Error&) {
            }
            // Filed under the report's name, the same name by which TWRWizard::DeleteReport drops
            // the working copy.
            engine->setWorkingCopy(m_cReportName, copy);
            engine->m_lAdvance = true;
        }
    } else {
        setOwnerValue("cReportFileName", Value(m_cReportFileName.trimmed()));
    }
    setOwnerValue("cReportClass", Value(m_cReportClass));
    setOwnerValue("cReportLibrary", Value(m_cReportLibrary));
    setOwnerValue("cRepType", Value(m_lUseQuickWiz ? QStringLiteral("Q") : QStringLiteral("E")));
    // The engine's query has three states: the marker for a report with its own data, empty for a
    // data set without a custom SELECT, and a script that wraps the user's SELECT.
    if (engine)
        engine->m_cSQLSelect = m_lCreateCursor ? script : kNoCursor;
    setOwnerValue("cSQLSelectCommand", Value(m_lCreateCursor ? select : QString()));
    if (report)
        setOwnerValue("oFieldsCollection", xb::getProperty(report, u"oFieldsCollection"));
}
