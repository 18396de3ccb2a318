/*
 * Checks the owner and write permissions of a script file and its folder, and logs a refusal.
 * TWRefuseUnsafeScript returns the text from TWScriptUnsafeReason unchanged: empty means no
 * objection. Neither function stops a script, so the caller must act on the text.
 */
#include "twreports/twrscriptguard.h"

#include "libs/twerrorlog.h"
#include "libs/twerrormgr.h"
#include "libs/twapplic.h"
#include "platform/lang/variables.h"
#include "platform/os/paths.h"

#include <QDateTime>
#include <QFileInfo>

#include <unistd.h>

using xb::Value;

QString TWScriptUnsafeReason(const QString& path)
{
    // The folder is checked as well, since whoever can write there can replace the file whatever
    // its own mode.
    const uint me = uint(::getuid());
    for (const QFileInfo& fi : {QFileInfo(path), QFileInfo(QFileInfo(path).absolutePath())}) {
        // For a missing file Qt returns uint(-2), which is normally reported as another user's.
        const uint owner = fi.ownerId();
        if (owner != me && owner != 0)
            return fi.absoluteFilePath() + QStringLiteral(" is owned by another user");
        // Mode 0664 is refused for its group bit; 0644 passes.
        if (fi.permissions() & (QFile::WriteGroup | QFile::WriteOther))
            return fi.absoluteFilePath() + QStringLiteral(" can be written by other users");
    }
    return {};
}

QString TWRefuseUnsafeScript(const QString& path, const QString& method)
{
    const QString reason = TWScriptUnsafeReason(path);
    if (reason.isEmpty())
        return reason;
    TWErrorLogEntry e;
    e.dateTime = QDateTime::currentDateTime();
    e.message = QStringLiteral("Customisation script refused: ") + reason;
    e.method = method;
    e.source = path;
    // A running script's binding of the error manager first, then the public.
    const Value* bound = xb::findDynamicVariable(QStringLiteral("oError"));
    QObject* error = bound && bound->isObject() ? bound->toObject() : TWPublicObject(QStringLiteral("oError"));
    QString log;
    if (auto* mgr = qobject_cast<TWErrorMgr*>(error))
        log = mgr->logFilePath();
    // Also reached when oError is no TWErrorMgr.
    if (log.isEmpty())
        log = xb::resolvePath(xb::programFileLocation(QStringLiteral("ERRORLOG.DBF")));
    TWTableErrorLog(log).write(e);
    return reason;
}
