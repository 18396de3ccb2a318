// The report exchange file: export and import of a report of the reports
// table with its saved arrays and layout, the unique names, and files made
// by hand that must not replace program data.

#include "twreports/twrexchange.h"

#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "tests/support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Each test gets its own folder with an empty reports table and an importer that works on it.
// Tests add rows with addReport(), run Export() or Import() on files in that folder, and read the
// table back with findReport() and column().
class Exchange : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Stop here if there is no folder, since all paths below are built from it.
        ASSERT_TRUE(dir.isValid());
        table = dir.filePath(QStringLiteral("Reports.dbf"));
        // The new table is closed at once; reports() opens it again under the alias the tests use.
        xb::Table::create(table, twreportstable::fields())->close();
        importer = xb::create<TWRImport>();
        importer->m_cReportsTable = table;
        // Imported reports are expected to carry this name in their USER column.
        importer->m_cUserName = QStringLiteral("ANN");
    }
    // The importer is let go first, then all tables are closed, so that no file is still open when
    // the temporary folder is removed with the fixture.
    void TearDown() override
    {
        importer.reset();
        xb::currentSession().closeAll();
    }

    // Gives the open TWREPORTS area, or opens the table if the alias is not there. The reference
    // is good only until close(), so callers ask again afterwards.
    xb::WorkArea& reports()
    {
        xb::DataSession& s = xb::currentSession();
        if (xb::WorkArea* a = s.findAlias(u"TWREPORTS"))
            return *a;
        return s.area(s.use(table, QStringLiteral("TWREPORTS"), 0));
    }
    void close() { xb::currentSession().closeAlias(u"TWREPORTS"); }

    // A report row with the given values; arrays go in as saved arrays.
    void addReport(const QList<std::pair<const char*, Value>>& values)
    {
        xb::WorkArea& a = reports();
        // The new record becomes the current one and the values below go into it. Columns that are
        // not listed stay blank, which the tests use for sections that must be left out.
        a.appendBlank();
        for (const auto& [name, v] : values) {
            // The kind of value decides how it is stored. Arrays go through saveArrayToMemo() with
            // the variable name that belongs to the column, laSave being the one for FILTER.
            // Binary values are written as raw memo bytes, so zero bytes and line ends survive.
            // Everything else is an ordinary replace.
            if (v.isArray())
                xb::saveArrayToMemo(a, QString::fromLatin1(name),
                                    QString::fromLatin1(name) == u"SORTARRAY"   ? QStringLiteral("laSortExpr")
                                    : QString::fromLatin1(name) == u"QUICKFLDS" ? QStringLiteral("laFieldDef")
                                                                                : QStringLiteral("laSave"),
                                    *v.toArray());
            else if (v.isBinary())
                a.table()->setMemoBytes(a.recNo(), a.table()->fieldIndex(QString::fromLatin1(name)), v.toBytes(), false);
            else
                a.replace(QString::fromLatin1(name), v);
        }
        // Close the alias so that the next user of the table opens it with the new row in it.
        close();
    }
    // Returns the record number, counted from 1, or 0 if there is no such report. The comparison
    // is exact, including case, after the padding is trimmed, and the first match wins. Column 0
    // is taken as the report name.
    int findReport(const QString& name)
    {
        xb::WorkArea& a = reports();
        const xb::TablePtr t = a.table();
        for (int r = 1; r <= t->recordCount(); ++r)
            if (t->value(r, 0).toString().trimmed() == name)
                return r;
        return 0;
    }
    Value column(int recno, const char* name)
    {
        const xb::TablePtr t = reports().table();
        return t->value(recno, t->fieldIndex(QString::fromLatin1(name)));
    }
    QByteArray file(const QString& name)
    {
        QFile f(dir.filePath(name));
        // A file that cannot be opened gives a text of its own rather than an empty array, so that
        // it is not mistaken for an empty file and shows up in the failure message.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    int reportCount() { return reports().table()->recordCount(); }

    // Declared first and so destroyed last: the folder is removed only after the importer is gone.
    QTemporaryDir dir;
    QString table;
    xb::Ref<TWRImport> importer;
};

// Two rows of an expression and a flag. In the export file this becomes the row count 2 and then
// four typed lines, row by row.
xb::ArrayPtr sortArray()
{
    auto a = xb::Array::make(2, 2);
    a->set(1, 1, Value("CONTACT1.COMPANY"));
    a->set(1, 2, Value(true));
    a->set(2, 1, Value("CONTACT1.CITY"));
    a->set(2, 2, Value(false));
    return a;
}

// One field definition of 26 cells, with values picked to strain the file format: a comma and
// quotes in cell 2, the fraction 30.6 in cell 4, which comes back as 31, and a line break in cell
// 24.
xb::ArrayPtr fieldArray()
{
    auto a = xb::Array::make(1, 26);
    const QList<Value> row = {Value("CONTACT1.COMPANY"), Value("Company, \"Inc\""), Value(1.0), Value(30.6),
                              Value(true), Value(false), Value(false), Value(0.0), Value(""), Value(""),
                              Value(-1.0), Value(-1.0), Value(0.0), Value("N"), Value(-1.0), Value(-1.0),
                              Value(false), Value(false), Value(""), Value(0.0), Value(true), Value(false),
                              Value(false), Value("Contact\r\ntables"), Value(false), Value(1.0)};
    // The list counts from 0 and the array from 1, hence the c + 1.
    for (int c = 0; c < 26; ++c)
        a->set(1, c + 1, row[c]);
    return a;
}

// One filter condition of 21 cells. Cell 1 has its blank in front and comes back with it behind,
// cell 5 has a lone carriage return, and cell 20 holds 3.5, which must keep its fraction, unlike
// the numbers of the field definition.
xb::ArrayPtr conditionArray()
{
    auto a = xb::Array::make(1, 21);
    // All cells start as empty text, so those not set below also go through export and import.
    for (int c = 1; c <= 21; ++c)
        a->set(1, c, Value(QString()));
    a->set(1, 1, Value(" AND"));
    a->set(1, 2, Value("City is\r\nBoston"));
    a->set(1, 3, Value("CONTACT1.CITY"));
    a->set(1, 5, Value("line one\rline two"));
    a->set(1, 12, Value("("));
    a->set(1, 20, Value(3.5));
    return a;
}

// Exports one report, compares the file byte for byte where it matters, then imports it twice and
// compares the first copy with the original. The differences allowed are the new name, the user,
// the added mark and the tidied array values.
TEST_F(Exchange, ReportRoundTripsWithArraysStoredLayoutAndTheImportMark)
{
    // The lengths are given because the data contains zero bytes, at which a plain C string would
    // end. The 17 also takes in the closing zero of the literal, so the layout ends in a zero byte
    // that has to survive too.
    const QByteArray frx = QByteArray("\x30\x00layout\r\nbytes\xFF", 17), frt = QByteArray("memo\x00\r\n", 7);
    addReport({{"REPORTNAME", Value("Sales by rep")},
               {"REPORTCLS", Value("TWReportQuick")},
               {"REP_GROUP", Value("Sales\\Monthly")},
               {"ALLOWFILT", Value(true)},
               {"LEFTMARGIN", Value(10)},
               {"COMMENTS", Value("  indented line\r\nsee the [FRX] part")},
               {"SORTARRAY", Value(sortArray())},
               {"QUICKFLDS", Value(fieldArray())},
               {"FILTER", Value(conditionArray())},
               {"REPORTPROP", Value("SHOWFILTER\r  SHOWUSER  ")},
               {"FRXFILE", Value::blob(frx)},
               {"FRTFILE", Value::blob(frt)}});
    // The name is passed in capitals although the row has "Sales by rep": the report is looked up
    // without regard to case.
    ASSERT_TRUE(importer->Export(dir.filePath(QStringLiteral("sales.twq")), QStringLiteral("SALES BY REP")))
        << importer->m_cErrorMessage.toStdString();
    const QByteArray exported = file(QStringLiteral("sales.twq"));
    // An array starts with its size, 2 for the sort list and 1,26 for the field list, followed by
    // one line per cell with a type letter, and ends with an empty line. The width 30.6 is already
    // rounded to 31 here.
    const QByteArray expectedStart = "[REPORTNAME]\r\nSales by rep\r\n[REPORTCLS]\r\nTWReportQuick\r\n"
                                     "[REP_GROUP]\r\nSales\\Monthly\r\n[ALLOWFILT]\r\n.T.\r\n"
                                     "[SORTARRAY]\r\n2\r\nC,CONTACT1.COMPANY\r\nL,.T.\r\nC,CONTACT1.CITY\r\nL,.F.\r\n\r\n"
                                     "[QUICKFLDS]\r\n1,26\r\nC,CONTACT1.COMPANY\r\nC,Company, \"Inc\"\r\nN,1\r\nN,31\r\n";
    EXPECT_TRUE(exported.startsWith(expectedStart)) << exported.left(300).toStdString();
    // A line break inside a cell is written as the single byte FF, because each cell has to stay
    // on one line. The literal is split in two since the B of Boston would otherwise be read as
    // part of the hex number.
    EXPECT_TRUE(exported.contains("[FILTER]\r\n1,21\r\nC, AND\r\nC,City is\xFF" "Boston\r\n"));
    EXPECT_TRUE(exported.contains("[LEFTMARGIN]\r\n10\r\n"));
    // The properties are separated by carriage returns in the memo; each becomes a line of its own
    // with the blanks around it trimmed.
    EXPECT_TRUE(exported.contains("[REPORTPROP]\r\nC,SHOWFILTER\r\nC,SHOWUSER\r\n\r\n"));
    // The stored layout and its memo close the file as raw bytes, with their own line ends and
    // zero bytes unchanged.
    EXPECT_TRUE(exported.endsWith("[FRX]\r\n" + frx + "\r\n[FRT]\r\n" + frt + "\r\n"));
    EXPECT_FALSE(exported.contains("[ALLOWSORT]")); // false, zero and empty are left out

    // The same file is imported twice. The first import finds the original name taken, and the
    // second finds the first copy taken as well, so the prefix is put on twice.
    for (const char* expectedName : {"Copy of Sales by rep", "Copy of Copy of Sales by rep"}) {
        ASSERT_TRUE(importer->Import(dir.filePath(QStringLiteral("sales.twq")))) << importer->m_cErrorMessage.toStdString();
        EXPECT_EQ(importer->m_cReportName, QString::fromLatin1(expectedName));
    }
    const int r = findReport(QStringLiteral("Copy of Sales by rep"));
    ASSERT_GT(r, 0);
    EXPECT_EQ(column(r, "REP_GROUP").toString().trimmed(), QStringLiteral("Sales\\Monthly"));
    EXPECT_EQ(column(r, "USER").toString().trimmed(), QStringLiteral("ANN"));
    EXPECT_TRUE(column(r, "ALLOWFILT").toBool());
    // The section was not in the file, so the column keeps the value of a blank record.
    EXPECT_FALSE(column(r, "ALLOWSORT").toBool());
    EXPECT_EQ(column(r, "LEFTMARGIN").toDouble(), 10);
    // Leading blanks are kept, and a bracketed word in the middle of a line does not begin a
    // section.
    EXPECT_EQ(column(r, "COMMENTS").toString(), QStringLiteral("  indented line\r\nsee the [FRX] part"));
    // The import appends UNTRUSTED to the properties the file brought along, and each entry, the
    // last included, ends with a carriage return.
    EXPECT_EQ(column(r, "REPORTPROP").toString(), QStringLiteral("SHOWFILTER\rSHOWUSER\rUNTRUSTED\r"));
    xb::WorkArea& a = reports();
    // restoreArrayFromMemo() takes no record number and reads the current record, so the area has
    // to stand on the imported row.
    a.go(r);
    const xb::TablePtr t = a.table();
    EXPECT_EQ(t->memoBytes(r, t->fieldIndex(u"FRXFILE")), frx);
    EXPECT_EQ(t->memoBytes(r, t->fieldIndex(u"FRTFILE")), frt);
    const xb::ArrayPtr sorts = xb::restoreArrayFromMemo(a, QStringLiteral("SORTARRAY"));
    // The size is asserted before any cell is read, so a failed restore stops the test instead of
    // running into a null pointer.
    ASSERT_TRUE(sorts && sorts->rows() == 2 && sorts->cols() == 2);
    EXPECT_EQ(sorts->at(2, 1), Value("CONTACT1.CITY"));
    EXPECT_EQ(sorts->at(2, 2), Value(false));
    const xb::ArrayPtr defs = xb::restoreArrayFromMemo(a, QStringLiteral("QUICKFLDS"));
    ASSERT_TRUE(defs && defs->rows() == 1 && defs->cols() == 26);
    EXPECT_EQ(defs->at(1, 2), Value("Company, \"Inc\""));
    EXPECT_DOUBLE_EQ(defs->at(1, 4).toDouble(), 31); // whole numbers
    EXPECT_EQ(defs->at(1, 5), Value(true));
    EXPECT_EQ(defs->at(1, 24), Value("Contact\r\ntables")); // a line break inside a cell
    const xb::ArrayPtr conditions = xb::restoreArrayFromMemo(a, QStringLiteral("FILTER"));
    ASSERT_TRUE(conditions && conditions->rows() == 1 && conditions->cols() == 21);
    // Exported as " AND" and imported as "AND ": the blank moves from the front to the back.
    EXPECT_EQ(conditions->at(1, 1), Value("AND "));
    EXPECT_EQ(conditions->at(1, 2), Value("City is\r\nBoston"));
    // Whichever kind of line break went in, a carriage return with a line feed comes out.
    EXPECT_EQ(conditions->at(1, 5), Value("line one\r\nline two"));
    EXPECT_EQ(conditions->at(1, 12), Value("("));
    EXPECT_DOUBLE_EQ(conditions->at(1, 20).toDouble(), 3.5);
}

// A report can name a layout file instead of storing the layout. The export then carries that file
// and its memo, and the import writes both under a new name beside the reports table. The files
// that were there first must stay as they are.
TEST_F(Exchange, LayoutFileTravelsWithItsMemoAndNeverReplacesAFile)
{
    // The 13 bytes include a zero at the end, and the second line looks like a section header, so
    // the layout has to be carried as plain bytes.
    ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("lay.frx")), QByteArray("FRX\r\n[bytes]\x00", 13)));
    ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("lay.frt")), QByteArray("FRT")));
    // REPORTFILE is an expression that gives LAY.FRX, while the file on disk is lay.frx, so it has
    // to be found without regard to case. The row also has a stored layout, but the file goes
    // before it.
    addReport({{"REPORTNAME", Value("Labels")},
               {"REPORTFILE", Value("=\"LAY\" + \".FRX\"")},
               {"FRXFILE", Value::blob("stored, not exported")}});
    ASSERT_TRUE(importer->Export(dir.filePath(QStringLiteral("l.twq")), QStringLiteral("labels")));
    const QByteArray exported = file(QStringLiteral("l.twq"));
    // The header repeats the expression as it was written, not its result. The zero byte is added
    // as an array of its own, because a literal would end there.
    EXPECT_TRUE(exported.endsWith(QByteArray("[File: =\"LAY\" + \".FRX\"]\r\nFRX\r\n[bytes]") + QByteArray(1, '\0')
                                  + "\r\n[File:]\r\nFRT\r\n"))
        << exported.toStdString();
    EXPECT_FALSE(exported.contains("[FRX]"));

    // The same layout under a plain name, with and without the blank.
    for (const QByteArray& header : {QByteArray("[File: sub\\lay.frx]"), QByteArray("[File:../lay.FRX]")}) {
        QByteArray crafted = "[REPORTNAME]\r\nLabels\r\n" + header + "\r\nFRX\r\n[bytes]\r\n[File:]\r\nFRT\r\n";
        ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("c.twq")), crafted));
        ASSERT_TRUE(importer->Import(dir.filePath(QStringLiteral("c.twq"))));
        // "Labels" is taken, so the imported row has another name and is found through the one the
        // importer reports.
        const int r = findReport(importer->m_cReportName);
        const QString written = column(r, "REPORTFILE").toString();
        // The folder in the header, sub or the one above, is dropped: the layout goes where the
        // reports table is.
        EXPECT_EQ(QFileInfo(written).absolutePath(), QFileInfo(table).absolutePath());
        EXPECT_NE(QFileInfo(written).fileName().toLower(), QStringLiteral("lay.frx"));
        QFile layout(written);
        ASSERT_TRUE(layout.open(QIODevice::ReadOnly)) << written.toStdString();
        // The line end in front of the next header belongs to the file format and not to the
        // layout. The line [bytes] stays in the layout as content.
        EXPECT_EQ(layout.readAll(), QByteArray("FRX\r\n[bytes]"));
        // The memo has the same base name as its layout, and its extension follows the case of the
        // layout's: frx goes with frt, otherwise FRT.
        QFile memo(QFileInfo(written).path() + u'/' + QFileInfo(written).completeBaseName() + u'.'
                   + (QFileInfo(written).suffix() == u"frx" ? QStringLiteral("frt") : QStringLiteral("FRT")));
        ASSERT_TRUE(memo.open(QIODevice::ReadOnly));
        EXPECT_EQ(memo.readAll(), QByteArray("FRT"));
    }
    EXPECT_EQ(file(QStringLiteral("lay.frx")), QByteArray("FRX\r\n[bytes]\x00", 13)); // untouched
}

// Each file names a target that is not acceptable as a layout. The import has to turn down the
// whole file, row included, and not just skip the layout.
TEST_F(Exchange, CraftedFilesCannotReplaceProgramData)
{
    addReport({{"REPORTNAME", Value("Keep")}});
    ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("USERS.DBF")), "users"));
    const QByteArray before = file(QStringLiteral("Reports.dbf"));
    // The targets are the reports table itself, another table, a path out of the folder, an
    // expression, a wrong extension, and a name with a zero byte in it. The last ends in .frx as a
    // whole, but read as a C string it would end at USERS.DBF, so its length of 14 is given.
    const QByteArray targets[] = {"Reports.dbf", "USERS.DBF", "../FILTERS.DBF", "=\"x.frx\"", "notes.txt",
                                  QByteArray("USERS.DBF\0.frx", 14)};
    for (const QByteArray& target : targets) {
        const QByteArray crafted = QByteArray("[REPORTNAME]\r\nEvil\r\n[File: ") + target + "]\r\nEVIL\r\n";
        ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("e.twq")), crafted));
        // Refused with its reason; nothing is added.
        EXPECT_FALSE(importer->Import(dir.filePath(QStringLiteral("e.twq")))) << target.toStdString();
        EXPECT_FALSE(importer->m_cErrorMessage.isEmpty()) << target.toStdString();
        EXPECT_EQ(reportCount(), 1) << target.toStdString();
    }
    // The table is closed before its file is read, so that the checks see what is on disk.
    close();
    EXPECT_EQ(file(QStringLiteral("USERS.DBF")), QByteArray("users"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("FILTERS.DBF"))));
    EXPECT_FALSE(QFileInfo::exists(QDir(dir.path()).absoluteFilePath(QStringLiteral("../FILTERS.DBF"))));
    EXPECT_FALSE(file(QStringLiteral("Reports.dbf")).contains("EVIL"));
    // Only the first four bytes are compared with the copy taken earlier; the row count and the
    // search for EVIL cover the contents.
    EXPECT_TRUE(file(QStringLiteral("Reports.dbf")).startsWith(before.left(4)));
}

TEST_F(Exchange, BadFilesAddNothingAndSayNo)
{
    addReport({{"REPORTNAME", Value("Keep")}});
    // Each entry fails for one reason. In bracket.twq a line of the comments is bracketed from end
    // to end and is therefore taken as a section with an unknown name, unlike brackets within a
    // line of text. The last two have path separators in the report name.
    const struct {
        const char* name;
        QByteArray content;
    } files[] = {
        {"empty.twq", QByteArray()},
        {"unknown.twq", QByteArray("[REPORTNAME]\r\nX\r\n[NOSUCHCOLUMN]\r\nY\r\n")},
        {"bracket.twq", QByteArray("[REPORTNAME]\r\nX\r\n[COMMENTS]\r\n[a comment in brackets]\r\n")},
        // Text without a section, a report without a name, names the report
        // list could never show or run.
        {"text.twq", QByteArray("Dear Sir,\r\nplease find the report attached.\r\n")},
        {"noname.twq", QByteArray("[COMMENTS]\r\nA report without its name\r\n")},
        {"path.twq", QByteArray("[REPORTNAME]\r\n..\\..\\x\r\n")},
        {"slash.twq", QByteArray("[REPORTNAME]\r\nsub/report\r\n")},
    };
    for (const auto& f : files) {
        ASSERT_TRUE(twtest::writeFile(dir.filePath(QString::fromLatin1(f.name)), f.content));
        EXPECT_FALSE(importer->Import(dir.filePath(QString::fromLatin1(f.name)))) << f.name;
        EXPECT_FALSE(importer->m_cErrorMessage.isEmpty()) << f.name;
    }
    EXPECT_FALSE(importer->Import(dir.filePath(QStringLiteral("missing.twq"))));
    // After all the refused files only the row added at the start is left.
    EXPECT_EQ(reportCount(), 1);

    // Export of an unknown report writes nothing; a file that cannot be written says no.
    EXPECT_FALSE(importer->Export(dir.filePath(QStringLiteral("none.twq")), QStringLiteral("No such report")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("none.twq"))));
    // On Linux this device can be opened but refuses writes for lack of space, so the failure
    // comes while writing. The missing folder below fails already when the file is opened.
    EXPECT_FALSE(importer->Export(QStringLiteral("/dev/full"), QStringLiteral("Keep")));
    EXPECT_FALSE(importer->m_cErrorMessage.isEmpty());
    EXPECT_FALSE(importer->Export(dir.filePath(QStringLiteral("no/folder/k.twq")), QStringLiteral("Keep")));
}

// Asks twelve times for a name from the same start, adding each answer to the table so that the
// next call finds it taken.
TEST_F(Exchange, UniqueNamesStopPrefixingAndStayWithinSixtyCharacters)
{
    const QString longName = QStringLiteral("A report name that is quite long already");
    QString name = longName;
    addReport({{"REPORTNAME", Value(name)}});
    QStringList made;
    for (int i = 0; i < 12; ++i) {
        name = importer->CreateUniqueReportName(longName);
        // The start name has 40 characters. One prefix makes 48 and two make 56, but a third would
        // make 64, so from there on the name has to be shortened or numbered to keep the limit.
        EXPECT_LE(name.size(), 60);
        EXPECT_FALSE(made.contains(name)) << name.toStdString();
        made << name;
        addReport({{"REPORTNAME", Value(name)}});
    }
    EXPECT_EQ(made[0], (QStringLiteral("Copy of ") + longName));
    EXPECT_TRUE(made[1].startsWith(QStringLiteral("Copy of Copy of A report")));
    // left(55) keeps all 40 characters of this name. With a longer one it would leave room for the
    // blank and the number: 55 + 4 is 59.
    EXPECT_EQ(made.last(), longName.left(55).trimmed() + QStringLiteral(" (6)"));
    // A name that nobody uses comes back unchanged, without prefix or number.
    EXPECT_EQ(importer->CreateUniqueReportName(QStringLiteral("fresh")), QStringLiteral("fresh"));
}

// The group of an imported report is compared with those in the table without regard to case.
// SALES\MONTHLY matches a whole path and takes its spelling; SALES is only its beginning and the
// path ending in east goes further, so both stay as the file has them.
TEST_F(Exchange, GroupTakesAnExistingSpellingOnlyForTheWholePath)
{
    addReport({{"REPORTNAME", Value("One")}, {"REP_GROUP", Value("Sales\\Monthly")}});
    const struct {
        const char* group;
        const char* filed;
    } cases[] = {{"SALES\\MONTHLY", "Sales\\Monthly"}, {"SALES", "SALES"}, {"sales\\monthly\\east", "sales\\monthly\\east"}};
    for (const auto& c : cases) {
        const QByteArray content = QByteArray("[REPORTNAME]\r\nTwo\r\n[REP_GROUP]\r\n") + c.group + "\r\n";
        ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("g.twq")), content));
        ASSERT_TRUE(importer->Import(dir.filePath(QStringLiteral("g.twq"))));
        // The report name Two is taken after the first case, so the row is looked up by the name
        // the importer gave it.
        EXPECT_EQ(column(findReport(importer->m_cReportName), "REP_GROUP").toString().trimmed(),
                  QString::fromLatin1(c.filed));
    }
}

} // namespace
