// Layouts that are damaged or cannot be laid out give a clear error or are
// left out with a warning; none crashes or pages without end.

#include "platform/report/definition.h"
#include "platform/report/output.h"
#include "platform/report/preview.h"
#include "platform/report/runner.h"
#include "tests/platform/report/layoutbuilder.h"
#include "tests/platform/report/reportsupport.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace xb;
using namespace xb::report;
using twtest::Cols;
using twtest::LayoutBuilder;

namespace {

// Feeds damaged, impossible or incomplete input to the report runner and checks the errors,
// warnings and page counts that come back; the last test drives the preview with a good layout.
// Before each test the fixture fills a 40-row cursor named DATA. A test builds a layout, saves it
// in the fixture's temporary folder and gives its path and the alias to runReportFile, which
// passes pages to a collector, a PDF or the preview. Failures are reported through ok and error in
// RunResult, parts left out through warnings. Lengths are in 1/10000 inch.
class BadLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Forty rows suit the page counts below: five bands to a page give 8 pages, and one band
        // to a page runs past a limit of 5.
        QList<QList<Value>> rows;
        for (int i = 1; i <= 40; ++i)
            rows << QList<Value>{Value(QStringLiteral("Row %1").arg(i)), Value(double(i))};
        twtest::makeCursor("DATA", {FieldDef("NAME", 'C', 20), FieldDef("N", 'N', 5)}, rows);
    }
    // Saves the layout as bad.frx and runs it over DATA. The pages go to out even when the run
    // fails, so a caller can count what was laid out before the error; a null out skips the copy.
    // The file name is reused, so a second call within a test replaces the first layout.
    RunResult run(const LayoutBuilder& b, QList<Page>* out = nullptr)
    {
        const QString path = dir.filePath("bad.frx");
        b.save(path);
        PageCollector pages;
        RunResult r = runReportFile(path, "DATA", pages);
        if (out)
            *out = pages.pages;
        return r;
    }
    QTemporaryDir dir;
};

// A detail band (code 4) with one NAME field. The columns in field replace the good ones, so a
// case differs from a working layout in a single value.
LayoutBuilder detailWith(const Cols& field, double bandHeight = 2000)
{
    LayoutBuilder b;
    const int d = b.band(4, bandHeight);
    b.field(d, 0, 0, 20000, 1800, "NAME", field);
    return b;
}

TEST_F(BadLayout, ErrorsNameTheProblem)
{
    struct Case {
        const char* what;
        LayoutBuilder layout;
        const char* message;
    };
    // With quarter-inch margins an 11 inch page has 105000 units of room. A band of 120000 exceeds
    // that alone; 50000 of page header and 60000 of detail would each fit, but together need
    // 110000.
    LayoutBuilder tallBand;
    tallBand.band(4, 120000);
    LayoutBuilder noRoom;
    noRoom.band(1, 50000);
    noRoom.band(4, 60000);
    LayoutBuilder negative = detailWith(Cols{{"width", -5.0}});
    LayoutBuilder huge = detailWith(Cols{{"height", 1e9}});
    LayoutBuilder badSyntax = detailWith(Cols{{"expr", "NAME +"}});
    LayoutBuilder failing = detailWith(Cols{{"expr", "NOSUCHFIELD + 1"}});
    // The trailing plus keeps the text from parsing, so the error must come up before N / 0 is
    // ever evaluated.
    LayoutBuilder badGroup;
    badGroup.band(3, 1000, Cols{{"expr", "N / 0 +"}});
    badGroup.band(4, 1000);
    LayoutBuilder failingHook;
    failingHook.band(4, 1000, Cols{{"tag", "loReport.OnEntryDetail()"}});
    const Case cases[] = {
        {"band taller than the page", tallBand, "the page has room for"},
        {"band that cannot fit below the page header", noRoom, "cannot fit on an empty page"},
        {"negative width", negative, "width -5"},
        {"huge height", huge, "outside 0 to"},
        {"syntax error", badSyntax, "is not a valid expression"},
        {"expression that fails", failing, "NOSUCHFIELD + 1"},
        {"group expression that does not parse", badGroup, "group expression"},
        {"on-entry expression that fails", failingHook, "on-entry expression"},
    };
    for (const Case& c : cases) {
        QList<Page> pages;
        const RunResult r = run(c.layout, &pages);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.message))) << c.what << ": " << r.error.toStdString();
        // At most one page may come out, which catches a runner that keeps starting new pages for
        // a band that fits on none.
        EXPECT_LE(pages.size(), 1) << c.what;
    }
}

TEST_F(BadLayout, FilesThatAreNoDefinition)
{
    const QString notTable = dir.filePath("text.frx");
    ASSERT_TRUE(twtest::writeFile(notTable, "this is not a table"));
    PageCollector pages;
    EXPECT_FALSE(runReportFile(notTable, "DATA", pages).ok);
    EXPECT_FALSE(runReportFile(dir.filePath("missing.frx"), "DATA", pages).ok);
    // A table without the definition's columns.
    const QString other = dir.filePath("other.dbf");
    // Closed at once, so the runner opens a finished file that no work area of the test still
    // holds.
    Table::create(other, {FieldDef("NAME", 'C', 10)})->close();
    const RunResult r = runReportFile(other, "DATA", pages);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("no column \"platform\"")) << r.error.toStdString();
    // A definition without its header row.
    const QString headless = dir.filePath("headless.frx");
    createDefinitionTable(headless);
    EXPECT_TRUE(runReportFile(headless, "DATA", pages).error.contains("no header row"));
    // An alias that is not open.
    LayoutBuilder b;
    b.band(4, 1000);
    b.save(dir.filePath("ok.frx"));
    EXPECT_TRUE(runReportFile(dir.filePath("ok.frx"), "NOSUCH", pages).error.contains("NOSUCH"));
}

TEST_F(BadLayout, UnknownRowsAndMissingPicturesAreLeftOut)
{
    LayoutBuilder b;
    const int d = b.band(4, 2000);
    b.field(d, 0, 0, 20000, 1800, "NAME");
    b.object(d, 42, 0, 0, 100, 100, {});
    const QString notImage = dir.filePath("fake.png");
    ASSERT_TRUE(twtest::writeFile(notImage, "no picture here"));
    // Missing file, unreadable file and good file stand side by side, so one run shows that the
    // bad pictures don't take the good one with them.
    b.object(d, 17, 0, 22000, 3000, 1800, Cols{{"offset", 0}, {"picture", "\"" + dir.filePath("none.bmp") + "\""}});
    b.object(d, 17, 0, 26000, 3000, 1800, Cols{{"offset", 0}, {"picture", "\"" + notImage + "\""}});
    QImage logo(40, 20, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(dir.filePath("logo.png")));
    // The 40 x 20 image in a 3000 x 1800 frame could grow 75 times by width or 90 times by height.
    // The smaller factor wins, giving 3000 x 1500.
    b.object(d, 17, 0, 30000, 3000, 1800, Cols{{"offset", 0}, {"general", 1}, {"picture", "\"" + dir.filePath("logo.png") + "\""}});
    b.raw(Cols{{"objtype", 9}, {"objcode", 77}, {"height", 1000}});
    QList<Page> pages;
    const RunResult r = run(b, &pages);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.records, 40);
    const QString w = r.warnings.join(u'\n');
    EXPECT_TRUE(w.contains("object type 42")) << w.toStdString();
    EXPECT_TRUE(w.contains("none.bmp")) << w.toStdString();
    EXPECT_TRUE(w.contains("fake.png")) << w.toStdString();
    EXPECT_TRUE(w.contains("band code 77")) << w.toStdString();
    // Names and the one picture that reads, kept in proportion inside its frame.
    int pictures = 0;
    for (const Page& p : pages)
        for (const DrawItem& it : p.items) {
            EXPECT_TRUE(it.kind == DrawItem::Text || it.kind == DrawItem::Image);
            if (it.kind == DrawItem::Image) {
                ++pictures;
                EXPECT_NEAR(it.rect.width(), 3000, 1);
                EXPECT_NEAR(it.rect.height(), 1500, 1);
            }
        }
    // One picture for each of the 40 records: the two bad ones leave no empty image item behind.
    EXPECT_EQ(pictures, 40);
}

TEST_F(BadLayout, PageLimitStopsARunawayReport)
{
    LayoutBuilder b;
    // One such band uses 100000 of the 105000 units, so the 40 records would need 40 pages.
    b.band(4, 100000);
    b.save(dir.filePath("long.frx"));
    PageCollector pages;
    RunOptions o;
    o.maxPages = 5;
    const RunResult r = runReportFile(dir.filePath("long.frx"), "DATA", pages, o);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("5 pages"));
}

TEST_F(BadLayout, UnwritablePdfIsAnError)
{
    LayoutBuilder b;
    b.band(4, 1000);
    b.save(dir.filePath("ok.frx"));
    // The folder does not exist. Layout and alias are good, so the failure has to travel from the
    // output into the run's result.
    PdfOutput pdf(dir.filePath("no/such/folder/out.pdf"));
    const RunResult r = runReportFile(dir.filePath("ok.frx"), "DATA", pdf);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.contains("cannot be written")) << r.error.toStdString();
}

// The preview keeps the laid-out pages and moves through them with its
// buttons and keys; the zoom choices change the drawn scale.
TEST_F(BadLayout, PreviewNavigatesAndZooms)
{
    LayoutBuilder b;
    // Five bands of 20000 fill 100000 of the 105000 units; 40 records make 8 pages.
    const int d = b.band(4, 20000);
    b.field(d, 0, 0, 20000, 1800, "NAME");
    b.save(dir.filePath("p.frx"));
    ReportPreview preview;
    preview.resize(700, 800);
    preview.show();
    // The preview is itself the output the runner writes to, so its page count is ready once the
    // run returns.
    const RunResult r = runReportFile(dir.filePath("p.frx"), "DATA", preview);
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(preview.pageCount(), 8);
    auto* label = preview.findChild<QLabel*>("pageLabel");
    EXPECT_EQ(label->text(), "Page 1 of 8");
    QTest::mouseClick(preview.findChild<QToolButton*>("next"), Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 2);
    QTest::mouseClick(preview.findChild<QToolButton*>("last"), Qt::LeftButton);
    EXPECT_EQ(preview.currentPage(), 8);
    EXPECT_FALSE(preview.findChild<QToolButton*>("next")->isEnabled());
    QTest::keyClick(&preview, Qt::Key_Home);
    EXPECT_EQ(preview.currentPage(), 1);
    QTest::keyClick(&preview, Qt::Key_PageDown);
    EXPECT_EQ(label->text(), "Page 2 of 8");
    const double fit = preview.scale();
    preview.findChild<QComboBox*>("zoom")->setCurrentIndex(6); // 200%
    // The scale is pixels per 1/10000 inch: at 96 dpi, 200% gives 0.0192.
    EXPECT_NEAR(preview.scale(), 2 * preview.logicalDpiX() / 10000.0, 1e-9);
    // Guards the check above: had the preview already stood at 200%, it would pass without the
    // zoom choice doing anything.
    EXPECT_NE(preview.scale(), fit);
    const QImage shot = preview.grab().toImage();
    EXPECT_FALSE(shot.isNull());
}

} // namespace
