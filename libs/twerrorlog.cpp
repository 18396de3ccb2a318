#include "libs/twerrorlog.h"

#include "platform/os/logfile.h"
#include "platform/os/paths.h"
#include "platform/runtime/error.h"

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

namespace {

const QList<xb::FieldDef>& logFields()
{
    static const QList<xb::FieldDef> fields = {
        {"datetime", 'T', 8},   {"user", 'C', 10},    {"err_num", 'I', 4},  {"message", 'C', 128},
        {"line", 'I', 4},       {"method", 'C', 128}, {"source", 'C', 128}, {"alias", 'C', 128},
        {"trigger", 'C', 6},    {"other1", 'C', 128}, {"other2", 'C', 128}, {"memvars", 'M', 4},
    };
    return fields;
}

// The log holds failed statements with their data: readable by its owner
// only.
void makePrivate(const QString& path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// A table of the log's own columns (another structure is a foreign file).
bool isLogTable(const xb::Table& t)
{
    const QList<xb::FieldDef>& want = logFields();
    if (t.fieldCount() != want.size())
        return false;
    for (int i = 0; i < want.size(); ++i)
        if (t.fields().at(i).name.compare(want.at(i).name, Qt::CaseInsensitive) != 0
            || t.fields().at(i).type != want.at(i).type)
            return false;
    return true;
}

} // namespace

bool TWTableErrorLog::create(const QString& path)
{
    const xb::TablePtr t = xb::Table::create(path, logFields());
    const QString table = t->path(), memo = t->memoPath();
    t->close();
    makePrivate(table);
    if (!memo.isEmpty())
        makePrivate(memo);
    return true;
}

void TWTableErrorLog::moveAside(const QString& path)
{
    // Kept for whoever wants to look at it, under a stamped name; the next
    // entry starts a new log.
    const QFileInfo fi(path);
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    for (const char* ext : {"dbf", "fpt", "cdx"}) {
        const QString file = xb::findFileNoCase(fi.path(), fi.completeBaseName() + u'.' + QLatin1StringView(ext));
        if (!file.isEmpty() && QFileInfo(file).isFile())
            QFile::rename(file, fi.path() + u'/' + fi.completeBaseName() + u'_' + stamp + u'.' + QFileInfo(file).suffix());
    }
}

bool TWTableErrorLog::write(const TWErrorLogEntry& e)
{
    // Logging never fails the run that logs: a log that cannot be read (cut
    // short, of another structure, its memo file damaged) is moved aside
    // and the entry starts a new one.
    try {
        return writeEntry(e);
    } catch (const xb::Error&) {
    }
    moveAside(m_path);
    try {
        return writeEntry(e);
    } catch (const xb::Error&) {
        return false;
    }
}

bool TWTableErrorLog::writeEntry(const TWErrorLogEntry& e)
{
    QString path = m_path;
    const bool tableExists = QFileInfo::exists(path);
    if (!tableExists || !memoExists(path)) {
        if (tableExists) {
            // A table without its memo cannot be opened.
            moveAside(path);
        } else {
            const QFileInfo fi(path);
            path = fi.path() + u'/' + fi.fileName().toLower();
            if (memoExists(path))
                moveAside(path); // a memo left without its table
        }
        create(path);
    }
    if (!QFileInfo(path).isWritable() || (memoExists(path) && !QFileInfo(memoPathOf(path)).isWritable()))
        return false; // a read-only log is skipped
    const xb::TablePtr t = xb::Table::open(path, xb::OpenMode::Shared);
    if (!isLogTable(*t)) {
        t->close();
        throw xb::Error(xb::err::NotATable, path);
    }
    if (t->isReadOnly()) {
        t->close();
        return false;
    }
    // The message column holds what fits; the whole message leads the memo.
    const QString memvars = e.message.size() > 128 ? QStringLiteral("Message:") + e.message + QStringLiteral("\r\n\r\n") + e.memvars
                                                   : e.memvars;
    t->append({Value(e.dateTime), Value(cut(e.user, 10)), Value(double(e.number), xb::Type::Integer),
               Value(cut(e.message, 128)), Value(double(e.line), xb::Type::Integer), Value(cut(e.method, 128)),
               Value(cut(e.source, 128)), Value(cut(e.alias, 128)), Value(cut(e.triggerText, 6)),
               Value(cut(e.other1, 128)), Value(cut(e.other2, 128)), Value(memvars, xb::Type::Memo)});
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
    return xb::appendToPrivateFile(m_path, entryText(e).toUtf8());
}
