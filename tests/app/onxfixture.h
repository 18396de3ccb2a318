#pragma once
// The real program on a real X server over a fresh copy of the sample
// installation: run folders with the sample users (DEMO, the supervisor
// without a password) and the product's dictionary, the program installed
// beside them and its main window placed at a known spot, so that what the
// tests click is where they click it. Helpers wait on what the X server
// shows (window names, windows coming and going) and take screenshots to
// TW_SCREENSHOT_DIR when it is set (to look at), else to a temporary folder.
//
//   class MyTest : public twtest::ProgramOnX {};
//   TEST_F(MyTest, ...) {
//       twtest::XServer x;
//       if (!x.ok()) GTEST_SKIP() << x.error().toStdString();
//       QProcess* p = startProgram(x);
//       const QString reports = logIn(x); // the reports window
//   }

#include "tests/app/programrun.h"

#include "platform/os/registry.h"
#include "platform/table/session.h"
#include "source/goldminemeta.h"
#include "tests/support/testsupport.h"
#include "tests/support/xserver.h"
#include "tools/sampleusers.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <functional>
#include <memory>

namespace twtest {

class ProgramOnX : public ProgramRun {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        run = std::make_unique<RunFolders>(writeRunFolders(dir.filePath("setup")));
        sampledb::writeSampleUsers(run->data + QStringLiteral("USERS.DBF"), QStringLiteral("DEMO"));
        // The product's dictionary, with GoldMine's tables and captions.
        xb::currentSession().closeAll();
        QFile::remove(run->data + QStringLiteral("REPMETA.DBF"));
        QFile::remove(run->data + QStringLiteral("REPMETA.FPT"));
        ASSERT_FALSE(GoldMineWriteDictionary(sourceDir() + QStringLiteral("/data/goldminemeta.tsv"),
                                             run->data + QStringLiteral("REPMETA.DBF"))
                         .isEmpty());
        xb::currentSession().closeAll();
        prepare(*run);
        // A normal window at a known place.
        for (const auto& [name, value] : {std::pair{"WindowState", "0"}, {"Left", "0"}, {"Top", "0"},
                                          {"Width", "900"}, {"Height", "600"}})
            xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, programKey + QStringLiteral("Screen"),
                                 QString::fromLatin1(name), QString::fromLatin1(value));
        shots = qEnvironmentVariable("TW_SCREENSHOT_DIR", dir.path());
    }

    // The program on the display over the sample contact set, with words of
    // its command line added (a user= word skips the login form) and the
    // environment given added (an accessibility bus's, for instance).
    QProcess* startProgram(XServer& x, const QStringList& words = {}, const QProcessEnvironment& extra = {})
    {
        QProcessEnvironment env = extra;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
        env.insert(QStringLiteral("TW_SINGLE_INSTANCE_NAME"), QFileInfo(dir.path()).fileName());
        return x.start(program, words + QStringList{QStringLiteral("database=") + database}, env, dir.path());
    }

    // DEMO typed into the login form and Enter; the reports window that then
    // opens, or empty (a screenshot of what showed instead is taken).
    QString logIn(XServer& x)
    {
        const QString login = x.waitForWindow(QStringLiteral("^Login$"), 60000);
        if (login.isEmpty()) {
            shot(x, QStringLiteral("login-missing"));
            return QString();
        }
        // The user box has the focus once the form has it.
        for (const char* k : {"d", "e", "m", "o"})
            x.key(QString::fromLatin1(k), login);
        x.key(QStringLiteral("Return"), login);
        const QString reports = x.waitForWindow(QStringLiteral("^Report Wizard"), 60000);
        if (reports.isEmpty())
            shot(x, QStringLiteral("login-noreports"));
        return reports;
    }

    // The window's name as the X server has it.
    static QString title(const XServer& x, const QString& window)
    {
        QString out;
        x.xdotool({QStringLiteral("getwindowname"), window}, &out);
        return out.trimmed();
    }

    // Waits until a condition holds; false when it did not in time.
    static bool waitFor(const std::function<bool()>& holds, int timeoutMs = 20000)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (holds())
                return true;
            QThread::msleep(100);
        }
        return holds();
    }

    static bool waitForTitle(const XServer& x, const QString& window, const std::function<bool(const QString&)>& holds,
                             int timeoutMs = 15000)
    {
        return waitFor([&] { return holds(title(x, window)); }, timeoutMs);
    }

    // Waits for the program's visible windows to number n.
    static bool waitForWindows(const XServer& x, const QProcess* p, int n, int timeoutMs = 5000)
    {
        return waitFor([&] { return x.windows(p).size() == n; }, timeoutMs);
    }

    // A visible window of the program other than those known whose name
    // matches; empty when none came in time.
    static QString waitForNewWindow(const XServer& x, const QProcess* p, const QStringList& known,
                                    const QString& pattern, int timeoutMs = 20000)
    {
        const QRegularExpression re(pattern);
        QString found;
        waitFor(
            [&] {
                for (const QString& w : x.windows(p))
                    if (!known.contains(w) && re.match(title(x, w)).hasMatch()) {
                        found = w;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }

    // One window's picture now; null when it could not be taken.
    QImage windowImage(const XServer& x, const QString& window)
    {
        const QString png = dir.filePath(QStringLiteral("window-now.png"));
        QFile::remove(png);
        return x.screenshot(png, window) ? QImage(png) : QImage();
    }

    // Waits until the window no longer looks as it did (inside the area
    // given, the whole window when null), then until two looks in a row
    // agree, so that it is drawn whole; what it then shows, or null when it
    // did not change in time.
    QImage waitForRedraw(const XServer& x, const QString& window, const QImage& before, const QRect& area = {},
                         int timeoutMs = 20000)
    {
        const auto part = [&](const QImage& i) { return area.isNull() ? i : i.copy(area); };
        QImage now;
        if (!waitFor([&] { now = windowImage(x, window); return !now.isNull() && part(now) != part(before); },
                     timeoutMs))
            return QImage();
        QImage settled;
        waitFor([&] {
            settled = windowImage(x, window);
            const bool same = settled == now;
            now = settled;
            return same;
        }, timeoutMs);
        return now;
    }

    // The screen to a PNG (".png" added when missing), for looking at and
    // for a few checks.
    QImage shot(const XServer& x, const QString& name)
    {
        const QString png = shots + u'/' + name + (name.endsWith(QStringLiteral(".png")) ? QString() : QStringLiteral(".png"));
        EXPECT_TRUE(x.screenshot(png)) << name.toStdString();
        return QImage(png);
    }

    std::unique_ptr<RunFolders> run;
    QString shots;
};

} // namespace twtest
