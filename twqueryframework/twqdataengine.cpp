/*
 * Runs the SQL statements of a report and lets script files replace or adjust single steps.
 * FindScript locates a script and RunScript runs it with this engine bound as loDataEngine; the
 * overrides call them at fixed points: after the collections are set up, before a statement runs,
 * in place of running it, and after the cursor is processed. Without a script, statements go
 * through the application's connection if there is one, else through the base class.
 * HandleSQLError turns a failed statement into a dialog, a log entry or just a stored message,
 * depending on who can see it.
 */
#include "twqueryframework/twqdataengine.h"

#include "twreports/twrdatabase.h"
#include "twreports/twrmeta.h"
#include "twreports/twrodbcsource.h"
#include "twreports/twrscriptguard.h"

#include "platform/sql/connection.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"

#include "libs/twerrorlog.h"
#include "programs/executesqlselect.h"
#include "twquery/twqueryengine.h"
#include "libs/twerrormgr.h"
#include "twcommon/twbase.h"
#include "twcommon/twscripthost.h"
#include "twcommon/twutility.h"

#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/lang/variables.h"
#include "platform/os/paths.h"

#include "libs/twapplic.h"

#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QElapsedTimer>
#include <QFileInfo>

#include <unistd.h>

using xb::Value;

namespace {
const QString CrCr = QStringLiteral("\r\r");

// An object of the application under its public name (oApp, oError,
// oConnection): a running script's binding first, then the public.
QObject* applicationObject(const QString& name)
{
    // A variable of that name that holds no object is ignored, and the public object is used.
    if (const Value* v = xb::findDynamicVariable(name); v && v->isObject())
        return v->toObject();
    return TWPublicObject(name);
}
} // namespace

XB_REGISTER_CLASS(TWQDataEngine, "TWQFramework");

TWQDataEngine::TWQDataEngine(QObject* parent) : ODBCDataEngine(parent)
{
    // Set in the constructor body, after the base constructor, so these names replace any it
    // assigned.
    m_cFieldCollectionClass = QStringLiteral("TWQFieldMetaData");
    m_cFieldCollectionLibrary = QStringLiteral("TWQFramework");
    m_cCursorCollectionClass = QStringLiteral("TWQCursorMetaData");
    m_cCursorCollectionLibrary = QStringLiteral("TWQFramework");
}

// Returns the full path of a usable script, or an empty string. The name must come with its
// four-character extension.
QString TWQDataEngine::FindScript(const QString& tcName)
{
    // Must come before utility() is used below.
    CheckUtility();
    const QString base = tcName.trimmed();
    // The last four characters are cut off, the rest is cleaned and ".tqs" is put back:
    // "select.tqs" becomes "select" and then "select.tqs" again. Report names take this path too,
    // so a name with a path separator or ".." is rejected to keep the search inside the folders.
    QString name = utility()->GetValidName(Value(base.left(base.size() - 4)));
    if (name.isEmpty() || name.contains(u'/') || name.contains(u'\\') || name.contains(QStringLiteral("..")))
        return {};
    name += QStringLiteral(".tqs");
    QStringList folders;
    // The script folder comes first, so a script there takes precedence over one of the same name
    // in the program folder.
    if (!m_cScriptFolder.trimmed().isEmpty())
        folders << m_cScriptFolder.trimmed();
    folders << xb::programFolder();
    for (const QString& folder : std::as_const(folders)) {
        const QDir dir(folder);
        // The file name is matched without regard to case, as on the
        // systems the scripts come from; hidden files never count.
        const QStringList hits = dir.entryList({name}, QDir::Files);
        if (hits.isEmpty())
            continue;
        const QString path = dir.filePath(hits.first());
        if (QFileInfo(path).size() == 0)
            continue; // an empty script is no script
        // A refused script ends the search; a script of the same name in the next folder is not
        // used in its place. To callers it looks as if no script existed.
        if (const QString why = TWRefuseUnsafeScript(path, QStringLiteral("TWQDataEngine.FindScript")); !why.isEmpty()) {
            logMilestone(QStringLiteral("TWQDataEngine: Customisation script refused: ") + why);
            return {};
        }
        return path;
    }
    return {};
}

// The ok flag separates a script that ran from one that was missing, failed or was stopped, since
// all of those return an empty value. Script errors are logged and not passed on.
Value TWQDataEngine::RunScript(const QString& tcName, const QList<Value>& args, bool* ok)
{
    *ok = false;
    const QString path = FindScript(tcName);
    if (path.isEmpty())
        return Value();
    logMilestone(QStringLiteral("TWQDataEngine: running the script ") + path);
    try {
        const auto program = xb::lang::loadProgramFile(path, xb::lang::ScriptOrigin{path});
        // The binding lasts as long as this local object, so it has to stay in scope until run has
        // returned.
        xb::Bindings engine;
        engine.bind(QStringLiteral("loDataEngine"), Value(xb::ObjectRef(this)));
        const Value result = TWScriptHost::interpreter().run(program, args);
        *ok = true;
        return result;
    } catch (const xb::Error& e) {
        logMilestone(QStringLiteral("TWQDataEngine: the script ") + path + QStringLiteral(" failed: ") + e.message());
    } catch (const xb::lang::ScriptLimitExceeded& e) {
        logMilestone(QStringLiteral("TWQDataEngine: the script ") + path + QStringLiteral(" was stopped: ")
                     + QString::fromUtf8(e.what()));
    }
    return Value();
}

bool TWQDataEngine::SelectFromAnyTables(const QString& tcSelect, const QString& tcCursor, const QString& tcAlias)
{
    // The two methods take cursor and alias in opposite order, so the arguments are swapped here
    // on purpose.
    return SelectFromSingleTable(tcSelect, tcAlias, tcCursor);
}

bool TWQDataEngine::SelectFromSingleTable(const QString& tcSelect, const QString& tcAlias, const QString& tcCursor)
{
    // An executesql script takes over completely. If it fails, or returns anything but a logical
    // true, the select has failed and the normal path is not tried.
    if (!FindScript(QStringLiteral("executesql.tqs")).isEmpty()) {
        bool ran = false;
        const Value r = RunScript(QStringLiteral("executesql.tqs"),
                                  {Value(tcSelect), Value(tcAlias), Value(tcCursor)}, &ran);
        return ran && r.type() == xb::Type::Logical && r.toBool();
    }
    // In the application every statement takes its one path to the data,
    // on the connection manager's handle; an engine used without one (a
    // tool, a test) reads each table from its own database.
    if (applicationObject(QStringLiteral("oConnection")))
        return ::ExecuteSQLSelect(Value(tcSelect), Value(tcCursor));
    return ODBCDataEngine::SelectFromSingleTable(tcSelect, tcAlias, tcCursor);
}

// Puts an introduction naming the application before the reason. A failure without a message is
// left as it is.
bool TWQDataEngine::CreateSQLSelect()
{
    const bool ok = ODBCDataEngine::CreateSQLSelect();
    if (!ok && !m_cErrorMessage.isEmpty()) {
        QString app;
        if (QObject* o = applicationObject(QStringLiteral("oApp")))
            app = textProperty(o, "cAppName");
        m_cErrorMessage = app + QStringLiteral(" could not retrieve the data for this report because:") + CrCr
                          + m_cErrorMessage;
    }
    return ok;
}

// Writes the report open in the wizard to a temporary text file and returns its path, or an empty
// string if that is not possible. The caller must delete the file.
QString TWQDataEngine::exportCurrentReport()
{
    QObject* app = applicationObject(QStringLiteral("oApp"));
    QObject* window = app && xb::hasProperty(app, u"oWizardForm") ? xb::getProperty(app, u"oWizardForm").toObject() : nullptr;
    const QString report = window ? textProperty(window, "cReportName").trimmed() : QString();
    QObject* exchange = window && xb::hasProperty(window, u"oImport") ? xb::getProperty(window, u"oImport").toObject() : nullptr;
    if (report.isEmpty() || !exchange || !xb::hasMethod(exchange, u"Export"))
        return {};
    CheckUtility();
    const QString file = utility()->TempFile(Value(QStringLiteral("txt")));
    bool ok = false;
    // An export error only means that there is no attachment; it must not hide the SQL error being
    // reported.
    try {
        ok = xb::callMethod(exchange, u"Export", {Value(file), Value(report)}).toBool();
    } catch (const xb::Error&) {
    }
    // Success needs both a true result and a file with content; otherwise the temporary file is
    // removed here.
    if (ok && QFileInfo(file).size() > 0)
        return file;
    QFile::remove(file);
    return {};
}

// Records the error first, then takes one of several ways out: the base handler alone, the error
// manager in developer mode, or a dialog. Passwords are masked in the statement before it goes to
// the error object, the log or the dialog.
void TWQDataEngine::HandleSQLError(const QString& tcSelect, const QString& tcReason)
{
    // Override cursors form a stack, so each one is popped until the normal pointer is back. A
    // program without a GUI application has none and skips this.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        while (QGuiApplication::overrideCursor())
            QGuiApplication::restoreOverrideCursor();
    const QString method = QStringLiteral("ExecuteSQLSelect");
    QObject* error = applicationObject(QStringLiteral("oError"));
    const QList<xb::sql::ErrorRow> rows = xb::sql::errorRows();
    int number = 0;
    if (!rows.isEmpty()) {
        const xb::ArrayPtr info = xb::sql::errorArray();
        // The caller's reason replaces the text in column 3 of the first row before the error
        // object receives the array.
        info->set(1, 3, Value(tcReason));
        number = rows.first().number;
        if (error && xb::hasMethod(error, u"SetError"))
            xb::callMethod(error, u"SetError", {Value(method), Value(0), Value(TWMaskPasswords(tcSelect)), Value(info)});
    }
    // The base class handler serves each path on which no dialog was seen.
    const auto quietText = [&] { ODBCDataEngine::HandleSQLError(tcSelect, tcReason); };
    if (m_lQuiet || !error) {
        quietText();
        return;
    }
    if (xb::hasProperty(error, u"lShowDebug") && xb::getProperty(error, u"lShowDebug").toBool()) {
        // Developer mode: the error manager decides (its Cancel unwinds).
        const QString answer =
            xb::callMethod(error, u"ErrorHandler", {Value(number), Value(method), Value(0)}).toString();
        if (answer == xb::answer::Debug && xb::hasMethod(error, u"CommandShell"))
            xb::callMethod(error, u"CommandShell");
        return;
    }

    if (!TWUserCanAnswer()) {
        // Nobody would see the dialog, so none is made (made and shown,
        // its text went to the terminal beside the run's own message): the
        // run keeps the reason as its message and the error log has it.
        TWLogNotice(QStringLiteral("TWQDataEngine.HandleSQLError"),
                    QStringLiteral("Error in SQL SELECT\r\nSQL SELECT:\r\n") + TWMaskPasswords(tcSelect)
                        + QStringLiteral("\r\nError message:\r\n") + TWMaskPasswords(tcReason));
        quietText();
        return;
    }
    const QString library = textProperty(error, "cMessageLibrary").trimmed();
    xb::ObjectRef dialog = xb::createObject(QStringLiteral("TWErrorMessageDialogEmail"),
                                            library.isEmpty() ? QStringLiteral("twerrormgr") : library, {Value(error)});
    // The guarded pointer turns null if the dialog is destroyed while it is shown, which is
    // checked after Show.
    QPointer<QObject> d(dialog.get());
    if (!d) {
        quietText();
        return;
    }
    const QString firstLine = QStringLiteral("Error in SQL SELECT");
    const QString crlf = QStringLiteral("\r\n");
    xb::callMethod(d, u"SetErrorMessage", {Value(firstLine)});
    xb::setProperty(d, u"cTitle", Value(textProperty(error, "cTitle")));
    // The export runs before the dialog is shown, so the attachment is ready when the user acts on
    // it.
    const QString attachment = exportCurrentReport();
    if (!attachment.isEmpty())
        xb::setProperty(d, u"cAttachment", Value(attachment));
    // What the dialog shows and mails never holds a password.
    const QString details = firstLine + crlf + QStringLiteral("SQL SELECT:") + crlf + TWMaskPasswords(tcSelect) + crlf
                            + QStringLiteral("Error message:") + crlf + TWMaskPasswords(tcReason);
    xb::setProperty(d, u"cErrorMessage", Value(details));
    if (xb::hasMethod(error, u"SetDialogProperties"))
        xb::callMethod(error, u"SetDialogProperties", {Value(dialog)});
    // The product's error manager puts its own text in the first line;
    // without one the first line stays.
    if (auto* label = d->findChild<QLabel*>(QStringLiteral("lblMessage1")); label && label->text().trimmed().isEmpty())
        xb::callMethod(d, u"SetErrorMessage", {Value(firstLine)});
    // Taken before Show, so the branch below depends on the state in which the dialog was opened.
    const bool answerable = TWUserCanAnswer();
    xb::callMethod(d, u"Show");
    // A dialog that has vanished counts as Cancel. The choice has to be read before the reference
    // is dropped on the next line.
    const QString choice = d ? xb::getProperty(d, u"cChoice").toString() : xb::answer::Cancel;
    dialog = xb::ObjectRef();
    // The temporary report is no longer needed once the dialog has closed.
    if (!attachment.isEmpty())
        QFile::remove(attachment);
    if (!answerable) {
        // Nobody saw the dialog: the run keeps the reason as its message
        // and the error log has it.
        TWLogNotice(QStringLiteral("TWQDataEngine.HandleSQLError"), details);
        quietText();
        return;
    }
    // After a dialog the base handler is not called, and the message is a lone asterisk instead of
    // the reason.
    m_cErrorMessage = QStringLiteral("*");
    if (choice == QLatin1String("Quit")) {
        // The quit flag is set before the exit is started, so code running during the exit can
        // already see it.
        xb::setProperty(error, u"lQuit", Value(true));
        TWExitApp(false);
        xb::returnTo(textProperty(error, "cReturnToOnCancel"));
    }
}

bool TWQDataEngine::appExists() { return applicationObject(QStringLiteral("oApp")) != nullptr; }

// The query engine is made quiet whether or not the base call succeeded, provided there is one.
bool TWQDataEngine::SetQueryProperties(const Value& toFieldCollection, const Value& toSortCollection)
{
    const bool ok = ODBCDataEngine::SetQueryProperties(toFieldCollection, toSortCollection);
    if (TWQueryEngine* q = query())
        q->m_lQuiet = true;
    return ok;
}

bool TWQDataEngine::SetCollectionProperties(bool tlNoFilter)
{
    const bool ok = ODBCDataEngine::SetCollectionProperties(tlNoFilter);
    // The setup script runs only after the base has succeeded, so it finds the collections filled
    // and can change them through loDataEngine. Its result is ignored: a failing script does not
    // stop the report.
    if (ok && appExists()) {
        bool ran = false;
        RunScript(QStringLiteral("setup.tqs"), {}, &ran);
    }
    return ok;
}

// A select script may return a changed statement as text. If it is missing, fails or returns
// something other than text, the original statement is used.
QString TWQDataEngine::BeforeExecuteSQLSelect(const QString& tcSelect)
{
    if (!appExists())
        return tcSelect;
    bool ran = false;
    const Value r = RunScript(QStringLiteral("select.tqs"), {Value(tcSelect)}, &ran);
    return ran && r.isText() ? r.toString() : tcSelect;
}

// Runs a script named after the report, so a report called "Sales" looks for "Sales.tqs". A report
// without a name, or an engine without an application object, runs none.
void TWQDataEngine::AfterProcessCursor(const Value& toReport)
{
    const QString report = toReport.isObject() ? textProperty(toReport.toObject(), "cReportName").trimmed() : QString();
    if (report.isEmpty() || !appExists())
        return;
    bool ran = false;
    RunScript(report + QStringLiteral(".tqs"), {}, &ran);
}
