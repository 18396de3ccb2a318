#pragma once
// Whole reads and writes at an offset, retried on interruption.

#include <QtGlobal>

#include <cerrno>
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

} // namespace xb::fileio
