/*
 * Lays out a report definition over the records of a work area and hands finished pages to a
 * PageSink. Runner::run() compiles the expressions, then walks the records: it finds group breaks,
 * prints footers and headers, adds the record to the calculations and prints the detail band.
 * render() turns a band into a Block measured from the band's own corner; placeFlow() puts it
 * where there is room, splitting it or changing page, while printFixed() puts it at a given spot.
 * The page state (m_y, m_bottom, m_col) is shared by these steps. Errors are thrown and end up in
 * RunResult::error.
 */
#include "platform/report/runner.h"

#include "platform/lang/evaluator.h"
#include "platform/lang/format.h"
#include "platform/lang/variables.h"
#include "platform/report/fonts.h"
#include "platform/runtime/error.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace xb::report {

namespace {

// Ends the run from inside the layout; run() catches it, copies the message to the result and
// abandons the sink.
struct RunFailure {
    QString message;
};

[[noreturn]] void failRun(const QString& message)
{
    throw RunFailure{message};
}

// A calculation of a field or variable.
struct Accum {
    Calc calc = Calc::None;
    // Totals are kept instead of the values, so a result can be had after every record. For 2, 4
    // and 6 they hold 3, 12 and 56, which gives a mean of 4 and a variance of 56 / 3 - 16, about
    // 2.67.
    double count = 0, sum = 0, sumSquares = 0;
    Value low, high;
    bool any = false;

    void reset()
    {
        count = sum = sumSquares = 0;
        low = high = Value();
        any = false;
    }
    void add(const Value& v)
    {
        // Nulls do not count at all, so they change neither a count nor an average. Text and other
        // values that are not numeric count and compete for lowest and highest but add nothing to
        // the sum.
        if (v.isNull())
            return;
        count += 1;
        if (v.isNumeric()) {
            const double d = v.toDouble();
            sum += d;
            sumSquares += d * d;
        }
        // The first value is taken without a comparison, because low and high are still null then.
        if (!any || lang::applyBinary(lang::Op::Lt, v, low).toBool())
            low = v;
        if (!any || lang::applyBinary(lang::Op::Gt, v, high).toBool())
            high = v;
        any = true;
    }
    // Averages, deviations and variances get at least two decimals: 1 and 2 without decimals
    // average 1.50. With nothing collected the calculations give 0 and divide by nothing.
    Value result(int decimals) const
    {
        auto num = [&](double d, int dec) {
            Value r(d);
            r.setDecimals(dec);
            return r;
        };
        switch (calc) {
        case Calc::None:
            return Value();
        case Calc::Count:
            return num(count, 0);
        case Calc::Sum:
            return num(sum, decimals);
        case Calc::Average:
            return num(count > 0 ? sum / count : 0, std::max(decimals, 2));
        case Calc::Lowest:
            return any ? low : Value(0);
        case Calc::Highest:
            return any ? high : Value(0);
        case Calc::StdDev:
        case Calc::Variance: {
            const double mean = count > 0 ? sum / count : 0;
            // This is the population variance, divided by count and not count - 1. Rounding can
            // push the difference slightly below zero for equal values, and the square root would
            // then be NaN.
            const double var = count > 0 ? std::max(sumSquares / count - mean * mean, 0.0) : 0;
            return num(calc == Calc::Variance ? var : std::sqrt(var), std::max(decimals, 2));
        }
        }
        return Value();
    }
};

// A group break also restarts the groups inside it. With groupLevel 2, calculations of groups 2
// and 3 reset and those of group 1 go on.
bool resetsAt(const Reset& r, Reset::Kind kind, int groupLevel)
{
    if (r.kind != kind)
        return false;
    return kind != Reset::Group || r.group >= groupLevel;
}

// One object's compiled form.
struct Compiled {
    // Points into the ReportDefinition, which has to outlive the run.
    const ReportObject* obj = nullptr;
    lang::Expression expr;
    lang::Expression printWhen;
    std::shared_ptr<const FontMeasure> measure;
    QFont font;
    std::optional<Accum> accum;
    // The most decimals seen in the field's values so far; resetting accum does not lower it.
    int decimals = 0;
    QString lastText;        // for suppressed repeats
    bool printedOnce = false;
    QImage image;            // a picture from a file, loaded once
};

struct CompiledBand {
    const Band* band = nullptr;
    lang::Expression group, onEntry, onExit;
    QList<Compiled> objects;
};

// A rendered band, positioned from its own top left corner.
struct Block {
    // Both this and the pointers in printed lead into Runner::m_bands, so a Block is good only
    // while that list keeps its elements in place.
    const CompiledBand* band = nullptr;
    double height = 0;
    bool stretched = false;
    bool partial = false; // the rest of a band split at a page end
    QList<DrawItem> items;
    QList<std::pair<Compiled*, QString>> printed; // repeats to remember once placed
    // Objects that print again on the continuation of a band split at a
    // page or column end, also when their repeated value was suppressed.
    QList<DrawItem> onOverflow;
};

bool isSpace(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Breaks text into lines no wider than width (a word wider than the line
// is broken between characters).
QStringList wrapText(const QString& text, double width, const FontMeasure& m)
{
    QStringList lines;
    // CR LF pairs are joined first; replacing the lone CR first would turn each pair into two line
    // breaks.
    const QStringList paragraphs = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                                       .replace(u'\r', u'\n').split(u'\n');
    for (const QString& para : paragraphs) {
        const QString p = QString(para).replace(u'\t', u' ');
        if (p.trimmed().isEmpty()) {
            lines << QString();
            continue;
        }
        QString line;
        qsizetype i = 0;
        while (i < p.size()) {
            qsizetype j = i;
            while (j < p.size() && isSpace(p[j]))
                ++j;
            qsizetype k = j;
            while (k < p.size() && !isSpace(p[k]))
                ++k;
            // A piece is a word with the blanks before it. At a width of ten equal characters "the
            // quick fox" gives "the", " quick" and " fox"; the first two make nine characters, the
            // third would make thirteen, so "fox" starts the next line without its blank. Blanks
            // at the start of a paragraph are dropped as well.
            const QString piece = p.mid(i, k - i);
            if (m.width(line + piece) <= width || line.isEmpty()) {
                QString candidate = line.isEmpty() ? p.mid(j, k - j) : line + piece;
                // A word wider than a whole line: break it between characters.
                while (m.width(candidate) > width && candidate.size() > 1) {
                    // Stops at one character even if that is too wide, so each round takes
                    // something off the word and the loop ends. A word of 25 equal characters on a
                    // line for 10 becomes 10, 10 and 5.
                    qsizetype n = candidate.size() - 1;
                    while (n > 1 && m.width(candidate.left(n)) > width)
                        --n;
                    lines << candidate.left(n);
                    candidate = candidate.mid(n);
                }
                line = candidate;
            } else {
                lines << line;
                line = p.mid(j, k - j);
                while (m.width(line) > width && line.size() > 1) {
                    qsizetype n = line.size() - 1;
                    while (n > 1 && m.width(line.left(n)) > width)
                        --n;
                    lines << line.left(n);
                    line = line.mid(n);
                }
            }
            i = k;
        }
        lines << line;
    }
    return lines;
}

// Cuts after the last character that fits, without regard to words. Unlike wrapText() it may
// return an empty string when not even one character fits.
QString fitLine(const QString& text, double width, const FontMeasure& m)
{
    if (m.width(text) <= width)
        return text;
    qsizetype n = text.size();
    while (n > 0 && m.width(text.left(n)) > width)
        --n;
    return text.left(n);
}

} // namespace

// Adds the background and one item for each line that has text, and returns the height used, which
// is never below h; render() takes anything above h as growth. Text wraps when it may stretch or
// when the box holds two lines: with a line height of 1700 a box of 3399 wraps and one of 3300
// shows a single cut line. One unit of tolerance absorbs rounding in the definition's sizes.
double appendTextItems(QList<DrawItem>& items, const ReportObject& o, const FontMeasure& m, const QString& text,
                       double x, double y, double w, double h, bool stretch, bool numeric)
{
    const double lh = m.lineHeight();
    QStringList lines;
    if (numeric && m.width(text) > w + 1) {
        // A number that does not fit is shown as asterisks, never cut.
        const double star = std::max(m.width(QStringLiteral("*")), 1.0);
        // A width of 1000 and a star of 180 give five asterisks; a very narrow field still shows
        // one.
        lines << QString(std::max(1, int(w / star)), u'*');
    } else if (stretch || h >= 2 * lh - 1) {
        lines = wrapText(text, std::max(w, 1.0), m);
        if (!stretch) {
            // Only whole lines are kept. With a line height of 1700 a box of 5000 shows two lines
            // and one of 5099 shows three, thanks to the extra unit.
            const int fit = std::max(1, int((h + 1) / lh));
            if (lines.size() > fit)
                lines = lines.mid(0, fit);
        }
    } else {
        lines << fitLine(text, w, m);
    }
    // A final line break, or trailing blanks that no longer fit, leave empty lines at the end that
    // would make a stretched band grow for nothing. One line always stays.
    while (!lines.isEmpty() && lines.last().isEmpty() && lines.size() > 1)
        lines.removeLast();
    const int fg = o.foreColor < 0 ? 0 : o.foreColor;
    // The background goes in before the text so that it lies beneath it, and it covers the
    // stretched height. A negative colour stands for the default: black text, white ground.
    if (!o.transparent) {
        DrawItem bg;
        bg.kind = DrawItem::Rect;
        bg.rect = QRectF(x, y, w, std::max(h, lines.size() * lh));
        bg.fill = o.backColor < 0 ? 0xFFFFFF : o.backColor;
        bg.pen = 0;
        items << bg;
    }
    // One line centred in a box lower than a line keeps its baseline inside the box.
    double ly = y;
    // An empty line makes no item but still moves ly on, so blank lines inside a text keep their
    // space.
    for (const QString& line : lines) {
        if (!line.isEmpty()) {
            DrawItem it;
            it.kind = DrawItem::Text;
            const double tw = m.width(line);
            double tx = x;
            if (o.align == 1)
                tx = x + w - tw;
            else if (o.align == 2)
                tx = x + (w - tw) / 2;
            it.rect = QRectF(tx, ly, tw, lh);
            it.text = line;
            if (o.type == objtype::Field)
                it.source = o.expr;
            it.font = m.font();
            it.ascent = m.ascent();
            it.color = fg;
            items << std::move(it);
        }
        ly += lh;
    }
    return std::max(h, lines.size() * lh);
}

// A fill of -1 leaves a box hollow. The pen size is scaled by the same 104.166 units to a pixel
// that pictures use, so a pen of 2 is 208.332 wide.
DrawItem shapeItem(const ReportObject& o, double x, double y)
{
    DrawItem it;
    it.kind = o.type == objtype::Box ? DrawItem::Rect : DrawItem::Line;
    it.rect = QRectF(x, y, o.width, o.height);
    it.color = o.foreColor < 0 ? 0 : o.foreColor;
    it.pen = o.penSize * 104.166;
    it.penPattern = o.penPattern;
    if (o.type == objtype::Box) {
        it.curvature = o.curvature;
        it.fill = o.transparent ? -1 : (o.backColor < 0 ? 0xFFFFFF : o.backColor);
    }
    return it;
}

// Draws an object without a record: a field shows its expression text, passed as not numeric so
// that a long one is cut and not replaced by asterisks. A picture that comes from table data has
// no image here and gets the frame too.
QList<DrawItem> designItems(const ReportObject& o, const PageSettings& page, double x, double y)
{
    QList<DrawItem> items;
    switch (o.type) {
    case objtype::Field:
    case objtype::Text: {
        const std::shared_ptr<const FontMeasure> m = measureFor(o.font, page.font);
        appendTextItems(items, o, *m, o.expr, x, y, o.width, o.height, false, false);
        break;
    }
    case objtype::Line:
    case objtype::Box:
        items << shapeItem(o, x, y);
        break;
    case objtype::Picture: {
        QImage img = o.imageFromFile ? QImageReader(o.imageSource).read() : QImage();
        DrawItem it;
        it.rect = QRectF(x, y, o.width, o.height);
        if (!img.isNull()) {
            it.kind = DrawItem::Image;
            it.image = img;
        } else {
            // A picture the editor cannot load shows as its frame.
            it.kind = DrawItem::Rect;
            it.color = 0x808080;
            it.pen = 104.166;
            it.penPattern = 2;
        }
        items << it;
        break;
    }
    default:
        break;
    }
    return items;
}

namespace {

// Serves one run only: page counts, calculations and remembered texts start from their initial
// state and run() does not clear them, so runReport() builds a new Runner for each pass. The
// definition, work area and sink are held by reference and have to outlive it.
class Runner {
public:
    Runner(const ReportDefinition& def, WorkArea& area, PageSink& sink, const RunOptions& options, int pageTotal)
        : m_def(def), m_area(area), m_sink(sink), m_opt(options), m_pageTotal(pageTotal)
    {
    }

    RunResult run();

private:
    // set-up
    void compile();
    Value eval(const lang::Expression& e, const QString& what, int row);
    void resetCalcs(Reset::Kind kind, int groupLevel);
    void accumulate();
    // bands
    Block render(CompiledBand& b, bool firstOnPage);
    void addText(Block& blk, Compiled& c, const QString& text, double x, double y, double w, double h, bool stretch,
                 bool numeric, double* usedHeight);
    void runBand(CompiledBand* b);
    double printFixed(CompiledBand* b, double x, double y, bool firstOnPage);
    // pages
    void openPage();
    void startPage();
    void shipPage();
    void endPage();
    void nextRegion();
    void placeFlow(Block blk, bool splittable);
    double columnX(int col) const;
    // Used when columns fill across. Reprinted group headers raise m_colTop along with m_y, so a
    // page that holds nothing else still counts as empty.
    bool regionEmpty() const { return m_y <= m_colTop + 1e-6 && m_col == 0 && m_rowHeight == 0; }
    void put(const Block& blk, double x, double y, double cutTop, double cutBottom);
    void reprintGroupHeaders();
    // Two values of a group expression belong to the same group.
    bool sameGroup(const Value& a, const Value& b) const;

    const ReportDefinition& m_def;
    WorkArea& m_area;
    PageSink& m_sink;
    RunOptions m_opt;
    int m_pageTotal = 0;
    RunResult m_result;

    // Filled once by compile(). The band pointers below and those in each Block point at its
    // elements, so nothing may be added or removed afterwards.
    QList<CompiledBand> m_bands;
    // This and the other single bands stay null when the definition has no such band; runBand()
    // and printFixed() accept null.
    CompiledBand* m_title = nullptr;
    CompiledBand* m_pageHeader = nullptr;
    CompiledBand* m_colHeader = nullptr;
    CompiledBand* m_detail = nullptr;
    CompiledBand* m_colFooter = nullptr;
    CompiledBand* m_pageFooter = nullptr;
    CompiledBand* m_summary = nullptr;
    QList<CompiledBand*> m_groupHeaders, m_groupFooters; // by group - 1

    struct Var {
        const Variable* var;
        lang::Expression value, initial;
        Accum accum;
        // The value last written to the variable's slot in m_bindings; resetCalcs() and
        // accumulate() keep the two equal.
        Value current;
    };
    QList<Var> m_vars;
    std::unique_ptr<Bindings> m_bindings;

    // page state
    Page m_page;
    bool m_pageOpen = false;
    int m_pageNo = 0;
    // The next free position, the top of the columns' content, the limit that flowing bands must
    // not cross, and the tallest block in the current row when columns fill across.
    double m_y = 0, m_colTop = 0, m_bottom = 0, m_rowHeight = 0;
    int m_col = 0;
    // Bands put down by placeFlow() since the page or column began. Titles, page headers and
    // reprinted group headers do not count, so zero means that moving on would gain no room.
    int m_placedOnPage = 0;
    bool m_reprinting = false;
    bool m_firstPage = true;
    bool m_inSummary = false;       // the summary band is being placed
    bool m_summaryPage = false;     // the open page was started for the summary
    // By group - 1. True from the moment a group's header is placed until its footer is, which is
    // when a new page may repeat the header.
    QList<bool> m_groupActive;
    int m_dataRows = 0;
};

// Turns an evaluation error into a failed run whose message names the row, the role and the text
// of the expression. Variables are evaluated with row 0.
Value Runner::eval(const lang::Expression& e, const QString& what, int row)
{
    try {
        return e.evaluate();
    } catch (const Error& err) {
        failRun(QStringLiteral("Row %1 of the report definition: the %2 \"%3\" failed: %4")
                    .arg(row).arg(what, e.text(), err.message()));
    }
}

// Blank text gives an empty expression, which callers recognise with isNull() and skip.
lang::Expression compileExpr(const QString& text, const QString& what, int row)
{
    if (text.trimmed().isEmpty())
        return lang::Expression();
    try {
        return lang::Expression(text);
    } catch (const Error& err) {
        failRun(QStringLiteral("Row %1 of the report definition: the %2 \"%3\" is not a valid expression (%4).")
                    .arg(row).arg(what, text, err.message()));
    }
}

void Runner::compile()
{
    m_bands.reserve(m_def.bands.size());
    for (const Band& b : m_def.bands) {
        CompiledBand cb;
        cb.band = &b;
        cb.group = compileExpr(b.groupExpr, QStringLiteral("group expression"), b.row);
        // Without runHooks these expressions stay empty, and the band printers then skip them.
        if (m_opt.runHooks) {
            cb.onEntry = compileExpr(b.onEntry, QStringLiteral("on-entry expression"), b.row);
            cb.onExit = compileExpr(b.onExit, QStringLiteral("on-exit expression"), b.row);
        }
        for (const ReportObject& o : b.objects) {
            Compiled c;
            c.obj = &o;
            if (o.type == objtype::Field)
                c.expr = compileExpr(o.expr, QStringLiteral("field expression"), o.row);
            c.printWhen = compileExpr(o.printWhen, QStringLiteral("print-when expression"), o.row);
            if (o.type == objtype::Field || o.type == objtype::Text) {
                c.measure = measureFor(o.font, m_def.page.font);
                c.font = c.measure->font();
            }
            if (o.type == objtype::Field && o.calc != Calc::None) {
                c.accum = Accum();
                c.accum->calc = o.calc;
            }
            if (o.type == objtype::Picture && o.imageFromFile) {
                QImageReader reader(o.imageSource);
                c.image = reader.read();
                // An unreadable picture file costs only a warning; render() leaves out an object
                // whose image is null.
                if (c.image.isNull())
                    m_result.warnings << QStringLiteral("Row %1: the picture \"%2\" cannot be read (%3); it is left out.")
                                             .arg(o.row).arg(o.imageSource, reader.errorString());
            }
            cb.objects << c;
        }
        m_bands << cb;
    }
    // The pointers are taken in a second pass, since adding to m_bands while they are being
    // collected could move the elements. Group headers are numbered by their order here, the first
    // being the outermost group.
    for (CompiledBand& cb : m_bands) {
        switch (cb.band->kind) {
        case BandKind::Title: m_title = &cb; break;
        case BandKind::PageHeader: m_pageHeader = &cb; break;
        case BandKind::ColumnHeader: m_colHeader = &cb; break;
        case BandKind::Detail: m_detail = &cb; break;
        case BandKind::ColumnFooter: m_colFooter = &cb; break;
        case BandKind::PageFooter: m_pageFooter = &cb; break;
        case BandKind::Summary: m_summary = &cb; break;
        case BandKind::GroupHeader: m_groupHeaders << &cb; break;
        case BandKind::GroupFooter: break;
        }
    }
    // Footers are placed by their own group number, so the count of headers must be known first. A
    // group without a footer keeps a null entry.
    m_groupFooters.fill(nullptr, m_groupHeaders.size());
    for (CompiledBand& cb : m_bands)
        if (cb.band->kind == BandKind::GroupFooter && cb.band->group >= 1 && cb.band->group <= m_groupFooters.size())
            m_groupFooters[cb.band->group - 1] = &cb;
    m_groupActive.fill(false, m_groupHeaders.size());
    if (m_def.page.columns > 1 && m_def.page.columnWidth <= 0)
        failRun(QStringLiteral("The report definition has %1 columns but no column width.").arg(m_def.page.columns));

    m_bindings = std::make_unique<Bindings>();
    // Stands at 0 until openPage() sets the first page number.
    m_bindings->bind(QStringLiteral("_PAGENO"), Value(0));
    m_bindings->bind(QStringLiteral("_PAGETOTAL"), Value(m_pageTotal));
    for (const Variable& v : m_def.variables) {
        Var var{&v, compileExpr(v.value, QStringLiteral("value of variable ") + v.name, 0),
                compileExpr(v.initial, QStringLiteral("initial value of variable ") + v.name, 0), Accum(), Value()};
        var.accum.calc = v.calc;
        m_vars << var;
        m_bindings->bind(v.name, Value());
    }
}

// Gives the variables and calculated fields of this reset point their starting state. The order of
// calls matters: run() resets a group after its footers are printed, so that these still show the
// totals, and before its header.
void Runner::resetCalcs(Reset::Kind kind, int groupLevel)
{
    for (Var& v : m_vars) {
        if (!resetsAt(v.var->reset, kind, groupLevel))
            continue;
        v.accum.reset();
        // Without an initial expression a plain variable starts as null and a calculated one as 0.
        v.current = v.initial.isNull() ? (v.var->calc == Calc::None ? Value() : Value(0))
                                       : eval(v.initial, QStringLiteral("initial value"), 0);
        if (Value* slot = m_bindings->table().find(v.var->name))
            *slot = v.current;
    }
    for (CompiledBand& b : m_bands)
        for (Compiled& c : b.objects)
            if (c.accum && resetsAt(c.obj->reset, kind, groupLevel))
                c.accum->reset();
}

// Runs once for each record, before the detail band. Fields with a calculation collect in every
// band, printed or not, so a total in a footer or the summary is complete when render() reads it.
void Runner::accumulate()
{
    for (Var& v : m_vars) {
        if (v.value.isNull())
            continue;
        const Value x = eval(v.value, QStringLiteral("value of variable ") + v.var->name, 0);
        if (v.var->calc == Calc::None) {
            v.current = x;
        } else {
            v.accum.add(x);
            v.current = v.accum.result(x.decimals());
        }
        // Written at once, in definition order, so that a later variable or a field's expression
        // works with this record's value of an earlier one.
        if (Value* slot = m_bindings->table().find(v.var->name))
            *slot = v.current;
    }
    for (CompiledBand& b : m_bands)
        for (Compiled& c : b.objects)
            if (c.accum) {
                const Value x = eval(c.expr, QStringLiteral("field expression"), c.obj->row);
                c.decimals = std::max(c.decimals, x.decimals());
                c.accum->add(x);
            }
}

// With an origin of 0, a margin of 500, columns of 30000 and a spacing of 1000, column 2 starts at
// 62500. A negative width, possible with a single column, is taken as zero.
double Runner::columnX(int col) const
{
    const PageSettings& p = m_def.page;
    return p.originX() + p.leftMargin + col * (std::max(p.columnWidth, 0.0) + p.columnSpacing);
}

void Runner::addText(Block& blk, Compiled& c, const QString& text, double x, double y, double w, double h,
                     bool stretch, bool numeric, double* usedHeight)
{
    *usedHeight = appendTextItems(blk.items, *c.obj, *c.measure, text, x, y, w, h, stretch, numeric);
}

// Evaluates the band on the current record and lays it out without touching the page. The texts to
// remember only go into blk.printed, so placeFlow() can throw the block away and render the band
// again elsewhere.
Block Runner::render(CompiledBand& cb, bool firstOnPage)
{
    Block blk;
    blk.band = &cb;
    const Band& b = *cb.band;
    // Vertical moves made by stretched or removed objects: (design bottom, shift).
    struct Move {
        double from, by;
        bool all; // closed-up lines move every object below; stretching only floating ones
    };
    QList<Move> moves;
    double growth = 0;
    // Adds up the moves of objects handled earlier, so an object is shifted only by those before
    // it in cb.objects. If a field from 0 to 2000 needs 5000, a floating object at 2000 goes to
    // 5000 and one that does not float stays.
    auto shiftAt = [&](double top, bool floating) {
        double s = 0;
        for (const Move& m : moves)
            if (m.from <= top + 0.5 && (m.all || floating))
                s += m.by;
        return s;
    };
    // Shapes that follow the band's height wait here until the growth of all objects is known.
    QList<std::pair<const Compiled*, DrawItem>> stretchToTallest;
    // Index ranges and not pointers, because blk.items may reallocate as it grows.
    QList<std::pair<qsizetype, qsizetype>> bottomFixed;
    for (Compiled& c : cb.objects) {
        const ReportObject& o = *c.obj;
        bool show = true;
        // Checked before the value, so the expression of a hidden field is never evaluated for
        // printing.
        if (!c.printWhen.isNull())
            show = eval(c.printWhen, QStringLiteral("print-when expression"), o.row).toBool();
        QString text;
        bool numeric = false;
        if (show && o.type == objtype::Field) {
            // A calculated field shows the total gathered by accumulate(); evaluating its
            // expression here would give only the current record's value.
            Value v = c.accum ? c.accum->result(c.decimals) : eval(c.expr, QStringLiteral("field expression"), o.row);
            numeric = v.isNumeric();
            if (!o.picture.isEmpty())
                text = transformValue(v, o.picture);
            else if (v.isText())
                text = v.toString();
            else if (v.isBinary())
                text.clear();
            else
                text = valueText(v);
            if (numeric)
                text = text.trimmed();
            // Blanks that pad a value would push right-aligned or centred text aside and make
            // equal texts look different to the repeat check.
            while (!text.isEmpty() && text.back() == u' ')
                text.chop(1);
            // Compares the printed text, not the value, with the one last put on a page. The first
            // time a field prints, printedOnce is false, so even an empty text is not taken for a
            // repeat.
            if (!o.printRepeats && c.printedOnce && text == c.lastText) {
                const bool again = (o.printInFirstWholeBand && firstOnPage);
                if (!again) {
                    show = false;
                    if (o.printOnNewPage) {
                        // Suppressed here, but shown again where the band overflows.
                        Block hidden;
                        double used = 0;
                        addText(hidden, c, text, o.left, o.top + shiftAt(o.top, o.floatMode == 0), o.width, o.height,
                                false, numeric, &used);
                        blk.onOverflow += hidden.items;
                    }
                }
            }
            if (show)
                blk.printed << std::make_pair(&c, text);
        } else if (show && o.type == objtype::Text) {
            text = o.expr;
        }
        const double shift = shiftAt(o.top, o.floatMode == 0);
        const qsizetype firstItem = blk.items.size();
        const double y = o.top + shift;
        const double x = o.left;
        const bool blank = !show || ((o.type == objtype::Field) && text.trimmed().isEmpty());
        if (blank && o.removeLineIfBlank && o.height > 0) {
            // Close the line up when nothing else is printed beside it.
            bool alone = true;
            // An object shares the line when it overlaps by more than one unit. For a blank object
            // from 2000 to 3700, one that starts at 3699 is below it and does not count.
            // Neighbours that also have removeLineIfBlank do not hold the line open.
            for (const Compiled& other : cb.objects)
                if (&other != &c && other.obj->top < o.top + o.height - 1 && other.obj->top + other.obj->height > o.top + 1 &&
                    !(other.obj->removeLineIfBlank))
                    alone = false;
            if (alone)
                moves << Move{o.top + o.height, -o.height, true};
            continue;
        }
        if (!show)
            continue;
        switch (o.type) {
        case objtype::Field:
        case objtype::Text: {
            double used = o.height;
            addText(blk, c, text, x, y, o.width, o.height, o.stretch, numeric, &used);
            if (used > o.height + 0.5) {
                moves << Move{o.top + o.height, used - o.height, false};
                // Measured against the design height, so earlier shifts are included: a field
                // pushed down by 3000 that stretches by 1000 itself makes the band 4000 higher.
                // Fields side by side do not add up, as the largest value wins.
                growth = std::max(growth, shift + used - o.height);
                // Allows placeFlow() to split the band; one of normal height is moved whole.
                blk.stretched = true;
            }
            break;
        }
        case objtype::Line:
        case objtype::Box: {
            DrawItem it = shapeItem(o, x, y);
            if (o.stretchToTallest || o.stretch)
                stretchToTallest << std::make_pair(&c, it);
            else
                blk.items << it;
            break;
        }
        case objtype::Picture: {
            QImage img = c.image;
            // A picture from table data is read from the current record for each band. A value
            // that is not binary leaves the image null and nothing is drawn.
            if (!o.imageFromFile) {
                const Value v = m_area.value(QStringView(o.imageSource));
                if (v.isBinary())
                    img = QImage::fromData(v.toBytes());
            }
            if (img.isNull())
                break;
            DrawItem it;
            it.kind = DrawItem::Image;
            QRectF r(x, y, o.width, o.height);
            // Keeps the proportions. A picture of 200 by 100 pixels in a frame of 10000 by 10000
            // gets k = 50 and a size of 10000 by 5000; centred, it starts 2500 below the frame's
            // top.
            if (o.imageStretch == 1 && img.width() > 0 && img.height() > 0) {
                const double k = std::min(r.width() / img.width(), r.height() / img.height());
                QSizeF s(img.width() * k, img.height() * k);
                r = QRectF(o.imageCentre ? r.center().x() - s.width() / 2 : r.left(),
                           o.imageCentre ? r.center().y() - s.height() / 2 : r.top(), s.width(), s.height());
            } else if (o.imageStretch == 0) {
                // Clipped at the frame, at the picture's own size (96 dots per inch).
                const QSizeF natural(img.width() * 104.166, img.height() * 104.166);
                const double w = std::min(natural.width(), r.width()), h = std::min(natural.height(), r.height());
                // Rounded up so that a partly visible pixel is kept. A frame 10000 wide takes 97
                // pixels, since 96 of them cover only 9999.936 units.
                img = img.copy(0, 0, int(std::ceil(w / 104.166)), int(std::ceil(h / 104.166)));
                r.setSize(QSizeF(w, h));
            }
            it.rect = r;
            it.image = img;
            blk.items << it;
            break;
        }
        default:
            break;
        }
        // A shape waiting in stretchToTallest has added no item yet, so its range is empty and it
        // grows with the band without being moved as well.
        if (o.floatMode == 2)
            bottomFixed << std::make_pair(firstItem, blk.items.size());
        if (o.printOnNewPage && (o.type == objtype::Field || o.type == objtype::Text))
            blk.onOverflow += blk.items.mid(firstItem);
    }
    blk.height = std::max(b.height + growth, 0.0);
    // Objects fixed to the band's bottom go down with it.
    for (const auto& [from, to] : bottomFixed)
        for (qsizetype i = from; i < to; ++i)
            blk.items[i].rect.translate(0, growth);
    for (auto& [c, it] : stretchToTallest) {
        it.rect.setHeight(it.rect.height() + growth);
        blk.items << it;
    }
    return blk;
}

// Copies the part of a block between the two cuts to the page at x, y; a negative cutBottom means
// no lower limit. With a lower cut at 5000, a text from 4200 to 5900 is left out for the next
// part, while a box from 0 to 8000 is drawn down to 5000.
void Runner::put(const Block& blk, double x, double y, double cutTop, double cutBottom)
{
    for (const DrawItem& it : blk.items) {
        const double top = it.rect.top(), bottom = it.rect.bottom();
        DrawItem d = it;
        if (it.kind == DrawItem::Text || it.kind == DrawItem::Image) {
            if (top < cutTop - 0.5 || (cutBottom >= 0 && bottom > cutBottom + 0.5))
                continue;
        } else {
            if (bottom < cutTop - 0.5 || (cutBottom >= 0 && top > cutBottom + 0.5))
                continue;
            // A line or box that reaches across the cut is drawn in both parts.
            QRectF r = it.rect;
            if (r.top() < cutTop)
                r.setTop(cutTop);
            if (cutBottom >= 0 && r.bottom() > cutBottom)
                r.setBottom(cutBottom);
            d.rect = r;
        }
        d.rect.translate(x, y - cutTop);
        m_page.items << std::move(d);
    }
    // Remembered here and not in render(), because only a block that reaches the page counts as
    // printed.
    for (const auto& [c, text] : blk.printed) {
        c->lastText = text;
        c->printedOnce = true;
    }
}

// index counts the pages of the run, while number can start again when a group resets it. The page
// limit is checked first, which also ends a report that would go on without end.
void Runner::openPage()
{
    if (m_result.pages >= m_opt.maxPages)
        failRun(QStringLiteral("The report stops after %1 pages.").arg(m_opt.maxPages));
    const PageSettings& p = m_def.page;
    m_page = Page();
    m_page.width = p.paperWidth;
    m_page.height = p.paperHeight;
    m_page.index = ++m_result.pages;
    m_page.number = ++m_pageNo;
    if (Value* slot = m_bindings->table().find(u"_PAGENO"))
        *slot = Value(m_pageNo);
    m_pageOpen = true;
    m_placedOnPage = 0;
    // Comes after _PAGENO is set, so an initial value that uses the page number gets the new one.
    resetCalcs(Reset::Page, 0);
    m_y = p.originY();
}

// Builds the top of a page in a fixed order: title, page header, column header, then the headers
// of open groups. Each moves m_y down, and m_bottom has to be known before the group headers check
// their room.
void Runner::startPage()
{
    const PageSettings& p = m_def.page;
    const double x0 = p.originX() + p.leftMargin;
    if (m_firstPage && m_title && m_title->band->startOnNewPage) {
        // The title on a page of its own, without page header and footer.
        m_firstPage = false;
        openPage();
        printFixed(m_title, x0, m_y, true);
        shipPage();
    }
    openPage();
    if (m_firstPage && m_title)
        m_y += printFixed(m_title, x0, m_y, true);
    m_firstPage = false;
    // A page that holds only the summary has the page header and footer
    // the summary band asks for.
    m_summaryPage = m_inSummary;
    const bool header = !m_summaryPage || m_summary->band->withPageHeader;
    const bool footer = !m_summaryPage || m_summary->band->withPageFooter;
    if (header)
        m_y += printFixed(m_pageHeader, x0, m_y, true);
    m_colTop = m_y;
    m_col = 0;
    m_rowHeight = 0;
    // Room for both footers is kept back. A body of 100000 with a page footer of 5000 and a column
    // footer of 3000 ends at 92000, which is where endPage() prints the column footer, with the
    // page footer at 95000.
    m_bottom = p.originY() + p.bodyHeight() - (m_pageFooter && footer ? m_pageFooter->band->height : 0) -
               (m_colFooter && header ? m_colFooter->band->height : 0);
    if (m_bottom - m_colTop < 1)
        failRun(QStringLiteral("The page header and footer leave no room on the page."));
    if (m_colHeader && header) {
        m_y += printFixed(m_colHeader, columnX(0), m_y, true);
        m_colTop = m_y;
    }
    reprintGroupHeaders();
}

// Uses render() and put() directly, so the headers neither run their on-entry and on-exit
// expressions again nor count as placed bands.
void Runner::reprintGroupHeaders()
{
    if (m_reprinting)
        return;
    m_reprinting = true;
    for (qsizetype g = 0; g < m_groupHeaders.size(); ++g)
        if (m_groupActive[g] && m_groupHeaders[g]->band->reprintHeader) {
            Block h = render(*m_groupHeaders[g], true);
            // A further page would repeat the same headers and have no more room, so the run fails
            // here.
            if (h.height > m_bottom - m_y)
                failRun(QStringLiteral("The group headers printed on each page leave no room for the report."));
            put(h, columnX(m_col), m_y, 0, -1);
            m_y += h.height;
        }
    m_reprinting = false;
    m_colTop = m_y;
}

// Does nothing when no page is open. Footers are rendered on whichever record the work area stands
// on at that moment.
void Runner::endPage()
{
    if (!m_pageOpen)
        return;
    const PageSettings& p = m_def.page;
    const bool header = !m_summaryPage || m_summary->band->withPageHeader;
    const bool footer = !m_summaryPage || m_summary->band->withPageFooter;
    // Earlier columns had their footer from nextRegion(). When columns fill across, m_col may
    // already be one past the last column, hence the limit.
    if (header)
        printFixed(m_colFooter, columnX(std::min(m_col, p.columns - 1)), m_bottom, false);
    if (m_pageFooter && footer)
        printFixed(m_pageFooter, p.originX() + p.leftMargin, p.originY() + p.bodyHeight() - m_pageFooter->band->height,
                   false);
    shipPage();
}

void Runner::shipPage()
{
    m_pageOpen = false;
    // Pages outside the wanted range are laid out in full and just not delivered, so page numbers
    // and totals are the same as in a complete run.
    if (m_page.index >= m_opt.firstPage && m_page.index <= m_opt.lastPage)
        m_sink.page(m_page);
    m_page.items.clear();
}

// Goes to the next column when columns fill downwards and one is left, otherwise to a new page. In
// both cases m_placedOnPage is 0 afterwards.
void Runner::nextRegion()
{
    if (m_def.page.columns > 1 && !m_def.page.acrossFirst && m_col + 1 < m_def.page.columns) {
        printFixed(m_colFooter, columnX(m_col), m_bottom, false);
        ++m_col;
        m_y = m_colTop;
        if (m_colHeader)
            printFixed(m_colHeader, columnX(m_col), m_y - m_colHeader->band->height, true);
        m_placedOnPage = 0;
        resetCalcs(Reset::Column, 0);
        return;
    }
    endPage();
    startPage();
}

// Each round of the loop places the block, places a part of it, or moves on to where there is more
// room. A block that does not fit where nothing has been placed and cannot be split fails the run,
// since it would otherwise change pages forever.
void Runner::placeFlow(Block blk, bool splittable)
{
    const PageSettings& p = m_def.page;
    const bool across = p.columns > 1 && p.acrossFirst;
    for (;;) {
        if (across) {
            // The row is closed only when the next block arrives, once its tallest block is known.
            // After blocks of 2000, 2500 and 2000 in three columns the fourth goes 2500 lower in
            // column 0.
            if (m_col >= p.columns) {
                m_y += m_rowHeight;
                m_col = 0;
                m_rowHeight = 0;
            }
            if (blk.height > m_bottom - m_y + 0.5) {
                if (regionEmpty())
                    failRun(QStringLiteral("Row %1 of the report definition: the band cannot fit on an empty page.")
                                .arg(blk.band->band->row));
                endPage();
                startPage();
                continue;
            }
            put(blk, columnX(m_col), m_y, 0, -1);
            m_rowHeight = std::max(m_rowHeight, blk.height);
            ++m_col;
            ++m_placedOnPage;
            return;
        }
        const double avail = m_bottom - m_y;
        if (blk.height <= avail + 0.5) {
            put(blk, columnX(m_col), m_y, 0, -1);
            m_y += blk.height;
            ++m_placedOnPage;
            return;
        }
        const bool empty = m_placedOnPage == 0;
        if (splittable && blk.stretched && (empty || avail > 0)) {
            // Cut above the first line of text that would cross the bottom.
            double cut = avail;
            // If 5000 is left and the lines are 1700 high, the third one reaches from 3400 to 5100
            // and crosses the end, so the cut moves up to 3400 and that line goes on the next page
            // whole.
            for (const DrawItem& it : blk.items)
                if ((it.kind == DrawItem::Text || it.kind == DrawItem::Image) && it.rect.top() < cut &&
                    it.rect.bottom() > cut + 0.5)
                    cut = std::min(cut, it.rect.top());
            // A cut at the very top would place nothing, so the whole block moves on instead, or
            // fails if the region is empty.
            if (cut > 0.5) {
                put(blk, columnX(m_col), m_y, 0, cut);
                ++m_placedOnPage;
                Block rest;
                rest.band = blk.band;
                rest.stretched = true;
                // Marks the rest so that it is not rendered again below, which would bring back
                // the lines already printed. The remembered texts were taken over by put() with
                // the first part.
                rest.partial = true;
                rest.height = blk.height - cut;
                for (const DrawItem& it : blk.items) {
                    // These items are already on the page. A box that crosses the cut is clipped
                    // and goes on from the top of the rest.
                    if ((it.kind == DrawItem::Text || it.kind == DrawItem::Image) && it.rect.bottom() <= cut + 0.5)
                        continue;
                    if (it.rect.bottom() <= cut + 0.5)
                        continue;
                    DrawItem d = it;
                    QRectF r = d.rect;
                    if (r.top() < cut)
                        r.setTop(cut);
                    r.translate(0, -cut);
                    d.rect = r;
                    rest.items << d;
                }
                // Objects printed again on the overflow keep their place in the band.
                for (const DrawItem& it : blk.onOverflow)
                    if (it.rect.top() < cut - 0.5) {
                        rest.items << it;
                        // Carried along so that they appear again if the rest has to be split once
                        // more.
                        rest.onOverflow << it;
                        rest.height = std::max(rest.height, it.rect.bottom());
                    }
                blk = rest;
                nextRegion();
                continue;
            }
        }
        if (empty)
            failRun(QStringLiteral("Row %1 of the report definition: the band cannot fit on an empty page.")
                        .arg(blk.band->band->row));
        // The rejected block was never put on a page, so its texts do not count as repeats when
        // the band is rendered anew.
        nextRegion();
        // The band is laid out again on its new page (page numbers, first-band repeats).
        if (!blk.partial)
            blk = render(*const_cast<CompiledBand*>(blk.band), true);
    }
}

// The on-entry expression runs before the band is rendered, so what it changes can show in the
// band, and on-exit runs after placement. Each runs once, even if the band is split or laid out
// again on another page.
void Runner::runBand(CompiledBand* b)
{
    if (!b)
        return;
    if (!b->onEntry.isNull())
        eval(b->onEntry, QStringLiteral("on-entry expression"), b->band->row);
    placeFlow(render(*b, m_placedOnPage == 0), true);
    if (!b->onExit.isNull())
        eval(b->onExit, QStringLiteral("on-exit expression"), b->band->row);
}

// Prints a band where the caller says, without looking for room or changing m_y. The caller adds
// the returned height when the band takes space from the flow and ignores it for footers.
double Runner::printFixed(CompiledBand* b, double x, double y, bool firstOnPage)
{
    if (!b)
        return 0;
    if (!b->onEntry.isNull())
        eval(b->onEntry, QStringLiteral("on-entry expression"), b->band->row);
    const Block blk = render(*b, firstOnPage);
    put(blk, x, y, 0, -1);
    if (!b->onExit.isNull())
        eval(b->onExit, QStringLiteral("on-exit expression"), b->band->row);
    return blk.height;
}

bool Runner::sameGroup(const Value& a, const Value& b) const
{
    return sameGroupValue(a, b, m_opt.compareGroupText);
}

RunResult Runner::run()
{
    try {
        compile();
        // Called only once the definition has compiled. After a compile error the sink therefore
        // gets abandon() without a begin() before it.
        m_sink.begin(m_def.page.paperWidth, m_def.page.paperHeight, m_def.page.landscape);
        // All calculations get their starting values before the first page opens, because the
        // title and page header may already show them.
        resetCalcs(Reset::Report, 0);
        const int groups = int(m_groupHeaders.size());
        for (int g = 1; g <= groups; ++g)
            resetCalcs(Reset::Group, g);
        // Done before startPage() so that the first title and headers are printed on the first
        // record.
        m_area.goTop();
        startPage();
        QList<Value> prevKeys;
        int prevRecno = 0;
        while (!m_area.eof()) {
            if (m_opt.stop && m_opt.stop())
                failRun(QStringLiteral("The report was stopped."));
            const int recno = m_area.recNo();
            QList<Value> keys;
            for (CompiledBand* h : m_groupHeaders)
                keys << eval(h->group, QStringLiteral("group expression"), h->band->row);
            // The outermost group that changed, counted from 1, or 0 for none. From keys (A, x) to
            // (A, y) it is 2; from (A, x) to (B, x) it is 1, and the inner group starts anew
            // although its key is equal. A prevRecno of 0 means that no record has been handled
            // yet.
            int level = 0;
            if (prevRecno == 0)
                level = groups > 0 ? 1 : 0;
            else
                for (int g = 0; g < groups; ++g)
                    if (!sameGroup(keys[g], prevKeys[g])) {
                        level = g + 1;
                        break;
                    }
            if (prevRecno != 0 && level > 0) {
                // Footers belong to the group that ends, so they print on its last record,
                // innermost group first, before the work area returns to the new one.
                m_area.go(prevRecno);
                for (int g = groups; g >= level; --g) {
                    runBand(m_groupFooters[g - 1]);
                    // Cleared only after the footer, so that a footer which runs over to a new
                    // page still gets its group's header there.
                    m_groupActive[g - 1] = false;
                }
                m_area.go(recno);
            }
            if (level > 0)
                for (int g = level; g <= groups; ++g) {
                    CompiledBand* h = m_groupHeaders[g - 1];
                    const Band& hb = *h->band;
                    resetCalcs(Reset::Group, g);
                    // Before the first record nothing has flowed onto the page, so a break there
                    // would only ship an empty one.
                    if (prevRecno != 0 || m_placedOnPage > 0) {
                        if (hb.startOnNewPage || hb.resetPage) {
                            if (m_placedOnPage > 0 || m_col > 0) {
                                endPage();
                                // Reset between the two calls: the footer of the old page still
                                // has the old number, and openPage() counts the new page as 1.
                                if (hb.resetPage)
                                    m_pageNo = 0;
                                startPage();
                            } else if (hb.resetPage) {
                                // The page is still empty, so it is renumbered in place instead of
                                // being replaced.
                                m_pageNo = 1;
                                m_page.number = 1;
                                if (Value* slot = m_bindings->table().find(u"_PAGENO"))
                                    *slot = Value(1);
                            }
                        } else if (hb.startInNewColumn && m_placedOnPage > 0) {
                            nextRegion();
                        } else if (hb.newPageWhenLessThan > 0 && m_bottom - m_y < hb.newPageWhenLessThan &&
                                   m_placedOnPage > 0) {
                            endPage();
                            startPage();
                        }
                    }
                    runBand(h);
                    m_groupActive[g - 1] = true;
                }
            // After the headers and before the detail band, so a running total in the detail line
            // includes the record it stands on.
            accumulate();
            ++m_dataRows;
            // Only the detail band is left out; groups, totals and the summary work as usual.
            if (!m_opt.summaryOnly)
                runBand(m_detail);
            prevKeys = keys;
            prevRecno = recno;
            m_area.skip(1);
        }
        if (prevRecno != 0) {
            // The loop ended past the last record. Going back lets the last footers, the summary
            // and the final page footer read that record. An empty table has none, yet its title,
            // headers and summary are still printed.
            m_area.go(prevRecno);
            for (int g = groups; g >= 1; --g) {
                runBand(m_groupFooters[g - 1]);
                m_groupActive[g - 1] = false;
            }
        }
        if (m_summary) {
            const Band& sb = *m_summary->band;
            // Any page started from here on is marked by startPage() as a summary page, whether
            // the break is asked for or the band simply does not fit.
            m_inSummary = true;
            if (sb.startOnNewPage && m_placedOnPage > 0) {
                endPage();
                startPage();
            }
            runBand(m_summary);
            m_inSummary = false;
        }
        endPage();
        // Leaves the work area past the end again, where the loop had left it.
        if (prevRecno != 0)
            m_area.skip(1);
        m_result.records = m_dataRows;
        QString err;
        // A failure to finish is reported with the sink's own message; abandon() is not called in
        // this case.
        if (!m_sink.end(&err)) {
            m_result.error = err;
            return m_result;
        }
        m_result.ok = true;
    } catch (const RunFailure& f) {
        m_result.error = f.message;
        m_sink.abandon();
    } catch (const Error& e) {
        m_result.error = e.message();
        m_sink.abandon();
    }
    m_result.records = m_dataRows;
    return m_result;
}

// Counts pages for _PAGETOTAL.
class CountingSink : public PageSink {
public:
    void page(const Page&) override { }
};

} // namespace

// Without a comparison function, or when a value is not text or just one is null, the values' own
// sameAs() decides. Otherwise trailing blanks are dropped first, so "Paris  " and "Paris" form one
// group, and the function decides by returning 0.
bool sameGroupValue(const Value& a, const Value& b, const std::function<int(QStringView, QStringView)>& compare)
{
    if (!compare || !a.isText() || !b.isText() || a.isNull() != b.isNull())
        return a.sameAs(b);
    // The strings are kept in variables because the views below point into them.
    const QString ta = a.toString(), tb = b.toString();
    QStringView va(ta), vb(tb);
    while (!va.isEmpty() && va.back() == u' ')
        va.chop(1);
    while (!vb.isEmpty() && vb.back() == u' ')
        vb.chop(1);
    return compare(va, vb) == 0;
}

// Runs the report on the named alias, or on the selected work area if the alias is empty. When no
// open table is found it returns an error without calling the sink.
RunResult runReport(const ReportDefinition& def, const QString& alias, PageSink& sink, const RunOptions& options)
{
    RunResult failed;
    DataSession& s = currentSession();
    WorkArea* area = alias.isEmpty() ? s.areaIfUsed(s.selected()) : s.findAlias(alias);
    if (!area || !area->isUsed()) {
        failed.error = alias.isEmpty() ? QStringLiteral("No table is open in the selected work area.")
                                       : QStringLiteral("Alias \"%1\" is not found.").arg(alias);
        return failed;
    }
    SelectScope keep;
    s.select(area->number());
    int pageTotal = 0;
    // The total is known only after a complete layout, so the report is run once with a sink that
    // discards its pages. That pass sees a _PAGETOTAL of 0 and also runs the bands' on-entry and
    // on-exit expressions if runHooks is set. If it fails, the real sink is never started.
    if (def.usesPageTotal()) {
        CountingSink counter;
        RunOptions first = options;
        first.firstPage = 1;
        first.lastPage = INT_MAX;
        Runner pass(def, *area, counter, first, 0);
        RunResult r = pass.run();
        if (!r.ok)
            return r;
        pageTotal = r.pages;
    }
    Runner runner(def, *area, sink, options, pageTotal);
    RunResult r = runner.run();
    r.warnings = def.warnings + r.warnings;
    return r;
}

// A definition that cannot be read gives a result with the error message, and the sink is not
// called at all.
RunResult runReportFile(const QString& definitionPath, const QString& alias, PageSink& sink, const RunOptions& options)
{
    ReportDefinition def;
    try {
        def = readDefinition(definitionPath);
    } catch (const Error& e) {
        RunResult r;
        r.error = e.message();
        return r;
    }
    return runReport(def, alias, sink, options);
}

} // namespace xb::report
