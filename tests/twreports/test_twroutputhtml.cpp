// The HTML writer: grouped pages compared with golden files, totals over no
// rows, escaping, templates from the template folder, and the page as a
// person sees it (rendered to an image).

#include "outputfixture.h"

#include "twreports/twroutputhtml.h"

#include "platform/runtime/object.h"

#include "tests/support/testsupport.h"

#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QTextDocument>

using twoutput::Column;
using xb::Value;

namespace {

Value n(double d) { return Value(d); }
// Reads the literal as UTF-8, which names such as Köln need.
Value t(const char* s) { return Value(QString::fromUtf8(s)); }

// The tests share three steps: makeGrouped() fills a cursor with two group levels, page() sets up
// a writer, runs it and returns the file as text, and expectGolden() compares that text with a
// stored page.
class HtmlOutput : public twoutput::OutputTest {
protected:
    // Two group levels (region, then city), a suppressed column, a memo,
    // every total type and a value too wide for its picture.
    void makeGrouped(bool withRows = true)
    {
        // Without rows the cursor still gets its columns and properties, for reports over nothing
        // and for tests that append their own rows.
        QList<QList<Value>> rows;
        if (withRows)
            rows = {
                {t("East"), t("Boston"), t("Ann <A&B>"), t("gold"), Value(QStringLiteral("one\r\ntwo \"q\""), xb::Type::Memo), n(10.5), n(2), n(5), n(5), n(1)},
                {t("East"), t("Boston"), t("Bob"), t("gold"), Value(QString(), xb::Type::Memo), n(12345.5), n(4), n(3), n(9), n(2)},
                {t("East"), t("Salem"), t("Cy"), t("gold"), Value(QString(), xb::Type::Memo), n(1), n(3), n(7), n(7), n(3)},
                {t("West"), t("Salem"), t("Di"), t("tin"), Value(QString(), xb::Type::Memo), n(2), n(5), n(1), n(1), n(4)},
            };
        // The rows must already be in group order. Salem ends East and also begins West, so the
        // city is the same across a change of region. The amount 12345.5 needs eight characters as
        // 12345.50, while its mask 999.99 has only six.
        makeCursor(QStringLiteral("Q_HTML"),
                   {{"REGION", 'C', 10, 0, "Region", 10, 1, true, 2},
                    {"CITY", 'C', 10, 0, "City", 10, 2, false, 2},
                    {"NAME", 'C', 12, 0, "Name & co"},
                    {"KIND", 'C', 6, 0, "Kind"},
                    {"NOTES", 'M', 10, 0, "Notes"},
                    {"AMOUNT", 'N', 10, 2, "Amount"},
                    {"QTY", 'N', 5, 0, "Qty"},
                    {"LOW", 'N', 5, 0, "Low"},
                    {"HIGH", 'N', 5, 0, "High"},
                    {"ID", 'N', 5, 0, "Id"}},
                   rows);
        set("KIND", u"lSuppress", Value(true));
        set("NAME", u"lFontBold", Value(true));
        set("AMOUNT", u"cInputMask", t("999.99"));
        set("AMOUNT", u"cTotalType", t("S"));
        set("AMOUNT", u"nFontAlign", Value(1));
        set("QTY", u"cTotalType", t("A"));
        set("LOW", u"cTotalType", t("L"));
        set("HIGH", u"cTotalType", t("H"));
        set("ID", u"cTotalType", t("C"));
        set("ID", u"nFontAlign", Value(2));
    }

    // Sets the same titles, font and date on any HTML writer, so that pages of different writers
    // can be compared. The names and header contain markup characters and a line break on purpose.
    template <class W>
    QString page(const xb::Ref<W>& w, const QString& file)
    {
        w->m_cReportName = QStringLiteral("Sales <by> region");
        w->m_cHeader = QStringLiteral("Quarter\rEast & West");
        w->m_cFontName = QStringLiteral("Arial");
        w->m_nFontSize = 10;
        w->m_dReportDate = Value(QDate(2026, 12, 27));
        w->m_cTemplateFolder = dir.filePath(QStringLiteral("templates"));
        // ASSERT_TRUE cannot be used in a function that returns a value, so after a failure the
        // file is still read and returned.
        EXPECT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
        // Latin-1 maps each byte to one character, so nothing is lost whatever the encoding of the
        // page. In a UTF-8 page a letter outside ASCII shows as several characters.
        return QString::fromLatin1(bytes(file));
    }

    void expectGolden(const QString& name, const QString& text)
    {
        const QString path = twtest::sourceDir() + QStringLiteral("/tests/twreports/golden/") + name;
        // With TW_UPDATE_GOLDEN set to 1 the stored page in the source tree is overwritten and
        // nothing is compared. Run the test again without it for a real comparison.
        if (qEnvironmentVariableIntValue("TW_UPDATE_GOLDEN") == 1) {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            out.write(text.toLatin1());
            return;
        }
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "no golden file " << path.toStdString();
        // The texts are compared character by character, which here means byte by byte, line ends
        // included.
        EXPECT_EQ(text, QString::fromLatin1(f.readAll()));
    }
};

} // namespace

// The golden file fixes the whole page. The checks after it name the points that matter, so that
// they still hold when the golden file is made anew.
TEST_F(HtmlOutput, GroupedReportMatchesItsGoldenPage)
{
    makeGrouped();
    const QString html = page(writer<TWROutputHTML>(QStringLiteral("grouped.html")), QStringLiteral("grouped.html"));
    expectGolden(QStringLiteral("grouped.html"), html);
    // The points the golden page holds, spelled out.
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Sales &lt;by&gt; region</title>")));
    // The value is escaped first and then wrapped in the bold tags, which must stay real markup.
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"text-align: left\"><b>Ann &lt;A&amp;B&gt;</b></td>")));
    EXPECT_TRUE(html.contains(QStringLiteral("one<br>two &quot;q&quot;")));
    EXPECT_TRUE(html.contains(QStringLiteral(">12345.50</td>"))) << "overflow widens the picture";
    // A number too wide for its picture must not be shown as a row of asterisks.
    EXPECT_FALSE(html.contains(u'*'));
    // The outer level changes while the city stays: the city header again.
    EXPECT_EQ(html.count(QStringLiteral("City: Salem")), 2);
    EXPECT_TRUE(html.contains(QStringLiteral("End of report: 4 records")));
    EXPECT_FALSE(html.contains(QStringLiteral("1000000000000000")));
}

TEST_F(HtmlOutput, PagesAreValidDocumentsThatDeclareTheirEncoding)
{
    // The encoding comes first, the style sheet stays in the head and the
    // headings stand inside the body; HTML Tidy finds nothing to mend.
    makeGrouped();
    // Both writers are run in both encodings, four pages in all.
    for (const bool word : {false, true}) {
        SCOPED_TRACE(word);
        for (const bool utf8 : {false, true}) {
            // The two flags go into the name as 0 or 1, so that each page has its own file.
            const QString file = QStringLiteral("valid%1%2.html").arg(word).arg(utf8);
            // Both branches need one type, so the Word writer is converted to a reference to the
            // HTML writer it derives from.
            xb::Ref<TWROutputHTML> w = word ? xb::Ref<TWROutputHTML>(writer<TWROutputWord>(file))
                                            : writer<TWROutputHTML>(file);
            w->m_lUTF8 = utf8;
            const QString html = page(w, file);
            // The encoding has to be declared before any text that depends on it, so the exact
            // start of the page is compared.
            EXPECT_TRUE(html.startsWith(QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"%1\">")
                                            .arg(utf8 ? QStringLiteral("utf-8") : QStringLiteral("windows-1252"))));
            EXPECT_LT(html.indexOf(QStringLiteral("<style>")), html.indexOf(QStringLiteral("</head>")));
            EXPECT_LT(html.indexOf(QStringLiteral("<body>")), html.indexOf(QStringLiteral("<h2>")));
            twoutput::expectValidHtml(dir.filePath(file));
        }
    }
}

TEST_F(HtmlOutput, SummaryReportHasTheCountColumn)
{
    // Each row stands for a whole group, with its number of records in GROUPCOUNT: 2 and 1500 for
    // East, 3 for West.
    makeCursor(QStringLiteral("Q_SUM"),
               {{"REGION", 'C', 10, 0, "Region", 10, 1, true, 2},
                {"CITY", 'C', 10, 0, "City", 10, 2, true, 1},
                {"AMOUNT", 'N', 10, 2, "Amount"},
                {"GROUPCOUNT", 'N', 8, 0, "Count", 0, 0, false, -1}},
               {{t("East"), t("Boston"), n(3), n(2)},
                {t("East"), t("Salem"), n(4), n(1500)},
                {t("West"), t("Salem"), n(5), n(3)}});
    set("AMOUNT", u"cTotalType", t("S"));
    const QString html =
        page(writer<TWROutputHTML>(QStringLiteral("summary.html"), true), QStringLiteral("summary.html"));
    expectGolden(QStringLiteral("summary.html"), html);
    EXPECT_TRUE(html.contains(QStringLiteral("<th style=\"text-align: right\">Count</th>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"text-align: right\">1,500</td>")));
    // The count column is totalled although no total type is set for it: 2 + 1500 + 3 is 1,505.
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"groupfooter0\" style=\"text-align: right\">1,505</td>")));
    // A summary row stands for its records: the counts are of records.
    EXPECT_TRUE(html.contains(QStringLiteral("End of East: 1502 records")));
    EXPECT_TRUE(html.contains(QStringLiteral("End of report: 1505 records")));
    twoutput::expectValidHtml(dir.filePath(QStringLiteral("summary.html")));
}

TEST_F(HtmlOutput, GroupsBreakByTheRuleTheRowsWereSortedBy)
{
    // Sorted without regard to case, Bonn, BONN and bonn are one group.
    makeCursor(QStringLiteral("Q_CITY"), {{"CITY", 'C', 10, 0, "City", 10, 1, true, 2}, {"NAME", 'C', 10, 0, "Name"}},
               {{t("Bonn"), t("a")}, {t("BONN"), t("b")}, {t("bonn"), t("c")}, {t("Köln"), t("d")}});
    const QString html = page(writer<TWROutputHTML>(QStringLiteral("cities.html")), QStringLiteral("cities.html"));
    // One header for the three spellings of Bonn and one for Köln.
    EXPECT_EQ(html.count(QStringLiteral("City: ")), 2) << html.toStdString();
    // The footer uses the spelling of the first row in the group.
    EXPECT_TRUE(html.contains(QStringLiteral("End of Bonn: 3 records")));
}

TEST_F(HtmlOutput, LowestAndHighestOverNoRowsAreEmptyCells)
{
    makeGrouped(false);
    const QString html = page(writer<TWROutputHTML>(QStringLiteral("empty.html")), QStringLiteral("empty.html"));
    EXPECT_TRUE(html.contains(QStringLiteral("End of report: 0 records")));
    // A lowest or highest value does not exist without rows. The cell is still written with its
    // style, so that the columns after it stay in line, but it has no text.
    EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"groupfooter0\" style=\"text-align: left\"></td>")));
    EXPECT_FALSE(html.contains(QStringLiteral("1000000000000000")));
}

TEST_F(HtmlOutput, EscapingCanBeSwitchedOffForMarkupInData)
{
    makeGrouped();
    auto w = writer<TWROutputHTML>(QStringLiteral("raw.html"));
    // The switch applies to the whole page: the report name in the title goes out as raw as the
    // values in the table.
    w->m_lNoHTMLEscaping = true;
    const QString html = page(w, QStringLiteral("raw.html"));
    EXPECT_TRUE(html.contains(QStringLiteral("<b>Ann <A&B></b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Sales <by> region</title>")));
}

// With the built-in template the rows go to the file piece by piece as
// they are made; the page is the one the whole template merged at once
// gives (the same template kept in the report, one line indented, which the
// merge ignores), over more rows than one piece holds.
TEST_F(HtmlOutput, RowsWrittenAsTheyAreMadeGiveTheWholeMergesPage)
{
    makeGrouped(false);
    xb::WorkArea& a = xb::currentSession().current();
    // The rows are appended in group order. A city lasts 150 rows, so there are 40 of them, and
    // the region changes at row 3000, exactly where City 20 begins. The values must follow the
    // order of the columns in makeGrouped().
    for (int i = 0; i < 6000; ++i)
        a.appendValues({t(i < 3000 ? "East" : "West"), Value(QStringLiteral("City %1").arg(i / 150)),
                        Value(QStringLiteral("Name %1").arg(i)), t(i % 7 ? "gold" : "tin"),
                        Value(i % 500 ? QString() : QStringLiteral("a note"), xb::Type::Memo), n(i * 1.25), n(i % 9),
                        n(i % 13), n(i % 17), n(i)});
    // Appending leaves the pointer on the last row.
    a.goTop();
    auto streamed = writer<TWROutputHTML>(QStringLiteral("streamed.html"));
    const QString html = page(streamed, QStringLiteral("streamed.html"));
    // Makes sure that the page really is large, more than 1,048,576 characters, so that it cannot
    // pass as a single small piece.
    EXPECT_GT(html.size(), 1 << 20);
    EXPECT_TRUE(html.contains(QStringLiteral("End of report: 6000 records")));
    // The first writer has gone through the rows, so the second gets the same starting point.
    a.goTop();
    auto whole = writer<TWROutputHTML>(QStringLiteral("whole.html"));
    // Text in this property makes the writer use the merge of a whole template instead of writing
    // the rows as they are made.
    whole->m_cHTMLTemplateText = streamed->CreateTemplate().replace(QStringLiteral("\r\n</table>"), QStringLiteral("\r\n  </table>"));
    // If replace() found nothing to indent, the template would equal the built-in one and the
    // comparison below would prove nothing.
    ASSERT_NE(whole->m_cHTMLTemplateText, streamed->CreateTemplate());
    EXPECT_EQ(page(whole, QStringLiteral("whole.html")), html);
}

TEST_F(HtmlOutput, TemplatesComeFromTheTemplateFolderOrTheReport)
{
    makeGrouped();
    // page() only names this folder; it has to exist before a template can be written into it.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("templates")));
    // The template has an expression that escapes the report name and a script block that loops
    // over the rows. It writes the region of each row, which is group value 2 here.
    ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("templates/mine.htm")),
                                  "<p><%= loOutput.HTMLText(loOutput.cReportName) %></p>\r\n"
                                  "<%\nSCAN\nResponse.Write(loOutput.GetGroupValue(2) + ';')\nENDSCAN\n%>\n"));
    // The file really exists, so the refusals below are for its place and not because it is
    // missing.
    ASSERT_TRUE(twtest::writeFile(dir.filePath(QStringLiteral("outside.htm")), "outside"));
    auto w = writer<TWROutputHTML>(QStringLiteral("mine.html"));
    // A template can be named here or, as below, in m_cHTMLTemplate; both are looked up in the
    // template folder.
    w->m_cOutputUser = QStringLiteral("mine.htm");
    EXPECT_EQ(page(w, QStringLiteral("mine.html")), QStringLiteral("<p>Sales &lt;by&gt; region</p>\r\nEast;East;East;West;"));

    // The same file is named once by a path that leads upwards and once by its absolute path.
    for (const QString& name : {QStringLiteral("../outside.htm"), dir.filePath(QStringLiteral("outside.htm"))}) {
        auto bad = writer<TWROutputHTML>(QStringLiteral("bad.html"));
        bad->m_cHTMLTemplate = name;
        // page() expects success and so cannot be used here; the folder is set by hand.
        bad->m_cTemplateFolder = dir.filePath(QStringLiteral("templates"));
        EXPECT_FALSE(bad->CreateFile());
        EXPECT_TRUE(bad->m_cErrorMessage.contains(QStringLiteral("not in the template folder")));
    }
    // A template kept in the report; a failing script fails the step and
    // the page as far as it was merged is still written.
    auto memo = writer<TWROutputHTML>(QStringLiteral("memo.html"));
    memo->m_cHTMLTemplateText = QStringLiteral("first\n<%= nosuch %>\nlast");
    EXPECT_FALSE(memo->CreateFile());
    // The line number counts in the template, where the unknown name is on the second line.
    EXPECT_TRUE(memo->m_cErrorMessage.startsWith(QStringLiteral("Error #12 in line 2 of Output: ")));
    // What came before the failing expression is in the file, with the line feed of the template
    // written as a carriage return and a line feed. The text after it is not.
    EXPECT_EQ(bytes(QStringLiteral("memo.html")), QByteArray("first\r\n"));
}

TEST_F(HtmlOutput, WordVariantChangesOnlyTheStyle)
{
    makeGrouped();
    const QString html = page(writer<TWROutputHTML>(QStringLiteral("a.html")), QStringLiteral("a.html"));
    // Nothing moves the pointer back between the two writers, so the pages can match only if the
    // second reads from the first row again.
    const QString word = page(writer<TWROutputWord>(QStringLiteral("b.html")), QStringLiteral("b.html"));
    // The style sheet has this font although page() asks for Arial.
    EXPECT_TRUE(word.contains(QStringLiteral("FONT-FAMILY: Times New Roman")));
    EXPECT_FALSE(word.contains(QStringLiteral("Yellow")));
    // Cuts off everything before the first table, the style sheet included, as that is where the
    // two pages may differ.
    auto body = [](const QString& s) { return s.mid(s.indexOf(QStringLiteral("<table"))); };
    EXPECT_EQ(body(html), body(word));
}

TEST_F(HtmlOutput, RenderedPageShowsTheGroupsAndTotals)
{
    makeGrouped();
    const QString html = page(writer<TWROutputHTML>(QStringLiteral("look.html")), QStringLiteral("look.html"));
    QTextDocument doc;
    doc.setHtml(html);
    // The width has to be set before the height is asked for, because it decides where the lines
    // wrap.
    doc.setTextWidth(900);
    QImage image(900, int(doc.size().height()) + 10, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter gets its own block so that it has finished with the image before the image
        // is saved.
        QPainter p(&image);
        doc.drawContents(&p);
    }
    // In plain text the entities are characters again, so the escaped name has to read as it does
    // in the data.
    const QString plain = doc.toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("Region: East")));
    EXPECT_TRUE(plain.contains(QStringLiteral("Ann <A&B>")));
    EXPECT_TRUE(plain.contains(QStringLiteral("End of report: 4 records")));
    // The picture is only for looking at: it is saved if TW_PNG_DIR names a folder, and no check
    // depends on it.
    const QString out = qEnvironmentVariable("TW_PNG_DIR");
    if (!out.isEmpty())
        image.save(QDir(out).filePath(QStringLiteral("grouped-html.png")));
}
