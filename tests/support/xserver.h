#pragma once
// A throw-away X server for tests that drive the real program: Xvfb on a
// display number it picks itself (-displayfd), no TCP, an authority file of
// its own in a temporary folder; xdotool for keys, clicks and windows;
// ImageMagick's import for screenshots. Stopped by the destructor, with
// every program started through it.
//
//   twtest::XServer x;
//   if (!x.ok()) GTEST_SKIP() << x.error();
//   QProcess* app = x.start(program, args);
//   const QString win = x.waitForWindow("Tarnwell Query");
//   x.key(win, "alt+f");
//   x.screenshot("menu.png");

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/types.h>

namespace twtest {

class XServer {
public:
    explicit XServer(const QString& screen = QStringLiteral("1280x800x24"))
    {
        for (const char* tool : {"Xvfb", "xauth", "xdotool", "import"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
                m_error = QStringLiteral("%1 is not installed (scripts/packages.txt, [test])").arg(QLatin1String(tool));
                return;
            }
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_auth = m_dir.filePath(QStringLiteral("Xauthority"));
        // A cookie of our own: only programs given this file may connect.
        QByteArray& cookie = m_cookie;
        for (int i = 0; i < 16; ++i)
            cookie += char(QRandomGenerator::global()->bounded(256));
        // The server reads every cookie of the file when it starts; clients
        // find it under the display number, added once that is known.
        if (run(QStringLiteral("xauth"), {QStringLiteral("-f"), m_auth, QStringLiteral("add"), QStringLiteral(":0"),
                                          QStringLiteral("."), QString::fromLatin1(cookie.toHex())})
            != 0) {
            m_error = QStringLiteral("xauth could not write the cookie");
            return;
        }
        m_server.setProgram(QStringLiteral("Xvfb"));
        // -noreset: by default the server resets each time its last client
        // leaves, and closes then every connection still in its handshake.
        // A program starting while a tool of the test disconnects (a busy
        // machine, or a program held by hold() mid-handshake) would find
        // the display refusing it.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                               QStringLiteral("-noreset"), QStringLiteral("-auth"), m_auth});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.start();
        if (!m_server.waitForStarted(10000)) {
            m_error = QStringLiteral("Xvfb did not start");
            return;
        }
        // Xvfb writes the display number it took once it accepts clients.
        QDeadlineTimer deadline(20000);
        QByteArray number;
        while (!number.contains('\n') && !deadline.hasExpired() && m_server.state() == QProcess::Running) {
            m_server.waitForReadyRead(200);
            number += m_server.readAllStandardOutput();
        }
        if (!number.contains('\n')) {
            m_error = QStringLiteral("Xvfb gave no display number: ") + QString::fromLocal8Bit(m_server.readAllStandardError());
            return;
        }
        m_display = u':' + QString::fromLatin1(number.trimmed());
        if (run(QStringLiteral("xauth"), {QStringLiteral("-f"), m_auth, QStringLiteral("add"), m_display,
                                          QStringLiteral("."), QString::fromLatin1(cookie.toHex())})
                != 0) {
            m_error = QStringLiteral("xauth could not add the cookie");
            return;
        }
        m_ok = true;
    }

    ~XServer()
    {
        for (auto& p : m_programs)
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(2000);
                }
            }
        m_programs.clear();
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }
    QString display() const { return m_display; }
    QString folder() const { return m_dir.path(); }
    // The MIT-MAGIC-COOKIE-1 a client of this server presents.
    QByteArray cookie() const { return m_cookie; }

    // The environment of a program on this display (Qt on X, no offscreen).
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_display);
        env.insert(QStringLiteral("XAUTHORITY"), m_auth);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        return env;
    }

    // Starts a program on the display; it is ended with the server. The
    // caller may add to env (a HOME of its own, for instance).
    QProcess* start(const QString& program, const QStringList& args,
                    const QProcessEnvironment& extra = QProcessEnvironment(), const QString& workDir = QString())
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        for (const QString& k : extra.keys())
            env.insert(k, extra.value(k));
        p->setProcessEnvironment(env);
        p->setProgram(program);
        p->setArguments(args);
        if (!workDir.isEmpty())
            p->setWorkingDirectory(workDir);
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start();
        p->waitForStarted(10000);
        m_programs.push_back(std::move(p));
        return m_programs.back().get();
    }

    // Runs a tool on the display to its end; its exit code (-1: it did not
    // run). out receives what it printed.
    int run(const QString& tool, const QStringList& args, QString* out = nullptr, int timeoutMs = 20000) const
    {
        QProcess p;
        p.setProcessEnvironment(environment());
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool, args);
        if (!p.waitForStarted(5000))
            return -1;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished(2000);
            return -1;
        }
        if (out)
            *out = QString::fromLocal8Bit(p.readAll()).trimmed();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    int xdotool(const QStringList& args, QString* out = nullptr) const
    {
        return run(QStringLiteral("xdotool"), args, out);
    }

    // The first visible window whose title matches (a regular expression, as
    // xdotool takes it), waited for; empty when none came in time.
    QString waitForWindow(const QString& title, int timeoutMs = 30000) const
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            const QString found = findWindow(title);
            if (!found.isEmpty())
                return found;
            QThread::msleep(200);
        }
        return QString();
    }

    // One look for a visible window whose title matches; empty when there
    // is none now.
    QString findWindow(const QString& title) const
    {
        QString out;
        if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title}, &out)
                != 0
            || out.isEmpty())
            return QString();
        return out.split(u'\n').first().trimmed();
    }

    // Stops a program where it is (SIGSTOP) or lets it go on (SIGCONT), so
    // that a window it shows only briefly can be looked at.
    static bool hold(const QProcess* program, bool still)
    {
        return program->processId() > 0 && ::kill(pid_t(program->processId()), still ? SIGSTOP : SIGCONT) == 0;
    }

    // The window's place and size on the screen: x, y, width, height.
    QList<int> geometry(const QString& window) const
    {
        QString out;
        if (xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window}, &out) != 0)
            return {};
        QList<int> g(4, 0);
        for (const QString& line : out.split(u'\n')) {
            const QString k = line.section(u'=', 0, 0), v = line.section(u'=', 1);
            const int i = QStringList{QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("WIDTH"),
                                      QStringLiteral("HEIGHT")}
                              .indexOf(k);
            if (i >= 0)
                g[i] = v.toInt();
        }
        return g;
    }

    // Keys as xdotool names them ("alt+f", "shift+F10", "Escape", "Down"),
    // typed as a user types them (XTEST) into the window with the focus,
    // which window gets first when given.
    bool key(const QString& keys, const QString& window = QString()) const
    {
        if (!window.isEmpty())
            focus(window);
        return xdotool({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("50"), keys}) == 0;
    }

    // Without a window manager nobody else gives the focus.
    void focus(const QString& window) const
    {
        xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    }

    // The visible windows of a program started here (an open menu is one).
    QStringList windows(const QProcess* program) const
    {
        QString out;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(program->processId())},
                &out);
        return out.isEmpty() ? QStringList() : out.split(u'\n');
    }

    // Waits until the program shows n visible windows, none of them one of
    // those gone (a dialog that has given way to the next, say); those
    // windows, or empty when they did not come in time.
    QStringList waitForWindows(const QProcess* program, int n, const QStringList& gone = {},
                               int timeoutMs = 60000) const
    {
        QElapsedTimer t;
        t.start();
        do {
            const QStringList now = windows(program);
            if (now.size() == n && std::none_of(now.begin(), now.end(), [&](const QString& w) { return gone.contains(w); }))
                return now;
            QThread::msleep(100);
        } while (t.elapsed() < timeoutMs);
        return {};
    }

    // A click at a point of the window (1 left, 3 right).
    bool click(const QString& window, int x, int y, int button = 1) const
    {
        return xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(x),
                        QString::number(y), QStringLiteral("click"), QString::number(button)})
            == 0;
    }

    // The whole screen (or one window) to a PNG file.
    bool screenshot(const QString& png, const QString& window = QStringLiteral("root")) const
    {
        return run(QStringLiteral("import"), {QStringLiteral("-window"), window, png}) == 0 && QFile::exists(png);
    }

    // What a program started here has printed so far, and how it ended if
    // it has: for the message of a failed check. (QProcess reads a
    // program's output only in an event loop or a wait, which a test
    // driving the program from outside does not run.)
    static std::string output(QProcess* p)
    {
        p->waitForReadyRead(500);
        QByteArray text = p->readAll();
        if (p->state() != QProcess::NotRunning)
            p->waitForFinished(0);
        text += p->readAll();
        QString state = QStringLiteral("running");
        if (p->state() == QProcess::NotRunning)
            state = p->exitStatus() == QProcess::NormalExit
                        ? QStringLiteral("ended with exit code %1").arg(p->exitCode())
                        : QStringLiteral("ended by a signal");
        return (QStringLiteral("the program is ") + state + QStringLiteral("; it printed:\n")
                + QString::fromLocal8Bit(text))
            .toStdString();
    }

    // Waits until the program has ended; its exit code, or -1 when it has
    // not ended in time.
    static int waitForExit(QProcess* p, int timeoutMs = 30000)
    {
        if (!p->waitForFinished(timeoutMs) && p->state() != QProcess::NotRunning)
            return -1;
        return p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1;
    }

private:
    QTemporaryDir m_dir;
    QString m_auth;
    QByteArray m_cookie;
    QString m_display;
    QString m_error;
    bool m_ok = false;
    QProcess m_server;
    std::vector<std::unique_ptr<QProcess>> m_programs;
};

} // namespace twtest
