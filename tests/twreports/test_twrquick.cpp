// The generated layout of quick reports, over the sample contacts.

#include "twreports/twrfields.h"
#include "twreports/twrquick.h"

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

#include <QLocale>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using xb::Value;
using xb::report::BandKind;

namespace {

// One column as the tests describe it, filled by position in the order name, caption, width,
// group, total, count, type, table, includeAll, mask, format. The defaults give a plain ungrouped
// character column of CONTACT1 without a total, so {"COMPANY", "Company"} is enough. A member
// inserted in the middle would shift the longer initialisers below.
struct Column {
    QString name, caption;
    // Width is in characters. Group is the level counted from 1, and 0 leaves the column out of
    // the groups.
    int width = 20, group = 0;
    // "N" asks for no total, "S" for a sum, "A" for an average and "C" for a count.
    QString total = "N";
    bool count = false;
    QString type = "C";
    QString table = "CONTACT1";
    bool includeAll = false;
    QString mask{}, format{};
};

// Holds one report and its column collection over a sorted cursor of the sample contacts. A test
// adds its columns, then calls make(), which writes the layout and reads it back for checking. The
// layout depends on the cursor selected at that moment, so a test that wants other data must
// select its own cursor before generating.
struct Quick : ::testing::Test {
    QTemporaryDir dir;
    xb::Ref<TWReportQuick> report = xb::create<TWReportQuick>();
    xb::Ref<TWRFieldCollection> columns = xb::create<TWRFieldCollection>();
    // Alias under which the engine opened the contact cursor, needed to run the finished layout
    // over it.
    QString alias;
    void SetUp() override
    {
        sampledb::Options o;
        const sampledb::Installation gm = sampledb::writeInstallation(dir.filePath("gm"), o);
        xb::DataSession& s = xb::currentSession();
        s.use(gm.fullSetDir + "CONTACT1.DBF", "CONTACT1", 0, xb::OpenMode::Shared, true);
        // The sort by city matters: a group breaks where its value changes from one row to the
        // next, so unsorted rows would print the same city several times. Contacts without a city
        // are left out, so there is no blank group.
        const auto r = xb::sql::executeSelect(QStringLiteral(
            "select city, company, contact, phone1 from CONTACT1 where not empty(city) order by city, company "
            "into cursor QUICKDATA"));
        alias = r.alias;
        s.select(r.alias);
        // The collection is still empty here. Columns that a test adds later reach the layout
        // through this same object.
        report->m_oFieldsCollection = Value(columns);
        report->m_cHeader = "Contacts by City";
        report->m_cFooter = "Tarnwell Query";
        report->m_cOutput = "PREVIEW";
        report->m_nOrientation = 1;
    }
    void TearDown() override
    {
        // The report and its columns are released while the cursors are still open. Closing the
        // aliases comes last and keeps them from reaching the next test through the session, which
        // is not part of the fixture.
        report->Release();
        columns->Release();
        xb::currentSession().closeAll();
    }
    // Turns a Column into a report field by setting its properties by name, then files it under
    // TABLE.NAME. That key combines both parts, so one table's column should be added once unless
    // the collection is cleared first.
    void add(const Column& c)
    {
        xb::Ref<TWRField> f = xb::create<TWRField>();
        // Count is read before the field is added, hence the plus one: the first column gets order
        // 1, the second 2.
        const int order = xb::getProperty(columns.get(), u"Count").toInt() + 1;
        xb::setProperty(f.get(), u"cFieldName", Value(c.table + u'.' + c.name));
        xb::setProperty(f.get(), u"lIncludeAllFieldsInGroup", Value(c.includeAll));
        xb::setProperty(f.get(), u"cInputMask", Value(c.mask));
        xb::setProperty(f.get(), u"cFormat", Value(c.format));
        // The cursor name goes in as lower case, yet the tests expect upper case in the layout:
        // "company" comes back as the expression COMPANY.
        xb::setProperty(f.get(), u"cCursorFieldName", Value(c.name.toLower()));
        xb::setProperty(f.get(), u"cCaption", Value(c.caption));
        xb::setProperty(f.get(), u"cFieldType", Value(c.type));
        xb::setProperty(f.get(), u"nWidth", Value(c.width));
        xb::setProperty(f.get(), u"nGroup", Value(c.group));
        xb::setProperty(f.get(), u"cTotalType", Value(c.total));
        xb::setProperty(f.get(), u"lGroupCount", Value(c.count));
        xb::setProperty(f.get(), u"nOrder", Value(order));
        columns->AddItem(Value(f), Value(c.table + u'.' + c.name));
    }
    void contactsByCity()
    {
        add({"CITY", "City", 20, 1, "N", true});
        add({"COMPANY", "Company"});
        add({"CONTACT", "Contact"});
        add({"PHONE1", "Phone"});
    }
    // Reads the layout back from the file just written, so the checks see what a later run will
    // load. It uses EXPECT because a fatal assertion can only stand in a function that returns
    // void; after a failed generation the reading still goes ahead.
    xb::report::ReportDefinition make()
    {
        EXPECT_TRUE(report->CreateTempFRX());
        return xb::report::readDefinition(report->m_cTempFRXName);
    }
    // Collects the expressions of a band's field objects in stored order and skips other kinds of
    // object. A missing band gives an empty list, so a comparison fails with a message instead of
    // dereferencing null. Column headings are found here too, as quoted constants such as
    // "Company" with its quotes.
    static QStringList exprs(const xb::report::Band* b)
    {
        QStringList out;
        if (b)
            for (const auto& o : b->objects)
                if (o.type == xb::report::objtype::Field)
                    out << o.expr;
        return out;
    }
};

} // namespace

// Checks the generated bands one by one, then runs the same file twice: through the report's own
// preview, and directly into a page collector for the picture.
TEST_F(Quick, ContactListGroupedByCityLaysOutItsBands)
{
    contactsByCity();
    const auto d = make();
    EXPECT_TRUE(report->m_cErrorMessage.isEmpty()) << report->m_cErrorMessage.toStdString();
    ASSERT_EQ(d.groupCount(), 1);
    const auto* header = d.band(BandKind::PageHeader);
    const QStringList head = exprs(header);
    EXPECT_TRUE(head.contains("loReport.GetReportHeader()"));
    EXPECT_TRUE(head.contains("\"Company\"") && head.contains("\"Contact\"") && head.contains("\"Phone\""));
    EXPECT_FALSE(head.contains("\"City\"")); // the group column heads its group instead
    EXPECT_EQ(exprs(d.band(BandKind::Detail)), QStringList({"COMPANY", "CONTACT", "PHONE1"}));
    const auto* group = d.band(BandKind::GroupHeader, 1);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->groupExpr, "CITY");
    EXPECT_TRUE(group->reprintHeader);
    EXPECT_TRUE(exprs(group).join(" ").contains("lnGroupCount1"));
    // The footer has a single expression, which joins the group's text and its count; that is why
    // the size is checked before the first element is read.
    const QStringList foot = exprs(d.band(BandKind::GroupFooter, 1));
    ASSERT_EQ(foot.size(), 1);
    EXPECT_TRUE(foot[0].contains("lnGroupCount1")) << foot[0].toStdString();
    EXPECT_TRUE(exprs(d.band(BandKind::Summary)).join(" ").contains("lnCount"));
    EXPECT_EQ(exprs(d.band(BandKind::PageFooter)), QStringList({"loReport.GetReportFooter()"}));
    QStringList vars;
    for (const auto& v : d.variables)
        vars << v.name;
    // Compares the order as well as the names: the group's counter comes before the counter of the
    // whole report.
    EXPECT_EQ(vars, QStringList({"lnGroupCount1", "lnCount"}));

    // Through the runner to the preview and to PNG: look at the first page.
    xb::Bindings names;
    // The layout calls loReport by name, as in loReport.GetReportHeader(), so the name must be
    // bound while the report runs. The binding lives to the end of the test and serves both runs.
    names.bind("loReport", Value(report));
    xb::DataSession& s = xb::currentSession();
    s.areaIfUsed(s.selected())->goTop();
    ASSERT_TRUE(report->PrintReport()) << report->m_cErrorMessage.toStdString();
    EXPECT_GT(report->preview()->pageCount(), 1);
    xb::report::PageCollector pages;
    // PrintReport has just read through the cursor, so it is put back on its first row for the
    // second run.
    s.areaIfUsed(s.selected())->goTop();
    const auto res = xb::report::runReportFile(report->m_cTempFRXName, alias, pages);
    // Fatal on failure, because taking the first and last page of an empty list below is not
    // allowed.
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_FALSE(twtest::renderPng("quick-contacts-by-city", {pages.pages.first(), pages.pages.last()}, 70).isEmpty());
}

// City is a group here but asks for neither a count nor a total. The footer band is still expected
// to exist, only with height 0 and no fields.
TEST_F(Quick, GroupFooterIsEmptyWithoutCountOrTotals)
{
    add({"CITY", "City", 20, 1});
    add({"COMPANY", "Company"});
    const auto d = make();
    EXPECT_EQ(d.band(BandKind::GroupFooter, 1)->height, 0);
    EXPECT_TRUE(exprs(d.band(BandKind::GroupFooter, 1)).isEmpty());
}

// First two columns of 60 characters that do not fit side by side, then one of 200 that cannot fit
// by wrapping either. Only the second case is a matter for a warning.
TEST_F(Quick, ColumnsWiderThanThePaperWrapAndWarnOnlyForPrinterAndPreview)
{
    add({"COMPANY", "Company", 60});
    add({"CONTACT", "Contact", 60});
    add({"PHONE1", "Phone", 20});
    // Fitting is switched off so that the columns keep their 60 characters. Fitted to their values
    // they could shrink enough to share a line, and nothing would wrap. Items are counted from 1.
    xb::setProperty(columns->Item(Value(1)).toObject(), u"lAutoFit", Value(false));
    xb::setProperty(columns->Item(Value(2)).toObject(), u"lAutoFit", Value(false));
    report->m_lSupportAutoFit = false;
    const auto d = make();
    const auto* detail = d.band(BandKind::Detail);
    ASSERT_EQ(detail->objects.size(), 3);
    EXPECT_GT(detail->objects[1].top, detail->objects[0].top); // wrapped onto a second line
    // The wrapped column starts again at the left edge of the first one.
    EXPECT_EQ(detail->objects[1].left, detail->objects[0].left);

    // A single column wider than the paper: a warning for the preview, none for a file.
    columns->Clear();
    add({"COMPANY", "Company", 200});
    for (const auto& [output, warned] : {std::pair{"PREVIEW", true}, std::pair{"PRINTER", true}, std::pair{"FILE", false}}) {
        // Without this the warning of the preceding pass would still be there, and the FILE pass
        // would seem to warn.
        report->m_cErrorMessage.clear();
        report->m_cOutput = output;
        // make() itself expects the generation to succeed, so an oversized column leaves a message
        // but does not stop the layout.
        make();
        EXPECT_EQ(!report->m_cErrorMessage.isEmpty(), warned) << output;
    }
}

TEST_F(Quick, ColumnsAreFittedToTheirValuesOnlyForOutputsThatLayThemOut)
{
    add({"COMPANY", "Company", 60});
    // The laid-out outputs fit the column (in characters of its font) to its
    // widest company; the file writers of the rows read no layout, so the
    // column keeps its width.
    struct Case {
        // The output code and the writer class that goes with it. An empty writer with FILE counts
        // as laid out.
        const char *output, *writer;
        bool fitted;
    };
    for (const Case& c : {Case{"PREVIEW", "", true}, Case{"PRINTER", "", true}, Case{"FILE", "TWROutputPDF", true},
                          Case{"FILE", "TWROutputHTML", true}, Case{"FILE", "", true},
                          Case{"FILE", "TWROutputDelimited", false}, Case{"FILE", "TWROutputText", false},
                          Case{"FILE", "TWROutputExcel", false}, Case{"FILE", "TWROutputTable", false}}) {
        report->m_cOutput = c.output;
        report->m_cOutputClass = c.writer;
        report->m_cOutputLibrary = "TWReports";
        make();
        // The column starts at 60, so a width under 50 shows that it was fitted. The same field
        // object serves all the passes and the fitted cases come first: the delimited writer must
        // therefore get the original 60 back, not the width the previous pass fitted.
        EXPECT_EQ(report->m_nReportFieldWidth < 50, c.fitted)
            << c.output << ' ' << c.writer << ' ' << report->m_nReportFieldWidth;
    }
    // The next generation for a laid-out output fits again.
    report->m_cOutput = "PREVIEW";
    make();
    EXPECT_LT(report->m_nReportFieldWidth, 50);
}

// In a cursor with one row per city, a band around each city would hold a single line. The only
// group therefore becomes an ordinary detail column with its count beside it, and the layout ends
// up with no group at all.
TEST_F(Quick, SummaryReportWithOneGroupPrintsItOnTheDetailLineWithACountColumn)
{
    xb::DataSession& s = xb::currentSession();
    // The alias groupcount is part of the agreement with the layout, which prints and sums the
    // field GROUPCOUNT.
    const auto r = xb::sql::executeSelect(QStringLiteral(
        "select city, count(*) as groupcount from CONTACT1 where not empty(city) group by city order by city "
        "into cursor CITYCOUNTS"));
    s.select(r.alias);
    add({"CITY", "City", 20, 1, "N", true});
    report->m_lSummary = true;
    report->m_cHeader = "Contacts per City";
    const auto d = make();
    EXPECT_EQ(d.groupCount(), 0);
    const auto* detail = d.band(BandKind::Detail);
    ASSERT_EQ(exprs(detail), QStringList({"CITY", "GROUPCOUNT"}));
    EXPECT_EQ(detail->objects[1].align, 1);
    // The count starts to the right of the city's edge, so the two do not overlap.
    EXPECT_GT(detail->objects[1].left, detail->objects[0].left + detail->objects[0].width);
    EXPECT_TRUE(exprs(d.band(BandKind::PageHeader)).contains("\"Count\""));
    EXPECT_TRUE(exprs(d.band(BandKind::Summary)).contains("GROUPCOUNT")); // summed at the end

    xb::Bindings names;
    names.bind("loReport", Value(report));
    s.areaIfUsed(s.selected())->goTop();
    xb::report::PageCollector pages;
    const auto res = xb::report::runReportFile(report->m_cTempFRXName, r.alias, pages);
    ASSERT_TRUE(res.ok) << res.error.toStdString();
    EXPECT_FALSE(twtest::renderPng("quick-summary-by-city", {pages.pages.first()}, 70).isEmpty());
}

// City carries the include-all setting for CONTACT1, so the other columns of that table move from
// the detail line into the group header. A column of another table stays in the detail.
TEST_F(Quick, ColumnsOfAGroupTableThatIncludesAllFieldsPrintInItsHeader)
{
    add({"CITY", "City", 20, 1, "N", true, "C", "CONTACT1", true});
    add({"COMPANY", "Company"});
    add({"CONTACT", "Contact"});
    // The phone is declared under CONTSUPP although the cursor took it from CONTACT1. The layout
    // goes by the table in the field's name, while the value is found through the cursor field
    // name.
    add({"PHONE1", "Phone", 20, 0, "N", false, "C", "CONTSUPP"});
    const auto d = make();
    const auto* group = d.band(BandKind::GroupHeader, 1);
    ASSERT_TRUE(group);
    const QStringList values = exprs(group);
    ASSERT_EQ(values.size(), 6) << values.join(" | ").toStdString(); // a caption and a value per line
    EXPECT_TRUE(values[1].contains("CITY"));
    EXPECT_EQ(values.mid(2), QStringList({"\"Company:\"", "COMPANY", "\"Contact:\"", "CONTACT"}));
    // One line each below the group's own line, plus the blank line of the innermost band.
    EXPECT_EQ(group->objects[2].top, group->objects[3].top);
    // Objects 1, 3 and 5 are the values of City, Company and Contact, each lower than the one
    // before. The index counts every object of the band and not just fields, so a line or box
    // placed ahead of them would shift these checks.
    EXPECT_LT(group->objects[1].top, group->objects[3].top);
    EXPECT_LT(group->objects[3].top, group->objects[5].top);
    // The directive that reads the setting back is on the group's value only.
    const xb::TablePtr layout = xb::Table::open(report->m_cTempFRXName, xb::OpenMode::ReadOnly);
    // Reads the layout as the plain table it is, since the directive sits in the COMMENT column of
    // a record. Records are counted from 1.
    QStringList marked;
    for (int r = 1; r <= layout->recordCount(); ++r)
        if (layout->value(r, u"COMMENT").toString().contains("*:TWREPORTS FIELD INCLUDE ALL"))
            marked << layout->value(r, u"EXPR").toString();
    // Closed here, before the run below opens the same file.
    layout->close();
    ASSERT_EQ(marked.size(), 1);
    EXPECT_TRUE(marked[0].contains("CITY"));
    // Not columns: only the other table's column has a heading and a detail field.
    EXPECT_EQ(exprs(d.band(BandKind::Detail)), QStringList({"PHONE1"}));
    const QStringList head = exprs(d.band(BandKind::PageHeader));
    EXPECT_TRUE(head.contains("\"Phone\""));
    EXPECT_FALSE(head.contains("\"Company\"") || head.contains("\"Contact\""));

    xb::Bindings names;
    names.bind("loReport", Value(report));
    xb::DataSession& s = xb::currentSession();
    s.areaIfUsed(s.selected())->goTop();
    xb::report::PageCollector pages;
    ASSERT_TRUE(xb::report::runReportFile(report->m_cTempFRXName, alias, pages).ok);
    EXPECT_FALSE(twtest::renderPng("quick-include-all", {pages.pages.first()}, 70).isEmpty());
}

// A fitted numeric column is as wide as its widest value as it prints; a
// summed one also holds its total, with a picture made for it.
TEST_F(Quick, FittedNumericColumnsHoldTheirValuesAndTotals)
{
    // The values of one numeric column and its settings, followed by the picture the layout should
    // give it and the widest text it must hold.
    struct Case {
        QList<double> values;
        QString total, mask, format, picture, widest;
    };
    // In the first case 65,100 + 84,900 + 87,500 make 237,500.00, so the picture needs six whole
    // digits and the mask is cut to 999,999.99. In the second the sum is -2, and -5 sets the
    // width. The third keeps its currency sign through the @$ prefix. The last has no total, so
    // its mask stays complete while the width follows 87,500.00 alone.
    const QList<Case> cases = {
        {{65100, 84900, 87500}, "S", "999,999,999.99", "", "999,999.99", "237,500.00"},
        {{-5, 3}, "S", "9999", "", "99", "-5"},
        {{1234.5}, "S", "999,999.99", "$", "@$ 99,999.99", "$1,234.50"},
        {{65100, 84900, 87500}, "N", "999,999,999.99", "", "999,999,999.99", "87,500.00"},
    };
    xb::DataSession& s = xb::currentSession();
    for (const Case& c : cases) {
        // Each case starts with an empty collection and a free alias, as both the column key and
        // the name AMOUNTS are used again.
        columns->Clear();
        s.closeAlias(u"AMOUNTS");
        s.createCursor(QStringLiteral("AMOUNTS"), {xb::FieldDef("AMOUNT", 'N', 14, 2)}, 0);
        xb::WorkArea* a = s.findAlias(u"AMOUNTS");
        for (double v : c.values)
            a->appendValues({Value(v)});
        s.select(a->number());
        // The field names OPMGR as its table while the cursor is AMOUNTS; the value is still
        // found, by its cursor field name.
        add({"AMOUNT", "Amount", 14, 0, c.total, false, "N", "OPMGR", false, c.mask, c.format});
        const auto d = make();
        const auto* detail = d.band(BandKind::Detail);
        ASSERT_EQ(detail->objects.size(), 1);
        EXPECT_EQ(detail->objects[0].picture, c.picture) << c.mask.toStdString();
        // Measured with the report's own font and size, so the result compares directly with the
        // fitted width.
        const double widest = TWReportQuick::textWidth(c.widest, report->m_cFontName, report->m_nFontSize, false);
        // The 0.01 absorbs rounding in the measured widths.
        EXPECT_GE(report->m_nReportFieldWidth + 0.01, widest) << c.widest.toStdString();
        // The column may be at most half a character wider than needed, with 7 as the lowest
        // measure. For a narrow text such as -5 the limit is thus 7.5, because the values alone
        // need not decide how narrow a column gets.
        EXPECT_LT(report->m_nReportFieldWidth, std::max(widest, 7.0) + 0.5) << c.widest.toStdString();
        if (c.total == u"S") {
            const auto* summary = d.band(BandKind::Summary);
            ASSERT_TRUE(summary);
            bool found = false;
            // The summary band holds other fields as well, such as the record count, so the total
            // is searched for and not taken by position.
            for (const auto& o : summary->objects)
                found = found || (o.expr == u"AMOUNT" && o.picture == c.picture);
            EXPECT_TRUE(found) << "the total prints with the same picture";
        }
    }
}

namespace {

// The report laid out over the selected cursor and run to the preview; the
// texts of its pages, in drawing order.
QStringList previewTexts(TWReportQuick* report)
{
    QStringList out;
    // A layout that cannot be made gives an empty list, and so does a failed print below. The
    // callers assert on that and show the report's error message.
    if (!report->CreateTempFRX())
        return out;
    xb::Bindings names;
    names.bind("loReport", Value(report));
    xb::DataSession& s = xb::currentSession();
    s.areaIfUsed(s.selected())->goTop();
    if (report->PrintReport() && report->preview())
        for (int p = 1; p <= report->preview()->pageCount(); ++p)
            for (const auto& it : report->preview()->pageAt(p)->items)
                if (!it.text.isEmpty())
                    out << it.text;
    return out;
}

} // namespace

// Uses rows put in order by hand, so the grouping depends on the comparison of neighbouring values
// and on nothing else.
TEST_F(Quick, GroupsBreakByTheRuleTheRowsWereSortedByAndLongGroupTextsStayWhole)
{
    // The rows came sorted without regard to case: Bonn, BONN and bonn are
    // one group. A group value far wider than its column prints whole in
    // the header and in the footer.
    const QString longCity = QStringLiteral("Ramsholt-on-Tarn by the Long Water");
    twtest::makeCursor("CITIES", {xb::FieldDef("CITY", 'C', 40), xb::FieldDef("COMPANY", 'C', 20)},
                       {{Value("Bonn"), Value("Acme")}, {Value("BONN"), Value("Brick")}, {Value("bonn"), Value("Crane")},
                        {Value(longCity), Value("Dune")}, {Value(longCity), Value("Elm")}});
    xb::DataSession& s = xb::currentSession();
    s.select(QStringLiteral("CITIES"));
    // Eight characters for a city name of 34. Fitting is turned off below, or the column would
    // simply widen and the overlong text would not be tested.
    add({"CITY", "City", 8, 1, "N", true});
    add({"COMPANY", "Company", 20});
    xb::setProperty(columns->Item(Value(1)).toObject(), u"lAutoFit", Value(false));
    const QStringList texts = previewTexts(report.get());
    ASSERT_FALSE(texts.isEmpty()) << report->m_cErrorMessage.toStdString();
    QStringList footers;
    for (const QString& t : texts)
        if (t.startsWith(QStringLiteral("Total for")))
            footers << t;
    // The footer names the value of the group's last row, which is why Bonn, BONN and bonn are
    // totalled as "bonn".
    EXPECT_EQ(footers, QStringList({"Total for bonn: 3 records", "Total for " + longCity + ": 2 records"}))
        << texts.join(" | ").toStdString();
    // Looks for an item that is exactly the city name, which is the one in the header; the footer
    // has the name only inside a longer sentence.
    EXPECT_TRUE(texts.contains(longCity)) << texts.join(" | ").toStdString();
    ASSERT_FALSE(twtest::renderPng("quick-group-break-rule", {*report->preview()->pageAt(1)}, 70).isEmpty());
}

TEST_F(Quick, SummaryTotalsRunOverTheRecordsTheRowsStandFor)
{
    // Eight opportunities of two managers summarised by manager and stage:
    // the average of the report and of each manager is the records'
    // average, the count of a text column and the records printed count
    // records, not summary rows.
    const QList<std::tuple<const char*, const char*, double, const char*>> opportunities = {
        {"ANN", "Lead", 100000, "Acme"}, {"ANN", "Lead", 20000, ""},     {"ANN", "Won", 30500, "Brick"},
        {"ANN", "Won", 12000, "Crane"},  {"ANN", "Won", 9000, "Dune"},   {"BOB", "Lead", 70000, "Elm"},
        {"BOB", "Lost", 80000, "Fir"},   {"BOB", "Lost", 51200, "Gorse"},
    };
    QList<QList<Value>> rows;
    QMap<QString, QPair<double, int>> perManager;
    double sum = 0;
    int named = 0;
    for (const auto& [mgr, stage, amount, company] : opportunities) {
        rows << QList<Value>{Value(mgr), Value(stage), Value(amount),
                             *company ? Value(company) : Value::null(xb::Type::Character)};
        // A manager met for the first time starts at zero for both the amount and the count,
        // because the map creates the missing entry.
        perManager[mgr].first += amount;
        ++perManager[mgr].second;
        sum += amount;
        named += QString::fromLatin1(company).isEmpty() ? 0 : 1;
    }
    // COMPANY is declared nullable because an empty name was stored as null above. SQL's
    // count(company) passes over nulls, so Acme counts but the nameless lead does not: 7 companies
    // in 8 records.
    twtest::makeCursor("OPPS", {xb::FieldDef("MGR", 'C', 8), xb::FieldDef("STAGE", 'C', 10), xb::FieldDef("AMT", 'N', 10, 2),
                                xb::FieldDef("COMPANY", 'C', 20, 0, true)},
                       rows);
    // The summary as the data engine makes it: one row per manager and
    // stage, the count of records in GROUPCOUNT.
    xb::DataSession& s = xb::currentSession();
    // Gives four rows standing for 2, 3, 1 and 2 records. A plain average of the four row averages
    // would be 53,191.67; weighted by groupcount it is 372,700 / 8 = 46,587.50, which is what the
    // report must print.
    const auto r = xb::sql::executeSelect(QStringLiteral(
        "select mgr, stage, avg(amt) as amt, count(company) as company, count(*) as groupcount "
        "from OPPS group by mgr, stage order by mgr, stage into cursor OPSUM"));
    s.select(r.alias);
    add({"MGR", "Manager", 8, 1, "N", true, "C", "OPMGR"});
    // With two groups the outer one, the manager, keeps its own bands and so has a footer to
    // check.
    add({"STAGE", "Stage", 10, 2, "N", false, "C", "OPMGR"});
    add({"AMT", "Amount", 14, 0, "A", false, "N", "OPMGR", false, "999,999.99"});
    // The column is declared as text although the cursor now holds a number in it, the count per
    // row. Its total adds these up: 1 + 3 + 1 + 2 = 7.
    add({"COMPANY", "Companies", 10, 0, "C", false, "C", "OPMGR"});
    report->m_lSummary = true;
    const QStringList texts = previewTexts(report.get());
    ASSERT_FALSE(texts.isEmpty()) << report->m_cErrorMessage.toStdString();
    const QString all = texts.join(" | ");
    // A fixed locale gives the commas and the decimal point that the mask 999,999.99 prints,
    // whatever the machine's settings.
    const QLocale en(QLocale::English);
    EXPECT_TRUE(texts.contains(en.toString(sum / opportunities.size(), 'f', 2))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("%1 records printed").arg(opportunities.size()))) << all.toStdString();
    // Must match a whole printed item, so a 7 inside another number does not satisfy it.
    EXPECT_TRUE(texts.contains(QString::number(named))) << all.toStdString();
    for (auto it = perManager.cbegin(); it != perManager.cend(); ++it) {
        EXPECT_TRUE(all.contains(QStringLiteral("Total for %1: %2 records").arg(it.key()).arg(it.value().second)))
            << it.key().toStdString() << ": " << all.toStdString();
        // ANN has 171,500 / 5 = 34,300.00 and BOB 201,200 / 3 = 67,066.67.
        EXPECT_TRUE(texts.contains(en.toString(it.value().first / it.value().second, 'f', 2))) << it.key().toStdString();
    }
    ASSERT_FALSE(twtest::renderPng("quick-summary-totals", {*report->preview()->pageAt(1)}, 70).isEmpty());
}

TEST_F(Quick, LargeCountsPrintWholeInTheGroupFootersAndTheRecordCount)
{
    // Summary rows standing for more records than four or five digits
    // hold: the counts print in full, never as a row of asterisks.
    twtest::makeCursor("BIGSUM", {xb::FieldDef("MGR", 'C', 8), xb::FieldDef("STAGE", 'C', 10), xb::FieldDef("GROUPCOUNT", 'N', 10)},
                       {{Value("ANN"), Value("Lead"), Value(12000)},
                        {Value("ANN"), Value("Won"), Value(500)},
                        {Value("BOB"), Value("Lost"), Value(111000)},
                        {Value("CID"), Value("Won"), Value(1)}});
    xb::currentSession().select(u"BIGSUM");
    add({"MGR", "Manager", 8, 1, "N", true, "C", "OPMGR"});
    add({"STAGE", "Stage", 10, 2, "N", false, "C", "OPMGR"});
    report->m_lSummary = true;
    const QStringList texts = previewTexts(report.get());
    ASSERT_FALSE(texts.isEmpty()) << report->m_cErrorMessage.toStdString();
    const QString all = texts.join(" | ");
    // The counts are sums of GROUPCOUNT: 12,000 + 500 for ANN, and 123,501 over all four rows. CID
    // stands for a single record and checks the singular wording.
    for (const char* expected : {"Total for ANN: 12,500 records", "Total for BOB: 111,000 records", "Total for CID: 1 record",
                                 "123,501 records printed"})
        EXPECT_TRUE(all.contains(QLatin1String(expected))) << expected << ": " << all.toStdString();
    // A number too wide for its picture prints as asterisks, so a single one anywhere means that a
    // field was too narrow.
    EXPECT_FALSE(all.contains(u'*')) << all.toStdString();
}
