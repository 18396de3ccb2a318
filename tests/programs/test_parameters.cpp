// The start-up parameter table: words split at the first "=", VALUE rows
// numbered, look-ups exact or by prefix, and a PARAMETERS file's lines.
#include "programs/parameters.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace {

using Rows = QList<std::pair<QString, QString>>;

// Reduces the table to name and value pairs that can be compared in one step. Whether a row came
// from a file is left out, so tests that care ask the rows directly.
Rows rowsOf(const TWStartupParameters& p)
{
    Rows r;
    for (const TWStartupParameter& x : p.rows())
        r.append({x.name, x.value});
    return r;
}

// Rows holds the whole expected table in order, so a surplus or misplaced row fails as well.
struct BuildCase {
    const char* what;
    QStringList words;
    Rows rows;
};

TEST(StartupParameters, BuildsTheTableFromTheWords)
{
    const BuildCase cases[] = {
        {"a quoted word with blanks is one parameter", {"REPORT=Contacts by city"}, {{"REPORT", "Contacts by city"}}},
        {"a bare word has an empty name", {"exit"}, {{"", "exit"}}},
        {"split at the first equals sign", {"FILENAME=a=b=c"}, {{"FILENAME", "a=b=c"}}},
        {"trimmed, empty words skipped", {"  user=Bob  ", "", "   "}, {{"user", "Bob"}}},
        {"values numbered in order, case kept", {"value=1", "VALUE=2"}, {{"value1", "1"}, {"VALUE2", "2"}}},
        {"digits given are not looked at", {"VALUE1=x", "ValueX=y"}, {{"VALUE11", "x"}, {"ValueX2", "y"}}},
        {"empty name before equals", {"=x"}, {{"", "x"}}},
    };
    // The VALUE cases share one running number, which is added to the end of the name as given.
    // "VALUE1" as the first such word becomes "VALUE11", and "ValueX" as the second becomes
    // "ValueX2".
    for (const BuildCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rowsOf(TWStartupParameters::fromArguments(c.words)), c.rows);
    }
}

TEST(StartupParameters, LooksNamesUpExactlyOrByPrefix)
{
    const auto p = TWStartupParameters::fromArguments(
        {"username=bob", "passwords=nope", "actions=REINDEX", "USER=second", "PREVIEW"});
    // "username" begins with USER when case is ignored and stands before the "USER" row, so "bob"
    // wins over "second", although the later name is the exact one.
    EXPECT_EQ(p.prefixValue("USER"), "bob");   // the first match counts
    EXPECT_EQ(p.exactValue("PASSWORD"), "");   // passwords is not PASSWORD
    EXPECT_FALSE(p.hasExact("ACTION"));        // actions is not ACTION ...
    EXPECT_EQ(p.prefixValue("action"), "REINDEX"); // ... but begins with it
    // The exact look-up passes over "username" and finds the later row, also ignoring case.
    EXPECT_EQ(p.exactValue("user"), "second");
    EXPECT_TRUE(p.hasBareWord("preview"));
    EXPECT_FALSE(p.hasBareWord("exit"));

    // An empty table still yields an array of one row with two empty texts, so a program can read
    // the first name and value without checking the size. The array counts from 1.
    const xb::ArrayPtr none = TWStartupParameters::fromArguments({}).toArray();
    EXPECT_EQ(none->rows(), 1);
    EXPECT_EQ(none->at(1, 1).toString(), "");
    EXPECT_EQ(none->at(1, 2).toString(), "");
}

TEST(StartupParameters, NamesNoReaderTakesAreFound)
{
    // Some names are accepted with more text after them, such as "usernames", "filenames" and
    // "actions". Others are refused when lengthened, such as "passwords" and "databases".
    // "report1" is known but "reports" is not, so a digit after REPORT is treated differently from
    // a letter.
    const struct {
        QStringList words;
        QString unknown; // the first unknown name; empty: all are known
    } cases[] = {
        {{"user=A", "usernames=B", "password=x", "database=D", "report=R", "report1=R", "filename=f.csv",
          "filenames=g.csv", "type=data", "mailto=a@b", "subject=s", "body=b", "value=1", "VALUE1=2", "action=SETUP",
          "actions=REINDEX", "parameters=p.txt", "exit", "print"},
         QString()},
        {{"user=A", "filname=out.csv", "passwords=x"}, "filname"},
        {{"passwords=x"}, "passwords"},  // PASSWORD is taken whole only
        {{"reports=Contacts"}, "reports"},
        {{"databases=Demo"}, "databases"},
        {{"=x", "exit"}, QString()},      // no name: a bare word
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        TWStartupParameters p;
        for (const QString& w : c.words)
            p.add(w);
        const int i = p.findUnknown();
        // findUnknown() gives the index of a row, or a negative number when there is nothing to
        // report, which is turned into an empty text here to match the table.
        EXPECT_EQ(i < 0 ? QString() : p.rows()[i].name, c.unknown);
    }
}

class ParametersFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The default mode lets the owner alone read the file, because a file open to the group is
    // refused. The mode is set after writing, so it does not depend on the defaults of the account
    // that runs the tests. Repeated calls in one test replace the same file.
    QString write(const QByteArray& bytes, QFile::Permissions mode = QFile::ReadOwner | QFile::WriteOwner)
    {
        const QString path = dir.filePath("params.txt");
        EXPECT_TRUE(twtest::writeFile(path, bytes));
        QFile::setPermissions(path, mode);
        return path;
    }
};

TEST_F(ParametersFile, AppendsItsLinesAfterTheCommandLine)
{
    // The three kinds of line end are mixed on purpose: CR LF, a lone CR and a lone LF. The blank
    // line between them counts as a line of its own, while the LF at the very end adds none.
    const QString path = write("value=3\r\n\r\nno equals sign\rUSER=fromfile\nPARAMETERS=other\nvalue=4\n");
    const auto p = TWStartupParameters::fromArguments({"value=1", "PARAMETERS=" + path, "VALUE=2"});
    EXPECT_TRUE(p.fileError().isEmpty()) << p.fileError().toStdString();
    // The file's rows follow the whole command line, even the word after PARAMETERS. Numbering
    // starts again in the file, so its two values become value1 and value2. A blank line gives an
    // empty row, whereas an empty word on the command line is skipped. The PARAMETERS line inside
    // the file stays a plain row and no second file is read.
    const Rows expected = {{"value1", "1"},       {"PARAMETERS", path}, {"VALUE2", "2"},
                           {"value1", "3"},       {"", ""},             {"", "no equals sign"},
                           {"USER", "fromfile"},  {"PARAMETERS", "other"}, {"value2", "4"}};
    EXPECT_EQ(rowsOf(p), expected);
    // Row 6 is the USER line of the file, after three rows from the command line and three earlier
    // lines.
    EXPECT_TRUE(p.rows()[6].fromFile);
    EXPECT_FALSE(p.rows()[0].fromFile);
}

TEST_F(ParametersFile, OddContentIsReadWithoutTrouble)
{
    QByteArray many;
    for (int i = 0; i < 10000; ++i)
        many += "NAME" + QByteArray::number(i) + "=" + QByteArray::number(i) + "\n";
    auto p = TWStartupParameters::fromArguments({"PARAMETERS=" + write(many)});
    // The 10000 lines are joined by the PARAMETERS word itself, which keeps its own row.
    EXPECT_EQ(p.rows().size(), 10001);
    EXPECT_EQ(p.exactValue("NAME9999"), "9999");

    // Not UTF-8: read as Latin-1; a repeated name: the first row counts.
    p = TWStartupParameters::fromArguments({"PARAMETERS=" + write("CITY=K\xf6ln\nCITY=Bonn\n")});
    // The byte F6 followed by "l" is not valid UTF-8, but in Latin-1 it is "ö". The expected text
    // spells the same letter as the UTF-8 bytes C3 B6.
    EXPECT_EQ(p.exactValue("CITY"), QString::fromUtf8("K\xc3\xb6ln"));
}

TEST_F(ParametersFile, IsReadOnlyWhenNobodyElseCanReadIt)
{
    // The group's read permission alone is enough for the file to be refused.
    const QString path = write("PASSWORD=SECRET\n", QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    auto p = TWStartupParameters::fromArguments({"PARAMETERS=" + path});
    EXPECT_FALSE(p.hasExact("PASSWORD"));
    EXPECT_TRUE(p.fileError().contains("chmod 600")) << p.fileError().toStdString();
    // A refused file is reported through fileError() and kept apart from a missing one, so a
    // caller can tell the two cases from each other.
    EXPECT_FALSE(p.fileMissing());

    // USER stands after the PARAMETERS word, so finding it shows that the missing file did not cut
    // the command line short.
    p = TWStartupParameters::fromArguments({"PARAMETERS=" + dir.filePath("missing.txt"), "USER=bob"});
    EXPECT_TRUE(p.fileMissing());
    EXPECT_EQ(p.prefixValue("USER"), "bob"); // start-up goes on with what was read
}

} // namespace
