// The reports table: its format, the upgrade of older tables, the restore
// from the backup, loading with damaged and duplicate records, one report's
// settings read and written back, and the layout's working copies.

#include "tests/twreports/reportfixture.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

using twtest::Columns;
using xb::Value;

namespace {

// Runs the report engine against a reports table on disk, from creating and upgrading it to
// loading a report and writing it back. Tests put raw records into the table with the fixture's
// helpers, let the engine read them, and then look at the engine's members and collections or at
// the stored columns. Where opening itself is under test, the engine is released and a new one
// made after the files were changed. Most state hangs on the engine: the current report, its
// fields, sort order and filter, and the message about the last problem.
class ReportsTable : public twtest::ReportFixture {
protected:
    // Gives the text the memo type, to match the memo columns it is written to.
    static Value memo(const QString& text) { return Value(text, xb::Type::Memo); }
    // Fetches a field of the loaded report by name from the engine's collection; a field that is
    // not there gives null, which the callers can test.
    QObject* field(const char* name)
    {
        return xb::callMethod(engine->m_oFieldsCollection.toObject(), u"Item", {Value(name)}).toObject();
    }
};

TEST_F(ReportsTable, AMissingTableIsCreatedWithItsColumnsAndTags)
{
    // No table is there yet, so opening has to create it, and the engine then counts it as
    // writable.
    ASSERT_TRUE(engine->OpenReportsTable());
    EXPECT_TRUE(engine->m_lReportsTableWritable);
    EXPECT_EQ(engine->m_nReportNameSize, 60);
    EXPECT_EQ(engine->m_cPath, QFileInfo(reportsTable).absolutePath() + u'/');
    xb::WorkArea* a = xb::currentSession().findAlias(u"TWREPORTS");
    ASSERT_TRUE(a);
    const QList<xb::FieldDef> fields = a->table()->fields();
    // The loop below reads 37 entries by index, so a different count has to stop the test here.
    ASSERT_EQ(fields.size(), 37);
    // An entry holds the name and the type letter, then the width for character and numeric
    // columns and the word binary where the column is marked so. The widths of memo and logical
    // columns are left out because their type fixes them.
    const char* expected[] = {"REPORTNAME C60", "REPORTFILE M", "REPORTCLS C30", "REPORTLIB M", "REP_GROUP C60",
                              "DATAGROUP C60",  "STDFILT M",    "ALLOWFILT L",  "ALLOWSORT L", "SORTARRAY M binary",
                              "USER C8",        "EDIT_DEL L",   "PUBLIC L",     "DATACLS C30", "DATALIB M",
                              "QUICKFLDS M binary", "COMMENTS M", "REP_TYPE C1", "LASTSORT L", "FOOTER M",
                              "HEADER M",       "LEFTMARGIN N2", "LASTOPTION L", "DOQUERY M",  "USEPRINTER L",
                              "FILTER M binary", "REPORTPROP M", "ONSELECT M",  "AFTERRUN M",  "ORIENTAT N1",
                              "SUMMARY L",      "FRXFILE M binary", "FRTFILE M binary", "FONTNAME C30", "FONTSIZE N2",
                              "BEFOREDATA M",   "AFTERDATA M"};
    for (int i = 0; i < 37; ++i) {
        const xb::FieldDef& f = fields[i];
        QString got = f.name + u' ' + QChar(f.type);
        if (f.type == 'C' || f.type == 'N')
            got += QString::number(f.width);
        if (f.binary)
            got += QStringLiteral(" binary");
        EXPECT_EQ(got, QString::fromLatin1(expected[i]));
        // No column may hold null, so a setting that was never filled in reads as empty, zero or
        // false.
        EXPECT_FALSE(f.nullable) << f.name.toStdString();
    }
    EXPECT_EQ(a->tagNames(), (QStringList{"GROUPS", "REPORTS"}));
}

// The table as the earliest versions wrote it: 30 columns, 30-character
// names, character headers and footers.
QList<xb::FieldDef> legacyColumns()
{
    // Against the present 37 columns this lacks AFTERRUN, FRXFILE, FRTFILE, FONTNAME, FONTSIZE,
    // BEFOREDATA and AFTERDATA, the 7 that the upgrade is expected to add.
    return {{"REPORTNAME", 'C', 30}, {"REPORTFILE", 'M', 4}, {"REPORTCLS", 'C', 30}, {"REPORTLIB", 'M', 4},
            {"REP_GROUP", 'C', 30},  {"DATAGROUP", 'C', 30}, {"STDFILT", 'M', 4},    {"ALLOWFILT", 'L', 1},
            {"ALLOWSORT", 'L', 1},   {"SORTARRAY", 'M', 4},  {"USER", 'C', 8},       {"EDIT_DEL", 'L', 1},
            {"PUBLIC", 'L', 1},      {"DATACLS", 'C', 30},   {"DATALIB", 'M', 4},    {"QUICKFLDS", 'M', 4},
            {"COMMENTS", 'M', 4},    {"REP_TYPE", 'C', 1},   {"LASTSORT", 'L', 1},   {"FOOTER", 'C', 60},
            {"HEADER", 'C', 60},     {"LEFTMARGIN", 'N', 2}, {"LASTOPTION", 'L', 1}, {"DOQUERY", 'M', 4},
            {"USEPRINTER", 'L', 1},  {"FILTER", 'M', 4},     {"REPORTPROP", 'M', 4}, {"ONSELECT", 'M', 4},
            {"ORIENTAT", 'N', 1},    {"SUMMARY", 'L', 1}};
}

// Takes two old formats through the same steps: the legacy one, which has to be rebuilt, and a
// nearly current one that needs two columns more and must otherwise stay as it is.
TEST_F(ReportsTable, OlderTablesAreBroughtUpToDate)
{
    // The nearly current format is derived from a table the engine has just created, so it follows
    // later changes of the format by itself. The binary mark is not passed on to the copies.
    QList<xb::FieldDef> lacksScripts;
    {
        engine->CreateReportsTable(dir.filePath("full.dbf"));
        const xb::TablePtr full = xb::Table::open(dir.filePath("full.dbf"));
        for (const xb::FieldDef& f : full->fields())
            if (f.name != u"BEFOREDATA" && f.name != u"AFTERDATA")
                lacksScripts.append(xb::FieldDef(f.name, f.type, f.width, f.decimals));
    }
    const struct {
        QList<xb::FieldDef> columns;
        int addedColumns;
        bool legacy;
    } cases[] = {{legacyColumns(), 7, true}, {lacksScripts, 2, false}};
    for (const auto& c : cases) {
        // Open tables are closed before the files are removed, and the memo file goes too, so each
        // case starts from nothing.
        xb::currentSession().closeAll();
        QFile::remove(reportsTable);
        QFile::remove(dir.filePath("data/Reports.fpt"));
        {
            const xb::TablePtr t = xb::Table::create(reportsTable, c.columns);
            // HEADER is a character column in the legacy table and a memo in the other, so the
            // value has to be made to suit the case.
            const auto row = [&](const QString& name, const QString& header) {
                const int r = t->appendBlank();
                t->setValue(r, t->fieldIndex(u"REPORTNAME"), Value(name));
                t->setValue(r, t->fieldIndex(u"HEADER"), c.legacy ? Value(header) : memo(header));
                return r;
            };
            // The blanks at the end test the change from character to memo: the upgraded header
            // must read Monthly sales without them.
            row("Kept", "Monthly sales   ");
            // The deleted record shows how the table was upgraded. Rebuilding the legacy table
            // drops it and leaves one record, while adding two columns keeps both.
            t->setDeleted(row("Gone", "x"), true);
            t->close();
        }
        release(engine);
        // A new engine is made so that it meets the old table when it opens it, as a program would
        // at its start.
        engine = makeEngine();
        ASSERT_TRUE(engine->OpenReportsTable());
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::ReadOnly);
        EXPECT_EQ(t->fieldCount(), c.columns.size() + c.addedColumns);
        EXPECT_EQ(t->fields().at(t->fieldIndex(u"REPORTNAME")).width, 60);
        if (c.legacy) {
            EXPECT_EQ(t->fields().at(t->fieldIndex(u"REP_GROUP")).width, 60);
            EXPECT_EQ(t->fields().at(t->fieldIndex(u"DATAGROUP")).width, 60);
            EXPECT_EQ(t->fields().at(t->fieldIndex(u"HEADER")).type, 'M');
            EXPECT_EQ(t->fields().at(t->fieldIndex(u"FOOTER")).type, 'M');
            EXPECT_EQ(t->recordCount(), 1);
            EXPECT_EQ(t->value(1, u"HEADER").toString(), QStringLiteral("Monthly sales"));
        } else {
            EXPECT_GE(t->fieldIndex(u"BEFOREDATA"), 0);
            EXPECT_GE(t->fieldIndex(u"AFTERDATA"), 0);
            EXPECT_EQ(t->recordCount(), 2); // nothing else is changed
        }
        EXPECT_EQ(engine->m_nReportNameSize, 60);
    }
}

// Follows the whole path of a recovery: make a backup, damage the table, open it with a new
// engine, and check the files, the message and the reports that result.
TEST_F(ReportsTable, ADamagedTableIsKeptAsideAndRestoredFromTheBackup)
{
    addRecord("Weekly");
    // This report belongs to ANN while the engine works for BOB, so the backup shows whether it
    // copies the table or merely what the user can see.
    addRecord("Ann's own", {{"USER", Value("ANN")}});
    engine->m_cReportsTableBackup = dir.filePath("data/Reports_Recover.dbf");
    engine->m_lBackupReportsTable = true;
    engine->m_cUserName = QStringLiteral("BOB");
    ASSERT_TRUE(engine->LoadReportTable());
    release(engine);
    // A backup without its memo file would be of no use, so both files must be there once the
    // engine is gone.
    ASSERT_TRUE(QFile::exists(dir.filePath("data/Reports_Recover.fpt")));
    // The backup holds every report, also those the user did not see.
    EXPECT_EQ(xb::Table::open(dir.filePath("data/Reports_Recover.dbf"), xb::OpenMode::ReadOnly)->recordCount(), 2);

    // Someone adds a report, then the table is damaged.
    addRecord("Added after the backup");
    QFile damaged(reportsTable);
    // The table file is replaced by plain text while its memo file stays, so the engine finds
    // something that exists but cannot be opened as a table.
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("this is no table");
    damaged.close();

    engine = makeEngine();
    engine->m_cReportsTableBackup = dir.filePath("data/Reports_Recover.dbf");
    engine->m_cUserName = QStringLiteral("BOB");
    ASSERT_TRUE(engine->LoadReportTable());
    // The damaged files are renamed, not deleted. The pattern leaves the middle of the name open
    // and the test takes it from the folder.
    const QStringList kept = QDir(dir.filePath("data")).entryList({"Reports_damaged_*"});
    ASSERT_EQ(kept.size(), 2) << kept.join(u' ').toStdString(); // the table and its memo file
    QFile keptTable(dir.filePath("data/") + kept.filter(u".dbf").value(0));
    ASSERT_TRUE(keptTable.open(QIODevice::ReadOnly));
    EXPECT_EQ(keptTable.readAll(), QByteArray("this is no table"));
    EXPECT_TRUE(engine->m_cErrorMessage.contains(kept.filter(u".dbf").value(0))) << engine->m_cErrorMessage.toStdString();
    EXPECT_TRUE(engine->m_cErrorMessage.startsWith(u"The reports table was damaged"));
    // An array of one element is enough, because GetReports sizes it to the number of reports it
    // returns.
    const xb::ArrayPtr names = xb::Array::make(1);
    EXPECT_EQ(engine->GetReports(names), 1);
    EXPECT_EQ(names->at(1), Value("Weekly"));
    // The user is told once.
    ASSERT_TRUE(engine->LoadReportTable());
    EXPECT_EQ(engine->m_cErrorMessage, QString());
}

// Eleven records go in and four come out. The others each have one fault, and none of these may
// keep the sound records after them from loading.
TEST_F(ReportsTable, DuplicateAndDamagedRecordsNeverStopTheOthers)
{
    addRecord("Sales");
    // The name differs from the first in case alone and still counts as a duplicate. The group Zoo
    // sorts after the default one, so this is the record that gets renamed.
    addRecord("SALES", {{"REP_GROUP", Value("Zoo")}}); // met second in group order
    addRecord("No engine", {{"DATACLS", Value("")}});
    addRecord("No type", {{"REP_TYPE", Value("")}});
    addRecord("Bad class", {{"REPORTCLS", Value("TWUtility")}, {"REPORTLIB", memo("twutility")}});
    addRecord("Unknown class", {{"REPORTCLS", Value("NoSuchReport")}});
    // The order of these calls matters: this is the seventh record, and the code below changes it
    // by that number.
    addRecord("Broken memo", {{"COMMENTS", memo("will point past the end")}});
    addRecord("Last");
    addRecord("..\\..\\etc");
    addRecord("Say \"cheese\"");
    addRecord("Top 10: what sells!"); // other characters new names may not hold still load
    {
        // The comments of "Broken memo" point far past the memo file's end.
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::Exclusive);
        const int f = t->fieldIndex(u"COMMENTS");
        QByteArray rec = t->record(7);
        const quint32 block = 0x7ffffff0;
        // A record starts with its deletion mark, which the column offset does not include, hence
        // the 1. The next four bytes are the memo's block number, overwritten here so that nothing
        // but this pointer is wrong.
        memcpy(rec.data() + 1 + t->fields().at(f).offset, &block, 4);
        t->writeRecord(7, rec);
        t->close();
    }
    ASSERT_TRUE(engine->LoadReportTable());
    const xb::ArrayPtr names = xb::Array::make(1);
    // Left are both Sales reports, Last and Top 10. The two incomplete records, the two with a
    // wrong class, the broken memo and the names with backslashes or double quotes are not listed.
    ASSERT_EQ(engine->GetReports(names), 4);
    EXPECT_EQ(names->at(1), Value("Duplicate of SALES"));
    EXPECT_EQ(names->at(2), Value("Last"));
    EXPECT_EQ(names->at(3), Value("Sales"));
    EXPECT_EQ(names->at(4), Value("Top 10: what sells!"));
    // Reading the group under the new name proves that the renaming went into the table and not
    // just into the engine's list.
    EXPECT_EQ(stored("Duplicate of SALES", "REP_GROUP").toString().trimmed(), QStringLiteral("Zoo"));
    // The message of the last record met in group order stands.
    EXPECT_EQ(engine->m_cErrorMessage,
              QStringLiteral("A report named SALES already exists. The second one has been renamed Duplicate of SALES."));
    // Report classes come only from the class factory, and only report classes.
    for (const char* name : {"Bad class", "Unknown class"}) {
        // Cleared so that the message checked below can come only from this attempt to load.
        engine->m_cErrorMessage.clear();
        EXPECT_FALSE(engine->LoadReport(QString::fromLatin1(name)));
        EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("The report %1 cannot be loaded.").arg(QString::fromLatin1(name)));
    }
}

TEST_F(ReportsTable, ATableWithMissingColumnsLoadsNothingAndSaysWhy)
{
    {
        const xb::TablePtr t = xb::Table::create(reportsTable, {{"REPORTNAME", 'C', 60}, {"REP_GROUP", 'C', 60}});
        const int r = t->appendBlank();
        t->setValue(r, 0, Value("Lonely"));
        t->setValue(r, 1, Value("Sales"));
        t->close();
    }
    // Loading reports success even though no report could be used. The caller learns about the
    // missing columns from the message and the count of 0.
    ASSERT_TRUE(engine->LoadReportTable());
    EXPECT_EQ(engine->GetReports(xb::Array::make(1)), 0);
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("The report Lonely is incomplete in the reports table and has been left out."));
}

TEST_F(ReportsTable, LoadingTakesKeywordsFontsFieldsAndSortOrder)
{
    // The keywords are separated by a carriage return and matched without regard to case. ShowTime
    // makes the report date carry a time, SHOWFILTER sets the display of the filter, and the user
    // stays hidden because no keyword asks for it.
    addRecord("Loaded", {{"REPORTPROP", memo("ShowTime\rSHOWFILTER")},
                         {"FONTNAME", Value("Courier New")},
                         {"FONTSIZE", Value(12.0)},
                         {"QUICKFLDS", bytes(fieldRows({{"C.B", 2, 2}, {"C.A", 1, 0}, {"C.C", 3, 5}}, 20))},
                         {"SORTARRAY", bytes(sortRows({{"C.B", true}, {"C.A", false}, {"C.C", true}}))},
                         {"AFTERRUN", memo("  keep my blanks  ")},
                         {"SUMMARY", Value(true)}});
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Loaded"))) << engine->m_cErrorMessage.toStdString();
    EXPECT_TRUE(engine->m_dReportDate.isDateTime());
    EXPECT_TRUE(engine->m_lDisplayFilter);
    EXPECT_FALSE(engine->m_lShowUser);
    EXPECT_EQ(engine->m_cAfterRun, QStringLiteral("  keep my blanks  "));
    QObject* report = engine->m_oReport.toObject();
    EXPECT_EQ(xb::getProperty(report, u"cFontName").toString(), QStringLiteral("Courier New"));
    EXPECT_EQ(xb::getProperty(report, u"nFontSize").toInt(), 12);

    // Rows of 20 columns: the later properties keep their defaults; order is the row.
    const struct {
        const char* name;
        int order;
        int group;
    } fields[] = {{"C.B", 1, 1}, {"C.A", 2, 0}, {"C.C", 3, 2}};
    for (const auto& f : fields) {
        QObject* item = field(f.name);
        ASSERT_TRUE(item) << f.name;
        EXPECT_EQ(xb::getProperty(item, u"nOrder").toInt(), f.order) << f.name;
        EXPECT_EQ(xb::getProperty(item, u"nGroup").toInt(), f.group) << f.name;
        EXPECT_TRUE(xb::getProperty(item, u"lAutoFit").toBool());
        EXPECT_FALSE(xb::getProperty(item, u"lNewPage").toBool());
        EXPECT_EQ(xb::getProperty(item, u"nDataTrimming").toInt(), 1);
        // The fields bring no font of their own, so they take over the one of the report.
        EXPECT_EQ(xb::getProperty(item, u"cFontName").toString(), QStringLiteral("Courier New"));
    }
    QObject* sorts = engine->m_oSortCollection.toObject();
    // Grouped fields have to be sorted first, or the groups would be torn apart. C.C therefore
    // moves ahead of C.A, which stood between the two groups in the saved rows.
    const char* order[] = {"C.B", "C.C", "C.A"};
    for (int i = 1; i <= 3; ++i) {
        QObject* s = xb::callMethod(sorts, u"Item", {Value(i)}).toObject();
        EXPECT_EQ(xb::getProperty(s, u"cFieldName").toString(), QString::fromLatin1(order[i - 1]));
        EXPECT_EQ(xb::getProperty(s, u"nOrder").toInt(), i);
        EXPECT_EQ(xb::getProperty(s, u"lGroup").toBool(), i < 3);
    }
    EXPECT_FALSE(xb::getProperty(xb::callMethod(sorts, u"Item", {Value(3)}).toObject(), u"lAscending").toBool());
    EXPECT_TRUE(engine->m_lHaveGroupedFields);
    EXPECT_TRUE(engine->m_lSummary);
}

// A saved condition row with the texts the filter is built from.
QByteArray conditionRows(int count, bool ask)
{
    xb::Array a(count, 21);
    for (int r = 1; r <= count; ++r) {
        // Every cell gets an empty text first, so the columns not set below hold no unset values.
        for (int c = 1; c <= 21; ++c)
            a.set(r, c, Value(QString()));
        // The first condition has nothing before it to connect to, so its connector is empty;
        // later rows start with one.
        a.set(r, 1, Value(r == 1 ? QString() : QStringLiteral(" and ")));
        a.set(r, 2, Value(QStringLiteral("City begins B%1").arg(r)));
        a.set(r, 3, Value("C.CITY"));
        a.set(r, 5, Value(QStringLiteral("CITY = 'B%1'").arg(r)));
        // Only the first percent sign with its digit is a place marker. The last one stays, so row
        // 1 reads CITY LIKE 'B1%'.
        a.set(r, 7, Value(QStringLiteral("CITY LIKE 'B%1%'").arg(r)));
        a.set(r, 11, Value(true));
        // This column marks a condition that is asked for at run time; the engine reports such
        // conditions after loading the filter.
        a.set(r, 17, Value(ask));
        a.set(r, 21, Value(false));
    }
    return xb::saveArrayBytes(QStringLiteral("laSave"), a);
}

TEST_F(ReportsTable, FiltersAreRestoredKeptAndSavedBack)
{
    addRecord("Filtered", {{"FILTER", bytes(conditionRows(1, true))}});
    addRecord("Plain");
    // An array of one empty element is what a report without conditions holds. It can be restored
    // but has no rows of 21 columns, so no filter may come of it.
    xb::Array none(1);
    addRecord("No conditions", {{"FILTER", bytes(xb::saveArrayBytes(QStringLiteral("laSave"), none))}});
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Filtered")));
    QObject* q = engine->m_oQuery.toObject();
    EXPECT_TRUE(engine->m_lUseFilter);
    EXPECT_TRUE(engine->m_lHaveAskAtRunTime);
    EXPECT_EQ(xb::getProperty(q, u"aQuery").toArray()->rows(), 1);
    EXPECT_TRUE(xb::getProperty(q, u"cDisplay").toString().contains(u"City begins B1"));

    // Kept conditions survive loading another report, whose filter is left alone.
    engine->m_lKeepFilter = true;
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Plain")));
    EXPECT_EQ(xb::getProperty(q, u"aQuery").toArray()->rows(), 1);
    ASSERT_TRUE(engine->SaveReportProperties(true));
    EXPECT_EQ(stored("Plain", "FILTER").toBytes(), QByteArray());

    // Without keeping, loading a report that has no conditions must also clear those left over
    // from Filtered.
    engine->m_lKeepFilter = false;
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("No conditions")));
    EXPECT_FALSE(engine->m_lUseFilter);
    EXPECT_FALSE(xb::getProperty(q, u"lHaveQuery").toBool());

    // A changed filter is written back after a run.
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Filtered")));
    const xb::ArrayPtr two = xb::restoreArrayBytes(conditionRows(2, false));
    xb::setProperty(q, u"aQuery", Value(two));
    // Setting the array alone does not build the filter texts; CreateFilter does that from the new
    // rows before the save.
    xb::callMethod(q, u"CreateFilter");
    ASSERT_TRUE(engine->SaveReportProperties(false));
    EXPECT_EQ(xb::restoreArrayBytes(stored("Filtered", "FILTER").toBytes())->rows(), 2);
}

TEST_F(ReportsTable, LayoutFileNamesAreEvaluatedAndLookedForBesideTheTable)
{
    // An empty file is enough, as loading the report looks for the layout but does not read it
    // here.
    QFile beside(dir.filePath("data/layout.frx"));
    ASSERT_TRUE(beside.open(QIODevice::WriteOnly));
    beside.close();
    // A leading equals sign makes the rest an expression, here giving elsewhere/layout.frx.
    // Nothing is found there, so the file name alone is looked for in the folder of the table.
    addRecord("Expression", {{"REPORTFILE", memo("= 'elsewhere/' + 'layout.frx'")}});
    addRecord("Missing", {{"REPORTFILE", memo("nowhere.frx")}});
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Expression")));
    EXPECT_EQ(engine->m_cReportFileName, dir.filePath("data/layout.frx"));
    ASSERT_TRUE(engine->SaveReportProperties(false));
    // The save stores the path that was found in place of the expression.
    EXPECT_EQ(stored("Expression", "REPORTFILE").toString(), dir.filePath("data/layout.frx"));
    EXPECT_FALSE(engine->LoadReport(QStringLiteral("Missing")));
    EXPECT_EQ(engine->m_cErrorMessage, QStringLiteral("Cannot find nowhere.frx."));
}

TEST_F(ReportsTable, ASaveAfterARunWritesOnlyWhatARunChanges)
{
    // The length of 15 is given because the bytes contain a zero, at which a plain C string would
    // end. It also shows that the binary memos come back whole.
    const QByteArray layout = QByteArray("layout bytes \x00\xff", 15);
    addRecord("Saved", {{"QUICKFLDS", bytes(fieldRows({{"C.A", 1, 0}}))},
                        {"FRXFILE", bytes(layout)},
                        {"FRTFILE", bytes(layout + "t")},
                        {"DOQUERY", memo("SELECT * FROM x WHERE name = 'abc'")},
                        {"AFTERRUN", memo("RETURN .T.")},
                        {"ONSELECT", memo("x = 1")}});
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Saved")));
    const Value fields = stored("Saved", "QUICKFLDS");
    // The collection is emptied so that a save which wrote the fields would destroy the stored
    // rows. The comparison with the value read before then fails.
    xb::callMethod(engine->m_oFieldsCollection.toObject(), u"Clear");
    const struct {
        QString* property;
        const char* column;
        QString value;
    } edits[] = {
        {&engine->m_cSQLSelect, "DOQUERY", QStringLiteral("SELECT * FROM x WHERE name = 'ABC'")}, // case inside a literal
        {&engine->m_cAfterRun, "AFTERRUN", QString()},                                          // emptied
        {&engine->m_cOnSelect, "ONSELECT", QStringLiteral("x = 1 + 1")},                        // longer, same start
    };
    for (const auto& e : edits)
        *e.property = e.value;
    ASSERT_TRUE(engine->SaveReportProperties(false));
    for (const auto& e : edits)
        EXPECT_EQ(stored("Saved", e.column).toString(), e.value) << e.column;
    EXPECT_EQ(stored("Saved", "QUICKFLDS"), fields);
    EXPECT_EQ(stored("Saved", "FRXFILE").toBytes(), layout);
    EXPECT_EQ(stored("Saved", "FRTFILE").toBytes(), layout + "t");
}

TEST_F(ReportsTable, FieldRowsAreStoredInColumnOrder)
{
    addRecord("Ordered");
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Ordered")));
    QObject* fields = engine->m_oFieldsCollection.toObject();
    // The fields are added as three, one, two, so the order of adding differs from nOrder and the
    // stored rows show which of them counted.
    for (const auto& [name, order] : {std::pair{"C.THREE", 3}, std::pair{"C.ONE", 1}, std::pair{"C.TWO", 2}}) {
        QObject* f = xb::callMethod(fields, u"AddItem", {Value(name)}).toObject();
        xb::setProperty(f, u"nOrder", Value(order));
    }
    ASSERT_TRUE(engine->SaveReportProperties(true));
    const xb::ArrayPtr rows = xb::restoreArrayBytes(stored("Ordered", "QUICKFLDS").toBytes());
    // A save writes rows of 26 columns; the load test above covers shorter ones of 20.
    ASSERT_EQ(rows->cols(), 26);
    EXPECT_EQ(rows->at(1, 1), Value("C.ONE"));
    EXPECT_EQ(rows->at(3, 1), Value("C.THREE"));
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Ordered")));
    EXPECT_EQ(xb::getProperty(field("C.TWO"), u"nOrder").toInt(), 2);
}

// Writes a layout out for editing, changes it, and saves. The change must reach the table and the
// copy must go, while files that merely carry the report's name stay.
TEST_F(ReportsTable, SaveAllErasesOnlyTheProgramsOwnWorkingCopies)
{
    // The header of a real table serves as the layout, because a memo that is not recognised as
    // one is not written out.
    const QByteArray layout = xb::Table::create(dir.filePath("layoutsource.dbf"), {{"OBJTYPE", 'N', 2}})->structure().headerBytes(0);
    addRecord("Advanced", {{"FRXFILE", bytes(layout)}, {"FRTFILE", bytes("memo")}});
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Advanced")));
    ASSERT_TRUE(engine->m_lAdvance);

    // Files named after the report in the current folder are not the program's.
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(dir.path());
    for (const char* name : {"Advanced.FRX", "Advanced.FRT"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("someone else's");
    }
    // An empty name makes the engine choose the place itself. The copy goes into its working
    // folder and is then found through workingCopyOf.
    ASSERT_TRUE(engine->WriteOutFRX(QString()));
    const QString copy = engine->workingCopyOf(QStringLiteral("Advanced"));
    ASSERT_TRUE(QFile::exists(copy));
    EXPECT_EQ(QFileInfo(copy).absolutePath() + u'/', TWReportEngine::workingFolder());
    // In these flags of Qt the last three hex digits are the rights of the user, the group and all
    // others. The folder must be open to the user in full and closed to the rest.
    EXPECT_EQ(QFileInfo(TWReportEngine::workingFolder()).permissions() & 0x0777, QFileDevice::Permissions(0x0700));
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith(u'R'));
    EXPECT_FALSE(QFileInfo(copy).fileName().contains(u"Advanced"));
    {
        QFile edited(copy);
        ASSERT_TRUE(edited.open(QIODevice::Append));
        edited.write("edited");
    }
    ASSERT_TRUE(engine->SaveReportProperties(true));
    QDir::setCurrent(cwd);
    // The appended text is in the stored memo, so the save read the copy back before erasing it.
    EXPECT_EQ(stored("Advanced", "FRXFILE").toBytes(), layout + "edited");
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_TRUE(QFile::exists(dir.filePath("Advanced.FRX")));
    EXPECT_TRUE(QFile::exists(dir.filePath("Advanced.FRT")));
}

TEST_F(ReportsTable, AWorkingCopyThatCannotBeWrittenSaysWhy)
{
    const QByteArray layout = xb::Table::create(dir.filePath("layoutsource.dbf"), {{"OBJTYPE", 'N', 2}})->structure().headerBytes(0);
    addRecord("Advanced", {{"FRXFILE", bytes(layout)}, {"FRTFILE", bytes("memo")}});
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Advanced")));
    // A full disk under the copy: the writes succeed into the buffer and
    // fail when they reach it.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), dir.filePath("full.FRX")));
    engine->m_cErrorMessage.clear();
    EXPECT_FALSE(engine->WriteOutFRX(dir.filePath("full")));
    EXPECT_TRUE(engine->m_cErrorMessage.contains(dir.filePath("full.FRX"))) << engine->m_cErrorMessage.toStdString();
    EXPECT_TRUE(engine->m_cErrorMessage.contains("No space left on device", Qt::CaseInsensitive))
        << engine->m_cErrorMessage.toStdString();
    // A copy that failed must not be remembered, or a later save could read it back into the
    // table.
    EXPECT_EQ(engine->workingCopyOf(QStringLiteral("Advanced")), QString());
}

TEST_F(ReportsTable, ALayoutMemoThatIsNoLayoutIsNotWrittenOut)
{
    addRecord("Not a layout", {{"FRXFILE", bytes("plain text, not a report definition")}});
    // The report itself loads; the contents of the memo are judged only when it is to be written
    // out.
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Not a layout")));
    EXPECT_FALSE(engine->WriteOutFRX(QString()));
    EXPECT_EQ(engine->workingCopyOf(QStringLiteral("Not a layout")), QString());
}

TEST_F(ReportsTable, ATableAnotherProgramIndexesIsNeverWritten)
{
    addRecord("Fixed");
    // The index file is empty, so its presence beside the table is what makes the engine treat the
    // table as read-only. It is added after the record, which still has to be written.
    QFile cdx(dir.filePath("data/Reports.cdx"));
    ASSERT_TRUE(cdx.open(QIODevice::WriteOnly));
    cdx.close();
    ASSERT_TRUE(engine->LoadReport(QStringLiteral("Fixed")));
    EXPECT_FALSE(engine->m_lReportsTableWritable);
    engine->m_cComments = QStringLiteral("changed");
    // The refusal is reported as false by both the save and the renaming of a group, and the
    // comment read back from the table is still empty.
    EXPECT_FALSE(engine->SaveReportProperties(true));
    EXPECT_FALSE(engine->RenameGroup(QStringLiteral("Sales"), QStringLiteral("Revenue")));
    EXPECT_EQ(stored("Fixed", "COMMENTS").toString(), QString());
}

} // namespace

#include "moc_reportfixture.cpp"
