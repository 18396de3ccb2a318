/*
 * Creates an empty work file next to the target, lets a writer fill it by path, and puts it in
 * place with a rename. The constructor settles the real target and the work name, commit() syncs
 * every file before it renames the first one, and the destructor runs discard() for whatever was
 * not committed. An empty m_work marks an object that failed to start, while m_committed and
 * m_inPlace both turn discard() into a no-op. replaceFileContents() runs the whole sequence for a
 * caller that already holds all the bytes.
 */
#include "platform/os/safefile.h"

#include "platform/runtime/userstop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace xb {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// Flushes a file (or folder) to the disk; the error number, 0 on success.
int syncPath(const QString& path, mode_t mode, bool setMode)
{
    // O_NOFOLLOW makes a symbolic link at the last path component an error instead of syncing and
    // changing the mode of the file it points to.
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno;
    int error = 0;
    if (setMode && ::fchmod(fd, mode) != 0)
        error = errno;
    // EINVAL means that this kind of file cannot be synced, so it is not counted as a failure. The
    // mode is set first so that the sync covers it too.
    if (!error && ::fsync(fd) != 0 && errno != EINVAL)
        error = errno;
    ::close(fd);
    return error;
}

} // namespace

QString FileReplacement::workNameFor(const QString& target)
{
    static const char alphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    const QFileInfo fi(target);
    QString random;
    for (int i = 0; i < 8; ++i)
        random += QChar::fromLatin1(alphabet[QRandomGenerator::system()->bounded(36)]);
    const QString suffix = fi.suffix();
    // "/data/orders.dbf" has the suffix "dbf", so 4 characters are chopped to leave "orders", and
    // the result looks like "/data/.orders~k3x9q0ab.dbf". Without a suffix the whole file name is
    // the stem.
    const QString stem = suffix.isEmpty() ? fi.fileName() : fi.fileName().chopped(suffix.size() + 1);
    return fi.path() + QStringLiteral("/.") + stem + u'~' + random + (suffix.isEmpty() ? QString() : u'.' + suffix);
}

FileReplacement::FileReplacement(const QString& target)
{
    if (target.trimmed().isEmpty()) {
        m_error = QStringLiteral("No file name was given.");
        return;
    }
    QFileInfo fi(target);
    // A rename over the link itself would replace the link with a plain file, so its destination
    // becomes the target.
    m_target = fi.isSymLink() ? fi.symLinkTarget() : fi.absoluteFilePath();
    struct stat st {};
    if (::stat(native(m_target).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            setError(QStringLiteral("The file %1 cannot be written").arg(QDir::toNativeSeparators(m_target)), EISDIR);
            return;
        }
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe is written as it is: there is no old
            // content to keep, and it must never be replaced by a file.
            m_work = m_target;
            m_inPlace = true;
            return;
        }
    }
    // Only a name that is already taken leads to another attempt. Any other error, such as a
    // missing or read-only folder, would come back for each name and ends the loop at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString work = workNameFor(m_target);
        // The mode an ordinary new file gets (0666 less the umask); commit
        // gives it the old file's mode.
        const int fd = ::open(native(work).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            ::close(fd);
            m_work = work;
            return;
        }
        if (errno != EEXIST) {
            setError(QStringLiteral("The file %1 cannot be written").arg(QDir::toNativeSeparators(m_target)), errno);
            return;
        }
    }
    setError(QStringLiteral("The file %1 cannot be written").arg(QDir::toNativeSeparators(m_target)), EEXIST);
}

FileReplacement::~FileReplacement()
{
    discard();
}

void FileReplacement::setError(const QString& what, int error)
{
    m_error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error));
    m_denied = error == EACCES || error == EPERM || error == EROFS;
}

void FileReplacement::addCompanion(const QString& workFile, const QString& targetFile)
{
    // From here on discard() also unlinks workFile, so the caller hands over its cleanup.
    m_companions.append({workFile, targetFile});
}

bool FileReplacement::commit()
{
    if (m_committed)
        return true;
    if (!isValid())
        return false;
    // What a run the user stopped has made is not put in place.
    if (userstop::requested()) {
        m_error = QStringLiteral("The run was stopped.");
        discard();
        return false;
    }
    // The writer has already written to the device itself, so there is nothing to sync or rename.
    if (m_inPlace)
        return m_committed = true;
    QList<std::pair<QString, QString>> files;
    // A companion that the writer never made is skipped, and its old target stays.
    for (const auto& c : std::as_const(m_companions))
        if (QFileInfo::exists(c.first))
            files.append(c);
    files.append({m_work, m_target});
    // All files are synced before the first rename, so a full disk or a write error found here
    // leaves each target untouched. A target that does not exist yet has no mode to pass on, and
    // the work file keeps its own.
    for (const auto& [work, target] : files) {
        struct stat old {};
        const bool keepMode = ::stat(native(target).constData(), &old) == 0;
        if (const int e = syncPath(work, old.st_mode & 07777, keepMode)) {
            setError(QStringLiteral("The file %1 cannot be written").arg(QDir::toNativeSeparators(target)), e);
            return false;
        }
    }
    // The companions first: the target names them.
    for (const auto& [work, target] : files) {
        if (::rename(native(work).constData(), native(target).constData()) != 0) {
            setError(QStringLiteral("The file %1 cannot be replaced").arg(QDir::toNativeSeparators(target)), errno);
            return false;
        }
    }
    m_committed = true;
    // Syncing the folder makes the renames themselves last through a power loss. The result is
    // ignored because the new files are already in place.
    syncPath(QFileInfo(m_target).path(), 0, false);
    return true;
}

void FileReplacement::discard()
{
    // For a device the work path is the target, so unlinking it would delete the device's own
    // entry.
    if (m_committed || m_inPlace)
        return;
    for (const auto& c : std::as_const(m_companions))
        ::unlink(native(c.first).constData());
    if (!m_work.isEmpty())
        ::unlink(native(m_work).constData());
}

bool replaceFileContents(const QString& path, const QByteArray& bytes, QString* error)
{
    FileReplacement out(path);
    bool ok = out.isValid();
    if (ok) {
        QFile f(out.workPath());
        // A short write counts as a failure. The flush hands Qt's buffer to the system before
        // commit() opens the file again by its path to sync it.
        ok = f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.flush();
        f.close();
        if (!ok && error)
            *error = QStringLiteral("The file %1 cannot be written: %2").arg(QDir::toNativeSeparators(path), f.errorString());
        if (ok && !out.commit()) {
            ok = false;
            if (error)
                *error = out.errorString();
        }
    } else if (error) {
        *error = out.errorString();
    }
    return ok;
}

} // namespace xb
