/*
 * Turns table names from program text into file paths, with an empty string meaning not found.
 * Both lookups go through one process-wide folder list and take the first existing match, so
 * folder order decides between files of the same name.
 */
#include "platform/table/tablepath.h"

#include "platform/os/paths.h"

#include <QDir>
#include <QFileInfo>

namespace xb {

namespace {
QStringList& searchPath()
{
    static QStringList p;
    return p;
}
} // namespace

QString resolveExistingPath(const QString& path)
{
    if (path.trimmed().isEmpty())
        return QString();
    const QString r = resolvePath(path.trimmed());
    return QFileInfo::exists(r) ? r : QString();
}

QString resolveForCreate(const QString& path) { return resolvePath(path.trimmed()); }

QString findTableFile(const QString& name)
{
    QString r = resolveExistingPath(name);
    if (!r.isEmpty())
        return r;
    QString stored = name.trimmed();
    stored.replace(u'\\', u'/');
    // A rooted or drive name ("C:/data/x.dbf" has ':' at index 1) cannot be joined to a folder, so
    // the search ends here.
    if (stored.startsWith(u'/') || (stored.size() >= 2 && stored[1] == u':'))
        return QString();
    for (const QString& folder : searchPath()) {
        r = resolveExistingPath(folder + u'/' + stored);
        if (!r.isEmpty())
            return r;
    }
    return QString();
}

QString findProgramTable(const QString& name)
{
    QString stored = name.trimmed();
    stored.replace(u'\\', u'/');
    if (stored.isEmpty())
        return QString();
    if (stored.startsWith(u'/') || (stored.size() >= 2 && stored[1] == u':'))
        return resolveExistingPath(name);
    // A copy, so adding the program folder last leaves the shared list unchanged.
    QStringList folders = searchPath();
    if (const QString program = programFolder(); !program.isEmpty())
        folders << program;
    for (const QString& folder : folders) {
        // An empty folder would turn "x.dbf" into "/x.dbf", a path from the root.
        if (folder.trimmed().isEmpty())
            continue;
        const QString r = resolveExistingPath(folder + u'/' + stored);
        if (!r.isEmpty())
            return r;
    }
    return QString();
}

void setTableSearchPath(const QStringList& folders) { searchPath() = folders; }
QStringList tableSearchPath() { return searchPath(); }

} // namespace xb
