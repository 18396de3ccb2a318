#pragma once
// What a program on a test's X server shows, read as a screen reader reads
// it: a session bus and an accessibility bus of the test's own (dbus-daemon,
// at-spi-bus-launcher) in a temporary folder, programs started with Qt's
// accessibility switched on over them, and their widgets read through
// AT-SPI (python3 with the Atspi introspection data): role, name and
// states, such as which list is showing and the rows it holds. So a test
// waits on a widget's state, not on a picture. Stopped by the destructor.
//
//   twtest::AccessibilityBus bus;
//   if (!bus.ok()) GTEST_SKIP() << bus.error();
//   QProcess* p = x.start(program, args, bus.environment());
//   bus.items(p->processId(), "New .* Wizard", "list", "Row"); // {"State"}

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

namespace twtest {

// One widget as the accessibility bus gives it, in the order of the tree.
struct Accessible {
    int depth = 0; // 0 for the program's windows
    QString role, name;
    QStringList states; // of showing, enabled, focused, selected, checked
    bool showing() const { return states.contains(QStringLiteral("showing")); }
};

class AccessibilityBus {
public:
    AccessibilityBus()
    {
        const QString launcher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("dbus-send")).isEmpty() || !QFile::exists(launcher)) {
            m_error = QStringLiteral("dbus-daemon, dbus-bin or at-spi2-core is not installed (scripts/packages.txt, [test])");
            return;
        }
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary folder");
            return;
        }
        m_address = QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("session-bus"));
        m_session.setProgram(QStringLiteral("dbus-daemon"));
        m_session.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--address=") + m_address});
        m_session.start();
        if (!m_session.waitForStarted(10000)) {
            m_error = QStringLiteral("dbus-daemon did not start");
            return;
        }
        m_launcher.setProcessEnvironment(busEnvironment());
        m_launcher.setProgram(launcher);
        m_launcher.setArguments({QStringLiteral("--launch-immediately")});
        m_launcher.setProcessChannelMode(QProcess::MergedChannels);
        m_launcher.start();
        if (!m_launcher.waitForStarted(10000)) {
            m_error = QStringLiteral("at-spi-bus-launcher did not start");
            return;
        }
        // Ready once the accessibility bus answers for itself.
        QDeadlineTimer deadline(20000);
        while (!deadline.hasExpired()) {
            QProcess ask;
            ask.setProcessEnvironment(busEnvironment());
            ask.start(QStringLiteral("dbus-send"),
                      {QStringLiteral("--session"), QStringLiteral("--print-reply"), QStringLiteral("--dest=org.a11y.Bus"),
                       QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus.GetAddress")});
            if (ask.waitForFinished(5000) && ask.exitCode() == 0)
                break;
            QThread::msleep(100);
        }
        if (deadline.hasExpired()) {
            m_error = QStringLiteral("the accessibility bus did not answer");
            return;
        }
        if (objects(0).isEmpty() && !m_readerOk) {
            m_error = QStringLiteral("python3 cannot read the accessibility bus (gir1.2-atspi-2.0, python3-gi)");
            return;
        }
        m_ok = true;
    }

    ~AccessibilityBus()
    {
        for (QProcess* p : {&m_launcher, &m_session})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000))
                    p->kill();
                p->waitForFinished(2000);
            }
    }

    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ok() const { return m_ok; }
    QString error() const { return m_error; }

    // What a program started on the display adds to its environment: the
    // buses, and Qt's accessibility on without a desktop asking for it.
    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = buses();
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        return env;
    }

    // The widgets of the program with that process id, in tree order; empty
    // when it is not on the bus (yet). pid 0 checks only that reading works.
    QList<Accessible> objects(qint64 pid) const
    {
        static const char* script = R"(
import sys, gi
gi.require_version('Atspi', '2.0')
from gi.repository import Atspi
pid = int(sys.argv[1])
names = ('showing', 'enabled', 'focused', 'selected', 'checked')
kinds = [getattr(Atspi.StateType, n.upper()) for n in names]
def walk(o, depth):
    try:
        role, name, st = o.get_role_name(), o.get_name() or '', o.get_state_set()
    except Exception:
        return
    states = ','.join(n for n, k in zip(names, kinds) if st.contains(k))
    print('%d\t%s\t%s\t%s' % (depth, role, name.replace('\t', ' ').replace('\n', ' '), states))
    for i in range(o.get_child_count()):
        c = o.get_child_at_index(i)
        if c is not None:
            walk(c, depth + 1)
desktop = Atspi.get_desktop(0)
for i in range(desktop.get_child_count()):
    app = desktop.get_child_at_index(i)
    if app is not None and pid and app.get_process_id() == pid:
        for j in range(app.get_child_count()):
            w = app.get_child_at_index(j)
            if w is not None:
                walk(w, 0)
print('end')
)";
        QProcess p;
        p.setProcessEnvironment(busEnvironment());
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(script), QString::number(pid)});
        QList<Accessible> out;
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return out;
        const QStringList lines = QString::fromUtf8(p.readAllStandardOutput()).split(u'\n');
        m_readerOk = lines.contains(QStringLiteral("end"));
        for (const QString& line : lines) {
            const QStringList cols = line.split(u'\t');
            if (cols.size() < 4)
                continue;
            out.append({cols[0].toInt(), cols[1], cols[2], cols[3].split(u',', Qt::SkipEmptyParts)});
        }
        return out;
    }

    // The names of the rows of the showing widget of that role and name in
    // the showing window whose name matches; none when there is no such
    // widget.
    std::optional<QStringList> items(qint64 pid, const QString& window, const QString& role, const QString& name) const
    {
        const QList<Accessible> all = objects(pid);
        const QRegularExpression windowName(window);
        QStringList rows;
        bool inWindow = false;
        int at = -1;
        for (const Accessible& a : all) {
            if (a.depth == 0) {
                if (at >= 0)
                    break;
                inWindow = a.showing() && windowName.match(a.name).hasMatch();
                continue;
            }
            if (!inWindow)
                continue;
            if (at >= 0) {
                if (a.depth <= at)
                    break;
                if (a.depth == at + 1)
                    rows << a.name;
            } else if (a.showing() && a.role == role && a.name == name) {
                at = a.depth;
            }
        }
        return at >= 0 ? std::optional<QStringList>(rows) : std::nullopt;
    }

    // Whether the showing window whose name matches shows a widget of that
    // role whose name matches (both regular expressions), with the states
    // given.
    bool shows(qint64 pid, const QString& window, const QString& role, const QString& name,
               const QStringList& states = {}) const
    {
        const QRegularExpression windowName(window), widgetName(name);
        bool inWindow = false;
        for (const Accessible& a : objects(pid)) {
            if (a.depth == 0)
                inWindow = a.showing() && windowName.match(a.name).hasMatch();
            else if (inWindow && a.showing() && a.role == role && widgetName.match(a.name).hasMatch()) {
                bool all = true;
                for (const QString& s : states)
                    all = all && a.states.contains(s);
                if (all)
                    return true;
            }
        }
        return false;
    }

private:
    QProcessEnvironment buses() const
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        // The accessibility bus puts its socket under the runtime folder.
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
        return env;
    }
    QProcessEnvironment busEnvironment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        const QProcessEnvironment add = buses();
        for (const QString& k : add.keys())
            env.insert(k, add.value(k));
        return env;
    }

    QTemporaryDir m_dir;
    QString m_address;
    QString m_error;
    bool m_ok = false;
    mutable bool m_readerOk = false;
    QProcess m_session;
    QProcess m_launcher;
};

} // namespace twtest
