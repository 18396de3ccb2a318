/*
 * Builds a ReportDefinition from the rows of a definition table, checking sizes and expressions on
 * the way. readDefinition makes one pass over the rows and collects bands, objects and variables
 * apart, since the code places no demand on row order. Then the bands are sorted, objects are
 * assigned to them by vertical position, groups are numbered and the finished bands are copied
 * into the result. These steps depend on each other: objects need the sorted bands, and dropping
 * stray footers needs the numbers. Damage that makes the layout unusable goes through fail(),
 * which ends the read; rows that can be left out add a warning instead.
 */
#include "platform/report/definition.h"

#include "platform/lang/evaluator.h"
#include "platform/runtime/error.h"
#include "platform/table/table.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace xb::report {

namespace {

// Nothing on a page can be larger than this (100 inches); bigger numbers are
// damaged rows, not layouts.
constexpr double maxMeasure = 1000000;

// Does not return, so the checks below need no else branch; a throw from inside readDefinition
// discards all that was read so far.
[[noreturn]] void fail(const QString& message)
{
    throw Error(err::UserError, QString(), message);
}

// One row of the table, read by column name; a column the table lacks reads
// as blank, except those the runner cannot do without.
class Row {
public:
    // Holds a reference to the table, so a Row must not outlive it; readDefinition makes a new one
    // for each row.
    Row(Table& t, int recno) : m_t(t), m_recno(recno) {}
    Value value(const char* name) const
    {
        const int i = m_t.fieldIndex(QString::fromLatin1(name));
        return i < 0 ? Value() : m_t.value(m_recno, i);
    }
    QString text(const char* name) const
    {
        // Text is not converted from other types: a number in the column gives an empty string.
        const Value v = value(name);
        return v.isText() ? v.toString() : QString();
    }
    QString trimmed(const char* name) const { return text(name).trimmed(); }
    double number(const char* name) const
    {
        const Value v = value(name);
        if (!v.isNumeric())
            return 0;
        // NaN and infinity become 0 here. A NaN would otherwise pass the range check in measure(),
        // because both of its comparisons are false for NaN.
        const double d = v.toDouble();
        return std::isfinite(d) ? d : 0;
    }
    int integer(const char* name) const
    {
        const double d = number(name);
        // The limits are applied before rounding so that the result fits an int. Halves round away
        // from zero: 2.5 gives 3.
        return d > 1e6 ? 1000000 : d < -1e6 ? -1000000 : int(std::lround(d));
    }
    bool flag(const char* name) const
    {
        // A blank, missing or non-logical value counts as false.
        const Value v = value(name);
        return v.isLogical() && v.toBool();
    }
    // A size or position: negative and huge values are damage.
    double measure(const char* name) const
    {
        // Both limits are themselves accepted, and a blank or missing column passes as 0.
        const double d = number(name);
        if (d < 0 || d > maxMeasure)
            fail(QStringLiteral("Row %1 of the report definition has %2 %3, outside 0 to %4.")
                     .arg(m_recno).arg(QLatin1String(name)).arg(d).arg(maxMeasure));
        return d;
    }
    int recno() const { return m_recno; }

private:
    Table& m_t;
    int m_recno;
};

// Strips one pair of matching outer quotes after trimming; spaces inside the quotes stay, so
// 'Total ' keeps its last space. A lone quote character or unmatched quotes are returned as they
// are, trimmed.
QString unquote(const QString& s)
{
    const QString t = s.trimmed();
    if (t.size() >= 2 && (t.front() == u'"' || t.front() == u'\'') && t.back() == t.front())
        return t.mid(1, t.size() - 2);
    return t;
}

// Packs three parts into 0xBBGGRR: red 255, green 128, blue 0 gives 0x0080FF. A negative red alone
// selects the default colour (-1); a negative green or blue is raised to 0, and parts above 255
// are lowered to 255.
int colour(const Row& r, const char* red, const char* green, const char* blue)
{
    const int rr = r.integer(red), gg = r.integer(green), bb = r.integer(blue);
    if (rr < 0)
        return -1;
    auto part = [](int v) { return std::clamp(v, 0, 255); };
    return part(rr) | part(gg) << 8 | part(bb) << 16;
}

// The cast relies on the enumerators of Calc running from 0 to 7 without gaps. Other codes mean no
// calculation and give no warning.
Calc calcOf(int code)
{
    return code >= 0 && code <= 7 ? Calc(code) : Calc::None;
}

// Parses the text and discards the result; a parse error is thrown again with the row and the role
// of the expression. Blank text passes, so callers that need an expression must test for that
// themselves, as group headers and fields do.
void checkExpression(const QString& text, int recno, const char* what)
{
    if (text.trimmed().isEmpty())
        return;
    try {
        lang::Expression e(text);
    } catch (const Error& e) {
        // The last three texts are filled in by one arg call, so a "%1" inside the expression is
        // not taken for a placeholder.
        fail(QStringLiteral("Row %1 of the report definition: the %2 \"%3\" is not a valid expression (%4).")
                 .arg(recno).arg(QLatin1String(what), text, e.message()));
    }
}

// A blank face or a size of 0 is passed on as it is; makeFont then takes the fallback's. That is
// why only the upper limit of the size is checked.
FontSpec fontOf(const Row& r)
{
    FontSpec f;
    f.face = r.trimmed("fontface");
    f.size = r.number("fontsize");
    if (f.size > 200)
        fail(QStringLiteral("Row %1 of the report definition has a font size of %2.").arg(r.recno()).arg(f.size));
    // The style is a set of bits: 3 is bold and italic, 4 is underline alone.
    const int style = r.integer("fontstyle");
    f.bold = style & 1;
    f.italic = style & 2;
    f.underline = style & 4;
    return f;
}

// A band while the rows are being read, with the height that the stacking of vertical positions
// uses.
struct RawBand {
    Band band;
    double storedHeight = 0;
};

} // namespace

// Codes from 6 up name a group, so 6 is group 1 and 7 is group 2. Codes without a case here, such
// as 0, 1 or 5, keep the default of the end of the report.
Reset Reset::fromCode(int code)
{
    Reset r;
    if (code == 2)
        r.kind = Page;
    else if (code == 3)
        r.kind = Column;
    else if (code >= 6) {
        r.kind = Group;
        r.group = code - 5;
    }
    return r;
}

PaperSize paperSize(int code)
{
    // Inches per millimetre. Code 9, for example, is 210 by 297 mm and comes out as about 8.27 by
    // 11.69 inches.
    constexpr double mm = 1 / 25.4;
    static const PaperSize sizes[41] = {
        {8.5, 11}, {8.5, 11}, {11, 17}, {17, 11}, {8.5, 14}, {5.5, 8.5}, {7.25, 10.5},
        {297 * mm, 420 * mm}, {210 * mm, 297 * mm}, {210 * mm, 297 * mm}, {148 * mm, 210 * mm},
        {250 * mm, 354 * mm}, {182 * mm, 257 * mm}, {8.5, 13}, {215 * mm, 275 * mm}, {10, 14},
        {11, 17}, {8.5, 11}, {3.87, 8.87}, {4.12, 9.5}, {4.5, 10.37}, {4.5, 11}, {5, 11.5},
        {8.5, 11}, {8.5, 11}, {8.5, 11}, {110 * mm, 220 * mm}, {162 * mm, 229 * mm},
        {324 * mm, 458 * mm}, {229 * mm, 324 * mm}, {114 * mm, 162 * mm}, {114 * mm, 229 * mm},
        {250 * mm, 353 * mm}, {176 * mm, 250 * mm}, {176 * mm, 125 * mm}, {110 * mm, 230 * mm},
        {3.87, 7.5}, {3.62, 6.5}, {14.87, 11}, {8.5, 12}, {8.5, 13},
    };
    return code >= 1 && code <= 41 ? sizes[code - 1] : sizes[0];
}

// Headers are counted because each group must have one, while its footer may be absent.
int ReportDefinition::groupCount() const
{
    return int(std::count_if(bands.begin(), bands.end(),
                             [](const Band& b) { return b.kind == BandKind::GroupHeader; }));
}

// Group 0 matches any group, so it gives the first band of the kind; null means the layout has
// none. The pointer leads into bands and is valid only until that list changes.
const Band* ReportDefinition::band(BandKind kind, int group) const
{
    for (const Band& b : bands)
        if (b.kind == kind && (group == 0 || b.group == group))
            return &b;
    return nullptr;
}

// A plain text search, not a parse: the name also counts inside a quoted string or in the literal
// text of a text object. A true result therefore means the total may be needed.
bool ReportDefinition::usesPageTotal() const
{
    auto uses = [](const QString& s) { return s.contains(QLatin1String("_PAGETOTAL"), Qt::CaseInsensitive); };
    for (const Band& b : bands) {
        if (uses(b.onEntry) || uses(b.onExit))
            return true;
        for (const ReportObject& o : b.objects)
            if (uses(o.expr) || uses(o.printWhen))
                return true;
    }
    for (const Variable& v : variables)
        if (uses(v.value) || uses(v.initial))
            return true;
    return false;
}

ReportDefinition readDefinition(const QString& path)
{
    TablePtr t = Table::open(path, OpenMode::ReadOnly);
    // These columns must exist. Others may be absent, in which case Row gives blank, 0 or false
    // for them.
    for (const char* required : {"platform", "objtype", "objcode", "expr", "vpos", "hpos", "width", "height"})
        if (t->fieldIndex(QString::fromLatin1(required)) < 0)
            fail(QStringLiteral("%1 is not a report definition: it has no column \"%2\".")
                     .arg(path, QLatin1String(required)));

    ReportDefinition def;
    QList<RawBand> bands;
    QList<ReportObject> objects;
    // Runs parallel to objects: entry i is the position of object i from the top of the whole
    // layout. ReportObject has room only for the position inside a band, which is not known yet.
    QList<double> objectVpos;
    bool header = false;
    for (int recno = 1; recno <= t->recordCount(); ++recno) {
        if (t->isDeleted(recno))
            continue;
        const Row r(*t, recno);
        if (r.trimmed("platform").compare(QLatin1String("WINDOWS"), Qt::CaseInsensitive) != 0)
            continue;
        const int type = r.integer("objtype");
        switch (type) {
        case objtype::Header: {
            // The first header row wins; later ones are ignored without a warning.
            if (header)
                break;
            header = true;
            PageSettings& p = def.page;
            // A header row uses the position columns for other things: vpos is the number of
            // columns, height their spacing and width the column width. A blank vpos gives one
            // column.
            p.columns = std::clamp(r.integer("vpos"), 1, 50);
            p.leftMargin = r.measure("hpos");
            p.columnSpacing = r.measure("height");
            // A negative width stands for the whole width and is tested first, because measure()
            // would refuse it.
            p.columnWidth = r.number("width") < 0 ? -1 : r.measure("width");
            p.wholePage = r.flag("top");
            p.acrossFirst = r.flag("bottom");
            p.font = fontOf(r);
            // The header's expr holds NAME=value lines. Lines without an equals sign and names not
            // listed below are skipped.
            for (const QString& line : r.text("expr").split(QRegularExpression(QStringLiteral("[\r\n]+")))) {
                const qsizetype eq = line.indexOf(u'=');
                if (eq < 0)
                    continue;
                const QString name = line.left(eq).trimmed().toUpper();
                // Text that is not a whole number gives 0, which then means portrait, letter size
                // or, after clamping, one copy.
                const int value = line.mid(eq + 1).trimmed().toInt();
                if (name == QLatin1String("ORIENTATION"))
                    p.landscape = value == 1;
                else if (name == QLatin1String("PAPERSIZE"))
                    p.paperCode = value;
                else if (name == QLatin1String("COPIES"))
                    p.copies = std::clamp(value, 1, 999);
            }
            // The size is worked out after all lines are read, since orientation and paper code
            // may come in either order. Letter in landscape becomes 110000 wide and 85000 high.
            const PaperSize ps = paperSize(p.paperCode);
            p.paperWidth = (p.landscape ? ps.length : ps.width) * 10000;
            p.paperHeight = (p.landscape ? ps.width : ps.length) * 10000;
            break;
        }
        case objtype::Band: {
            RawBand rb;
            Band& b = rb.band;
            const int code = r.integer("objcode");
            // The range is checked before the cast below, so kind always holds one of the named
            // values.
            if (code < 0 || code > 8) {
                def.warnings << QStringLiteral("Row %1: band code %2 is unknown; the band is left out.").arg(recno).arg(code);
                break;
            }
            b.kind = BandKind(code);
            b.row = recno;
            b.height = r.measure("height");
            rb.storedHeight = b.height;
            b.onEntry = r.text("tag");
            b.onExit = r.text("tag2");
            checkExpression(b.onEntry, recno, "on-entry expression");
            checkExpression(b.onExit, recno, "on-exit expression");
            b.startOnNewPage = r.flag("pagebreak");
            if (b.kind == BandKind::GroupHeader || b.kind == BandKind::GroupFooter) {
                b.groupExpr = r.text("expr").trimmed();
                // A footer may lack the expression, a header may not. The test is needed here
                // because checkExpression accepts blank text.
                if (b.kind == BandKind::GroupHeader && b.groupExpr.isEmpty())
                    fail(QStringLiteral("Row %1 of the report definition: a group header without a group expression.").arg(recno));
                checkExpression(b.groupExpr, recno, "group expression");
                b.startInNewColumn = r.flag("colbreak");
                b.reprintHeader = r.flag("norepeat");
                b.resetPage = r.flag("resetpage");
                // In a group row the width column holds the least room that must be left on the
                // page, not a width.
                b.newPageWhenLessThan = r.measure("width");
            }
            if (b.kind == BandKind::Summary) {
                b.withPageHeader = r.flag("ejectbefor");
                b.withPageFooter = r.flag("ejectafter");
            }
            bands << rb;
            break;
        }
        case objtype::Text:
        case objtype::Field:
        case objtype::Line:
        case objtype::Box:
        case objtype::Picture: {
            ReportObject o;
            o.type = type;
            o.row = recno;
            o.left = r.measure("hpos");
            o.width = r.measure("width");
            o.height = r.measure("height");
            o.stretch = r.flag("stretch");
            // Float takes precedence over bottom when both are set; with neither, the object is
            // fixed to the top.
            o.floatMode = r.flag("float") ? 0 : r.flag("bottom") ? 2 : 1;
            o.foreColor = colour(r, "penred", "pengreen", "penblue");
            o.backColor = colour(r, "fillred", "fillgreen", "fillblue");
            o.transparent = r.integer("mode") != 2;
            o.removeLineIfBlank = r.flag("norepeat");
            o.printRepeats = !r.flag("supvalchng");
            o.printInFirstWholeBand = r.integer("suprpcol") == 3;
            o.printOnNewPage = r.flag("supovflow");
            o.printWhen = r.text("supexpr").trimmed();
            // Group codes start at 6 as in Reset::fromCode: 7 gives group 2, and 5 or less gives 0
            // for none.
            o.printOnGroupChange = std::max(r.integer("supgroup") - 5, 0);
            checkExpression(o.printWhen, recno, "print-when expression");
            if (type == objtype::Text || type == objtype::Field) {
                o.font = fontOf(r);
                o.picture = unquote(r.text("picture"));
                const int offset = r.integer("offset");
                o.align = offset == 1 ? 1 : offset == 2 ? 2 : 0;
                // A text object's expr is literal text, so it is unquoted and not parsed; a
                // field's is checked as an expression and must not be blank.
                if (type == objtype::Text) {
                    o.expr = unquote(r.text("expr"));
                    if (o.picture.startsWith(QLatin1String("@I")))
                        o.align = 2;
                    else if (o.picture.startsWith(QLatin1String("@J")))
                        o.align = 1;
                    o.picture.clear();
                } else {
                    o.expr = r.text("expr").trimmed();
                    if (o.expr.isEmpty())
                        fail(QStringLiteral("Row %1 of the report definition: a field without an expression.").arg(recno));
                    checkExpression(o.expr, recno, "field expression");
                    o.calc = calcOf(r.integer("totaltype"));
                    o.reset = Reset::fromCode(r.integer("resettotal"));
                }
            } else if (type == objtype::Line || type == objtype::Box) {
                o.penSize = std::clamp(r.integer("pensize"), 0, 6);
                o.penPattern = r.integer("penpat");
                // The offset column has two readings: for a line, 0 means vertical; for a box it
                // is the curvature. Both members are filled, and the object's type tells which one
                // counts.
                o.vertical = r.integer("offset") == 0;
                o.curvature = std::clamp(r.integer("offset"), 0, 99);
                o.stretchToTallest = r.flag("stretchtop");
                if (type == objtype::Line && o.foreColor < 0)
                    o.foreColor = -1;
            } else {
                // Offset 0 takes the file name from picture; any other value takes the field from
                // name.
                o.imageFromFile = r.integer("offset") == 0;
                o.imageSource = o.imageFromFile ? unquote(r.text("picture")) : r.trimmed("name");
                o.imageStretch = std::clamp(r.integer("general"), 0, 2);
                o.imageCentre = r.flag("double");
            }
            // The object waits here until the bands are complete, as its band's row may come
            // later. Both lists must grow together, because they are matched by index.
            objects << o;
            objectVpos << r.measure("vpos");
            break;
        }
        case objtype::Variable: {
            Variable v;
            v.name = r.trimmed("name");
            v.value = r.text("expr").trimmed();
            v.initial = r.text("tag").trimmed();
            v.calc = calcOf(r.integer("totaltype"));
            v.reset = Reset::fromCode(r.integer("resettotal"));
            if (v.name.isEmpty())
                fail(QStringLiteral("Row %1 of the report definition: a variable without a name.").arg(recno));
            // Both expressions of a variable may be blank; only its name is required.
            checkExpression(v.value, recno, "variable value");
            checkExpression(v.initial, recno, "variable initial value");
            def.variables << v;
            break;
        }
        // Known rows with nothing to draw, skipped without the warning that unknown types get.
        case objtype::DataEnvironment:
        case 23:
        case 26:
            break;
        default:
            def.warnings << QStringLiteral("Row %1: object type %2 is unknown; the row is left out.").arg(recno).arg(type);
            break;
        }
    }
    // Tested after the loop because the header may be at any row that is not deleted and has the
    // right platform.
    if (!header)
        fail(QStringLiteral("%1 is not a report definition: it has no header row.").arg(path));

    // Bands are stacked in code order (equal codes as read), each followed by
    // the separator; an object belongs to the band whose area holds its top,
    // so an object on a band's first line (exactly at the end of the band
    // before) is that band's.
    std::stable_sort(bands.begin(), bands.end(), [](const RawBand& a, const RawBand& b) {
        return int(a.band.kind) < int(b.band.kind);
    });
    QList<double> ends;
    double end = 0;
    for (const RawBand& rb : bands) {
        // A title 10000 high and a detail band 5000 high end at 12083.333 and 19166.666.
        end += rb.storedHeight + bandSeparator;
        ends << end;
    }
    for (qsizetype i = 0; i < objects.size(); ++i) {
        const double vpos = objectVpos[i];
        qsizetype bi = 0;
        // The 0.01 absorbs the rounding of positions stored with few decimals. With the ends
        // above, an object at 12083.33 still goes to the detail band, while one at 11000, in the
        // separator, stays with the title.
        while (bi < ends.size() && ends[bi] <= vpos + 0.01)
            ++bi;
        if (bi == ends.size()) {
            def.warnings << QStringLiteral("Row %1: the object lies below the last band; it is left out.").arg(objects[i].row);
            continue;
        }
        ReportObject o = objects[i];
        const double bandTop = bi == 0 ? 0 : ends[bi - 1];
        // An object accepted through the tolerance can lie just above its band's top, so the
        // difference is kept from going below 0. An object at 13000 in the example gets 916.667.
        o.top = std::max(vpos - bandTop, 0.0);
        bands[bi].band.objects << o;
    }

    // Number the groups: headers outermost first, footers innermost first.
    int headers = 0;
    // The sort has put the headers in row order, so the first one read is group 1, the outermost.
    for (RawBand& rb : bands)
        if (rb.band.kind == BandKind::GroupHeader)
            rb.band.group = ++headers;
    // With two headers the footers get 2, then 1; a third gets 0, which marks it as having no
    // header.
    int footer = headers;
    QHash<int, QString> groupExpr;
    for (RawBand& rb : bands) {
        if (rb.band.kind == BandKind::GroupHeader)
            groupExpr[rb.band.group] = rb.band.groupExpr;
        else if (rb.band.kind == BandKind::GroupFooter)
            rb.band.group = std::max(footer--, 0);
    }

    // Depends on the header row's paper size, orientation and whole-page flag: letter in portrait
    // leaves 110000 - 2 * 2500 = 105000.
    const double bodyHeight = def.page.bodyHeight();
    for (RawBand& rb : bands) {
        Band& b = rb.band;
        // Such a footer is dropped together with its objects, before its height is checked. Its
        // area still counted in the stacking above, so the objects of later bands keep their
        // places.
        if (b.kind == BandKind::GroupFooter && b.group == 0) {
            def.warnings << QStringLiteral("Row %1: a group footer without a group header is left out.").arg(b.row);
            continue;
        }
        // Objects with equal top and left keep the order of their rows, as the sort is stable.
        std::stable_sort(b.objects.begin(), b.objects.end(), [](const ReportObject& x, const ReportObject& y) {
            return x.top != y.top ? x.top < y.top : x.left < y.left;
        });
        if (b.height > bodyHeight)
            fail(QStringLiteral("Row %1 of the report definition: the band is %2 inches high and the page has room for %3.")
                     .arg(b.row).arg(b.height / 10000, 0, 'f', 2).arg(bodyHeight / 10000, 0, 'f', 2));
        def.bands << b;
    }
    return def;
}

// The names must agree with those readDefinition asks for, so a rename has to be made in both
// places. Some columns, such as timestamp and ruler, are written here but not read there.
QList<FieldDef> definitionColumns()
{
    const auto num = [](const char* n, int w, int d = 0) { return FieldDef(QLatin1String(n), 'N', w, d); };
    const auto log = [](const char* n) { return FieldDef(QLatin1String(n), 'L', 1); };
    const auto memo = [](const char* n) { return FieldDef(QLatin1String(n), 'M', 4); };
    return {
        FieldDef(QStringLiteral("PLATFORM"), 'C', 8), FieldDef(QStringLiteral("UNIQUEID"), 'C', 10),
        num("timestamp", 10), num("objtype", 2), num("objcode", 3), memo("name"), memo("expr"),
        num("vpos", 12, 3), num("hpos", 12, 3), num("width", 12, 3), num("height", 12, 3),
        num("pensize", 5), num("penpat", 5), num("penred", 5), num("pengreen", 5), num("penblue", 5),
        num("fillred", 5), num("fillgreen", 5), num("fillblue", 5), memo("fontface"), num("fontstyle", 3),
        num("fontsize", 3), num("mode", 3), num("ruler", 1), num("rulerlines", 1), log("grid"),
        num("gridv", 2), num("gridh", 2), log("float"), log("stretch"), log("stretchtop"), log("top"),
        log("bottom"), num("suptype", 1), num("suprestore", 1), log("norepeat"), num("resetrpt", 2),
        log("pagebreak"), log("colbreak"), log("resetpage"), num("general", 3), num("spacing", 3),
        log("double"), log("swapheader"), log("swapfooter"), log("ejectbefor"), log("ejectafter"),
        log("plain"), log("summary"), log("addalias"), num("offset", 3), num("topmargin", 3),
        num("botmargin", 3), num("totaltype", 2), num("resettotal", 2), num("resoid", 3), log("curpos"),
        log("supalways"), log("supovflow"), num("suprpcol", 1), num("supgroup", 2), log("supvalchng"),
        memo("supexpr"), memo("user"), memo("comment"), memo("tag"), memo("tag2"), memo("picture"),
        memo("order"), log("unique"), log("environ"), FieldDef(QStringLiteral("BOXCHAR"), 'C', 1),
        FieldDef(QStringLiteral("FILLCHAR"), 'C', 1),
    };
}

// The new table has no header row, so readDefinition refuses it until one is added.
void createDefinitionTable(const QString& path)
{
    Table::create(path, definitionColumns());
}

} // namespace xb::report
