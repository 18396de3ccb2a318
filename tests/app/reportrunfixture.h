#pragma once
// The program run from the command line as a scheduler starts it: its own
// copy in a folder of its own (its error log lies beside it), the sample
// GoldMine installation, its own settings, data and temporary folders.

#include "tests/app/programrun.h"
#include "tests/twqueryframework/runfixture.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <map>

using namespace twtest;

namespace twrun {

const QString appKey =
    QStringLiteral("Software\\Tarnwell Systems Group Inc.\\Tarnwell Query for GoldMine Business Contact Manager\\");

using Result = twtest::RunResult;

class ReportRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() { setUpInstallation(60); }
    // The sample installation with that many contacts, for the whole suite.
    static void setUpInstallation(int contacts)
    {
        folder = new QTemporaryDir;
        ASSERT_TRUE(folder->isValid());
        run = new RunFolders(writeRunFolders(folder->filePath("setup"), contacts));
    }
    static void TearDownTestSuite()
    {
        delete run;
        delete folder;
        run = nullptr;
        folder = nullptr;
    }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir(dir.path()).mkpath("tmp");
        program = installProgram(dir.path(), QStringLiteral(TW_PROGRAM), *run);
        ASSERT_FALSE(program.isEmpty());
    }

    // The program's environment: settings, data and temporary folders of
    // the test's own, and the display and platform settings given (left
    // out when null).
    QProcessEnvironment environment(const std::map<QString, QString>& given = {{"QT_QPA_PLATFORM", "offscreen"}}) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
        env.insert("XDG_DATA_HOME", dir.filePath("share"));
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            env.remove(name);
        for (const auto& [name, value] : given)
            value.isNull() ? env.remove(name) : env.insert(name, value);
        env.insert("TW_SINGLE_INSTANCE_NAME", QFileInfo(dir.path()).fileName());
        env.insert("TMPDIR", dir.filePath("tmp"));
        return env;
    }
    // The sample's user and full contact set unless told otherwise.
    QStringList arguments(const QStringList& args, bool defaults = true) const
    {
        return (defaults ? QStringList{"user=MASTER", "database=" + run->gm.fullSetName} : QStringList()) + args;
    }

    // The program as a scheduler starts it.
    Result start(const QStringList& args, bool defaults = true,
                 const std::map<QString, QString>& given = {{"QT_QPA_PLATFORM", "offscreen"}})
    {
        QProcess p;
        p.setProcessEnvironment(environment(given));
        p.setWorkingDirectory(dir.path());
        p.start(program, arguments(args, defaults));
        return finishRun(p);
    }

    // Every text of the error log beside the program.
    QString errorLog() const
    {
        QString all;
        const QString log = xb::findFileNoCase(dir.filePath("program"), "errorlog.dbf");
        if (log.isEmpty())
            return all;
        xb::TablePtr t = xb::Table::open(log, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            for (int f = 0; f < t->fieldCount(); ++f)
                all += t->value(r, f).toString() + u'\n';
        return all;
    }

    static QString fileText(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    static QString command(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForFinished(60000))
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    // The contacts of the full set: company names, by city.
    static QStringList companies()
    {
        const xb::TablePtr t = xb::Table::open(run->gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
        QStringList out;
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r))
                out << t->value(r, u"COMPANY").toString().trimmed();
        return out;
    }

    QTemporaryDir dir;
    QString program;
    static inline QTemporaryDir* folder = nullptr;
    static inline RunFolders* run = nullptr;
};

} // namespace twrun
