// Label reports: the working copy made from a label style and the report's
// columns, and printing versus previewing without a printer.

#include "twreports/twrfields.h"
#include "twreports/twrfrx.h"

#include "tests/platform/report/reportsupport.h"
#include "tools/sampledb.h"

#include "platform/lang/variables.h"
#include "platform/report/definition.h"
#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "platform/report/runner.h"
#include "platform/runtime/object.h"
#include "platform/sql/localsql.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using xb::Value;

namespace {

// Describes one report column for add(). A position of -1 in h and v leaves the placing to the
// label layout, and a width of 0 keeps the column off the label. The defaults let most cases name
// just the field and its type.
struct Column {
    QString cursorField, type, format, mask;
    int width = 20, h = -1, v = -1;
};

// Fixture for a label report with a ready style and an empty column collection. Tests add columns,
// then make() writes the working copy and reads it back as a report definition, so the checks see
// what the report runner would see.
struct Labels : ::testing::Test {
    QTemporaryDir dir;
    xb::Ref<TWReportLabel> report = xb::create<TWReportLabel>();
    xb::Ref<TWRFieldCollection> columns = xb::create<TWRFieldCollection>();
    void SetUp() override
    {
        // The report refers to the collection itself, so columns that a test adds later are still
        // seen when the copy is made.
        report->m_oFieldsCollection = Value(columns);
        TWLabelStyle style;
        style.name = "Address 3 across";
        style.columns = 3;
        style.spacing = 0.125;
        // Smaller than the quarter inch that the sheet keeps as its least margin, so the stored
        // value and the resulting one differ.
        style.leftMargin = 0.1;
        style.width = 2.625;
        style.height = 1;
        style.topMargin = 0.5;
        report->m_cReportProp = style.toReportProp();
    }
    void TearDown() override
    {
        // The printer check is set on the class and not on the object, so one left behind would
        // decide printing in later tests too.
        TWReportFRX::setPrinterCheck({});
        report->Release();
        columns->Release();
        xb::currentSession().closeAll();
    }
    // Adds a column under its full name: CITY becomes CONTACT1.CITY with the cursor field city.
    // The properties are set before the item enters the collection.
    void add(const Column& c)
    {
        xb::Ref<TWRField> f = xb::create<TWRField>();
        xb::setProperty(f.get(), u"cFieldName", Value("CONTACT1." + c.cursorField));
        xb::setProperty(f.get(), u"cCursorFieldName", Value(c.cursorField.toLower()));
        xb::setProperty(f.get(), u"cFieldType", Value(c.type));
        xb::setProperty(f.get(), u"cFormat", Value(c.format));
        xb::setProperty(f.get(), u"cInputMask", Value(c.mask));
        xb::setProperty(f.get(), u"nWidth", Value(c.width));
        xb::setProperty(f.get(), u"nHPosition", Value(c.h));
        xb::setProperty(f.get(), u"nVPosition", Value(c.v));
        columns->AddItem(Value(f), Value("CONTACT1." + c.cursorField));
    }
    // EXPECT lets the helper return a value; on failure the message of the report is shown, and
    // the definition is read all the same.
    xb::report::ReportDefinition make()
    {
        EXPECT_TRUE(report->CreateTempFRX()) << report->m_cErrorMessage.toStdString();
        return xb::report::readDefinition(report->m_cTempFRXName);
    }
    // Finds a detail object by its exact expression. Expressions are in capitals although add()
    // stores the cursor field in small letters, so callers ask for CONTACT and not contact. The
    // pointer belongs to the definition, which must stay alive while it is used, and the
    // definition must have a detail band.
    static const xb::report::ReportObject* field(const xb::report::ReportDefinition& d, const QString& expr)
    {
        const xb::report::Band* b = d.band(xb::report::BandKind::Detail);
        for (const auto& o : b->objects)
            if (o.expr == expr)
                return &o;
        return nullptr;
    }
};

} // namespace

TEST(LabelStyle, SevenLinesWrittenAndReadBack)
{
    TWLabelStyle s;
    s.name = "Avery 5160";
    s.columns = 3;
    s.spacing = 0.125;
    s.leftMargin = 0.1875;
    s.width = 2.625;
    s.height = 1;
    s.topMargin = 0.5;
    EXPECT_EQ(s.toReportProp(), "Avery 5160\r3\r0.1250\r0.1875\r2.6250\r1.0000\r0.5000\r");
    TWLabelStyle back;
    ASSERT_TRUE(back.fromReportProp(s.toReportProp()));
    // Comparing the written text covers all seven values at once and avoids comparing
    // floating-point numbers.
    EXPECT_EQ(back.toReportProp(), s.toReportProp());
    // Fewer than seven lines: no style chosen yet.
    EXPECT_FALSE(back.fromReportProp("Avery 5160\r3\r0.1250\r"));
    EXPECT_FALSE(back.fromReportProp(""));
}

TEST(LabelStyle, PickerListsStylesAndFindsTheChosenOneAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("labels.dbf");
    xb::TablePtr t = xb::Table::create(path, {xb::FieldDef("NAME", 'C', 30), xb::FieldDef("DESCRIP", 'C', 40),
                                              xb::FieldDef("COLUMNS", 'N', 2), xb::FieldDef("SPACING", 'N', 7, 4),
                                              xb::FieldDef("LEFTMARGIN", 'N', 7, 4), xb::FieldDef("WIDTH", 'N', 7, 4),
                                              xb::FieldDef("HEIGHT", 'N', 7, 4), xb::FieldDef("TOPMARGIN", 'N', 7, 4)});
    // Shipping is stored before Address on purpose: the list must come back in the order of the
    // shown text and not in that of the records.
    t->append({Value("Shipping"), Value("2 across"), Value(2.0), Value(0.15), Value(0.15), Value(4.0), Value(2.0), Value(0.5)});
    t->append({Value("Address"), Value("3 across"), Value(3.0), Value(0.125), Value(0.1875), Value(2.625), Value(1.0), Value(0.5)});
    t->close();
    const QList<TWLabelStyle> styles = TWLabelStyle::readStyles(path);
    ASSERT_EQ(styles.size(), 2);
    EXPECT_EQ(styles[0].shown(), "Address: 3 across"); // ordered by the shown text
    // Choosing a style writes its seven lines; reopening finds it again.
    const QString prop = styles[1].toReportProp();
    EXPECT_EQ(prop, "Shipping\r2\r0.1500\r0.1500\r4.0000\r2.0000\r0.5000\r");
    EXPECT_EQ(TWLabelStyle::find(styles, prop), 1);
    // The name on the first line is enough to find a style, and its case does not matter. An
    // unknown name or an empty text gives -1, which cannot be mistaken for the first entry.
    EXPECT_EQ(TWLabelStyle::find(styles, "address\r"), 0);
    EXPECT_EQ(TWLabelStyle::find(styles, "Envelope\r1\r"), -1);
    EXPECT_EQ(TWLabelStyle::find(styles, ""), -1);
}

// Sizes in the definition count ten thousandths of an inch: a spacing of 0.125 becomes 1250 and a
// width of 2.625 becomes 26250. The left margin is raised to 2500 when the style asks for less, so
// 0.1 gives 2500 while 0.3 gives 3000.
TEST_F(Labels, SheetGeometryComesFromTheStyleWithAQuarterInchMarginAtLeast)
{
    add({"CONTACT", "C", "", ""});
    for (const auto& [margin, expected] : {std::pair{0.1, 2500.0}, std::pair{0.3, 3000.0}}) {
        TWLabelStyle style;
        // The style is read back from the report, so the other six values stay as SetUp chose them
        // and just the margin changes.
        style.fromReportProp(report->m_cReportProp);
        style.leftMargin = margin;
        report->m_cReportProp = style.toReportProp();
        const auto d = make();
        EXPECT_NEAR(d.page.leftMargin, expected, 1) << margin;
        EXPECT_EQ(d.page.columns, 3);
        EXPECT_NEAR(d.page.columnSpacing, 1250, 1);
        EXPECT_NEAR(d.page.columnWidth, 26250, 1);
        EXPECT_TRUE(d.page.wholePage);
        // The top margin of 0.5 is made by the height of the page header, and the label height of
        // 1 by the height of the detail band.
        EXPECT_NEAR(d.band(xb::report::BandKind::PageHeader)->height, 5000, 1);
        EXPECT_NEAR(d.band(xb::report::BandKind::Detail)->height, 10000, 1);
        EXPECT_EQ(d.band(xb::report::BandKind::Detail)->onEntry, "loReport.OnEntryDetail()");
    }
}

// Mixes columns without a position, one of width 0 and two placed by hand. CONTACT and CITY are
// stacked at the same left edge, and the column left out between them is no obstacle.
TEST_F(Labels, ColumnsBecomeFieldsPlacedAutomaticallyWhenUnplaced)
{
    add({"CONTACT", "C", "", ""});
    add({"COMPANY", "C", "", "", 0});                     // width 0: not on the label
    add({"CITY", "C", "", ""});
    add({"BALANCE", "N", "$", "9999.99", 10, 30, 0});     // placed by hand
    add({"AMOUNT", "N", "", "9999.99", 10, 30, 1});
    const auto d = make();
    EXPECT_FALSE(field(d, "COMPANY"));
    const auto* contact = field(d, "CONTACT");
    const auto* city = field(d, "CITY");
    ASSERT_TRUE(contact && city);
    EXPECT_EQ(contact->left, city->left);
    EXPECT_LT(contact->top, city->top);    // one under the other, not an error
    // Lets the lines below move up when a contact has nothing to print here.
    EXPECT_TRUE(contact->removeLineIfBlank);
    const auto* balance = field(d, "BALANCE");
    const auto* amount = field(d, "AMOUNT");
    ASSERT_TRUE(balance && amount);
    // The $ format adds @$ and one more digit, so 9999.99 becomes 99999.99. AMOUNT has the same
    // mask and width without the format and serves as the comparison.
    EXPECT_EQ(balance->picture, "@$ 99999.99");
    EXPECT_EQ(amount->picture, "9999.99");
    EXPECT_GT(balance->width, amount->width); // one character wider for the "$"
    EXPECT_GT(balance->left, contact->left);
}

TEST_F(Labels, NoStyleChosenGivesAClearMessage)
{
    add({"CONTACT", "C", "", ""});
    // Two lines instead of seven, so no style can be read and the copy must fail with a text that
    // tells the user what to choose.
    report->m_cReportProp = "Address 3 across\r3\r";
    EXPECT_FALSE(report->CreateTempFRX());
    EXPECT_TRUE(report->m_cErrorMessage.contains("label style")) << report->m_cErrorMessage.toStdString();
}

// Takes labels from sample data to drawn pages. Printing has to fail with a message when no
// printer is there, while preview and direct page output from the same prepared report still work.
TEST_F(Labels, SampleContactsPrintToPreviewAndPngWithoutAPrinter)
{
    sampledb::Options o;
    const sampledb::Installation gm = sampledb::writeInstallation(dir.filePath("gm"), o);
    xb::DataSession& s = xb::currentSession();
    s.use(gm.fullSetDir + "CONTACT1.DBF", "CONTACT1", 0, xb::OpenMode::Shared, true);
    // The select builds the city line under the alias cityline, so that each column added below
    // has a field of the same name in the result.
    const auto r = xb::sql::executeSelect(QStringLiteral(
        "select contact, company, address1, trim(city) + ', ' + trim(state) + '  ' + alltrim(zip) as cityline from CONTACT1 "
        "where not empty(address1) order by company into cursor LABELDATA"));
    // The result becomes the selected work area, which the goTop() calls further down rely on.
    s.select(r.alias);
    add({"CONTACT", "C", "", "", 30});
    add({"COMPANY", "C", "", "", 30});
    add({"ADDRESS1", "C", "", "", 30});
    add({"CITYLINE", "C", "", "", 30});
    report->m_cFontName = "Arial";
    report->m_nFontSize = 9;
    ASSERT_TRUE(report->PrepareReport()) << report->m_cErrorMessage.toStdString();

    // Answers that there is no printer, whatever the machine running the test has.
    TWReportFRX::setPrinterCheck([] { return false; });
    report->m_cOutput = "PRINTER";
    EXPECT_FALSE(report->PrintReport());
    EXPECT_TRUE(report->m_cErrorMessage.contains("printer")) << report->m_cErrorMessage.toStdString();

    // Cleared so that a message seen after the preview belongs to the preview and not to the
    // refused print.
    report->m_cErrorMessage.clear();
    report->m_cOutput = "PREVIEW";
    // Sets the record pointer back to the first label, wherever earlier steps have left it.
    s.areaIfUsed(s.selected())->goTop();
    EXPECT_TRUE(report->PrintReport()) << report->m_cErrorMessage.toStdString();
    ASSERT_TRUE(report->preview());
    EXPECT_GT(report->preview()->pageCount(), 0);

    xb::report::PageCollector pages;
    xb::Bindings names;
    // The detail band calls loReport.OnEntryDetail(). This run goes straight to the report runner,
    // so the name has to be bound here.
    names.bind("loReport", Value(report));
    s.areaIfUsed(s.selected())->goTop();
    const auto res = xb::report::runReportFile(report->m_cTempFRXName, r.alias, pages);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    const QStringList png = twtest::renderPng("label-sheet", {pages.pages.first()}, 60);
    ASSERT_FALSE(png.isEmpty());
}
