// The pass-through function over a contact set of the sample installation.
#include "tests/source/goldminefixture.h"
#include "platform/os/paths.h"

#include "platform/sql/connection.h"
#include "platform/table/table.h"
#include "programs/executesqlselect.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

using twtest::GoldMineFixture;
using xb::Value;

namespace {

// Sends SQL through ExecuteSQLSelect and checks which connection it takes, which cursor it leaves
// selected and what is written down when it fails. PassThrough::SetUp leaves a contact set chosen
// but disconnected, so a call without a usable handle has to connect through the manager in m.
// Results arrive as work areas of the current session and are read there by alias or as the
// selected area. Deleting needs ExecuteSQLStatement, since the select function only reads. Both
// logs go to the fixture's program folder, and the statement log depends on a LOG.TXT standing
// there.
int contactCount(const QString& setDir)
{
    // Counted from the table file and not by SQL, so the expected number does not come from the
    // code being tested.
    xb::TablePtr t = xb::Table::open(xb::findFileNoCase(setDir, "CONTACT1.DBF"));
    return t->recordCount();
}

// A file that cannot be opened gives an empty text, so a missing log fails the caller's check on
// the number of entries.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class PassThrough : public GoldMineFixture {
protected:
    void SetUp() override
    {
        // The base has to run first: makeConnection needs the public oApp and the installation it
        // sets up.
        GoldMineFixture::SetUp();
        m = makeConnection();
        // The contact set the user chose, not yet connected.
        fullSet = listedValue(m, gm.fullSetName);
        ASSERT_FALSE(fullSet.isEmpty());
        // Only the manager's own operations set it: an assignment from outside
        // is an error and changes nothing.
        xb::setProperty(error.get(), u"lDisplayErrors", Value(false));
        // The assignment is expected to fail, so the error display is off around it; a dialog here
        // would add a text to boxes and upset the tests that count them.
        xb::setProperty(m, u"cDataSource", Value(fullSet));
        ASSERT_TRUE(m->cDataSource().isEmpty());
        ASSERT_EQ(xb::getProperty(error.get(), u"nLastError").toInt() >= 1, true);
        xb::setProperty(error.get(), u"lDisplayErrors", Value(true));
        // The list is cut to one row, so the call without a value below has only the full set to
        // take.
        m->aDataSources()->redimension(1, 2);
        m->aDataSources()->setRow(1, {Value(gm.fullSetName), Value(fullSet)});
        ASSERT_TRUE(m->SelectDataSource(Value(), Value(true)));
        // Only the handle is dropped and the chosen set stays, so each test begins with m_nHandle
        // at 0 and can see whether a call connected.
        m->SQLDisconnect();
    }
    MyConnectionMgr* m = nullptr;
    QString fullSet;
};

TEST_F(PassThrough, HandlesThatAreNotUsableMeanTheContactSetConnection)
{
    const int contacts = contactCount(gm.fullSetDir);
    ASSERT_GT(contacts, 0);
    // Connected on first use.
    for (const Value& handle : {Value::undefined(), Value(0), Value(-3), Value("7")}) {
        ASSERT_TRUE(ExecuteSQLSelect(Value("select ACCOUNTNO, COMPANY from CONTACT1"), Value("C1"), handle));
        EXPECT_GT(m->m_nHandle, 0);
        xb::WorkArea& a = xb::currentSession().current();
        EXPECT_EQ(a.alias().toUpper(), "C1");
        EXPECT_EQ(a.recordCount(), contacts);
    }
}

TEST_F(PassThrough, CursorNamesAreUniqueUnlessGiven)
{
    QStringList names;
    // None of these is a usable name: one is missing, one is empty and one is a number. Each call
    // must then invent an alias, and the set below keeps 3 entries only if no two are alike.
    for (const Value& cursor : {Value::undefined(), Value(""), Value(5)}) {
        ASSERT_TRUE(ExecuteSQLSelect(Value("select ACCOUNTNO from CONTACT1"), cursor));
        names << xb::currentSession().current().alias();
    }
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 3) << names.join(',').toStdString();
    ASSERT_TRUE(ExecuteSQLSelect(Value("select ACCOUNTNO from CONTACT1"), Value("SAME")));
    const int area = xb::currentSession().selected();
    // The condition is never true, so the new cursor has 0 records and cannot be mistaken for the
    // first one, which is filled.
    ASSERT_TRUE(ExecuteSQLSelect(Value("select COMPANY from CONTACT1 where 1 = 0"), Value("SAME")));
    EXPECT_EQ(xb::currentSession().selected(), area) << "the second cursor replaces the first";
    EXPECT_EQ(xb::currentSession().current().recordCount(), 0);
}

TEST_F(PassThrough, AFailedConnectReturnsAtOnce)
{
    // The chosen contact set's folder has gone since it was chosen.
    ASSERT_TRUE(QDir().rename(gm.fullSetDir, dir.filePath("moved away")));
    // The statement log is switched on here, so the missing DIAGNOSTIC.TXT below shows that the
    // function returned before it reached the logging.
    ASSERT_TRUE(twtest::writeFile(dir.filePath("program/LOG.TXT"), ""));
    EXPECT_FALSE(ExecuteSQLSelect(Value("select * from CONTACT1")));
    EXPECT_EQ(m->m_nHandle, 0);
    EXPECT_EQ(boxes.texts.size(), 1) << "only the connection manager's own message";
    EXPECT_FALSE(QFile::exists(dir.filePath("program/DIAGNOSTIC.TXT")));
}

TEST_F(PassThrough, AFailedStatementIsLoggedWithoutADialogAndTheDisplaySettingStays)
{
    // Both settings are tried because the function silences the display for its own call and must
    // put back what it found, not simply switch it on.
    for (bool shown : {true, false}) {
        xb::setProperty(error.get(), u"lDisplayErrors", Value(shown));
        EXPECT_FALSE(ExecuteSQLSelect(Value("select NOSUCHFIELD from NOSUCHTABLE"), Value("BAD")));
        EXPECT_EQ(xb::getProperty(error.get(), u"lDisplayErrors").toBool(), shown);
        // A failed statement leaves no cursor under the requested name, so a caller cannot read an
        // empty one by mistake.
        EXPECT_FALSE(xb::currentSession().findAlias(u"BAD"));
    }
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join('\n').toStdString();
    const xb::ArrayPtr info = xb::getProperty(error.get(), u"aErrorInfo").toArray();
    ASSERT_TRUE(info);
    bool found = false;
    // Errors from SetUp may be in the list too, so every row is searched; column 8 carries the
    // name the error was recorded under.
    for (int r = 1; r <= info->rows(); ++r)
        found = found || info->get(r, 8).toString().contains("ExecuteSQLSelect");
    EXPECT_TRUE(found) << "recorded under the function's name";
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("program/ERRORLOG.DBF")) || QFileInfo::exists(dir.filePath("program/errorlog.dbf")));
}

TEST_F(PassThrough, StatementsGoToTheDiagnosticLogOnlyWhileLogTxtStands)
{
    ASSERT_TRUE(ExecuteSQLSelect(Value("select ACCOUNTNO from CONTACT1")));
    const QString log = dir.filePath("program/DIAGNOSTIC.TXT");
    EXPECT_FALSE(QFile::exists(log));

    // The lower-case spelling switches the log on as well; the test of the failed connect uses
    // LOG.TXT.
    ASSERT_TRUE(twtest::writeFile(dir.filePath("program/log.txt"), ""));
    ASSERT_TRUE(ExecuteSQLSelect(Value("select ACCOUNTNO from CONTACT1")));
    const int contacts = xb::currentSession().current().recordCount();
    EXPECT_FALSE(ExecuteSQLSelect(Value("select X from NOWHERE where PWD='secret'")));
    const QString text = readAll(log);
    const QStringList entries = text.split("\r\n\r\n", Qt::SkipEmptyParts);
    // The first statement ran before the switch file existed, so only the two later ones are
    // there. A blank line parts the entries, and each has a heading, the statement and the record
    // count.
    ASSERT_EQ(entries.size(), 2) << text.toStdString();
    const QStringList first = entries[0].split("\r\n");
    ASSERT_EQ(first.size(), 3);
    EXPECT_TRUE(first[0].startsWith("ExecuteSQLSelect "));
    EXPECT_EQ(first[1], "select ACCOUNTNO from CONTACT1");
    EXPECT_EQ(first[2], QString::number(contacts) + " records retrieved");
    // A failed statement is logged too, with a count of 0.
    EXPECT_TRUE(entries[1].endsWith("\r\n0 records retrieved")) << entries[1].toStdString();
    // The value after PWD= must not reach the file, although the rest of the statement does.
    EXPECT_FALSE(text.contains("secret"));
    // The mask picks the read and write bits of group and others; none may be set, which leaves
    // the log to its owner.
    EXPECT_EQ(QFileInfo(log).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

TEST_F(PassThrough, AGivenHandleIsUsedAndOnlyTheProgramsOwnStatementsDelete)
{
    // A folder of its own with a small table, reached through its own handle.
    QDir(dir.path()).mkpath("own");
    {
        xb::FieldDef name;
        name.name = "NAME";
        xb::TablePtr t = xb::Table::create(dir.filePath("own/ITEMS.DBF"), {name}, xb::TableFormat::DBase3);
        t->append({Value("a")});
        t->append({Value("b")});
        t->close();
    }
    // This handle is opened outside the connection manager, so m_nHandle staying at 0 shows that
    // the function used the one it was given.
    const int h = xb::sql::connect("driver={Microsoft dBase Driver (*.dbf)};dbq={" + dir.filePath("own") + "};");
    ASSERT_GT(h, 0);
    ASSERT_TRUE(ExecuteSQLSelect(Value("select NAME from ITEMS"), Value("MINE"), Value(h)));
    EXPECT_EQ(xb::currentSession().current().recordCount(), 2);
    EXPECT_EQ(m->m_nHandle, 0) << "the contact-set connection is not touched";
    xb::currentSession().closeAlias(u"MINE");
    // Reports' road reads only: the delete fails and the table keeps its rows.
    EXPECT_FALSE(ExecuteSQLSelect(Value("delete from ITEMS where NAME = 'a'"), Value("NONE"), Value(h)));
    // The failure has to come from the read-only rule and not, say, from a wrong table name, so
    // the driver's text is checked as well.
    EXPECT_TRUE(xb::sql::errorRows().first().odbcMessage.endsWith("Database or object is read-only."));
    ASSERT_TRUE(ExecuteSQLSelect(Value("select NAME from ITEMS"), Value("MINE"), Value(h)));
    EXPECT_EQ(xb::currentSession().current().recordCount(), 2);
    xb::currentSession().closeAlias(u"MINE");
    // The program's own statements change it, and the next read sees that.
    EXPECT_TRUE(ExecuteSQLStatement(Value("delete from ITEMS where NAME = 'a'"), Value("NONE"), Value(h)));
    // A delete has no result set, so no work area appears although a cursor name was passed.
    EXPECT_FALSE(xb::currentSession().findAlias(u"NONE"));
    ASSERT_TRUE(ExecuteSQLSelect(Value("select NAME from ITEMS"), Value("MINE"), Value(h)));
    // Two rows less the deleted "a" leave 1, read over the same handle without connecting again.
    EXPECT_EQ(xb::currentSession().current().recordCount(), 1);
    // The test opened this handle itself, and the manager does not know it, so it is closed here.
    xb::sql::disconnect(h);
}
