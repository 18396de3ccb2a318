#include "platform/os/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <unistd.h>

namespace xb {

namespace {

QHash<QChar, QString>& driveRoots()
{
    static QHash<QChar, QString> roots;
    return roots;
}

QString& programFolderOverride()
{
    static QString s;
    return s;
}

QString& userDataFolderOverride()
{
    static QString s;
    return s;
}

// The entry of dir whose name equals part without regard to case; the
// exact spelling wins when both exist.
QString matchEntry(const QString& dir, const QString& part)
{
    const QString exact = dir + part;
    if (QFileInfo::exists(exact))
        return part;
    const QStringList entries =
        QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString& e : entries)
        if (e.compare(part, Qt::CaseInsensitive) == 0)
            return e;
    return QString();
}

} // namespace

QString findFileNoCase(const QString& folder, const QString& name)
{
    const QDir dir(folder);
    if (folder.isEmpty() || name.isEmpty() || !dir.exists())
        return QString();
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    for (const QString& entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return QString();
}

void setDriveRoot(QChar drive, const QString& folder)
{
    driveRoots().insert(drive.toUpper(), folder);
}

QString driveRoot(QChar drive)
{
    return driveRoots().value(drive.toUpper(), QStringLiteral("/"));
}

QString withTrailingSlash(const QString& folder)
{
    if (folder.isEmpty() || folder.endsWith(u'/'))
        return folder;
    return folder + u'/';
}

QString resolvePath(const QString& stored, const QString& base)
{
    QString p = stored.trimmed();
    if (p.isEmpty())
        return QString();
    p.replace(u'\\', u'/');
    QString root;
    if (p.size() >= 2 && p[1] == u':' && p[0].isLetter()) {
        root = withTrailingSlash(driveRoot(p[0]));
        p = p.mid(2);
        if (!p.startsWith(u'/'))
            p.prepend(u'/'); // "C:file" is taken from the drive's root
    } else if (p.startsWith(u'/')) {
        root = QStringLiteral("/");
    } else {
        root = withTrailingSlash(base.isEmpty() ? QDir::currentPath() : resolvePath(base));
    }
    const bool trailing = p.endsWith(u'/');

    // Fold "." and ".." on the parts, then match each on the disk.
    QStringList parts;
    const QString rooted = root + p;
    const QStringList raw = rooted.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : raw) {
        if (part == u".")
            continue;
        if (part == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    QString out = QStringLiteral("/");
    bool onDisk = true;
    for (int i = 0; i < parts.size(); ++i) {
        QString part = parts[i];
        if (onDisk) {
            const QString found = matchEntry(out, part);
            if (found.isEmpty())
                onDisk = false;
            else
                part = found;
        }
        out += part;
        if (i + 1 < parts.size() || trailing)
            out += u'/';
    }
    return out;
}

QString programFolder()
{
    if (!programFolderOverride().isEmpty())
        return withTrailingSlash(programFolderOverride());
    return withTrailingSlash(QCoreApplication::applicationDirPath());
}

void setProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
}

QString userDataFolder()
{
    QString f = userDataFolderOverride();
    if (f.isEmpty()) {
        f = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        f = withTrailingSlash(f) + QStringLiteral("tarnwell-query");
    }
    QDir().mkpath(f);
    return withTrailingSlash(f);
}

void setUserDataFolder(const QString& folder)
{
    userDataFolderOverride() = folder;
}

bool isFolderWritable(const QString& folder)
{
    const QByteArray native = QFile::encodeName(folder);
    return !folder.isEmpty() && QFileInfo(folder).isDir() && ::access(native.constData(), W_OK | X_OK) == 0;
}

QString programFileLocation(const QString& fileName)
{
    const QString prog = programFolder();
    if (isFolderWritable(prog))
        return prog + fileName;
    return userDataFolder() + fileName;
}

QString tempFolder()
{
    return withTrailingSlash(QDir::tempPath());
}

QString createTempFile(const QString& prefix, const QString& extension, const QString& folder)
{
    return createTempFileWithPrefix(prefix.isEmpty() ? QStringLiteral("TEMP") : prefix, extension, folder);
}

QString createTempFileWithPrefix(const QString& prefix, const QString& extension, const QString& folder)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString stem = prefix.left(4);
    const QString dir = withTrailingSlash(folder.isEmpty() ? tempFolder() : folder);
    QString ext = extension;
    if (ext.startsWith(u'.'))
        ext.remove(0, 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = stem;
        while (name.size() < 8)
            name += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(36)]);
        const QString path = dir + name + (ext.isEmpty() ? QString() : u'.' + ext);
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            return QString(); // not a name clash: the folder cannot be written
    }
    return QString();
}

} // namespace xb
