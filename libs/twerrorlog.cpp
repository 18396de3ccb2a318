#include "libs/twerrorlog.h"

#include "platform/os/paths.h"

#include "platform/table/table.h"
#include "twcommon/twvaluetext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using xb::Value;

namespace {

QString cut(const QString& s, int width)
{
    return s.left(width);
}

QString padLabel(const char* label)
{
    return QString::fromLatin1(label).leftJustified(12);
}

QString memoPathOf(const QString& dbf)
{
    const QFileInfo fi(dbf);
    const bool upper = fi.suffix() == fi.suffix().toUpper() && !fi.suffix().isEmpty();
    return fi.path() + u'/' + fi.completeBaseName() + (upper ? QStringLiteral(".FPT") : QStringLiteral(".fpt"));
}

// The memo file beside a table, in whatever letter case it has.
bool memoExists(const QString& dbf)
{
    const QFileInfo fi(dbf);
    return !xb::findFileNoCase(fi.path(), fi.completeBaseName() + QStringLiteral(".fpt")).isEmpty();
}

} // namespace

bool TWTableErrorLog::create(const QString& path)
{
    const QList<xb::FieldDef> fields = {
        {"datetime", 'T', 8},   {"user", 'C', 10},    {"err_num", 'I', 4},  {"message", 'C', 128},
        {"line", 'I', 4},       {"method", 'C', 128}, {"source", 'C', 128}, {"alias", 'C', 128},
        {"trigger", 'C', 6},    {"other1", 'C', 128}, {"other2", 'C', 128}, {"memvars", 'M', 4},
    };
    const xb::TablePtr t = xb::Table::create(path, fields);
    t->close();
    return true;
}

bool TWTableErrorLog::write(const TWErrorLogEntry& e)
{
    QString path = m_path;
    const bool tableExists = QFileInfo::exists(path);
    if (!tableExists || !memoExists(path)) {
        if (tableExists) {
            // A table without its memo cannot be opened; keep it for whoever
            // wants to look at it, and start a new log.
            const QFileInfo fi(path);
            const QString aside = fi.path() + u'/' + fi.completeBaseName() + u'_'
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + u'.' + fi.suffix();
            if (!QFile::rename(path, aside))
                return false;
        } else {
            const QFileInfo fi(path);
            path = fi.path() + u'/' + fi.fileName().toLower();
        }
        create(path);
    }
    if (!QFileInfo(path).isWritable() || (memoExists(path) && !QFileInfo(memoPathOf(path)).isWritable()))
        return false; // a read-only log is skipped
    const xb::TablePtr t = xb::Table::open(path, xb::OpenMode::Shared);
    if (t->isReadOnly()) {
        t->close();
        return false;
    }
    t->append({Value(e.dateTime), Value(cut(e.user, 10)), Value(double(e.number), xb::Type::Integer),
               Value(cut(e.message, 128)), Value(double(e.line), xb::Type::Integer), Value(cut(e.method, 128)),
               Value(cut(e.source, 128)), Value(cut(e.alias, 128)), Value(cut(e.triggerText, 6)),
               Value(cut(e.other1, 128)), Value(cut(e.other2, 128)), Value(e.memvars, xb::Type::Memo)});
    t->close();
    return true;
}

QString TWTextErrorLog::entryText(const TWErrorLogEntry& e)
{
    QStringList lines;
    lines << QStringLiteral("Error #:%1").arg(e.number);
    lines << QStringLiteral("Message:") + e.message;
    if (e.line != 0)
        lines << QStringLiteral("Line #:%1").arg(e.line);
    lines << QStringLiteral("Method:") + e.method;
    const QString param = e.parameter.isText() ? e.parameter.toString() : QString();
    if (!param.isEmpty() && !e.message.contains(param))
        lines << padLabel("Object:") + param;
    if (!e.source.isEmpty())
        lines << QStringLiteral("Code:") + e.source;
    if (!e.workArea.isNull() && !e.workArea.isEmpty()) {
        const double n = e.workArea.toDouble();
        if (e.workArea.isNumeric() && n >= 1 && n <= 32767)
            lines << padLabel("Workarea:") + QString::number(qint64(n));
        else
            lines << QStringLiteral("OLE Server: ") + e.workArea.toString();
    }
    if (!e.trigger.isNull() && !e.trigger.isEmpty())
        lines << padLabel("Trigger:")
                + (e.trigger.isNumeric() ? QString::number(qint64(e.trigger.toDouble())) : e.trigger.toString());
    if (!e.other1.isEmpty())
        lines << padLabel("Other:") + e.other1;
    if (!e.other2.isEmpty())
        lines << padLabel("Other:") + e.other2;
    lines << padLabel("Datetime:") + TWDateTimeText(e.dateTime);
    lines << padLabel("User:") + e.user;
    lines << QString();
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + e.memvars;
}

bool TWTextErrorLog::write(const TWErrorLogEntry& e)
{
    QFile f(m_path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return false;
    f.write(entryText(e).toUtf8());
    return f.flush();
}
