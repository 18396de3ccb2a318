// TWReportFile: Save writes the definition table in the order and units the
// runner reads; Load reads it back into objects.

#include "platform/report/runner.h"
#include "platform/table/session.h"
#include "platform/table/table.h"
#include "tests/support/errorrecorder.h"
#include "twcommon/twbase.h"
#include "twreports/twrreportfile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

using xb::Value;

namespace {

// Drives a report definition object through saving to a table file and loading back, and checks
// the written rows directly in that table. The fixture gives every test a temporary folder, an
// error recorder published as oError, a fixed printer answer and an initialised object; the row
// reader opens a saved file read-only and finds columns by name. Values go from property setters
// through Save into rows, and later from rows through Load into a second object, or through the
// runner into printed texts. The printer answer has to be set before an object is made, because a
// new object takes its paper size from it.
struct Rows {
    xb::TablePtr t;
    explicit Rows(const QString& path) : t(xb::Table::open(path, xb::OpenMode::ReadOnly)) { }
    int count() const { return t->recordCount(); }
    // Records count from 1, as the loop in shape() does, and the column is looked up by name on
    // each call, so the tests do not depend on the order of the columns.
    Value at(int recno, const char* column) const { return t->value(recno, t->fieldIndex(QString::fromLatin1(column))); }
    double num(int recno, const char* column) const { return at(recno, column).toDouble(); }
    QString text(int recno, const char* column) const { return at(recno, column).toString(); }
    // objtype/objcode of every row, "1/53 9/1 ...".
    QString shape() const
    {
        // The numbers go through arg() as doubles in its general format, so 9.0 comes out as 9 and
        // the header row as 1/53. One string then shows both which rows exist and in what order.
        QStringList out;
        for (int r = 1; r <= count(); ++r)
            out << QStringLiteral("%1/%2").arg(num(r, "objtype")).arg(num(r, "objcode"));
        return out.join(u' ');
    }
};

// Holds what the tests share: one ready object in file, and helpers to make further objects, save
// under a short name and place fields. Objects made with make() are released by the test itself;
// file is released in TearDown.
struct FileTest : ::testing::Test {
    QTemporaryDir dir;
    xb::Ref<twtest::ErrorRecorder> recorder = xb::create<twtest::ErrorRecorder>();
    xb::Ref<TWReportFile> file;
    void SetUp() override
    {
        // The recorder is published before any definition object exists, so errors raised from
        // Init onwards reach it.
        TWSetPublic(QStringLiteral("oError"), recorder);
        // Paper 9 with zero measures makes the expected PAPERSIZE=9 independent of the printer set
        // up on the machine that runs the tests.
        TWReportFile::setPrinterQuery([] { return TWReportFile::PrinterPaper{9, 0, 0}; });
        file = make();
    }
    // The object is released while oError is still published. The printer query is static, so
    // without the reset this lambda would carry over into the next test.
    void TearDown() override
    {
        file->Release();
        TWReportFile::setPrinterQuery({});
        TWReleasePublic(QStringLiteral("oError"));
    }
    xb::Ref<TWReportFile> make()
    {
        xb::Ref<TWReportFile> f = xb::create<TWReportFile>();
        f->Init();
        return f;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    // Returns the full path so that a Rows can be built on the result. EXPECT is used because the
    // fatal assertions of gtest need a function that returns void; after a failed save the caller
    // therefore still goes on to open the file.
    QString save(const char* name = "r.frx")
    {
        file->setCReportFile(Value(path(name)));
        EXPECT_TRUE(file->Save());
        return path(name);
    }
    // Line, column and width are in the units of the report, lines and characters unless cUnits
    // says otherwise; Save multiplies them by nVFactor and nHFactor.
    TWReportField* field(TWReportBand* band, const QString& expr, double line, double col, double width)
    {
        auto* f = qobject_cast<TWReportField*>(band->AddItem(QStringLiteral("Field")).toObject());
        f->setCExpression(Value(expr));
        f->setNVPosition(Value(line));
        f->setNHPosition(Value(col));
        f->setNWidth(Value(width));
        return f;
    }
};

// The smallest layout: the header row, then page header, detail and page footer as codes 1, 4 and
// 7 of type 9, and the data environment last.
TEST_F(FileTest, FreshObjectWritesHeaderBandsAndDataEnvironment)
{
    Rows rows(save());
    EXPECT_EQ(rows.shape(), "1/53 9/1 9/4 9/7 25/0");
    EXPECT_EQ(rows.text(1, "expr"), "PAPERSIZE=9");
    // The length is given because the first byte is zero and a plain C string would end there. The
    // first two bytes equal DecimalToHex(8192), low byte first.
    EXPECT_EQ(rows.at(1, "order").toString().toLatin1(), QByteArray("\x00\x20\x01", 3));
    EXPECT_EQ(rows.num(1, "vpos"), 1);
    EXPECT_EQ(rows.num(1, "width"), -1);
    // Load passes over rows of another platform, so a row without this mark would be lost when the
    // file is read back.
    for (int r = 1; r <= rows.count(); ++r)
        EXPECT_EQ(rows.text(r, "platform").trimmed(), "WINDOWS");
    EXPECT_EQ(rows.text(5, "name"), "dataenvironment");
}

TEST_F(FileTest, BandOrderWithGroupsAndColumns)
{
    // Each call adds a header and a footer band, seen below as one more 9/3 and one more 9/5.
    // Group 1 is the outer one, so REGION is written ahead of CITY.
    file->CreateGroupBand();
    file->CreateGroupBand();
    qobject_cast<TWReportGroup*>(file->band("Group Header", 1))->setCExpression(Value(QStringLiteral("REGION")));
    qobject_cast<TWReportGroup*>(file->band("Group Header", 2))->setCExpression(Value(QStringLiteral("CITY")));
    // More than one column brings in the column header and footer, codes 2 and 6, which enclose
    // the groups and the detail.
    file->setNColumns(Value(2));
    Rows rows(save());
    EXPECT_EQ(rows.shape(), "1/53 9/1 9/2 9/3 9/3 9/4 9/5 9/5 9/6 9/7 25/0");
    EXPECT_EQ(rows.text(4, "expr"), "REGION");
    EXPECT_EQ(rows.text(5, "expr"), "CITY");
    EXPECT_EQ(rows.num(1, "vpos"), 2);
    // Paper 9 is 210 mm wide: 210 / 25.4 is 8.2677 inches, less half an inch of margin 7.7677, so
    // 77677 ten-thousandths, and 38838.58 for each of the two columns.
    EXPECT_NEAR(rows.num(1, "width"), (210 / 25.4 - 0.5) * 10000 / 2, 0.01);
    // Back to one column: the column bands go.
    file->setNColumns(Value(1));
    // A second file name is used because rows still holds the first file open.
    Rows one(save("one.frx"));
    EXPECT_EQ(one.shape(), "1/53 9/1 9/3 9/3 9/4 9/5 9/5 9/7 25/0");
    EXPECT_EQ(one.num(1, "width"), -1);
}

TEST_F(FileTest, SizesAndPositionsInTenThousandthsOfAnInch)
{
    const double v = file->nVFactor(), h = file->nHFactor();
    // With factors of zero the products below would be zero too and some checks would pass without
    // proving anything, so the test stops here.
    ASSERT_GT(v, 1000);
    ASSERT_GT(h, 500);
    file->band("Page Header")->setNHeight(Value(0));
    file->band("Detail")->setNHeight(Value(2));
    auto* f = field(file->band("Page Footer"), "NAME", 0, 3, 10);
    auto* zero = field(file->band("Detail"), "NOTE", 1, 0, 5);
    zero->setNHeight(Value(0));
    // Objects follow the row of their band: 2 is the page header, 3 the detail, 4 its object, 5
    // the page footer and 6 the object in it.
    Rows rows(save());
    EXPECT_EQ(rows.num(2, "height"), 0);
    EXPECT_EQ(rows.num(3, "height"), std::round(2 * v));
    // The detail's object on line 1, the page footer's on line 0 of the third band.
    EXPECT_EQ(rows.num(4, "objtype"), 8);
    EXPECT_EQ(rows.num(4, "height"), 0);
    EXPECT_NEAR(rows.num(4, "vpos"), 1 * v + 0 + 2083.333 + (v - 0) / 2, 0.01);
    // Two bands lie above the page footer, so their heights and twice 2083.333 are added. The band
    // height enters as it was rounded for its own row.
    EXPECT_NEAR(rows.num(6, "vpos"), 0 + std::round(2 * v) + 2 * 2083.333, 0.01);
    // The written width has 0.23 of a character added to the 10 that were set.
    EXPECT_NEAR(rows.num(6, "width"), 10.23 * h, 0.01);
    EXPECT_NEAR(rows.num(6, "hpos"), 3 * h, 0.01);
    Q_UNUSED(f);
}

TEST_F(FileTest, AdjustBandHeightGrowsTheBandOrLeavesTheObjectOut)
{
    for (bool adjust : {true, false}) {
        xb::Ref<TWReportFile> f = make();
        f->setLAdjustBandHeight(Value(adjust));
        TWReportBand* d = f->band("Detail");
        d->setNHeight(Value(1));
        auto* low = qobject_cast<TWReportField*>(d->AddItem("Field").toObject());
        low->setCExpression(Value(QStringLiteral("X")));
        low->setNVPosition(Value(2));
        low->setNHPosition(Value(100));
        low->setNWidth(Value(10));
        f->setCReportFile(Value(path(adjust ? "a.frx" : "b.frx")));
        ASSERT_TRUE(f->Save());
        Rows rows(path(adjust ? "a.frx" : "b.frx"));
        const double v = f->nVFactor();
        if (adjust) {
            EXPECT_EQ(rows.shape(), "1/53 9/1 9/4 8/0 9/7 25/0");
            EXPECT_NEAR(rows.num(3, "height"), 3 * v, 1);
            // The wide object makes the layout landscape.
            EXPECT_TRUE(rows.text(1, "expr").startsWith("ORIENTATION=1\r\nPAPERSIZE="));
        } else {
            EXPECT_EQ(rows.shape(), "1/53 9/1 9/4 9/7 25/0");
            EXPECT_EQ(rows.num(3, "height"), std::round(v));
            // An object that is left out does not count for the report width either, so column 100
            // no longer turns the page to landscape.
            EXPECT_EQ(f->property("nRepWidth").toDouble(), 0);
            EXPECT_EQ(rows.text(1, "expr"), "PAPERSIZE=9");
        }
        f->Release();
    }
}

TEST_F(FileTest, OrientationPaperAndUnits)
{
    struct Case {
        int orientation;
        double width; // characters
        bool landscape;
    };
    // Orientation 0 lets the width decide: 200 characters turn the page, 5 do not. 1 stays
    // portrait however wide the object is, and 2 is landscape even for 5 characters.
    for (const Case& c : {Case{0, 200, true}, Case{0, 5, false}, Case{1, 200, false}, Case{2, 5, true}}) {
        xb::Ref<TWReportFile> f = make();
        f->setNOrientation(Value(c.orientation));
        auto* o = qobject_cast<TWReportField*>(f->band("Detail")->AddItem("field").toObject());
        o->setCExpression(Value(QStringLiteral("X")));
        o->setNWidth(Value(c.width));
        f->setCReportFile(Value(path("o.frx")));
        ASSERT_TRUE(f->Save());
        // The Rows is a temporary that is gone at the end of the statement, so the next round can
        // save to the same file name.
        EXPECT_EQ(Rows(path("o.frx")).text(1, "expr").contains("ORIENTATION=1"), c.landscape) << c.orientation << " " << c.width;
        f->Release();
    }
    file->setNPaperSize(Value(9));
    EXPECT_NEAR(file->GetPaperWidth(false), (210 / 25.4 - 0.5) * 10000, 1e-6);
    EXPECT_NEAR(file->GetPaperWidth(true), (297 / 25.4 - 0.5) * 10000, 1e-6);
    file->setNPaperSize(Value(1));
    EXPECT_NEAR(file->GetPaperWidth(false), 80000, 1e-6);
    // Size 0 takes the measures from the printer query, length before width, in tenths of a
    // millimetre. A width of 254 * 8.5 is 8.5 inches, less half an inch 80000; landscape uses the
    // length, 11 inches, and gives 105000.
    file->setNPaperSize(Value(0));
    TWReportFile::setPrinterQuery([] { return TWReportFile::PrinterPaper{0, 254 * 11, 254 * 8.5}; });
    EXPECT_NEAR(file->GetPaperWidth(false), 80000, 1e-6);
    EXPECT_NEAR(file->GetPaperWidth(true), 105000, 1e-6);
    // When the printer names no paper at all, a new object falls back to paper size 1.
    TWReportFile::setPrinterQuery([] { return TWReportFile::PrinterPaper{}; });
    xb::Ref<TWReportFile> noPrinter = make();
    EXPECT_EQ(noPrinter->nPaperSize().toDouble(), 1);
    noPrinter->Release();
    file->setNPaperSize(Value(9));
    // The whole page keeps the half inch that is otherwise taken off the paper width.
    file->setLWholePage(Value(true));
    EXPECT_NEAR(file->GetPaperWidth(false), 210 / 25.4 * 10000, 1e-6);
    // Whole page moves the margin by a quarter inch, once.
    EXPECT_NEAR(file->nLeftMargin().toDouble(), 2500 / file->nHFactor(), 1e-9);
    file->setLWholePage(Value(true));
    EXPECT_NEAR(file->nLeftMargin().toDouble(), 2500 / file->nHFactor(), 1e-9);
    file->setLWholePage(Value(false));
    EXPECT_NEAR(file->nLeftMargin().toDouble(), 0, 1e-9);

    file->setCUnits(Value(QStringLiteral("i")));
    EXPECT_EQ(file->cUnits().toString(), "I");
    EXPECT_EQ(file->nVFactor(), 10000);
    EXPECT_EQ(file->nHFactor(), 10000);
    file->setLLandscape(Value(true));
    EXPECT_EQ(file->nOrientation().toDouble(), 2);
    file->setLLandscape(Value(false));
    EXPECT_EQ(file->nOrientation().toDouble(), 1);
    EXPECT_EQ(TWReportFile::DecimalToHex(0), QByteArray());
    EXPECT_EQ(TWReportFile::DecimalToHex(8192), QByteArray("\x00\x20", 2));
    // The order column depends on these two options; with both switched off it stays empty instead
    // of holding the three bytes of a fresh object.
    file->setLNoDataEnvironment(Value(false));
    file->setLNoQuickReport(Value(false));
    EXPECT_TRUE(Rows(save()).text(1, "order").isEmpty());
}

TEST_F(FileTest, SaveTwiceAndMissingNames)
{
    field(file->band("Detail"), "NAME", 0, 0, 10);
    const QString p = save();
    QList<QByteArray> first;
    {
        // The reader lives in its own block so that it is gone before the second Save writes to
        // the same path.
        Rows rows(p);
        for (int r = 1; r <= rows.count(); ++r)
            first << rows.t->record(r);
    }
    ASSERT_TRUE(file->Save());
    Rows again(p);
    ASSERT_EQ(again.count(), first.size());
    // Whole records are compared as raw bytes, so a second save may not change even the padding.
    for (int r = 1; r <= again.count(); ++r)
        EXPECT_EQ(again.t->record(r), first[r - 1]);

    xb::Ref<TWReportFile> unnamed = make();
    recorder->numbers.clear();
    EXPECT_FALSE(unnamed->Save());
    EXPECT_FALSE(unnamed->Load());
    // Save and Load without a file name raise one error each. The missing file then adds a third,
    // which is why its number is read at index 2.
    EXPECT_EQ(recorder->numbers.size(), 2);
    EXPECT_FALSE(unnamed->Load(Value(path("missing.frx"))));
    EXPECT_EQ(recorder->numbers.value(2), 1);
    // A folder that does not exist fails at once.
    unnamed->setCReportFile(Value(path("no/such/folder/r.frx")));
    EXPECT_FALSE(unnamed->Save());
    unnamed->Release();
}

TEST_F(FileTest, LoadReadsTheLayoutBack)
{
    // The title band exists only once this option is set, so it has to come before the height.
    file->setLTitleBand(Value(true));
    file->band("Title")->setNHeight(Value(2));
    file->CreateGroupBand();
    file->CreateGroupBand();
    auto* g1 = qobject_cast<TWReportGroup*>(file->band("Group Header", 1));
    auto* g2 = qobject_cast<TWReportGroup*>(file->band("Group Header", 2));
    g1->setCExpression(Value(QStringLiteral("REGION")));
    g1->setLPrintOnEachPage(Value(true));
    g2->setCExpression(Value(QStringLiteral("CITY")));
    g2->setNNewPageWhenLessThan(Value(3));
    file->band("Group Footer", 1)->setNHeight(Value(1));
    auto* total = field(file->band("Group Footer", 2), "AMOUNT", 0, 40, 12);
    total->setCTotalType(Value(QStringLiteral("Sum")));
    total->setNResetOnGroup(Value(2));
    total->setCAlignment(Value(QStringLiteral("Right")));
    total->setCPicture(Value(QStringLiteral("999,999.99")));
    total->setLFontBold(Value(true));
    auto* name = field(file->band("Detail"), "NAME", 0, 4, 30);
    name->setLStretch(Value(true));
    name->setNForeColor(Value(255));
    auto* caption = qobject_cast<TWReportText*>(file->band("Page Header")->AddItem("Text").toObject());
    caption->setCExpression(Value(QStringLiteral("Amount")));
    caption->setCAlignment(Value(QStringLiteral("Right")));
    caption->setNHPosition(Value(40));
    caption->setNWidth(Value(12));
    auto* rule = qobject_cast<TWReportLine*>(file->band("Page Header")->AddItem("Line").toObject());
    rule->setLVertical(Value(true));
    rule->setNVPosition(Value(0));
    rule->setNHPosition(Value(2));
    rule->setNHeight(Value(1));
    auto* var = qobject_cast<TWReportVariable*>(file->CreateVariable().toObject());
    var->setCName(Value(QStringLiteral("nCount")));
    var->setCValue(Value(QStringLiteral("NAME")));
    var->setCTotalType(Value(QStringLiteral("C")));
    const QString p = save();
    // A row of another platform is not read.
    {
        // The file is opened exclusively to add the foreign row and closed again before Load needs
        // it. If that row were read as a variable, the count of one variable below would fail.
        xb::TablePtr t = xb::Table::open(p, xb::OpenMode::Exclusive);
        const int r = t->appendBlank();
        t->setValue(r, t->fieldIndex(u"platform"), Value(QStringLiteral("MAC")));
        t->setValue(r, t->fieldIndex(u"objtype"), Value(18.0));
        t->setValue(r, t->fieldIndex(u"name"), Value(QStringLiteral("macVar")));
        t->close();
    }

    // A second object is loaded so that nothing set on the first can pass for something read from
    // the file.
    xb::Ref<TWReportFile> back = make();
    recorder->numbers.clear();
    ASSERT_TRUE(back->Load(Value(p)));
    EXPECT_TRUE(recorder->numbers.isEmpty()) << recorder->numbers.size();
    ASSERT_EQ(back->groupCount(), 2);
    EXPECT_EQ(qobject_cast<TWReportGroup*>(back->band("Group Header", 1))->cExpression().toString(), "REGION");
    EXPECT_TRUE(qobject_cast<TWReportGroup*>(back->band("Group Header", 1))->lPrintOnEachPage().toBool());
    EXPECT_NEAR(qobject_cast<TWReportGroup*>(back->band("Group Header", 2))->nNewPageWhenLessThan().toDouble(), 3, 0.01);
    // Save rounds band heights to whole units, so they come back a little off; the positions of
    // the total are held to a much closer tolerance.
    EXPECT_NEAR(back->band("Title")->height(), 2, 0.01);
    EXPECT_NEAR(back->band("Group Footer", 1)->height(), 1, 0.01);
    // The total sits in the inner group's footer.
    ASSERT_EQ(back->band("Group Footer", 2)->count(), 1);
    auto* t2 = qobject_cast<TWReportField*>(back->band("Group Footer", 2)->Item(Value(1)).toObject());
    EXPECT_EQ(t2->expression(), "AMOUNT");
    EXPECT_EQ(t2->cTotalType().toString(), "S");
    EXPECT_EQ(t2->nResetOnGroup().toDouble(), 2);
    EXPECT_EQ(t2->alignment(), "Right");
    EXPECT_EQ(t2->cPicture().toString(), "999,999.99");
    EXPECT_TRUE(t2->lFontBold().toBool());
    EXPECT_NEAR(t2->vpos(), 0, 1e-6);
    EXPECT_NEAR(t2->hpos(), 40, 1e-6);
    EXPECT_NEAR(t2->width(), 12, 1e-6);
    auto* n2 = qobject_cast<TWReportField*>(back->band("Detail")->Item(Value(1)).toObject());
    EXPECT_TRUE(n2->lStretch().toBool());
    EXPECT_EQ(n2->nForeColor().toDouble(), 255);
    EXPECT_EQ(back->band("Page Header")->count(), 2);
    bool sawText = false, sawLine = false;
    // The two objects are told apart by type, so the check does not rely on the order in which the
    // band returns them.
    for (TWReportObject* o : back->band("Page Header")->GetReportObjects()) {
        if (auto* t = qobject_cast<TWReportText*>(o)) {
            sawText = true;
            EXPECT_EQ(t->expression(), "Amount");
            EXPECT_EQ(t->alignment(), "Right");
        } else if (auto* l = qobject_cast<TWReportLine*>(o)) {
            sawLine = true;
            EXPECT_TRUE(l->lVertical().toBool());
        }
    }
    EXPECT_TRUE(sawText && sawLine);
    ASSERT_EQ(back->variableCount(), 1);
    EXPECT_EQ(back->variable(1)->cName().toString(), "nCount");
    EXPECT_EQ(back->variable(1)->cTotalType().toString(), "C");

    // Saved again, the layout writes the same rows (but the other platform's).
    back->setCReportFile(Value(path("again.frx")));
    ASSERT_TRUE(back->Save());
    Rows a(p), b(path("again.frx"));
    // The foreign row was appended at the end, so the remaining rows of both files line up number
    // by number.
    ASSERT_EQ(a.count() - 1, b.count());
    for (int r = 1; r <= b.count(); ++r) {
        EXPECT_EQ(a.num(r, "objtype"), b.num(r, "objtype")) << r;
        EXPECT_NEAR(a.num(r, "vpos"), b.num(r, "vpos"), 1) << r;
        EXPECT_NEAR(a.num(r, "hpos"), b.num(r, "hpos"), 1) << r;
        EXPECT_NEAR(a.num(r, "width"), b.num(r, "width"), 1) << r;
        EXPECT_NEAR(a.num(r, "height"), b.num(r, "height"), 1) << r;
        EXPECT_EQ(a.text(r, "expr"), b.text(r, "expr")) << r;
    }
    back->Release();
}

// A layout made through the model runs: the runner reads what Save writes.
TEST_F(FileTest, SavedLayoutRunsOverACursor)
{
    file->setCFontName(Value(QStringLiteral("Arial")));
    file->CreateGroupBand();
    // Groups break where GRP changes, so the cursor below is filled with all rows of A before
    // those of B.
    auto* g = qobject_cast<TWReportGroup*>(file->band("Group Header", 1));
    g->setCExpression(Value(QStringLiteral("GRP")));
    field(g, "'Group ' + GRP", 0, 0, 20);
    field(file->band("Detail"), "NAME", 0, 2, 20);
    auto* sum = field(file->band("Group Footer", 1), "N", 0, 2, 10);
    sum->setCTotalType(Value(QStringLiteral("S")));
    // The reset on group 1 makes the sums 1 + 2 + 3 = 6 and 4 + 5 + 6 = 15; without it the second
    // footer would show 21.
    sum->setNResetOnGroup(Value(1));
    const QString p = save();

    xb::DataSession& s = xb::currentSession();
    xb::SelectScope keep;
    const int area = s.createCursor(QStringLiteral("MODELRUN"),
                                    {xb::FieldDef("GRP", 'C', 5), xb::FieldDef("NAME", 'C', 10), xb::FieldDef("N", 'N', 5)}, 0);
    for (int i = 1; i <= 6; ++i)
        s.area(area).appendValues({Value(i <= 3 ? QStringLiteral("A") : QStringLiteral("B")),
                                   Value(QStringLiteral("name%1").arg(i)), Value(double(i))});
    xb::report::PageCollector pages;
    const xb::report::RunResult r = xb::report::runReportFile(p, QStringLiteral("MODELRUN"), pages);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    QStringList texts;
    for (const auto& it : pages.pages.value(0).items)
        texts << it.text;
    EXPECT_EQ(texts, QStringList({"Group A", "name1", "name2", "name3", "6", "Group B", "name4", "name5", "name6", "15"}));
    // The session is shared by the whole program, so the cursor would otherwise stay open for
    // later tests.
    s.closeAlias(u"MODELRUN");
}

} // namespace
