/*
 * Finds out whether an X or Wayland server answers by connecting to its socket and closing it
 * again, without speaking either protocol. usablePlatform() reads the environment, runs these
 * probes and falls back to "offscreen" when the display it needs stays silent. Filling in the
 * runtime folder is a separate step, and since it sets XDG_RUNTIME_DIR, which the Wayland probe
 * reads, the order of the two calls can matter.
 */
#include "platform/os/display.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace xb {

namespace {

constexpr int kConnectMs = 2000;

// A connection attempt that gives up after a while instead of hanging on a
// host that does not answer.
bool connects(int fd, const sockaddr* address, socklen_t length)
{
    // The descriptor stays non-blocking afterwards; both callers only close it.
    const int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd, address, length) == 0)
        return true;
    if (errno != EINPROGRESS)
        return false;
    // The attempt is still under way: wait until the socket becomes writable. A timeout or an
    // interrupted wait counts as no answer.
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, kConnectMs) != 1)
        return false;
    // A refused connection makes the socket writable too, so only SO_ERROR tells success from
    // failure.
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// abstract: Linux's abstract socket name space (a leading NUL byte).
bool unixSocketAnswers(const QByteArray& path, bool abstract = false)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const qsizetype offset = abstract ? 1 : 0;
    // Room is kept for a NUL byte at the end: with the 108 bytes of Linux, a path may have 107, or
    // 106 after the leading NUL of an abstract name.
    if (path.isEmpty() || path.size() + offset >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path + offset, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // The exact length matters for abstract names, where trailing NUL bytes would count as part of
    // the name.
    const socklen_t length = socklen_t(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool ok = connects(fd, reinterpret_cast<const sockaddr*>(&address), length);
    ::close(fd);
    return ok;
}

bool tcpAnswers(const QByteArray& host, int port)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.constData(), QByteArray::number(port).constData(), &hints, &found) != 0)
        return false;
    bool ok = false;
    // A name can have several addresses, and each silent one costs the full wait: three of them
    // take about six seconds. The name lookup before has no such limit.
    for (addrinfo* a = found; a && !ok; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        ok = connects(fd, a->ai_addr, a->ai_addrlen);
        ::close(fd);
    }
    ::freeaddrinfo(found);
    return ok;
}

} // namespace

bool xDisplayReachable(const QString& display)
{
    const QString d = display.trimmed();
    if (d.isEmpty())
        return false;
    // A path to the server's socket (as some systems set it), with an
    // optional ":screen" after it.
    if (d.startsWith(u'/')) {
        // "/run/x:0" is tried as "/run/x" when no file has the full name. Without a colon the
        // result is empty, which counts as unreachable.
        const QString path = QFileInfo::exists(d) ? d : d.section(u':', 0, -2);
        return unixSocketAnswers(QFile::encodeName(path));
    }
    // The last colon, because an IPv6 host such as "[::1]:0" has colons of its own.
    const qsizetype colon = d.lastIndexOf(u':');
    if (colon < 0)
        return false;
    QString host = d.left(colon);
    bool numeric = false;
    const int number = d.mid(colon + 1).section(u'.', 0, 0).toInt(&numeric);
    if (!numeric || number < 0)
        return false;
    if (host.startsWith(QLatin1String("unix/")))
        host = host.mid(5);
    // No host means this machine. A server may listen on the socket file, on the abstract name or
    // on both, so one answer is enough.
    if (host.isEmpty() || host == u"unix") {
        const QByteArray socket = "/tmp/.X11-unix/X" + QByteArray::number(number);
        return unixSocketAnswers(socket) || unixSocketAnswers(socket, true);
    }
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    // X servers listen on TCP port 6000 plus the display number: "host:10.0" leads to port 6010.
    return tcpAnswers(host.toUtf8(), 6000 + number);
}

bool waylandDisplayReachable(const QString& display, const QString& runtimeFolder)
{
    const QString d = display.trimmed();
    if (d.isEmpty())
        return false;
    const QString path = d.startsWith(u'/') ? d : runtimeFolder.isEmpty() ? QString() : runtimeFolder + u'/' + d;
    return !path.isEmpty() && unixSocketAnswers(QFile::encodeName(path));
}

QString usablePlatform()
{
    const QString asked = qEnvironmentVariable("QT_QPA_PLATFORM").trimmed();
    // Only the first entry of a list decides, without its options: "wayland;xcb" is judged as
    // "wayland", and "xcb:option" as "xcb".
    const QString name = asked.section(u':', 0, 0).section(u';', 0, 0).trimmed().toLower();
    const bool needsX = name == u"xcb" || (asked.isEmpty());
    const bool needsWayland = name.startsWith(QLatin1String("wayland"));
    if (!asked.isEmpty() && !needsX && !needsWayland)
        return asked; // offscreen, minimal, vnc...: no display needed
    const bool x = xDisplayReachable(qEnvironmentVariable("DISPLAY"));
    const bool wayland = waylandDisplayReachable(qEnvironmentVariable("WAYLAND_DISPLAY"),
                                                 qEnvironmentVariable("XDG_RUNTIME_DIR"));
    if (needsWayland)
        return wayland ? asked : QStringLiteral("offscreen");
    if (!asked.isEmpty())
        return x ? asked : QStringLiteral("offscreen");
    // The default: the toolkit takes X (or Wayland, in a Wayland session).
    return x || wayland ? QString() : QStringLiteral("offscreen");
}

void prepareRuntimeFolder()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const passwd* pw = ::getpwuid(::getuid());
    if (!pw || !pw->pw_name)
        return;
    const QString folder = QDir::tempPath() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(pw->pw_name);
    const QByteArray path = QFile::encodeName(folder);
    // A folder left by an earlier start is fine and goes on to the checks below.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return;
    // lstat does not follow a link, so a link under this name is turned down, as is a folder of
    // another user or with any other mode.
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 0777) != 0700)
        return; // the toolkit's own warning is the right one then
    qputenv("XDG_RUNTIME_DIR", path);
}

} // namespace xb
