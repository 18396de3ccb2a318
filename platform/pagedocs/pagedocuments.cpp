/*
 * Turns laid out report pages into RTF, HTML, ODT and XLSX files. Each writer is fed one page at a
 * time through page(), which only adds to memory; end() then builds the file around what was
 * gathered and writes it. That order matters, because fonts, colours, styles, bookmarks, pictures
 * and column positions are found while pages pass through, yet must stand before the content or
 * shape it. HTML and ODT place each item at its own coordinates, while RTF and XLSX first group
 * the texts into lines with pageLines(). Positions come in as 1/10000 inch and colours as
 * 0xBBGGRR, and are converted on output.
 */
#include "platform/pagedocs/pagedocuments.h"

#include "platform/pagedocs/xlsxbook.h"
#include "platform/pagedocs/zipwriter.h"
#include "platform/os/safefile.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace xb::pagedocs {

using report::DrawItem;
using report::Page;

namespace {

// Escapes text for element content and for attributes in double quotes, and returns UTF-8. A line
// break counts as a control character here and becomes a blank; a tab is kept.
QByteArray xmlEscaped(const QString& text)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': s += QLatin1String("&amp;"); break;
        case '<': s += QLatin1String("&lt;"); break;
        case '>': s += QLatin1String("&gt;"); break;
        case '"': s += QLatin1String("&quot;"); break;
        default:
            // Control characters cannot stand in XML or HTML.
            s += (c.unicode() < 32 && c != u'\t') ? QChar(u' ') : c;
        }
    }
    return s.toUtf8();
}

// The low byte of the number is red, so the bytes come out in reverse: 0x0000FF gives "#ff0000".
// Each part is padded to two digits, without which the colour would be misread.
QString rgbText(int bgr)
{
    return QStringLiteral("#%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Fixed notation with a point, whatever the locale: an exponent or a decimal comma would not be
// valid in CSS or in the ODF attributes.
QByteArray num(double v, int decimals = 3)
{
    return QByteArray::number(v, 'f', decimals);
}

// 1/10000 inch in other units.
double twips(double v) { return v * 0.144; }
// An inch is 10000 units, 1440 twips and 96 CSS pixels, hence the factors. A page 85000 units wide
// (8.5 inches) is 12240 twips or 816 pixels.
double pixels(double v) { return v * 0.0096; }
double inches(double v) { return v / 10000.0; }

// Encodes the image in memory, as the formats embed pictures instead of pointing to files. The
// writers check for a null image first; one would give empty bytes here.
QByteArray pngOf(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The family a document names for a drawn one: the Windows family the
// Liberation fonts stand in for, so the document shows the layout's fonts
// where they are installed (and their stand-ins here).
QString documentFamily(const QString& drawn)
{
    if (drawn == u"Liberation Sans")
        return QStringLiteral("Arial");
    if (drawn == u"Liberation Serif")
        return QStringLiteral("Times New Roman");
    if (drawn == u"Liberation Mono")
        return QStringLiteral("Courier New");
    if (drawn == u"Liberation Sans Narrow")
        return QStringLiteral("Arial Narrow");
    // A family outside the four keeps the name it was drawn with.
    return drawn;
}

// Rules that run across are told from upright ones by their shape alone; a line as wide as it is
// high counts as upright. A pen of zero draws nothing and is not a rule.
bool isHorizontalLine(const DrawItem& it)
{
    return it.kind == DrawItem::Line && it.pen > 0 && it.rect.width() > it.rect.height();
}

} // namespace

// Groups the page's texts into lines, top to bottom, and within a line left to right. The result
// holds pointers into page.items, so the page must outlive it and its items must not change
// meanwhile.
QList<PageLine> pageLines(const Page& page)
{
    QList<const DrawItem*> texts;
    for (const DrawItem& it : page.items)
        if (it.kind == DrawItem::Text && !it.text.isEmpty())
            texts << &it;
    // Sorted by top, a text can only belong to the newest line or start another, so the loop below
    // compares with the last line alone. The stable sort keeps the drawing order of texts at the
    // same height.
    std::stable_sort(texts.begin(), texts.end(), [](const DrawItem* a, const DrawItem* b) {
        return a->rect.top() < b->rect.top();
    });
    QList<PageLine> lines;
    for (const DrawItem* it : texts) {
        if (!lines.isEmpty()) {
            PageLine& last = lines.last();
            // Texts share a line when their tops differ by less than half the smaller height. With
            // a line at 1000, 200 high, a text 160 high joins it at 1070 but not at 1080. A text
            // of zero height never joins an earlier line.
            const double tolerance = std::min(last.height, it->rect.height()) / 2;
            if (std::abs(it->rect.top() - last.top) < tolerance) {
                last.items << it;
                // The line keeps the top of its first text and grows down to the lowest bottom:
                // the text at 1070 above ends at 1230, so the line becomes 230 high.
                last.height = std::max(last.height, it->rect.bottom() - last.top);
                continue;
            }
        }
        lines << PageLine{it->rect.top(), it->rect.height(), {it}};
    }
    // Texts joined a line in order of their tops, so they have to be put in reading order
    // afterwards.
    for (PageLine& l : lines)
        std::stable_sort(l.items.begin(), l.items.end(), [](const DrawItem* a, const DrawItem* b) {
            return a->rect.left() < b->rect.left();
        });
    return lines;
}

// Decides whether a whole text is a number as a report prints it, and notes how it was written so
// the format can be rebuilt. "-$1,234.50" gives -1234.5, grouped, with currency and two decimals.
// On failure out is left untouched.
bool readNumberText(const QString& text, NumberText* out)
{
    // Groups in order: opening parenthesis, minus before and after the dollar sign (3), digits,
    // fraction, percent, closing parenthesis. Commas must part the digits in threes, so "1,23" is
    // refused, and a digit must stand before the point, so ".5" is refused too. The numbers of the
    // groups are used below and must follow any change here.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*(\()?\s*(-)?\s*(\$)?\s*(-)?((?:\d{1,3}(?:,\d{3})+)|\d+)(?:\.(\d+))?\s*(%)?\s*(\))?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    const bool paren = !m.captured(1).isEmpty();
    // The pattern allows each parenthesis on its own; only both or neither make a number, so "(5"
    // stays text.
    if (paren != !m.captured(8).isEmpty())
        return false;
    // Parentheses mean a negative amount. The signs are combined, not multiplied, so "(-5)" is -5.
    const bool minus = !m.captured(2).isEmpty() || !m.captured(4).isEmpty() || paren;
    QString digits = m.captured(5);
    NumberText n;
    n.grouped = digits.contains(u',');
    digits.remove(u',');
    const QString fraction = m.captured(6);
    n.decimals = int(fraction.size());
    bool ok = false;
    n.value = (fraction.isEmpty() ? digits : digits + u'.' + fraction).toDouble(&ok);
    if (!ok)
        return false;
    if (minus)
        n.value = -n.value;
    n.currency = !m.captured(3).isEmpty();
    // The value of a percentage stays as printed, 12.5 for "12.5%"; the caller divides by 100 when
    // it needs the fraction.
    n.percent = !m.captured(7).isEmpty();
    // A caller that only wants the yes or no may pass null.
    if (out)
        *out = n;
    return true;
}

// --- RTF --------------------------------------------------------------------------

RtfPages::RtfPages(const QString& path, const QString& title) : m_path(path), m_title(title) { }

// Returns the family's place in the font table, adding it on first use. The number goes straight
// into the body and end() writes the table in the same order, so entries must never be removed or
// reordered.
int RtfPages::fontIndex(const QString& family)
{
    qsizetype i = m_fonts.indexOf(family);
    if (i < 0) {
        m_fonts << family;
        i = m_fonts.size() - 1;
    }
    return int(i);
}

// Works as fontIndex() does for the colour table, with numbers that start at 1.
int RtfPages::colorIndex(int bgr)
{
    qsizetype i = m_colors.indexOf(bgr);
    if (i < 0) {
        m_colors << bgr;
        i = m_colors.size() - 1;
    }
    return int(i) + 1; // index 0 is the automatic colour
}

namespace {

// Escapes text for RTF, leaving only ASCII in the output. Control characters other than the tab
// become blanks, so a line break in the text cannot disturb the row.
QByteArray rtfText(const QString& text)
{
    QByteArray out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}') {
            out += '\\';
            out += char(u);
        } else if (u == '\t') {
            // The blank after the control word ends it and is not shown; without it a following
            // letter would be read as part of the word.
            out += "\\tab ";
        } else if (u < 32) {
            out += ' ';
        } else if (u < 128) {
            out += char(u);
        } else {
            out += "\\u" + QByteArray::number(short(u)) + '?';
        }
    }
    return out;
}

} // namespace

namespace {

// The value is inserted as it is, since a picture passes a nested RTF group here; text would have
// to be escaped by the caller.
QByteArray shapeProperty(const char* name, const QByteArray& value)
{
    return QByteArray("{\\sp{\\sn ") + name + "}{\\sv " + value + "}}";
}

// Boxes, upright lines and pictures as drawing shapes placed on the page
// (lines across are the rows' borders). Colours are 0xBBGGRR in both.
QByteArray rtfShapes(const Page& page, const std::function<QByteArray(const DrawItem&)>& extra)
{
    QByteArray out;
    // The counter gives each shape a higher place than the one before, so overlapping shapes keep
    // the page's drawing order.
    int z = 0;
    for (const DrawItem& it : page.items) {
        // A rectangle with neither border nor fill is invisible and gets no shape; a negative fill
        // means none.
        const bool box = it.kind == DrawItem::Rect && (it.pen > 0 || it.fill >= 0);
        const bool upright = it.kind == DrawItem::Line && it.pen > 0 && !isHorizontalLine(it);
        const bool picture = it.kind == DrawItem::Image && !it.image.isNull();
        if (!box && !upright && !picture)
            continue;
        QRectF r = it.rect;
        // An upright line is reduced to its centre: a rectangle from 1000 to 1020 becomes a line
        // at 1010, and the pen alone gives the thickness.
        if (upright)
            r = QRectF(r.center().x(), r.top(), 0, r.height());
        // The coordinates count from the page's corner, not from the paragraph that holds the
        // shapes, and the shapes lie below the text so that a filled box does not cover the rows.
        out += "{\\shp{\\*\\shpinst\\shpleft" + QByteArray::number(std::lround(twips(r.left()))) + "\\shptop" +
               QByteArray::number(std::lround(twips(r.top()))) + "\\shpright" +
               QByteArray::number(std::lround(twips(r.right()))) + "\\shpbottom" +
               QByteArray::number(std::lround(twips(r.bottom()))) + "\\shpfhdr0\\shpbxpage\\shpbxignore\\shpbypage"
               "\\shpbyignore\\shpwr3\\shpfblwtxt1\\shpz" + QByteArray::number(z++);
        out += shapeProperty("shapeType", upright ? "20" : picture ? "75" : (it.curvature > 0 ? "2" : "1"));
        out += shapeProperty("fBehindDocument", "1");
        // The caller adds the colours, the line and the picture data, so this function deals only
        // with place and kind.
        out += extra(it);
        out += "}}\n";
    }
    return out;
}

} // namespace

// Adds one page to the body: a tiny paragraph holding the shapes, then a stack of table rows of
// exact height that put each line of text and each horizontal rule at its place. Row heights are
// worked out from a running position, y, in page units.
void RtfPages::page(const Page& page)
{
    QByteArray& b = m_body;
    // The break comes before each page except the first, so the file does not end in a blank page.
    // Its paragraph has an exact line height of 20 twips, which is one point, to take as little
    // room as possible.
    if (m_pages++ > 0)
        b += "\\pard\\plain\\fs2\\sl-20\\slmult0\\page\\par\n";
    const QByteArray shapes = rtfShapes(page, [](const DrawItem& it) {
        QByteArray p;
        if (it.kind == DrawItem::Image) {
            const QByteArray png = pngOf(it.image);
            p += shapeProperty("fLine", "0");
            // The picture's own size is given in pixels and its size on paper in twips, so it is
            // scaled to the item's rectangle whatever its resolution. RTF carries the bytes as
            // hexadecimal digits.
            p += shapeProperty("pib", "{\\pict\\pngblip\\picw" + QByteArray::number(it.image.width()) + "\\pich" +
                                          QByteArray::number(it.image.height()) + "\\picwgoal" +
                                          QByteArray::number(std::lround(twips(it.rect.width()))) + "\\pichgoal" +
                                          QByteArray::number(std::lround(twips(it.rect.height()))) + ' ' + png.toHex() +
                                          '}');
            return p;
        }
        if (it.pen > 0) {
            p += shapeProperty("lineColor", QByteArray::number(it.color));
            // An inch is 914400 EMU, so one unit is 91.44: a pen of 100 becomes 9144.
            p += shapeProperty("lineWidth", QByteArray::number(std::lround(it.pen * 91.44))); // EMU
            // A pattern outside 1 to 4 leaves the line solid, as no dashing is written.
            if (it.penPattern >= 1 && it.penPattern <= 4)
                p += shapeProperty("lineDashing", it.penPattern == 1 ? "2" : "1");
        } else {
            p += shapeProperty("fLine", "0");
        }
        if (it.kind == DrawItem::Rect && it.fill >= 0) {
            p += shapeProperty("fillColor", QByteArray::number(it.fill));
            p += shapeProperty("fFilled", "1");
        } else {
            p += shapeProperty("fFilled", "0");
        }
        return p;
    });
    // A page without shapes gets no such paragraph, and y below then starts at 0.
    if (!shapes.isEmpty())
        b += "\\pard\\plain\\fs2\\sl-20\\slmult0{" + shapes + "}\\par\n";
    const int pageTwips = int(std::lround(twips(page.width)));
    // Lines of text and horizontal rules, top to bottom.
    struct Row {
        // Exactly one of line and rule is set and tells the two kinds of row apart. Both are
        // pointers that the row does not own.
        double top, height;
        const PageLine* line = nullptr;
        const DrawItem* rule = nullptr;
    };
    // The rows point into this list, so it has to stay unchanged until the loop below is done.
    const QList<PageLine> lines = pageLines(page);
    QList<Row> rows;
    for (const PageLine& l : lines)
        rows << Row{l.top, l.height, &l, nullptr};
    for (const DrawItem& it : page.items)
        if (isHorizontalLine(it))
            rows << Row{it.rect.center().y(), 0, nullptr, &it};
    // At the same height a line of text stays before a rule, since the texts were added first.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& c) { return a.top < c.top; });
    double y = shapes.isEmpty() ? 0 : 20 / 0.144; // the shapes' paragraph is one point high
    auto emptyRow = [&](double height) {
        // In RTF a negative row height is exact, while zero lets the reader choose; so at least
        // one twip is asked for.
        const int h = std::max(1, int(std::lround(twips(height))));
        b += "\\trowd\\trgaph0\\trleft0\\trrh-" + QByteArray::number(h) + "\\cellx" + QByteArray::number(pageTwips) +
             "\\pard\\plain\\intbl\\fs2\\cell\\row\n";
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        const Row& row = rows[r];
        // A gap of up to 5 units is less than a twip and is not worth a row. A larger one is
        // filled by an empty row that pushes this one down to its place.
        if (row.top > y + 5)
            emptyRow(row.top - y);
        // The previous row may already reach below this one's top when the two overlap; then this
        // row starts later and its height is counted from y.
        y = std::max(y, row.top);
        // The row reaches down to the next row (its own height at least).
        double bottom = row.top + std::max(row.height, 10.0);
        // A line at 1000, 200 high, followed by a row at 1500 reaches down to 1500; with y at 1000
        // that makes 500 units, or 72 twips. A rule needs only 10 units of its own, so text close
        // below it is hardly moved.
        if (r + 1 < rows.size())
            bottom = std::max(rows[r + 1].top, row.top + (row.rule ? 10.0 : row.height));
        // Where rows overlap, bottom can lie at or above y, and the limit keeps the height from
        // becoming zero or negative.
        const int h = std::max(1, int(std::lround(twips(bottom - y))));
        QByteArray cells, texts;
        int edge = 0;
        // Adds one cell that ends at right. Definitions and contents are collected apart because
        // an RTF row lists all cell edges before the first content.
        auto cell = [&](int right, const QByteArray& format, const QByteArray& content) {
            // Edges must grow from cell to cell, so each cell is at least one twip wide. They stop
            // at the paper's width, unless the row has already reached it.
            right = std::clamp(right, edge + 1, std::max(pageTwips, edge + 1));
            cells += format + "\\cellx" + QByteArray::number(right);
            texts += "\\pard\\plain\\intbl " + content + "\\cell ";
            edge = right;
        };
        if (row.rule) {
            const DrawItem& it = *row.rule;
            const int left = int(twips(it.rect.left())), right = int(twips(it.rect.right()));
            // An empty cell without a border covers the space to the left of the rule.
            if (left > edge)
                cell(left, QByteArray(), "\\fs2");
            // The pen becomes the border's width, held within 1 to 75 twips: a pen of 100 is 14.4
            // and gives 14, and a hairline still shows.
            const int width = std::clamp(int(std::lround(twips(it.pen))), 1, 75);
            // The rule is drawn as the top border of an otherwise empty cell, which is why it lies
            // at the row's upper edge.
            cell(right, "\\clbrdrt\\brdrs\\brdrw" + QByteArray::number(width) + "\\brdrcf" +
                            QByteArray::number(colorIndex(it.color)),
                 "\\fs2");
            // Every row reaches the paper's width, so a reader keeps the
            // rule's own end.
            if (edge < pageTwips)
                cell(pageTwips, QByteArray(), "\\fs2");
        } else {
            const QList<const DrawItem*>& items = row.line->items;
            for (qsizetype i = 0; i < items.size(); ++i) {
                const DrawItem& it = *items[i];
                const int left = int(twips(it.rect.left()));
                // An empty cell brings the text to its left edge. A difference of one twip comes
                // from rounding and gets none.
                if (left > edge + 1)
                    cell(left, QByteArray(), "\\fs2");
                // A text's cell runs on to the start of the next text, or to the paper's edge for
                // the last one, so a reader with slightly wider fonts has room before it wraps.
                const int right = i + 1 < items.size() ? int(twips(items[i + 1]->rect.left()))
                                                       : std::max(pageTwips, int(twips(it.rect.right())) + 1);
                // RTF counts font sizes in half points, so 10.5 points is written as 21. The lower
                // limit also catches a font set in pixels, for which Qt reports -1 points.
                QByteArray content = "\\f" + QByteArray::number(fontIndex(documentFamily(it.font.family()))) + "\\fs" +
                                     QByteArray::number(std::max(2, int(std::lround(it.font.pointSizeF() * 2))));
                if (it.font.bold())
                    content += "\\b";
                if (it.font.italic())
                    content += "\\i";
                if (it.font.underline())
                    content += "\\ul";
                // Black is left to the automatic colour, so it takes no place in the table.
                if (it.color != 0)
                    content += "\\cf" + QByteArray::number(colorIndex(it.color));
                // The blank ends the last control word and is not part of the text.
                content += ' ' + rtfText(it.text);
                cell(right, QByteArray(), content);
            }
        }
        b += "\\trowd\\trgaph0\\trleft0\\trrh-" + QByteArray::number(h) + cells + '\n' + texts + "\\row\n";
        // Moves on by the rounded height, not the wanted one, so each row makes up for the
        // rounding of the row before and errors do not add up down the page.
        y += h / 0.144;
    }
}

// Writes the header only now, since page() has filled the font and colour tables the body refers
// to. The body is emptied before the write, so this is to be called once, after the last page.
bool RtfPages::end(QString* error)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n{\\fonttbl";
    // The header names font 0 as the default, so the table needs an entry even if no text was
    // drawn.
    if (m_fonts.isEmpty())
        m_fonts << QStringLiteral("Liberation Sans");
    for (qsizetype i = 0; i < m_fonts.size(); ++i) {
        const QString& f = m_fonts[i];
        // The class lets a reader choose a similar font when the named one is not installed.
        // "Sans" is ruled out in the test for serifs, and anything not recognised counts as sans
        // serif.
        const char* family = f.contains(QLatin1String("Mono")) || f.contains(QLatin1String("Courier")) ? "\\fmodern"
                             : (f.contains(QLatin1String("Serif")) && !f.contains(QLatin1String("Sans"))) || f.startsWith(QLatin1String("Times"))
                                 ? "\\froman"
                                                                                                       : "\\fswiss";
        out += "{\\f" + QByteArray::number(i) + family + ' ' + rtfText(f) + ";}";
    }
    // The lone semicolon is the entry for the automatic colour, number 0; colorIndex() counts from
    // 1 because of it.
    out += "}\n{\\colortbl;";
    for (int c : m_colors)
        out += "\\red" + QByteArray::number(c & 0xFF) + "\\green" + QByteArray::number((c >> 8) & 0xFF) + "\\blue" +
               QByteArray::number((c >> 16) & 0xFF) + ';';
    out += "}\n";
    if (!m_title.isEmpty())
        out += "{\\info{\\title " + rtfText(m_title) + "}}\n";
    out += "\\paperw" + QByteArray::number(std::lround(twips(m_width))) + "\\paperh" +
           QByteArray::number(std::lround(twips(m_height))) + "\\margl0\\margr0\\margt0\\margb0";
    if (m_landscape)
        out += "\\landscape";
    // The paper's size and the zero margins are repeated for the section. The margins must be zero
    // because the rows start at the paper's edge and their heights count from its top.
    out += "\\sectd\\pgwsxn" + QByteArray::number(std::lround(twips(m_width))) + "\\pghsxn" +
           QByteArray::number(std::lround(twips(m_height))) + "\\marglsxn0\\margrsxn0\\margtsxn0\\margbsxn0\n";
    out += m_body;
    // A table has to be followed by a paragraph, and this one is kept tiny so that it does not run
    // onto another page.
    out += "\\pard\\plain\\fs2\\par\n}\n";
    m_body.clear();
    return xb::replaceFileContents(m_path, out, error);
}

// --- HTML -------------------------------------------------------------------------

HtmlPages::HtmlPages(const QString& path, const QString& title, std::function<bool(const QString&)> bookmarked)
    : m_path(path), m_title(title), m_bookmarked(std::move(bookmarked))
{
}

// Writes the page as a block of fixed size with its items placed absolutely inside. They are
// written in drawing order, so later ones cover earlier ones as on paper.
void HtmlPages::page(const Page& page)
{
    QByteArray& b = m_body;
    b += "<div class=\"page\" id=\"page" + QByteArray::number(page.index) + "\" style=\"width:" +
         num(pixels(page.width), 1) + "px;height:" + num(pixels(page.height), 1) + "px\">\n";
    auto box = [](const QRectF& r) {
        return "left:" + num(pixels(r.left()), 2) + "px;top:" + num(pixels(r.top()), 2) + "px;width:" +
               num(pixels(r.width()), 2) + "px;height:" + num(pixels(r.height()), 2) + "px";
    };
    for (const DrawItem& it : page.items) {
        switch (it.kind) {
        case DrawItem::Text: {
            // The line height equals the item's height, which centres the text in its rectangle.
            // The document's family is named first and the drawn one second, for machines that
            // have only the latter.
            QByteArray style = "left:" + num(pixels(it.rect.left()), 2) + "px;top:" + num(pixels(it.rect.top()), 2) +
                               "px;line-height:" + num(pixels(it.rect.height()), 2) + "px;font-family:'" +
                               xmlEscaped(documentFamily(it.font.family())) + "','" + xmlEscaped(it.font.family()) +
                               "';font-size:" + num(it.font.pointSizeF(), 1) + "pt";
            if (it.font.bold())
                style += ";font-weight:bold";
            if (it.font.italic())
                style += ";font-style:italic";
            if (it.font.underline())
                style += ";text-decoration:underline";
            if (it.color != 0)
                style += ";color:" + rgbText(it.color).toLatin1();
            QByteArray id;
            // The callback is optional and is asked only about items that name a source. Anchors
            // are numbered as they are found, starting at "bookmark1", and end() builds its list
            // of links from the same pairs.
            if (m_bookmarked && !it.source.isEmpty() && m_bookmarked(it.source)) {
                const QString anchor = QStringLiteral("bookmark%1").arg(m_bookmarks.size() + 1);
                m_bookmarks << std::make_pair(anchor, it.text.trimmed());
                id = " id=\"" + anchor.toLatin1() + '"';
            }
            b += "<span" + id + " style=\"" + style + "\">" + xmlEscaped(it.text) + "</span>\n";
            break;
        }
        case DrawItem::Line: {
            if (it.pen <= 0)
                break;
            // A pen of 50 would be 0.48 pixels and might vanish on screen, so lines are at least
            // one pixel thick.
            const QByteArray w = num(std::max(pixels(it.pen), 1.0), 2);
            const char* pattern = it.penPattern == 1 ? "dotted" : (it.penPattern >= 2 && it.penPattern <= 4) ? "dashed" : "solid";
            QRectF r = it.rect;
            QByteArray side;
            // A line becomes an empty block without height or width, lying on the rectangle's
            // centre line; its one border is what shows.
            if (r.width() > r.height()) {
                r = QRectF(r.left(), r.center().y(), r.width(), 0);
                side = "border-top";
            } else {
                r = QRectF(r.center().x(), r.top(), 0, r.height());
                side = "border-left";
            }
            b += "<div class=\"shape\" style=\"" + box(r) + ';' + side + ':' + w + "px " + pattern + ' ' +
                 rgbText(it.color).toLatin1() + "\"></div>\n";
            break;
        }
        case DrawItem::Rect: {
            QByteArray style = box(it.rect);
            // With border-box the border is drawn inside the rectangle; otherwise the box would
            // grow by the width of its pen.
            if (it.pen > 0)
                style += ";border:" + num(std::max(pixels(it.pen), 1.0), 2) + "px solid " + rgbText(it.color).toLatin1() +
                         ";box-sizing:border-box";
            if (it.fill >= 0)
                style += ";background:" + rgbText(it.fill).toLatin1();
            // Curvature runs to 99, which rounds by half the shorter side. A box of 2000 by 1000
            // gets 500 units or 4.8 pixels at 99, and 1.6 pixels at 33.
            if (it.curvature > 0)
                style += ";border-radius:" +
                         num(pixels(std::min(it.rect.width(), it.rect.height()) / 2 * std::min(it.curvature, 99) / 99.0), 1) +
                         "px";
            b += "<div class=\"shape\" style=\"" + style + "\"></div>\n";
            break;
        }
        case DrawItem::Image:
            // The picture is embedded as base64, so the HTML remains a single file.
            if (!it.image.isNull())
                b += "<img alt=\"\" style=\"" + box(it.rect) + "\" src=\"data:image/png;base64," +
                     pngOf(it.image).toBase64() + "\">\n";
            break;
        }
    }
    b += "</div>\n";
}

// Puts the style sheet and the links before the collected pages. The sheet carries rules the pages
// rely on: spans keep their blanks, items are placed relative to their page, and in print each
// page starts a new sheet while the links are hidden. The pages are dropped before the write, so
// call it once.
bool HtmlPages::end(QString* error)
{
    QByteArray out = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>" + xmlEscaped(m_title) +
                     "</title>\n<style>\n"
                     "body { background: #808080; margin: 0; padding: 12px; }\n"
                     ".page { position: relative; overflow: hidden; background: #ffffff; margin: 0 auto 12px auto; "
                     "box-shadow: 2px 2px 6px #404040; }\n"
                     ".page span { position: absolute; white-space: pre; }\n"
                     ".page .shape, .page img { position: absolute; }\n"
                     "nav.bookmarks { background: #ffffff; margin: 0 auto 12px auto; padding: 6px 12px; "
                     "font-family: 'Liberation Sans', Arial, sans-serif; font-size: 10pt; width: fit-content; }\n"
                     "@media print { body { background: none; padding: 0; } .page { box-shadow: none; margin: 0; "
                     "page-break-after: always; } nav.bookmarks { display: none; } }\n"
                     "</style>\n</head>\n<body>\n";
    // Without bookmarks the list is left out altogether, not shown as an empty box.
    if (!m_bookmarks.isEmpty()) {
        out += "<nav class=\"bookmarks\">\n<ul>\n";
        for (const auto& [anchor, text] : m_bookmarks)
            out += "<li><a href=\"#" + anchor.toLatin1() + "\">" + xmlEscaped(text) + "</a></li>\n";
        out += "</ul>\n</nav>\n";
    }
    out += m_body;
    out += "</body>\n</html>\n";
    m_body.clear();
    return xb::replaceFileContents(m_path, out, error);
}

// --- ODT --------------------------------------------------------------------------

OdtPages::OdtPages(const QString& path, const QString& title) : m_path(path), m_title(title) { }

// Returns the name of the paragraph style for the item's font and colour, and writes its
// definition to m_styles the first time it is needed. Texts that look alike share one style, which
// keeps the file small.
QString OdtPages::paragraphStyle(const DrawItem& it)
{
    // The key must hold each property that the definition below uses; one left out would give a
    // text the look of an earlier one.
    const QString key = QStringLiteral("P|%1|%2|%3|%4|%5|%6")
                            .arg(it.font.family())
                            .arg(it.font.pointSizeF())
                            .arg(it.font.bold())
                            .arg(it.font.italic())
                            .arg(it.font.underline())
                            .arg(it.color);
    auto found = m_styleNames.constFind(key);
    if (found != m_styleNames.constEnd())
        return found.value();
    // The number comes from the table shared with graphicStyle(), so gaps in the P and fr series
    // are normal. Names stay unique because entries are only added.
    const QString name = QStringLiteral("P%1").arg(m_styleNames.size() + 1);
    m_styleNames.insert(key, name);
    QByteArray s = "<style:style style:name=\"" + name.toLatin1() +
                   "\" style:family=\"paragraph\"><style:paragraph-properties fo:margin=\"0in\" "
                   "fo:line-height=\"100%\"/><style:text-properties fo:font-family=\"'" +
                   xmlEscaped(documentFamily(it.font.family())) +
                   "'\" fo:font-size=\"" + num(it.font.pointSizeF(), 1) + "pt\"";
    if (it.font.bold())
        s += " fo:font-weight=\"bold\"";
    if (it.font.italic())
        s += " fo:font-style=\"italic\"";
    if (it.font.underline())
        s += " style:text-underline-style=\"solid\" style:text-underline-width=\"auto\" "
             "style:text-underline-color=\"font-color\"";
    s += " fo:color=\"" + rgbText(it.color).toLatin1() + "\" fo:hyphenate=\"false\"/></style:style>\n";
    m_styles += s;
    return name;
}

// Does for frames, lines and boxes what paragraphStyle() does for text. The rounding of corners is
// no part of the style; page() writes it on the shape itself.
QString OdtPages::graphicStyle(const DrawItem& it)
{
    QString key;
    // Frames of text look the same apart from their paragraph, and so do pictures, so one style
    // serves each kind. For shapes, the -2 in place of a fill keeps a line apart from an unfilled
    // box whose fill is -1.
    if (it.kind == DrawItem::Text)
        key = QStringLiteral("G|text");
    else if (it.kind == DrawItem::Image)
        key = QStringLiteral("G|image");
    else
        key = QStringLiteral("G|%1|%2|%3|%4").arg(it.pen).arg(it.color).arg(it.kind == DrawItem::Rect ? it.fill : -2).arg(it.penPattern);
    auto found = m_styleNames.constFind(key);
    if (found != m_styleNames.constEnd())
        return found.value();
    const QString name = QStringLiteral("fr%1").arg(m_styleNames.size() + 1);
    m_styleNames.insert(key, name);
    // Shapes are measured from the page's corner and text flows through them, so they do not push
    // the page's empty paragraph or each other about.
    QByteArray props = "style:wrap=\"run-through\" style:run-through=\"foreground\" "
                       "style:vertical-pos=\"from-top\" style:vertical-rel=\"page\" "
                       "style:horizontal-pos=\"from-left\" style:horizontal-rel=\"page\"";
    if (it.kind == DrawItem::Text || it.kind == DrawItem::Image) {
        props += " fo:padding=\"0in\" fo:border=\"none\" draw:stroke=\"none\" draw:fill=\"none\"";
    } else {
        if (it.pen > 0) {
            props += " draw:stroke=\"";
            // The patterns 1 to 4 all become the same dash here.
            props += (it.penPattern >= 1 && it.penPattern <= 4) ? "dash" : "solid";
            props += "\" svg:stroke-width=\"" + num(inches(it.pen), 4) + "in\" svg:stroke-color=\"" +
                     rgbText(it.color).toLatin1() + '"';
        } else {
            props += " draw:stroke=\"none\"";
        }
        if (it.kind == DrawItem::Rect && it.fill >= 0)
            props += " draw:fill=\"solid\" draw:fill-color=\"" + rgbText(it.fill).toLatin1() + '"';
        else
            props += " draw:fill=\"none\"";
    }
    m_styles += "<style:style style:name=\"" + name.toLatin1() + "\" style:family=\"graphic\"><style:graphic-properties " +
                props + "/></style:style>\n";
    return name;
}

namespace {

// Text for a text:p: runs of blanks as text:s, tabs as text:tab.
QByteArray odfText(const QString& text)
{
    QByteArray out;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] == u' ') {
            qsizetype j = i;
            while (j < text.size() && text[j] == u' ')
                ++j;
            const qsizetype n = j - i;
            // ODF readers fold a run of blanks into one and drop those at the start of a
            // paragraph. So "a   b" becomes a plain blank and a text:s counting 2, while two
            // leading blanks become a text:s counting 2 with no plain blank.
            if (i == 0 || n > 1) {
                if (i > 0) {
                    out += ' ';
                    if (n - 1 > 0)
                        out += "<text:s text:c=\"" + QByteArray::number(n - 1) + "\"/>";
                } else {
                    out += "<text:s text:c=\"" + QByteArray::number(n) + "\"/>";
                }
            } else {
                out += ' ';
            }
            i = j;
        } else if (text[i] == u'\t') {
            out += "<text:tab/>";
            ++i;
        } else {
            qsizetype j = i;
            while (j < text.size() && text[j] != u' ' && text[j] != u'\t')
                ++j;
            // Only the pieces between blanks and tabs are escaped; the tags written above must
            // stay as they are.
            out += xmlEscaped(text.mid(i, j - i));
            i = j;
        }
    }
    return out;
}

// Place and size as ODF attributes. A size is at least one unit, 0.0001 inch, the least that four
// decimals can show, so that no frame is written with a size of zero.
QByteArray at(const QRectF& r)
{
    return "svg:x=\"" + num(inches(r.left()), 4) + "in\" svg:y=\"" + num(inches(r.top()), 4) + "in\" svg:width=\"" +
           num(inches(std::max(r.width(), 1.0)), 4) + "in\" svg:height=\"" + num(inches(std::max(r.height(), 1.0)), 4) +
           "in\"";
}

} // namespace

void OdtPages::page(const Page& page)
{
    ++m_pages;
    // Items are tied to the page by its number, counted from 1 in the order page() is called, and
    // not by page.index. end() adds the paragraphs that make these pages exist.
    const QByteArray anchor = "text:anchor-type=\"page\" text:anchor-page-number=\"" + QByteArray::number(m_pages) + '"';
    QByteArray& b = m_shapes;
    for (const DrawItem& it : page.items) {
        switch (it.kind) {
        case DrawItem::Text: {
            // A little room to the right: another program's text measures
            // must not wrap a line the report laid out on one.
            QRectF r = it.rect;
            // A text 5000 units wide gets a frame of 5500; the fixed part helps short texts, for
            // which 8 percent is next to nothing.
            r.setWidth(r.width() * 1.08 + 100);
            b += "<draw:frame draw:style-name=\"" + graphicStyle(it).toLatin1() + "\" " + anchor + ' ' + at(r) +
                 "><draw:text-box><text:p text:style-name=\"" + paragraphStyle(it).toLatin1() + "\">" + odfText(it.text) +
                 "</text:p></draw:text-box></draw:frame>\n";
            break;
        }
        case DrawItem::Line: {
            if (it.pen <= 0)
                break;
            const QRectF& r = it.rect;
            const bool across = r.width() > r.height();
            // The end points lie on the rectangle's centre line, along its longer side.
            const double x1 = across ? r.left() : r.center().x(), x2 = across ? r.right() : r.center().x();
            const double y1 = across ? r.center().y() : r.top(), y2 = across ? r.center().y() : r.bottom();
            b += "<draw:line draw:style-name=\"" + graphicStyle(it).toLatin1() + "\" " + anchor + " svg:x1=\"" +
                 num(inches(x1), 4) + "in\" svg:y1=\"" + num(inches(y1), 4) + "in\" svg:x2=\"" + num(inches(x2), 4) +
                 "in\" svg:y2=\"" + num(inches(y2), 4) + "in\"><text:p/></draw:line>\n";
            break;
        }
        case DrawItem::Rect: {
            QByteArray corner;
            // The same measure as in the HTML: half the shorter side at 99, and less in proportion
            // below that.
            if (it.curvature > 0)
                corner = " draw:corner-radius=\"" +
                         num(inches(std::min(it.rect.width(), it.rect.height()) / 2 * std::min(it.curvature, 99) / 99.0), 4) +
                         "in\"";
            b += "<draw:rect draw:style-name=\"" + graphicStyle(it).toLatin1() + "\" " + anchor + ' ' + at(it.rect) +
                 corner + "><text:p/></draw:rect>\n";
            break;
        }
        case DrawItem::Image: {
            if (it.image.isNull())
                break;
            // The name is used three times, here in the link and by end() in the manifest and the
            // archive, and must be the same in each.
            const QString name = QStringLiteral("Pictures/picture%1.png").arg(m_pictures.size() + 1);
            m_pictures << std::make_pair(name, pngOf(it.image));
            b += "<draw:frame draw:style-name=\"" + graphicStyle(it).toLatin1() + "\" " + anchor + ' ' + at(it.rect) +
                 "><draw:image xlink:href=\"" + name.toLatin1() +
                 "\" xlink:type=\"simple\" xlink:show=\"embed\" xlink:actuate=\"onLoad\"/></draw:frame>\n";
            break;
        }
        }
    }
}

// Builds the parts of the package in memory and writes them as one zip archive. The collected
// shapes and pictures are cleared before the write, so it is to be called once, after the last
// page.
bool OdtPages::end(QString* error)
{
    const QByteArray ns =
        " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
        " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
        " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
        " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
        " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
        " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
        " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
        " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
        " office:version=\"1.2\"";
    const double pw = m_width, ph = m_height;
    // The paper's size belongs to a page layout, which the master page "Standard" uses. The
    // margins are zero so that the page's own coordinates apply.
    QByteArray styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles" + ns +
                        ">\n<office:automatic-styles>\n<style:page-layout style:name=\"pm1\"><style:page-layout-properties "
                        "fo:page-width=\"" + num(inches(pw), 4) + "in\" fo:page-height=\"" + num(inches(ph), 4) +
                        "in\" style:print-orientation=\"" + (m_landscape ? "landscape" : "portrait") +
                        "\" fo:margin-top=\"0in\" fo:margin-bottom=\"0in\" fo:margin-left=\"0in\" "
                        "fo:margin-right=\"0in\"/></style:page-layout>\n</office:automatic-styles>\n"
                        "<office:master-styles>\n<style:master-page style:name=\"Standard\" "
                        "style:page-layout-name=\"pm1\"/>\n</office:master-styles>\n</office:document-styles>\n";
    // The first paragraph's style names the master page and so brings in the paper's size; the
    // second style starts a new page. Both use a font of one point, so the paragraphs take hardly
    // any room.
    QByteArray content = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" + ns +
                         ">\n<office:automatic-styles>\n"
                         "<style:style style:name=\"PageStart\" style:family=\"paragraph\" "
                         "style:master-page-name=\"Standard\"><style:paragraph-properties fo:margin=\"0in\"/>"
                         "<style:text-properties fo:font-size=\"1pt\"/></style:style>\n"
                         "<style:style style:name=\"PageBreak\" style:family=\"paragraph\">"
                         "<style:paragraph-properties fo:margin=\"0in\" fo:break-before=\"page\"/>"
                         "<style:text-properties fo:font-size=\"1pt\"/></style:style>\n" +
                         m_styles + "</office:automatic-styles>\n<office:body>\n<office:text>\n" + m_shapes;
    // One empty paragraph per page, so every page the shapes name exists.
    for (int p = 1; p <= std::max(m_pages, 1); ++p)
        content += p == 1 ? "<text:p text:style-name=\"PageStart\"/>\n" : "<text:p text:style-name=\"PageBreak\"/>\n";
    content += "</office:text>\n</office:body>\n</office:document-content>\n";
    QByteArray meta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-meta" + ns +
                      ">\n<office:meta><meta:generator>Tarnwell Query</meta:generator><dc:title>" + xmlEscaped(m_title) +
                      "</dc:title></office:meta>\n</office:document-meta>\n";
    QByteArray manifest = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
                          "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
                          " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
                          "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>\n"
                          " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
                          " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
                          " <manifest:file-entry manifest:full-path=\"meta.xml\" manifest:media-type=\"text/xml\"/>\n";
    // Each picture has to be listed in the manifest, or a reader may treat the package as damaged.
    for (const auto& [name, bytes] : m_pictures)
        manifest += " <manifest:file-entry manifest:full-path=\"" + name.toLatin1() + "\" manifest:media-type=\"image/png\"/>\n";
    manifest += "</manifest:manifest>\n";

    ZipWriter zip;
    // The media type comes first and uncompressed, so the file is known by
    // its first bytes.
    zip.add(QStringLiteral("mimetype"), QByteArrayLiteral("application/vnd.oasis.opendocument.text"), false);
    zip.add(QStringLiteral("content.xml"), content);
    zip.add(QStringLiteral("styles.xml"), styles);
    zip.add(QStringLiteral("meta.xml"), meta);
    // PNG data is already compressed, so the pictures are stored as they are.
    for (const auto& [name, bytes] : m_pictures)
        zip.add(name, bytes, false);
    zip.add(QStringLiteral("META-INF/manifest.xml"), manifest);
    m_shapes.clear();
    m_pictures.clear();
    if (!zip.write(m_path)) {
        if (error)
            *error = zip.error();
        return false;
    }
    return true;
}

// --- XLSX -------------------------------------------------------------------------

XlsxPages::XlsxPages(const QString& path, const QString& title) : m_path(path), m_title(title) { }

// Keeps each line of text as a row of cells and leaves out lines, boxes and pictures. Nothing can
// be written yet, as the columns depend on the texts of all pages; the rows of successive pages
// follow each other without a gap.
void XlsxPages::page(const Page& page)
{
    for (const PageLine& l : pageLines(page)) {
        QList<Cell> row;
        for (const DrawItem* it : l.items) {
            Cell c{it->rect.left(), it->rect.right(), it->text, it->font.bold(), it->font.italic(), false, {}};
            // The text is kept beside the number, since its length later sets the column's width.
            c.number = readNumberText(it->text, &c.numeric);
            row << c;
        }
        m_rows << row;
    }
}

// Finds columns common to all pages, then writes the rows and the column widths. The rows are
// dropped before the book is closed, so a second call would have nothing to write.
bool XlsxPages::end(QString* error)
{
    // Columns: the places where texts start and numbers end (they are
    // aligned right), those closer than a tenth of an inch taken as one.
    QList<double> starts;
    for (const auto& row : m_rows)
        for (const Cell& c : row)
            starts << c.anchor();
    std::sort(starts.begin(), starts.end());
    QList<double> columns;
    // The distance is taken from the start of the column, not from the previous text: of 0, 600
    // and 1100, the second falls to the column at 0 and the third opens a new one. Close steps
    // therefore cannot chain into one wide column.
    for (double s : starts)
        if (columns.isEmpty() || s - columns.last() > 1000)
            columns << s;
    if (columns.size() > XlsxBook::MaxColumns)
        columns = columns.mid(0, XlsxBook::MaxColumns);
    auto columnOf = [&](double left) {
        // Finds the last column that starts at or before the position, with half a unit allowed
        // for rounding. With columns at 0 and 1100, a text at 600 belongs to the first.
        auto it = std::upper_bound(columns.begin(), columns.end(), left + 0.5);
        return std::max(0, int(it - columns.begin()) - 1);
    };
    // Excel allows a sheet name 31 characters and none of the signs replaced here.
    QString sheet = m_title.left(31);
    static const QRegularExpression bad(QStringLiteral(R"([\[\]\*\?/\\:])"));
    sheet.replace(bad, QStringLiteral("_"));
    XlsxBook book(m_path, sheet.trimmed());
    // Eight is the least width; columns grow from there with their contents.
    QList<double> widths(columns.size(), 8);
    int r = 0;
    for (const auto& row : m_rows) {
        if (r >= XlsxBook::MaxRows)
            break;
        int last = -1;
        for (const Cell& c : row) {
            int col = columnOf(c.anchor());
            if (col <= last)
                col = last + 1; // two texts that start in one column keep their order
            if (col >= XlsxBook::MaxColumns)
                break;
            last = col;
            CellStyle style;
            style.bold = c.bold;
            style.italic = c.italic;
            if (c.number) {
                const NumberText& n = c.numeric;
                // Rebuilds the printed look as a number format: "$1,234.50" gives "$#,##0.00". The
                // cell then holds a real number to calculate with and still reads as in the
                // report.
                QString format = n.grouped ? QStringLiteral("#,##0") : QStringLiteral("0");
                if (n.decimals > 0)
                    format += u'.' + QString(n.decimals, u'0');
                if (n.currency)
                    format.prepend(u'$');
                if (n.percent)
                    format += u'%';
                style.numberFormat = format;
                style.align = CellStyle::Align::Right;
                // A percent format shows the value times 100, so "12%" is stored as 0.12.
                book.writeNumber(r, col, n.percent ? n.value / 100 : n.value, book.style(style));
            } else {
                book.writeText(r, col, c.text.left(XlsxBook::MaxTextLength), book.style(style));
            }
            // About 1.1 per character plus 1, at most 60: a text of ten characters asks for 12. A
            // text moved past the last known column has no entry here and leaves its width alone.
            if (col < widths.size())
                widths[col] = std::max(widths[col], std::min(60.0, c.text.size() * 1.1 + 1));
        }
        ++r;
    }
    for (qsizetype c = 0; c < widths.size(); ++c)
        book.setColumn(int(c), widths[c]);
    m_rows.clear();
    // The outcome is known only on closing the book, so its error is passed on here, if the caller
    // asked for one.
    if (!book.close()) {
        if (error)
            *error = book.error();
        return false;
    }
    return true;
}

} // namespace xb::pagedocs
