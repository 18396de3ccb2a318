#include "platform/table/tablepath.h"

#include <QDir>
#include <QFileInfo>

namespace xb {

namespace {
QStringList& searchPath()
{
    static QStringList p;
    return p;
}

QString normalise(const QString& path)
{
    QString p = path.trimmed();
    p.replace(u'\\', u'/');
    // A drive letter means nothing here: "C:/x" is read as "/x".
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter())
        p = p.mid(2);
    return p;
}

QString matchPart(const QString& dir, const QString& part)
{
    if (QFileInfo::exists(dir + u'/' + part))
        return part;
    const QStringList names = QDir(dir.isEmpty() ? QStringLiteral("/") : dir)
                                  .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& n : names)
        if (n.compare(part, Qt::CaseInsensitive) == 0)
            return n;
    return QString();
}

// Resolve all parts of path up to (not including) the last `keepLast` parts.
QString resolveParts(const QString& raw, bool keepLast)
{
    const QString p = normalise(raw);
    if (p.isEmpty())
        return QString();
    if (!keepLast && QFileInfo::exists(p))
        return p;
    const bool absolute = p.startsWith(u'/');
    const QStringList parts = p.split(u'/', Qt::SkipEmptyParts);
    QString dir = absolute ? QString() : QStringLiteral(".");
    QString out = absolute ? QString() : QString();
    for (int i = 0; i < parts.size(); ++i) {
        const QString& part = parts[i];
        if (keepLast && i == parts.size() - 1) {
            out = (dir.isEmpty() ? QString() : dir) + u'/' + part;
            break;
        }
        if (part == u"." || part == u"..") {
            dir = (dir.isEmpty() ? QString() : dir) + u'/' + part;
            continue;
        }
        const QString m = matchPart(dir, part);
        if (m.isEmpty())
            return QString();
        dir = (dir.isEmpty() ? QString() : dir) + u'/' + m;
        out = dir;
    }
    if (out.startsWith(QLatin1String("./")) && !absolute)
        out = out.mid(2);
    return out;
}
} // namespace

QString resolveExistingPath(const QString& path) { return resolveParts(path, false); }

QString resolveForCreate(const QString& path)
{
    const QString r = resolveParts(path, true);
    return r.isEmpty() ? normalise(path) : r;
}

QString findTableFile(const QString& name)
{
    QString r = resolveExistingPath(name);
    if (!r.isEmpty())
        return r;
    if (QFileInfo(normalise(name)).isAbsolute())
        return QString();
    for (const QString& folder : searchPath()) {
        r = resolveExistingPath(folder + u'/' + normalise(name));
        if (!r.isEmpty())
            return r;
    }
    return QString();
}

void setTableSearchPath(const QStringList& folders) { searchPath() = folders; }
QStringList tableSearchPath() { return searchPath(); }

} // namespace xb
