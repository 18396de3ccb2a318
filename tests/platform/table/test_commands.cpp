// Table commands of program text run through the interpreter against the
// real engine: CREATE CURSOR, INSERT INTO, INDEX ON, SET ORDER/FILTER/
// DELETED/NEAR/EXACT/RELATION, ZAP, APPEND BLANK, USE and CLOSE.

#include "platform/lang/format.h"
#include "platform/lang/interpreter.h"
#include "platform/lang/settings.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "platform/table/tablecommands.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace xb;
using namespace xb::lang;

namespace {

// Runs table commands as program text and compares one result string per program. A test hands
// runCases a shared setup text and a list of cases; setup and case are joined, parsed and run by a
// fresh interpreter, and the RETURN value or error number comes back as text. Open tables and
// settings live outside the interpreter, in currentSession() and langSettings(), so they outlive a
// run. That is why they are reset before a case starts, and why some tests can inspect the session
// from C++ after a program has ended.
class TableCommands : public ::testing::Test {
protected:
    SettingsScope settings;
    void SetUp() override
    {
        installTableEngine();
        langSettings() = LangSettings();
        currentSession().closeAll();
        currentSession().settings = TableSettings();
    }
    // Closes what the last program of a test left open, such as theirs.dbf after the final zap of
    // the fence test.
    void TearDown() override { currentSession().closeAll(); }

    // The program's RETURN value as text, or "error <n>".
    static QString run(const QString& text)
    {
        // A new interpreter per call keeps program variables from passing between runs, while work
        // areas stay open: a later run("use") closes the table an earlier run opened.
        Interpreter in;
        // Bounds the run, so that a SCAN whose record pointer fails to advance ends instead of
        // hanging the test.
        in.limits.maxSteps = 100000;
        try {
            const Value v = in.run(parseProgram(text));
            // A numeric result has no padding, unlike str() inside a program, and QString::number
            // keeps six significant digits, so return larger numbers as text. Logicals come out as
            // ".T." and ".F.".
            return v.isNumeric() ? QString::number(v.toDouble()) : valueText(v);
        } catch (const Error& e) {
            // Parsing happens inside the try as well, so syntax errors and run-time errors look
            // alike here. An exception of another type is not caught and fails the test.
            return QStringLiteral("error %1").arg(e.number());
        }
    }
    // The pointers own nothing. Some cases point into a temporary std::string or QByteArray, which
    // lives until the end of the statement calling runCases; a Case kept longer would dangle.
    struct Case {
        const char* name;
        const char* program;
        const char* result;
    };
    // The setup is put directly before the program text, so a setup that isn't empty must end with
    // a line break. An error raised in the setup shows up as the result of the case.
    void runCases(const QString& setup, const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            currentSession().closeAll();
            // Without these resets a SET command would reach the next case: "set deleted
            // shortened", for one, never switches the setting off again.
            currentSession().settings = TableSettings();
            langSettings() = LangSettings();
            EXPECT_EQ(run(setup + QString::fromUtf8(c.program)), QString::fromUtf8(c.result)) << c.name;
        }
    }
};

// Record order is Cy, Ann, Bob, while name order is Ann, Bob, Cy, so a test can tell whether an
// index is in use. Ann gets no city, and the last insert leaves the pointer on record 3.
const char* const kPeople = "create cursor people (nm c(10), n n(3), city c(8) null)\n"
                            "insert into people (nm, n, city) values ('Cy', 3, 'Oslo')\n"
                            "insert into people (n, nm) values (1, 'Ann')\n"
                            "insert into people values ('Bob', 2, 'Oslo')\n";

} // namespace

TEST_F(TableCommands, FieldDefinitions)
{
    struct Def {
        const char* text;
        char type;
        int width;
        int decimals;
        bool nullable;
    };
    const Def good[] = {
        {"C(10)", 'C', 10, 0, false},          {"c(20) null", 'C', 20, 0, true},
        {"N(10, 2)", 'N', 10, 2, false},       {"Numeric(5) NOT NULL", 'N', 5, 0, false},
        {"Character(3)", 'C', 3, 0, false},    {"I", 'I', 4, 0, false},
        {"Integer NULL", 'I', 4, 0, true},     {"L", 'L', 1, 0, false},
        {"D", 'D', 8, 0, false},               {"DateTime", 'T', 8, 0, false},
        {"M", 'M', 4, 0, false},               {"B(3)", 'B', 8, 3, false},
        {"Y", 'Y', 8, 4, false},               {"V(12)", 'V', 12, 0, false},
    };
    for (const Def& d : good) {
        SCOPED_TRACE(d.text);
        // The definition goes through a real cursor, so the checks see the field as the table
        // holds it and not just what the parser returned.
        TablePtr t = Table::createCursor("x", {fieldFromDefinition("F", QString::fromUtf8(d.text))});
        const FieldDef f = t->fields()[0];
        EXPECT_EQ(f.type, d.type);
        EXPECT_EQ(f.width, d.width);
        EXPECT_EQ(f.decimals, d.decimals);
        EXPECT_EQ(f.nullable, d.nullable);
    }
    // N(5,4) fails because four decimals and the point fill all five places, leaving none for a
    // digit before the point. The last two show that trailing words and an unclosed bracket are
    // refused too.
    for (const char* bad : {"X(3)", "C", "C(0)", "C(300)", "N", "N(5,4)", "C(10) CHECK .T.", "N(10,"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(fieldFromDefinition("F", QString::fromUtf8(bad)), Error);
    }
}

TEST_F(TableCommands, CreateCursorAndInsert)
{
    // In the first result "2T12" is two records, alias T, area 1 and record 2: CREATE CURSOR took
    // area 1 although area 3 was selected. Next come Bob's values, with str(3.5, 5, 2) padded to "
    // 3.50", then after "go 1" Ann, whose unset flag reads F and whose empty memo reads "-".
    runCases(QString(), {
        {"insert by name, by position",
         "select 3\ncreate cursor t (id n(5), nm c(10) null, flag l, born d, note m, amt n(8,2))\n"
         "insert into t (id, nm) values (1, 'Ann')\n"
         "insert into t values (2, 'Bob', .t., {^2020-01-02}, 'a memo', 3.5)\n"
         "r = str(reccount(), 1) + alias() + str(select(), 1) + str(recno(), 1)\n"
         "r = r + trim(nm) + str(amt, 5, 2) + note + dtos(born) + iif(flag, 'T', 'F')\n"
         "go 1\nreturn r + trim(nm) + iif(flag, 'T', 'F') + iif(empty(note), '-', note)",
         "2T12Bob 3.50a memo20200102TAnnF-"},
        {"a new cursor of the same name replaces it",
         "create cursor t (a n(3))\ninsert into t values (1)\ncreate cursor t (b c(2))\n"
         "return str(reccount(), 1) + field(1)", "0B"},
        {"insert into another area keeps the selection",
         "create cursor a (x n(3))\ncreate cursor b (y n(3))\ninsert into a values (5)\n"
         "return alias() + str(reccount('a'), 1) + str(a.x, 1)", "B15"},
        {"a letter that names a used area never closes its table",
         "create cursor t1 (x n(3))\ninsert into t1 values (7)\ncreate cursor a (y n(3))", "error 24"},
        {"unknown type", "create cursor t (a x(3))", "error 10"},
        {"duplicate field", "create cursor t (a n(3), a c(2))", "error 10"},
        {"unknown field", "create cursor t (a n(3))\ninsert into t (b) values (1)", "error 47"},
        {"too many values", "create cursor t (a n(3))\ninsert into t values (1, 2)", "error 10"},
        {"wrong type", "create cursor t (a n(3))\ninsert into t values ('x')", "error 9"},
    });
}

TEST_F(TableCommands, IndexOrderSeekAndSettings)
{
    // In "NAnnCyCyAnnNM" the tag made last, N, is active at first; then the top record is Ann by
    // name, Cy by descending n, Cy in record order with an empty order(), and Ann again under
    // order 1, the first tag made. In "BobnenCye" 'B' finds Bob by prefix, fails at end of file
    // with EXACT on, then 'Bz' stops on Cy with NEAR on and at end of file with it off.
    runCases(QString::fromUtf8(kPeople), {
        {"tags and orders",
         "index on nm tag nm\nindex on n tag n descending\nr = order()\n"
         "set order to tag nm\ngo top\nr = r + trim(nm)\n"
         "set order to n\ngo top\nr = r + trim(nm)\n"
         "set order to 0\ngo top\nr = r + trim(nm) + order()\n"
         "set order to 1\ngo top\nreturn r + trim(nm) + order()",
         "NAnnCyCyAnnNM"},
        {"index on for, unique",
         "index on city tag city unique\nc1 = 0\nscan\n c1 = c1 + 1\nendscan\n"
         "index on nm tag big for n > 1\nc2 = 0\nscan\n c2 = c2 + 1\nendscan\nreturn str(c1, 1) + str(c2, 1)",
         "22"},
        {"index on to a file name", "index on nm to names.idx\nreturn order()", "NAMES"},
        {"unknown tag", "set order to tag nosuch", "error 1683"},
        {"seek with set exact and set near",
         "index on nm tag nm\nseek 'B'\nr = iif(found(), trim(nm), '-')\n"
         "set exact on\nseek 'B'\nr = r + iif(found(), 'y', 'n') + iif(eof(), 'e', '')\nset exact off\n"
         "set near on\nseek 'Bz'\nr = r + iif(found(), 'y', 'n') + trim(nm)\n"
         "set near off\nseek 'Bz'\nreturn r + iif(eof(), 'e', '')",
         "BobnenCye"},
        {"set filter",
         "set filter to n > 1\nc = 0\nscan\n c = c + 1\nendscan\nset filter to\nd = 0\nscan\n d = d + 1\nendscan\n"
         "return str(c, 1) + str(d, 1)", "23"},
        {"set deleted",
         "go 2\ndelete\nselect 0\nset deleted on\nselect people\ns = ''\nscan\n s = s + trim(nm)\nendscan\n"
         "set deleted off\nscan\n s = s + trim(nm)\nendscan\nreturn s", "CyBobCyAnnBob"},
        {"set deleted shortened", "go 2\ndelete\nset dele on\ngo top\nskip\nreturn trim(nm)", "Bob"},
        {"settings without effect here", "set multilocks on\nset safety off\nset talk off\nreturn 1", "1"},
        {"zap and append blank",
         "create cursor other (a n(3))\nselect people\nappend blank in other\nr = str(reccount('other'), 1)\n"
         "zap\nappend blank\nreturn r + str(reccount(), 1) + alias()", "11PEOPLE"},
    });
}

TEST_F(TableCommands, SetRelation)
{
    // The people cursor is created last so that it is the selected area and thus the parent. The
    // index on towns must exist beforehand, since the first case seeks through its order.
    const QString setup = QStringLiteral(
        "create cursor towns (city c(8), land c(2))\ninsert into towns values ('OSLO', 'NO')\n"
        "insert into towns values ('ROME', 'IT')\nindex on city tag city\n"
        "create cursor one (x n(1))\ninsert into one values (1)\ninsert into one values (2)\ninsert into one values (3)\n"
        "create cursor two (y n(1))\ninsert into two values (1)\ninsert into two values (2)\ninsert into two values (3)\n")
        + QString::fromUtf8(kPeople);
    // A parent without a match puts the child at end of file, which shows as "-".
    const char* const lands = "s = ''\nscan\n s = s + trim(nm) + iif(eof('towns'), '-', towns.land)\nendscan\n";
    // In "2223" both children first follow to record 2; the second SET RELATION lacks ADDITIVE and
    // drops the link to one, which stays on 2 while two moves to 3. In the clearing case one had
    // followed people to record 3 and stays there after "go 1".
    runCases(setup, {
        {"an expression seeks the child's order",
         (std::string("set relation to upper(city) into towns\n") + lands + "return s").c_str(), "CyNOAnn-BobNO"},
        {"record numbers, additive and replacing",
         "set relation to recno() into one\nset rela to recno() into two additive\ngo 2\n"
         "r = str(recno('one'), 1) + str(recno('two'), 1)\nset relation to recno() into two\ngo 3\n"
         "return r + str(recno('one'), 1) + str(recno('two'), 1)",
         "2223"},
        {"the parent named by in, the child by number",
         "select one\nset relation to recno() into (select('two')) in people\nselect people\ngo 2\n"
         "return alias() + str(recno('two'), 1)",
         "PEOPLE2"},
        {"set relation to clears them",
         "set relation to recno() into one\nset relation to\ngo 1\nreturn str(recno('one'), 1)", "3"},
        {"an unknown child", "set relation to recno() into nosuch", "error 13"},
        {"no child", "set relation to recno()", "error 10"},
        {"the table itself", "set relation to recno() into people", "error 10"},
        {"a bad expression", "set relation to nosuch( into one", "error 10"},
    });
}

TEST_F(TableCommands, UseAndClose)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("people.dbf");
    {
        // The block drops this handle before the programs open the same file.
        TablePtr t = Table::create(path, {{"NM", 'C', 10}});
        t->append({Value("Ann")});
        t->append({Value("Bob")});
    }
    const QString use = QStringLiteral("use '%1'").arg(path);
    // In "P|both2" IN 0 picks a free area without selecting it: p lands in area 1, already
    // selected, and q in area 2. In "closed1" closing all tables also moves the selection from
    // area 4 back to 1.
    runCases(QString(), {
        {"use in the selected area", (use + "\nreturn alias() + str(select(), 1) + str(reccount(), 1)").toUtf8().constData(),
         "PEOPLE12"},
        {"use again alias in 0",
         (use + " alias p in 0 shared\n" + use + " again alias q in 0\n"
                "return alias() + '|' + iif(used('p') and used('q'), 'both', 'no') + str(select('q'), 1)")
             .toUtf8().constData(),
         "P|both2"},
        {"a second use without again", (use + " alias p in 0\n" + use + " alias q in 0").toUtf8().constData(), "error 3"},
        {"use in closes", (use + " alias p in 0\nuse in p\nreturn used('p')").toUtf8().constData(), ".F."},
        {"close tables all",
         (use + " alias p in 0\ncreate cursor c (a n(1))\nselect 4\nclose tables all\n"
                "return iif(used('p') or used('c'), 'open', 'closed') + str(select(), 1)")
             .toUtf8().constData(),
         "closed1"},
        {"close all", "create cursor c (a n(1))\nclose all\nreturn used('c')", ".F."},
        {"close databases", "create cursor c (a n(1))\nclose databases\nreturn used('c')", ".F."},
    });
    // runCases resets before a case but not after the last one.
    currentSession().closeAll();
    EXPECT_EQ(run(use + QStringLiteral(" exclusive alias x\nreturn alias()")), QStringLiteral("X"));
    WorkArea* x = currentSession().findAlias(u"X");
    ASSERT_TRUE(x);
    EXPECT_EQ(x->table()->mode(), OpenMode::Exclusive);
    // The exclusive open must also shut out a second handle within the same process.
    EXPECT_THROW(Table::open(path, OpenMode::Shared), Error);
    // USE without a name closes the table in the selected area, and a program without RETURN
    // yields .T.
    EXPECT_EQ(run(QStringLiteral("use")), QStringLiteral(".T."));
    EXPECT_FALSE(currentSession().findAlias(u"X"));
}

TEST_F(TableCommands, AFenceOpensTablesOutsideItsFoldersReadOnly)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("work");
    QDir(dir.path()).mkpath("elsewhere");
    for (const char* f : {"work/own.dbf", "elsewhere/theirs.dbf"})
        Table::create(dir.filePath(QString::fromLatin1(f)), {{"NM", 'C', 10}})->append({Value("Ann")});
    // A link in the working folder to a table elsewhere is that table.
    ASSERT_TRUE(QFile::link(dir.filePath("elsewhere/theirs.dbf"), dir.filePath("work/link.dbf")));
    // Gives "0" when the records were removed and an error number when the write was refused.
    // Closing first makes the program open the file anew, under whatever fence is in force at that
    // moment.
    const auto zapped = [&](const char* file) {
        currentSession().closeAll();
        return run(QStringLiteral("use '%1' exclusive\nzap\nreturn reccount()").arg(dir.filePath(QString::fromLatin1(file))));
    };
    {
        // The fence holds for the life of this object, so the end of the block lifts it.
        const ScriptTableFence fence({dir.filePath("work")});
        EXPECT_EQ(zapped("elsewhere/theirs.dbf"), QStringLiteral("error 111"));
        EXPECT_EQ(zapped("work/link.dbf"), QStringLiteral("error 111"));
        currentSession().closeAll();
        // Reading outside the fenced folder still works; it is the change that raises error 111.
        EXPECT_EQ(run(QStringLiteral("use '%1'\nreturn alltrim(nm)").arg(dir.filePath("elsewhere/theirs.dbf"))),
                  QStringLiteral("Ann"));
        EXPECT_EQ(zapped("work/own.dbf"), QStringLiteral("0"));
    }
    // Reads the file again to prove that neither refused zap, by path or through the link, removed
    // the record.
    EXPECT_EQ(Table::open(dir.filePath("elsewhere/theirs.dbf"), OpenMode::ReadOnly)->recordCount(), 1);
    // Without a fence the program's own text changes what it opens.
    EXPECT_EQ(zapped("elsewhere/theirs.dbf"), QStringLiteral("0"));
}

TEST_F(TableCommands, GoTakesRecordNumbersOnly)
{
    // Starting on record 2 of 3 makes a successful move visible, because the expected results are
    // 1 or 3. The value 1e300 fits no integer type, so its range has to be judged before it is
    // converted.
    runCases("create cursor c (n n(3))\ninsert into c values (1)\ninsert into c values (2)\n"
             "insert into c values (3)\ngo 2\n",
             {
                 {"go 0", "go 0\nreturn recno()", "error 5"},
                 {"go -1 without buffered records", "go -1\nreturn recno()", "error 5"},
                 {"past the end", "go 4\nreturn recno()", "error 5"},
                 {"far past the end", "go 1e300\nreturn recno()", "error 5"},
                 {"go n", "go 3\nreturn recno()", "3"},
                 {"goto n", "goto 1\nreturn recno()", "1"},
                 {"go bottom", "go bottom\nreturn recno()", "3"},
                 {"go top", "go top\nreturn recno()", "1"},
             });
}

TEST_F(TableCommands, SetReprocess)
{
    struct Case {
        const char* program;
        int attempts;
        int seconds;
    };
    const Case cases[] = {
        {"set reprocess to 5", 5, 0},
        {"set reprocess to 3 seconds", 0, 3},
        {"set reprocess to automatic", 0, 0},
        {"set reprocess to 0", 0, 0},
    };
    for (const Case& c : cases) {
        // Starts from values no case expects, so a zero afterwards proves that the command wrote
        // it: "to 5" must also clear the seconds, and "to 3 seconds" the attempts.
        setReprocess({9, 9});
        EXPECT_EQ(run(QString::fromUtf8(c.program) + "\nreturn 1"), QStringLiteral("1")) << c.program;
        EXPECT_EQ(reprocess().attempts, c.attempts) << c.program;
        EXPECT_EQ(reprocess().seconds, c.seconds) << c.program;
    }
    EXPECT_EQ(run("set reprocess to 'x'\nreturn 1"), QStringLiteral("error 10"));
    // Puts the default back, so that tests running later in this process do not inherit a value
    // from here.
    setReprocess({});
}
