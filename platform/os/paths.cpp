/*
 * Turns stored Windows-style paths into paths of this machine and hands out the program's folders
 * and temporary files. resolvePath() rewrites separators and drive letters, folds dots as text,
 * then walks down from "/" while matchEntry() corrects the letter case of each part. The folder
 * functions end their paths with a slash, so callers append names directly. Run folders lie inside
 * the private folder, and a flock() held on a file in each tells a live run from a dead one, which
 * lets a starting run sweep away what killed runs left.
 */
#include "platform/os/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb {

namespace {

// Keyed by the upper-case letter: setter and getter both convert, so "c" and "C" share one entry.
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
    // dir must end with a slash, since the name is joined to it directly. A hit here also spares
    // the directory listing.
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

QString fileStem(const QString& path)
{
    // Whichever separator comes last counts, so mixed paths work; with neither, the index is -1
    // and mid(0) takes the whole text.
    const qsizetype slash = qMax(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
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
        // With D set to "/srv/d", "D:\Data\x.tdb" gives the root "/srv/d/" and the rest
        // "/Data/x.tdb". The doubled slash where they join disappears when the path is split.
        root = withTrailingSlash(driveRoot(p[0]));
        p = p.mid(2);
        if (!p.startsWith(u'/'))
            p.prepend(u'/'); // "C:file" is taken from the drive's root
    } else if (p.startsWith(u'/')) {
        root = QStringLiteral("/");
    } else {
        // The base may be a stored path too, so it is resolved first. That inner call has no base
        // of its own, so a relative base starts at the current folder and the recursion ends
        // there.
        root = withTrailingSlash(base.isEmpty() ? QDir::currentPath() : resolvePath(base));
    }
    // Splitting drops a final slash, so it is remembered here and put back at the end.
    const bool trailing = p.endsWith(u'/');

    // Fold "." and ".." on the parts, then match each on the disk.
    QStringList parts;
    const QString rooted = root + p;
    const QStringList raw = rooted.split(u'/', Qt::SkipEmptyParts);
    for (const QString& part : raw) {
        if (part == u".")
            continue;
        // Folding works on the text, before any link is followed. With no part left to remove,
        // ".." stays at "/".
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
        // Below a part that is missing nothing can exist, so the disk is not asked again and the
        // remaining parts keep their stored spelling.
        if (onDisk) {
            const QString found = matchEntry(out, part);
            if (found.isEmpty())
                onDisk = false;
            else
                part = found;
        }
        out += part;
        // The slash between parts is also what matchEntry() needs at the end of its folder on the
        // next round.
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
    // The folder holds logs with customer data (the error log among them):
    // its owner's only.
    QDir().mkpath(f);
    const QFileInfo fi(f);
    // Only a real folder owned by this user has its mode narrowed; a link or another user's folder
    // is left as it is.
    if (fi.isDir() && !fi.isSymLink() && fi.ownerId() == ::getuid()
        && (fi.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                | QFile::WriteOther | QFile::ExeOther)))
        QFile::setPermissions(f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return withTrailingSlash(f);
}

void setUserDataFolder(const QString& folder)
{
    userDataFolderOverride() = folder;
}

bool isFolderWritable(const QString& folder)
{
    // Creating a file in a folder takes search permission as well as write permission.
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

QString privateWorkFolder()
{
    const QString folder = tempFolder() + QStringLiteral("tarnwell-query-%1").arg(QString::number(::getuid()));
    const QByteArray path = QFile::encodeName(folder);
    // From the second call on EEXIST is the normal outcome; whether the existing entry may be used
    // is decided below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QString();
    struct stat st {};
    // Another user's folder, or a link planted in its place, is never used.
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return QString();
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QString();
    return withTrailingSlash(folder);
}

namespace {

constexpr char kLockName[] = ".lock";

// Takes the lock of a run folder without waiting: the descriptor, or -1
// when its run still holds it (or it cannot be opened).
int lockRunFolder(const QString& folder)
{
    // The lock belongs to the open descriptor, so the kernel drops it however the process ends.
    // O_CLOEXEC keeps a program started from here from inheriting it and holding the lock longer.
    const int fd = ::open(QFile::encodeName(folder + QLatin1String(kLockName)).constData(),
                          O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

int removeDeadRunFolders()
{
    const QString root = privateWorkFolder();
    if (root.isEmpty())
        return 0;
    int removed = 0;
    const QStringList runs = QDir(root).entryList({QStringLiteral("run-*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : runs) {
        const QString folder = root + name + u'/';
        const int fd = lockRunFolder(folder);
        if (fd < 0)
            continue; // its run is alive
        // The descriptor stays valid after the lock file is deleted along with the folder, so it
        // is closed last.
        if (QDir(folder).removeRecursively())
            ++removed;
        ::close(fd);
    }
    return removed;
}

QString runWorkFolder()
{
    static QString folder;
    static int lock = -1;
    // A folder deleted during the run fails this test, and a new one is made and locked in its
    // place.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    const QString root = privateWorkFolder();
    if (root.isEmpty())
        return QString();
    removeDeadRunFolders();
    // Made under another name and locked before it is named as a run folder,
    // so no sweep takes it for a dead run's.
    QByteArray pattern = QFile::encodeName(root + QStringLiteral("new-XXXXXX"));
    if (!::mkdtemp(pattern.data()))
        return QString();
    const QString made = withTrailingSlash(QFile::decodeName(pattern));
    const int fd = lockRunFolder(made);
    // mid(4) drops "new-", so "new-a1B2c3" becomes "run-a1B2c3". The lock survives the rename
    // because it is tied to the open file, not to its path.
    const QString named = root + QStringLiteral("run-") + QFileInfo(QFile::decodeName(pattern)).fileName().mid(4) + u'/';
    if (fd < 0 || ::rename(pattern.constData(), QFile::encodeName(named.chopped(1)).constData()) != 0) {
        if (fd >= 0)
            ::close(fd);
        QDir(made).removeRecursively();
        return QString();
    }
    if (lock >= 0)
        ::close(lock);
    lock = fd; // held until the process ends
    // folder is empty only until the first success, so the handler is registered once. It reads
    // the static when it runs and so removes the latest folder.
    if (folder.isEmpty())
        std::atexit([] {
            // A run that ends takes its working copies with it; those of a
            // run that was killed go at the next start.
            if (!folder.isEmpty())
                QDir(folder).removeRecursively();
        });
    folder = named;
    return folder;
}

QString createTempFilePair(const QString& prefix, const QString& extension, const QString& companionExtension,
                           const QString& folder)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        // The first file settles the stem. If the companion's name is already taken, the first
        // file is removed and another stem is drawn.
        const QString first = createTempFileWithPrefix(prefix, extension, folder);
        if (first.isEmpty())
            return QString();
        const QFileInfo fi(first);
        const QString second = fi.path() + u'/' + fi.completeBaseName() + u'.' + companionExtension;
        const int fd = ::open(QFile::encodeName(second).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return first;
        }
        QFile::remove(first);
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString createTempFile(const QString& prefix, const QString& extension, const QString& folder)
{
    return createTempFileWithPrefix(prefix.isEmpty() ? QStringLiteral("TEMP") : prefix, extension, folder);
}

QString createTempFileWithPrefix(const QString& prefix, const QString& extension, const QString& folder)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // A prefix "LAYOUT" is cut to "LAYO" and gets four random characters.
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
        // NewOnly makes the open fail when the name exists, so a clash leads to another draw. On
        // success the file closes on return and stays behind empty, keeping the name reserved.
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return path;
        if (!QFileInfo::exists(path))
            return QString(); // not a name clash: the folder cannot be written
    }
    return QString();
}

} // namespace xb
