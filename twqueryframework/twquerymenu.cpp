/*
 * Defines the menu as classes that are created by name: the menu adds its pads, each pad adds its
 * bars, and both use the names registered at the top of the code. A bar's constructor sets its
 * texts and its action, which is a method of the active form, a method of a public object or a
 * command line. Its allowed() then answers whether that action can run now, with an empty string
 * for yes and otherwise the reason to give the user. These answers are worked out afresh on each
 * call from the active form and the public objects oApp, oUser and oConnection, so nothing is
 * cached here.
 */
#include "twqueryframework/twquerymenu.h"

#include "platform/table/session.h"
#include "platform/table/table.h"
#include "twcommon/twformfile.h"
#include "twcommon/twvaluetext.h"

#include <QWidget>

using xb::Value;

// The library name has to equal the one passed to AddPad and AddBar, and the class names have to
// equal the strings used there. The compiler checks neither, so a renamed class must be changed in
// both places.
#define TWQ_REGISTER(Class) XB_REGISTER_CLASS(Class, "TWQueryMenu")
TWQ_REGISTER(TWQueryMenu);
TWQ_REGISTER(TWQueryFilePad);
TWQ_REGISTER(TWQueryToolsPad);
TWQ_REGISTER(TWQueryHelpPad);
TWQ_REGISTER(TWQueryNewReportBar);
TWQ_REGISTER(TWQueryCopyReportBar);
TWQ_REGISTER(TWQueryEditReportBar);
TWQ_REGISTER(TWQueryRenameReportBar);
TWQ_REGISTER(TWQueryDeleteReportBar);
TWQ_REGISTER(TWQueryFileSeparatorBar);
TWQ_REGISTER(TWQueryOpenDatabaseBar);
TWQ_REGISTER(TWQueryRefreshReportsBar);
TWQ_REGISTER(TWQueryImportReportsBar);
TWQ_REGISTER(TWQueryExportReportBar);
TWQ_REGISTER(TWQueryPreviewReportBar);
TWQ_REGISTER(TWQueryPrintReportBar);
TWQ_REGISTER(TWQueryPrintSetupBar);
TWQ_REGISTER(TWQueryExitBar);
TWQ_REGISTER(TWQueryChangePasswordBar);
TWQ_REGISTER(TWQueryMaintainUsersBar);
TWQ_REGISTER(TWQueryToolsSeparatorBar);
TWQ_REGISTER(TWQueryScheduleReportBar);
TWQ_REGISTER(TWQueryManageDatabasesBar);
TWQ_REGISTER(TWQueryOptionsBar);
TWQ_REGISTER(TWQueryTechSupportBar);
TWQ_REGISTER(TWQueryAboutBar);

// The shared answer for an action whose target is absent: a form file that does not exist, or a
// public object that lacks the method.
QString TWQMissingWindowReason()
{
    return QStringLiteral("This window is not in this version of the program yet.");
}

namespace twqmenu {

// Walks a dotted path one name at a time. For "pgfWizard.TWPage1.cmdNew" it finds pgfWizard from
// the root, TWPage1 from that and cmdNew from the page. A null root or a name that is not found
// gives null, and an empty path gives the root itself.
QObject* member(QObject* root, const QString& path)
{
    QObject* o = root;
    for (const QString& name : path.split(u'.', Qt::SkipEmptyParts)) {
        if (!o)
            return nullptr;
        // A property that holds an object wins over a child of the same name. A property with any
        // other kind of value is passed over and the children are searched.
        if (xb::hasProperty(o, name) && xb::getProperty(o, name).isObject()) {
            o = xb::getProperty(o, name).toObject();
            continue;
        }
        QObject* found = nullptr;
        // The search covers descendants at every depth, not just direct children, so a path may
        // skip the containers in between. The first match is taken, so names should be unique
        // below the starting object.
        for (QObject* child : o->findChildren<QObject*>())
            if (child->objectName().compare(name, Qt::CaseInsensitive) == 0) {
                found = child;
                break;
            }
        o = found;
    }
    return o;
}

// A control that cannot be found counts as disabled, which also covers the case of no active form.
bool activeControlEnabled(const QString& path)
{
    QObject* control = member(TWActiveForm(), path);
    if (!control)
        return false;
    // For a widget, isEnabled also turns false when a parent is disabled, so a disabled page
    // disables the bars that depend on its buttons.
    if (auto* w = qobject_cast<QWidget*>(control))
        return w->isEnabled();
    // An object that is not a widget is judged by its Enabled property, and counts as enabled when
    // it has none.
    return !xb::hasProperty(control, u"Enabled") || xb::getProperty(control, u"Enabled").toBool();
}

bool reportsWindowActive()
{
    // The reports window is recognised by having a control named cmdPrint, whether or not that
    // control is enabled. Renaming the control would make the bars that use this test unavailable.
    return member(TWActiveForm(), QStringLiteral("cmdPrint")) != nullptr;
}

// Reads a property without demanding that it exist: a null object or a missing property reads as
// an empty string.
QString text(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

QString needsReportsWindow()
{
    return QStringLiteral("Available while the reports window is active.");
}

QString needsSelectedReport()
{
    return QStringLiteral("Select a report first.");
}

} // namespace twqmenu

namespace {

using namespace twqmenu;

QObject* user()
{
    return TWPublicObject(QStringLiteral("oUser"));
}

// True only for a property that exists, is of logical type and is set. A missing object, a missing
// property or a value of another type reads as false, so a permission that cannot be read is
// refused.
bool logical(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) && xb::getProperty(o, name).isLogical() && xb::getProperty(o, name).toBool();
}

// The data-source description of the connection manager, each word capitalised.
QString description(bool capitalised)
{
    QString d = text(TWPublicObject(QStringLiteral("oConnection")), u"cDataSourceDescription");
    if (d.isEmpty())
        d = QStringLiteral("data source");
    if (!capitalised)
        return d;
    QStringList words = d.split(u' ', Qt::SkipEmptyParts);
    // Only the first letter of a word stays a capital: "SQL server" becomes "Sql Server". Runs of
    // spaces shrink to one, because empty pieces were skipped in the split.
    for (QString& w : words)
        w = w.left(1).toUpper() + w.mid(1).toLower();
    return words.join(u' ');
}

// The action runs a form file: unavailable while the program has none.
QString formFileReason(const QString& formFile)
{
    return TWFormFileExists(formFile) ? QString() : TWQMissingWindowReason();
}

// For "Users" this gives oApp.RunForm('Users'). The name is inserted as it is, so it must not
// contain a single quote.
QString runFormCommand(const QString& formFile)
{
    return QStringLiteral("oApp.RunForm('") + formFile + QStringLiteral("')");
}

// What a bar that calls a method of the active form or of oApp needs first.
QString methodReason(const TWBar* bar)
{
    // Cuts a call down to the bare name that hasMethod looks up: "Finish(.T.)" gives "Finish", and
    // "DeleteReport" stays unchanged.
    auto methodName = [](const QString& call) {
        const int paren = call.indexOf(u'(');
        return (paren < 0 ? call : call.left(paren)).trimmed();
    };
    // The form method takes precedence, and the public object is looked at only when no form
    // method is set. A bar with neither, such as one that runs a command, gets an empty reason.
    if (!bar->m_cActiveFormMethod.isEmpty()) {
        QObject* form = TWActiveForm();
        // No active form and a form without the method give the same answer, because the method is
        // what shows that the right window is in front.
        if (!form || !xb::hasMethod(form, methodName(bar->m_cActiveFormMethod)))
            return needsReportsWindow();
    } else if (!bar->m_cAppObjectMethod.isEmpty()) {
        QObject* target = TWPublicObject(bar->m_cAppObjectName);
        if (!target || !xb::hasMethod(target, methodName(bar->m_cAppObjectMethod)))
            return TWQMissingWindowReason();
    }
    return QString();
}

// Fills in what the bars have in common, but not the action, which each constructor sets itself.
// Arguments left out store empty strings.
void setBar(TWBar* b, const char* caption, const char* status, const char* picture = "", const char* key = "",
            const char* keyText = "")
{
    b->m_cCaption = QString::fromUtf8(caption);
    b->m_cStatusBarText = QString::fromUtf8(status);
    const QString p = QString::fromLatin1(picture);
    // A leading underscore selects the built-in picture: "_mfi_new" goes to the resource field,
    // while "refresh.bmp" and the empty default go to the file field.
    if (p.startsWith(u'_'))
        b->m_cPictureResource = p;
    else
        b->m_cPictureFile = p;
    b->m_cKey = QString::fromLatin1(key);
    b->m_cKeyText = QString::fromLatin1(keyText);
}

// A File bar that acts on a control of the reports window's first page.
QString pageControlReason(TWBar* bar, const char* control)
{
    // The method is tested before the button, so both must be there: the form has to offer the
    // action, and the matching button on the page has to be enabled. The menu therefore follows
    // the page's own buttons.
    if (const QString r = methodReason(bar); !r.isEmpty())
        return r;
    return activeControlEnabled(QStringLiteral("pgfWizard.TWPage1.") + QLatin1String(control)) ? QString()
                                                                                                : needsReportsWindow();
}

} // namespace

// --- the menu and its pads ------------------------------------------------------------

void TWQueryMenu::DefineMenu()
{
    // The Edit pad comes from the general TWMenu library, so its class is not among those
    // registered above. The other three belong to this library.
    AddPad(QStringLiteral("TWQueryFilePad"), QStringLiteral("TWQueryMenu"), QStringLiteral("FilePad"));
    AddPad(QStringLiteral("TWEditPad"), QStringLiteral("TWMenu"), QStringLiteral("EditPad"));
    AddPad(QStringLiteral("TWQueryToolsPad"), QStringLiteral("TWQueryMenu"), QStringLiteral("ToolsPad"));
    AddPad(QStringLiteral("TWQueryHelpPad"), QStringLiteral("TWQueryMenu"), QStringLiteral("HelpPad"));
}

TWQueryFilePad::TWQueryFilePad(QObject* parent) : TWPad(parent)
{
    // The letter after \< is the one used in the pad's key, here F in ALT+F. Change both together.
    m_cCaption = QStringLiteral("\\<File");
    m_cKey = QStringLiteral("ALT+F");
    m_cStatusBarText = QStringLiteral("Maintain reports, select printer, print reports, or exit this application");
}

void TWQueryFilePad::AddBars()
{
    // The letters marked with \< in this pad's captions are all different: N, C, E, A, D, O, F, I,
    // T, V, P, R and X. A new bar needs one that is still free.
    const QString lib = QStringLiteral("TWQueryMenu");
    AddBar(QStringLiteral("TWQueryNewReportBar"), lib, QStringLiteral("FileNew"));
    AddBar(QStringLiteral("TWQueryCopyReportBar"), lib, QStringLiteral("FileCopy"));
    AddBar(QStringLiteral("TWQueryEditReportBar"), lib, QStringLiteral("FileEdit"));
    AddBar(QStringLiteral("TWQueryRenameReportBar"), lib, QStringLiteral("FileRename"));
    AddBar(QStringLiteral("TWQueryDeleteReportBar"), lib, QStringLiteral("FileDelete"));
    // This separator is a class of its own because it can be hidden together with the bar after
    // it, unlike the plain ones added by AddSeparatorBar.
    AddBar(QStringLiteral("TWQueryFileSeparatorBar"), lib, QStringLiteral("FileSeparator1"));
    AddBar(QStringLiteral("TWQueryOpenDatabaseBar"), lib, QStringLiteral("FileOpenDatabase"));
    AddSeparatorBar();
    AddBar(QStringLiteral("TWQueryRefreshReportsBar"), lib, QStringLiteral("FileRefreshReports"));
    AddSeparatorBar();
    AddBar(QStringLiteral("TWQueryImportReportsBar"), lib, QStringLiteral("FileImportReports"));
    AddBar(QStringLiteral("TWQueryExportReportBar"), lib, QStringLiteral("FileExportReport"));
    AddSeparatorBar();
    AddBar(QStringLiteral("TWQueryPreviewReportBar"), lib, QStringLiteral("FilePreview"));
    AddBar(QStringLiteral("TWQueryPrintReportBar"), lib, QStringLiteral("FilePrint"));
    AddBar(QStringLiteral("TWQueryPrintSetupBar"), lib, QStringLiteral("FilePrintSetup"));
    AddSeparatorBar();
    AddBar(QStringLiteral("TWQueryExitBar"), lib, QStringLiteral("FileExit"));
}

TWQueryToolsPad::TWQueryToolsPad(QObject* parent) : TWPad(parent)
{
    m_cCaption = QStringLiteral("\\<Tools");
    m_cKey = QStringLiteral("ALT+T");
    m_cStatusBarText = QStringLiteral("Perform infrequent or set up functions");
}

void TWQueryToolsPad::AddBars()
{
    const QString lib = QStringLiteral("TWQueryMenu");
    AddBar(QStringLiteral("TWQueryChangePasswordBar"), lib, QStringLiteral("ToolsChangePassword"));
    AddBar(QStringLiteral("TWQueryMaintainUsersBar"), lib, QStringLiteral("ToolsMaintainUsers"));
    AddBar(QStringLiteral("TWQueryToolsSeparatorBar"), lib, QStringLiteral("ToolsSeparator1"));
    AddBar(QStringLiteral("TWQueryScheduleReportBar"), lib, QStringLiteral("ToolsScheduleReport"));
    AddBar(QStringLiteral("TWQueryManageDatabasesBar"), lib, QStringLiteral("ToolsManageDatabases"));
    AddSeparatorBar();
    AddBar(QStringLiteral("TWQueryOptionsBar"), lib, QStringLiteral("ToolsOptions"));
}

TWQueryHelpPad::TWQueryHelpPad(QObject* parent) : TWPad(parent)
{
    m_cCaption = QStringLiteral("\\<Help");
    m_cKey = QStringLiteral("ALT+H");
}

void TWQueryHelpPad::Init()
{
    // The application's name is read when Init runs, not at construction. Without oApp or its
    // cAppName the text simply ends after "for".
    m_cStatusBarText = QStringLiteral("Displays help for ") + text(TWPublicObject(QStringLiteral("oApp")), u"cAppName");
    TWPad::Init();
}

void TWQueryHelpPad::AddBars()
{
    AddBar(QStringLiteral("TWHelpTopicsBar"), QStringLiteral("TWMenu"), QStringLiteral("HelpHelpTopics"));
    AddBar(QStringLiteral("TWQueryTechSupportBar"), QStringLiteral("TWQueryMenu"), QStringLiteral("HelpTechSupport"));
    AddSeparatorBar();
    AddBar(QStringLiteral("TWQueryAboutBar"), QStringLiteral("TWQueryMenu"), QStringLiteral("HelpAbout"));
}

// --- File bars ---------------------------------------------------------------------------

TWQueryNewReportBar::TWQueryNewReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<New...", "Create a new report", "_mfi_new", "CTRL+N", "Ctrl+N");
    m_cActiveFormMethod = QStringLiteral("NewReport");
}
QString TWQueryNewReportBar::allowed()
{
    // Two conditions have to hold: the active form has a NewReport method, and cmdNew on the first
    // page is enabled. Copy, Edit and Delete work the same way with their own method and button.
    return pageControlReason(this, "cmdNew");
}

TWQueryCopyReportBar::TWQueryCopyReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Copy...", "Create a copy of the selected report", "_med_copy");
    m_cActiveFormMethod = QStringLiteral("CopyReport");
}
QString TWQueryCopyReportBar::allowed()
{
    return pageControlReason(this, "cmdCopy");
}

TWQueryEditReportBar::TWQueryEditReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Edit...", "Edit the selected report", "_mtl_wzrds", "CTRL+E", "Ctrl+E");
    m_cActiveFormMethod = QStringLiteral("EditReport");
}
QString TWQueryEditReportBar::allowed()
{
    return pageControlReason(this, "cmdEdit");
}

TWQueryRenameReportBar::TWQueryRenameReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "Ren\\<ame", "Rename the selected report", "", "F2", "F2");
    m_cActiveFormMethod = QStringLiteral("StartLabelEdit");
}
QString TWQueryRenameReportBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    if (!reportsWindowActive())
        return needsReportsWindow();
    // The form cannot be null here, since methodReason has already found StartLabelEdit on it.
    // That check has to stay first.
    QObject* form = TWActiveForm();
    // A form without CheckSecurity is treated as a refusal. The hasMethod test also keeps
    // callMethod from being reached for a method that is not there.
    if (!xb::hasMethod(form, u"CheckSecurity") || !xb::callMethod(form, u"CheckSecurity").toBool())
        return QStringLiteral("You may not rename this report.");
    return QString();
}

TWQueryDeleteReportBar::TWQueryDeleteReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Delete...", "Delete the selected report");
    m_cActiveFormMethod = QStringLiteral("DeleteReport");
}
QString TWQueryDeleteReportBar::allowed()
{
    return pageControlReason(this, "cmdDelete");
}

bool TWQueryFileSeparatorBar::EvaluateVisible()
{
    // This is the same test as for the Open bar, so the two appear and vanish together. If only
    // the bar were hidden, this line would stand directly above the next separator.
    return TWPublicObject(QStringLiteral("oConnection")) != nullptr;
}

TWQueryOpenDatabaseBar::TWQueryOpenDatabaseBar(QObject* parent) : TWQueryBar(parent)
{
    // The texts are built once, at construction, so oConnection has to be public by then for its
    // own description to appear. Otherwise the default gives "\<Open Data Source..." and "Open a
    // data source".
    m_cCaption = QStringLiteral("\\<Open ") + description(true) + QStringLiteral("...");
    m_cStatusBarText = QStringLiteral("Open a ") + description(false);
    m_cPictureResource = QStringLiteral("_mfi_open");
    m_cAppObjectMethod = QStringLiteral("SelectDataSource()");
}
bool TWQueryOpenDatabaseBar::EvaluateVisible()
{
    return TWPublicObject(QStringLiteral("oConnection")) != nullptr;
}
QString TWQueryOpenDatabaseBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    if (!reportsWindowActive())
        return needsReportsWindow();
    // With a single source there is nothing to choose, so the bar stays visible but unavailable. A
    // missing or non-logical property is read as a single source as well.
    if (!logical(TWPublicObject(QStringLiteral("oConnection")), u"lHaveMultipleDataSources"))
        return QStringLiteral("There is only one ") + description(false) + u'.';
    return QString();
}

TWQueryRefreshReportsBar::TWQueryRefreshReportsBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "Re\\<fresh Reports List", "Refresh the list of reports", "refresh.bmp", "F5", "F5");
    m_cActiveFormMethod = QStringLiteral("LoadTree");
}
QString TWQueryRefreshReportsBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    // Refreshing needs the window but no selected report, so no button state is consulted.
    return reportsWindowActive() ? QString() : needsReportsWindow();
}

TWQueryImportReportsBar::TWQueryImportReportsBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Import Reports...", "Import reports someone else created", "_mfi_import");
    m_cActiveFormMethod = QStringLiteral("ImportReports");
}
QString TWQueryImportReportsBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    // The right to import is a property of the active form, not of oUser, so it is read again on
    // each call.
    return logical(TWActiveForm(), u"lCanImport") ? QString() : QStringLiteral("You may not import reports.");
}

TWQueryExportReportBar::TWQueryExportReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "Expor\\<t Report...", "Export the selected report to a file you can send to someone else",
           "_mfi_export");
    m_cActiveFormMethod = QStringLiteral("ExportReport");
}
QString TWQueryExportReportBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    QObject* form = TWActiveForm();
    // A blank cReportName means that no report is selected. This comes before the test of the
    // right to export, so a user with nothing selected is told to select a report first.
    if (text(form, u"cReportName").trimmed().isEmpty())
        return needsSelectedReport();
    return logical(form, u"lCanExport") ? QString() : QStringLiteral("You may not export reports.");
}

TWQueryPreviewReportBar::TWQueryPreviewReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "Pre\\<view", "Preview the selected report", "_mfi_prevu");
    // Preview and Print call the same Finish method, and the logical true passed here is what
    // tells them apart.
    m_cActiveFormMethod = QStringLiteral("Finish(.T.)");
}
QString TWQueryPreviewReportBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    // The path has no page in it, so the button is searched for in the whole form. A disabled or
    // absent button is reported as no report being selected.
    return activeControlEnabled(QStringLiteral("cmdPreview")) ? QString() : needsSelectedReport();
}

TWQueryPrintReportBar::TWQueryPrintReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Print", "Print or process the selected report", "_mfi_sysprint");
    m_cActiveFormMethod = QStringLiteral("Finish");
}
QString TWQueryPrintReportBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    return activeControlEnabled(QStringLiteral("cmdPrint")) ? QString() : needsSelectedReport();
}

TWQueryPrintSetupBar::TWQueryPrintSetupBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "P\\<rint Setup...", "Specify printer", "_mfi_pgset");
    m_cActiveFormMethod = QStringLiteral("PrintSetup");
}
QString TWQueryPrintSetupBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    return reportsWindowActive() ? QString() : needsReportsWindow();
}

TWQueryExitBar::TWQueryExitBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "E\\<xit", "Exit this application");
    m_cOnClickCommand = QStringLiteral("do EXIT_APP");
}
QString TWQueryExitBar::allowed()
{
    // Exit depends on neither a form nor a public object, so it can be chosen whichever window is
    // active.
    return QString();
}

// --- Tools bars ---------------------------------------------------------------------------

TWQueryChangePasswordBar::TWQueryChangePasswordBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "Change \\<Password...", "Change your password");
    // The form name here and the one tested in allowed() must be the same, or the bar would be
    // offered on the strength of a different form.
    m_cOnClickCommand = runFormCommand(QStringLiteral("TWChgPw"));
}
QString TWQueryChangePasswordBar::allowed()
{
    if (!logical(user(), u"lCanEditUsers"))
        return QStringLiteral("The users table cannot be changed.");
    return formFileReason(QStringLiteral("TWChgPw"));
}

TWQueryMaintainUsersBar::TWQueryMaintainUsersBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Maintain Authorized Users...", "Maintain authorized users", "users.bmp");
    m_cOnClickCommand = runFormCommand(QStringLiteral("Users"));
}
bool TWQueryMaintainUsersBar::EvaluateVisible()
{
    // Visibility and availability are separate tests. A supervisor whose lCanEditUsers is false
    // still sees the bar together with the reason it is unavailable, while any other user does not
    // see it at all.
    return logical(user(), u"lSupervisor");
}
QString TWQueryMaintainUsersBar::allowed()
{
    if (!logical(user(), u"lCanEditUsers"))
        return QStringLiteral("The users table cannot be changed.");
    return formFileReason(QStringLiteral("Users"));
}

TWQueryScheduleReportBar::TWQueryScheduleReportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Schedule Report...", "Schedule the selected report", "schedicon.gif");
    m_cAppObjectMethod = QStringLiteral("ScheduleReport");
}
void TWQueryScheduleReportBar::Init(const Value& tnBarNumber, const Value& tcPopupName, const Value& tlSpecified)
{
    // The caption is replaced before the base class's Init runs, so that the base works with the
    // localized text.
    m_cCaption = TWLocalizedText(QStringLiteral("MENU_SCHEDULE_REPORT"), m_cCaption);
    TWQueryBar::Init(tnBarNumber, tcPopupName, tlSpecified);
}
QString TWQueryScheduleReportBar::allowed()
{
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    // Scheduling calls a method of a public object, yet the report comes from the active form, so
    // both the method and a non-blank cReportName are required.
    return text(TWActiveForm(), u"cReportName").trimmed().isEmpty() ? needsSelectedReport() : QString();
}

TWQueryManageDatabasesBar::TWQueryManageDatabasesBar(QObject* parent) : TWQueryBar(parent)
{
    // With the default description this gives "Manage \<Data Sources...", so the access letter is
    // the first letter of the description. The description should be a singular phrase whose
    // plural takes a plain s.
    m_cCaption = QStringLiteral("Manage \\<") + description(true) + QStringLiteral("s...");
    m_cStatusBarText = QStringLiteral("Manage a list of ") + description(false) + u's';
    m_cPictureResource = QStringLiteral("_mwi_view");
    m_cOnClickCommand = runFormCommand(QStringLiteral("DBManager"));
}
bool TWQueryManageDatabasesBar::EvaluateVisible()
{
    // A blank or missing cDBManagerForm hides the bar altogether.
    return !text(TWPublicObject(QStringLiteral("oApp")), u"cDBManagerForm").trimmed().isEmpty();
}
QString TWQueryManageDatabasesBar::allowed()
{
    xb::WorkArea* dsn = xb::currentSession().findAlias(u"DSN");
    // The list is looked up by its alias in the current session, and has to be open there and
    // writable. The order matters, because each test relies on the pointer checked before it.
    if (!dsn || !dsn->table() || dsn->table()->isReadOnly())
        return QStringLiteral("The list of data sources cannot be changed.");
    return formFileReason(QStringLiteral("DBManager"));
}

TWQueryOptionsBar::TWQueryOptionsBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Options...", "Change Tarnwell Query option settings", "_mtl_option");
    m_cAppObjectMethod = QStringLiteral("OpenForm('Options')");
}
QString TWQueryOptionsBar::allowed()
{
    // methodReason sees only the name OpenForm and not its argument, so the existence of the
    // Options form needs the separate test below.
    if (const QString r = methodReason(this); !r.isEmpty())
        return r;
    return formFileReason(QStringLiteral("Options"));
}

// --- Help bars ---------------------------------------------------------------------------

TWQueryTechSupportBar::TWQueryTechSupportBar(QObject* parent) : TWQueryBar(parent)
{
    setBar(this, "\\<Technical Support", "Display information on how to obtain technical support", "_mst_techs");
    m_cOnClickCommand = QStringLiteral("help id 88");
}
QString TWQueryTechSupportBar::allowed()
{
    // The reason is taken from the Help Topics bar's class, so the rule for when help can be shown
    // is kept in one place.
    return TWHelpTopicsBar::helpUnavailable();
}

TWQueryAboutBar::TWQueryAboutBar(QObject* parent) : TWQueryBar(parent)
{
    m_cCaption = QStringLiteral("\\<About ") + text(TWPublicObject(QStringLiteral("oApp")), u"cShortAppName")
        + QStringLiteral("...");
    m_cStatusBarText = QStringLiteral("Display information about this application");
    m_cPictureResource = QStringLiteral("_mst_about");
    m_cOnClickCommand = runFormCommand(QStringLiteral("About"));
}
QString TWQueryAboutBar::allowed()
{
    return formFileReason(QStringLiteral("About"));
}
