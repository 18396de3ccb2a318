#pragma once
// Helpers of the table engine's tests: an independent reader of DBF files
// (Debian's python3-dbfread) whose records come back as JSON.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include "platform/runtime/error.h"

#include <functional>
#include <ostream>

inline void PrintTo(const QJsonArray& a, std::ostream* os)
{
    *os << QJsonDocument(a).toJson(QJsonDocument::Compact).toStdString();
}

namespace tabletest {

// The number of the error a call raises; 0 when it raises none.
inline int errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const xb::Error& e) {
        return e.number();
    }
    return 0;
}

inline bool haveDbfread()
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import dbfread")});
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Records as arrays of values: text, numbers, booleans, null, dates as
// "YYYY-MM-DD", date-times as ISO text, bytes as hex; deleted records last,
// each with "*" appended.
inline QJsonArray dbfreadRecords(const QString& path, const QString& encoding = QString())
{
    static const char* script = R"(
import sys, json, datetime, dbfread
class P(dbfread.FieldParser):
    def parseN(self, field, data):
        data = data.strip(b' \x00')
        try:
            return float(data)
        except ValueError:
            return None
    parseF = parseN
def conv(v):
    if isinstance(v, (datetime.datetime,)): return v.strftime('%Y-%m-%dT%H:%M:%S')
    if isinstance(v, datetime.date): return v.isoformat()
    if isinstance(v, bytes): return v.hex()
    if hasattr(v, 'hex') and not isinstance(v, (float, int)): return bytes(v).hex()
    if isinstance(v, float) or isinstance(v, int) and not isinstance(v, bool): return float(v)
    if hasattr(v, 'as_tuple'): return float(v)
    return v
kw = {'parserclass': P, 'load': True, 'char_decode_errors': 'replace'}
if len(sys.argv) > 2 and sys.argv[2]: kw['encoding'] = sys.argv[2]
t = dbfread.DBF(sys.argv[1], **kw)
memo = [f.type == 'M' for f in t.fields]
def row(r): return [('' if v is None and m else conv(v)) for v, m in zip(r.values(), memo)]
out = [row(r) for r in t.records]
out += [row(r) + ['*'] for r in t.deleted]
print(json.dumps(out))
)";
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path, encoding});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QJsonArray{QJsonValue(QString::fromUtf8(p.readAllStandardError()))};
    return QJsonDocument::fromJson(p.readAllStandardOutput()).array();
}

} // namespace tabletest
