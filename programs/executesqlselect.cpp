/*
 * Runs one SQL statement over a connection handle, logs it and records a failure quietly. The two
 * public entry points differ only in a flag: runStatement() settles the handle and the cursor
 * alias, executes by the read-only or the ordinary route, logs, and on failure hands the error
 * rows to TWRecordErrorQuietly(). The log's record count comes from the current work area, so
 * logging follows directly on execution.
 */
#include "programs/executesqlselect.h"

#include "libs/twerrormgr.h"
#include "platform/lang/settings.h"
#include "platform/os/logfile.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/sql/connection.h"
#include "platform/table/session.h"
#include "twcommon/twbase.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

using xb::Value;

namespace {

const QString CrLf = QStringLiteral("\r\n");
const QString Method = QStringLiteral("ExecuteSQLSelect");

QString appFolder()
{
    if (QObject* app = TWPublicObject(QStringLiteral("oApp")); app && xb::hasProperty(app, u"cAppDir")) {
        const QString dir = xb::getProperty(app, u"cAppDir").toString().trimmed();
        if (!dir.isEmpty())
            return dir;
    }
    return xb::programFolder();
}

int selectedRecordCount()
{
    xb::WorkArea& a = xb::currentSession().current();
    return a.isUsed() ? a.recordCount() : 0;
}

void logStatement(const QString& statement, bool succeeded)
{
    const QString folder = xb::resolvePath(appFolder());
    // LOG.TXT is looked for at each statement, so logging can be switched on or off during a run
    // by adding or removing the file.
    if (folder.isEmpty() || xb::findFileNoCase(folder, QStringLiteral("LOG.TXT")).isEmpty())
        return;
    QString log = xb::findFileNoCase(folder, QStringLiteral("DIAGNOSTIC.TXT"));
    if (log.isEmpty())
        log = QDir(folder).filePath(QStringLiteral("DIAGNOSTIC.TXT"));
    // Passwords are masked before the text reaches the disk. A failed statement logs 0 without
    // counting, since the current area then belongs to something else.
    const QString entry = Method + u' ' + xb::dateTimeToText(xb::truncateToSecond(QDateTime::currentDateTime()))
        + CrLf + TWMaskPasswords(statement) + CrLf
        + QString::number(succeeded ? selectedRecordCount() : 0) + QStringLiteral(" records retrieved") + CrLf + CrLf;
    xb::appendToPrivateFile(log, entry.toUtf8());
}

} // namespace

void TWRecordErrorQuietly(const QString& method, const QString& source, const Value& rows, int number)
{
    QObject* error = TWPublicObject(QStringLiteral("oError"));
    if (!error)
        return;
    // The details must be set first, because ErrorHandler is given only the number, the method and
    // a 0.
    xb::callMethod(error, u"SetError", {Value(method), Value(0), Value(source), rows});
    const bool hasFlag = xb::hasProperty(error, u"lDisplayErrors");
    const Value shown = hasFlag ? xb::getProperty(error, u"lDisplayErrors") : Value(true);
    if (hasFlag)
        xb::setProperty(error, u"lDisplayErrors", Value(false));
    // The destructor puts the flag back even when ErrorHandler throws.
    struct Restore {
        QObject* error;
        bool hasFlag;
        Value shown;
        ~Restore()
        {
            if (hasFlag)
                xb::setProperty(error, u"lDisplayErrors", shown);
        }
    } restore{error, hasFlag, shown};
    xb::callMethod(error, u"ErrorHandler", {Value(number), Value(method), Value(0)});
}

namespace {

bool runStatement(const Value& tcSelect, const Value& tcCursor, const Value& tnHandle, bool readOnly)
{
    // Fractions are cut: 5.7 uses handle 5, while 0.5 becomes 0 and falls to the shared
    // connection, as do negative and non-numeric values.
    int handle = tnHandle.isNumeric() && tnHandle.toDouble() > 0 ? int(tnHandle.toDouble()) : 0;
    if (handle <= 0) {
        QObject* connection = TWPublicObject(QStringLiteral("oConnection"));
        if (!connection)
            return false;
        if (xb::getProperty(connection, u"nHandle").toDouble() == 0
            && !xb::callMethod(connection, u"SQLConnect").toBool())
            return false;
        // Read again because SQLConnect may only just have set it; a negative handle skips the
        // connect above and ends here as a failure.
        handle = int(xb::getProperty(connection, u"nHandle").toDouble());
        if (handle <= 0)
            return false;
    }

    QString cursor = tcCursor.isText() ? tcCursor.toString().trimmed() : QString();
    if (cursor.isEmpty()) {
        // Generated names are drawn until one is not open in this session, so no existing cursor
        // is displaced.
        do {
            cursor = xb::uniqueAlias();
        } while (xb::currentSession().findAlias(cursor));
    }

    const QString statement = tcSelect.toString();
    const bool ok = (readOnly ? xb::sql::executeReadOnly(handle, statement, cursor)
                              : xb::sql::execute(handle, statement, cursor))
                    > 0;
    logStatement(statement, ok);
    if (!ok) {
        const QList<xb::sql::ErrorRow> rows = xb::sql::errorRows();
        // With no error row to take a number from, 1526 is recorded.
        TWRecordErrorQuietly(Method, TWMaskPasswords(statement), Value(xb::sql::errorArray()),
                             rows.isEmpty() ? 1526 : rows.first().number);
    }
    return ok;
}

} // namespace

bool ExecuteSQLSelect(const Value& tcSelect, const Value& tcCursor, const Value& tnHandle)
{
    return runStatement(tcSelect, tcCursor, tnHandle, true);
}

bool ExecuteSQLStatement(const Value& tcStatement, const Value& tcCursor, const Value& tnHandle)
{
    return runStatement(tcStatement, tcCursor, tnHandle, false);
}
