// The runner's golden pages: a grouped list with totals and page numbers, a
// label sheet and stretching memo text, compared as drawing items, drawn to
// PNG and written to PDF (read back with pdftotext).

#include "platform/report/definition.h"
#include "platform/report/fonts.h"
#include "platform/report/output.h"
#include "platform/report/runner.h"
#include "tests/platform/report/layoutbuilder.h"
#include "tests/platform/report/reportsupport.h"

#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace xb;
using namespace xb::report;
using twtest::Cols;
using twtest::LayoutBuilder;

namespace {

// Runs good layouts over small cursors and compares the pages with positions and totals worked out
// by hand, then with golden dumps. Each test fills a cursor, writes a layout into the fixture's
// temporary folder and runs it by path and alias; the cursor must be open before the run. The
// resulting items are searched by exact text through texts and findText. SaleRow is the plain copy
// of the sales data from which both the cursor and the expected sums are made. Lengths are in
// 1/10000 inch on letter paper, 85000 by 110000, unless a layout says otherwise.
struct SaleRow {
    QString region, city, name;
    double amount;
};

// Builds the same 70 rows on each call, already in region and city order. The group bands break
// where their expression changes from one record to the next, so rows out of order would give
// extra groups.
QList<SaleRow> salesRows()
{
    QList<SaleRow> rows;
    const QStringList regions{"East", "North", "West"};
    const QList<QStringList> cities{{"Boston", "Hartford"}, {"Albany", "Buffalo", "Syracuse"}, {"Denver", "Tucson"}};
    // n numbers the customers across all cities and also moves the inner loop's bound, which is
    // worked out again on every pass. For Boston, i = 9 is still below 9 + 9 % 5 = 13, but i = 10
    // is not below 9 + 10 % 5 = 9. Each city thus starts at a multiple of ten and gets ten rows:
    // 20 for East, 30 for North, 20 for West. Amounts end in quarters, which a double holds
    // exactly, so sums can be compared as text.
    int n = 0;
    for (int r = 0; r < regions.size(); ++r)
        for (const QString& city : cities[r])
            for (int i = 0; i < 9 + (n % 5); ++i, ++n)
                rows << SaleRow{regions[r], city, QStringLiteral("Customer %1 of %2").arg(n + 1, 3, 10, QChar(u'0')).arg(city),
                                100 + (n * 37) % 900 + (n % 4) * 0.25};
    return rows;
}

// Loads the rows into a cursor named SALES. The values in each row must keep the order of the
// field list, since they are appended by position.
void makeSales()
{
    QList<QList<Value>> rows;
    for (const SaleRow& r : salesRows())
        rows << QList<Value>{Value(r.region), Value(r.city), Value(r.name), Value(r.amount)};
    twtest::makeCursor(QStringLiteral("SALES"),
                       {FieldDef("REGION", 'C', 10), FieldDef("CITY", 'C', 12), FieldDef("NAME", 'C', 30),
                        FieldDef("AMOUNT", 'N', 10, 2)},
                       rows);
}

// Column sets shared by the layouts and extended with + where an object needs more. Offset 1 puts
// a field's text on its right edge; the picture value carries its own double quotes inside the
// string.
const Cols bold{{"fontstyle", 1}};
const Cols right{{"offset", 1}};
const Cols money{{"offset", 1}, {"picture", "\"999,999.99\""}};

// Title, page header, two group levels, detail, footers with sums, a page
// footer with "Page n of m" and a summary with the grand total.
void writeListLayout(const QString& path)
{
    // Objects are placed by top, left, width and height, with top counted from the start of their
    // band. Band codes are 0 title, 1 page header, 3 group header, 4 detail, 5 group footer, 7
    // page footer and 8 summary.
    LayoutBuilder b;
    const int title = b.band(0, 3600);
    b.text(title, 0, 0, 40000, 2800, "Sales by region and city", Cols{{"fontsize", 16}, {"fontstyle", 1}});
    const int ph = b.band(1, 2600);
    b.text(ph, 0, 4000, 20000, 1800, "Customer", bold);
    // The caption ends at 40000 + 10000 = 50000, the same right edge as the amounts at 38000 +
    // 12000.
    b.text(ph, 0, 40000, 10000, 1800, "Amount", Cols{{"fontstyle", 1}, {"picture", "\"@J\""}});
    b.line(ph, 2000, 0, 50000, 104);
    const int g1 = b.band(3, 2200, Cols{{"expr", "REGION"}});
    b.field(g1, 200, 0, 30000, 1800, "'Region: ' + REGION", bold);
    const int g2 = b.band(3, 2000, Cols{{"expr", "CITY"}});
    b.field(g2, 100, 2000, 30000, 1800, "CITY", Cols{{"fontstyle", 2}});
    const int det = b.band(4, 1800);
    b.field(det, 0, 4000, 30000, 1800, "NAME");
    b.field(det, 0, 38000, 12000, 1800, "AMOUNT", money);
    // Footers come inner group first, the reverse of the headers: the city closes before its
    // region.
    const int f2 = b.band(5, 2200, Cols{{"expr", "CITY"}});
    b.field(f2, 0, 4000, 30000, 1800, "'Total ' + TRIM(CITY)", Cols{{"fontstyle", 2}});
    // Total type 2 sums the field. The reset code decides where the sum starts again: 7 at the
    // second group (city), 6 at the first (region), 1 at the end of the report.
    b.field(f2, 0, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 7}, {"fontstyle", 2}});
    const int f1 = b.band(5, 2800, Cols{{"expr", "REGION"}});
    b.line(f1, 100, 38000, 12000, 104);
    b.field(f1, 400, 0, 30000, 1800, "'Total ' + TRIM(REGION)", bold);
    b.field(f1, 400, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 6}, {"fontstyle", 1}});
    const int pf = b.band(7, 2400);
    b.line(pf, 0, 0, 50000, 104);
    // _PAGETOTAL is not known until the last page is laid out, yet page 1 has to show it.
    b.field(pf, 500, 0, 50000, 1800, "'Page ' + LTRIM(STR(_PAGENO)) + ' of ' + LTRIM(STR(_PAGETOTAL))",
            Cols{{"offset", 2}});
    const int sum = b.band(8, 3000);
    b.field(sum, 600, 0, 30000, 1800, "'Grand total (' + LTRIM(STR(nCount)) + ' customers)'", bold);
    b.field(sum, 600, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 1}, {"fontstyle", 1}});
    // Counts the records (total type 1) over the whole report, starting from 0; the summary prints
    // it as 70.
    b.variable("nCount", "NAME", 1, 1, "0");
    b.save(path);
}

// The text items in page order, without lines, frames and pictures. Tests rely on that order to
// find an amount right after its label.
QStringList texts(const Page& p)
{
    QStringList out;
    for (const DrawItem& it : p.items)
        if (it.kind == DrawItem::Text)
            out << it.text;
    return out;
}

// Returns the first item whose whole text matches, or null. The pointer leads into the page's own
// list, so it is good only until that page is changed or replaced.
const DrawItem* findText(const Page& p, const QString& text)
{
    for (const DrawItem& it : p.items)
        if (it.kind == DrawItem::Text && it.text == text)
            return &it;
    return nullptr;
}


// Each test gets a fresh folder that is deleted with the fixture. PNG files go to the build folder
// instead and stay there to be looked at.
class RunnerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file(const QString& name) const { return dir.filePath(name); }
};

TEST(ImageDpi, StoredAsNearestWholeDotsPerMetre)
{
    // Dots per metre are dpi / 0.0254. For 72 dpi that is 2834.65 and for 96 dpi 3779.53, so
    // cutting off the fraction instead of rounding would give 2834 and 3779.
    const struct {
        double dpi;
        int dots;
    } cases[] = {{72, 2835}, {96, 3780}, {100, 3937}, {300, 11811}, {720, 28346}};
    for (const auto& c : cases) {
        QImage image(1, 1, QImage::Format_RGB32);
        setImageDpi(image, c.dpi);
        EXPECT_EQ(image.dotsPerMeterX(), c.dots) << c.dpi;
        EXPECT_EQ(image.dotsPerMeterY(), c.dots) << c.dpi;
    }
}

TEST_F(RunnerTest, GroupedListWithTotalsAndPageNumbers)
{
    makeSales();
    writeListLayout(file("list.frx"));
    PageCollector pages;
    const RunResult r = runReportFile(file("list.frx"), "SALES", pages);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const QList<SaleRow> rows = salesRows();
    EXPECT_EQ(r.records, rows.size());
    // Stops here with a single page, because the checks below read the second one.
    ASSERT_GE(pages.pages.size(), 2);
    EXPECT_EQ(r.pages, pages.pages.size());
    const QStringList png = twtest::renderPng("list", pages.pages);
    EXPECT_EQ(png.size(), pages.pages.size());
    // A mismatch ends the helper but not the test, so the checks that follow still report what
    // went wrong.
    twtest::expectGolden("list", twtest::dumpPages(pages.pages));
    // The images carry the resolution they were drawn at.
    ASSERT_FALSE(png.isEmpty());
    const QImage drawn(png.first());
    // renderPng draws at 100 dpi unless told otherwise, and 100 / 0.0254 rounds to 3937.
    EXPECT_EQ(drawn.dotsPerMeterX(), 3937);
    EXPECT_EQ(drawn.dotsPerMeterY(), 3937);

    // Every customer is printed once, none lost at a page break.
    int customers = 0;
    for (const Page& p : pages.pages)
        for (const QString& t : texts(p))
            customers += t.startsWith(QLatin1String("Customer ")) && t.contains(QLatin1String(" of "));
    EXPECT_EQ(customers, rows.size());

    // City, region and grand totals.
    QMap<QString, double> city, region;
    double grand = 0;
    for (const SaleRow& s : rows) {
        city[s.city] += s.amount;
        region[s.region] += s.amount;
        grand += s.amount;
    }
    QStringList all;
    for (const Page& p : pages.pages)
        all += texts(p);
    // Formats like the amounts' picture, whatever the machine's locale: 2668.25 becomes
    // "2,668.25". The comparison also needs the printed text to have no leading blanks.
    auto shown = [](double d) { return QLocale(QLocale::English).toString(d, 'f', 2); };
    for (auto it = city.begin(); it != city.end(); ++it) {
        // City and region names don't overlap, so the label is unique. Its amount is the next
        // text, because the footer's label field is written just before its amount field.
        const qsizetype at = all.indexOf("Total " + it.key());
        ASSERT_GE(at, 0) << it.key().toStdString();
        EXPECT_EQ(all.value(at + 1), shown(it.value())) << it.key().toStdString();
    }
    for (auto it = region.begin(); it != region.end(); ++it) {
        const qsizetype at = all.indexOf("Total " + it.key());
        ASSERT_GE(at, 0);
        EXPECT_EQ(all.value(at + 1), shown(it.value())) << it.key().toStdString();
    }
    EXPECT_TRUE(all.contains(QStringLiteral("Grand total (%1 customers)").arg(rows.size())));
    EXPECT_TRUE(all.contains(shown(grand)));

    // Page numbers with the page total, centred in the footer.
    const int n = int(pages.pages.size());
    for (int i = 0; i < n; ++i) {
        // The summary's page is included: every page has to carry its number and the same total.
        const DrawItem* foot = findText(pages.pages[i], QStringLiteral("Page %1 of %2").arg(i + 1).arg(n));
        ASSERT_NE(foot, nullptr) << "page " << i + 1;
        // The field spans the 50000 wide body, so its middle lies 25000 right of the 2500 margin.
        EXPECT_NEAR(foot->rect.center().x(), 2500 + 25000, 2);
        // The footer band ends at the bottom margin and the field sits 500 below its top: 105600.
        EXPECT_NEAR(foot->rect.top(), 110000 - 2500 - 2400 + 500, 1);
    }

    // The title only on page 1, the column captions on every page, above the body.
    EXPECT_NE(findText(pages.pages[0], "Sales by region and city"), nullptr);
    EXPECT_EQ(findText(pages.pages[1], "Sales by region and city"), nullptr);
    const DrawItem* caption = findText(pages.pages[1], "Customer");
    EXPECT_NE(caption, nullptr);
    if (caption) {
        // Page 2 has no title, so the page header starts right at the top margin.
        EXPECT_NEAR(caption->rect.top(), 2500, 1);
    }
    // Amounts right-aligned on one edge; detail lines one band apart.
    const Page& p1 = pages.pages[0];
    QList<double> tops;
    for (const DrawItem& it : p1.items)
        if (it.kind == DrawItem::Text && it.text.startsWith(QLatin1String("Customer 0"))) {
            tops << it.rect.top();
            EXPECT_NEAR(it.rect.left(), 2500 + 4000, 1);
        }
    ASSERT_GE(tops.size(), 5);
    // The first two customers are both from Boston, so no group band comes between them and the
    // gap is one detail band.
    EXPECT_NEAR(tops[1] - tops[0], 1800, 1);
    const DrawItem* amount = findText(p1, shown(rows[0].amount));
    ASSERT_NE(amount, nullptr);
    EXPECT_NEAR(amount->rect.right(), 2500 + 38000 + 12000, 1);
    // Nothing on a page reaches into the page footer or beyond the paper.
    for (const Page& p : pages.pages)
        for (const DrawItem& it : p.items) {
            // One unit of slack allows for rounding at the right margin, 82500.
            EXPECT_LE(it.rect.right(), 85000 - 2500 + 1);
            if (it.kind == DrawItem::Text && !it.text.startsWith(QLatin1String("Page "))) {
                // The footer starts at 105100. Its own text is left out by its "Page " prefix, and
                // lines aren't checked because the footer's rule belongs there.
                EXPECT_LE(it.rect.bottom(), 110000 - 2500 - 2400 + 1) << it.text.toStdString();
            }
        }


    // The same report as PDF: the text and the page count read back.
    PdfOutput pdf(file("list.pdf"), "Sales");
    // Runs over the cursor that the first run has already read to its end, so the runner has to
    // start again from the first record to give the same pages.
    const RunResult rp = runReportFile(file("list.frx"), "SALES", pdf);
    ASSERT_TRUE(rp.ok) << rp.error.toStdString();
    EXPECT_EQ(twtest::pdfPages(file("list.pdf")), n);
    const QString first = twtest::pdfText(file("list.pdf"), 1);
    EXPECT_TRUE(first.contains("Sales by region and city")) << first.toStdString();
    EXPECT_TRUE(first.contains("Region: East"));
    EXPECT_TRUE(first.contains(QStringLiteral("Page 1 of %1").arg(n)));
    const QString last = twtest::pdfText(file("list.pdf"), n);
    // The grand total is in the summary, so finding it on page n shows the PDF ends where the
    // collected pages do.
    EXPECT_TRUE(last.contains(shown(grand))) << last.toStdString();
}

TEST_F(RunnerTest, LabelSheetAcrossThenDown)
{
    // Every third person has no street: 11 of the 35, 10 of them among the first 30.
    QList<QList<Value>> rows;
    for (int i = 1; i <= 35; ++i)
        rows << QList<Value>{Value(QStringLiteral("Person %1").arg(i)),
                             Value(i % 3 == 0 ? QString() : QStringLiteral("%1 Main Street").arg(i)),
                             Value(QStringLiteral("Springfield %1").arg(1000 + i))};
    twtest::makeCursor("PEOPLE", {FieldDef("NAME", 'C', 30), FieldDef("STREET", 'C', 30), FieldDef("CITY", 'C', 30)},
                       rows);
    // Three labels across, 1 inch high, from the paper's edge.
    LayoutBuilder b(1, "Arial", 10,
                    Cols{{"vpos", 3}, {"hpos", 1875}, {"width", 26250}, {"height", 1250}, {"top", true}, {"bottom", true}});
    b.band(1, 5000);
    const int det = b.band(4, 10000);
    // With this flag an empty line gives up its height and what is below it moves up.
    const Cols blankCloses{{"norepeat", true}};
    b.field(det, 1500, 1000, 24000, 1700, "TRIM(NAME)", Cols{{"fontstyle", 1}});
    b.field(det, 3200, 1000, 24000, 1700, "TRIM(STREET)", blankCloses);
    b.field(det, 4900, 1000, 24000, 1700, "TRIM(CITY)", blankCloses);
    b.band(7, 0);
    b.save(file("labels.lbx"));

    PageCollector pages;
    const RunResult r = runReportFile(file("labels.lbx"), "PEOPLE", pages);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // 10 rows of 3 labels fit below the 1/2 inch top margin of an 11 inch sheet.
    ASSERT_EQ(pages.pages.size(), 2);
    // Three lines for each of 30 labels, less the 10 blank streets, which must not leave empty
    // text items: 80.
    EXPECT_EQ(texts(pages.pages[0]).count(), 30 * 3 - 10);
    for (int i : {1, 2, 3, 4, 29, 30}) {
        const DrawItem* name = findText(pages.pages[0], QStringLiteral("Person %1").arg(i));
        ASSERT_NE(name, nullptr) << i;
        // Numbers run across first: label 4 is column 0, row 1, at left 2875 and top 16500.
        const int col = (i - 1) % 3, row = (i - 1) / 3;
        EXPECT_NEAR(name->rect.left(), 1875 + col * 27500 + 1000, 1) << i;
        EXPECT_NEAR(name->rect.top(), 5000 + row * 10000 + 1500, 1) << i;
    }
    // A blank street closes up: the city moves onto the street's line.
    const DrawItem* closed = findText(pages.pages[0], "Springfield 1003");
    const DrawItem* open = findText(pages.pages[0], "Springfield 1004");
    ASSERT_TRUE(closed && open);
    // Label 3 is in row 0 and its city stands at 8200, where the street would have been. Label 4
    // in row 1 keeps its street, so its city stays two lines of 1700 below the name, at 19900.
    EXPECT_NEAR(closed->rect.top() - (5000 + 1500 + 1700), 0, 1);
    EXPECT_NEAR(open->rect.top() - (5000 + 10000 + 1500 + 3400), 0, 1);
    EXPECT_NE(findText(pages.pages[1], "Person 35"), nullptr);

    twtest::expectGolden("labels", twtest::dumpPages(pages.pages));
    twtest::renderPng("labels", pages.pages);
}

// Group options over the sales rows: each case's layout and what its pages show.
TEST_F(RunnerTest, GroupBreaksRepeatsAndColumns)
{
    makeSales();
    // Writes g.frx anew, runs it and returns the pages, so the file on disk is that of the latest
    // call. The run is checked with EXPECT_TRUE because a fatal assertion can't be used in a
    // function that returns a value.
    auto layout = [&](const Cols& group, const Cols& detailName, const Cols& header = {}) {
        LayoutBuilder b(1, "Arial", 10, header);
        const int g = b.band(3, 2000, Cols{{"expr", "REGION"}} + group);
        b.field(g, 0, 0, 20000, 1800, "'Region ' + TRIM(REGION)");
        const int d = b.band(4, 1800);
        b.field(d, 0, 0, 9000, 1800, "REGION", detailName);
        // Twelve characters cut "Customer 001 of Boston" to "Customer 001", the exact text looked
        // up below.
        b.field(d, 0, 10000, 15000, 1800, "LEFT(NAME, 12)");
        b.band(5, 0, Cols{{"expr", "REGION"}});
        const int pf = b.band(7, 2000);
        b.field(pf, 0, 0, 10000, 1800, "'p' + LTRIM(STR(_PAGENO))");
        b.save(file("g.frx"));
        PageCollector pages;
        const RunResult r = runReportFile(file("g.frx"), "SALES", pages);
        EXPECT_TRUE(r.ok) << r.error.toStdString();
        return pages.pages;
    };
    auto firstText = [](const Page& p, const QString& prefix) -> const DrawItem* {
        for (const DrawItem& it : p.items)
            if (it.kind == DrawItem::Text && it.text.startsWith(prefix))
                return &it;
        return nullptr;
    };
    // A new page for each region, and the page number starts again with it.
    QList<Page> pages = layout(Cols{{"pagebreak", true}, {"resetpage", true}}, {});
    QStringList starts, numbers;
    for (const Page& p : pages) {
        const DrawItem* h = firstText(p, "Region ");
        // A header counts only near the top margin at 2500; one further down the page would show
        // up as "-" and fail the comparison.
        starts << (h && h->rect.top() < 3000 ? h->text : QString("-"));
        numbers << firstText(p, "p")->text;
    }
    EXPECT_EQ(starts, QStringList({"Region East", "Region North", "Region West"}));
    EXPECT_EQ(numbers, QStringList({"p1", "p1", "p1"}));
    // The region's header again at the top of a page where the region goes on,
    // and its name in the detail only when it changes or heads a page.
    pages = layout(Cols{{"norepeat", true}}, Cols{{"supvalchng", true}, {"suprpcol", 3}});
    ASSERT_GE(pages.size(), 2);
    const DrawItem* again = firstText(pages[1], "Region ");
    ASSERT_NE(again, nullptr);
    EXPECT_NEAR(again->rect.top(), 2500, 1);
    for (const Page& p : pages) {
        const int shown = int(std::count_if(p.items.begin(), p.items.end(), [](const DrawItem& it) {
            return it.kind == DrawItem::Text && (it.text == "East" || it.text == "North" || it.text == "West");
        }));
        EXPECT_GE(shown, 1);
        // Without suppression page 1 would print a region name on each detail line instead of once
        // for each region.
        EXPECT_LE(shown, 3);
    }
    // Totals only: the group bands without the detail lines.
    {
        PageCollector totals;
        RunOptions o;
        o.summaryOnly = true;
        // Uses the g.frx saved by the call just above. Only three header bands of 2000 are left,
        // so everything fits on one page.
        ASSERT_TRUE(runReportFile(file("g.frx"), "SALES", totals, o).ok);
        ASSERT_EQ(totals.pages.size(), 1);
        EXPECT_EQ(texts(totals.pages[0]), QStringList({"Region East", "Region North", "Region West", "p1"}));
    }
    // Two columns printed down the page, then across.
    pages = layout({}, {}, Cols{{"vpos", 2}, {"width", 38000}, {"height", 2000}});
    ASSERT_EQ(pages.size(), 1);
    const DrawItem* first = findText(pages[0], "Customer 001");
    const DrawItem* last = findText(pages[0], "Customer 070");
    ASSERT_TRUE(first && last);
    EXPECT_NEAR(first->rect.left(), 2500 + 10000, 1);
    EXPECT_NEAR(last->rect.left(), 2500 + 40000 + 10000, 1);
    EXPECT_LT(last->rect.top(), 110000 / 2);
}

// The printer path: the layout's paper code becomes the printer's page size
// (A4 here), landscape when the layout says so.
TEST_F(RunnerTest, PrinterTakesThePaperOfTheLayout)
{
    makeSales();
    for (const bool landscape : {false, true}) {
        // Paper code 9 is A4, and ORIENTATION=1 in the header's expr column asks for landscape.
        LayoutBuilder b(9, "Arial", 10, Cols{{"expr", landscape ? "ORIENTATION=1\r\nPAPERSIZE=9" : "PAPERSIZE=9"}});
        const int d = b.band(4, 1800);
        b.field(d, 0, 0, 30000, 1800, "NAME");
        b.save(file("a4.frx"));
        QPrinter printer(QPrinter::HighResolution);
        // Printing into a PDF file takes the same path through QPrinter without needing a real
        // printer.
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(file("printed.pdf"));
        PrinterOutput out(printer, 9);
        const RunResult r = runReportFile(file("a4.frx"), "SALES", out);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A4);
        EXPECT_EQ(printer.pageLayout().orientation(), landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        // The file is read while printer and out still exist, so the run itself has to finish the
        // document before it returns.
        EXPECT_EQ(twtest::pdfPages(file("printed.pdf")), r.pages);
        EXPECT_TRUE(twtest::pdfText(file("printed.pdf"), 1).contains("Customer 001 of Boston"));
    }
}

// Numbered words, "word1 word2 ...", so that a lost, doubled or misplaced word shows up when the
// printed text is compared.
QString longMemo(int words)
{
    QStringList w;
    for (int i = 1; i <= words; ++i)
        w << QStringLiteral("word%1").arg(i);
    return w.join(u' ');
}

TEST_F(RunnerTest, StretchingMemoPushesFloatingObjectsAndSplitsAcrossPages)
{
    // The records cover a memo that fits its field, one that stretches on the page, one that runs
    // over a page break, and one after it.
    twtest::makeCursor("NOTES", {FieldDef("NAME", 'C', 20), FieldDef("NOTES", 'M', 4)},
                       {{Value(QStringLiteral("Short")), Value(QStringLiteral("One line of notes."))},
                        {Value(QStringLiteral("Medium")), Value(longMemo(60))},
                        {Value(QStringLiteral("Long")), Value(longMemo(1400))},
                        {Value(QStringLiteral("After")), Value(QStringLiteral("Last notes."))}});
    LayoutBuilder b(1, "Times New Roman", 11);
    const int ph = b.band(1, 2200);
    b.text(ph, 0, 0, 10000, 1800, "Name", bold);
    b.text(ph, 0, 12000, 30000, 1800, "Notes", bold);
    const int det = b.band(4, 4000);
    b.field(det, 200, 0, 10000, 1800, "NAME", Cols{{"fontface", "Times New Roman"}, {"fontsize", 11}});
    b.field(det, 200, 12000, 30000, 1800, "NOTES",
            Cols{{"stretch", true}, {"fontface", "Times New Roman"}, {"fontsize", 11}});
    // Placed at 2200, which is 200 below the memo field's end at 200 + 1800. Floating keeps that
    // gap when the memo grows.
    b.field(det, 2200, 12000, 30000, 1800, "'-- end of ' + TRIM(NAME) + ' --'",
            Cols{{"float", true}, {"top", false}, {"fontface", "Times New Roman"}, {"fontsize", 11},
                 {"fontstyle", 2}});
    b.line(det, 3800, 0, 50000, 104, Cols{{"float", true}, {"top", false}});
    const int pf = b.band(7, 2000);
    b.field(pf, 200, 0, 50000, 1800, "'Page ' + LTRIM(STR(_PAGENO))", Cols{{"offset", 2}});
    b.save(file("memo.frx"));

    PageCollector pages;
    const RunResult r = runReportFile(file("memo.frx"), "NOTES", pages);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    ASSERT_GE(pages.pages.size(), 2);
    // Every word of every memo is printed once, in order, within the body.
    const double bottom = 110000 - 2500 - 2000;
    QStringList words;
    for (const Page& p : pages.pages)
        for (const DrawItem& it : p.items)
            if (it.kind == DrawItem::Text && it.text.startsWith(QLatin1String("word"))) {
                // Splitting at each blank also checks the line ends: a stray blank in an item
                // would add an empty word and break the comparison.
                words += it.text.split(u' ');
                EXPECT_LE(it.rect.bottom(), bottom + 1);
                EXPECT_LE(it.rect.right(), 2500 + 12000 + 30000 + 1);
            }
    QStringList expected = longMemo(60).split(u' ') + longMemo(1400).split(u' ');
    EXPECT_EQ(words, expected);
    // The floating line below a memo follows its last line.
    const Page& p1 = pages.pages[0];
    const DrawItem* end = findText(p1, "-- end of Medium --");
    ASSERT_NE(end, nullptr);
    double lastMedium = 0;
    for (const DrawItem& it : p1.items)
        if (it.kind == DrawItem::Text && it.text.split(u' ').contains(QLatin1String("word60"))) {
            lastMedium = it.rect.bottom();
            break;
        }
    EXPECT_GT(lastMedium, 0);
    EXPECT_NEAR(end->rect.top(), lastMedium + 200, 30);
    // The long memo ends on a later page, followed by its end line and the next record.
    const Page& lastPage = pages.pages.last();
    EXPECT_NE(findText(lastPage, "-- end of Long --"), nullptr);
    EXPECT_NE(findText(lastPage, "After"), nullptr);

    twtest::expectGolden("memo", twtest::dumpPages(pages.pages));
    twtest::renderPng("memo", pages.pages);
}

} // namespace

namespace {

// The title on its own page, a value printed again where its band overflows
// onto the next page, and a summary page with the page header but without
// the page footer.
TEST_F(RunnerTest, TitlePageOverflowRepeatsAndSummaryPage)
{
    // Two records for Ames in a row: the second would leave out the repeated name, and its 900
    // words run over a page break.
    twtest::makeCursor("NOTES", {FieldDef("NAME", 'C', 20), FieldDef("NOTES", 'M', 4)},
                       {{Value(QStringLiteral("Ames")), Value(QStringLiteral("First call."))},
                        {Value(QStringLiteral("Ames")), Value(longMemo(900))},
                        {Value(QStringLiteral("Baker")), Value(QStringLiteral("Last call."))}});
    LayoutBuilder b;
    // The page break flag gives the title a page to itself, without page header or footer.
    const int title = b.band(0, 3000, Cols{{"pagebreak", true}});
    b.text(title, 0, 0, 40000, 2800, "Customer notes", Cols{{"fontsize", 16}, {"fontstyle", 1}});
    const int ph = b.band(1, 2200);
    b.text(ph, 0, 0, 10000, 1800, "Name", bold);
    const int det = b.band(4, 2000);
    // The first flag prints the name only when it changes, the second prints it again when the
    // band goes on to another page.
    b.field(det, 100, 0, 10000, 1800, "NAME", Cols{{"supvalchng", true}, {"supovflow", true}});
    b.field(det, 100, 12000, 30000, 1800, "NOTES", Cols{{"stretch", true}});
    const int pf = b.band(7, 2000);
    b.field(pf, 200, 0, 50000, 1800, "'Page ' + LTRIM(STR(_PAGENO))", Cols{{"offset", 2}});
    // The summary goes to its own page with the page header turned on and the page footer turned
    // off.
    const int sum = b.band(8, 2000, Cols{{"pagebreak", true}, {"ejectbefor", true}, {"ejectafter", false}});
    b.text(sum, 100, 0, 30000, 1800, "End of notes", bold);
    b.save(file("flags.frx"));

    PageCollector pages;
    const RunResult r = runReportFile(file("flags.frx"), "NOTES", pages);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    // Title, start of the memo, at least one continuation, and summary.
    ASSERT_GE(pages.pages.size(), 4);
    EXPECT_EQ(texts(pages.pages.first()), QStringList{"Customer notes"});
    for (qsizetype i = 1; i < pages.pages.size(); ++i) {
        const Page& p = pages.pages[i];
        EXPECT_NE(findText(p, "Name"), nullptr) << "page header on page " << p.index;
        const bool last = i == pages.pages.size() - 1;
        // Both sides are yes or no: the footer must be there on each page but the last and missing
        // on that one. It is looked up by p.number, the printed number, which need not equal
        // p.index.
        EXPECT_EQ(findText(p, QStringLiteral("Page %1").arg(p.number)) != nullptr, !last) << "page " << p.index;
        EXPECT_EQ(findText(p, "Customer notes"), nullptr);
    }
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(texts(pages.pages.last()), (QStringList{"Name", "End of notes"}));
    // The repeated name is left out where the long memo starts and printed
    // again at the top of its continuation.
    const Page& start = pages.pages[1];
    // One "Ames" for the short first record; the long memo's record starts on this page without
    // it.
    EXPECT_EQ(texts(start).count("Ames"), 1);
    const Page& cont = pages.pages[2];
    const DrawItem* again = findText(cont, "Ames");
    ASSERT_NE(again, nullptr);
    const DrawItem* header = findText(cont, "Name");
    // The continued band starts right under the 2200 high page header, and the name keeps its
    // offset of 100 within the band.
    EXPECT_NEAR(again->rect.top(), header->rect.top() + 2200 + 100, 5);

    twtest::expectGolden("flags", twtest::dumpPages(pages.pages));
    twtest::renderPng("flags", pages.pages);
}

} // namespace
