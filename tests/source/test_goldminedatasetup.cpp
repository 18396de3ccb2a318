// The GoldMine data engine over the sample installation: the dictionary it
// builds, the copy GMMeta.dbf it keeps between runs, the refresh of that
// copy, the diagnostic tables, and reports saved under the old numbered
// names of the detail tables, repaired as the report engine loads them.
#include "tests/source/goldminefixture.h"

#include "source/goldminedataengine.h"
#include "source/goldminemeta.h"
#include "source/goldminereportengine.h"

#include "twcommon/twbase.h"
#include "twcommon/twmessage.h"
#include "twquery/twqueryengine.h"
#include "twreports/twrmeta.h"

#include "platform/runtime/array.h"
#include "platform/table/savedarray.h"
#include "platform/table/table.h"
#include "platform/table/tablepath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

using twtest::GoldMineFixture;
using xb::Value;

namespace {

// One message box as it was requested; the style starts at -1 so that a box without a style shows
// up.
struct Box {
    QString text, title;
    int style = -1;
};

// Plays the program's runs one after another. SetUp writes a shipped dictionary into the program
// folder, open makes an engine with its dictionary, and release ends the run, which is when the
// copy in the data folder may be written. The copy and the persist option are all that carries
// over from one run to the next, so most tests are a sequence of setPersist, open and release.
class GoldMineDataSetup : public GoldMineFixture {
protected:
    void SetUp() override
    {
        GoldMineFixture::SetUp();
        MyConnectionMgr* m = makeConnection();
        ASSERT_TRUE(m->SelectDataSource(Value(listedValue(m, gm.fullSetName)), Value(true)));
        program = dir.filePath("program");
        data = dir.filePath("data");
        // The shipped dictionary, found on the search path as the program finds it.
        const QString shipped =
            GoldMineWriteDictionary(twtest::sourceDir() + "/data/goldminemeta.tsv", program + "/REPMETA.DBF");
        ASSERT_FALSE(shipped.isEmpty());
        // The writer leaves the table open under the returned alias. It is closed so that the
        // engine opens the file by itself.
        xb::currentSession().closeAlias(shipped);
        // The search path belongs to the whole process, so the former one is kept for TearDown.
        searchPath = xb::tableSearchPath();
        xb::setTableSearchPath({program});
        // Message boxes are recorded and answered at once; a real one would wait for a user.
        TWSetMessageBox([this](const QString& text, const QString& title, int style) {
            boxesShown.append({text, title, style});
            return 1;
        });
        // The caption becomes the title of the message boxes, which the refresh test compares.
        TWSetMainWindowCaption("Tarnwell Query for GoldMine");
    }
    void TearDown() override
    {
        // The engine goes first, since releasing it may still write the copy and needs the
        // application and its settings for that. The message box hook refers to this fixture and
        // must not outlive it.
        release();
        TWSetMessageBox(nullptr);
        TWSetMainWindowCaption(QString());
        xb::setTableSearchPath(searchPath);
        GoldMineFixture::TearDown();
    }

    // A data engine as the application makes it, with its dictionary open and
    // its collections set up (the GoldMine build runs here unless the saved
    // copy is taken).
    GoldMineDataEngine* open()
    {
        // One engine at a time: a second call to open ends the former run, including any saving.
        release();
        engineRef = xb::createObject("GoldMineDataEngine", "GoldMine");
        auto* e = qobject_cast<GoldMineDataEngine*>(engineRef.get());
        // The engine is published before its dictionary is opened, in the order used by the tests
        // that make one by hand.
        xb::setProperty(app.get(), u"oData", Value(engineRef));
        e->CheckMetaData();
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function that returns a
        // value. The engine is returned even when the set-up failed.
        EXPECT_TRUE(e->SetCollectionProperties()) << e->m_cMetaDataAlias.toStdString();
        return e;
    }
    // Releases the engine as the program's end does.
    void release()
    {
        // Makes a second release harmless, so TearDown may call it whether or not the test already
        // did.
        if (!engineRef)
            return;
        // Release is called by name before the references are dropped, because saving the copy is
        // part of it. After that both the application's reference and this one are cleared.
        xb::callMethod(engineRef.get(), u"Release");
        xb::setProperty(app.get(), u"oData", Value::null());
        engineRef = xb::ObjectRef();
    }
    // Null as long as no engine is open.
    GoldMineDataEngine* engine() const { return qobject_cast<GoldMineDataEngine*>(engineRef.get()); }
    GoldMineFieldMetaData* fields() const
    {
        return qobject_cast<GoldMineFieldMetaData*>(engine()->m_oFieldsCollection.toObject());
    }
    // Reads the table behind the alias by record number, so neither the record pointer nor the
    // selected area moves. Deleted rows are left out, and a type limits the result to rows of that
    // RECTYPE. A closed alias gives a marker entry instead of an empty list.
    static QStringList column(const QString& alias, const char* name, const QString& type = QString())
    {
        QStringList out;
        xb::WorkArea* a = xb::currentSession().findAlias(alias);
        if (!a)
            return {"<closed " + alias + ">"};
        for (int r = 1; r <= a->table()->recordCount(); ++r)
            if (!a->table()->isDeleted(r)
                && (type.isEmpty() || a->table()->value(r, u"RECTYPE").toString().trimmed() == type))
                out << a->table()->value(r, QString::fromLatin1(name)).toString().trimmed();
        return out;
    }
    QStringList tableNames() const
    {
        // The table rows are found through the cursor collection, which knows the alias of the
        // dictionary it works on.
        return column(qobject_cast<TWRMetaData*>(engine()->m_oCursorCollection.toObject())->m_cMetaDataAlias,
                      "OBJECTNAME");
    }
    QString copyPath(const char* extension = "dbf") const { return data + "/GMMeta." + extension; }
    // The saved copy's rows as "type name".
    QStringList savedRows() const
    {
        // Deleted rows are not skipped here, so any that were left in the file would spoil the
        // comparison with the expected rows.
        QStringList out;
        const xb::TablePtr t = xb::Table::open(copyPath(), xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            out << t->value(r, u"RECTYPE").toString().trimmed() + " " + t->value(r, u"OBJECTNAME").toString().trimmed();
        return out;
    }
    // The option counts twice: when the dictionary is opened, it decides whether a copy is taken,
    // and at release, whether one is written.
    void setPersist(bool on) { myApp()->m_lPersistMetaData = on; }
    // Gives the copy a fixed date in the past. Any later write would change it, so an unchanged
    // date proves that the file was left alone.
    void ageCopy()
    {
        QFile f(copyPath());
        // Qt sets a file's time only through an open file.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
    }
    QDateTime modified() const { return QFileInfo(copyPath()).lastModified(); }

    QString program, data;
    QStringList searchPath;
    xb::ObjectRef engineRef;
    QList<Box> boxesShown;
    const QDateTime old = QDateTime(QDate(2020, 1, 2), QTime(3, 4, 5));
};

} // namespace

// The engine must create the GoldMine classes for its collections and not the general ones, and
// its query engine must hold the same kind of field collection.
TEST_F(GoldMineDataSetup, TheEngineCarriesTheEditionsCollections)
{
    GoldMineDataEngine* e = open();
    EXPECT_TRUE(e->m_oFieldsCollection.toObject()->inherits("GoldMineFieldMetaData"));
    EXPECT_TRUE(e->m_oCursorCollection.toObject()->inherits("GoldMineCursorMetaData"));
    EXPECT_TRUE(e->m_oRelationCollection.toObject()->inherits("GoldMineRelationMetaData"));
    EXPECT_TRUE(e->query()->m_oFieldCollection.toObject()->inherits("GoldMineFieldMetaData"));
    EXPECT_FALSE(e->CheckSelectAnyTables("CONTACT1"));
    // Without the option the shipped dictionary is taken, and the build ran.
    EXPECT_EQ(e->m_cMetaDataAlias, "REPMETA");
    EXPECT_TRUE(tableNames().contains("XXPHONES"));
}

TEST_F(GoldMineDataSetup, DictionaryIsSavedAtReleaseAndReopenedWithoutABuild)
{
    setPersist(true);
    GoldMineDataEngine* e = open();
    // There is no copy yet, so the first run has to start from the shipped dictionary.
    ASSERT_EQ(e->m_cMetaDataAlias, "REPMETA");
    // This flag tells the tests whether the build ran: true after a build, false when a copy was
    // taken.
    ASSERT_TRUE(fields()->m_lAddedCursors);
    // The names are read before the release, which closes the dictionary they come from.
    const QStringList built = column(fields()->m_cMetaDataAlias, "OBJECTNAME");
    const QStringList builtTables = tableNames();
    const QStringList builtRelations =
        column(qobject_cast<TWRMetaData*>(e->m_oRelationCollection.toObject())->m_cMetaDataAlias, "OBJECTNAME");
    // A field that comes from the contact set itself; without it the comparison below could pass
    // on an incomplete build.
    ASSERT_TRUE(built.contains("CONTACT2.UCOLOR"));
    release();

    // Field rows first, then table rows, then relation rows; no others.
    const QStringList rows = savedRows();
    QStringList expected;
    for (const QString& n : built)
        expected << "F " + n;
    for (const QString& n : builtTables)
        expected << "C " + n;
    for (const QString& n : builtRelations)
        expected << "R " + n;
    // Comparing the complete lists checks order, number and names at once.
    EXPECT_EQ(rows, expected);
    // The copy has no index file.
    EXPECT_FALSE(QFile::exists(copyPath("cdx")));
    // Only the copy is left in the data folder: no working files.
    EXPECT_EQ(QDir(data).entryList(QDir::Files), (QStringList{"GMMeta.dbf", "GMMeta.fpt"}));

    // The next start takes the copy and builds nothing.
    ageCopy();
    e = open();
    // The alias shows which file was taken: GMMETA for the copy, REPMETA for the shipped
    // dictionary.
    EXPECT_EQ(e->m_cMetaDataAlias, "GMMETA");
    EXPECT_FALSE(fields()->m_lAddedCursors);
    // The rows come back in the order in which they were built.
    EXPECT_EQ(column(fields()->m_cMetaDataAlias, "OBJECTNAME"), built);
    EXPECT_EQ(tableNames(), builtTables);
    // The field is asked for under an old numbered table name and is still found in the copy, so
    // the translation of old names does not depend on a build.
    const Value phones = fields()->Item(Value("XX2.TITLE"));
    ASSERT_FALSE(phones.isNull());
    EXPECT_EQ(xb::getProperty(phones.toObject(), u"cCaption").toString().trimmed(), "Phone type");
    // Released with the copy open, it is not written again.
    release();
    EXPECT_EQ(modified(), old);
}

TEST_F(GoldMineDataSetup, WithoutTheOptionACopyIsNeitherUsedNorReplaced)
{
    // The first run, with the option on, only serves to produce a copy.
    setPersist(true);
    open();
    release();
    ageCopy();
    setPersist(false);
    GoldMineDataEngine* e = open();
    EXPECT_EQ(e->m_cMetaDataAlias, "REPMETA");
    // With the option off the copy is ignored and the whole build runs again.
    EXPECT_TRUE(fields()->m_lAddedCursors);
    release();
    // The release at the end of that run leaves the existing copy alone as well.
    EXPECT_EQ(modified(), old);
}

// Three situations for the refresh. A copy open only here is closed and erased, and the shipped
// dictionary takes its place. A copy that someone else holds stays in use and the user is told to
// try later. When the shipped dictionary is open, the copy is left where it is.
TEST_F(GoldMineDataSetup, RefreshErasesTheCopyUnlessSomeoneUsesIt)
{
    const QString busy = "The Tarnwell Query data dictionary could not be refreshed because someone else is currently "
                         "using it. Please try this again later.";
    const QString later = "The Tarnwell Query data dictionary will be recreated the next time it is required.";
    struct Case {
        const char* name;
        bool copyOpen;  // the copy is this run's dictionary
        bool heldElsewhere;
        // A reference to one of the two texts above, which outlive the table of cases.
        const QString& box;
        bool copyLeft;
        const char* aliasAfter;
    } cases[] = {
        {"copy in use here", true, false, later, false, "REPMETA"},
        {"copy held by another user", true, true, busy, true, "GMMETA"},
        {"shipped dictionary in use", false, false, later, true, "REPMETA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case first makes a copy with the option on; the option is then set again to choose
        // which dictionary the next run opens.
        setPersist(true);
        open();
        release();
        ASSERT_TRUE(QFile::exists(copyPath()));
        setPersist(c.copyOpen);
        GoldMineDataEngine* e = open();
        ASSERT_EQ(e->m_cMetaDataAlias, c.copyOpen ? "GMMETA" : "REPMETA");
        // A second open handle plays the other user, whose hold on the file prevents its erasure.
        xb::TablePtr other = c.heldElsewhere ? xb::Table::open(copyPath(), xb::OpenMode::Shared) : nullptr;
        // Only boxes shown by the refresh itself may count.
        boxesShown.clear();
        e->RefreshMetaData();
        // Closed before the checks, and in any event before the files are removed at the end of
        // the case.
        if (other)
            other->close();
        ASSERT_EQ(boxesShown.size(), 1);
        EXPECT_EQ(boxesShown[0].text, c.box);
        EXPECT_EQ(boxesShown[0].title, "Tarnwell Query for GoldMine");
        EXPECT_EQ(boxesShown[0].style, 64); // information, OK
        EXPECT_EQ(QFile::exists(copyPath()), c.copyLeft);
        // The memo file shares the fate of the table.
        EXPECT_EQ(QFile::exists(copyPath("fpt")), c.copyLeft);
        EXPECT_EQ(e->m_cMetaDataAlias, c.aliasAfter);
        // Only when the copy was this run's dictionary does the refresh reset the environment,
        // even if the copy could not be erased in the end.
        if (c.copyOpen) {
            EXPECT_FALSE(e->m_lEnvironmentIsSet);
            EXPECT_EQ(fields()->m_cMetaDataTable, c.aliasAfter);
            // The environment is built again from the dictionary now open.
            EXPECT_TRUE(e->SetCollectionProperties());
            // If the copy was erased the build runs again; if it stayed, it is simply taken once
            // more.
            EXPECT_EQ(fields()->m_lAddedCursors, !c.copyLeft);
            EXPECT_TRUE(tableNames().contains("XXPHONES"));
        }
        release();
        // The release may have written a new copy, so the files are removed to let the next case
        // start without one.
        QFile::remove(copyPath());
        QFile::remove(copyPath("fpt"));
    }
}

// Unlike a refresh, a change of database makes the copy wrong for everyone, so it is erased
// whatever the option says and no message is shown.
TEST_F(GoldMineDataSetup, ChangingTheDatabaseErasesTheCopyEvenWithoutTheOption)
{
    setPersist(true);
    open();
    release();
    // The content does not matter: the file must go because of its name, although the present copy
    // has no index.
    ASSERT_TRUE(twtest::writeFile(copyPath("cdx"), "an index of an older copy"));
    setPersist(false);
    GoldMineDataEngine* e = open();
    e->ClearDataEnvironment();
    EXPECT_FALSE(QFile::exists(copyPath()));
    EXPECT_FALSE(QFile::exists(copyPath("cdx")));
    EXPECT_FALSE(QFile::exists(copyPath("fpt")));
    // Both the table and its alias must point to the shipped dictionary again.
    EXPECT_EQ(QFileInfo(e->m_cMetaDataTable).fileName(), "REPMETA.DBF");
    EXPECT_EQ(e->m_cMetaDataAlias, "REPMETA");
    EXPECT_TRUE(boxesShown.isEmpty());
}

TEST_F(GoldMineDataSetup, AnIncompleteBuildIsNotSaved)
{
    // Without CONTUDEF the build stops half way; saving it would spare every
    // later start the rest of the build.
    ASSERT_TRUE(QFile::remove(xb::findFileNoCase(gm.fullSetDir, "CONTUDEF.DBF")));
    setPersist(true);
    // Made by hand because open expects the set-up to succeed, and here it has to fail.
    engineRef = xb::createObject("GoldMineDataEngine", "GoldMine");
    xb::setProperty(app.get(), u"oData", Value(engineRef));
    engine()->CheckMetaData();
    EXPECT_FALSE(engine()->SetCollectionProperties());
    release();
    EXPECT_FALSE(QFile::exists(copyPath()));
}

TEST_F(GoldMineDataSetup, AnUnreadableCopyGivesWayToTheShippedDictionary)
{
    // Too short to be a table, but the file exists under the copy's name, so looking for the file
    // alone would not be enough.
    ASSERT_TRUE(twtest::writeFile(copyPath(), "cut short"));
    setPersist(true);
    GoldMineDataEngine* e = open();
    EXPECT_EQ(e->m_cMetaDataAlias, "REPMETA");
    EXPECT_TRUE(fields()->m_lAddedCursors);
    // The option is on and the build was complete, so the release writes over the damaged file.
    release();
    // Replaced by a whole copy at the end.
    EXPECT_TRUE(savedRows().contains("C XXPHONES"));
}

TEST_F(GoldMineDataSetup, DiagnosticTablesWhileLogTxtStands)
{
    // The mere presence of the file in the program folder turns the diagnostics on; it may be
    // empty.
    ASSERT_TRUE(twtest::writeFile(program + "/LOG.TXT", ""));
    open();
    const xb::TablePtr details = xb::Table::open(program + "/DETAILLOG.dbf", xb::OpenMode::ReadOnly);
    QStringList refs;
    // Only the first twenty characters of CONTSUPREF are compared.
    for (int r = 1; r <= details->recordCount(); ++r)
        refs << details->value(r, u"CONTSUPREF").toString().left(20).trimmed();
    // A detail name appears once however many contacts use it.
    EXPECT_EQ(refs.count("Phones"), 1) << refs.join(",").toStdString();
    EXPECT_TRUE(refs.contains("Credit Card"));
    EXPECT_GE(details->fieldIndex(u"NOTES"), 0);
    details->close();
    // The table is made from contact data, so neither the group nor other users may read it.
    EXPECT_EQ(QFile::permissions(program + "/DETAILLOG.dbf") & (QFile::ReadOther | QFile::ReadGroup), 0);
    // The table list is written only when the labels are missing, as the second half of the test
    // brings about.
    EXPECT_FALSE(QFile::exists(program + "/TABLESLOG.dbf"));

    // No label table in the common folder: the table list is kept instead.
    release();
    ASSERT_TRUE(QFile::remove(xb::findFileNoCase(gm.commonDir, "FIELDS5.DBF")));
    engineRef = xb::createObject("GoldMineDataEngine", "GoldMine");
    xb::setProperty(app.get(), u"oData", Value(engineRef));
    engine()->CheckMetaData();
    // Without the label table the set-up fails, and the diagnostics explain why.
    EXPECT_FALSE(engine()->SetCollectionProperties());
    const xb::TablePtr tables = xb::Table::open(program + "/TABLESLOG.dbf", xb::OpenMode::ReadOnly);
    QStringList names;
    for (int r = 1; r <= tables->recordCount(); ++r)
        names << tables->value(r, u"TABLE_NAME").toString().trimmed().toUpper();
    // Put in upper case before comparing, since the file names may have any case.
    EXPECT_TRUE(names.contains("SPFILES")) << names.join(",").toStdString();
    // The removed table must be absent from the list, which shows that the list gives what is
    // really there.
    EXPECT_FALSE(names.contains("FIELDS5"));
    tables->close();
    QFile log(program + "/DIAGNOSTIC.TXT");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log names the method that failed, followed by the reason on the next line.
    EXPECT_TRUE(log.readAll().contains("GoldMineFieldMetaData.GetGlobalLabels\r\nFields not found\r\n"));
}

TEST_F(GoldMineDataSetup, NoDiagnosticTablesWithoutLogTxt)
{
    open();
    EXPECT_FALSE(QFile::exists(program + "/DETAILLOG.dbf"));
    EXPECT_FALSE(QFile::exists(program + "/TABLESLOG.dbf"));
}

namespace {

// The main reports window as far as the report engine talks to it.
class StatusWindow : public QObject {
    Q_OBJECT
public:
    // Every text is kept, including the empty one that clears the status line.
    QStringList shown;
    Q_INVOKABLE void ShowStatus(const QString& text) { shown << text; }
};

// Adds a report engine and a reports table to the data engine tests. A test writes reports with
// addReport, loads them through the engine, and then reads the file again with record, memoPointer
// or stored, so it checks what was written to disk and not only what the engine holds in memory.
class GoldMineReportLoad : public GoldMineDataSetup {
protected:
    void SetUp() override
    {
        GoldMineDataSetup::SetUp();
        reportsTable = data + "/Reports.dbf";
        reports = xb::createObject("GoldMineReportEngine", "GoldMine");
        ASSERT_TRUE(reports);
        // The engine needs the table's path and the names of the data engine class before a report
        // is loaded.
        reportEngine()->m_cReportsTable = reportsTable;
        reportEngine()->m_cDataEngineClass = "GoldMineDataEngine";
        reportEngine()->m_cDataEngineLibrary = "GoldMine";
        reportEngine()->CreateReportsTable(reportsTable);
        xb::addProperty(app.get(), QStringLiteral("oWizardForm"), Value(xb::ObjectRef(&window)));
    }
    void TearDown() override
    {
        xb::setProperty(app.get(), u"oWizardForm", Value::null());
        // The report engine holds a reference to the data engine, so it is released before the
        // base class ends that one.
        if (reports)
            xb::callMethod(reports.get(), u"Release");
        reports = xb::ObjectRef();
        GoldMineDataSetup::TearDown();
    }
    GoldMineReportEngine* reportEngine() const { return qobject_cast<GoldMineReportEngine*>(reports.get()); }
    // Hands the report engine the data engine the application made (with
    // its dictionary set up, or just made).
    void shareDataEngine(bool setUp = true)
    {
        if (setUp) {
            open();
        } else {
            engineRef = xb::createObject("GoldMineDataEngine", "GoldMine");
            xb::setProperty(app.get(), u"oData", Value(engineRef));
        }
        reportEngine()->m_oData = Value(engineRef);
        // Row 1 pairs the engine with its class name in upper case, while the reports name the
        // class in mixed case.
        reportEngine()->m_aDataEngines->set(1, 1, Value(engineRef));
        reportEngine()->m_aDataEngines->set(1, 2, Value("GOLDMINEDATAENGINE"));
    }
    // Builds a saved array as a report holds it: the name in the first column and empty text in
    // the others. Rows and columns count from 1, the list from 0.
    static xb::Array names(const QStringList& list, int columns)
    {
        xb::Array a(int(list.size()), columns);
        for (int r = 1; r <= list.size(); ++r)
            for (int c = 1; c <= columns; ++c)
                a.set(r, c, c == 1 ? Value(list[r - 1]) : Value(QString()));
        return a;
    }
    // Writes a quick report directly into the table, as an earlier program would have left it.
    // Each condition must have four texts: field name, local condition, SQL condition and field
    // expression.
    void addReport(const QString& name, const QStringList& fieldNames, const QStringList& sortNames,
                   const QList<QStringList>& conditions)
    {
        xb::DataSession& s = xb::currentSession();
        const int n = s.use(reportsTable, "ADDREPORT", 0, xb::OpenMode::Shared, true);
        xb::WorkArea& a = s.area(n);
        a.appendBlank();
        a.replace(u"REPORTNAME", Value(name));
        a.replace(u"REPORTCLS", Value("TWReportQuick"));
        a.replace(u"REPORTLIB", Value("TWReports", xb::Type::Memo));
        a.replace(u"DATACLS", Value("GoldMineDataEngine"));
        a.replace(u"DATALIB", Value("GoldMine", xb::Type::Memo));
        a.replace(u"REP_TYPE", Value("Q"));
        xb::saveArrayToMemo(a, "QUICKFLDS", "laFieldDef", names(fieldNames, 26));
        // A report without a sort or a filter keeps an empty memo; no empty array is saved.
        if (!sortNames.isEmpty())
            xb::saveArrayToMemo(a, "SORTARRAY", "laSortExpr", names(sortNames, 2));
        if (!conditions.isEmpty()) {
            xb::Array rows(int(conditions.size()), 21);
            for (int r = 1; r <= conditions.size(); ++r)
                for (int c = 1; c <= 21; ++c)
                    rows.set(r, c, Value(QString()));
            // Field name, local condition, SQL condition, field expression.
            const int columns[] = {3, 5, 7, 15};
            for (int r = 1; r <= conditions.size(); ++r)
                for (int i = 0; i < 4; ++i)
                    rows.set(r, columns[i], Value(conditions[r - 1][i]));
            xb::saveArrayToMemo(a, "FILTER", "laSave", rows);
        }
        // Closed so that the report engine finds the row on disk and no second work area on the
        // table.
        a.close();
    }
    // The record of a report as the file holds it, and one memo's saved array.
    QByteArray record(const QString& name) const
    {
        // Returns the raw bytes, so any change to a field or to a memo pointer shows. An unknown
        // name gives an empty array.
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::ReadOnly);
        for (int r = 1; r <= t->recordCount(); ++r)
            if (t->value(r, u"REPORTNAME").toString().trimmed() == name)
                return t->record(r);
        return QByteArray();
    }
    // The memo's block pointer in the record: it moves when the memo is written.
    QByteArray memoPointer(const QString& name, const char* memo) const
    {
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::ReadOnly);
        const xb::FieldDef& f = t->fields()[t->fieldIndex(QString::fromLatin1(memo))];
        // The field's offset and width cut its bytes out of the record.
        return record(name).mid(f.offset, f.width);
    }
    QStringList stored(const QString& name, const char* memo, int column) const
    {
        const xb::TablePtr t = xb::Table::open(reportsTable, xb::OpenMode::ReadOnly);
        xb::DataSession& s = xb::currentSession();
        // Brings back the selected work area at the end, since opening the table here would
        // otherwise change it for the code under test.
        xb::SelectScope keep;
        const int n = s.use(reportsTable, "READREPORT", 0, xb::OpenMode::ReadOnly, true);
        xb::WorkArea& a = s.area(n);
        QStringList out;
        for (a.goTop(); !a.eof(); a.skip())
            if (a.value(u"REPORTNAME").toString().trimmed() == name) {
                // The array is unpacked again from its memo, and one column of every row is
                // collected.
                const xb::ArrayPtr rows = xb::restoreArrayFromMemo(a, QString::fromLatin1(memo));
                for (int r = 1; r <= rows->rows(); ++r)
                    out << rows->get(r, column).toString();
            }
        a.close();
        return out;
    }

    QString reportsTable;
    xb::ObjectRef reports;
    StatusWindow window;
};

} // namespace

// XX2 is the old name of what is now XXPHONES. The replacement must match whole names, so XX20
// stays, and must skip quoted text, so XX2.TITLE = 'XX2 LTD' becomes XXPHONES.TITLE = 'XX2 LTD'.
TEST_F(GoldMineReportLoad, OldDetailNamesAreRepairedOnceAndOnlyChangedMemosWritten)
{
    shareDataEngine();
    addReport("Phone list", {"XX2.TITLE", "XX20.TITLE", "CONTACT1.COMPANY"}, {"CONTACT1.COMPANY"},
              {{"XX2.TITLE", "XX2.TITLE = 'XX2 LTD'", "XX2.TITLE = 'XX2 LTD'", "XX2.TITLE"},
               {"XX20.TITLE", "XX20.TITLE = 'x'", "XX20.TITLE = 'x'", "XX20.TITLE"}});
    addReport("Phone sort", {"CONTACT1.COMPANY", "XX2.TITLE"}, {"XX2.TITLE"}, {});
    // Both pointers are taken before loading, one for a memo that must stay and one for a memo
    // that must be written again.
    const QByteArray sortBefore = memoPointer("Phone list", "SORTARRAY");
    const QByteArray fieldsBefore = memoPointer("Phone list", "QUICKFLDS");

    ASSERT_TRUE(reportEngine()->LoadReport("Phone list")) << reportEngine()->m_cErrorMessage.toStdString();
    EXPECT_EQ(stored("Phone list", "QUICKFLDS", 1), (QStringList{"XXPHONES.TITLE", "XX20.TITLE", "CONTACT1.COMPANY"}));
    EXPECT_EQ(stored("Phone list", "FILTER", 3), (QStringList{"XXPHONES.TITLE", "XX20.TITLE"}));
    EXPECT_EQ(stored("Phone list", "FILTER", 5), (QStringList{"XXPHONES.TITLE = 'XX2 LTD'", "XX20.TITLE = 'x'"}));
    // The local and the SQL condition are separate texts, and both have to be repaired.
    EXPECT_EQ(stored("Phone list", "FILTER", 7), (QStringList{"XXPHONES.TITLE = 'XX2 LTD'", "XX20.TITLE = 'x'"}));
    EXPECT_EQ(stored("Phone list", "FILTER", 15), (QStringList{"XXPHONES.TITLE", "XX20.TITLE"}));
    // The pointer has moved, so the field list was written to the file.
    EXPECT_NE(memoPointer("Phone list", "QUICKFLDS"), fieldsBefore);
    // The sort names no old table: its memo is not written.
    EXPECT_EQ(memoPointer("Phone list", "SORTARRAY"), sortBefore);
    // The engine loaded the repaired report.
    auto* loaded = qobject_cast<TWCollection*>(reportEngine()->m_oFieldsCollection.toObject());
    ASSERT_TRUE(loaded);
    ASSERT_GE(loaded->Count(), 1);
    // The first field in memory carries the new name too, so the repair happened before the report
    // was read.
    EXPECT_EQ(xb::getProperty(loaded->Item(Value(1)).toObject(), u"cFieldName").toString().trimmed(),
              "XXPHONES.TITLE");
    // The dictionary was open: no set-up, no status text.
    EXPECT_TRUE(window.shown.isEmpty());

    // Loading again finds nothing more to change.
    const QByteArray repaired = record("Phone list");
    ASSERT_TRUE(reportEngine()->LoadReport("Phone list"));
    // The complete record is equal byte for byte: no memo was written a second time.
    EXPECT_EQ(record("Phone list"), repaired);

    ASSERT_TRUE(reportEngine()->LoadReport("Phone sort"));
    // In this report the sort does name the old table, so its memo is repaired along with the
    // field list.
    EXPECT_EQ(stored("Phone sort", "SORTARRAY", 1), QStringList{"XXPHONES.TITLE"});
    EXPECT_EQ(stored("Phone sort", "QUICKFLDS", 1), (QStringList{"CONTACT1.COMPANY", "XXPHONES.TITLE"}));
}

// The old name stands in the filter alone, while the fields and the sort use CONTACT1. That is not
// enough to start a repair, so the record stays as it was and no environment is set up.
TEST_F(GoldMineReportLoad, AReportWithoutDetailTablesIsNotTouched)
{
    addReport("Companies", {"CONTACT1.COMPANY"}, {"CONTACT1.COMPANY"},
              {{"XX2.TITLE", "XX2.TITLE = 'A'", "XX2.TITLE = 'A'", "XX2.TITLE"}});
    const QByteArray before = record("Companies");
    // The result of the load is not looked at, because the test is about the file only.
    reportEngine()->LoadReport("Companies");
    EXPECT_EQ(record("Companies"), before);
    EXPECT_TRUE(window.shown.isEmpty());
}

TEST_F(GoldMineReportLoad, TheDataEnvironmentIsSetUpWhenTheDictionaryIsNotOpen)
{
    // The contact set as the dictionary's database, so that the set-up finds it.
    const int n = xb::currentSession().use(program + "/REPMETA.DBF", "SHIPPED", 0, xb::OpenMode::Shared, true);
    xb::WorkArea& shipped = xb::currentSession().area(n);
    // A row of type D describes a database. The first values are given by position and the others
    // by field name below, with the folder of the contact set in FIELDEXPR.
    shipped.appendValues({Value("D"), Value(QString()), Value(QString(), xb::Type::Memo), Value("GoldMine")});
    shipped.replace(u"FIELDEXPR", Value(gm.fullSetDir, xb::Type::Memo));
    shipped.replace(u"ALIASCAP", Value("NATIVE"));
    shipped.replace(u"REPORTABLE", Value(true));
    // Closed so that the engine can open the dictionary itself.
    shipped.close();
    // The engine is handed over without an open dictionary, so loading has to begin with the
    // set-up.
    shareDataEngine(false);
    addReport("Phone list", {"XX2.TITLE"}, {}, {});
    reportEngine()->LoadReport("Phone list");
    // The text appears while the set-up runs, and the empty text clears it afterwards.
    EXPECT_EQ(window.shown, (QStringList{"Setting up data environment...", QString()}));
    // Once the dictionary is there, the repair works as it does with one that was already open.
    EXPECT_EQ(stored("Phone list", "QUICKFLDS", 1), QStringList{"XXPHONES.TITLE"});
}

#include "test_goldminedatasetup.moc"
