/*
 * Takes the application from its first settings to a running reports window and back down again.
 * Init and PostInit settle the registry keys and the two working folders, BeforeLogin publishes
 * the connection manager as oConnection, and BeforeShowMenu picks a data source, builds the
 * engines and prepares the hidden window. These steps depend on one another: the later ones read
 * folders, class names and the manager left behind by the earlier ones. A step that cannot go on
 * returns false, in most cases after handing a reason to failStart. ReleaseMembers undoes the work
 * and writes the version and data source the next start will read.
 */
#include "twqueryframework/twqapplication.h"
#include "twcommon/twmenuobjects.h"

#include "platform/os/paths.h"
#include "platform/table/tablepath.h"
#include "platform/runtime/object.h"
#include "platform/lang/interpreter.h"
#include "twcommon/twformfile.h"
#include "twcommon/twlogger.h"
#include "twcommon/twregistry.h"
#include "twcommon/twscripthost.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"
#include "twqueryframework/twqconnectionmgr.h"
#include "twqueryframework/twquser.h"
#include "twreports/twrengine.h"
#include "twreports/twrscriptguard.h"
#include "twreports/twrwizard.h"

#include <QDir>
#include <QFileInfo>

using xb::Value;

XB_REGISTER_CLASS(TWQApplication, "TWQFramework");

// These three members belong to the parent class, so they are assigned here; the product's own
// members get their defaults in the class declaration.
TWQApplication::TWQApplication(QObject* parent) : TWApplication(parent)
{
    m_cAppName = QStringLiteral("Tarnwell Query");
    m_cMenuClass = QStringLiteral("TWQueryMenu");
    m_cMenuLibrary = QStringLiteral("TWQueryMenu");
}

bool TWQApplication::Init(const Value& tcIniFile)
{
    // A numeric -1 in place of an ini file name asks for a bare object: the parent's Init still
    // runs, but the registry keys stay as they are.
    const bool bare = tcIniFile.isNumeric() && tcIniFile.toDouble() == -1;
    if (!TWApplication::Init(tcIniFile))
        return false;
    // U+00AE is the registered sign, so a key part such as "Tarnwell® Query" becomes "Tarnwell
    // Query". This has to follow the parent's Init and precede any registry access, or values
    // would be read under one key and written under another.
    if (!bare) {
        for (QString* key : {&m_cRegistryKey, &m_cOptionsKey, &m_cRegistrationKey})
            key->remove(QChar(0x00AE));
    }
    return true;
}

// The result lies beside the given folder, not inside it. "/opt/app" becomes "/opt/app/", then
// "/opt/app/../Tarnwell Query", and is returned as "/opt/Tarnwell Query/".
QString TWQApplication::GetDefaultCommonDir(const QString& tcDirectory)
{
    const QString d = tcDirectory.trimmed();
    if (d.isEmpty())
        return m_cAppDir;
    // Outside Windows, Qt does not treat a backslash as a separator and cleanPath could not
    // resolve the "..", so it stays in the text: "C:\App" gives "C:\App\..\Tarnwell Query\".
    if (d.contains(u'\\'))
        return folderText(d) + QStringLiteral("..\\Tarnwell Query\\");
    return folderText(QDir::cleanPath(folderText(d) + QStringLiteral("../Tarnwell Query")));
}

bool TWQApplication::NeedSetupWizard() const
{
    // The first letter decides, in either case, so "Y" and "yes" both ask for the setup. With no
    // stored value the fallback "N" means no setup.
    return registryText(m_cOptionsKey, QStringLiteral("NeedSetup"), QStringLiteral("N")).startsWith(u'Y', Qt::CaseInsensitive);
}

// True means that the dialog was shown, not that the user finished it. PostInit finds that out by
// looking at the folders again afterwards.
bool TWQApplication::RunSetupDialog()
{
    if (m_cSetupDialogClass.trimmed().isEmpty())
        return false;
    // The splash would stand over the dialog.
    TWReleaseSplash();
    const xb::ObjectRef dialog = xb::createObject(m_cSetupDialogClass, m_cSetupDialogLibrary);
    if (!dialog)
        return false;
    xb::callMethod(dialog.get(), u"Show", {Value(1)});
    // Show may end with the dialog gone or already marked as released, so the reference is tested
    // a second time and Release is called only on a dialog that is still there.
    if (dialog && !xb::getProperty(dialog.get(), u"lRelease").toBool())
        xb::callMethod(dialog.get(), u"Release");
    return true;
}

// Returns the folder without storing it; the callers pass it to SetTargetAppDir. An empty result
// stands alike for nobody to ask, no dialog, a cancelled dialog and a blank entry.
QString TWQApplication::askForTargetAppDir(const QString& start)
{
    if (!TWUserCanAnswer())
        return QString();
    // The splash would stand over the dialog.
    TWReleaseSplash();
    const xb::ObjectRef dialog =
        xb::createObject(QStringLiteral("TWQLocateTargetAppDir"), QStringLiteral("TWQFramework"), {Value(start)});
    if (!dialog)
        return QString();
    xb::callMethod(dialog.get(), u"Show", {Value(1)});
    // A dialog that released itself was cancelled.
    if (!dialog || xb::getProperty(dialog.get(), u"lRelease").toBool())
        return QString();
    // The folder is read before Release, since the dialog's properties cannot be relied on
    // afterwards.
    const QString located = xb::getProperty(dialog.get(), u"cDirectory").toString().trimmed();
    xb::callMethod(dialog.get(), u"Release");
    return located;
}

bool TWQApplication::LocateTargetAppDir()
{
    // The dialog opens on the folder in use. If nothing is located, that folder and its stored
    // option stay untouched.
    const QString located = askForTargetAppDir(m_cTargetAppDir);
    if (located.isEmpty())
        return false;
    SetTargetAppDir(Value(located));
    return true;
}

bool TWQApplication::PostInit()
{
    // Fills only folders that are still empty, so a folder set on the object before the start
    // takes precedence over the stored one.
    GetDirectoriesFromRegistry();
    // Evaluated afresh at each call, because the setup dialog can change the answer in between.
    // The common-files folder is required in any case, the target folder only while
    // m_lNeedTargetAppDir is set.
    const auto foldersMissing = [this] {
        return (m_lNeedTargetAppDir && m_cTargetAppDir.isEmpty()) || m_cDataDir.isEmpty();
    };
    // Somebody at a display sets the folders up in the setup dialog, which
    // stores them only when it is finished.
    const bool setupAsked = (foldersMissing() || NeedSetupWizard()) && TWUserCanAnswer();
    // When setup was asked for but its dialog could not be shown, neither branch runs: the start
    // goes on to the default folders below without opening the locate dialog.
    if (setupAsked && RunSetupDialog()) {
        // What the dialog stored reaches the members through the registry, so they are read again
        // before foldersMissing judges whether the setup was completed.
        GetDirectoriesFromRegistry();
        if (foldersMissing()) {
            // Nothing was stored: the next start asks again.
            const QString text = QStringLiteral("The setup was cancelled. ") + m_cShortAppName
                                 + QStringLiteral(" cannot start without the ") + QString(m_cTargetAppName).remove(QChar(0x00AE))
                                 + QStringLiteral(" program folder and the folder for its own files. Nothing has been "
                                                  "stored; start ")
                                 + m_cShortAppName + QStringLiteral(" again to set them up.");
            failStart(1, text);
            if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
                xb::callMethod(m, u"ErrorMessage", {Value(text), Value(m_cShortAppName)});
            return false;
        }
    } else if (!setupAsked && m_lNeedTargetAppDir && TWUserCanAnswer() && !ValidateTargetAppDir(m_cTargetAppDir)) {
        // The stored program folder is not the application's (moved or
        // uninstalled): only that folder is asked for.
        const QString located = askForTargetAppDir(QString());
        if (located.isEmpty()) {
            failStart(1, QStringLiteral("The ") + QString(m_cTargetAppName).remove(QChar(0x00AE))
                             + QStringLiteral(" program folder was not located."));
            return false;
        }
        // The second argument is left out here, so the located folder is also written to the
        // registry and the question does not come up again at the next start.
        SetTargetAppDir(Value(located));
    }
    // Nobody to ask: the folders the setup dialog would propose are taken
    // when they are there, and not stored.
    if (m_lNeedTargetAppDir && m_cTargetAppDir.isEmpty()) {
        // The base hook returns an empty text, so a folder is proposed only by an edition that
        // overrides it, and even then it must pass ValidateTargetAppDir.
        const QString target = GetDefaultTargetAppDir();
        if (!target.isEmpty() && ValidateTargetAppDir(target))
            SetTargetAppDir(Value(target), Value(true));
    }
    // Must come after the target folder is settled, because the proposal is derived from it. The
    // proposed folder has to exist already; the directory creation further down serves a folder
    // that has been set.
    if (m_cDataDir.isEmpty() && !m_cTargetAppDir.isEmpty()) {
        const QString common = GetDefaultCommonDir(m_cTargetAppDir);
        if (QFileInfo(xb::resolvePath(common)).isDir())
            SetCommonFilesDir(Value(common), Value(true));
    }
    // The parts are joined without a separator, so the registry key must itself end in a
    // backslash: "Software\Product\" gives "Software\Product\Data\". A data key set beforehand is
    // kept.
    if (m_cDataKey.isEmpty())
        m_cDataKey = m_cRegistryKey + QStringLiteral("Data\\");
    // A missing stored version reads as empty and so counts as new. ReleaseMembers stores the
    // current version at the end of a run, so the flag is true again at the next start if a run
    // ended before reaching that point.
    m_lNewVersion = registryText(m_cRegistryKey, QStringLiteral("Version")) != m_cVersion;
    // A folder the edition refuses (GoldMine's own) is not written to.
    if (!m_cDataDir.isEmpty() && !ValidateCommonDir(m_cDataDir)) {
        const QString text = (m_cInvalidCommonDirMessage.isEmpty()
                                  ? QStringLiteral("That folder cannot hold the program's data files.")
                                  : m_cInvalidCommonDirMessage)
                             + QStringLiteral(" The common-files folder is set to ") + m_cDataDir + u'.';
        failStart(1, text);
        if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
            xb::callMethod(m, u"ErrorMessage", {Value(text), Value(m_cShortAppName)});
        return false;
    }
    // The edition's check comes first, so a refused folder is never created. mkpath also creates
    // missing parent folders and is tried only when the folder does not exist.
    if (!m_cDataDir.isEmpty() && !QDir(xb::resolvePath(m_cDataDir)).exists()
        && !QDir().mkpath(xb::resolveForCreate(m_cDataDir))) {
        const QString text = m_cShortAppName + QStringLiteral(" is unable to create a directory for its files called ")
            + m_cDataDir
            + QStringLiteral(". This error is likely due to insufficient rights on the server. Please correct this "
                             "problem and run ")
            + m_cShortAppName + QStringLiteral(" again.");
        failStart(1, text); // the main program logs it
        if (QObject* m = TWPublicObject(QStringLiteral("oMessage")))
            xb::callMethod(m, u"ErrorMessage", {Value(text), Value(m_cShortAppName)});
        return false;
    }
    // These options need the whole word at the start: "yes" turns one on, while a lone "Y" does
    // not, unlike NeedSetup. Without a stored value aliases are off and the status panel is on.
    m_lAddAlias = registryText(m_cOptionsKey, QStringLiteral("AddAlias"), QStringLiteral("No"))
                      .startsWith(QLatin1String("Yes"), Qt::CaseInsensitive);
    m_lShowStatusInPanel = registryText(m_cOptionsKey, QStringLiteral("ShowStatus"), QStringLiteral("Yes"))
                               .startsWith(QLatin1String("Yes"), Qt::CaseInsensitive);
    m_cDateFormat = registryText(m_cOptionsKey, QStringLiteral("DateFormat"), QStringLiteral("SHORT"));
    // The loader is installed before the user procedures, so it is in place by the time any user
    // program text reaches the interpreter.
    InstallProgramLoader();
    LoadUserProcedures();
    return true;
}

namespace {
// Declared ahead of its definition because the loader below calls it. As a free function taking
// the folder as an argument, it can be used without an application object.
bool mayRunProgramFile(const QString& appDir, const QString& path, const QString& method);
} // namespace

void TWQApplication::InstallProgramLoader()
{
    // DO name IN file and SET PROCEDURE TO file in scripts: the file as
    // given (".prg" when it has no extension), else on the search path of
    // the program's files, and only when nobody else can change it.
    xb::lang::setProgramLoader([appDir = m_cAppDir](const QString& file) -> xb::lang::ProgramPtr {
        // "tools" is looked up as "tools.prg", while "tools.tqs" and "tools.v2" already have an
        // extension and are looked up as written.
        QString name = file.trimmed();
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".prg");
        const QString path = xb::findTableFile(name);
        const QString method = QStringLiteral("TWQApplication.LoadProgram");
        // A missing file and a refused one raise the same error code, so a script handles both
        // alike; only the message tells them apart. The error carries the name as the script wrote
        // it, the message shows it in lower case.
        if (path.isEmpty())
            throw xb::Error(xb::err::FileNotFound, file,
                            QStringLiteral("File '%1' does not exist.").arg(name.toLower()));
        if (!mayRunProgramFile(appDir, path, method))
            throw xb::Error(xb::err::FileNotFound, file,
                            QStringLiteral("File '%1' is not taken: others can change it.").arg(name.toLower()));
        // The origin is the path that was found, not the name in the script, so the text that was
        // checked and the text that is loaded come from the same place.
        return xb::lang::loadProgramFile(path, xb::lang::ScriptOrigin{path});
    });
}

namespace {

bool mayRunProgramFile(const QString& appDir, const QString& path, const QString& method)
{
    const auto log = xb::create<TWLogger>();
    log->setUpIn(appDir);
    // TWRefuseUnsafeScript answers with the reason for a refusal, and an empty text means the file
    // is accepted. Both outcomes go to the log under the caller's method name, so the log shows
    // which step wanted the file.
    if (const QString why = TWRefuseUnsafeScript(path, method); !why.isEmpty()) {
        log->LogMilestone(method + QStringLiteral(": Customisation script refused: ") + why);
        return false;
    }
    log->LogMilestone(method + QStringLiteral(": program file taken: ") + path);
    return true;
}

} // namespace

bool TWQApplication::MayRunProgramFile(const QString& path, const QString& method)
{
    return mayRunProgramFile(m_cAppDir, path, method);
}

void TWQApplication::LoadUserProcedures()
{
    if (m_cDataDir.isEmpty())
        return;
    // Every file named REPPROCS is listed; the program text among them is
    // the library. The interpreter keeps the parsed form of a file and
    // parses it again only when the file's date or size changed, so a
    // changed source is what is loaded, and an unchanged one is not parsed
    // twice.
    const QDir dir(xb::resolvePath(m_cDataDir));
    // Name filters in QDir ignore case unless told otherwise, so "repprocs.prg" is found as well.
    // Sorting by name makes the choice repeatable: between REPPROCS.prg and REPPROCS.tqs, the .prg
    // file comes first.
    const QStringList files = dir.entryList({QStringLiteral("REPPROCS"), QStringLiteral("REPPROCS.*")}, QDir::Files,
                                            QDir::Name);
    for (const QString& name : files) {
        const QString suffix = QFileInfo(name).suffix().toLower();
        if (suffix != u"prg" && suffix != u"tqs")
            continue;
        const QString path = dir.filePath(name);
        const QString method = QStringLiteral("TWQApplication.PostInit");
        // The first program text in the list settles the matter. If it is empty or refused the
        // search ends, and a REPPROCS.tqs behind it is not tried in its place.
        if (QFileInfo(path).size() == 0 || !MayRunProgramFile(path, method))
            return;
        try {
            // An error in the user's file is logged and the start continues without the library.
            // The scripts that need its procedures will then fail to find them.
            TWScriptHost::interpreter().addProcedureFile(
                xb::lang::loadProgramFile(path, xb::lang::ScriptOrigin{path}));
        } catch (const xb::Error& e) {
            TWLogNotice(method, QStringLiteral("The user procedure file ") + path
                                    + QStringLiteral(" could not be loaded: ") + e.message());
        }
        return;
    }
}

void TWQApplication::RunStartupScript()
{
    QString path;
    // The common-files folder is searched first, so one shared script takes precedence over a copy
    // in the program folder.
    for (const QString& folder : {m_cDataDir, m_cAppDir}) {
        if (!folder.isEmpty())
            path = xb::findFileNoCase(xb::resolvePath(folder), QStringLiteral("startup.tqs"));
        if (!path.isEmpty())
            break;
    }
    const QString method = QStringLiteral("TWQApplication.BeforeShowMenu");
    // An empty startup.tqs still counts as found. Placed in the common-files folder, it therefore
    // keeps the one in the program folder from running.
    if (path.isEmpty() || QFileInfo(path).size() == 0 || !MayRunProgramFile(path, method))
        return;
    try {
        TWScriptHost::interpreter().run(xb::lang::loadProgramFile(path, xb::lang::ScriptOrigin{path}));
    } catch (const xb::Error& e) {
        TWLogNotice(method, QStringLiteral("The start-up script ") + path + QStringLiteral(" failed: ") + e.message());
    } catch (const xb::lang::ScriptLimitExceeded& e) {
        TWLogNotice(method, QStringLiteral("The start-up script ") + path + QStringLiteral(" was stopped: ")
                                + e.message());
    }
}

// Safe to apply twice, because text that already ends in a separator comes back unchanged. An
// empty text stays empty, which the isEmpty tests on the folders depend on.
QString TWQApplication::folderText(const QString& directory)
{
    const QString d = directory.trimmed();
    if (d.isEmpty() || d.endsWith(u'/') || d.endsWith(u'\\'))
        return d;
    // A backslash or a colon in second place marks a Windows path: "C:" becomes "C:\", while
    // "/srv/common" becomes "/srv/common/". The length is tested first so that a one-letter text
    // is not read past its end.
    const bool windows = d.contains(u'\\') || (d.size() >= 2 && d[1] == u':');
    return d + (windows ? u'\\' : u'/');
}

void TWQApplication::SetTargetAppDir(const Value& tcDirectory, const Value& tlNoRegistry)
{
    setFolder(m_cTargetAppDir, QStringLiteral("TargetApp"), tcDirectory, tlNoRegistry.toBool());
}

void TWQApplication::SetCommonFilesDir(const Value& tcDirectory, const Value& tlNoRegistry)
{
    setFolder(m_cDataDir, QStringLiteral("CommonFiles"), tcDirectory, tlNoRegistry.toBool());
}

void TWQApplication::setFolder(QString& folder, const QString& optionName, const Value& directory, bool noRegistry)
{
    // Anything that is not text counts as empty, and an empty folder is ignored. This lets callers
    // pass on a missing registry value unchecked, but it also means a folder cannot be cleared
    // this way.
    const QString dir = directory.isText() ? directory.toString().trimmed() : QString();
    if (dir.isEmpty())
        return;
    folder = folderText(dir);
    if (!noRegistry)
        writeRegistryText(m_cOptionsKey, optionName, folder);
}

void TWQApplication::GetDirectoriesFromRegistry()
{
    // The text has just come from the registry, so the second argument keeps it from being written
    // straight back.
    if (m_lNeedTargetAppDir && m_cTargetAppDir.isEmpty())
        SetTargetAppDir(Value(registryText(m_cOptionsKey, QStringLiteral("TargetApp"))), Value(true));
    if (m_cDataDir.isEmpty())
        SetCommonFilesDir(Value(registryText(m_cOptionsKey, QStringLiteral("CommonFiles"))), Value(true));
}

QString TWQApplication::registryText(const QString& key, const QString& name, const QString& fallback) const
{
    TWRegistry registry;
    return registry.GetKey(Value(key), Value(name), Value(fallback));
}

void TWQApplication::writeRegistryText(const QString& key, const QString& name, const QString& value) const
{
    TWRegistry registry;
    registry.SetKey(Value(key), Value(name), Value(value));
}

// --- start-up steps -------------------------------------------------------------

namespace {

QObject* publicObject(const char* name) { return TWPublicObject(QString::fromLatin1(name)); }

// A null object and a missing property both give an empty text, so the result of publicObject can
// be passed in without a test of its own.
QString textOf(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

void showError(const QString& text)
{
    if (QObject* m = publicObject("oMessage"))
        xb::callMethod(m, u"ErrorMessage", {Value(text)});
}

// The row of the start-up parameter whose name is the word (without case),
// 0 when there is none.
int parameterRow(const xb::ArrayPtr& a, const QString& word)
{
    if (!a || !a->isTwoDimensional())
        return 0;
    // Rows count from 1, which leaves 0 free to mean "not found". When a word is given twice, the
    // first row wins.
    for (int r = 1; r <= a->rows(); ++r)
        if (a->get(r, 1).toString().trimmed().compare(word, Qt::CaseInsensitive) == 0)
            return r;
    return 0;
}

// An absent parameter and one with an empty value look the same here; hasParameter tells them
// apart. A row number above 0 also proves that the array exists, so it can be used without another
// test.
QString parameterValue(const QString& word)
{
    const xb::ArrayPtr a = TWPublic(QStringLiteral("paParameters")).toArray();
    const int r = parameterRow(a, word);
    return r ? a->get(r, 2).toString() : QString();
}

bool hasParameter(const QString& word)
{
    return parameterRow(TWPublic(QStringLiteral("paParameters")).toArray(), word) > 0;
}

} // namespace

bool TWQApplication::BeforeLogin()
{
    // An edition that names no connection manager class has no sources to check, and its login
    // simply goes ahead.
    if (m_cConnectionMgrClass.trimmed().isEmpty())
        return true;
    // One made before (by whoever drives the start) is the one used.
    QObject* m = publicObject("oConnection");
    if (!m) {
        const xb::ObjectRef manager = xb::createObject(m_cConnectionMgrClass, m_cConnectionMgrLibrary);
        if (!manager)
            return false;
        manager->setObjectName(QStringLiteral("oConnection"));
        // Published under this name because BeforeShowMenu, SelectDataSource and ReleaseMembers
        // look the manager up again instead of keeping a pointer to it.
        TWSetPublic(QStringLiteral("oConnection"), Value(manager));
        m = manager.get();
    }
    if (xb::getProperty(m, u"lHaveDataSources").toBool())
        return true;
    if (!xb::getProperty(m, u"lDisplayError").toBool())
        return false;
    // The description must be in the singular, since the message adds the "s": "database" gives
    // "There are no databases available for querying."
    const QString description = textOf(m, u"cDataSourceDescription");
    const QString reason = textOf(m, u"cErrorMessage");
    // The setup dialog that would follow comes with the windows; the main
    // program logs the reason for a run nobody watches.
    const QString text = QStringLiteral("There are no ") + description + QStringLiteral("s available for querying. ")
        + (reason.isEmpty() ? QString() : reason + u' ');
    failStart(1, text.trimmed());
    showError(text);
    return false;
}

bool TWQApplication::BeforeShowMenu()
{
    // The error object gets the key only now, long after Init removed the registered sign from it,
    // so both use the same spelling.
    if (QObject* error = publicObject("oError"); error && xb::hasProperty(error, u"cRegistryKey"))
        xb::setProperty(error, u"cRegistryKey", Value(m_cRegistrationKey));
    // Runs before the source is chosen and the engines are created, so settings that the script
    // changes on this object are still seen by the steps below.
    RunStartupScript();
    bool ok = true;
    QObject* manager = publicObject("oConnection");
    if (m_lODBC && manager) {
        QString source;
        // The order of preference is the DATABASE start-up parameter, then the source the manager
        // already has, then the one stored when an earlier run ended.
        if (hasParameter(QStringLiteral("DATABASE")))
            source = xb::callMethod(manager, u"GetDataSourceFromName", {Value(parameterValue(QStringLiteral("DATABASE")))})
                         .toString();
        else if (!textOf(manager, u"cDataSource").isEmpty())
            source = textOf(manager, u"cDataSource");
        else
            source = registryText(m_cDataKey.isEmpty() ? m_cRegistryKey + QStringLiteral("Data\\") : m_cDataKey,
                                  QStringLiteral("DataSource"));
        // A run nobody watches cannot be offered the choice: a name that
        // matches none, or no choice among several, is the caller's to mend.
        const bool unattended = hasParameter(QStringLiteral("REPORT")) || hasParameter(QStringLiteral("REPORT1"));
        const auto* m = qobject_cast<TWQConnectionMgr*>(manager);
        // The check matters only when there are several sources to choose from. It comes before
        // SelectDataSource, so an unattended run stops here with a list of valid names.
        if (unattended && m && xb::getProperty(manager, u"lHaveMultipleDataSources").toBool()
            && !xb::callMethod(manager, u"VerifyDataSource", {Value(source)}).toBool()) {
            const QString description = m->m_cDataSourceDescription;
            const QString list = QStringLiteral(" The ") + description + QStringLiteral("s are: ")
                                 + m->dataSourceNames().join(QStringLiteral(", ")) + u'.';
            failStart(2, hasParameter(QStringLiteral("DATABASE"))
                             ? QStringLiteral("There is no ") + description + QStringLiteral(" named \"")
                                   + parameterValue(QStringLiteral("DATABASE")).trimmed() + QStringLiteral("\".") + list
                             : QStringLiteral("No ") + description
                                   + QStringLiteral(" was chosen: name one with the start-up parameter DATABASE.")
                                   + list);
            return false;
        }
        ok = xb::callMethod(manager, u"SelectDataSource", {Value(source)}).toBool();
        // The second chance is for a selection that failed without a reason. If the manager gave
        // an error message, that message is reported and nothing more is tried.
        if (!ok && textOf(manager, u"cErrorMessage").isEmpty())
            ok = HandleNoConnectionAtStart();
        if (!ok) {
            // Read again because HandleNoConnectionAtStart may have tried another selection and
            // left a message of its own.
            const QString reason = textOf(manager, u"cErrorMessage");
            const QString text = reason.isEmpty() ? QStringLiteral("No ") + textOf(manager, u"cDataSourceDescription")
                                                        + QStringLiteral(" could be opened.")
                                                  : reason;
            // The main program logs it and tells the caller.
            failStart(1, text);
        }
    }
    // Must precede the window, which is handed the query object, the metadata names and the report
    // engine created here.
    if (ok)
        ok = SetupData();
    if (ok && !m_oWizardForm.isObject()) {
        const xb::ObjectRef window = xb::createObject(m_cWizardFormClass, m_cWizardFormLibrary);
        // The configured class has to be a TWRWizard, because its members are set directly below
        // rather than by property name.
        auto* w = qobject_cast<TWRWizard*>(window.get());
        if (!w)
            return false;
        w->setObjectName(QStringLiteral("oWizardForm"));
        m_oWizardForm = Value(window);
        w->m_lShowStatusInPanel = m_lShowStatusInPanel;
        w->m_cDefaultDataEngineClass = m_cDataEngineClass;
        w->m_cDefaultDataEngineLibrary = m_cDataEngineLibrary;
        w->m_cQueryClass = m_cQueryClass;
        w->m_cQueryClassLibrary = m_cQueryLibrary;
        QObject* data = m_oData.toObject();
        w->m_oQuery = data ? xb::getProperty(data, u"oQuery") : Value::null();
        w->m_cMetaDataTable = textOf(data, u"cMetaDataTable");
        w->m_cMetaDataFilter = textOf(data, u"cMetaDataFilter");
        w->m_oReportEngine = m_oReportEngine;
        w->m_cUserName = textOf(publicObject("oUser"), u"cUserName");
        // The tables of the window live in the common-files folder.
        if (!m_cDataDir.isEmpty()) {
            // Plain joining works because folderText left a separator at the end: "C:\Data\" gives
            // "C:\Data\Reports.dbf".
            w->m_cReportsTable = m_cDataDir + QStringLiteral("Reports.dbf");
            // Its output rows name the writer classes: never one from the
            // current folder.
            QString wizards = xb::findFileNoCase(xb::resolvePath(m_cDataDir), QStringLiteral("TWRWizard.dbf"));
            if (wizards.isEmpty())
                wizards = xb::findProgramTable(QStringLiteral("TWRWizard.dbf"));
            // If no copy exists anywhere, the full path in the common-files folder is still used,
            // so the table name never goes out without a folder.
            w->m_cWizardsTable = wizards.isEmpty() ? m_cDataDir + QStringLiteral("TWRWizard.dbf") : wizards;
        }
        // Selects the current source once more through this class. The name does not change, so
        // nothing is cleared, but the data engine, which did not exist at the first selection, now
        // receives it.
        if (m_lODBC && manager)
            ok = SelectDataSource(Value(textOf(manager, u"cDataSource")));
    }
    return ok;
}

// The data engine is created first because the report engine is given a reference to it. A class
// that cannot be created leaves null in its member, and the method still returns true, so users of
// either member must test it.
bool TWQApplication::SetupData()
{
    const xb::ObjectRef data = xb::createObject(m_cDataEngineClass, m_cDataEngineLibrary);
    m_oData = data ? Value(data) : Value::null();
    if (QObject* d = data.get()) {
        xb::setProperty(d, u"cQueryClass", Value(m_cQueryClass));
        xb::setProperty(d, u"cQueryClassLibrary", Value(m_cQueryLibrary));
        xb::setProperty(d, u"lAddAlias", Value(m_lAddAlias));
    }
    const xb::ObjectRef report = xb::createObject(m_cReportEngineClass, m_cReportEngineLibrary);
    m_oReportEngine = report ? Value(report) : Value::null();
    if (auto* e = qobject_cast<TWReportEngine*>(report.get())) {
        e->m_oData = m_oData;
        e->m_cDataEngineClass = m_cDataEngineClass;
        e->m_cDataEngineLibrary = m_cDataEngineLibrary;
        // A table with one row: the engine in column 1 and its class name in capitals in column 2,
        // for example "TWDATAENGINE".
        e->m_aDataEngines = xb::Array::make(1, 2);
        e->m_aDataEngines->set(1, 1, m_oData);
        e->m_aDataEngines->set(1, 2, Value(m_cDataEngineClass.toUpper()));
        e->m_cSenderEmail = registryText(m_cRegistrationKey, QStringLiteral("Email"));
        e->m_cSenderName = registryText(m_cRegistrationKey, QStringLiteral("Contact"));
        e->m_cMailServer = registryText(m_cRegistrationKey, QStringLiteral("MailServer"));
        e->m_cMailUser = registryText(m_cRegistrationKey, QStringLiteral("EmailUser"));
        e->m_lUseMAPI = registryText(m_cRegistrationKey, QStringLiteral("UseMAPI"), QStringLiteral("No"))
                            .startsWith(QLatin1String("Yes"), Qt::CaseInsensitive);
        const QString stored = registryText(m_cRegistrationKey, QStringLiteral("EmailPassword"));
        // Decrypted only when something is stored; otherwise the engine keeps whatever password it
        // was created with.
        if (!stored.isEmpty())
            e->m_cPassword = TWDecrypt(stored, TWQMailPasswordKey());
    }
    // Comes last, so the data engine sets up its environment with the query class and alias option
    // already in place and the report engine connected to it.
    if (QObject* d = data.get(); d && xb::hasMethod(d, u"SetupDataEnvironment"))
        xb::callMethod(d, u"SetupDataEnvironment");
    return true;
}

bool TWQApplication::SelectDataSource(const Value& tcDataSource)
{
    QObject* manager = publicObject("oConnection");
    if (!manager)
        return false;
    QObject* data = m_oData.toObject();
    // The manager's own choice before and after: the data engine names its
    // sources after the dictionary ("GoldMine"), never as the manager does,
    // so its name would differ every time and throw away the dictionary
    // just built (and the saved copy of it) at every start.
    const QString previous = textOf(manager, u"cDataSource");
    const bool ok = xb::callMethod(manager, u"SelectDataSource", {tcDataSource}).toBool();
    if (ok) {
        const QString now = textOf(manager, u"cDataSource");
        // A first selection has nothing to discard, and choosing "Sales" again while "Sales" is
        // open changes nothing. Going from "Sales" to "Archive" clears the engine and the window,
        // then reads the data groups before the report list is filtered on them.
        if (data && !previous.isEmpty() && previous != now) {
            xb::tryCallMethod(data, u"ClearDataEnvironment", {});
            if (QObject* w = m_oWizardForm.toObject())
                xb::tryCallMethod(w, u"ClearDataEnvironment", {});
            xb::tryCallMethod(data, u"GetDataGroups", {});
            if (QObject* w = m_oWizardForm.toObject())
                xb::tryCallMethod(w, u"FilterReportsOnDataGroups", {});
        }
        if (data && xb::hasProperty(data, u"cDataSource"))
            xb::setProperty(data, u"cDataSource", Value(now));
        return true;
    }
    // Goes back to the source that was open before. The method still returns false, so the caller
    // knows the requested source was not taken.
    if (!previous.isEmpty())
        xb::callMethod(manager, u"SelectDataSource", {Value(previous)});
    return false;
}

bool TWQApplication::HandleNoConnectionAtStart()
{
    QObject* manager = publicObject("oConnection");
    if (!manager)
        return false;
    // With a manager form configured, a selection without a name follows even when nobody could be
    // shown the form, so the manager has the final say.
    if (const QString form = m_cDBManagerForm.trimmed(); !form.isEmpty()) {
        // The user sets the data sources up, then chooses among them.
        if (TWUserCanAnswer())
            TWRunFormFile(form);
        return xb::callMethod(manager, u"SelectDataSource").toBool();
    }
    // Without such a form a second attempt makes sense only when there are several sources; with a
    // single one it would repeat the selection that just failed.
    if (xb::getProperty(manager, u"lHaveMultipleDataSources").toBool())
        return xb::callMethod(manager, u"SelectDataSource").toBool();
    return false;
}

bool TWQApplication::ScheduleReport(const Value& tcReportName)
{
    QString report = tcReportName.isText() ? tcReportName.toString().trimmed() : QString();
    // The active form is asked before the reports window, and the first name that is not blank
    // ends the search. A name passed by the caller means neither is asked.
    for (QObject* form : std::initializer_list<QObject*>{TWActiveForm(), m_oWizardForm.toObject()})
        if (report.isEmpty() && form)
            report = xb::getProperty(form, u"cReportName").toString().trimmed();
    if (report.isEmpty())
        return false;
    const xb::ObjectRef wizard = xb::createObject(QStringLiteral("TWQScheduleWizard"), QStringLiteral("TWQSchedule"),
                                                  {Value(report)});
    if (!wizard)
        return false;
    xb::callMethod(wizard.get(), u"Show", {Value(1)});
    return true;
}

QString TWQApplication::ShowStatus(const Value& tcMessage)
{
    if (QObject* w = m_oWizardForm.toObject()) {
        // The wizard is used only if it has a ShowStatus method. Its answer, or the window's, is
        // returned to the caller, whereas the transient message below always returns an empty
        // text.
        if (QObject* wizard = xb::getProperty(w, u"oNewWizard").toObject(); wizard && xb::hasMethod(wizard, u"ShowStatus"))
            return xb::callMethod(wizard, u"ShowStatus", {tcMessage}).toString();
        return xb::callMethod(w, u"ShowStatus", {tcMessage}).toString();
    }
    const QString message = tcMessage.isText() ? tcMessage.toString() : QString();
    // An empty message takes down the one on display; a value that is not text has the same
    // effect.
    if (message.isEmpty())
        TWClearTransientMessage();
    else
        TWShowTransientMessage(message);
    return QString();
}

bool TWQApplication::BeforeReadEvents()
{
    // Without a user name nobody is logged in, and the run ends before the event loop starts.
    if (textOf(publicObject("oUser"), u"cUserName").trimmed().isEmpty())
        return false;
    // The reports window opens where somebody can use it; it or the main
    // window with its menu keeps the run going.
    auto* w = qobject_cast<QWidget*>(m_oWizardForm.toObject());
    if (w && TWUserCanAnswer())
        xb::callMethod(w, u"Show");
    // Visibility is tested after Show rather than assumed, because an event loop with no window on
    // screen would give the user no way to end it.
    return (w && w->isVisible()) || mainWindowShown();
}

void TWQApplication::ReleaseMembers()
{
    // Both values are written while the published registry object still exists; without it the
    // shutdown skips them and goes on.
    if (publicObject("oRegistry")) {
        writeRegistryText(m_cRegistryKey, QStringLiteral("Version"), m_cVersion);
        // The data source an unattended run used (database=NAME of a
        // scheduled job) is that run's only, never every later run's.
        const bool unattended = hasParameter(QStringLiteral("REPORT")) || hasParameter(QStringLiteral("REPORT1"));
        if (QObject* manager = publicObject("oConnection");
            manager && !unattended && !textOf(manager, u"cDataSource").isEmpty())
            writeRegistryText(m_cDataKey.isEmpty() ? m_cRegistryKey + QStringLiteral("Data\\") : m_cDataKey,
                              QStringLiteral("DataSource"), textOf(manager, u"cDataSource"));
    }
    // Users go before what they use: the window holds the report engine and the query, and the
    // report engine holds the data engine. The manager follows, and the parent's members come
    // last.
    if (QObject* w = m_oWizardForm.toObject())
        xb::tryCallMethod(w, u"Release", {});
    m_oWizardForm = Value::null();
    if (QObject* e = m_oReportEngine.toObject())
        xb::tryCallMethod(e, u"Release", {});
    m_oReportEngine = Value::null();
    if (QObject* d = m_oData.toObject())
        xb::tryCallMethod(d, u"Release", {});
    m_oData = Value::null();
    if (QObject* manager = publicObject("oConnection"))
        xb::tryCallMethod(manager, u"Release", {});
    TWReleasePublic(QStringLiteral("oConnection"));
    TWApplication::ReleaseMembers();
}
