// twsampledb from the command line: adding the program's users table to an
// installation already written leaves every other file as it was.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <map>

namespace {

// Every file under root by its relative path, with its bytes.
std::map<QString, QByteArray> snapshot(const QString& root)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        files[QDir(root).relativeFilePath(path)] = f.readAll();
    }
    return files;
}

int run(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(TW_SAMPLEDB), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << p.readAllStandardError().toStdString();
    return p.exitCode();
}

} // namespace

TEST(SampleDbCommandLine, ProgramUsersAddsOnlyTheUsersTable)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("gm");
    // Written with another seed and size than the defaults, so that a rewrite
    // with the defaults shows.
    ASSERT_EQ(run({"--seed", "7", "--contacts", "75", "--history", "2", root}), 0);
    const auto before = snapshot(root);
    ASSERT_GT(before.size(), 10u);
    const QString common = root + "/Tarnwell Query";

    ASSERT_EQ(run({"--program-users", common, root}), 0);
    auto after = snapshot(root);
    ASSERT_EQ(after.count("Tarnwell Query/USERS.DBF"), 1u);
    EXPECT_GT(after["Tarnwell Query/USERS.DBF"].size(), 0);
    after.erase("Tarnwell Query/USERS.DBF");
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, bytes] : before) {
        ASSERT_EQ(after.count(path), 1u) << path.toStdString();
        EXPECT_TRUE(after[path] == bytes) << path.toStdString() << " changed";
    }
}

TEST(SampleDbCommandLine, ProgramUsersIntoAnEmptyFolderWritesTheInstallationToo)
{
    QTemporaryDir dir;
    const QString root = dir.filePath("gm");
    ASSERT_EQ(run({"--program-users", dir.filePath("common"), root}), 0);
    EXPECT_TRUE(QFile::exists(root + "/GoldMine/GM.INI"));
    EXPECT_TRUE(QFile::exists(dir.filePath("common/USERS.DBF")));
}
