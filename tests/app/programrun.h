#pragma once
// The program run from the command line as a scheduler starts it: a copy in
// a folder of its own over run folders (installProgram), the user MASTER and
// the full contact set on its command line unless told otherwise.

#include "tests/twqueryframework/runfixture.h"

#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

namespace twtest {

inline const QString programKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

// How a run of the program ended: its status (-1 when it did not end
// normally) and what it printed.
struct RunResult {
    int status = -1;
    QString out, err;
};

// Waits for a started run of the program and gives how it ended.
inline RunResult finishRun(QProcess& p)
{
    EXPECT_TRUE(p.waitForFinished(120000));
    RunResult r;
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // The sanitizers of the test build speak for themselves, not for the program.
    static const QRegularExpression sanitizer(QStringLiteral("^==\\d+==WARNING: ASan doesn't fully support[^\n]*\n?"),
                                              QRegularExpression::MultilineOption);
    r.err.remove(sanitizer);
    return r;
}

class ProgramRun : public ::testing::Test {
protected:
    using Result = RunResult;

    // The program installed over the run folders; call from SetUp.
    void prepare(const RunFolders& run)
    {
        ASSERT_TRUE(dir.isValid());
        program = installProgram(dir.path(), QStringLiteral(TW_PROGRAM), run);
        ASSERT_FALSE(program.isEmpty());
        database = run.gm.fullSetName;
    }

    // With the user MASTER and the contact set unless told otherwise, and the
    // environment given (the display and platform settings as they are set,
    // or left out).
    Result start(const QStringList& args, bool defaults = true,
                 const std::map<QString, QString>& environment = {{"QT_QPA_PLATFORM", "offscreen"}})
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("share"));
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        for (const auto& [name, value] : environment)
            value.isNull() ? env.remove(name) : env.insert(name, value);
        env.insert("TW_SINGLE_INSTANCE_NAME", QFileInfo(dir.path()).fileName());
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(dir.path());
        p.start(program, (defaults ? QStringList{"user=MASTER", "database=" + database} : QStringList()) + args);
        return finishRun(p);
    }

    QTemporaryDir dir;
    QString program;
    QString database;
};

} // namespace twtest
