#pragma once
// Whole reads and writes at an offset, retried on interruption; new files
// made beside a target under an unpredictable name.

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QString>
#include <QtGlobal>

#include <cerrno>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace xb::fileio {

template <typename Call, typename Buf>
inline bool whole(Call call, int fd, Buf buf, qint64 n, qint64 off)
{
    while (n > 0) {
        const ssize_t r = call(fd, buf, size_t(n), off);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        buf += r;
        n -= r;
        off += r;
    }
    return true;
}

inline bool readAt(int fd, char* buf, qint64 n, qint64 off) { return whole(::pread, fd, buf, n, off); }
inline bool writeAt(int fd, const char* buf, qint64 n, qint64 off) { return whole(::pwrite, fd, buf, n, off); }

// Two pieces written one after the other from off, in one call where the
// system takes them whole.
inline bool writeTwoAt(int fd, const char* a, qint64 an, const char* b, qint64 bn, qint64 off)
{
    iovec v[2] = {{const_cast<char*>(a), size_t(an)}, {const_cast<char*>(b), size_t(bn)}};
    ssize_t r;
    do
        r = ::pwritev(fd, v, 2, off);
    while (r < 0 && errno == EINTR);
    if (r < 0)
        return false;
    if (r >= an)
        return writeAt(fd, b + (r - an), bn - (r - an), off + r);
    return writeAt(fd, a + r, an - r, off + r) && writeAt(fd, b, bn, off + an);
}

// A new, empty file in the target's folder, to be renamed over the target
// when it is complete. Made exclusively and never through a symbolic link,
// under a name nobody can guess beforehand, so nothing planted there is
// written to. Returns the descriptor (-1 on failure) and sets *tmpPath.
inline int createBeside(const QString& target, QString* tmpPath)
{
    const QFileInfo fi(target);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const quint64 r = QRandomGenerator::system()->generate64();
        const QString tmp = fi.path() + u'/' + fi.fileName() + u'.' + QString::number(r, 36) + QStringLiteral(".tmp");
        const int fd = ::open(QFile::encodeName(tmp).constData(),
                              O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *tmpPath = tmp;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

// Puts a complete file in place of the target (a link there is replaced,
// not followed).
inline bool replaceWith(const QString& tmpPath, const QString& target)
{
    return ::rename(QFile::encodeName(tmpPath).constData(), QFile::encodeName(target).constData()) == 0;
}

} // namespace xb::fileio
