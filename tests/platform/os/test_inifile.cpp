#include "platform/os/inifile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace xb;

namespace {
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
    EXPECT_EQ(ini::read(path, "goldmine", "realini").value(), "C:\\GM\\gm.ini");
    EXPECT_EQ(ini::read(path, "GOLDMINE", "GoldDir").value(), "C:\\GoldMine\\");
    EXPECT_EQ(ini::read(path, "GoldMine", "empty").value(), "");
    EXPECT_FALSE(ini::read(path, "GoldMine", "missing").has_value());
    EXPECT_EQ(ini::read(path, "GoldMine", "missing", "USER  "), "USER");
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
    EXPECT_EQ(readFile(path), QByteArray("; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n[C]\r\nw=4 [D]\r\n"));
    EXPECT_TRUE(ini::removeKey(path, "b", "Y"));
    EXPECT_TRUE(ini::removeSection(path, "c"));
    EXPECT_EQ(readFile(path), QByteArray("; keep me\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\n"));
}

TEST(IniFile, WriteCreatesFileButNotFolders)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("new.ini");
    ASSERT_TRUE(ini::write(path, "Application", "Name", "Tarnwell"));
    EXPECT_EQ(readFile(path), QByteArray("[Application]\nName=Tarnwell\n"));
    EXPECT_FALSE(ini::write(dir.filePath("no/such/folder.ini"), "A", "b", "c"));
    for (const auto& [section, key] : {std::pair{"", "b"}, {"A", "k=v"}, {"A", "x\ny"}, {"A]", "b"}, {"A", ";b"}})
        EXPECT_FALSE(ini::write(path, section, key, "c")) << section << "/" << key;
}

TEST(IniFile, EightBitFilesStayEightBit)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "[S]\nname=M\xfcller\n");
    EXPECT_EQ(ini::read(path, "S", "name").value(), QString::fromUtf8("M\xc3\xbcller"));
    ASSERT_TRUE(ini::write(path, "S", "city", QString::fromUtf8("K\xc3\xb6ln")));
    EXPECT_EQ(readFile(path), QByteArray("[S]\nname=M\xfcller\ncity=K\xf6ln\n"));
}
