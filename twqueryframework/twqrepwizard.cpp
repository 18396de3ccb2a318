/*
 * Drives the main reports window from start to end. The constructor sets the defaults, Init takes
 * folders and the date format from the public object oApp, and Show sets the report filter, places
 * the window, imports shipped reports when there are none and finishes with Activate. User rights
 * come from oUser and the data source text from oConnection, all looked up by name at the time of
 * use. ReleaseMembers stops the application's event loop.
 */
#include "twqueryframework/twqrepwizard.h"

#include "libs/twapplic.h"
#include "twreports/twrengine.h"

#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/ui/menusystem.h"
#include "twcommon/twbase.h"
#include "twcommon/twvaluetext.h"
#include "twquery/twcondition.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>

using xb::Value;

TW_REGISTER_FORM(TWQRepWizard, "TWQFramework");

namespace {

QObject* obj(const Value& v) { return v.isObject() ? v.toObject() : nullptr; }

// A null object or a missing property gives empty text, so callers hand over looked-up objects
// without testing them first.
QString textOf(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

QString withSlash(QString folder)
{
    // An empty folder stays empty: a lone backslash would turn a relative file name into one at
    // the root of the drive.
    if (!folder.isEmpty() && !folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += u'\\';
    return folder;
}

} // namespace

TWQRepWizard::TWQRepWizard(QWidget* parent) : TWRWizard(parent)
{
    // The edition's engine when its library is there; the framework's
    // otherwise (TWRWizard falls back to it).
    m_cReportEngineClass = QStringLiteral("GoldMineReportEngine");
    m_cReportEngineLibrary = QStringLiteral("GoldMine");
    m_cQueryClass = QStringLiteral("TWQQueryEngine");
    m_cQueryClassLibrary = QStringLiteral("TWQFramework");
    m_lShowStatusBar = true;
    m_lShowStatusInPanel = true;
    m_lSortAlpha = true;
    m_lBackupReportsTable = true;
    m_lSelectFieldsByAliasCaption = true;
    m_cDefaultAliasForNewReport = QStringLiteral("Main");
    m_lAllowEditSQLSelect = true;
    // Exit ends the program. Escape does not press it, and leaving a control
    // through it validates that control first.
    cmdCancel->setText(QStringLiteral("E&xit"));
    TWSetAccessibleName(cmdCancel, QStringLiteral("Exit"));
    cmdCancel->m_lCancel = false;
    cmdCancel->m_lCancelButton = false;
    // actions() returns its list by value, so taking an action off the button does not disturb the
    // loop.
    for (QAction* a : cmdCancel->actions())
        if (a->shortcut() == QKeySequence(Qt::Key_Escape)) {
            cmdCancel->removeAction(a);
            delete a;
        }
}

bool TWQRepWizard::Init()
{
    // The base goes first; if it fails, none of the paths below are touched.
    if (!TWRWizard::Init())
        return false;
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (app) {
        m_cRegistryKey = textOf(app, u"cRegistryKey");
        const QString data = withSlash(textOf(app, u"cDataDir"));
        // The folder goes in front of the name already held, so this must run once per window:
        // with C:\Data, a table X.dbf becomes C:\Data\X.dbf.
        m_cReportsTable = data + m_cReportsTable;
        m_cReportsTableBackup = data + (m_cReportsTableBackup.isEmpty() ? QStringLiteral("Reports_Recover.dbf")
                                                                        : m_cReportsTableBackup);
        SetDateFormat(textOf(app, u"cDateFormat"));
    }
    // The number is the Qt major version compiled against, so a Qt 6 build looks for
    // TWResource6.dbf.
    m_cResourceFileName = QStringLiteral("TWResource%1.dbf").arg(QT_VERSION_MAJOR);
    return true;
}

void TWQRepWizard::SetDateFormat(const QString& tcFormat)
{
    // The window's own setting, for the dates it and its dialogs show and
    // take; the program's SET DATE, which reports print with, stays.
    const QString format = tcFormat.trimmed().toUpper();
    // Case and outer blanks do not matter, so " dmy " is taken as DMY. Other text, empty included,
    // is ignored and the earlier format stays.
    if (format == u"MDY" || format == u"DMY" || format == u"YMD" || format == u"SHORT")
        m_cDateFormat = format;
}

// Builds the filter from the data groups the engine's data object reports, then hands it to both
// the window and the engine. For groups Sales and HR the conditions joined by OR are: group is
// Sales, group is HR, group is empty, group is the localized "All". With no groups the filter is
// empty.
void TWQRepWizard::FilterReportsOnDataGroups(const Value& tlNoReloadTree)
{
    TWReportEngine* e = engine();
    QObject* data = e ? obj(e->m_oData) : nullptr;
    QStringList groups;
    if (data && xb::hasMethod(data, u"FillDataGroupArray")) {
        const xb::ArrayPtr list = xb::Array::make(1, 1);
        // The method fills the array and returns how many entries count; they are read from 1, and
        // blank ones are dropped.
        const int n = int(xb::callMethod(data, u"FillDataGroupArray", {Value(list)}).toInt());
        for (int i = 1; i <= n; ++i)
            if (const QString g = list->get(i).toString().trimmed(); !g.isEmpty())
                groups << g;
    }
    QString filter;
    if (!groups.isEmpty()) {
        // Each value a literal of the column's width.
        const auto padded = [](const QString& v) { return TWTextLiteral(v.leftJustified(60, u' ', true)); };
        // Names shorter than 60 are filled with blanks and longer ones cut, so both sides of ==
        // have the same length as PADR gives the column.
        QStringList parts;
        for (const QString& g : groups)
            parts << QStringLiteral("PADR(DATAGROUP, 60) == ") + padded(g);
        // Reports without a group, and those marked for all, pass beside the listed groups.
        parts << QStringLiteral("EMPTY(DATAGROUP)");
        parts << QStringLiteral("PADR(DATAGROUP, 60) == ") + padded(TWLocalizedText(QStringLiteral("STR_ALL"), QStringLiteral("All")));
        filter = u'(' + parts.join(QStringLiteral(" OR ")) + u')';
    }
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    const bool supervisor = users && xb::hasProperty(users, u"lSupervisor") && xb::getProperty(users, u"lSupervisor").toBool();
    // For a supervisor the same text is kept behind a leading "*"; without groups the filter is
    // then just "*".
    if (supervisor)
        filter = u'*' + filter;
    m_cReportFilter = filter;
    if (e) {
        e->m_cReportFilter = filter;
        e->SetReportFilter(); // applied when the reports table is open

    }
    // Show passes true, so there the filter is set without loading the tree at this point.
    if (!tlNoReloadTree.toBool())
        LoadTree();
}

int TWQRepWizard::importShippedReports(QStringList* failed)
{
    TWReportEngine* e = engine();
    QObject* import = obj(m_oImport);
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (!e || !import || !app)
        return 0;
    const QDir data(xb::resolvePath(withSlash(textOf(app, u"cDataDir"))));
    QString folder;
    // The folder name is compared without regard to case, so "Reports" is found too where the file
    // system tells case apart.
    for (const QString& sub : data.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (sub.compare(u"reports", Qt::CaseInsensitive) == 0)
            folder = data.filePath(sub);
    if (folder.isEmpty())
        return 0;
    int imported = 0;
    // Sorting by name gives the files a fixed import order.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& f : files) {
        if (f.suffix().compare(u"twq", Qt::CaseInsensitive) != 0)
            continue;
        if (xb::callMethod(import, u"Import", {Value(f.absoluteFilePath())}).toBool()) {
            ++imported;
            const QString name = textOf(import, u"cReportName");
            if (!name.isEmpty())
                e->SelectReport(name, true);
        } else if (failed) {
            // The message is read here because it is cleared below before the next file.
            failed->append(f.fileName() + QStringLiteral(": ") + textOf(import, u"cErrorMessage"));
        }
        // Cleared after each file, so that one file's error is not reported against another.
        if (xb::hasProperty(import, u"cErrorMessage"))
            xb::setProperty(import, u"cErrorMessage", Value(QString()));
    }
    // This also drops an error the engine held before the import began.
    e->m_cErrorMessage.clear();
    return imported;
}

void TWQRepWizard::Show(int tnStyle)
{
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    m_cUserName = textOf(users, u"cUserName");
    // The filter is in place before the base shows the window.
    FilterReportsOnDataGroups(Value(true));
    if (TWReportEngine* e = engine())
        if (QObject* data = obj(e->m_oData))
            m_cMetaDataFilter = textOf(data, u"cMetaDataFilter");
    m_cHelpFile = textOf(app, u"cHelpFile");
    // The window sits in front of the program's main window when that is
    // shown, placed in its client area until it has a place of its own.
    if (xb::ui::mainWindowExists() && xb::ui::mainWindow()->isVisible() && parentWidget() != xb::ui::mainWindow()) {
        QMainWindow* main = xb::ui::mainWindow();
        const Qt::WindowFlags flags = windowFlags();
        // Passing the flags keeps this a window of its own; setParent with the parent alone would
        // make it a child widget inside the main window. Once the parent is set, the test above
        // fails and later calls do not move the window again.
        setParent(main, flags);
        const QRect client = main->geometry();
        // Only the placement uses the bounded size; the window is not resized. A window of 800 by
        // 600 over a client area of 1000 by 700 at (100, 50) goes to (200, 100).
        const QSize size = this->size().boundedTo(client.size());
        move(client.x() + std::max(0, (client.width() - size.width()) / 2),
             client.y() + std::max(0, (client.height() - size.height()) / 2));
    }
    TWRWizard::Show(tnStyle);
    if (QObject* q = obj(m_oQuery)) {
        if (xb::hasProperty(q, u"lShowTables"))
            xb::setProperty(q, u"lShowTables", Value(true));
        if (xb::hasProperty(q, u"cSavedFilterTable")) {
            // Only the file name is kept; its folder is replaced by the data folder.
            const QString table = QFileInfo(textOf(q, u"cSavedFilterTable")).fileName();
            xb::setProperty(q, u"cSavedFilterTable", Value(withSlash(textOf(app, u"cDataDir")) + table));
        }
    }
    TWReportEngine* e = engine();
    if (e && app)
        e->m_cPath = textOf(app, u"cAppDir");
    // A first run: the shipped reports come in, without owner.
    QObject* reports = e ? obj(e->m_oReportCollection) : nullptr;
    // A missing collection counts as an empty one. The tree is loaded again only if at least one
    // file came in.
    if (e && (!reports || xb::getProperty(reports, u"Count").toInt() == 0)) {
        ShowStatus(Value(QStringLiteral("STR_IMPORTING_REPORTS")));
        QStringList failed;
        const int imported = importShippedReports(&failed);
        ShowStatus();
        if (imported > 0)
            LoadTree(Value(true));
        // A file that could not be taken in is said, not passed over.
        if (!failed.isEmpty() && !m_lQuiet)
            if (QObject* m = obj(m_oMessage))
                xb::callMethod(m, u"ErrorMessage",
                               {Value(TWLocalizedText(QStringLiteral("ERR_IMPORT_FAILED"),
                                                      QStringLiteral("These report files could not be imported:"))
                                      + u'\r' + failed.join(u'\r'))});
    }
    // Called directly, so that the user's rights and the status bar are brought up to date after
    // the import and its messages.
    Activate();
}

void TWQRepWizard::Activate()
{
    QObject* users = TWPublicObject(QStringLiteral("oUser"));
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (users && app && engine()) {
        const bool advanced = xb::hasProperty(users, u"lAdvanced") && xb::getProperty(users, u"lAdvanced").toBool();
        m_lAllowLayout = advanced;
        // Once false this stays false for the life of the window, while the layout right above
        // follows the user at each activation.
        m_lAllowEditSQLSelect = m_lAllowEditSQLSelect && advanced;
        if (oStatusBar) {
            ShowDataSource();
            ShowStatus();
        }
    }
    TWRWizard::Activate();
}

void TWQRepWizard::ShowDataSource(const Value& toStatusBar, const Value& tcDataSource)
{
    // The text passed in is ignored; what is shown is built from oConnection as "word:
    // description". Without that object the status bar is left as it is.
    Q_UNUSED(tcDataSource);
    QObject* manager = TWPublicObject(QStringLiteral("oConnection"));
    if (!manager)
        return;
    const QString word = TWProperCase(textOf(manager, u"cDataSourceDescription"));
    QString description;
    if (xb::hasMethod(manager, u"GetDataSourceDescription"))
        description = xb::callMethod(manager, u"GetDataSourceDescription", {Value(QString())}).toString();
    TWRWizard::ShowDataSource(toStatusBar, Value(word + QStringLiteral(": ") + description));
}

void TWQRepWizard::AfterAdvanceEdit()
{
    // The main window's logo is drawn again after the report designer.
    if (xb::ui::mainWindowExists())
        xb::ui::mainWindow()->update();
}

void TWQRepWizard::ReleaseMembers()
{
    // The base releases its members before the event loop is told to end. If oApp is not a
    // TWApplication, the cast gives null and no loop is ended.
    TWRWizard::ReleaseMembers();
    // Closing this window by any road ends the program's event loop.
    if (auto* app = qobject_cast<TWApplication*>(TWPublicObject(QStringLiteral("oApp"))))
        app->EndEvents();
}
