// The spreadsheet writers: the .xlsx workbook unzipped and its sheet read
// back (values, number formats, widths), percent columns, the column
// letters past Z, and the HTML table file.

#include "outputfixture.h"
#include "zipreader.h"

#include "twreports/twroutputexcel.h"

#include "platform/pagedocs/xlsxbook.h"
#include "platform/runtime/object.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

using twoutput::Column;
using xb::Value;

namespace {


// Tests of the two spreadsheet writers. Each test fills a cursor with makeCursor(), sets column
// properties with set(), gets a writer for a file in the test folder, runs CreateFile() and then
// checks what was written. Properties and fonts are put in place before CreateFile(), because the
// file is made in that one call.
class ExcelOutput : public twoutput::OutputTest {
protected:

    // The twoutput:: qualifier is needed: without it the name would resolve to this method, which
    // would then call itself.
    QJsonObject readSheet(const QString& file) { return twoutput::readSheet(dir.filePath(file)); }
};

} // namespace

// One workbook covers captions, masks, widths and empty values. The first row holds ordinary
// values; the second holds a null, a negative number, a full 100 percent, a zero and an empty
// date.
TEST_F(ExcelOutput, WorkbookHoldsCaptionsValuesFormatsAndWidths)
{
    makeCursor(QStringLiteral("Q_XL"),
               {{"NAME", 'C', 12, 0, "Name & co", 15},
                {"PRICE", 'N', 10, 2, "Price"},
                {"PLAIN", 'N', 8, 0, "Plain"},
                {"RATE", 'N', 6, 2, "Rate"},
                {"SHARE", 'N', 5, 1, "Share"},
                {"WHOLE", 'N', 4, 0, "Whole"},
                {"SINCE", 'D', 8, 0, "Since"},
                {"NOTES", 'M', 10, 0, "Notes"}},
               {{Value(QStringLiteral("Zoë <b>")), Value(1234.5), Value(7), Value(12.5), Value(33.3), Value(25),
                 Value(QDate(2026, 12, 27)), Value(QStringLiteral("memo"), xb::Type::Memo)},
                {Value::null(), Value(-2.0), Value(8), Value(100.0), Value(0.0), Value(50), Value::emptyDate(),
                 Value(QString(), xb::Type::Memo)}});
    set("PRICE", u"cInputMask", Value(QStringLiteral("999,999.99")));
    set("PRICE", u"cFormat", Value(QStringLiteral("$")));
    set("PRICE", u"nFontAlign", Value(1));
    set("PRICE", u"lAutoFit", Value(false));
    set("RATE", u"cInputMask", Value(QStringLiteral("999.99%")));
    set("SHARE", u"cInputMask", Value(QStringLiteral("99.9%")));
    set("WHOLE", u"cInputMask", Value(QStringLiteral("999%")));
    set("NAME", u"lAutoFit", Value(true));
    auto w = writer<TWROutputExcel>(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QJsonObject s = readSheet(QStringLiteral("book.xlsx"));
    ASSERT_FALSE(s.isEmpty());
    // A cell that is not in the sheet gives an empty object, so its value, format and font read as
    // empty text instead of failing here.
    const auto cell = [&](const char* ref) { return s.value(QLatin1StringView(ref)).toObject(); };
    struct Expect {
        const char* ref;
        const char* value;
        const char* format;
    };
    // Percent masks come in two kinds. RATE holds 12.5 under 999.99% and is stored as 0.125 with
    // the format 0.00%, and WHOLE turns 25 into 0.25. SHARE, under 99.9%, keeps 33.3 undivided and
    // its format has no percent sign. Dates are stored as day numbers: 1 January 2026 is 46023,
    // and 27 December is 360 days later, 46383.
    const Expect expected[] = {
        {"A1", "Name & co", "General"}, {"B1", "Price", "General"},  {"G1", "Since", "General"},
        {"A2", "Zoë <b>", "@"},         {"B2", "1234.5", "$#,##0.00"}, {"C2", "7", "General"},
        {"D2", "0.125", "0.00%"},       {"E2", "33.3", "0.0"},       {"F2", "0.25", "0%"},
        {"G2", "46383", "yyyy-mm-dd"},  {"B3", "-2", "$#,##0.00"},   {"D3", "1", "0.00%"},
    };
    for (const Expect& e : expected) {
        // The two checks below are the same lines for each cell, so the trace is what tells which
        // cell failed.
        SCOPED_TRACE(e.ref);
        EXPECT_EQ(cell(e.ref).value(u"v").toString(), QString::fromUtf8(e.value));
        EXPECT_EQ(cell(e.ref).value(u"f").toString(), QString::fromUtf8(e.format));
    }
    EXPECT_FALSE(s.contains(u"H1")) << "memo columns are not exported";
    // The null name must not show up as text such as a null marker. An absent cell and an empty
    // one both meet this.
    EXPECT_EQ(cell("A3").value(u"v").toString(), QString());
    const QJsonObject cols = s.value(u"cols").toObject();
    // Widths are stored with the cell padding of about 0.71 characters.
    EXPECT_NEAR(cols.value(u"A").toDouble(), 9 * 1.1 + 2 + 0.71, 0.05) << "fitted to the longest text";
    // With lAutoFit off the width does not follow the texts: 10 characters plus the padding,
    // 10.71.
    EXPECT_NEAR(cols.value(u"B").toDouble(), 10 + 0.71, 0.05);
    // The cursor and the columns' masks are left as they were.
    xb::WorkArea& a = xb::currentSession().current();
    // The export may leave the record pointer elsewhere, so go back to the first row before
    // reading it.
    a.goTop();
    // The sheet got 0.125 for this value; the division by 100 must not reach the cursor.
    EXPECT_DOUBLE_EQ(a.value(u"RATE").toDouble(), 12.5);
    EXPECT_EQ(xb::getProperty(field("SHARE"), u"cInputMask").toString(), QStringLiteral("99.9%"));
}

TEST_F(ExcelOutput, ColumnsPastZAndTheGroupCount)
{
    // Numbers start at 1 and the letters have no zero digit: 26 is still Z, 27 is 1 * 26 + 1, so
    // AA, and 53 is 2 * 26 + 1, so BA.
    EXPECT_EQ(xb::pagedocs::columnName(1), QStringLiteral("A"));
    EXPECT_EQ(xb::pagedocs::columnName(26), QStringLiteral("Z"));
    EXPECT_EQ(xb::pagedocs::columnName(27), QStringLiteral("AA"));
    EXPECT_EQ(xb::pagedocs::columnName(53), QStringLiteral("BA"));
    QList<Column> columns;
    QList<QByteArray> names;
    // 27 columns, one more than there are single letters, so the last one lands in AA.
    for (int i = 0; i < 27; ++i)
        names << QByteArray("C") + QByteArray::number(i + 1);
    // The pointers from constData() lead into the byte arrays kept in names, which is therefore
    // filled completely first and lives as long as columns.
    for (const QByteArray& n : names)
        columns.append({n.constData(), 'N', 4, 0, n.constData()});
    QList<Value> row;
    for (int i = 0; i < 27; ++i)
        row << Value(i + 1);
    makeCursor(QStringLiteral("Q_WIDE"), columns, {row});
    auto w = writer<TWROutputExcel>(QStringLiteral("wide.xlsx"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QJsonObject s = readSheet(QStringLiteral("wide.xlsx"));
    // Column 27 has the caption C27 and the value 27, so a wrong column letter would show up as
    // another number.
    EXPECT_EQ(s.value(u"AA1").toObject().value(u"v").toString(), QStringLiteral("C27"));
    EXPECT_EQ(s.value(u"AA2").toObject().value(u"v").toString(), QStringLiteral("27"));

    // The cursor calls the count column "n", but the caption expected in B1 below is "Count": the
    // writer supplies its own.
    makeCursor(QStringLiteral("Q_SUMXL"),
               {{"REGION", 'C', 10, 0, "Region", 10, 1, true, 1},
                {"GROUPCOUNT", 'N', 8, 0, "n", 0, 0, false, -1}},
               {{Value(QStringLiteral("East")), Value(1500)}});
    auto sum = writer<TWROutputExcel>(QStringLiteral("sum.xlsx"), true);
    sum->m_cFontName = QStringLiteral("Arial");
    sum->m_nFontSize = 10;
    ASSERT_TRUE(sum->CreateFile()) << sum->m_cErrorMessage.toStdString();
    const QJsonObject t = readSheet(QStringLiteral("sum.xlsx"));
    EXPECT_EQ(t.value(u"B1").toObject().value(u"v").toString(), QStringLiteral("Count"));
    // No mask is set on the count column, yet it gets thousands separators, so 1500 shows as
    // 1,500.
    EXPECT_EQ(t.value(u"B2").toObject().value(u"f").toString(), QStringLiteral("#,##0"));
    // The caption row is bold; the count column is in the report's font
    // like every other column.
    for (const char16_t* ref : {u"A1", u"B1", u"A2", u"B2"}) {
        const QJsonObject c = t.value(QStringView(ref)).toObject();
        SCOPED_TRACE(QString::fromUtf16(ref).toStdString());
        EXPECT_EQ(c.value(u"font").toString(), QStringLiteral("Arial"));
        // Bold is expected exactly for the references that end in 1, here A1 and B1; the data
        // cells A2 and B2 must be plain.
        EXPECT_EQ(c.value(u"b").toBool(), QStringView(ref).endsWith(u"1"));
    }
}

// Memo columns are left out of a workbook, so a cursor with nothing else has no column to write.
// CreateFile() must then return false with a message and leave no file behind.
TEST_F(ExcelOutput, MemoColumnsOnlyGiveNoFile)
{
    makeCursor(QStringLiteral("Q_MEMO"), {{"NOTES", 'M', 10, 0, "Notes"}},
               {{Value(QStringLiteral("x"), xb::Type::Memo)}});
    auto w = writer<TWROutputExcel>(QStringLiteral("memo.xlsx"));
    EXPECT_FALSE(w->CreateFile());
    EXPECT_TRUE(w->m_cErrorMessage.contains(QStringLiteral("memo")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("memo.xlsx"))));
}

// The second writer puts an HTML table into the .xls file. Here the memo column is written, unlike
// in the workbook, and the texts hold markup characters, trailing blanks and three kinds of line
// break.
TEST_F(ExcelOutput, HtmlTableEscapesAndWrapsStyles)
{
    makeCursor(QStringLiteral("Q_XLH"),
               {{"NAME", 'C', 12, 0, "Name <&>"}, {"NOTES", 'M', 10, 0, "Notes"}, {"AMT", 'N', 8, 2, "Amt"}},
               {{Value(QStringLiteral("A \"B\" <c>  ")), Value(QStringLiteral("l1\r\nl2\rl3\nl4"), xb::Type::Memo),
                 Value(3.5)}});
    set("NAME", u"lFontBold", Value(true));
    set("NAME", u"lFontItalic", Value(true));
    set("NAME", u"lAutoFit", Value(true));
    set("AMT", u"cInputMask", Value(QStringLiteral("9,999.99")));
    set("AMT", u"nFontAlign", Value(1));
    set("AMT", u"lAutoFit", Value(true));
    set("NOTES", u"lAutoFit", Value(true));
    auto w = writer<TWROutputExcel2>(QStringLiteral("table.xls"));
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QString html = QString::fromLatin1(bytes(QStringLiteral("table.xls")));
    // The start of a cell without its own alignment. Searching for it together with the content
    // also proves that nothing stands between the tag and the text.
    const QString top = QStringLiteral("<td style=\"vertical-align: top\">");
    // The caption takes the bold and italic of its column, just as the data below it does.
    EXPECT_TRUE(html.contains(top + QStringLiteral("<b><i>Name &lt;&amp;&gt;</i></b></td>")));
    // The two blanks at the end of the value are trimmed before the closing tags.
    EXPECT_TRUE(html.contains(top + QStringLiteral("<b><i>A &quot;B&quot; &lt;c&gt;</i></b></td>")));
    // A carriage return with a line feed counts as one break, and each alone counts as one too, so
    // the four parts are joined by three tags.
    EXPECT_TRUE(html.contains(top + QStringLiteral("l1<br>l2<br>l3<br>l4</td>")));
    // The mask 9,999.99 gives 3.5 its second decimal, and nFontAlign 1 puts text-align in front of
    // the vertical alignment.
    EXPECT_TRUE(html.contains(QStringLiteral("<td style=\"text-align: right; vertical-align: top\">3.50</td>")));
    twoutput::expectValidHtml(dir.filePath(QStringLiteral("table.xls")));
}
