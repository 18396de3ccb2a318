/*
 * Drives the ini functions against real files in temporary folders and compares the exact bytes
 * they leave behind. Tests that need existing content lay it down byte for byte with writeFile,
 * call ini with the path, and look at the result through ini again or through readFile. What is
 * kept matters as much as what changes: line ends, comments, key spelling and text encoding. Each
 * test has its own folder, so the tests share no files.
 */
#include "platform/os/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace xb;

namespace {
// Opens without the Text flag, so "\r\n" reaches the disk as given. Leaving the function destroys
// the QFile, which flushes and closes it before the caller reads the path. A second call in the
// same folder truncates the earlier file.
QString writeFile(const QTemporaryDir& dir, const QByteArray& text)
{
    const QString path = dir.filePath(QStringLiteral("test.ini"));
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(text);
    return path;
}
QByteArray readFile(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

TEST(IniFile, ReadsWithProfileSemantics)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "; comment\r\n[GoldMine]\r\n  RealINI =  C:\\GM\\gm.ini  \r\n"
                                        "GoldDir=\"C:\\GoldMine\\\"\r\nempty=\r\n[Other]\r\nRealINI=no\r\n"
                                        "[goldmine]\r\nRealINI=second section is not read\r\n");
    // The blanks around key and value are dropped. Of the two sections that differ only in case,
    // the first one answers.
    EXPECT_EQ(ini::read(path, "goldmine", "realini").value(), "C:\\GM\\gm.ini");
    // One pair of enclosing quotes is taken off, while the backslash before the closing quote
    // stays part of the value.
    EXPECT_EQ(ini::read(path, "GOLDMINE", "GoldDir").value(), "C:\\GoldMine\\");
    // A key with nothing after "=" has a value, the empty string. A key that is absent has none,
    // which is what has_value() tells apart.
    EXPECT_EQ(ini::read(path, "GoldMine", "empty").value(), "");
    EXPECT_FALSE(ini::read(path, "GoldMine", "missing").has_value());
    // The default is trimmed at its end too: "USER  " comes back as "USER".
    EXPECT_EQ(ini::read(path, "GoldMine", "missing", "USER  "), "USER");
    // Names come in file order and in the file's spelling, whatever case the caller used for the
    // section.
    EXPECT_EQ(ini::keys(path, "goldMINE"), QStringList({"RealINI", "GoldDir", "empty"}));
    EXPECT_TRUE(ini::keys(path, "nosuch").isEmpty());
    EXPECT_EQ(ini::sections(path), QStringList({"GoldMine", "Other"}));
    EXPECT_TRUE(ini::keys(dir.filePath("missing.ini"), "GoldMine").isEmpty());
}

TEST(IniFile, WriteKeepsOtherLinesAndLineEnds)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "; keep me\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n");
    ASSERT_TRUE(ini::write(path, "a", "X", "10"));   // replaced in place, key spelling kept
    ASSERT_TRUE(ini::write(path, "a", "z", "3"));    // added before the blank separator
    ASSERT_TRUE(ini::write(path, "C", "w", "4\n[D]")); // new section; a line break cannot make new lines
    // Added lines take the file's own "\r\n". The break inside "4\n[D]" became a blank, so [D] is
    // part of the value of w and no section.
    EXPECT_EQ(readFile(path), QByteArray("; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4 [D]\r\n"));
    EXPECT_TRUE(ini::removeKey(path, "b", "Y"));
    EXPECT_TRUE(ini::removeSection(path, "c"));
    // Removing the last key of [B] leaves its header, while removeSection takes header and keys
    // together.
    EXPECT_EQ(readFile(path), QByteArray("; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\n"));
}

TEST(IniFile, WriteCreatesFileButNotFolders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    ASSERT_TRUE(ini::write(path, "Application", "Name", "Tarnwell"));
    // With no earlier line ends to follow, a new file gets plain "\n".
    EXPECT_EQ(readFile(path), QByteArray("[Application]\nName=Tarnwell\n"));
    EXPECT_FALSE(ini::write(dir.filePath("no/such/folder.ini"), "A", "b", "c"));
    // Names that could not be read back as themselves are refused. For example ";b" would be a
    // comment line, and "k=v" would be split at its first equals sign.
    for (const auto& [section, key] : {std::pair{"", "b"}, {"A", "k=v"}, {"A", "x\ny"}, {"A]", "b"}, {"A", ";b"}})
        EXPECT_FALSE(ini::write(path, section, key, "c")) << section << "/" << key;
}

TEST(IniFile, EightBitFilesStayEightBit)
{
    QTemporaryDir dir;
    // The single byte FC is not valid UTF-8, which marks the file as 8-bit.
    const QString path = writeFile(dir, "[S]\nname=M\xfcller\n");
    EXPECT_EQ(ini::read(path, "S", "name").value(), QString::fromUtf8("M\xc3\xbcller"));
    ASSERT_TRUE(ini::write(path, "S", "city", QString::fromUtf8("K\xc3\xb6ln")));
    // The added value follows the file's encoding: the o with umlaut is the one byte F6, not the
    // UTF-8 pair C3 B6.
    EXPECT_EQ(readFile(path), QByteArray("[S]\nname=M\xfcller\ncity=K\xf6ln\n"));
}

TEST(IniFile, EightBitFilesAreWindows1252)
{
    QTemporaryDir dir;
    // Bytes 92 and 80 are an apostrophe and the euro sign in Windows-1252 but control codes in
    // Latin-1, so this text tells the two apart.
    const QString path = writeFile(dir, "[S]\r\nq=it\x92s \x80 5\r\n");
    EXPECT_EQ(ini::read(path, "S", "q").value(), QString::fromUtf8("it\u2019s \u20ac 5"));
    ASSERT_TRUE(ini::write(path, "S", "p", QString::fromUtf8("\u201cZ\u00fcrich\u201d \u2013 \u20ac")));
    EXPECT_EQ(readFile(path), QByteArray("[S]\r\nq=it\x92s \x80 5\r\np=\x93Z\xfcrich\x94 \x96 \x80\r\n"));
    // Cyrillic has no code in the file's code page: refused, the file unchanged.
    EXPECT_FALSE(ini::write(path, "S", "r", QString::fromUtf8("\u041c\u043e\u0441\u043a\u0432\u0430")));
    EXPECT_EQ(readFile(path), QByteArray("[S]\r\nq=it\x92s \x80 5\r\np=\x93Z\xfcrich\x94 \x96 \x80\r\n"));

    // Every byte of an 8-bit file reads and writes back as it was.
    QByteArray all = "[B]\nv=";
    // Starts at 0x20 to keep line breaks and other control codes out of the value. The range
    // includes bytes to which Windows-1252 gives no character, such as 81, and these must survive
    // the rewrite as well.
    for (int c = 0x20; c < 0x100; ++c)
        all += char(c);
    all += "\n";
    const QString allPath = writeFile(dir, all);
    ASSERT_TRUE(ini::write(allPath, "B", "w", "x"));
    EXPECT_EQ(readFile(allPath), all + "w=x\n");
}

TEST(IniFile, Utf8FilesStayUtf8WithOrWithoutBom)
{
    QTemporaryDir dir;
    for (const QByteArray& bom : {QByteArray(), QByteArray("\xEF\xBB\xBF")}) {
        const QString path = writeFile(dir, bom + "[S]\nname=M\xc3\xbcller\n");
        // Cyrillic text can be stored here, unlike in an 8-bit file, because the bytes C3 BC
        // already in the file are valid UTF-8.
        ASSERT_TRUE(ini::write(path, "S", "city", QString::fromUtf8("\u041c\u043e\u0441\u043a\u0432\u0430 \u20ac")));
        EXPECT_EQ(readFile(path), bom + "[S]\nname=M\xc3\xbcller\ncity=\xd0\x9c\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0 \xe2\x82\xac\n");
        EXPECT_EQ(ini::read(path, "S", "name").value(), QString::fromUtf8("M\u00fcller"));
    }
}

TEST(IniFile, HashLinesAndLinesWithoutEqualsAreKeys)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[S]\n; comment\n#Port=25\nNoValue\n  spaced key  \nx=1\n");
    EXPECT_EQ(ini::keys(path, "S"), QStringList({"#Port", "NoValue", "spaced key", "x"}));
    EXPECT_EQ(ini::read(path, "S", "#port").value(), "25");
    // A key without "=" has no value: the default is read.
    EXPECT_FALSE(ini::read(path, "S", "novalue").has_value());
    EXPECT_EQ(ini::read(path, "S", "NoValue", "def"), "def");
    // Writing it gives it a value in its own line.
    ASSERT_TRUE(ini::write(path, "S", "novalue", "2"));
    ASSERT_TRUE(ini::write(path, "S", "#new", "3"));
    // The untouched line "  spaced key  " keeps its outer blanks, although keys() reports the name
    // without them.
    EXPECT_EQ(readFile(path), QByteArray("[S]\n; comment\n#Port=25\nNoValue=2\n  spaced key  \nx=1\n#new=3\n"));
}

// Both children add different keys to one section at the same time. A writer that put back a stale
// copy would drop keys of the other, and the count at the end would fall short.
TEST(IniFile, TwoProcessesWritingOneFileLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shared.ini");
    constexpr int perProcess = 200;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            bool ok = true;
            // The write stands before "&& ok", so it still runs after an earlier one has failed.
            for (int i = 0; i < perProcess; ++i)
                ok = ini::write(path, "Keys", QStringLiteral("p%1_%2").arg(p).arg(i), QString::number(i)) && ok;
            // The child must not return into the test runner, where it would go on with the
            // remaining tests. _exit also skips the exit handlers and output buffers inherited
            // from the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const QStringList keys = ini::keys(path, "Keys");
    // The names p0_0 to p0_199 and p1_0 to p1_199 are all different, so 400 keys must be there.
    EXPECT_EQ(keys.size(), 2 * perProcess);
    EXPECT_EQ(ini::read(path, "keys", "p1_199").value_or(""), "199");
}
