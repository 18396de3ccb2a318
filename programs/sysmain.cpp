/*
 * Takes the program from its command-line words to its exit status. SYSMAIN makes one TWSysMain,
 * calls run, and turns an exception that escapes into a message, a log notice and status 1. run
 * builds the shared objects step by step and publishes them by name; maintain, closing and the
 * static exitApp find them again through those names, so an object must be published before a step
 * that looks it up. An early stop and a normal end both pass through closing, which puts back the
 * table search path and releases the public objects in a fixed order. The application, error and
 * user classes are chosen by name at run time, so the helpers at the top reach them by property
 * and method name, or through TWApplication where the object is one.
 */
#include "programs/sysmain.h"

#include "libs/twapplic.h"
#include "libs/twerrormgr.h"
#include "libs/twuser.h"
#include "platform/lang/settings.h"
#include "platform/os/paths.h"
#include "platform/lang/functions.h"
#include "platform/os/registry.h"
#include "platform/runtime/object.h"
#include "platform/schedule/schedagent.h"
#include "platform/table/database.h"
#include "platform/table/tablepath.h"
#include "programs/tablemaintenance.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

using xb::Value;

namespace {

// The order closing releases these objects in, which is not the order run makes them in. The error
// manager comes last, so it is still public while the other five go.
const QStringList releaseOrder = {QStringLiteral("oMeta"), QStringLiteral("oUser"),    QStringLiteral("oApp"),
                                  QStringLiteral("oUtility"), QStringLiteral("oMessage"), QStringLiteral("oError")};

// A null object and a missing property both give an empty text, so callers can chain this without
// checks but cannot tell "not there" from "empty".
QString text(QObject* o, const char16_t* name)
{
    return o && xb::hasProperty(o, name) ? xb::getProperty(o, name).toString() : QString();
}

// A null object or a property the class does not have is passed over without a word, so an
// edition's class need not have all the properties run sets.
void set(QObject* o, const char16_t* name, const Value& v)
{
    if (o && xb::hasProperty(o, name))
        xb::setProperty(o, name, v);
}

// False when the object is null or the call by name does not succeed; otherwise the method's own
// answer where it is a logical.
bool call(QObject* o, const char16_t* name, const QList<Value>& args = {})
{
    Value r;
    if (!o || !xb::tryCallMethod(o, name, args, &r))
        return false;
    // A method that returns something other than a logical counts as done: a result of 0 or an
    // empty text still gives true, and only a logical .F. gives false.
    return r.isLogical() ? r.toBool() : true;
}

// A step of the application object: its own virtual when it is of the
// framework's application class, else the method of that name.
bool appStep(QObject* app, bool (TWApplication::*step)(), const char16_t* name)
{
    if (auto* a = qobject_cast<TWApplication*>(app))
        return (a->*step)();
    return call(app, name);
}

// The overload for steps without a result; the type of the member pointer picks it. The
// framework's class always gives true here, while the call by name can still give false when it
// fails.
bool appStep(QObject* app, void (TWApplication::*step)(), const char16_t* name)
{
    if (auto* a = qobject_cast<TWApplication*>(app)) {
        (a->*step)();
        return true;
    }
    return call(app, name);
}

// The action is either the whole parameter array (a report run) or the text of the user's start-up
// function. In run, false means that the program is to end instead of going on to the menu.
bool appExecute(QObject* app, const Value& action)
{
    if (auto* a = qobject_cast<TWApplication*>(app))
        return a->Execute(action);
    return call(app, u"Execute", {action});
}

// What a report run named on the command line left as the exit status.
int exitStatus(QObject* app)
{
    if (auto* a = qobject_cast<TWApplication*>(app))
        return a->m_nExitStatus;
    // An object without the property, or no object at all, counts as status 0.
    return app && xb::hasProperty(app, u"nExitStatus") ? xb::getProperty(app, u"nExitStatus").toInt() : 0;
}

// The roles live in a function-local static, which is built on the first call. An edition's
// library can therefore set them while it is being loaded, whatever order the static objects of
// other files are built in.
TWEditionRoles& editionRoles()
{
    static TWEditionRoles roles;
    return roles;
}

// Writes only while a LOG.TXT stands in the same folder; without it the line is dropped. A file
// that cannot be opened is passed over too, so the diagnostics never stop the maintenance.
void appendDiagnostic(const QString& folder, const QString& line)
{
    if (!QFileInfo(xb::withTrailingSlash(folder) + QStringLiteral("LOG.TXT")).isFile())
        return;
    QFile f(xb::withTrailingSlash(folder) + QStringLiteral("DIAGNOSTIC.TXT"));
    // Must be asked before the open, because opening for append creates the file. The permissions
    // are then set only on a new file, and ones changed later by hand stay.
    const bool fresh = !f.exists();
    if (!f.open(QIODevice::Append))
        return;
    if (fresh)
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    f.write((line + QStringLiteral("\r\n")).toUtf8());
}

// EXIT_APP as a routine of the language (the File pad's Exit runs
// "do EXIT_APP"); an argument of .T. is the system's shutdown request.
const xb::lang::FunctionRegistrar exitAppRoutine(
    "EXIT_APP", 0, 1,
    [](xb::lang::Env&, const xb::lang::Args& a) {
        // No argument, or one that is not a logical, counts as .F., an ordinary exit request.
        return Value(TWSysMain::exitApp(a.size() > 0 && a[0].isLogical() && a[0].toBool()));
    },
    xb::lang::ProgramOnly);

} // namespace

// TWSysMainClasses copies the roles when it is built, so this has to run before the TWSysMain is
// made; a later call does not change one that already exists.
void TWSetEditionRoles(const TWEditionRoles& roles)
{
    editionRoles() = roles;
}

// Returns a reference to the shared roles, not a copy: a later TWSetEditionRoles shows through it.
const TWEditionRoles& TWCurrentEditionRoles()
{
    return editionRoles();
}

// The name is recorded even when the value is null, as with oMenu or an application that refused
// to start. createdObjects() therefore lists the names published, not the objects that exist.
void TWSysMain::makePublic(const QString& name, const Value& object)
{
    TWSetPublic(name, object);
    m_created.append(name);
}

// reason is what endReason() reports, cause is what the caller gets to read. The two can differ: a
// bad parameter ends with the reason "PARAMETERS" and a whole sentence as its cause.
int TWSysMain::endAfter(bool postInitDone, const QString& reason, int status, const QString& cause)
{
    noteEnd(reason, cause);
    closing(postInitDone);
    m_endReason = reason;
    return status;
}

void TWSysMain::noteEnd(const QString& reason, const QString& cause)
{
    // A run that names a report is unattended: why it never ran goes to the
    // error log and to the caller, in the words of the step that stopped.
    if (!m_parameters.namesReport() && cause.isEmpty())
        return;
    // With no cause the step's name has to do: a report run stopped by PostInit says "The report
    // was not run: the start stopped at PostInit". An attended run without a cause has already
    // returned above.
    QString text = cause.isEmpty() ? QStringLiteral("The report was not run: the start stopped at ") + reason : cause;
    static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
    // Folds the text to a single line, so that one stop is one line on stderr however the message
    // was laid out for a window.
    text = text.replace(breaks, QStringLiteral(" ")).simplified();
    TWLogNotice(QStringLiteral("SYSMAIN"), text);
    QTextStream(stderr) << text << "\n";
}

// The application's own cStartError comes first, with its exit status raised to at least 1: 0
// becomes 1, 3 stays 3, so a stopped start never looks like success. Without it the cause is
// other's cErrorMessage and the status 1; a null other leaves the cause empty.
int TWSysMain::endAfterStep(const QString& step, bool postInitDone, QObject* app, QObject* other)
{
    const QString words = text(app, u"cStartError");
    if (!words.isEmpty())
        return endAfter(postInitDone, step, qMax(1, exitStatus(app)), words);
    return endAfter(postInitDone, step, 1, text(other, u"cErrorMessage"));
}

int TWSysMain::end(const QString& reason)
{
    m_endReason = reason;
    return 1;
}

int SYSMAIN(const QStringList& words)
{
    // Working copies left by runs that died go before this run makes its own.
    xb::removeDeadRunFolders();
    // Declared outside the try block, so it outlives an exception and the handler below can still
    // call its closing. The settings scope and the quiet presenter inside run have been undone by
    // then.
    TWSysMain main;
    // No error ends the program through the C++ runtime: one that nothing
    // answered becomes its message, an entry in the error log and status 1.
    QString text;
    try {
        return main.run(words);
    } catch (const xb::Error& e) {
        // An error without a message gets the standard text for its number. Its parameter is added
        // in brackets only when the text does not already contain it.
        text = e.message().isEmpty() ? xb::errorMessageText(e.number()) : e.message();
        if (!e.parameter().isEmpty() && !text.contains(e.parameter()))
            text += QStringLiteral(" (") + e.parameter() + u')';
    } catch (const std::exception& e) {
        text = QString::fromLocal8Bit(e.what());
    } catch (...) {
    }
    // Reached with an empty text after an exception of an unknown type, or one that carried no
    // words.
    if (text.isEmpty())
        text = QStringLiteral("An unexpected error has occurred.");
    // The log and the closing each have their own try block, so a failure in one does not keep the
    // steps after it from running.
    try {
        TWLogNotice(QStringLiteral("SYSMAIN"), text);
    } catch (...) {
    }
    TWReportUnanswered(text, TWMainWindowCaption());
    try {
        main.closing(true);
    } catch (...) {
    }
    return 1;
}

// True means the event loop was told to end, not that the program has closed: run carries on after
// ReadEvents returns and does the closing itself.
bool TWSysMain::exitApp(bool tlShutdown)
{
    auto* app = qobject_cast<TWApplication*>(TWPublicObject(QStringLiteral("oApp")));
    QObject* error = TWPublicObject(QStringLiteral("oError"));
    // lQuit on the error manager lets the request through even when the event loop is not running,
    // and also skips the question below.
    const bool quit = error && xb::hasProperty(error, u"lQuit") && xb::getProperty(error, u"lQuit").toBool();
    // Requests made while start-up still runs are ignored.
    if (!app || (!app->isReadingEvents() && !quit))
        return false;
    // Only a shutdown request is put to the user, and only a yes lets it go on. Without an
    // oMessage there is nobody to ask with, and the exit goes ahead.
    if (tlShutdown && error && !quit) {
        if (QObject* m = TWPublicObject(QStringLiteral("oMessage"))) {
            const Value yes = xb::callMethod(m, u"YesNo", {Value(QStringLiteral("MSG_WANT_TO_QUIT")), Value(false)});
            if (!yes.toBool())
                return false;
        }
    }
    app->EndEvents();
    return true;
}

// True also when there was nothing to do: no ACTION and no update wanted at start-up, or no
// application of the framework's class. error is filled even after a step that succeeded, so it
// means something only when the result is false.
bool TWSysMain::maintain(QObject* appObject, QString* error)
{
    auto* app = qobject_cast<TWApplication*>(appObject);
    // run hangs the table maintenance under oMeta as a child object; this is how it is found
    // again.
    auto* tdt = qobject_cast<TWTableMaintenance*>(TWPublicObject(QStringLiteral("oMeta")) ? TWPublicObject(QStringLiteral("oMeta"))->findChild<TWTableMaintenance*>() : nullptr);
    const bool exact = m_parameters.hasExact(QStringLiteral("ACTION"));
    if (!app || !tdt || !(exact || app->m_lNeedUpdateAtStartup))
        return true;
    tdt->m_lQuiet = true;
    const QString action = m_parameters.exactValue(QStringLiteral("ACTION")).toUpper();
    bool ok = true;
    bool ran = false;
    // The steps are looked for inside the text, so one ACTION can ask for several:
    // "REINDEX,REPAIR" runs both, in the order of the code and not of the words.
    if (action.contains(QStringLiteral("REINDEX"))) {
        TWShowTransientMessage(QStringLiteral("Reindexing data tables..."));
        m_steps.append(QStringLiteral("REINDEX"));
        ok = tdt->Reindex(QStringLiteral("ALL!ALL"));
        *error = QStringLiteral("The data tables cannot be reindexed.");
        ran = true;
    }
    const bool update = action.contains(QStringLiteral("UPDATE"));
    // Without UPDATE in the ACTION the update still runs when the application wants the check at
    // start-up and NeedUpdate finds something to do. The ACTION wins in the choice of wording.
    if (update || (app->m_lNeedUpdateAtStartup && tdt->NeedUpdate(QStringLiteral("ALL!ALL")))) {
        TWShowTransientMessage(update ? QStringLiteral("Updating data tables...")
                                      : QStringLiteral("Checking data structures..."));
        m_steps.append(QStringLiteral("UPDATE"));
        QString last;
        ok = true;
        // Goes table by table instead of "ALL!ALL", so that each table gets its own diagnostic
        // line and the one that failed can be named.
        for (const QString& table : tdt->tableNames()) {
            last = table;
            ok = tdt->Update(table);
            QString line = QStringLiteral("Updating ") + table + QStringLiteral(": ");
            if (ok && tdt->m_cToDo.isEmpty())
                line += QStringLiteral("no update needed");
            else
                line += tdt->m_cToDo + QStringLiteral(": ") + (ok ? QStringLiteral("succeeded") : tdt->m_cErrorText);
            appendDiagnostic(app->m_cAppDir, line);
            // The first failure ends the loop: the tables after it stay untouched, and last holds
            // the one that failed.
            if (!ok)
                break;
        }
        *error = update ? QStringLiteral("The data tables cannot be updated.")
                        : QStringLiteral("The data structures must be updated but ") + QString(last).remove(u'!')
                              + QStringLiteral(" could not be updated. Please contact your System Administrator.");
        ran = true;
    }
    if (action.contains(QStringLiteral("REPAIR"))) {
        TWShowTransientMessage(QStringLiteral("Repairing data tables..."));
        m_steps.append(QStringLiteral("REPAIR"));
        ok = tdt->Repair(QStringLiteral("ALL!ALL"));
        *error = QStringLiteral("The data tables cannot be repaired.");
        ran = true;
    }
    if (ran)
        TWClearTransientMessage();
    return ok;
}

// The numbered steps depend on each other, so their order matters. Each return after an object has
// been published must go through closing, directly or by endAfter, or the public objects and the
// changed search path would outlive the run.
int TWSysMain::run(const QStringList& words)
{
    m_created.clear();
    m_steps.clear();
    m_searchPathSaved = false;
    m_endReason.clear();

    // The program's environment, as it was again when the program ends:
    // dates with four-digit years everywhere (reports, files, the logs).
    xb::SettingsScope environment;
    // Set after the scope object is made, so the value from before is the one that comes back.
    xb::langSettings().century = true;

    // 2: the parameters.
    m_parameters = TWStartupParameters::fromArguments(words);
    // Published without makePublic, so it is not in createdObjects(); closing releases it by name.
    TWSetPublic(QStringLiteral("paParameters"), Value(m_parameters.toArray()));

    // An unattended run shows no "please wait" windows: nobody sees them.
    struct QuietRun {
        explicit QuietRun(bool on) : on(on), before(TWCurrentTransientMessagePresenter())
        {
            if (on)
                TWSetTransientMessagePresenter([](const QString&) {});
        }
        // Runs on every way out of run, exceptions included. The early returns call closing first,
        // so closing is still quiet.
        ~QuietRun()
        {
            if (on)
                TWSetTransientMessagePresenter(before);
        }
        bool on;
        TWTransientMessagePresenter before;
    } quiet(m_parameters.namesReport());

    // 4: the utility object; developer mode is asked for by DEVELOP.TXT.
    makePublic(QStringLiteral("oUtility"), Value(xb::createObject(QStringLiteral("TWUtility"), QString())));
    const QString programFolder = xb::withTrailingSlash(xb::programFolder());
    // Only the file's presence counts, not its content. The answer is provisional: it picks the
    // error manager now and the way of logging in later, and is taken back after the login if the
    // user is no supervisor.
    m_developer = QFileInfo(programFolder + QStringLiteral("DEVELOP.TXT")).isFile();

    // 5: the error manager.
    const xb::ObjectRef error = m_developer ? xb::createObject(QStringLiteral("TWErrorMgr"), QString())
                                            : xb::createObject(m_classes.errorClass, m_classes.errorLibrary);
    makePublic(QStringLiteral("oError"), Value(error));
    if (error) {
        error->setObjectName(QStringLiteral("oError"));
        set(error.get(), u"cReturnToOnCancel", Value(QStringLiteral("STARTUP")));
        // The Debug answer waits until the user is known to be a supervisor.
        set(error.get(), u"lShowDebug", Value(false));
    }

    // 6: localiser, messages, registry; the parameters file's refusal.
    const xb::ObjectRef localizer = xb::createObject(QStringLiteral("TWLocalize"), QString());
    set(localizer.get(), u"cLanguage", Value(QStringLiteral("English")));
    set(localizer.get(), u"cResourceTable", Value(QStringLiteral("TQResource.dbf")));
    makePublic(QStringLiteral("oLocalizer"), Value(localizer));
    const xb::ObjectRef message = xb::createObject(QStringLiteral("TWMessageMgr"), QString());
    set(message.get(), u"oLocalizer", Value(localizer));
    makePublic(QStringLiteral("oMessage"), Value(message));
    if (!m_parameters.fileError().isEmpty() && message) {
        QString shown = m_parameters.fileError();
        // Two texts are nested: the file name goes into the inner phrase, and that phrase into the
        // outer one. With the default texts and a file RUN.TXT the user reads "Cannot find the
        // parameters file RUN.TXT."
        if (m_parameters.fileMissing()) {
            const QString what = TWLocalizedText(QStringLiteral("STR_PARAMETERS_FILE"),
                                                 QStringLiteral("the parameters file <Insert1>"))
                                     .replace(QStringLiteral("<Insert1>"), m_parameters.fileName());
            shown = TWLocalizedText(QStringLiteral("ERR_FILE_NOT_FOUND"), QStringLiteral("Cannot find <Insert1>."))
                        .replace(QStringLiteral("<Insert1>"), what);
        }
        xb::callMethod(message.get(), u"ErrorMessage", {Value(shown), Value(TWMainWindowCaption())});
        // The parameters it holds are missing: whatever ran now would run
        // without them, and a scheduler would be told all went well.
        return endAfter(false, QStringLiteral("PARAMETERS"), 2, shown);
    }
    // Nobody is there to notice that a misspelt name was passed over. Its
    // value is not repeated: a misspelt PASSWORD's would be a password.
    if (const int unknown = m_parameters.findUnknown(); unknown >= 0 && m_parameters.namesReport()) {
        return endAfter(false, QStringLiteral("PARAMETERS"), 2,
                        QStringLiteral("The start-up parameter %1 is not known. The parameters are %2.")
                            .arg(m_parameters.rows()[unknown].name,
                                 TWStartupParameters::knownNames().join(QStringLiteral(", "))));
    }
    makePublic(QStringLiteral("oRegistry"), Value(xb::createObject(QStringLiteral("TWRegistry"), QString())));
    makePublic(QStringLiteral("oMenu"), Value::null());

    // 7: the application object (refuses while the shutdown file stands).
    xb::ObjectRef app = xb::createObject(m_classes.appClass, m_classes.appLibrary, {Value(-1)});
    auto* application = qobject_cast<TWApplication*>(app.get());
    // Init's refusal drops the only reference held here, and the start then treats the application
    // as never made.
    if (app && !(application ? application->Init(Value(QString())) : call(app.get(), u"Init", {Value(QString())})))
        app = xb::ObjectRef();
    // The plain pointer does not keep the object alive, so it has to be cleared together with the
    // reference.
    if (!app)
        application = nullptr;
    // Published even when null; the stop itself waits for step 11, so the notice about a PASSWORD
    // on the command line is still logged.
    makePublic(QStringLiteral("oApp"), Value(app));
    // The handler finds the application by its public name, so it is set after oApp is published
    // and cleared in closing before oApp is released.
    TWSetExitAppHandler([](bool shutdown) { exitApp(shutdown); });

    // 8, 9.
    set(error.get(), u"cErrorMessage",
        Value(TWLocalizedText(QStringLiteral("LBL_CAP_ERROR_1"), QStringLiteral("An unexpected error has occurred."))));
    if (app) {
        appStep(app.get(), &TWApplication::RestoreAppProperties, u"RestoreAppProperties");
        set(error.get(), u"cTitle", Value(TWMainWindowCaption()));
        set(error.get(), u"cAppName", Value(text(app.get(), u"cAppName")));
        set(error.get(), u"cVersion", Value(text(app.get(), u"cVersion")));
        set(message.get(), u"cDefaultTitle", Value(TWMainWindowCaption()));
    }

    // A password on the command line is visible to every user of the machine.
    const int passwordRow = m_parameters.findExact(QStringLiteral("PASSWORD"));
    if (passwordRow >= 0 && !m_parameters.rows()[passwordRow].fromFile)
        TWLogNotice(QStringLiteral("SYSMAIN"),
                    QStringLiteral("A PASSWORD was given on the command line, where other users of the machine can "
                                   "see it. Give it in a PARAMETERS file readable by its owner only."));

    // 10: SETUP asked for by an ACTION parameter (prefix).
    const QString actionText = m_parameters.prefixValue(QStringLiteral("ACTION")).toUpper();
    // Written before PostInit, so the mark is already in the settings when that step runs.
    if (actionText.contains(QStringLiteral("SETUP")) && app)
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, text(app.get(), u"cOptionsKey"), QStringLiteral("NeedSetup"),
                             QStringLiteral("Y"));

    // 11.
    if (!app) {
        return endAfter(false, QStringLiteral("The application object refused to start."), 1,
                        QStringLiteral("The application object refused to start."));
    }
    // A failure here passes false on to closing, which then leaves out SaveScreen.
    if (!appStep(app.get(), &TWApplication::PostInit, u"PostInit"))
        return endAfterStep(QStringLiteral("PostInit"), false, app.get());
    const QString appDir = text(app.get(), u"cAppDir");
    // 12, 13.
    set(error.get(), u"cErrorLogFile", Value(appDir + QFileInfo(text(error.get(), u"cErrorLogFile")).fileName()));
    const QStringList searchPath = xb::tableSearchPath();
    m_searchPath = searchPath;
    // A flag of its own is needed because an empty list is a valid search path to go back to. The
    // path is saved before the data folder is added, and saved even when nothing needs adding.
    m_searchPathSaved = true;
    const QString dataDir = text(app.get(), u"cDataDir");
    if (!dataDir.isEmpty() && !searchPath.contains(dataDir))
        xb::setTableSearchPath(QStringList(searchPath) << dataDir);

    // 14: the data dictionary's manager with the table upkeep under it.
    auto* meta = new QObject;
    meta->setObjectName(QStringLiteral("oMeta"));
    // A child of meta, so it is destroyed together with it. The plain pointer tdt stays good in
    // run because oMeta remains public until closing.
    auto* tdt = new TWTableMaintenance(meta);
    tdt->setObjectName(QStringLiteral("oTDTMgr"));
    makePublic(QStringLiteral("oMeta"), Value(xb::adopt(meta)));
    // This object only serves to supply the field list of the users table. The one that logs in is
    // made in step 18, after the maintenance has had its turn at the tables.
    const xb::ObjectRef probe = xb::createObject(m_classes.userClass, m_classes.userLibrary, {Value(-1)});
    if (auto* users = qobject_cast<TWUser*>(probe.get())) {
        const QString file = TWApplication::fullFolder(dataDir, appDir) + QStringLiteral("USERS.DBF");
        // The file mode is read and write for owner and group, and nothing for others.
        tdt->addTable(QStringLiteral("DATA!USERS"), file, users->userTableFields(),
                      int(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup));
    }
    // The current database's tables are entered as database!table; views and entries without a
    // file are left out, since they have no table file of their own to maintain.
    if (const xb::DatabasePtr db = xb::currentDatabase())
        for (const QString& name : db->tableNames())
            if (const xb::DatabaseTable* t = db->table(name); t && !t->view && !t->file.isEmpty())
                tdt->addTable(db->name() + u'!' + name, t->file);

    // 15, 16, 17.
    appStep(app.get(), &TWApplication::EnableScreen, u"EnableScreen");
    QString startError;
    if (!maintain(app.get(), &startError)) {
        if (message)
            xb::callMethod(message.get(), u"ErrorMessage", {Value(startError), Value(TWMainWindowCaption())});
        return endAfter(true, startError, 1, startError);
    }

    // 18: the users.
    const xb::ObjectRef users = xb::createObject(m_classes.userClass, m_classes.userLibrary,
                                                 {Value(text(app.get(), u"cIniFile")), Value(dataDir)});
    makePublic(QStringLiteral("oUser"), Value(users));
    // A failed read does not stop the start here. The result is kept to choose the exit status if
    // the login fails.
    const bool usersRead = call(users.get(), u"FillCollection");

    // 19, 20: the login.
    QString name, password;
    // In developer mode USER and PASSWORD are not read, so name and password stay empty for Login.
    if (m_developer) {
        set(users.get(), u"nLoginMethod", Value(4));
    } else {
        name = m_parameters.prefixValue(QStringLiteral("USER")).toUpper();
        password = m_parameters.exactValue(QStringLiteral("PASSWORD")).toUpper();
    }
    // A scheduled run brings its task's run token instead of a password;
    // it logs in only the user the task was made for.
    if (!m_developer && m_parameters.hasExact(QStringLiteral("TOKEN"))) {
        QString why;
        // The token is checked against both the task and the user's name before the password is
        // touched; a refusal ends the run with status 2.
        if (!xb::sched::verifyRunToken(m_parameters.exactValue(QStringLiteral("TASK")).trimmed(), name,
                                       m_parameters.exactValue(QStringLiteral("TOKEN")).trimmed(), &why))
            return endAfter(true, QStringLiteral("Login: ") + why, 2,
                            QStringLiteral("The login of ") + (name.isEmpty() ? QStringLiteral("(no user named)") : name)
                                + QStringLiteral(" failed: ") + why);
        // The user's stored password takes the place of a typed one, so a scheduled run goes
        // through the same BeforeLogin and Login calls as the others. An unknown user leaves the
        // password as it was, and Login decides.
        if (auto* u = qobject_cast<TWUser*>(users.get()); u && u->user(name))
            password = u->user(name)->m_cPassword.toUpper();
    }
    if (!appStep(app.get(), &TWApplication::BeforeLogin, u"BeforeLogin"))
        return endAfterStep(QStringLiteral("BeforeLogin"), true, app.get(), TWPublicObject(QStringLiteral("oConnection")));
    if (!call(users.get(), u"Login", {Value(name), Value(password)})) {
        // A wrong or missing name or password is the caller's; a users
        // table that cannot be read, or the dialog of developer mode, is not.
        const QString why = text(users.get(), u"cErrorMessage");
        // For example, a wrong password with a readable users table gives 2, and the same failure
        // with an unreadable table gives 1. When Login left no words the cause stays empty, and a
        // report run gets noteEnd's own sentence.
        return endAfter(true, QStringLiteral("Login: ") + why, usersRead && !m_developer ? 2 : 1,
                        why.isEmpty() ? QString()
                                      : QStringLiteral("The login of ") + (name.isEmpty() ? QStringLiteral("(no user named)") : name)
                                            + QStringLiteral(" failed: ") + why);
    }

    // Developer mode only for a supervisor.
    const bool supervisor = users && xb::getProperty(users.get(), u"lSupervisor").toBool();
    // The error manager chosen in step 5 stays in place; what changes is the flag that the Debug
    // answer and the tools menu depend on below.
    if (m_developer && !supervisor) {
        m_developer = false;
        TWLogNotice(QStringLiteral("SYSMAIN"),
                    QStringLiteral("DEVELOP.TXT is present but the user is no supervisor: developer mode is off."));
    }
    if (application)
        application->m_lDeveloper = m_developer;

    // 21.
    set(error.get(), u"cUser", Value(text(users.get(), u"cUserName")));
    set(error.get(), u"lShowDebug", Value(m_developer));
    if (application && application->m_lOpenDataAtStartup) {
        const bool opened = tdt->OpenAllTables();
        // Tables that all opened are not enough: an error noted by the error manager also stops
        // the start.
        if (!opened || call(error.get(), u"DidErrorOccur")) {
            const QString why = QStringLiteral("OpenAllTables: ") + tdt->m_cErrorText;
            return endAfter(true, why);
        }
    }
    // 22.
    if (!appStep(app.get(), &TWApplication::BeforeShowMenu, u"BeforeShowMenu"))
        return endAfterStep(QStringLiteral("BeforeShowMenu"), true, app.get(), TWPublicObject(QStringLiteral("oConnection")));
    // 23: a report run.
    if (m_parameters.hasExact(QStringLiteral("REPORT")) || m_parameters.hasExact(QStringLiteral("REPORT1"))) {
        // True lets the run go on to the menu. False ends it with the status the report left,
        // which is read before closing sends the application its Release.
        if (!appExecute(app.get(), Value(m_parameters.toArray()))) {
            const int status = exitStatus(app.get());
            closing(true);
            m_endReason = QStringLiteral("Execute");
            return status;
        }
    }
    const QString startupFunction = text(users.get(), u"cStartupFunction");
    // Here false is a normal end with status 0; the application's exit status is not consulted.
    if (!startupFunction.isEmpty() && !appExecute(app.get(), Value(startupFunction))) {
        closing(true);
        m_endReason = QStringLiteral("Execute");
        return 0;
    }
    // 24, 25.
    appStep(app.get(), &TWApplication::ShowMenu, u"ShowMenu");
    if (m_developer)
        appStep(app.get(), &TWApplication::ShowToolsMenu, u"ShowToolsMenu");
    // A false answer skips the event loop but not the closing: the run still ends with the
    // application's status and "ReadEvents" as its reason.
    if (appStep(app.get(), &TWApplication::BeforeReadEvents, u"BeforeReadEvents")) {
        set(error.get(), u"cReturnToOnCancel", Value(QStringLiteral("ReadEvents")));
        appStep(app.get(), &TWApplication::ReadEvents, u"ReadEvents");
    }
    const int status = exitStatus(app.get());
    closing(true);
    m_endReason = QStringLiteral("ReadEvents");
    return status;
}

// Also called after an early stop, when several of the objects were never made, so each step
// checks for what it needs.
void TWSysMain::closing(bool postInitDone)
{
    // The settings saved while closing (the screen, the version, the data
    // source) go to the settings file in one rewrite, not one each.
    const xb::reg::WriteBatch settings;
    QObject* app = TWPublicObject(QStringLiteral("oApp"));
    if (m_searchPathSaved) {
        xb::setTableSearchPath(m_searchPath);
        // Cleared once the path is back, so a second call, as from SYSMAIN after an exception,
        // does not set it again.
        m_searchPathSaved = false;
    }
    // The screen is saved while the application is still public, and only when the start got past
    // PostInit.
    if (postInitDone && app)
        appStep(app, &TWApplication::SaveScreen, u"SaveScreen");
    // The data object is released and then taken off the application, so that the application's
    // own release below no longer finds it there.
    if (app && xb::hasProperty(app, u"oData")) {
        if (QObject* data = xb::getProperty(app, u"oData").toObject())
            call(data, u"Release");
        set(app, u"oData", Value::null());
    }
    TWSetExitAppHandler(nullptr);
    // Releasing oApp runs its Destroy, which gives the main window back.
    for (const QString& name : releaseOrder) {
        // The application's release protocol runs now, while the registry
        // object it writes its last settings through still exists, not when
        // the caller's last reference goes.
        if (name == u"oApp")
            if (QObject* a = TWPublicObject(name))
                xb::tryCallMethod(a, u"Release", {});
        TWReleasePublic(name);
    }
    for (const char* rest : {"oLocalizer", "oRegistry", "oMenu", "paParameters"})
        TWReleasePublic(QString::fromLatin1(rest));
}
