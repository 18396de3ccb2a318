// The documents made from a report's laid-out pages: a grouped report run
// for real and written as RTF, HTML with bookmarks, OpenDocument text and a
// spreadsheet, each read back with a reader of its own (an RTF reader
// here, Python's zip and XML readers, QXmlStreamReader); the converter's
// codes and their messages; Escape stopping a run.

#include "outputfixture.h"
#include "zipreader.h"

#include "twreports/twroutputconverter.h"

#include "platform/pagedocs/pagedocuments.h"
#include "platform/pagedocs/zipwriter.h"
#include "tests/platform/report/layoutbuilder.h"
#include "tests/support/modalwatchdog.h"
#include "tests/support/testsupport.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QKeyEvent>
#include <QImage>
#include <QLineEdit>
#include <QRegularExpression>
#include <QXmlStreamReader>

using twoutput::Column;
using twtest::Cols;
using twtest::LayoutBuilder;
using xb::Value;

namespace {

// Runs a small grouped report through the document writers and reads each result back.
// makeReport() fills the cursor and saves a layout file, converter() ties a writer to that layout,
// and CreateFile() lays out the pages and turns them into the document. RTF and OpenDocument
// results pass through the two small readers below, so the tests compare texts in reading order
// and look up single tags only for shapes and sizes. Other tests cover the converter's messages,
// stopping a run, windows opened during one, reading numbers from printed text and the zip writer.
const Cols bold{{"fontstyle", 1}};
const Cols money{{"offset", 1}, {"picture", "\"999,999.99\""}};

// The rows of an RTF table, cells joined by "|", empty cells left out; the
// text of the document's paragraphs outside tables as rows of their own.
QStringList rtfRows(const QByteArray& rtf)
{
    QStringList rows;
    QStringList cells;
    QString cell;
    // depth counts the open groups; skipDepth is the depth of the outermost group being skipped,
    // or -1 while text is collected.
    int depth = 0, skipDepth = -1;
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            // These groups hold fonts, colours, document data and shapes, not text of the page.
            // Ten characters are just enough for the longest of the prefixes, the one for the
            // colour table. A skipped group inside another leaves skipDepth alone, so skipping
            // lasts until the outer one closes.
            if (rtf.mid(i, 10).startsWith("{\\fonttbl") || rtf.mid(i, 10).startsWith("{\\colortbl") ||
                rtf.mid(i, 10).startsWith("{\\info") || rtf.mid(i, 10).startsWith("{\\*") ||
                rtf.mid(i, 10).startsWith("{\\shp"))
                if (skipDepth < 0)
                    skipDepth = depth;
            continue;
        }
        if (c == '}') {
            // Compared before depth goes down, because skipDepth was taken after it went up.
            if (depth == skipDepth)
                skipDepth = -1;
            --depth;
            continue;
        }
        if (c == '\\') {
            const char n = i + 1 < rtf.size() ? rtf[i + 1] : 0;
            // An escaped backslash or brace is text. Stepping over both characters keeps such a
            // brace out of the depth count.
            if (n == '\\' || n == '{' || n == '}') {
                if (skipDepth < 0)
                    cell += QChar::fromLatin1(n);
                ++i;
                continue;
            }
            // A control word is its letters, an optional signed number and one blank that belongs
            // to it. For "\fs24 Text" the word is fs, the number 24, and k ends on the T; i is set
            // one before k because the loop adds one.
            qsizetype j = i + 1;
            while (j < rtf.size() && std::isalpha(uchar(rtf[j])))
                ++j;
            const QByteArray word = rtf.mid(i + 1, j - i - 1);
            qsizetype k = j;
            if (k < rtf.size() && (rtf[k] == '-' || std::isdigit(uchar(rtf[k])))) {
                ++k;
                while (k < rtf.size() && std::isdigit(uchar(rtf[k])))
                    ++k;
            }
            const QByteArray arg = rtf.mid(j, k - j);
            if (k < rtf.size() && rtf[k] == ' ')
                ++k;
            i = k - 1;
            if (skipDepth >= 0)
                continue;
            if (word == "u") {
                // The number is a signed 16-bit value, so units above 32767 come as negative ones:
                // -10179 turns back into 55357, the first half of an emoji. The question mark
                // after it is the substitute for readers without Unicode and is dropped.
                cell += QChar(ushort(arg.toShort()));
                if (i + 1 < rtf.size() && rtf[i + 1] == '?')
                    ++i;
            } else if (word == "cell") {
                if (!cell.trimmed().isEmpty())
                    cells << cell.trimmed();
                cell.clear();
            } else if (word == "row") {
                if (!cells.isEmpty())
                    rows << cells.join(u'|');
                cells.clear();
            } else if (word == "par" && !cell.trimmed().isEmpty()) {
                // Letters are read as far as they go, so \pard is a word of its own and does not
                // end a paragraph here.
                rows << cell.trimmed();
                cell.clear();
            }
            continue;
        }
        // Line breaks in the RTF source only wrap it and are not part of the text.
        if (c == '\n' || c == '\r')
            continue;
        if (skipDepth < 0)
            cell += QChar::fromLatin1(c);
    }
    return rows;
}

// The texts of the paragraphs of an OpenDocument content.xml, in order.
QStringList odfParagraphs(const QByteArray& xml, QString* error)
{
    QStringList out;
    QXmlStreamReader r(xml);
    QString text;
    int inP = 0;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.qualifiedName() == u"text:p") {
            ++inP;
            text.clear();
        } else if (r.isStartElement() && r.qualifiedName() == u"text:s") {
            // OpenDocument writes a run of blanks as one element with a count. Without the
            // attribute toInt() gives 0, and the run is then a single blank.
            text += QString(std::max(1, r.attributes().value(QStringLiteral("text:c")).toInt()), u' ');
        } else if (r.isCharacters() && inP) {
            text += r.text();
        } else if (r.isEndElement() && r.qualifiedName() == u"text:p") {
            --inP;
            if (!text.isEmpty())
                out << text;
        }
    }
    // A syntax error also ends the loop above, so the caller gets the paragraphs read so far and
    // must check the error text to know they are complete.
    if (r.hasError() && error)
        *error = r.errorString();
    return out;
}

// makeReport() has to run first, as it makes both the cursor and the layout. Between it and
// CreateFile() a test may still change rows or column settings.
class ConverterOutput : public twoutput::OutputTest {
protected:
    // Three customers in two regions, a grouped layout with totals, lines
    // and a page footer.
    QString makeReport(int copies = 1)
    {
        // Each copy repeats the same three rows, so East and West alternate and every copy adds
        // two groups instead of making the first two longer.
        QList<QList<Value>> rows;
        for (int i = 0; i < copies; ++i) {
            rows << QList<Value>{Value(QStringLiteral("East")), Value(QStringLiteral("Smith & <Co>")), Value(1234.5)};
            rows << QList<Value>{Value(QStringLiteral("East")), Value(QStringLiteral("Bob")), Value(20.0)};
            rows << QList<Value>{Value(QStringLiteral("West")), Value(QStringLiteral("Zoë")), Value(7.25)};
        }
        makeCursor(QStringLiteral("Q_SALES"),
                   {{"REGION", 'C', 10, 0, "Region"}, {"NAME", 'C', 20, 0, "Name"}, {"AMOUNT", 'N', 10, 2, "Amount"}},
                   rows);
        // Positions and sizes are in ten-thousandths of an inch. Names start at 4000, or 0.4
        // inches, and amounts end at 38000 + 12000 = 50000, or 5 inches; the spreadsheet test
        // relies on these edges for its columns.
        LayoutBuilder b;
        const int ph = b.band(1, 2600);
        b.text(ph, 0, 0, 30000, 1800, "Sales by region", bold);
        b.line(ph, 2000, 0, 50000, 104);
        b.box(ph, 0, 31000, 19000, 1900, Cols{{"fillred", 255}, {"fillgreen", 255}, {"fillblue", 200}, {"mode", 2}});
        // The picture has to be on disk before the report runs, since the layout holds only its
        // path. Its 40 by 20 pixels turn up again in the RTF.
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(Qt::blue);
        logo.save(dir.filePath(QStringLiteral("logo.png")));
        b.object(ph, 17, 0, 46000, 3000, 1500,
                 Cols{{"offset", 0}, {"general", 1}, {"picture", "\"" + dir.filePath(QStringLiteral("logo.png")) + "\""}});
        const int g = b.band(3, 2200, Cols{{"expr", "REGION"}});
        b.field(g, 200, 0, 30000, 1800, "REGION", bold);
        const int det = b.band(4, 1800);
        b.field(det, 0, 4000, 30000, 1800, "NAME");
        b.field(det, 0, 38000, 12000, 1800, "AMOUNT", money);
        const int f = b.band(5, 2400, Cols{{"expr", "REGION"}});
        b.field(f, 200, 4000, 30000, 1800, "'Total ' + TRIM(REGION)", bold);
        // The sum starts again with each region: 1234.50 + 20.00 = 1,254.50 for East and 7.25 for
        // West.
        b.field(f, 200, 38000, 12000, 1800, "AMOUNT", money + Cols{{"totaltype", 2}, {"resettotal", 6}, {"fontstyle", 1}});
        const int pf = b.band(7, 2000);
        b.field(pf, 0, 0, 20000, 1800, "'Page ' + LTRIM(STR(_PAGENO))");
        const QString path = dir.filePath(QStringLiteral("sales.frx"));
        b.save(path);
        return path;
    }

    // The ampersand in the report name shows whether a writer escapes the document title in its
    // own format.
    template <class T>
    xb::Ref<T> converter(const QString& file, const QString& layout)
    {
        auto w = writer<T>(file);
        w->m_cReportFile = layout;
        w->m_cReportName = QStringLiteral("Sales & more");
        return w;
    }
};

} // namespace

TEST_F(ConverterOutput, RtfHoldsTheReportsLinesAsTableRows)
{
    const QString layout = makeReport();
    auto w = converter<TWROutputRTF>(QStringLiteral("sales.rtf"), layout);
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QByteArray rtf = bytes(QStringLiteral("sales.rtf"));
    EXPECT_TRUE(rtf.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.trimmed().endsWith('}'));
    // The plain counts include escaped braces, which open or close nothing. Taking those out on
    // both sides must leave as many opening as closing braces.
    EXPECT_EQ(rtf.count('{'), rtf.count('}') + rtf.count("\\{") - rtf.count("\\}"));
    const QStringList rows = rtfRows(rtf);
    // Fields on one printed line share a table row, so a name and its amount come as one entry.
    const QStringList expected{QStringLiteral("Sales by region"),
                               QStringLiteral("East"),
                               QStringLiteral("Smith & <Co>|1,234.50"),
                               QStringLiteral("Bob|20.00"),
                               QStringLiteral("Total East|1,254.50"),
                               QStringLiteral("West"),
                               QString::fromUtf8("Zoë|7.25"),
                               QStringLiteral("Total West|7.25"),
                               QStringLiteral("Page 1")};
    EXPECT_EQ(rows, expected) << rows.join(u'\n').toStdString();
    // Letter paper in twips, the rule under the heading as a cell border.
    EXPECT_TRUE(rtf.contains("\\paperw12240\\paperh15840"));
    // The rule is a top border, so it belongs to the cells of the row below the heading.
    EXPECT_TRUE(rtf.contains("\\clbrdrt\\brdrs"));
    // The box and the picture as shapes on the page.
    EXPECT_TRUE(rtf.contains("{\\sp{\\sn shapeType}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn lineColor}"));
    // The colour is stored with blue in the highest byte: 200 * 65536 + 255 * 256 + 255 = 13172735
    // for the box's red 255, green 255 and blue 200.
    EXPECT_TRUE(rtf.contains("{\\sp{\\sn fillColor}{\\sv 13172735}}")); // 0xC8FFFF
    EXPECT_TRUE(rtf.contains("{\\sp{\\sn shapeType}{\\sv 75}}"));
    EXPECT_TRUE(rtf.contains("{\\pict\\pngblip\\picw40\\pich20"));
    EXPECT_TRUE(rtf.contains("{\\title Sales & more}"));
    EXPECT_TRUE(rtf.contains("{\\f0\\fswiss Arial;}")) << "the layout's font, not its stand-in";
}

TEST_F(ConverterOutput, GroupsBreakByTheRuleTheRowsWereSortedBy)
{
    // The rows came sorted without regard to case: East and EAST are one
    // region in the document.
    const QString layout = makeReport();
    xb::DataSession& s = xb::currentSession();
    s.select(QStringLiteral("Q_SALES"));
    // The second record is Bob, the other customer of the East region.
    s.current().go(2);
    s.current().replace(u"REGION", Value(QStringLiteral("EAST")));
    s.current().goTop();
    auto w = converter<TWROutputRTF>(QStringLiteral("case.rtf"), layout);
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QStringList rows = rtfRows(bytes(QStringLiteral("case.rtf")));
    // The footer prints the region of the group's last row, hence EAST, and its sum covers both
    // rows.
    EXPECT_TRUE(rows.contains(QStringLiteral("Total EAST|1,254.50"))) << rows.join(u'\n').toStdString();
    // A group broken at the change of case would have closed after Smith alone, with 1,234.50.
    EXPECT_FALSE(rows.contains(QStringLiteral("Total East|1,234.50"))) << rows.join(u'\n').toStdString();
}

TEST_F(ConverterOutput, HtmlBookmarksOnlyWhenAColumnAsksForThem)
{
    const QString layout = makeReport();
    auto plain = converter<TWROutputHTML2>(QStringLiteral("plain.htm"), layout);
    ASSERT_TRUE(plain->CreateFile()) << plain->m_cErrorMessage.toStdString();
    const QString page = QString::fromUtf8(bytes(QStringLiteral("plain.htm")));
    EXPECT_FALSE(page.contains(QStringLiteral("<nav")));
    // The option must not be written at all, which is stricter than finding it switched off.
    EXPECT_EQ(plain->m_lastJob->optionWrites(QStringLiteral("PRINT_BOOKMARKS")), 0);
    EXPECT_EQ(plain->m_lastJob->m_nShrinkHeight, 0);
    // Every text escaped, positioned on its page.
    EXPECT_TRUE(page.contains(QStringLiteral(">Smith &amp; &lt;Co&gt;</span>")));
    EXPECT_FALSE(page.contains(QStringLiteral("<Co>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<title>Sales &amp; more</title>")));
    EXPECT_EQ(page.count(QStringLiteral("class=\"page\"")), 1);
    // Letter paper at 96 pixels to the inch: 8.5 * 96 = 816 and 11 * 96 = 1056.
    EXPECT_TRUE(page.contains(QStringLiteral("width:816.0px;height:1056.0px")));

    set("REGION", u"lBookmark", Value(true));
    set("NAME", u"lBookmark", Value(true));
    // The columns are marked only after the plain run, so both files come from the same layout and
    // differ by these settings alone.
    auto marked = converter<TWROutputHTML2>(QStringLiteral("marked.htm"), layout);
    ASSERT_TRUE(marked->CreateFile()) << marked->m_cErrorMessage.toStdString();
    // Two columns ask for bookmarks, yet the option is written once for the job.
    EXPECT_EQ(marked->m_lastJob->optionWrites(QStringLiteral("PRINT_BOOKMARKS")), 1);
    const QString html = QString::fromUtf8(bytes(QStringLiteral("marked.htm")));
    // The list of bookmarks: the group values and names in report order,
    // each linking to an anchor on its text; totals are not bookmarks.
    static const QRegularExpression link(QStringLiteral("<li><a href=\"#(bookmark\\d+)\">([^<]*)</a></li>"));
    QStringList texts;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        texts << m.captured(2);
        // A link counts only if a text on the page carries the id it points to.
        EXPECT_TRUE(html.contains(QStringLiteral("<span id=\"%1\"").arg(m.captured(1)))) << m.captured(1).toStdString();
    }
    // The texts are cut from the raw HTML, so the escapes are still in them. East is listed once,
    // as the region stands in the group heading and not on every row.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("East"), QStringLiteral("Smith &amp; &lt;Co&gt;"), QStringLiteral("Bob"),
                                  QStringLiteral("West"), QString::fromUtf8("Zoë")}));
}

TEST_F(ConverterOutput, OpenDocumentTextIsAZipWithThePagesTexts)
{
    // One copy takes 14600 units of bands, about 1.5 inches, so 40 copies need some 58 inches and
    // run over several 11-inch pages.
    const QString layout = makeReport(40); // more than one page
    auto w = converter<TWROutputWord2>(QStringLiteral("sales.odt"), layout);
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QString file = dir.filePath(QStringLiteral("sales.odt"));
    // The media type first and stored, as OpenDocument readers expect.
    EXPECT_TRUE(bytes(QStringLiteral("sales.odt")).mid(30, 47) == "mimetypeapplication/vnd.oasis.opendocument.text");
    // Each entry is a member's name and its compression method, 0 for stored and 8 for deflated.
    // The first member is stored, so its name of 8 characters and its content of 39 stand as 47
    // plain bytes right after the 30-byte header.
    const QStringList members = twoutput::zipMembers(file);
    ASSERT_FALSE(members.isEmpty());
    EXPECT_EQ(members.first(), QStringLiteral("mimetype 0"));
    EXPECT_TRUE(members.contains(QStringLiteral("content.xml 8")));
    EXPECT_TRUE(members.contains(QStringLiteral("META-INF/manifest.xml 8")));
    EXPECT_EQ(twoutput::zipMember(file, QStringLiteral("mimetype")), "application/vnd.oasis.opendocument.text");

    QString error;
    const QByteArray content = twoutput::zipMember(file, QStringLiteral("content.xml"));
    const QStringList paras = odfParagraphs(content, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    // Must hold before the first eight are compared, as mid() would quietly return a shorter list.
    ASSERT_GE(paras.size(), 8);
    // Unlike the RTF rows, each field is a paragraph of its own, so an amount follows its name as
    // a separate entry.
    EXPECT_EQ(paras.mid(0, 8), (QStringList{QStringLiteral("Sales by region"), QStringLiteral("East"),
                                            QStringLiteral("Smith & <Co>"), QStringLiteral("1,234.50"),
                                            QStringLiteral("Bob"), QStringLiteral("20.00"),
                                            QStringLiteral("Total East"), QStringLiteral("1,254.50")}));
    EXPECT_TRUE(paras.contains(QStringLiteral("Page 2")));
    EXPECT_TRUE(paras.contains(QStringLiteral("Total East")));
    // Page 2 has to exist for the objects too, not only as printed text in the footer.
    EXPECT_TRUE(content.contains("text:anchor-page-number=\"2\""));
    EXPECT_TRUE(content.contains("<draw:line"));
    const QByteArray styles = twoutput::zipMember(file, QStringLiteral("styles.xml"));
    EXPECT_TRUE(styles.contains("fo:page-width=\"8.5000in\" fo:page-height=\"11.0000in\""));
    EXPECT_TRUE(QXmlStreamReader(styles).readNextStartElement());
}

TEST_F(ConverterOutput, SpreadsheetFromPagesHasNumbersInTheirColumns)
{
    const QString layout = makeReport();
    auto w = converter<TWROutputExcel3>(QStringLiteral("sales.xlsx"), layout);
    ASSERT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    const QJsonObject s = twoutput::readSheet(dir.filePath(QStringLiteral("sales.xlsx")));
    // A cell that is not in the sheet gives an empty object and so an empty text, which fails the
    // comparison without stopping the test.
    auto cell = [&](const char* ref) { return s.value(QLatin1String(ref)).toObject(); };
    // Columns where the texts start (0 and 0.4 inches) and where the
    // numbers end (5 inches).
    EXPECT_EQ(cell("A1").value(u"v").toString(), QStringLiteral("Sales by region"));
    EXPECT_EQ(cell("A2").value(u"v").toString(), QStringLiteral("East"));
    EXPECT_EQ(cell("B3").value(u"v").toString(), QStringLiteral("Smith & <Co>"));
    // The printed text was 1,234.50; the cell holds the bare number, and the separators and
    // decimals go into its format.
    EXPECT_EQ(cell("C3").value(u"v").toString(), QStringLiteral("1234.5"));
    EXPECT_EQ(cell("C3").value(u"f").toString(), QStringLiteral("#,##0.00"));
    EXPECT_EQ(cell("C4").value(u"v").toString(), QStringLiteral("20"));
    EXPECT_EQ(cell("B5").value(u"v").toString(), QStringLiteral("Total East"));
    EXPECT_EQ(cell("C5").value(u"v").toString(), QStringLiteral("1254.5"));
    EXPECT_EQ(cell("B7").value(u"v").toString(), QString::fromUtf8("Zoë"));
    EXPECT_EQ(cell("A9").value(u"v").toString(), QStringLiteral("Page 1"));
}

TEST_F(ConverterOutput, NumbersReadFromTheirPrintedText)
{
    struct Case {
        const char* text;
        bool number;
        double value;
        int decimals;
        bool grouped, currency, percent;
    };
    // Commas must part groups of three digits, so "12,34" is text. Parentheses make a number
    // negative but must be closed, blanks around it are ignored, and 15% is read as 15, not 0.15.
    const Case cases[] = {
        {"1,234.50", true, 1234.5, 2, true, false, false}, {"-3", true, -3, 0, false, false, false},
        {"$12.00", true, 12, 2, false, true, false},       {"(4.00)", true, -4, 2, false, false, false},
        {" 15% ", true, 15, 0, false, false, true},        {"12,34", false, 0, 0, false, false, false},
        {"1.2.3", false, 0, 0, false, false, false},       {"(4", false, 0, 0, false, false, false},
        {"Page 1", false, 0, 0, false, false, false},      {"", false, 0, 0, false, false, false},
    };
    for (const Case& c : cases) {
        xb::pagedocs::NumberText n;
        // Stops at the first wrong answer, since the members of n are worth checking only after a
        // successful read.
        ASSERT_EQ(xb::pagedocs::readNumberText(QString::fromLatin1(c.text), &n), c.number) << c.text;
        if (!c.number)
            continue;
        EXPECT_DOUBLE_EQ(n.value, c.value) << c.text;
        EXPECT_EQ(n.decimals, c.decimals) << c.text;
        EXPECT_EQ(n.grouped, c.grouped) << c.text;
        EXPECT_EQ(n.currency, c.currency) << c.text;
        EXPECT_EQ(n.percent, c.percent) << c.text;
    }
}

TEST_F(ConverterOutput, CodesBecomeTheirMessages)
{
    const QString contact = QStringLiteral("Please contact");
    struct Case {
        int code;
        QString starts;
        bool withContact;
    };
    // Codes without a message of their own, here -4 and 12, get the general one with the number in
    // it. That one and the three about libraries also tell the user whom to contact.
    const QList<Case> cases{
        {-1, QStringLiteral("The word processor cannot be started."), false},
        {-2, QStringLiteral("This version of the word processor is not supported."), false},
        {-3, QStringLiteral("The file cannot be accessed."), false},
        {-5, QStringLiteral("The handler library of the document converter is missing or damaged. "), true},
        {-6, QStringLiteral("The converter library of the document converter is missing or damaged. "), true},
        {-7, QStringLiteral("The compression library of the document converter is missing or damaged. "), true},
        {-4, QStringLiteral("The document converter reported error -4. "), true},
        {12, QStringLiteral("The document converter reported error 12. "), true},
    };
    for (const Case& c : cases) {
        const QString m = TWROutputConverter::converterMessage(c.code);
        EXPECT_TRUE(m.startsWith(c.starts)) << c.code << ": " << m.toStdString();
        EXPECT_EQ(m.contains(contact), c.withContact) << c.code;
    }
    EXPECT_TRUE(TWROutputConverter::converterMessage(0).isEmpty());

    // A type the converter cannot make, and a file it cannot write: the
    // message, and no file.
    const QString layout = makeReport();
    auto odd = converter<TWROutputConverter>(QStringLiteral("odd.doc"), layout);
    // A type the converter does not know ends in the message of code -1, before any file is made.
    odd->m_cOutputType = QStringLiteral("DOCX");
    EXPECT_FALSE(odd->CreateFile());
    EXPECT_EQ(odd->m_cErrorMessage, QStringLiteral("The word processor cannot be started."));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("odd.doc"))));
    auto nowhere = converter<TWROutputRTF>(QStringLiteral("missing/folder/x.rtf"), layout);
    EXPECT_FALSE(nowhere->CreateFile());
    EXPECT_EQ(nowhere->m_cErrorMessage, QStringLiteral("The file cannot be accessed."));

    // The output row that names the base class gives the type in its user
    // column.
    auto row = converter<TWROutputConverter>(QStringLiteral("row.rtf"), layout);
    // The type is given in lower case, and m_cOutputType is left alone, so the user column has to
    // be enough.
    row->m_cOutputUser = QStringLiteral("rtf");
    ASSERT_TRUE(row->CreateFile()) << row->m_cErrorMessage.toStdString();
    EXPECT_TRUE(bytes(QStringLiteral("row.rtf")).startsWith("{\\rtf1"));
}

TEST_F(ConverterOutput, EscapeStopsTheRunAndIsTheProgramsAgainAfterwards)
{
    // A long report, so that the run handles events before it is finished.
    const QString layout = makeReport(200);
    QLineEdit edit;
    edit.show();
    int escapes = 0;
    struct Counter : QObject {
        int* n;
        explicit Counter(int* c) : n(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            // Counts the Escape keys that get as far as the edit field and returns false, so the
            // field still receives them.
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape)
                ++*n;
            return false;
        }
    } counter(&escapes);
    edit.installEventFilter(&counter);
    const int area = xb::currentSession().selected();

    // Escape waiting in the queue when the run starts: the job sees it.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    // The key was posted, not sent, so it is first delivered when the run handles events.
    auto w = converter<TWROutputPDF>(QStringLiteral("stopped.pdf"), layout);
    EXPECT_FALSE(w->CreateFile());
    EXPECT_EQ(w->m_cErrorMessage, QStringLiteral("The report was stopped."));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("stopped.pdf"))));
    EXPECT_EQ(escapes, 0) << "the run took the key";
    // A stopped run must clean up like a finished one: the same work area is selected and the
    // report's cursor is still open.
    EXPECT_EQ(xb::currentSession().selected(), area);
    EXPECT_TRUE(xb::currentSession().findAlias(QStringLiteral("Q_SALES")));

    // The same key after the run must reach the field again, which fails if the run leaves its
    // hold on the keyboard in place.
    QCoreApplication::postEvent(&edit, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    QCoreApplication::processEvents();
    EXPECT_EQ(escapes, 1);

    // Without Escape the same run completes.
    auto again = converter<TWROutputPDF>(QStringLiteral("whole.pdf"), layout);
    EXPECT_TRUE(again->CreateFile()) << again->m_cErrorMessage.toStdString();
}

TEST_F(ConverterOutput, AWindowOpenedDuringTheRunIsAnswered)
{
    // Something that the run's event handling lets through opens a modal
    // window: the user's click reaches it, and the run goes on.
    const QString layout = makeReport(200);
    const twtest::TestAnswersTheWindows user;
    bool answered = false;
    // Nothing handles events between here and CreateFile(), so this timer fires inside the run.
    QTimer::singleShot(0, [&] {
        QDialog box;
        auto* ok = new QPushButton(QStringLiteral("OK"), &box);
        QObject::connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        // Set before exec() blocks, this second timer fires in the dialog's own event loop, when
        // the button is there to be clicked.
        QTimer::singleShot(0, [&] {
            const QPointF at(5, 5);
            QMouseEvent down(QEvent::MouseButtonPress, at, ok->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                             Qt::NoModifier);
            // A button reports a click on the release, so both events are needed. sendEvent()
            // still passes through event filters set on the application, so a run that swallowed
            // mouse events would leave the dialog open.
            QApplication::sendEvent(ok, &down);
            QMouseEvent up(QEvent::MouseButtonRelease, at, ok->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                           Qt::NoModifier);
            QApplication::sendEvent(ok, &up);
        });
        answered = box.exec() == QDialog::Accepted;
    });
    twtest::ModalWatchdog watchdog;
    auto w = converter<TWROutputPDF>(QStringLiteral("answered.pdf"), layout);
    EXPECT_TRUE(w->CreateFile()) << w->m_cErrorMessage.toStdString();
    EXPECT_TRUE(answered);
    // The dialog has to close by the click, not by the watchdog.
    EXPECT_FALSE(watchdog.fired);
}

TEST(ZipWriter, ArchiveReadsBackWithAnotherReader)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    xb::pagedocs::ZipWriter zip;
    // One long run of a single byte and a less regular text of 5000 numbers test compression on
    // two kinds of data.
    const QByteArray big(100000, 'x');
    QByteArray mixed;
    for (int i = 0; i < 5000; ++i)
        mixed += QByteArray::number(i * 7919 % 1000) + ';';
    // The third argument asks for storing without compression, hence the 0 in the list below. The
    // empty member is stored without being asked to.
    zip.add(QStringLiteral("a.txt"), "short", true);
    zip.add(QStringLiteral("dir/big.bin"), big);
    zip.add(QString::fromUtf8("ünïcode.txt"), mixed);
    zip.add(QStringLiteral("empty"), QByteArray());
    const QString path = dir.filePath(QStringLiteral("t.zip"));
    ASSERT_TRUE(zip.write(path)) << zip.error().toStdString();
    EXPECT_EQ(twoutput::zipMembers(path), (QStringList{QStringLiteral("a.txt 0"), QStringLiteral("dir/big.bin 8"),
                                                        QString::fromUtf8("ünïcode.txt 8"), QStringLiteral("empty 0")}));
    EXPECT_EQ(twoutput::zipMember(path, QStringLiteral("dir/big.bin")), big);
    EXPECT_EQ(twoutput::zipMember(path, QString::fromUtf8("ünïcode.txt")), mixed);
    // This is the published check value of CRC-32 for these nine digits.
    EXPECT_EQ(xb::pagedocs::ZipWriter::crc32("123456789"), 0xCBF43926u);
    // The same object is written again after a success, so the error text must come from this
    // second attempt.
    EXPECT_FALSE(zip.write(dir.filePath(QStringLiteral("no/such/t.zip"))));
    EXPECT_FALSE(zip.error().isEmpty());
}
