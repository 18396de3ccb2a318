/*
 * Checks the registry emulation through its handles, its string helpers and the store files
 * themselves. The fixture points the user store, the system store and the ODBC files into a
 * temporary folder, so that a test can prepare or inspect them as plain text. The process answers
 * from what it has loaded, so tests call reg::reload() when the answer has to come from the disk.
 * The later tests use child processes and file stamps to show when a store file is written and
 * what remains if the writer dies.
 */
#include "platform/os/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace xb;

namespace {
// The folder is a member, so each test gets a new fixture object and starts with no store files at
// all.
class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("ODBCINI", dir.filePath("odbc.ini").toUtf8());
        qputenv("ODBCSYSINI", dir.path().toUtf8());
        // The folder "user" does not exist yet. The first successful write to the user store has
        // to create it.
        reg::setStoreFiles(dir.filePath("user/registry.reg"), dir.filePath("system.reg"));
    }
    void TearDown() override
    {
        // Later tests in the same process must not be led to a folder that is deleted together
        // with this fixture.
        qunsetenv("ODBCINI");
        qunsetenv("ODBCSYSINI");
    }
    // Closes the file before reloading, so that the new bytes are on disk when the store is read
    // again. It creates no folders: a name under "user/" works only after a registry write has
    // made that folder.
    void writeFile(const QString& name, const QByteArray& text)
    {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(text);
        f.close();
        reg::reload();
    }
    QTemporaryDir dir;
};
} // namespace

TEST_F(Registry, KeysAndValuesIgnoreCaseAndParentsAreCreated)
{
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\Tarnwell\\Options\\", "Language", "English"));
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "SOFTWARE\\tarnwell\\options", "language"), "English");
    EXPECT_TRUE(reg::keyExists(reg::HKEY_CURRENT_USER, "Software\\Tarnwell"));
    EXPECT_FALSE(reg::keyExists(reg::HKEY_LOCAL_MACHINE, "Software\\Tarnwell"));
    // The store is private to the user and survives a reload.
    const QString file = reg::userStoreFile();
    // These are the read and write bits of group and others. A single one of them set on the store
    // file makes the check fail.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_FALSE(QFileInfo(file).permissions() & others);
    reg::reload();
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\Tarnwell\\Options", "Language"), "English");
}

TEST_F(Registry, ResultCodesAsWindowsGivesThem)
{
    reg::Handle h = 0;
    // The third argument decides about a missing key: false reports it as not found, true creates
    // it.
    EXPECT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, "Software\\Missing", false, &h), reg::FileNotFound);
    EXPECT_EQ(reg::openKey(12345, "Software", true, &h), reg::InvalidHandle);
    // In the store text this name would close its own header line and begin the header of a second
    // key, so it is refused as a whole.
    EXPECT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, "Software\\a]\n[HKEY_CURRENT_USER\\b", true, &h), reg::InvalidParameter);
    ASSERT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, "Software\\K", true, &h), reg::Success);
    ASSERT_EQ(reg::setValue(h, "", reg::Value::string("default")), reg::Success);
    ASSERT_EQ(reg::setValue(h, "Long", reg::Value::string(QString(300, 'x'))), reg::Success);
    ASSERT_EQ(reg::setValue(h, "Num", reg::Value::dword(0x12345678)), reg::Success);
    reg::Value v;
    // The value has 300 characters and the limit is 256. The same query without a limit succeeds
    // on the next line.
    EXPECT_EQ(reg::queryValue(h, "long", &v, 256), reg::MoreData);
    EXPECT_EQ(reg::queryValue(h, "long", &v), reg::Success);
    EXPECT_EQ(reg::queryValue(h, "", &v, 256), reg::Success);
    EXPECT_EQ(v.text, "default");
    EXPECT_EQ(reg::queryValue(h, "none", &v), reg::FileNotFound);
    QString name;
    // Values are numbered from 0 in the order they were written: the default value, Long, Num.
    EXPECT_EQ(reg::enumValue(h, 2, &name, &v), reg::Success);
    EXPECT_EQ(name, "Num");
    // A dword is handed out with its lowest byte first, so 0x12345678 becomes 78 56 34 12.
    EXPECT_EQ(v.data(), QByteArray("\x78\x56\x34\x12", 4));
    EXPECT_EQ(reg::enumValue(h, 3, &name, &v), reg::NoMoreItems);
    EXPECT_EQ(reg::deleteValue(h, "NUM"), reg::Success);
    EXPECT_EQ(reg::deleteValue(h, "NUM"), reg::FileNotFound);
    EXPECT_EQ(reg::closeKey(h), reg::Success);
    // Closing makes the number unusable, even for a value that could be read a moment before.
    EXPECT_EQ(reg::queryValue(h, "", &v), reg::InvalidHandle);

    // A key with subkeys is not deleted; a trailing backslash is the same key.
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\K\\Sub", "a", "b"));
    // Sub still exists below K at this point. Deleting Sub works once, and the second attempt no
    // longer finds it.
    EXPECT_EQ(reg::deleteKey(reg::HKEY_CURRENT_USER, "Software\\K"), reg::AccessDenied);
    EXPECT_EQ(reg::deleteKey(reg::HKEY_CURRENT_USER, "Software\\K\\Sub\\"), reg::Success);
    EXPECT_EQ(reg::deleteKey(reg::HKEY_CURRENT_USER, "Software\\K\\Sub"), reg::FileNotFound);
}

TEST_F(Registry, MachineRootIsSystemFileUnderUserOverlay)
{
    // In the store text "@" names the default value of a key, and backslashes inside quotes are
    // doubled. The last key has no values and must still count as existing.
    writeFile("system.reg", "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\gm.exe]\n"
                            "@=\"C:\\\\GoldMine\\\\gm.exe\"\n\"Path\"=\"C:\\\\GoldMine\"\n"
                            "[HKEY_CLASSES_ROOT\\Word.Application]\n");
    const QString key = "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\GM.EXE";
    EXPECT_EQ(reg::readString(reg::HKEY_LOCAL_MACHINE, key, ""), "C:\\GoldMine\\gm.exe");
    EXPECT_TRUE(reg::keyExists(reg::HKEY_CLASSES_ROOT, "word.application"));
    ASSERT_TRUE(reg::writeString(reg::HKEY_LOCAL_MACHINE, key, "Path", "/opt/goldmine"));
    EXPECT_EQ(reg::readString(reg::HKEY_LOCAL_MACHINE, key, "path"), "/opt/goldmine");
    // The key comes from the system file, which the user's overlay cannot take away.
    EXPECT_EQ(reg::deleteKey(reg::HKEY_CLASSES_ROOT, "Word.Application"), reg::AccessDenied);
    reg::Handle h = 0;
    ASSERT_EQ(reg::openKey(reg::HKEY_LOCAL_MACHINE, key, false, &h), reg::Success);
    QString name;
    reg::Value v;
    // The overlay holds Path and the system file holds the default value and Path. Without the
    // hidden second Path two entries remain, so index 2 is past the end.
    EXPECT_EQ(reg::enumValue(h, 0, &name, &v), reg::Success);
    EXPECT_EQ(name, "Path"); // the overlay's value first, the system's one it hides left out
    EXPECT_EQ(reg::enumValue(h, 1, &name, &v), reg::Success);
    EXPECT_EQ(name, "");
    EXPECT_EQ(reg::enumValue(h, 2, &name, &v), reg::NoMoreItems);
    reg::closeKey(h);
}

TEST_F(Registry, OdbcIniShowsAsOdbcKeys)
{
    // The section [ODBC] holds general settings, not a data source, and therefore must not appear
    // as a key below.
    writeFile("odbc.ini", "[ODBC]\nTrace=No\n[GoldMine Sales]\nDriver=Microsoft dBase Driver (*.dbf)\n"
                          "Database=/data/gm\nServer=\n");
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\goldmine sales", "Database"), "/data/gm");
    EXPECT_FALSE(reg::keyExists(reg::HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\ODBC"));
    // This key has no section in the file. It is put together from the sources, with the source
    // name as value name and its driver as the data.
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\ODBC Data Sources", "GoldMine Sales"),
              "Microsoft dBase Driver (*.dbf)");
    // The keys shown from odbc.ini can be read but not written through the registry calls.
    EXPECT_FALSE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\ODBC\\ODBC.INI\\GoldMine Sales", "Database", "x"));
}

TEST_F(Registry, StoreTextRoundTripsAndSkipsBadLines)
{
    // Four things must be dropped: the line without a value, the dword that is not hexadecimal,
    // the name with no closing quote, and the unknown root. The value below that root goes with it
    // and does not end up under A.
    const QByteArray text = "[HKEY_CURRENT_USER\\A]\n\"q\\\"uote\"=\"back\\\\slash\\nline\"\n"
                            "garbage line\n\"n\"=dword:zz\n\"open=\"x\n@=dword:0000002a\n[NOT_A_ROOT\\B]\n\"x\"=\"y\"\n";
    const QByteArray once = reg::normalizeStoreText(text);
    EXPECT_EQ(once, QByteArray("Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\n"
                               "\"q\\\"uote\"=\"back\\\\slash\\nline\"\n@=dword:0000002a\n\n"));
    // Text that is already in normal form comes back unchanged, including the escapes for quote,
    // backslash and line break.
    EXPECT_EQ(reg::normalizeStoreText(once), once);
}

TEST_F(Registry, AWriterThatDiedLeavesNoLockBehind)
{
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "before", "1"));
    // A lock file as a crashed writer of older versions left it.
    writeFile("user/registry.reg.lock", QByteArray());
    // A writer killed while it writes, possibly holding the lock.
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The loop has no end of its own; only the signal stops the child. Taking i modulo 50
        // reuses the same fifty names, so the store stays small however many writes get done.
        for (int i = 0;; ++i)
            reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", QStringLiteral("child%1").arg(i % 50), "x");
    }
    // Gives the child time to get well into its writes. Where exactly the kill hits is left to
    // chance, and the checks below have to hold for any such moment.
    usleep(100 * 1000);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);

    // A lock that outlived the dead child would make these writes fail or wait.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", QStringLiteral("after%1").arg(i), "2"));
    // Drops what this process remembers, so the two checks read what is really in the file.
    reg::reload();
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "before"), "1");
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "after4"), "2");
}

namespace {
// The inode number shows whether a file was replaced: a new file moved under the old name has
// another number even if its text is the same.
struct Stamp {
    QByteArray text;
    qint64 inode = 0;
};
Stamp stampOf(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return {f.readAll(), qint64(st.st_ino)};
}
} // namespace

TEST_F(Registry, ABatchWritesItsValuesOnceAtItsEndKeepingWhatOthersWroteMeanwhile)
{
    const QString file = dir.filePath("user/registry.reg");
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "before", "1"));
    const Stamp old = stampOf(file);
    {
        const reg::WriteBatch batch;
        {
            const reg::WriteBatch inner; // nested: only the outermost writes
            for (const char* name : {"a", "b", "c"})
                ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T\\Screen", name, name));
        }
        EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T\\Screen", "b"), "b") << "seen in this process";
        reg::Handle h = 0;
        ASSERT_EQ(reg::openKey(reg::HKEY_CURRENT_USER, "Software\\T", false, &h), reg::Success);
        // Deletions are held back like written values, so "before" must still be in the file at
        // the next check.
        EXPECT_EQ(reg::deleteValue(h, "before"), reg::Success);
        reg::closeKey(h);
        EXPECT_EQ(stampOf(file).text, old.text) << "nothing written before the batch ends";
        // Another copy of the program writes the store in between.
        writeFile("user/registry.reg", old.text + "[HKEY_CURRENT_USER\\Software\\Other]\n\"x\"=\"y\"\n");
        // writeFile has also reloaded the store. The pending changes must be laid over the newly
        // read text: "c" is still there, and "before" stays deleted although the new file contains
        // it.
        EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T\\Screen", "c"), "c") << "kept over the new file";
        EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "before", "gone"), "gone");
    }
    // The batch has ended with its block. The file now has its three values, the other program's
    // key, and no "before".
    const QByteArray text = stampOf(file).text;
    EXPECT_TRUE(text.contains("\"a\"=\"a\"\n\"b\"=\"b\"\n\"c\"=\"c\"")) << text.constData();
    EXPECT_TRUE(text.contains("\"x\"=\"y\"")) << text.constData();
    EXPECT_FALSE(text.contains("\"before\"")) << text.constData();
    // Qt keeps permissions as hexadecimal digits, so 0x0600 means read and write for the user. The
    // mask leaves out the separate owner digit.
    EXPECT_EQ(QFileInfo(file).permissions() & 0x0777, QFileDevice::Permissions(0x0600));
}

TEST_F(Registry, AWriteThatChangesNothingLeavesTheFileAlone)
{
    const QString file = dir.filePath("user/registry.reg");
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "v", "1"));
    const Stamp first = stampOf(file);
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "v", "1"));
    {
        // The value goes to 2 and back to 1, so at the end of the batch nothing differs from the
        // file and no write is due.
        const reg::WriteBatch batch;
        ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "v", "2"));
        ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "v", "1"));
    }
    EXPECT_EQ(stampOf(file).inode, first.inode) << "not replaced";
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "v", "3"));
    // A real change puts a new file in place, which proves that the inode check above can notice
    // one.
    EXPECT_NE(stampOf(file).inode, first.inode);
    reg::reload();
    EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "v"), "3");
}

TEST_F(Registry, AProcessKilledInABatchLeavesTheOldFileOneThatExitsWritesItsValues)
{
    const QString file = dir.filePath("user/registry.reg");
    ASSERT_TRUE(reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", "before", "1"));
    const QByteArray old = stampOf(file).text;
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "killed" : "exit()");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const reg::WriteBatch batch;
            for (int i = 0; i < 20; ++i)
                reg::writeString(reg::HKEY_CURRENT_USER, "Software\\T", QStringLiteral("v%1").arg(i), "x");
            // SIGKILL cannot be caught, so neither destructors nor exit handlers get a chance to
            // write the batch.
            if (killed)
                ::raise(SIGKILL);
            // std::exit runs exit handlers and destroys static objects but not locals such as
            // batch. The pending values therefore have to be written on that path.
            std::exit(0); // no destructor runs
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        const QByteArray text = stampOf(file).text;
        if (killed) {
            EXPECT_EQ(text, old);
        } else {
            // The parent still has the store as it was before the fork and would not see the
            // child's values.
            reg::reload();
            EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "before"), "1");
            EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "v0"), "x");
            EXPECT_EQ(reg::readString(reg::HKEY_CURRENT_USER, "Software\\T", "v19"), "x");
        }
    }
}
