// Scheduled runs as they go wrong: killed at any moment, many at once, over
// damaged program tables; and what an unattended run leaves in the shared
// settings.

#include "tests/app/reportrunfixture.h"

#include "platform/os/paths.h"
#include "platform/os/registry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include <sys/stat.h>

using namespace twtest;
using namespace twrun;

namespace {

// A file that is missing or can't be opened gives the same empty array as an empty file, so a test
// that compares two results must first know that one of them holds something.
QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Adds to the report run fixture what these tests share: a list of leftover working folders, a
// start that does not wait for the end, and a private copy of the program tables to damage or
// lock.
class SafeRun : public ReportRun {
protected:
    // The working copies the runs of this test made and left.
    QStringList runFolders() const
    {
        // The folder name carries the user's id, so the lookup matches just the current user's
        // runs. A folder that does not exist lists as empty too, which counts as nothing left
        // behind.
        return QDir(dir.filePath(QStringLiteral("tmp/tarnwell-query-%1").arg(::getuid())))
            .entryList({"run-*"}, QDir::Dirs | QDir::NoDotAndDotDot);
    }
    // Returns at once while the run goes on, unlike start(), whose result holds the exit status.
    // The caller owns the process, and destroying a QProcess that still runs kills it, so the
    // pointer must be kept until the run is over.
    std::unique_ptr<QProcess> launch(const QStringList& args)
    {
        auto p = std::make_unique<QProcess>();
        p->setProcessEnvironment(environment());
        p->setWorkingDirectory(dir.path());
        p->start(program, arguments(args));
        return p;
    }
    // The common-files folder copied for a test that changes it.
    QString ownData()
    {
        // The closing slash is part of the returned value, because callers append file names to it
        // directly.
        const QString data = dir.filePath("data") + u'/';
        QDir().mkpath(data);
        for (const QString& f : QDir(run->data).entryList(QDir::Files))
            QFile::copy(run->data + f, data + f);
        // Runs find the copy through this setting. From here on they work on it, and run->data
        // stays as it was for other tests.
        xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Options", "CommonFiles", data);
        return data;
    }
};

// A long run: enough contacts that a kill meets every step of writing.
class KilledRun : public SafeRun {
protected:
    static void SetUpTestSuite() { setUpInstallation(3000); }
};

// A file that is whole: the same as a complete run's for text, and a
// document that ends as its format ends.
bool whole(const QString& ext, const QByteArray& got, const QByteArray& complete)
{
    // Text is compared byte for byte, so a single missing row fails. The other two formats are
    // judged by their first bytes, their end and their size.
    if (ext == u"csv")
        return got == complete;
    // The size test catches a file with a proper end but lost content: against a complete run of
    // 50000 bytes, more than 45000 are needed. Trimming allows for a line end after the closing
    // mark.
    if (ext == u"pdf")
        return got.startsWith("%PDF") && got.trimmed().endsWith("%%EOF") && got.size() > complete.size() * 9 / 10;
    // A zip archive ends with its directory's end record.
    return got.startsWith("PK") && got.size() >= 22 && got.mid(got.size() - 22, 4) == QByteArray("PK\x05\x06", 4)
        && got.size() > complete.size() * 9 / 10;
}

} // namespace

TEST_F(KilledRun, KilledAtAnyMomentARunLeavesTheOldFileOrTheWholeNewOne)
{
    QElapsedTimer total;
    total.start();
    // No run produces this text, so finding it again proves that the killed run had not touched
    // the target.
    const QByteArray old = "the file of the previous run";
    int kills = 0, olds = 0, news = 0;
    for (const char* format : {"csv", "pdf", "xlsx"}) {
        SCOPED_TRACE(format);
        const QString ext = QString::fromLatin1(format);
        const QString complete = dir.filePath("complete." + ext);
        // Times one undisturbed run of this format; the kills below are spread over that length,
        // which differs by format and machine.
        QElapsedTimer t;
        t.start();
        const Result r = start({"report=Contact list", "filename=" + complete, "noshow", "exit"});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const int runMs = int(t.elapsed());
        const QByteArray reference = fileBytes(complete);

        const QString out = dir.filePath("list." + ext);
        // Seventeen kills for each of three formats make 51, enough for the minimum of 50 checked
        // at the end.
        for (int k = 0; k < 17; ++k, ++kills) {
            ASSERT_TRUE(twtest::writeFile(out, old));
            auto p = launch({"report=Contact list", "filename=" + out, "noshow", "exit"});
            ASSERT_TRUE(p->waitForStarted());
            // The delay runs from zero to a fifth past the measured time: for 1000 ms, from 0 to
            // 1200 ms. The extra fifth lets some kills fall around or after the end of the run,
            // and the added 1 keeps the bound above zero.
            QThread::msleep(QRandomGenerator::global()->bounded(runMs + runMs / 5 + 1));
            // On Unix this sends SIGKILL, which the run can't catch, so it gets no chance to tidy
            // up or finish a write.
            p->kill();
            p->waitForFinished(30000);
            const QByteArray got = fileBytes(out);
            // There is no third outcome: a target that is gone reads as empty, lands in the other
            // branch and fails there, as does a part-written one.
            if (got == old) {
                ++olds;
            } else {
                ++news;
                EXPECT_TRUE(whole(ext, got, reference)) << "kill " << k << ": " << got.size() << " bytes";
            }
        }
    }
    EXPECT_GE(kills, 50);
    // At least one kill must have come before the new file was in place, or the test would have
    // shown nothing about interrupted runs.
    EXPECT_GT(olds, 0);
    // The working copies the killed runs left go when the next run starts,
    // and a run that ends takes its own with it.
    const Result r = start({"report=Contact list", "filename=" + dir.filePath("after.csv"), "noshow", "exit"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(runFolders(), QStringList());
    RecordProperty("kills", kills);
    RecordProperty("seconds", int(total.elapsed() / 1000));
}

TEST_F(SafeRun, TwentyRunsAtOnceOfOneReportAllSucceedWithWholeFiles)
{
    const QString complete = dir.filePath("complete.csv");
    ASSERT_EQ(start({"report=Contact list", "filename=" + complete, "noshow", "exit"}).status, 0);
    const QByteArray reference = fileBytes(complete);
    // Without this, an output file that was never written would read as empty and match an empty
    // reference.
    ASSERT_FALSE(reference.isEmpty());
    // Half of them write one file, the others a file each.
    std::vector<std::unique_ptr<QProcess>> runs;
    // Even numbers share one.csv, ten writers in all; odd numbers write own1.csv to own19.csv. All
    // are started before any is waited for, so that they overlap.
    for (int i = 0; i < 20; ++i)
        runs.push_back(launch({"report=Contact list",
                               "filename=" + dir.filePath(i % 2 ? QStringLiteral("own%1.csv").arg(i) : QStringLiteral("one.csv")),
                               "noshow", "exit"}));
    for (auto& p : runs) {
        ASSERT_TRUE(p->waitForFinished(180000));
        // Checked apart from the exit code, because the code means nothing for a process that
        // crashed.
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    // All ten writers produce the same content, so it does not matter which came last; a mix of
    // two writers or a cut file would differ.
    EXPECT_EQ(fileBytes(dir.filePath("one.csv")), reference);
    for (int i = 1; i < 20; i += 2)
        EXPECT_EQ(fileBytes(dir.filePath(QStringLiteral("own%1.csv").arg(i))), reference) << i;
}

TEST_F(SafeRun, AReportsTableAnotherCopyHoldsLockedDoesNotStopARun)
{
    const QString data = ownData();
    // This process plays the other copy of the program. The table stays open and locked until the
    // run has ended, so the run meets the lock from start to finish.
    const xb::TablePtr other = xb::Table::open(data + "Reports.dbf", xb::OpenMode::Shared);
    ASSERT_TRUE(other->lockTable());
    const Result r = start({"report=Contact list", "filename=" + dir.filePath("locked.csv"), "noshow", "exit"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir.filePath("locked.csv")));
    other->close();
}

TEST_F(SafeRun, AnUnattendedRunLeavesTheReportAndTheCurrentDataSourceAsTheyWere)
{
    const QString data = ownData();
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Data", "DataSource", "the user's own choice");
    // Both files are taken, since a memo field's text lives in the .fpt and could change while the
    // .dbf stayed the same.
    const QByteArray table = fileBytes(data + "Reports.dbf") + fileBytes(data + "Reports.fpt");
    const xb::TablePtr contacts = xb::Table::open(run->gm.fullSetDir + "CONTACT1.DBF", xb::OpenMode::ReadOnly);
    // A city taken from the first contact is sure to match a record, so the filter value is a real
    // one.
    const QString city = contacts->value(1, u"CITY").toString().trimmed();
    contacts->close();
    const Result r = start({"report=Contacts by city and date", "value=" + city, "value=1900-01-01",
                            "filename=" + dir.filePath("out.csv"), "noshow", "exit"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(fileBytes(data + "Reports.dbf") + fileBytes(data + "Reports.fpt"), table)
        << "no font, no filter values stored into the shared report";
    // The run is a separate process, so the settings are read again before checking what it left
    // in them.
    xb::reg::reload();
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey + "Data", "DataSource", QString()),
              "the user's own choice");
}

TEST_F(SafeRun, AMailRunWithoutAServerWritesNothingOutsideItsPrivateFolder)
{
    const QString docs = dir.filePath("Documents");
    QDir().mkpath(docs);
    ASSERT_TRUE(twtest::writeFile(docs + "/Contact list.PDF", "the user's own file"));
    // This is the standard XDG file that names the user's Documents folder; it points that folder
    // at the test's own directory.
    ASSERT_TRUE(twtest::writeFile(dir.filePath("config/user-dirs.dirs"), "XDG_DOCUMENTS_DIR=\"" + docs.toUtf8() + "\"\n"));
    const Result r = start({"report=Contact list", "mailto=someone@example.com", "exit"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    EXPECT_EQ(fileBytes(docs + "/Contact list.PDF"), "the user's own file");
    // The list is compared as well as the content, so an extra file under any other name is
    // noticed too.
    EXPECT_EQ(QDir(docs).entryList(QDir::Files), QStringList{"Contact list.PDF"});
    EXPECT_EQ(runFolders(), QStringList()) << "a failed send leaves nothing behind";
}

TEST_F(SafeRun, DamagedProgramTablesEndTheRunWithTheirMessageNeverAnAbort)
{
    // Each case damages a fresh copy in one way and names the file the message must mention. With
    // the reports table gone, that is the memo file left over. The reports table cut to 40 bytes
    // keeps its 32-byte header but ends inside the first field description.
    const struct {
        const char* damage;
        const char* file; // named in the message
        std::function<bool(const QString& data)> apply;
    } cases[] = {
        {"reports table gone, its memo file there", "Reports.fpt", [](const QString& d) { return QFile::remove(d + "Reports.dbf"); }},
        {"reports memo file cut short", "Reports.fpt", [](const QString& d) { return twtest::resizeFile(d + "Reports.fpt", 1024); }},
        {"reports memo file of another block size", "Reports.fpt",
         [](const QString& d) {
             // Bytes 6 and 7 of a memo file's header hold the block size, high byte first, so this
             // makes it 3. The length 2 is needed because the text starts with a zero byte.
             // Leaving the function closes the file, which flushes the bytes before the run
             // starts.
             QFile f(d + "Reports.fpt");
             return f.open(QIODevice::ReadWrite) && f.seek(6) && f.write(QByteArray("\x00\x03", 2)) == 2;
         }},
        {"reports table cut short", "Reports.dbf", [](const QString& d) { return twtest::resizeFile(d + "Reports.dbf", 40); }},
        {"wizards memo file cut short", "TWRWizard", [](const QString& d) { return twtest::resizeFile(d + "TWRWizard.fpt", 100); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.damage);
        const QString data = ownData();
        // No backup to restore from: the damage must be told.
        QFile::remove(data + "Reports_Recover.dbf");
        QFile::remove(data + "Reports_Recover.fpt");
        // A damage that could not be applied stops the test, as the run would then succeed or fail
        // for another reason.
        ASSERT_TRUE(c.apply(data));
        const Result r = start({"report=Contact list", "filename=" + dir.filePath("out.csv"), "noshow", "exit"});
        // Status 1 is an orderly failure; a run that aborted would not end with it.
        EXPECT_EQ(r.status, 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.file), Qt::CaseInsensitive)) << r.err.toStdString();
        // QFile::copy does not replace an existing file, so without this the damaged table would
        // stay for the next case.
        QDir(data).removeRecursively();
    }
}

TEST_F(SafeRun, ADamagedErrorLogIsStartedAgainAndTheFailureStillLogged)
{
    // A first failure makes the log beside the program.
    ASSERT_EQ(start({"report=No such report", "filename=" + dir.filePath("out.csv"), "exit"}).status, 1);
    // The log's name is looked up without regard to case, and the path found is the one damaged
    // below.
    const QString log = xb::findFileNoCase(dir.filePath("program"), "errorlog.dbf");
    ASSERT_FALSE(log.isEmpty());
    // Qt's permission flags are hex digits for user, group and other. 0x0600 is read and write for
    // the user, nothing for the rest; the mask drops the separate owner digit.
    for (const char* file : {"errorlog.dbf", "errorlog.fpt"})
        EXPECT_EQ(QFileInfo(dir.filePath("program/") + file).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
    ASSERT_TRUE(twtest::resizeFile(log, 60));
    const Result r = start({"report=Still not there", "filename=" + dir.filePath("out.csv"), "exit"});
    EXPECT_EQ(r.status, 1) << r.err.toStdString();
    // The message must be about the missing report, not about the log that was cut short.
    EXPECT_TRUE(r.err.contains("Still not there")) << r.err.toStdString();
    EXPECT_TRUE(errorLog().contains("Still not there"));
    // The pattern needs the underscore, so the log's own files do not match it; another file must
    // have appeared beside them.
    EXPECT_FALSE(QDir(dir.filePath("program")).entryList({"errorlog_*"}).isEmpty());
}

TEST_F(SafeRun, RunsKeepTheReportsBackupAndTheSettingsCurrentAndRewriteThemOnlyForAChange)
{
    const QString data = ownData();
    QFile::remove(data + "Reports_Recover.dbf");
    QFile::remove(data + "Reports_Recover.fpt");
    const QString settings = xb::reg::userStoreFile();
    const auto runReport = [&] {
        const Result r = start({"report=Contact list", "filename=" + dir.filePath("out.csv"), "noshow", "exit"});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
    };
    // Pairs content with modification time, so a rewrite with the same bytes still shows. A
    // missing file gives empty content and -1.
    const auto stamp = [](const QString& path) {
        const QFileInfo fi(path);
        return std::make_pair(fileBytes(path), fi.exists() ? fi.lastModified().toMSecsSinceEpoch() : -1);
    };
    // Lists the report names in record order, records counting from 1, and passes over deleted
    // ones. Two tables compare equal only with the same names in the same order.
    const auto names = [](const QString& table) {
        QStringList out;
        const xb::TablePtr t = xb::Table::open(table, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (!t->isDeleted(r))
                out << t->value(r, u"REPORTNAME").toString().trimmed();
        t->close();
        return out;
    };

    runReport();
    ASSERT_TRUE(QFile::exists(data + "Reports_Recover.fpt"));
    EXPECT_EQ(names(data + "Reports_Recover.dbf"), names(data + "Reports.dbf")) << "a missing backup is made";
    xb::reg::reload();
    for (const char* name : {"WindowState", "Height", "Left", "Top", "Width"})
        EXPECT_FALSE(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey + "Screen", name).isEmpty()) << name;
    EXPECT_FALSE(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey, "Version").isEmpty());

    // Nothing changed since: neither file is written again.
    const auto backup = stamp(data + "Reports_Recover.dbf"), memo = stamp(data + "Reports_Recover.fpt");
    const QByteArray store = fileBytes(settings);
    // A file replaced by a new one of the same name gets another inode even when its bytes are
    // equal, which a comparison of content would miss.
    const auto inode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const ino_t storeFile = inode(settings);
    runReport();
    EXPECT_EQ(stamp(data + "Reports_Recover.dbf"), backup);
    EXPECT_EQ(stamp(data + "Reports_Recover.fpt"), memo);
    EXPECT_EQ(fileBytes(settings), store);
    EXPECT_EQ(inode(settings), storeFile) << "the settings file is not rewritten";

    // Another copy renames a report and the user's settings changed: the
    // next run's backup holds the new name, and the values it saves are
    // all in the settings file.
    QThread::msleep(20); // past the file system's time stamp granularity
    {
        const xb::TablePtr t = xb::Table::open(data + "Reports.dbf", xb::OpenMode::Exclusive);
        int other = 0;
        // Finds the first report other than the one being run, which must keep its name for
        // runReport to ask for it. Zero means none was found, as records start at 1.
        for (int r = 1; r <= t->recordCount() && !other; ++r)
            if (t->value(r, u"REPORTNAME").toString().trimmed() != u"Contact list")
                other = r;
        ASSERT_GT(other, 0);
        t->setValue(other, t->fieldIndex(QStringLiteral("REPORTNAME")), xb::Value(QStringLiteral("Renamed elsewhere")));
        // The table was opened exclusively, so it has to be closed before the next run needs it.
        t->close();
    }
    // Both values are ones a run would not save itself, so finding them replaced shows that the
    // run wrote its own.
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey, "Version", "0.1");
    xb::reg::writeString(xb::reg::HKEY_CURRENT_USER, appKey + "Screen", "Width", "1");
    runReport();
    EXPECT_TRUE(names(data + "Reports_Recover.dbf").contains("Renamed elsewhere"));
    // Compares the whole list, so the backup must hold the new name and must not have kept the old
    // one beside it.
    EXPECT_EQ(names(data + "Reports_Recover.dbf"), names(data + "Reports.dbf"));
    xb::reg::reload();
    EXPECT_NE(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey, "Version"), "0.1");
    EXPECT_EQ(xb::reg::readString(xb::reg::HKEY_CURRENT_USER, appKey + "Screen", "Width"), "800");
}
