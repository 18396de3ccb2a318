// The program's command line: --help, unknown options, start-up parameters.

#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>

// Starts the built program as a child process for a table of argument lists and checks exit
// status, standard output and standard error, then holds the lists in the README and in --help
// against each other and against the wizards table. Every start uses its own QProcess and gets up
// to a minute. Expected texts are looked for inside the output, so the wording around them is free
// to change.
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
        // False on a timeout and also when the program could not be started; the assertion then
        // ends the whole test, so later rows are not tried.
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        // The exit code means something only after a normal exit, so a crash is told apart here
        // first.
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), c.status) << err.toStdString();
        EXPECT_TRUE(out.contains(QLatin1String(c.out))) << out.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.err))) << err.toStdString();
        // Help and option errors win over other arguments: "report=Sales --help" must print the
        // usage without getting as far as the core.
        if (c.status == 2 || QLatin1String(c.out).contains(u"Usage")) {
            EXPECT_FALSE(out.contains(QLatin1String("runtime core"))); // stopped before running
        }
    }
}

// The README and --help name the same file types: every extension the
// wizards table has a writer for, and the sample's two contact sets.
TEST(CommandLine, HelpAndReadmeNameTheSameOutputsAndContactSets)
{
    QFile wizards(twtest::sourceDir() + "/data/wizards.tsv");
    ASSERT_TRUE(wizards.open(QIODevice::ReadOnly));
    QStringList extensions;
    // Sections count from 0, so the extension is the fourth tab-separated column; trimming also
    // drops a carriage return left by the split.
    for (const QString& line : QString::fromUtf8(wizards.readAll()).split(u'\n'))
        if (line.startsWith("OUTPUT\t"))
            extensions << line.section(u'\t', 3, 3).trimmed().toLower();
    // Without a lower bound, a table with no matching rows would let the loop over the extensions
    // pass without checking anything.
    ASSERT_GE(extensions.size(), 9);
    QFile readme(twtest::sourceDir() + "/README.md");
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    // The sentence that lists them, joined across its lines.
    const QString text = QString::fromUtf8(readme.readAll()).simplified();
    // Takes what follows the phrase up to the next closing bracket. If the phrase is gone the
    // result is empty, which has to be caught below, as two empty lists would compare equal.
    const QString readmeList = text.section("extension picks the writer (", 1).section(u')', 0, 0);
    QProcess p;
    p.start(QStringLiteral(TW_PROGRAM), {"--help"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString help = QString::fromUtf8(p.readAllStandardOutput()).simplified();
    const QString helpList = help.section("picks the output type (", 1).section(u')', 0, 0);
    // "csv, dbf or xls" becomes csv, dbf, xls: the "or" goes with the separator before it. Order
    // and letter case are kept, so both texts must list the types in the same order.
    const auto words = [](const QString& list) {
        QStringList w = list.split(QRegularExpression("[, ]+(or )?"), Qt::SkipEmptyParts);
        w.removeAll("or");
        return w;
    };
    ASSERT_FALSE(readmeList.isEmpty());
    ASSERT_FALSE(helpList.isEmpty());
    EXPECT_EQ(words(readmeList), words(helpList)) << readmeList.toStdString() << " / " << helpList.toStdString();
    for (const QString& e : extensions)
        EXPECT_TRUE(words(helpList).contains(e)) << e.toStdString();
    for (const char* set : {"Tarnwell Demo Contacts", "Single Contact", "MailServer"}) {
        EXPECT_TRUE(text.contains(QLatin1String(set))) << set;
        EXPECT_TRUE(help.contains(QLatin1String(set))) << set;
    }
}
