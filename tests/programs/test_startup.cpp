// Start-up: one running copy per user and display, tested with real
// processes (this test program started again in the role of a copy), the
// splash window's version line, and the first milestone of the log.
#include "platform/os/paths.h"
#include "platform/os/registry.h"
#include "programs/startup.h"
#include "tests/support/isolatedenvironment.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <cstdio>
#include <optional>

namespace {

// The copies' sockets lie in a runtime folder of this test's own, removed
// with it: a copy the test kills leaves nothing in the user's folder.
// Made before the application object, and inherited by the copies.
struct PrivateRuntimeFolder {
    PrivateRuntimeFolder()
    {
        if (!qEnvironmentVariableIsEmpty("TW_INSTANCE_NAME"))
            return; // a copy: the test that started it set the folder
        folder.emplace();
        if (!folder->isValid())
            return;
        QFile::setPermissions(folder->path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder->path()));
    }
    std::optional<QTemporaryDir> folder;
} runtimeFolder;

void say(const QString& line)
{
    std::fputs(("@@" + line + "\n").toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// The role of one copy of the program, when this test program is started
// with TW_INSTANCE_NAME set.
TEST(SingleInstanceCopy, Run)
{
    const QString name = qEnvironmentVariable("TW_INSTANCE_NAME");
    if (name.isEmpty())
        GTEST_SKIP() << "runs only as a copy started by the other tests";
    const QStringList words = qEnvironmentVariable("TW_INSTANCE_WORDS").split(u'|', Qt::SkipEmptyParts);
    TWSingleInstance instance(name);
    if (instance.IsAppRunning(words)) {
        say("HANDED OVER");
        return;
    }
    say("FIRST");
    // A copy still starting: the event loop comes later.
    QThread::msleep(qEnvironmentVariableIntValue("TW_INSTANCE_DELAY"));
    QEventLoop loop;
    instance.setReceiver([&](const QStringList& got) {
        say("RECEIVED " + got.join(u'|'));
        loop.quit();
    });
    QTimer::singleShot(qEnvironmentVariableIsSet("TW_INSTANCE_FOREVER") ? 60000 : 15000, &loop, &QEventLoop::quit);
    loop.exec();
}

class Copy {
public:
    Copy(const QString& name, const QStringList& words, int delayMs = 0, bool stayLong = false)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("TW_INSTANCE_NAME", name);
        env.insert("TW_INSTANCE_WORDS", words.join(u'|'));
        env.insert("TW_INSTANCE_DELAY", QString::number(delayMs));
        if (stayLong)
            env.insert("TW_INSTANCE_FOREVER", "1");
        process.setProcessEnvironment(env);
        process.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SingleInstanceCopy.Run"});
    }
    ~Copy()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Waits for a line beginning with the text; the whole line, or empty.
    QString waitFor(const QString& start, int ms = 20000)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            for (const QString& l : lines())
                if (l.startsWith(start))
                    return l;
            if (process.state() == QProcess::NotRunning)
                break;
            process.waitForReadyRead(100);
        }
        for (const QString& l : lines())
            if (l.startsWith(start))
                return l;
        return QString();
    }
    QStringList lines()
    {
        out += QString::fromUtf8(process.readAllStandardOutput());
        QStringList l;
        for (const QString& line : out.split(u'\n'))
            if (line.startsWith("@@"))
                l.append(line.mid(2));
        return l;
    }
    QProcess process;
    QString out;
};

QString uniqueName()
{
    return "twtest-" + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

TEST(SingleInstance, ASecondCopyHandsItsWordsToTheFirstAndEnds)
{
    const QString name = uniqueName();
    Copy first(name, {});
    ASSERT_EQ(first.waitFor("FIRST"), "FIRST") << first.out.toStdString();
    // The socket lies in the user's private runtime folder.
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    EXPECT_TRUE(QFileInfo::exists(runtime + "/" + name));
    EXPECT_EQ(QFileInfo(runtime).permissions() & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther), 0);
    Copy second(name, {"USER=bob", "REPORT=Contacts by city"});
    EXPECT_EQ(second.waitFor("HANDED OVER"), "HANDED OVER");
    EXPECT_TRUE(second.process.waitForFinished(10000));
    EXPECT_EQ(second.process.exitCode(), 0);
    EXPECT_EQ(first.waitFor("RECEIVED"), "RECEIVED USER=bob|REPORT=Contacts by city");
}

TEST(SingleInstance, ACopyStartedWhileTheFirstIsStartingDoesNotHang)
{
    const QString name = uniqueName();
    Copy first(name, {}, 2000);
    ASSERT_EQ(first.waitFor("FIRST"), "FIRST");
    QElapsedTimer timer;
    timer.start();
    Copy second(name, {"PREVIEW"});
    EXPECT_EQ(second.waitFor("HANDED OVER"), "HANDED OVER");
    EXPECT_TRUE(second.process.waitForFinished(10000));
    EXPECT_LT(timer.elapsed(), 9000);
    // The first takes the words once its event loop runs.
    EXPECT_EQ(first.waitFor("RECEIVED"), "RECEIVED PREVIEW");
}

TEST(SingleInstance, TwoCopiesStartedTogetherMakeOneFirst)
{
    const QString name = uniqueName();
    Copy a(name, {"A"}), b(name, {"B"});
    const QString ra = a.waitFor("FIRST").isEmpty() ? a.waitFor("HANDED OVER") : "FIRST";
    const QString rb = b.waitFor("FIRST", 3000).isEmpty() ? b.waitFor("HANDED OVER") : "FIRST";
    EXPECT_EQ(QStringList({ra, rb}).count("FIRST"), 1) << ra.toStdString() << " / " << rb.toStdString();
    EXPECT_EQ(QStringList({ra, rb}).count("HANDED OVER"), 1);
}

TEST(SingleInstance, ASocketLeftByACopyThatDiedIsTakenOver)
{
    const QString name = uniqueName();
    {
        Copy dead(name, {}, 0, true);
        ASSERT_EQ(dead.waitFor("FIRST"), "FIRST");
        ::kill(pid_t(dead.process.processId()), SIGKILL);
        dead.process.waitForFinished(5000);
    }
    Copy next(name, {});
    EXPECT_EQ(next.waitFor("FIRST"), "FIRST");
}

TEST(Splash, VersionLine)
{
    const struct {
        const char* file;
        const char* line;
    } cases[] = {{"2.4.2285", "Version 2.04.2285"}, {"2.40.2285", "Version 2.40.2285"},
                 {"2.4.22.85", "Version 2.04.22.85"}, {"2.4", "Version 2.04"},
                 {"7", "Version 7"},                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(TWSplashVersionText(c.file), c.line) << c.file;
}

TEST(Startup, TheFirstMilestoneIsWrittenWhenLogTxtIsThere)
{
    twtest::IsolatedEnvironment env;
    QTemporaryDir& dir = env.dir;
    xb::setProgramFolder(dir.path());
    qputenv("TW_SINGLE_INSTANCE_NAME", uniqueName().toUtf8());
    // The edition's classes are not part of this test program: the main
    // program stops at once after the logger has written.
    startup({});
    EXPECT_FALSE(QFile::exists(dir.filePath("DIAGNOSTIC.TXT")));
    ASSERT_TRUE(twtest::writeFile(dir.filePath("LOG.TXT"), ""));
    startup({});
    QFile log(dir.filePath("DIAGNOSTIC.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(log.readAll()).split(QRegularExpression("[\r\n]+"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines[1].contains("Starting Tarnwell Query")) << lines.join("\n").toStdString();
    qunsetenv("TW_SINGLE_INSTANCE_NAME");
}

} // namespace
