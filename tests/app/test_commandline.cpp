// The program's command line: --help, unknown options, start-up parameters.

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QProcess>

TEST(CommandLine, HelpUnknownOptionsAndParameters)
{
    struct Case {
        QStringList args;
        int status;
        const char* out; // in standard output
        const char* err; // in standard error
    };
    const Case cases[] = {
        {{QStringLiteral("--help")}, 0, "Usage: tarnwellquery [--help]", ""},
        {{QStringLiteral("-h")}, 0, "-h, --help", ""},
        {{QStringLiteral("report=Sales"), QStringLiteral("--help")}, 0, "Usage:", ""},
        {{QStringLiteral("--frobnicate")}, 2, "", "unknown option --frobnicate"},
        {{QStringLiteral("exit"), QStringLiteral("-x")}, 2, "", "unknown option -x"},
        {{}, 0, "runtime core: ready", ""},
        {{QStringLiteral("user=MASTER"), QStringLiteral("exit")}, 0, "runtime core: ready", ""},
        {{QStringLiteral("-platform"), QStringLiteral("offscreen")}, 0, "runtime core: ready", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        QProcess p;
        p.start(QStringLiteral(TW_PROGRAM), c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.out))) << out.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.err))) << err.toStdString();
        if (c.status == 2 || QLatin1String(c.out).contains(u"Usage")) {
            EXPECT_FALSE(out.contains(QLatin1String("runtime core"))); // stopped before running
        }
    }
}
