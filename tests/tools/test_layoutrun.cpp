// twlayoutrun runs a layout over a table file into PDF or PNG pages.

#include "platform/table/table.h"
#include "tests/platform/report/layoutbuilder.h"
#include "tests/platform/report/reportsupport.h"
#include "tools/layoutrun.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Builds a small table and layout in a temporary folder, runs the command in-process on them and
// checks its exit code, messages and output files. SetUp gives each test a fresh folder holding
// people.dbf and people.frx; run() then passes the arguments on and leaves the command's two
// output texts in out and err. One test covers successful PDF and PNG runs, the other the failing
// ones.
struct Command : ::testing::Test {
    QTemporaryDir dir;
    QString out, err;
    int run(const QStringList& args)
    {
        // Cleared so that out and err hold the text of the latest run alone; a test calls run()
        // several times.
        out.clear();
        err.clear();
        QTextStream o(&out), e(&err);
        return layoutrun::run(args, o, e);
    }
    void SetUp() override
    {
        xb::TablePtr t = xb::Table::create(dir.filePath("people.dbf"),
                                           {xb::FieldDef("NAME", 'C', 20), xb::FieldDef("AGE", 'N', 3)});
        // Names go in backwards, from Person 120 down to Person 1, so name order can't come from
        // the stored order.
        for (int i = 1; i <= 120; ++i)
            t->append({xb::Value(QStringLiteral("Person %1").arg(121 - i)), xb::Value(double(i % 90))});
        // Closed here because the command opens the file itself by its path.
        t->close();
        twtest::LayoutBuilder b;
        const int ph = b.band(1, 2000);
        b.text(ph, 0, 0, 20000, 1800, "People");
        // The tag is a hook on the detail band: runs with --no-hooks pass it by, and a run without
        // that switch fails on it.
        const int d = b.band(4, 1800, twtest::Cols{{"tag", "loReport.OnEntryDetail()"}});
        b.field(d, 0, 0, 20000, 1800, "NAME");
        b.field(d, 0, 22000, 5000, 1800, "AGE", twtest::Cols{{"offset", 1}});
        b.save(dir.filePath("people.frx"));
    }
};

TEST_F(Command, WritesPdfAndPngPages)
{
    const QString pdf = dir.filePath("people.pdf");
    ASSERT_EQ(run({dir.filePath("people.frx"), dir.filePath("people.dbf"), "--pdf", pdf, "--no-hooks", "--order", "NAME"}), 0)
        << err.toStdString();
    EXPECT_TRUE(out.startsWith("120 records, 3 pages")) << out.toStdString();
    EXPECT_EQ(twtest::pdfPages(pdf), 3);
    const QString text = twtest::pdfText(pdf, 1);
    EXPECT_TRUE(text.contains("People"));
    // In name order: "Person 1", "Person 10", "Person 100" come first.
    EXPECT_LT(text.indexOf("Person 1 "), text.indexOf("Person 10 ")) << text.toStdString();

    ASSERT_EQ(run({dir.filePath("people.frx"), dir.filePath("people.dbf"), "--png", dir.filePath("p-%1.png"),
                   "--no-hooks", "--pages", "2-3", "--dpi", "50"}),
              0)
        << err.toStdString();
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("p-2.png")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("p-3.png")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p-1.png")));
    // 425 pixels at 50 dpi is a page 8.5 inches wide.
    EXPECT_EQ(QImage(dir.filePath("p-2.png")).width(), 425);
}

TEST_F(Command, ErrorsAndUsage)
{
    // The layout's hook needs the program's report object.
    EXPECT_EQ(run({dir.filePath("people.frx"), dir.filePath("people.dbf"), "--pdf", dir.filePath("x.pdf")}), 1);
    EXPECT_TRUE(err.contains("on-entry expression")) << err.toStdString();
    EXPECT_EQ(run({dir.filePath("people.frx"), dir.filePath("none.dbf"), "--pdf", dir.filePath("x.pdf")}), 1);
    EXPECT_TRUE(err.contains("none.dbf"));
    // Exit code 2 marks bad arguments, here no output chosen, a backward page range and zero dpi;
    // code 1 above marks a run that failed.
    EXPECT_EQ(run({dir.filePath("people.frx"), dir.filePath("people.dbf")}), 2);
    EXPECT_EQ(run({dir.filePath("people.frx"), dir.filePath("people.dbf"), "--png", "x", "--pages", "5-2"}), 2);
    EXPECT_EQ(run({dir.filePath("people.frx"), dir.filePath("people.dbf"), "--png", "x", "--dpi", "0"}), 2);
}

} // namespace
