/*
 * Checks how stored Windows-style paths, temporary files, shell actions, disk sizes and ODBC
 * settings are carried over to the local system. Several of the functions depend on settings of
 * the whole process, such as the drive root, the program folder, the launcher and environment
 * variables. Most tests that change one put it back at their end so that later tests are not
 * affected. External programs are not started: a launcher set by the test records the calls
 * instead.
 */
#include "platform/os/paths.h"
#include "platform/os/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace xb;

TEST(Paths, StoredPathsResolveWithoutCase)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("GoldMine/Data");
    QFile(dir.filePath("GoldMine/Data/Contact1.DBF")).open(QIODevice::WriteOnly);
    setDriveRoot('g', dir.path());
    const QString base = dir.path() + "/";
    // Parts that exist take the spelling found on disk, whatever case the stored path uses.
    EXPECT_EQ(resolvePath("G:\\goldmine\\DATA\\contact1.dbf"), base + "GoldMine/Data/Contact1.DBF");
    // The "." and ".." parts are worked out, and new.dbf, which does not exist, keeps the spelling
    // it was given.
    EXPECT_EQ(resolvePath("goldmine\\data\\..\\.\\Data\\new.dbf", dir.path()), base + "GoldMine/Data/new.dbf");
    // From the first part that is not found, the rest is kept as written.
    EXPECT_EQ(resolvePath("G:\\GOLDMINE\\nosuch\\x.dbf"), base + "GoldMine/nosuch/x.dbf");
    EXPECT_EQ(resolvePath("g:\\goldmine\\"), base + "GoldMine/");
    EXPECT_EQ(resolvePath("  "), "");
}

TEST(Paths, AFileStemLosesItsFolderAndLastExtension)
{
    // Both slashes count as separators but a drive colon does not, so "C:name." keeps "C:" and
    // loses just the final dot. A leading dot starts a name, not an extension.
    const struct {
        const char* path;
        const char* stem;
    } cases[] = {{"C:\\DATA\\Shop.tdb", "Shop"}, {"/data/a.b.dbf", "a.b"}, {"reports\\plain", "plain"},
                 {"dir.d/file", "file"}, {"C:name.", "C:name"}, {".hidden", ".hidden"}, {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(xb::fileStem(QString::fromLatin1(c.path)), QString::fromLatin1(c.stem)) << c.path;
}

TEST(Paths, TempFilesAreNewAndShaped)
{
    QTemporaryDir dir;
    const QString a = createTempFile("TQ", "txt", dir.path());
    const QString b = createTempFile("TQ", "txt", dir.path());
    ASSERT_FALSE(a.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_TRUE(QFileInfo::exists(a));
    const QString stem = QFileInfo(a).completeBaseName();
    // The stem has eight characters with the prefix counted in: "TQ" leaves six for the part that
    // makes it unique.
    EXPECT_EQ(stem.size(), 8);
    EXPECT_TRUE(stem.startsWith("TQ"));
    EXPECT_TRUE(QFileInfo(createTempFile("", "", dir.path())).fileName().startsWith("TEMP"));
    EXPECT_TRUE(createTempFile("X", "tmp", dir.filePath("missing")).isEmpty());
}

TEST(Paths, ProgramFilesGoWhereTheyCanBeWritten)
{
    QTemporaryDir prog, data;
    setProgramFolder(prog.path());
    setUserDataFolder(data.path());
    EXPECT_EQ(programFileLocation("ERRORLOG.DBF"), prog.path() + "/ERRORLOG.DBF");
    QFile::setPermissions(prog.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (!isFolderWritable(prog.path())) { // root may write anywhere
        EXPECT_EQ(programFileLocation("ERRORLOG.DBF"), data.path() + "/ERRORLOG.DBF");
    }
    // Makes the folder writable again, as the temporary folder has to be cleaned up afterwards.
    QFile::setPermissions(prog.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setProgramFolder(QString());
    setUserDataFolder(QString());
}

TEST(Shell, OpensAndPrintsWithArgumentVectors)
{
    QTemporaryDir dir;
    // The blanks and the semicolon would split this name in a shell command line. It must arrive
    // as one argument.
    const QString file = dir.filePath("out; rm -rf x.txt");
    QFile(file).open(QIODevice::WriteOnly);
    QStringList calls;
    setProcessLauncher([&](const QString& program, const QStringList& args, const QString&) {
        calls << program + "|" + args.join("|");
        return true;
    });
    // As with the Windows call, a result above 32 means success. The lower values 2 and 31 stand
    // for a missing file and for no matching association.
    EXPECT_GT(shellExecute(file, ""), 32);
    EXPECT_GT(shellExecute(file, "Print"), 32);
    EXPECT_GT(shellExecute("mailto:a@b.com", "open"), 32);
    EXPECT_EQ(shellExecute(dir.filePath("missing.txt"), "open"), 2);
    EXPECT_EQ(shellExecute(file, "runas"), 31);
    // Just three entries: the two refused calls launched nothing. The "--" keeps lp from taking a
    // file name for an option.
    EXPECT_EQ(calls, QStringList({"xdg-open|" + file, "lp|--|" + file, "xdg-open|mailto:a@b.com"}));
    // The launcher refers to the local list calls, so it has to be removed before that list goes
    // away.
    setProcessLauncher({});
}

TEST(System, UserDiskAndOdbc)
{
    EXPECT_FALSE(systemUserName().isEmpty());
    QTemporaryDir dir;
    const qint64 free = diskSpace(dir.path());
    const qint64 total = diskSpace(dir.path(), true);
    EXPECT_GT(free, 0);
    EXPECT_GE(total, free);
    EXPECT_GT(diskSpace(dir.filePath("not/yet/there")), 0); // the nearest folder that exists is asked

    QFile u(dir.filePath("user.ini")), s(dir.filePath("odbc.ini")), d(dir.filePath("odbcinst.ini"));
    u.open(QIODevice::WriteOnly);
    u.write("[Sales]\nDriver=/usr/lib/libsqlite3odbc.so\n");
    u.close();
    s.open(QIODevice::WriteOnly);
    s.write("[ODBC]\nTrace=no\n[sales]\nDriver=PostgreSQL\n[GoldMine]\nDriver=Microsoft dBase Driver (*.dbf)\n");
    s.close();
    d.open(QIODevice::WriteOnly);
    d.write("[ODBC]\n[SQLite3]\nDriver=/usr/lib/libsqlite3odbc.so\n[PostgreSQL]\nDriver=psqlodbcw.so\n");
    d.close();
    // ODBCINI names the user's file itself, whereas ODBCSYSINI names the folder that holds
    // odbc.ini and odbcinst.ini.
    qputenv("ODBCINI", u.fileName().toUtf8());
    qputenv("ODBCSYSINI", dir.path().toUtf8());
    const auto sources = odbcDataSources();
    // The user's Sales hides the system's sales, and [ODBC] is no source, so four sections give
    // two sources.
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].name, "Sales");
    // The source gives its driver as a library path. The name is found through the driver section
    // with the same path.
    EXPECT_EQ(sources[0].driver, "SQLite3");
    EXPECT_FALSE(sources[0].system);
    EXPECT_EQ(sources[1].name, "GoldMine");
    EXPECT_TRUE(sources[1].system);
    EXPECT_EQ(odbcDrivers(), QStringList({"SQLite3", "PostgreSQL"}));
    qunsetenv("ODBCINI");
    qunsetenv("ODBCSYSINI");
}
