// Working copies of layout files: what a run changes in its copy and what it
// leaves as stored.

#include "twreports/twrfields.h"
#include "twreports/twrfrx.h"

#include "tests/platform/report/layoutbuilder.h"

#include "twcommon/twcollection.h"
#include "twcommon/twutility.h"

#include "platform/lang/variables.h"
#include "platform/os/paths.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using twtest::Cols;
using xb::Value;

// The collections of a run's data engine that a working copy reads.
class StandInDataEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oCursorCollection MEMBER oCursorCollection)
    Q_PROPERTY(xb::Value oDatabaseCollection MEMBER oDatabaseCollection)
    Q_PROPERTY(xb::Value oFieldsCollection MEMBER oFieldsCollection)
public:
    // All three start as null and are reached by property name. The alias test fills the cursor
    // and field collections and leaves oDatabaseCollection null, so a working copy has to cope
    // without it.
    xb::Value oCursorCollection = Value::null(), oDatabaseCollection = Value::null(), oFieldsCollection = Value::null();
};

// The report engine as the read-back sees it: its query and data engine.
class StandInReportEngine : public QObject {
    Q_OBJECT
    Q_PROPERTY(xb::Value oQuery MEMBER oQuery)
    Q_PROPERTY(xb::Value oData MEMBER oData)
public:
    // The read-back test sets oData alone; oQuery stays null there.
    xb::Value oQuery = Value::null(), oData = Value::null();
};

namespace {

// Builds a column as the collections hold it. The caption is whatever follows the first dot of the
// name, so CONTACT1.CITY gets the caption CITY. Without a second argument the cursor field name is
// set to an empty string.
xb::Ref<TWRField> column(const QString& name, const QString& cursorName = QString())
{
    xb::Ref<TWRField> f = xb::create<TWRField>();
    xb::setProperty(f.get(), u"cFieldName", Value(name));
    xb::setProperty(f.get(), u"cCursorFieldName", Value(cursorName));
    xb::setProperty(f.get(), u"cCaption", Value(name.section(u'.', 1)));
    return f;
}

// One record of a layout file, copied out so that the table can be closed before the checks are
// made.
struct Row {
    int type = 0, code = 0;
    QString expr, tag, tag2, name, picture, comment;
    bool deleted = false;
};

// Reads the whole layout in record order, deleted records included; they carry a flag instead of
// being dropped. A caller that loops over the rows itself therefore sees them too, while first()
// passes over them.
QList<Row> readRows(const QString& path)
{
    QList<Row> rows;
    xb::TablePtr t = xb::Table::open(path, xb::OpenMode::ReadOnly);
    // Record numbers start at 1 and the last one equals recordCount().
    for (int r = 1; r <= t->recordCount(); ++r) {
        Row row;
        row.type = t->value(r, u"objtype").toInt();
        row.code = t->value(r, u"objcode").toInt();
        row.expr = t->value(r, u"expr").toString();
        row.tag = t->value(r, u"tag").toString();
        row.tag2 = t->value(r, u"tag2").toString();
        row.name = t->value(r, u"name").toString();
        row.picture = t->value(r, u"picture").toString();
        row.comment = t->value(r, u"comment").toString();
        row.deleted = t->isDeleted(r);
        rows << row;
    }
    // Closed before returning, because the same report may write its working copy to this path
    // again in the next run.
    t->close();
    return rows;
}

// Finds the first undeleted row of a type; a negative code matches any code. The result points
// into the list passed in, so the list must outlive it. With a temporary, as in first(run(),
// 1)->expr, that holds just to the end of the full expression.
const Row* first(const QList<Row>& rows, int type, int code = -1)
{
    for (const Row& r : rows)
        if (!r.deleted && r.type == type && (code < 0 || r.code == code))
            return &r;
    return nullptr;
}

// Fixture for one report object and a private folder. A test builds a layout, layout() saves it
// and points the report at it, and run() makes the working copy and hands back its records. The
// checks thus look at the copy and not at the stored file.
struct Native : ::testing::Test {
    QTemporaryDir dir;
    xb::Ref<TWReportNative> report = xb::create<TWReportNative>();
    void TearDown() override
    {
        // The report lets go of what it holds before the session closes the remaining work areas.
        report->Release();
        xb::currentSession().closeAll();
    }
    // Saves under the same default name on each call, so a loop over cases replaces the previous
    // layout. It also sets m_cReportFileName, which has to happen before run().
    QString layout(const twtest::LayoutBuilder& b, const char* name = "layout.frx")
    {
        const QString p = dir.filePath(QString::fromLatin1(name));
        b.save(p);
        report->m_cReportFileName = p;
        return p;
    }
    QList<Row> run()
    {
        // EXPECT and not ASSERT: the fatal form returns without a value and cannot be used in a
        // function that returns a list.
        EXPECT_TRUE(report->CreateTempFRX()) << report->m_cErrorMessage.toStdString();
        return readRows(report->m_cTempFRXName);
    }
};

} // namespace

// Without the printer setup the copy keeps a reduced set of lines, each ended by a bare CR, and
// both driver blocks are emptied. An m_nOrientation of 2 is written as ORIENTATION=1 and 1 as
// ORIENTATION=0; 0 also gives ORIENTATION=0, even though 1 is stored. With m_lUsePrinter the
// stored text, tag and tag2 come through unchanged.
TEST_F(Native, PrinterLinesKeepOnlyPaperCopiesSourceAndDuplex)
{
    const QString stored = "DRIVER=winspool\r\nDEVICE=Office Laser\r\nORIENTATION=1\r\nPAPERSIZE=9\r\nCOPIES=2\r\n";
    struct Case {
        int orientation;
        bool usePrinter;
        QString expr, tag;
    } cases[] = {
        {0, false, "ORIENTATION=0\rPAPERSIZE=9\rCOPIES=2\r", ""},
        {2, false, "ORIENTATION=1\rPAPERSIZE=9\rCOPIES=2\r", ""},
        {1, false, "ORIENTATION=0\rPAPERSIZE=9\rCOPIES=2\r", ""},
        {0, true, stored, "driver block"},
    };
    for (const Case& c : cases) {
        twtest::LayoutBuilder b(1, "Arial", 10, Cols{{"expr", stored}, {"tag", "driver block"}, {"tag2", "more"}});
        b.band(4, 2000);
        layout(b);
        report->m_nOrientation = c.orientation;
        report->m_lUsePrinter = c.usePrinter;
        const QList<Row> rows = run();
        const Row* h = first(rows, 1);
        // A missing header row must stop the test here, since the next lines dereference the
        // pointer.
        ASSERT_TRUE(h);
        EXPECT_EQ(h->expr, c.expr) << c.orientation;
        EXPECT_EQ(h->tag, c.tag);
        EXPECT_EQ(h->tag2, c.usePrinter ? "more" : "");
    }
    // A layout without an orientation line gets none.
    twtest::LayoutBuilder b(1, "Arial", 10, Cols{{"expr", "PAPERSIZE=1\r\nDEVICE=x"}});
    layout(b);
    // An orientation of 2 would be written as ORIENTATION=1, but that value replaces an existing
    // line and does not add one. DEVICE goes as before, which leaves PAPERSIZE alone.
    report->m_nOrientation = 2;
    report->m_lUsePrinter = false;
    EXPECT_EQ(first(run(), 1)->expr, "PAPERSIZE=1\r");
}

// The hook calls are joined to what the bands already hold. An empty expression becomes the call
// itself, and lnX > 1 is put in brackets behind it, so an "or" inside it could not change the
// meaning. Expressions that already contain the calls, here in capitals, stay as they are, which
// shows that the search ignores case.
TEST_F(Native, HooksGoIntoDetailAndSummaryOnce)
{
    struct Case {
        QString stored, detail, summary;
    } cases[] = {
        {"", "loReport.OnEntryDetail()", "loReport.OnExitSummary()"},
        {"lnX > 1", "loReport.OnEntryDetail() and (lnX > 1)", "loReport.OnExitSummary() and (lnX > 1)"},
        {"LOREPORT.ONENTRYDETAIL() and LOREPORT.ONEXITSUMMARY()", "LOREPORT.ONENTRYDETAIL() and LOREPORT.ONEXITSUMMARY()",
         "LOREPORT.ONENTRYDETAIL() and LOREPORT.ONEXITSUMMARY()"},
    };
    for (const Case& c : cases) {
        twtest::LayoutBuilder b;
        // The same stored text goes into tag of the detail band and tag2 of the summary band, the
        // two places where the hooks are expected.
        b.band(4, 2000, Cols{{"tag", c.stored}});
        b.band(8, 2000, Cols{{"tag2", c.stored}});
        layout(b);
        // The result of the first run is dropped. If a run wrote its hooks into the stored layout,
        // or built on its own earlier copy, the second would show it.
        run();
        const QList<Row> rows = run(); // a second run starts from the stored layout again
        EXPECT_EQ(first(rows, 9, 4)->tag, c.detail);
        EXPECT_EQ(first(rows, 9, 8)->tag2, c.summary);
    }
    // No summary band: no hook and no error.
    twtest::LayoutBuilder b;
    b.band(4, 2000);
    layout(b);
    const QList<Row> rows = run();
    // Asking for the summary band must find nothing: the copy does not gain a band just to carry
    // the hook.
    EXPECT_FALSE(first(rows, 9, 8));
    EXPECT_EQ(first(rows, 9, 4)->tag, "loReport.OnEntryDetail()");
}

// With a cursor already open, the layout's own cursor records are no longer wanted, and the data
// environment's Init has to select that cursor instead. The new line goes in front of the ENDPROC
// that ends Init, not the one of Destroy. Without an Init the program stays byte for byte, CRLF
// included. An Init that runs to the end of the text without ENDPROC gets the line appended after
// a blank one.
TEST_F(Native, OpenCursorIsSelectedInInitAndCursorRecordsGo)
{
    // An empty table is enough, because the copy depends on the alias being open and not on its
    // rows. It is closed after creation and then opened again under the alias RESULT.
    xb::Table::create(dir.filePath("result.dbf"), {xb::FieldDef("NAME", 'C', 10)})->close();
    xb::currentSession().use(dir.filePath("result.dbf"), "RESULT");
    report->m_cCursor = "RESULT";
    struct Case {
        QString program, expected;
    } cases[] = {
        {"PROCEDURE Init\r\nSET TALK OFF\r\nENDPROC\r\nPROCEDURE Destroy\r\nENDPROC",
         "PROCEDURE Init\rSET TALK OFF\rselect (loReport.cCursor)\rENDPROC\rPROCEDURE Destroy\rENDPROC\r"},
        {"PROCEDURE Destroy\r\nENDPROC", "PROCEDURE Destroy\r\nENDPROC"},
        {"PROCEDURE Init\nx = 1", "PROCEDURE Init\rx = 1\r\rselect (loReport.cCursor)\r"},
    };
    for (const Case& c : cases) {
        twtest::LayoutBuilder b;
        b.band(4, 2000);
        b.raw(Cols{{"objtype", 25}, {"environ", true}, {"tag", c.program}});
        b.raw(Cols{{"objtype", 26}, {"expr", "Alias = \"contact1\"\rCursorSource = contact1.dbf\r"}});
        b.raw(Cols{{"objtype", 26}, {"expr", "Alias = \"contact2\"\rCursorSource = contact2.dbf\r"}});
        layout(b);
        const QList<Row> rows = run();
        EXPECT_EQ(first(rows, 25)->tag, c.expected);
        // Holds for records that are marked deleted as well as for records that are gone, since
        // first() skips deleted ones.
        EXPECT_FALSE(first(rows, 26));
    }
}

// m_cCursor is left unset, so the cursor records survive and are made to work from wherever the
// copy lies. A free table gets the layout's folder in front of its file name. A table of a
// database keeps its plain name, and the Database line gets the folder instead. A record that has
// neither line is not touched.
TEST_F(Native, CursorRecordsPointAtFilesBesideTheLayoutWithoutACursor)
{
    twtest::LayoutBuilder b;
    b.raw(Cols{{"objtype", 26}, {"expr", "Alias = \"people\"\rCursorSource = people.dbf\r"}});
    b.raw(Cols{{"objtype", 26}, {"expr", "Alias = \"orders\"\rCursorSource = orders\rDatabase = shop.dbc\r"}});
    b.raw(Cols{{"objtype", 26}, {"expr", "Alias = \"none\"\r"}});
    layout(b);
    const QList<Row> rows = run();
    QStringList exprs;
    for (const Row& r : rows)
        if (r.type == 26)
            exprs << r.expr;
    // Gives the absolute form with forward slashes, in which the paths are expected.
    const QString folder = QDir(dir.path()).absolutePath();
    EXPECT_EQ(exprs, QStringList({"Alias = \"people\"\rCursorSource = " + folder + "/people.dbf\r",
                                  "Alias = \"orders\"\rCursorSource = orders\rDatabase = " + folder + "/shop.dbc\r",
                                  "Alias = \"none\"\r"}));
}

// Field expressions, group expressions, variables and picture names lose the alias when the data
// engine knows the table, because the run reads them from one result cursor. The test also covers
// what must be left alone: an unknown alias, an expression marked NOEXPRESSION, and a picture
// whose field is missing from the dictionary.
TEST_F(Native, AliasesOfKnownTablesAreStrippedAndPicturesComeFromTheDictionary)
{
    StandInDataEngine engine;
    xb::Ref<TWCollection> tables = xb::create<TWCollection>();
    xb::Ref<TWCustom> contact1 = xb::create<TWCustom>();
    // contact1 is the one table known here, which is why other.state keeps its alias while
    // contact1.city beside it loses its own.
    tables->AddItem(Value(contact1), Value("contact1"));
    xb::Ref<TWRFieldCollection> fields = xb::create<TWRFieldCollection>();
    xb::Ref<TWRField> balance = xb::create<TWRField>();
    xb::setProperty(balance.get(), u"cFieldName", Value("CONTACT1.BALANCE"));
    xb::setProperty(balance.get(), u"cFieldType", Value("N"));
    xb::setProperty(balance.get(), u"cFormat", Value("$YS"));
    xb::setProperty(balance.get(), u"cInputMask", Value("999,999.99"));
    fields->AddItem(Value(balance), Value("CONTACT1.BALANCE"));
    engine.oCursorCollection = Value(tables);
    engine.oFieldsCollection = Value(fields);
    // Declared after the engine and therefore destroyed before it, so the name loDataEngine never
    // outlives the object on the stack that it refers to.
    xb::Bindings names;
    names.bind("loDataEngine", Value(&engine));

    twtest::LayoutBuilder b;
    const int d = b.band(4, 2000);
    b.field(d, 0, 0, 10000, 1800, "contact1.company");
    b.field(d, 0, 11000, 10000, 1800, "alltrim(contact1.city) + ', ' + other.state");
    // The comment carries the dictionary name, and DEFAULT FORMAT asks for the dictionary's
    // picture. Both are needed for "old" to be replaced.
    b.field(d, 0, 22000, 10000, 1800, "contact1.balance",
            Cols{{"comment", "*:TWREPORTS EXPRESSION CONTACT1.BALANCE\r*:TWREPORTS DEFAULT FORMAT\r"}, {"picture", "\"old\""}});
    // NOEXPRESSION keeps the text exactly as typed, so contact1 stays even though the table is
    // known.
    b.field(d, 0, 33000, 10000, 1800, "contact1.key1", Cols{{"comment", "*:TWREPORTS NOEXPRESSION\r"}});
    b.field(d, 0, 44000, 10000, 1800, "contact1.key2",
            Cols{{"comment", "*:TWREPORTS EXPRESSION CONTACT1.KEY2\r*:TWREPORTS DEFAULT FORMAT\r"}, {"picture", "\"keep\""}});
    b.raw(Cols{{"objtype", 9}, {"objcode", 3}, {"expr", "contact1.city"}});
    b.variable("lnSum", "contact1.balance * 2", 2, 1);
    b.raw(Cols{{"objtype", 17}, {"name", "(contact1.photo)"}, {"picture", ""}});
    layout(b);
    const QList<Row> rows = run();
    QStringList exprs, pictures;
    for (const Row& r : rows) {
        // Rows keep the order of the field() calls above, so index 2 is the balance and index 4 is
        // key2.
        if (r.type == 8) {
            exprs << r.expr;
            pictures << r.picture;
        }
    }
    EXPECT_EQ(exprs, QStringList({"company", "alltrim(city) + ', ' + other.state", "balance", "contact1.key1", "key2"}));
    // Of the format $YS just the $ reaches the picture, and the mask 999,999.99 grows by one
    // leading 9 to make room for the sign.
    EXPECT_EQ(pictures[2], "\"@$ 9999,999.99\"");
    EXPECT_EQ(pictures[4], "\"keep\""); // not in the dictionary: left as it was
    EXPECT_EQ(first(rows, 9, 3)->expr, "city");
    EXPECT_EQ(first(rows, 18)->expr, "balance * 2");
    // The brackets around the name go together with the alias.
    EXPECT_EQ(first(rows, 17)->name, "photo");
    tables->Release();
    fields->Release();
}

// A relative picture name is resolved against the folder of the stored layout, since the copy lies
// elsewhere and would look beside itself. The quotes stay around the full path. The image is never
// created here, so the path is built without the file having to exist.
TEST_F(Native, PictureFilesBecomeFullPaths)
{
    twtest::LayoutBuilder b;
    b.raw(Cols{{"objtype", 17}, {"picture", "\"images/logo.png\""}});
    layout(b);
    EXPECT_EQ(first(run(), 17)->picture, "\"" + QDir(dir.path()).absolutePath() + "/images/logo.png\"");
}

TEST_F(Native, MissingLayoutFailsWithItsNameAndMakesNoCopy)
{
    // Set directly, because layout() would write the file that has to be missing.
    report->m_cReportFileName = dir.filePath("gone.frx");
    EXPECT_FALSE(report->CreateTempFRX());
    EXPECT_TRUE(report->m_cErrorMessage.contains(dir.filePath("gone.frx"))) << report->m_cErrorMessage.toStdString();
    EXPECT_TRUE(report->m_cTempFRXName.isEmpty());
}

// Two reports made from the same layout must not share a working copy, and a copy must not take
// its name from the report, where it could meet a file that is already there. The first object is
// run twice and a second object once, to tell reuse within an object from uniqueness between
// objects.
TEST_F(Native, WorkingCopiesAreUniquePerObjectAndGoWithIt)
{
    twtest::LayoutBuilder b;
    b.band(4, 2000);
    layout(b, "Contacts.frx");
    // A file named after the report in the temporary folder is never used.
    const QString byName = xb::tempFolder() + "Contacts.FRX";
    QFile squatter(byName);
    // The test puts its own file there only if none exists. made remembers this, so the clean-up
    // at the end removes that file and never one that was there before.
    const bool made = !QFile::exists(byName) && squatter.open(QIODevice::WriteOnly);
    report->m_cReportName = "Contacts";
    run();
    const QString copy = report->m_cTempFRXName;
    EXPECT_TRUE(copy.startsWith(xb::tempFolder())) << copy.toStdString();
    EXPECT_TRUE(QFileInfo(copy).fileName().startsWith("R"));
    // Compared without regard to case, because some file systems treat such names as the same
    // file.
    EXPECT_NE(QFileInfo(copy).fileName().compare("Contacts.FRX", Qt::CaseInsensitive), 0);
    run();
    EXPECT_EQ(report->m_cTempFRXName, copy); // the same object rewrites its copy

    xb::Ref<TWReportNative> other = xb::create<TWReportNative>();
    other->m_cReportFileName = report->m_cReportFileName;
    ASSERT_TRUE(other->CreateTempFRX());
    EXPECT_NE(other->m_cTempFRXName, copy);
    // The name is saved first, since the object that holds it is about to go.
    const QString otherCopy = other->m_cTempFRXName;
    other->Release();
    // Releasing the object and dropping the reference takes both the copy and its memo file away;
    // a leftover memo file would be easy to miss.
    other.reset();
    EXPECT_FALSE(QFile::exists(otherCopy));
    EXPECT_FALSE(QFile::exists(twreports::memoFileOf(otherCopy)));
    if (made) {
        squatter.close();
        QFile::remove(byName);
    }
}

// Turns an edited layout back into the report's columns. The collection begins with CITY and
// PHONE1 while the layout shows CITY and COMPANY, so one column is kept, one is added from the
// dictionary and one is removed. The count of 2 alone would not prove that, hence the checks by
// name.
TEST_F(Native, ReadBackGivesOneColumnPerFieldWithTheGroupLevelOfItsBand)
{
    xb::Ref<TWRFieldCollection> dictionary = xb::create<TWRFieldCollection>();
    for (const char* name : {"CONTACT1.CITY", "CONTACT1.COMPANY", "CONTACT1.PHONE1"})
        dictionary->AddItem(Value(column(name)), Value(name));
    // The report holds this same collection, and the read-back changes it in place, so the checks
    // below can look at it directly.
    xb::Ref<TWRFieldCollection> columns = xb::create<TWRFieldCollection>();
    columns->AddItem(Value(column("CONTACT1.CITY", "CITY")), Value("CONTACT1.CITY"));
    columns->AddItem(Value(column("CONTACT1.PHONE1", "PHONE1")), Value("CONTACT1.PHONE1"));
    report->m_oFieldsCollection = Value(columns);
    StandInDataEngine data;
    data.oFieldsCollection = Value(dictionary);
    StandInReportEngine engine;
    engine.oData = Value(&data);

    twtest::LayoutBuilder b;
    // CITY appears in the group header as well as in the detail band. It must still give a single
    // column, with the group level 1 of this band and the count flag from its comment.
    b.band(3, 2000, Cols{{"expr", "CITY"}, {"comment", "*:TWREPORTS EXPRESSION CONTACT1.CITY\r*:TWREPORTS FIELD COUNT IN FOOTER\r"}});
    const int d = b.band(4, 2000);
    b.field(d, 0, 0, 10000, 1800, "city", Cols{{"comment", "*:TWREPORTS EXPRESSION CONTACT1.CITY\r"}});
    // Caption and width come from the comment lines and not from the drawn size of the field.
    b.field(d, 0, 11000, 10000, 1800, "company",
            Cols{{"comment", "*:TWREPORTS EXPRESSION CONTACT1.COMPANY\r*:TWREPORTS FIELD CAPTION Firm\r*:TWREPORTS FIELD WIDTH 30\r"}});
    // An expression without a dictionary field gives no column, so date() does not raise the
    // count.
    b.field(d, 0, 22000, 10000, 1800, "date()", Cols{{"comment", "*:TWREPORTS NOEXPRESSION"}});
    report->m_cReportFileName = layout(b);
    report->GetFieldsCollection(Value(&engine));

    ASSERT_EQ(columns->Count(), 2);
    QObject* city = columns->Item(Value("CONTACT1.CITY")).toObject();
    QObject* company = columns->Item(Value("CONTACT1.COMPANY")).toObject();
    // Both pointers are checked before their properties are read, as a missing item would come
    // back as null.
    ASSERT_TRUE(city && company);
    EXPECT_EQ(xb::getProperty(city, u"nGroup").toInt(), 1);
    EXPECT_TRUE(xb::getProperty(city, u"lGroupCount").toBool());
    EXPECT_EQ(xb::getProperty(company, u"nGroup").toInt(), 0);
    EXPECT_EQ(xb::getProperty(company, u"cCaption").toString(), "Firm");
    EXPECT_EQ(xb::getProperty(company, u"nWidth").toInt(), 30);
    EXPECT_LT(xb::getProperty(city, u"nOrder").toInt(), xb::getProperty(company, u"nOrder").toInt());
    // GetIndex answers 0 for a key that the collection does not hold.
    EXPECT_EQ(columns->GetIndex(Value("CONTACT1.PHONE1")), 0); // shown by no record: removed
    columns->Release();
    dictionary->Release();
}

#include "test_twrnative.moc"
