// A new file takes the place of the old one only when it is complete.

#include "platform/os/safefile.h"

#include "tests/support/filesizelimit.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Gives a marker for a file that cannot be opened, so that a missing target is not mistaken for an
// empty one.
QByteArray content(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Lists hidden and system entries too, so a work file left behind under a dotted name would show
// up.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

TEST(FileReplacement, CommitReplacesWholeAndKeepsTheModeWhileAFailedRunLeavesTheOldFile)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("out.csv");
    ASSERT_TRUE(twtest::writeFile(target, "old"));
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);

    {
        // A run that ends without committing (a failure, a stop).
        xb::FileReplacement r(target);
        ASSERT_TRUE(r.isValid()) << r.errorString().toStdString();
        // Work file and target share a folder, and so a file system, which lets a plain rename put
        // the finished file in place.
        EXPECT_EQ(QFileInfo(r.workPath()).absolutePath(), QFileInfo(target).absolutePath());
        EXPECT_TRUE(r.workPath().endsWith(".csv"));
        ASSERT_TRUE(twtest::writeFile(r.workPath(), "half"));
    }
    // Leaving the block destroyed the uncommitted replacement. The work file is gone with it and
    // the target was never touched.
    EXPECT_EQ(content(target), "old");
    EXPECT_EQ(entries(dir.path()), QStringList{"out.csv"});

    xb::FileReplacement r(target);
    ASSERT_TRUE(twtest::writeFile(r.workPath(), "new and whole"));
    EXPECT_EQ(content(target), "old") << "nothing changes before the commit";
    ASSERT_TRUE(r.commit()) << r.errorString().toStdString();
    EXPECT_EQ(content(target), "new and whole");
    // The mode comes from the replaced file, not from the new one, which was created without any
    // setting of its own.
    EXPECT_EQ(QFileInfo(target).permissions() & 0x0777, QFileDevice::Permissions(0x0640)); // rw-r-----
    EXPECT_EQ(entries(dir.path()), QStringList{"out.csv"});
}

TEST(FileReplacement, AFullDiskFailsTheWriteAndLeavesNothingBehind)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("big.txt");
    ASSERT_TRUE(twtest::writeFile(target, "previous run"));
    QString error;
    {
        // The limit of 64 KiB stands in for a full disk, as 256 KiB cannot fit. It is confined to
        // this block so that the rest of the test can write normally.
        twtest::FileSizeLimit full(64 * 1024);
        EXPECT_FALSE(xb::replaceFileContents(target, QByteArray(256 * 1024, 'x'), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(content(target), "previous run");
    EXPECT_EQ(entries(dir.path()), QStringList{"big.txt"});

    // A folder that is not there: no work file, a reason.
    xb::FileReplacement nowhere(dir.filePath("missing/out.txt"));
    EXPECT_FALSE(nowhere.isValid());
    EXPECT_FALSE(nowhere.errorString().isEmpty());
    // Committing an invalid replacement is allowed and just returns false.
    EXPECT_FALSE(nowhere.commit());
}

TEST(FileReplacement, ALinkedTargetIsReplacedWhereTheLinkPointsAndCompanionsGoFirst)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("real");
    const QString real = dir.filePath("real/list.dbf");
    ASSERT_TRUE(twtest::writeFile(real, "old table"));
    const QString link = dir.filePath("list.dbf");
    ASSERT_TRUE(QFile::link(real, link));

    xb::FileReplacement r(link);
    ASSERT_TRUE(r.isValid());
    ASSERT_TRUE(twtest::writeFile(r.workPath(), "new table"));
    // The memo's work file takes the folder and base name of the table's work file, so the two
    // belong together before the commit as well.
    const QString memoWork = QFileInfo(r.workPath()).path() + "/" + QFileInfo(r.workPath()).completeBaseName() + ".dbt";
    ASSERT_TRUE(twtest::writeFile(memoWork, "new memo"));
    // The companion's final name is given beside the real table, not beside the link.
    r.addCompanion(memoWork, dir.filePath("real/list.dbt"));
    ASSERT_TRUE(r.commit());
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(content(link), "new table");
    EXPECT_EQ(content(dir.filePath("real/list.dbt")), "new memo");
    // Both work names have disappeared from the real folder; only the two final files remain.
    EXPECT_EQ(entries(dir.filePath("real")), (QStringList{"list.dbf", "list.dbt"}));
}
