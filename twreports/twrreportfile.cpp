/*
 * Holds the layout of a report and turns it into rows of a report definition table, and back. Save
 * writes a header row, then the bands in printing order with their objects, then variables and the
 * data environment, converting report units (characters, inches or centimetres) to 1/10000 inch.
 * Load reads the rows in two passes and divides by the same factors. Both depend on the factors
 * from SetVHFactors, which must be current before anything is converted. While saving, m_nBand,
 * m_nHeight and m_nRepWidth carry the running position from band to band, and m_lastRow hands the
 * last converted row back to insertBand.
 */
#include "twreports/twrreportfile.h"

#include "platform/report/definition.h"
#include "platform/report/fonts.h"
#include "platform/report/printers.h"
#include "platform/runtime/error.h"
#include "twcommon/twvaluetext.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImage>
#include <QPageSize>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>

using xb::Value;

namespace {

constexpr double pixel = 104.166;       // 1/10000 inch per screen pixel
constexpr double separator = 2083.333;  // after every band
// One centimetre in 1/10000 inch: 10000 / 2.54. It is the factor for unit M.
constexpr double cmFactor = 3937.007874015748;

// The query sits in a function-local static, so it is built on first use and shared by every
// report file in the process.
std::function<TWReportFile::PrinterPaper()>& printerQuery()
{
    static std::function<TWReportFile::PrinterPaper()> query;
    return query;
}

// The font an object names (its own when it has a face and a size above 0),
// else the file's.
xb::report::FontSpec fontOf(QObject* object, const TWReportFile* file)
{
    xb::report::FontSpec spec;
    spec.face = file->cFontName().toString();
    spec.size = file->nFontSize().toDouble();
    // The file is skipped as an object because its own font already filled the spec. Face and size
    // are taken together or not at all: an object with a face but size 0 gets both from the file.
    if (object && object != file && xb::hasProperty(object, u"cFontName") && xb::hasProperty(object, u"nFontSize")) {
        const Value face = xb::getProperty(object, u"cFontName");
        const Value size = xb::getProperty(object, u"nFontSize");
        if (face.isText() && !face.toString().trimmed().isEmpty() && size.isNumeric() && size.toDouble() > 0) {
            spec.face = face.toString();
            spec.size = size.toDouble();
        }
    }
    return spec;
}

// Removes the first and last character of a text that opens with a single or double quote. The
// size test returns a lone quote character as it is.
QString unquoted(const QString& s)
{
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\''))
        return s.mid(1, s.size() - 2);
    return s;
}

} // namespace

TWReportFile::TWReportFile(QObject* parent) : TWCustom(parent) { }

TWReportFile::~TWReportFile() = default;

// Replaces the printer lookup for all report files. An empty function brings the lookup in
// printerPaper back.
void TWReportFile::setPrinterQuery(std::function<PrinterPaper()> query)
{
    printerQuery() = std::move(query);
}

// Sizes are in tenths of a millimetre, so a sheet 210 mm wide gives 2100. Without a printer the
// default PrinterPaper comes back, and callers test code or length for above 0 before they use it.
TWReportFile::PrinterPaper TWReportFile::printerPaper()
{
    if (printerQuery())
        return printerQuery()();
    PrinterPaper p;
    // The program's printer: the one chosen in Print setup, else the default.
    const QPrinterInfo info = xb::report::currentPrinterInfo();
    if (info.isNull())
        return p;
    const QPageSize size = info.defaultPageSize();
    p.code = size.windowsId();
    const QSizeF mm = size.size(QPageSize::Millimeter);
    p.width = mm.width() * 10;
    p.length = mm.height() * 10;
    return p;
}

// Makes the three bands that exist from the start. Title and summary are made on demand by
// GetReportBand, and the column bands by setNColumns. The paper size follows the printer only when
// the printer reports a code above 0.
void TWReportFile::Init()
{
    auto band = [this](const QString& name) {
        xb::Ref<TWReportBand> b = xb::create<TWReportBand>();
        b->Init(name, this);
        return b;
    };
    m_oPageHeaderBand = band(QStringLiteral("Page Header"));
    m_oDetailBand = band(QStringLiteral("Detail"));
    m_oPageFooterBand = band(QStringLiteral("Page Footer"));
    m_oDE = xb::create<TWReportDE>();
    m_groups.clear();
    m_variables.clear();
    SetVHFactors();
    const PrinterPaper p = printerPaper();
    if (p.code > 0)
        m_nPaperSize = Value(p.code);
}

// Calls Release on each object before dropping the reference to it, and the base class goes last.
// References and lists are left empty, so a second pass finds nothing here to release.
void TWReportFile::ReleaseMembers()
{
    for (xb::Ref<TWReportBand>* b : {&m_oTitleBand, &m_oPageHeaderBand, &m_oColumnHeaderBand, &m_oColumnFooterBand,
                                     &m_oDetailBand, &m_oPageFooterBand, &m_oSummaryBand}) {
        if (*b)
            (*b)->Release();
        b->reset();
    }
    for (auto& [header, footer] : m_groups) {
        header->Release();
        footer->Release();
    }
    m_groups.clear();
    for (auto& v : m_variables)
        v->Release();
    m_variables.clear();
    if (m_oDE)
        m_oDE->Release();
    m_oDE.reset();
    TWCustom::ReleaseMembers();
}

// ---- rules ------------------------------------------------------------------

void TWReportFile::setCReportFile(const Value& v)
{
    if (twreports::acceptText(this, v, "cReportFile", true))
        m_cReportFile = v.toString();
}

// In character units the factors are measured from the file's font, so a new face or size must be
// followed by SetVHFactors.
void TWReportFile::setCFontName(const Value& v)
{
    if (!twreports::acceptText(this, v, "cFontName", true))
        return;
    m_cFontName = v.toString();
    SetVHFactors();
}

void TWReportFile::setNFontSize(const Value& v)
{
    if (!acceptNumber(v, 0, 99, "nFontSize"))
        return;
    m_nFontSize = v.toDouble();
    SetVHFactors();
}

void TWReportFile::setCUnits(const Value& v)
{
    const QString letter = twreports::acceptLetter(this, v, QStringLiteral("CIM"), "cUnits");
    if (letter.isEmpty())
        return;
    m_cUnits = letter;
    SetVHFactors();
}

// The sign chooses the unit: a positive margin is in report units, a negative one is a length in
// 1/10000 inch, so -5000 is half an inch whatever cUnits says. The limits are therefore open on
// both sides. Column spacing and m_nWidth follow the same convention.
void TWReportFile::setNLeftMargin(const Value& v)
{
    if (!acceptNumber(v, -1e300, 1e300, "nLeftMargin"))
        return;
    m_nLeftMargin = v.toDouble();
    SetColumnWidth();
}

void TWReportFile::setNColumnSpacing(const Value& v)
{
    if (!acceptNumber(v, -1e300, 1e300, "nColumnSpacing"))
        return;
    m_nColumnSpacing = v.toDouble();
    SetColumnWidth();
}

void TWReportFile::setNColumns(const Value& v)
{
    if (!acceptNumber(v, 1, 5, "nColumns"))
        return;
    m_nColumns = int(v.toDouble());
    // The column bands exist only while there is more than one column. Going from 2 to 3 columns
    // keeps the present bands and their objects, while going back to 1 releases them.
    if (m_nColumns > 1 && !m_oColumnHeaderBand) {
        m_oColumnHeaderBand = xb::create<TWReportBand>();
        m_oColumnHeaderBand->Init(QStringLiteral("Column Header"), this);
        m_oColumnFooterBand = xb::create<TWReportBand>();
        m_oColumnFooterBand->Init(QStringLiteral("Column Footer"), this);
    } else if (m_nColumns == 1 && m_oColumnHeaderBand) {
        m_oColumnHeaderBand->Release();
        m_oColumnFooterBand->Release();
        m_oColumnHeaderBand.reset();
        m_oColumnFooterBand.reset();
    }
    SetColumnWidth();
}

void TWReportFile::setLWholePage(const Value& v)
{
    if (!acceptLogical(v, "lWholePage"))
        return;
    const bool flag = v.toBool();
    // Each real change moves the margin, so setting the same value again must leave here or the
    // margin would drift.
    if (flag == m_lWholePage)
        return;
    m_lWholePage = flag;
    // Half an inch in the current unit. The margin moves by half of that: in inches, a margin of 1
    // becomes 1.25 when the flag goes on and returns to 1 when it goes off. setNLeftMargin also
    // recomputes the column width, for which m_lWholePage must already hold its new value.
    const double a = m_cUnits == u"I" ? 0.5 : m_cUnits == u"M" ? 1.270 : (m_nHFactor > 0 ? 5000 / m_nHFactor : 0);
    setNLeftMargin(Value(m_nLeftMargin + (flag ? a / 2 : -a / 2)));
}

// 0 leaves the choice to Save, which turns the page when the report is wider than the paper; 1 is
// portrait and 2 is landscape.
void TWReportFile::setNOrientation(const Value& v)
{
    if (acceptNumber(v, 0, 2, "nOrientation"))
        m_nOrientation = int(v.toDouble());
}

void TWReportFile::setLLandscape(const Value& v)
{
    if (!acceptLogical(v, "lLandscape"))
        return;
    m_lLandscape = v.toBool();
    // Setting the flag either way gives 1 or 2, so it ends the automatic choice that 0 stands for.
    m_nOrientation = m_lLandscape ? 2 : 1;
}

// ---- measures ---------------------------------------------------------------

double TWReportFile::fontFactor(QObject* object, bool vertical)
{
    // Gives the size of one character cell in 1/10000 inch: the line height when vertical, else a
    // width based on the letter N.
    const xb::report::FontSpec spec = fontOf(object, this);
    if (vertical) {
        // A line: character height and external leading in screen pixels, and two more.
        static QImage screen = [] {
            // The image is fixed at 96 dpi to agree with the pixel constant, so the line height
            // does not follow the resolution of the user's screen.
            QImage i(1, 1, QImage::Format_ARGB32);
            xb::report::setImageDpi(i, 96);
            return i;
        }();
        const QFontMetrics fm(xb::report::makeFont(spec), &screen);
        // A font 15 pixels high with no leading gives 17 pixels, or about 1771. Negative leading
        // counts as 0.
        return (fm.height() + std::max(fm.leading(), 0) + 2) * pixel;
    }
    return xb::report::measureFor(spec)->width(QStringLiteral("N")) / 1.044;
}

double TWReportFile::GetVFactor(QObject* toObject)
{
    return fontFactor(toObject, true);
}

double TWReportFile::GetHFactor(QObject* toObject)
{
    return fontFactor(toObject, false);
}

// Takes a number of characters in the object's font and returns inches: 10 characters at a factor
// of 800 give 0.8. In character units the number is returned unchanged.
double TWReportFile::GetHValue(double tnValue, QObject* toObject)
{
    return m_cUnits == u"C" ? tnValue : tnValue * GetHFactor(toObject) / 10000;
}

double TWReportFile::GetVValue(double tnValue, QObject* toObject)
{
    return m_cUnits == u"C" ? tnValue : tnValue * GetVFactor(toObject) / 10000;
}

// The factors say how many 1/10000 inch one report unit is. Inches and centimetres use constants;
// characters use the file's font. The setters for font and unit call this, and so do Save and Load
// before they convert.
void TWReportFile::SetVHFactors()
{
    if (m_cUnits == u"I") {
        m_nVFactor = m_nHFactor = 10000;
    } else if (m_cUnits == u"M") {
        m_nVFactor = m_nHFactor = cmFactor;
    } else {
        m_nVFactor = GetVFactor(this);
        m_nHFactor = GetHFactor(this);
    }
}

// Returns the usable width in 1/10000 inch, or the usable length when tlLandscape is set. Codes 1
// to 41 come from the paper table, and a paper size that is not a number is looked up as code 1.
// Other codes ask the printer, with 8.5 by 11 inches as the fallback. Unless the whole page is
// used, half an inch is taken off: the fallback gives 80000 upright and 105000 across.
double TWReportFile::GetPaperWidth(bool tlLandscape)
{
    double width = 8.5, length = 11;
    const int code = m_nPaperSize.isNumeric() ? int(m_nPaperSize.toDouble()) : 1;
    if (!m_nPaperSize.isNumeric() || (code >= 1 && code <= 41)) {
        const xb::report::PaperSize p = xb::report::paperSize(code);
        width = p.width;
        length = p.length;
    } else {
        const PrinterPaper printer = printerPaper();
        if (printer.length > 0) {
            // Tenths of a millimetre to inches: 2100 / 254 is about 8.27.
            width = printer.width / 254;
            length = printer.length / 254;
        }
    }
    if (!m_lWholePage) {
        width -= 0.5;
        length -= 0.5;
    }
    return (tlLandscape ? length : width) * 10000;
}

void TWReportFile::SetColumnWidth()
{
    if (m_nColumns > 1) {
        m_lSetHeaderWidth = true;
        const double s = m_nColumnSpacing < 0 ? -m_nColumnSpacing : m_nColumnSpacing * m_nHFactor;
        const double m = m_nLeftMargin < 0 ? -m_nLeftMargin : m_nLeftMargin * m_nHFactor;
        // The result is stored negative to mark it as 1/10000 inch. With 80000 usable, two
        // columns, spacing 5000 and margin 5000, each column gets (80000 - 5000 - 5000) / 2 =
        // 35000, kept as -35000. Orientation 0 is measured as portrait here.
        m_nWidth = -(GetPaperWidth(m_nOrientation == 2) - s * (m_nColumns - 1) - m) / m_nColumns;
    } else {
        m_lSetHeaderWidth = false;
    }
}

// Returns raw bytes in base 256, lowest first, not hex digits: 8192 becomes the two bytes 0 and
// 32. Sign and fraction are dropped, and 0 gives an empty array.
QByteArray TWReportFile::DecimalToHex(double tnDecimal)
{
    QByteArray out;
    qint64 n = qint64(std::floor(std::fabs(tnDecimal)));
    while (n != 0) {
        out.append(char(n % 256));
        n /= 256;
    }
    return out;
}

// ---- bands --------------------------------------------------------------------

Value TWReportFile::GetReportBand(const QString& tcBand, const Value& tnNumber)
{
    // Band names are matched without regard to case or outer blanks. An unknown name asserts and
    // returns null.
    const QString name = tcBand.trimmed().toLower();
    auto make = [this](xb::Ref<TWReportBand>& b, const QString& bandName) {
        b = xb::create<TWReportBand>();
        b->Init(bandName, this);
    };
    if (name == QLatin1String("page header"))
        return m_oPageHeaderBand;
    if (name == QLatin1String("page footer"))
        return m_oPageFooterBand;
    if (name == QLatin1String("detail"))
        return m_oDetailBand;
    if (name == QLatin1String("title")) {
        // The title band is made at the first request, and only while its flag is on. With the
        // flag off and no band made earlier the answer is null, so callers must test it. Summary
        // works the same way.
        if (m_lTitleBand && !m_oTitleBand)
            make(m_oTitleBand, QStringLiteral("Title"));
        return m_oTitleBand ? Value(m_oTitleBand) : Value::null();
    }
    if (name == QLatin1String("summary")) {
        if (m_lSummaryBand && !m_oSummaryBand)
            make(m_oSummaryBand, QStringLiteral("Summary"));
        return m_oSummaryBand ? Value(m_oSummaryBand) : Value::null();
    }
    if (name == QLatin1String("group header") || name == QLatin1String("group footer")) {
        // Groups are numbered from 1, in the order CreateGroupBand made them. The check stands
        // apart from the assertion so that a bad number returns null instead of indexing outside
        // the list.
        const bool valid = tnNumber.isNumeric() && tnNumber.toDouble() >= 1 && tnNumber.toDouble() <= m_groups.size();
        xb::devAssert(valid, "TWReportFile.GetReportBand: invalid tnNumber parameter");
        if (!valid)
            return Value::null();
        const auto& pair = m_groups[int(tnNumber.toDouble()) - 1];
        return name == QLatin1String("group header") ? Value(pair.first) : Value(pair.second);
    }
    if (name == QLatin1String("column header") || name == QLatin1String("column footer")) {
        xb::devAssert(m_nColumns > 1, "TWReportFile.GetReportBand: not a columnar report");
        const auto& b = name == QLatin1String("column header") ? m_oColumnHeaderBand : m_oColumnFooterBand;
        return b ? Value(b) : Value::null();
    }
    xb::devAssert(false, "TWReportFile.GetReportBand: invalid tcBand parameter");
    return Value::null();
}

// Header and footer are stored as one pair, so a group number finds both. Creation order is
// nesting order, the first group being the outermost.
void TWReportFile::CreateGroupBand()
{
    xb::Ref<TWReportGroup> header = xb::create<TWReportGroup>();
    header->Init(QStringLiteral("Group Header"), this);
    xb::Ref<TWReportGroup> footer = xb::create<TWReportGroup>();
    footer->Init(QStringLiteral("Group Footer"), this);
    m_groups << std::make_pair(header, footer);
}

// The list keeps its own reference to the variable, and Save writes variables in creation order.
Value TWReportFile::CreateVariable()
{
    xb::Ref<TWReportVariable> v = xb::create<TWReportVariable>();
    m_variables << v;
    return v;
}

// ---- writing --------------------------------------------------------------------

TWReportRow TWReportFile::createReportRecord() const
{
    // Every row starts from this one. The platform value matters because loadRows skips rows that
    // carry another.
    TWReportRow row;
    row.set(QStringLiteral("platform"), QStringLiteral("WINDOWS"));
    return row;
}

// Appends a blank record and fills the fields whose names occur in the row. Names the table lacks
// are passed over, and numeric and logical fields stay blank when the value is of another type.
// All other fields receive text: a number is written with six decimals, so 1 becomes "1.000000",
// and other non-text values become empty.
void TWReportFile::appendRow(xb::Table& t, const TWReportRow& row, int* recno)
{
    const int n = t.appendBlank();
    QList<std::pair<int, Value>> values;
    for (auto it = row.values().begin(); it != row.values().end(); ++it) {
        const int i = t.fieldIndex(it.key());
        if (i < 0)
            continue;
        const char type = t.fields()[i].type;
        Value v = it.value();
        if (type == 'N' || type == 'F') {
            if (!v.isNumeric())
                continue;
            v = Value(v.toDouble());
        } else if (type == 'L') {
            if (!v.isLogical())
                continue;
        } else if (!v.isText()) {
            v = Value(v.isNumeric() ? QString::number(v.toDouble(), 'f', 6) : QString());
        }
        values << std::make_pair(i, v);
    }
    t.setValues(n, values);
    if (recno)
        *recno = n;
}

// Must be the first row of the table, because Save later writes the orientation and paper size
// into record 1. The geometry fields have special meanings here: vpos is the number of columns,
// hpos the left margin, height the column spacing and width the column width, or -1 for a single
// column. loadRows reads all of these but the width.
void TWReportFile::insertHeader(xb::Table& t)
{
    TWReportRow row = createReportRecord();
    row.set(QStringLiteral("objtype"), 1);
    row.set(QStringLiteral("objcode"), 53);
    row.set(QStringLiteral("vpos"), m_nColumns);
    row.set(QStringLiteral("hpos"), m_nLeftMargin < 0 ? -m_nLeftMargin : m_nLeftMargin * m_nHFactor);
    row.set(QStringLiteral("height"), m_nColumnSpacing < 0 ? -m_nColumnSpacing : m_nColumnSpacing * m_nHFactor);
    row.set(QStringLiteral("width"), !m_lSetHeaderWidth ? -1.0 : m_nWidth < 0 ? -m_nWidth : m_nWidth * m_nHFactor);
    row.set(QStringLiteral("fontface"), m_cFontName);
    row.set(QStringLiteral("fontsize"), m_nFontSize);
    row.set(QStringLiteral("top"), m_lWholePage);
    row.set(QStringLiteral("bottom"), m_lPrintColumns);
    row.set(QStringLiteral("ruler"), m_nRulerScale);
    row.set(QStringLiteral("rulerlines"), 1);
    row.set(QStringLiteral("grid"), true);
    row.set(QStringLiteral("gridv"), 5);
    row.set(QStringLiteral("gridh"), 5);
    row.set(QStringLiteral("addalias"), true);
    row.set(QStringLiteral("curpos"), true);
    // Two independent bits, stored as the raw bytes of their sum; with both on the sum is 73728.
    // With neither on, the field is left blank.
    const int flags = (m_lNoDataEnvironment ? 8192 : 0) + (m_lNoQuickReport ? 65536 : 0);
    if (flags != 0)
        row.set(QStringLiteral("order"), QString::fromLatin1(DecimalToHex(flags)));
    insertRecord(t, row, nullptr);
}

// Converts sizes and positions to 1/10000 inch and appends the row; returns
// the record number, or 0 when the row is only converted (recno < 0 asks).
int TWReportFile::insertRecord(xb::Table& t, TWReportRow row, const TWReportObject* object)
{
    // These row types carry no geometry to convert, so they are appended as they are, and
    // m_lastRow keeps its earlier content. For the other types, m_convertOnly decides whether the
    // row is appended or only converted.
    const int type = int(row.number(QStringLiteral("objtype")));
    if (type == 1 || type == 18 || type == 23 || type == 25 || type == 26) {
        int recno = 0;
        appendRow(t, row, &recno);
        return recno;
    }
    QObject* font = const_cast<TWReportObject*>(object);
    const bool chars = m_cUnits == u"C";
    // In character units an object's size is counted in its own font, while its position further
    // down uses the file's factors, so that all objects share one grid.
    const double v = object ? (chars ? GetVFactor(font) : m_nVFactor) : m_nVFactor;
    const double h = object ? (chars ? GetHFactor(font) : m_nHFactor) : m_nHFactor;
    const double height = row.number(QStringLiteral("height"));
    // A negative height is already in 1/10000 inch and only loses its sign; 0 stays 0. A positive
    // one becomes at least one pixel, which rounds to 104.
    const double convertedHeight = height <= 0 ? -height : std::round(std::max(height * v, pixel));
    row.set(QStringLiteral("height"), convertedHeight);
    const double width = row.number(QStringLiteral("width"));
    // The width of a band row is really a height, the space a group needs before it starts a new
    // page, hence the vertical factor. A width of 0 is raised to 104, which loadRows reads back as
    // none.
    if (type == 9) {
        row.set(QStringLiteral("width"), width < 0 ? -width : std::round(std::max(width * v, pixel)));
    } else {
        // A field gets 0.23 of a character more than its stated width; loadRows takes the same
        // amount off again.
        row.set(QStringLiteral("width"), width < 0 ? -width : (width + (type == 8 ? 0.23 : 0)) * h);
        row.set(QStringLiteral("hpos"), row.number(QStringLiteral("hpos")) * m_nHFactor);
        // Positions count from the top of the whole layout. In inches, 0.5 in the third band after
        // 5000 of band height gives 5000 + 5000 + 2 * 2083.333, about 14166.67.
        double vpos = row.number(QStringLiteral("vpos")) * m_nVFactor + m_nHeight + m_nBand * separator;
        // An object lower than one line of the file's font is moved down by half the difference,
        // so that it sits in the middle of the line.
        if (chars && object && object->autoCenter() && convertedHeight < m_nVFactor)
            vpos += (m_nVFactor - convertedHeight) / 2;
        row.set(QStringLiteral("vpos"), vpos);
    }
    m_lastRow = row;
    if (m_convertOnly)
        return 0;
    int recno = 0;
    appendRow(t, row, &recno);
    return recno;
}

// Writes the band's row first, then its objects, and moves the running position only at the end,
// because every object's vpos is computed from it. A null band is skipped and takes no room, so
// Save can pass bands that were never made.
void TWReportFile::insertBand(xb::Table& t, TWReportBand* band)
{
    if (!band)
        return;
    TWReportRow bandRow = createReportRecord();
    band->CreateRecord(bandRow, this);
    const int bandRecno = insertRecord(t, bandRow, nullptr);
    const double H = m_lastRow.number(QStringLiteral("height"));
    double maxH = H, maxW = m_nRepWidth;
    for (TWReportObject* o : band->GetReportObjects()) {
        TWReportRow row = createReportRecord();
        o->CreateRecord(row, this);
        // Whether the object fits can be judged only after conversion, so the row is converted
        // first without being appended.
        m_convertOnly = true;
        insertRecord(t, row, o);
        m_convertOnly = false;
        const TWReportRow converted = m_lastRow;
        // Taking off the start of the band turns the position in the layout back into a distance
        // from the band's top.
        const double bottom = converted.number(QStringLiteral("vpos")) - m_nHeight - m_nBand * separator +
                              converted.number(QStringLiteral("height"));
        if (m_lAdjustBandHeight)
            maxH = std::max(maxH, bottom);
        else if (bottom > maxH)
            continue; // the object reaches below its band: left out
        // The row is already converted, so it goes straight to appendRow; insertRecord would apply
        // the factors a second time.
        appendRow(t, converted);
        maxW = std::max(maxW, converted.number(QStringLiteral("hpos")) + converted.number(QStringLiteral("width")));
    }
    double bandHeight = H;
    if (m_lAdjustBandHeight && maxH > H) {
        bandHeight = maxH;
        // The band's row was written before its objects were measured, so its height is corrected
        // afterwards when an object needs more room.
        t.setValue(bandRecno, t.fieldIndex(u"height"), Value(maxH));
    }
    m_nBand += 1;
    m_nHeight += bandHeight;
    m_nRepWidth = maxW;
}

bool TWReportFile::Save()
{
    if (m_cReportFile.trimmed().isEmpty()) {
        xb::sendToErrorEvent(this,
                             xb::Error(xb::err::UserError, QString(),
                                       TWLocalizedText(QStringLiteral("ERR_NO_REPORT_FILE"),
                                                       QStringLiteral("No report file has been given."))),
                             QStringLiteral("Save"), 0);
        return false;
    }
    // The running position is left over from an earlier Save and must start at 0, or all bands
    // would be placed too low.
    m_nBand = m_nHeight = m_nRepWidth = 0;
    SetVHFactors();
    xb::TablePtr t;
    // The file is made and opened at once: a file that cannot be written fails now.
    if (!guard(QStringLiteral("Save"), 3, [&] {
            xb::report::createDefinitionTable(m_cReportFile);
            t = xb::Table::open(m_cReportFile, xb::OpenMode::Exclusive);
        }) || !t)
        return false;
    const bool written = guard(QStringLiteral("Save"), 4, [&] {
        insertHeader(*t);
        insertBand(*t, m_oTitleBand.get());
        insertBand(*t, m_oPageHeaderBand.get());
        if (m_nColumns > 1)
            insertBand(*t, m_oColumnHeaderBand.get());
        for (const auto& g : m_groups)
            insertBand(*t, g.first.get());
        insertBand(*t, m_oDetailBand.get());
        // Footers go out from the innermost group to the outermost, the reverse of the headers.
        // loadRows relies on this to pair them.
        for (qsizetype i = m_groups.size() - 1; i >= 0; --i)
            insertBand(*t, m_groups[i].second.get());
        if (m_nColumns > 1)
            insertBand(*t, m_oColumnFooterBand.get());
        insertBand(*t, m_oPageFooterBand.get());
        insertBand(*t, m_oSummaryBand.get());
        for (const auto& v : m_variables) {
            TWReportRow row = createReportRecord();
            v->CreateRecord(row, this);
            insertRecord(*t, row, nullptr);
        }
        // No trailer rows: the runner needs nothing between the variables and the data environment.
        if (m_oDE) {
            m_oDE->setLPrivateDataSession(Value(m_lPrivateDataSession));
            TWReportRow row = createReportRecord();
            m_oDE->CreateRecord(row, this);
            insertRecord(*t, row, nullptr);
        }
        QString expr;
        // The width of the report is known only after all bands are written, so this is decided
        // last and stored in the header row. With orientation 0, a report wider than the upright
        // page is turned.
        if (m_nOrientation == 2 || (m_nOrientation == 0 && m_nRepWidth > GetPaperWidth(false)))
            expr = QStringLiteral("ORIENTATION=1");
        if (!expr.isEmpty())
            expr += QStringLiteral("\r\n");
        // A landscape report on paper code 9 gets "ORIENTATION=1", a line break and "PAPERSIZE=9".
        // The orientation line is left out for portrait.
        expr += QStringLiteral("PAPERSIZE=") + (m_nPaperSize.isNumeric() ? QString::number(m_nPaperSize.toDouble())
                                                                         : m_nPaperSize.toString());
        t->setValue(1, t->fieldIndex(u"expr"), Value(expr));
        t->close();
    });
    // Still open here means that writing stopped before its own close, and the exclusive hold on
    // the file must be given up.
    if (t && t->isOpen())
        guard(QStringLiteral("Save"), 5, [&] { t->close(); });
    return written;
}

// ---- reading ----------------------------------------------------------------------

bool TWReportFile::Load(const Value& tcReportFile)
{
    // A blank or non-text argument falls back to cReportFile. A file named in the argument is read
    // without changing that property.
    const QString file = tcReportFile.isText() && !tcReportFile.toString().trimmed().isEmpty()
                             ? tcReportFile.toString()
                             : m_cReportFile;
    if (file.trimmed().isEmpty()) {
        xb::sendToErrorEvent(this,
                             xb::Error(xb::err::UserError, QString(),
                                       TWLocalizedText(QStringLiteral("ERR_NO_REPORT_FILE"),
                                                       QStringLiteral("No report file has been given."))),
                             QStringLiteral("Load"), 0);
        return false;
    }
    if (!QFileInfo(file).isFile()) {
        raise(QStringLiteral("Load"), xb::err::FileNotFound, file);
        return false;
    }
    SetVHFactors();
    xb::TablePtr t;
    if (!guard(QStringLiteral("Load"), 2, [&] { t = xb::Table::open(file, xb::OpenMode::Shared); }) || !t)
        return false;
    guard(QStringLiteral("Load"), 3, [&] { loadRows(*t); });
    t->close();
    return true;
}

void TWReportFile::loadRows(xb::Table& t)
{
    // A column the table lacks reads as an empty value, and the helpers below turn it into 0, an
    // empty text or false. Tables with fewer columns can thus be read with the same code.
    auto col = [&](int recno, const char* name) {
        const int i = t.fieldIndex(QString::fromLatin1(name));
        return i < 0 ? Value() : t.value(recno, i);
    };
    auto num = [&](int recno, const char* name) {
        const Value v = col(recno, name);
        return v.isNumeric() && std::isfinite(v.toDouble()) ? v.toDouble() : 0.0;
    };
    auto text = [&](int recno, const char* name) {
        const Value v = col(recno, name);
        return v.isText() ? v.toString() : QString();
    };
    auto flag = [&](int recno, const char* name) {
        const Value v = col(recno, name);
        return v.isLogical() && v.toBool();
    };
    // The code is the objcode, used also as the sort key. The stored height stays in 1/10000 inch,
    // because positions in the table are measured that way.
    struct ReadBand {
        TWReportBand* band;
        int code;
        double stored;
    };
    QList<ReadBand> bands;
    QList<double> ends;
    bool endsMade = false;
    int footersRead = 0;
    const QString letters = QStringLiteral("NCSALHDV");
    auto letter = [&](double code) {
        const int i = int(code);
        // Picks a letter by its position: 0 gives N, 2 gives S, and a code outside 0 to 7 gives N.
        return Value(i >= 0 && i < 8 ? letters.mid(i, 1) : QStringLiteral("N"));
    };
    // Bands first, then the objects: Save writes each band's objects after
    // its row, so every band's end must be known before any object is placed.
    for (int pass = 1; pass <= 2; ++pass)
    for (int r = 1; r <= t.recordCount(); ++r) {
        if (t.isDeleted(r) || text(r, "platform").trimmed().compare(QLatin1String("WINDOWS"), Qt::CaseInsensitive) != 0)
            continue;
        const int type = int(num(r, "objtype"));
        const bool bandRow = type == 1 || type == 9;
        if ((pass == 1) != bandRow)
            continue;
        const double height = num(r, "height"), width = num(r, "width"), hpos = num(r, "hpos");
        if (type == 1) {
            // The number of columns comes first, because the column bands must exist before their
            // rows are read.
            setNColumns(Value(num(r, "vpos")));
            setLWholePage(Value(flag(r, "top"))); // before the margin, which it would move
            // Stored lengths are in 1/10000 inch, so they are passed as negative values, which the
            // setters take as absolute whatever the unit.
            setNLeftMargin(Value(hpos > 0 ? -hpos : 0.0));
            setNColumnSpacing(Value(height > 0 ? -height : 0.0));
            setLPrintColumns(Value(flag(r, "bottom")));
            // Only the landscape mark is looked for. Without it the orientation becomes 0, the
            // automatic choice.
            setNOrientation(Value(text(r, "expr").contains(QLatin1String("ORIENTATION=1")) ? 2 : 0));
            if (!text(r, "fontface").trimmed().isEmpty())
                setCFontName(Value(text(r, "fontface").trimmed()));
            if (num(r, "fontsize") != 0)
                setNFontSize(Value(num(r, "fontsize")));
        } else if (type == 9) {
            const int code = int(num(r, "objcode"));
            TWReportBand* band = nullptr;
            switch (code) {
            case 0:
                // GetReportBand makes a title only while the flag is on, so the flag is set first.
                // A title already present is released, so that the row fills a fresh band.
                setLTitleBand(Value(true));
                if (m_oTitleBand)
                    m_oTitleBand->Release();
                m_oTitleBand.reset();
                band = qobject_cast<TWReportBand*>(GetReportBand(QStringLiteral("Title")).toObject());
                break;
            case 8:
                setLSummaryBand(Value(true));
                if (m_oSummaryBand)
                    m_oSummaryBand->Release();
                m_oSummaryBand.reset();
                band = qobject_cast<TWReportBand*>(GetReportBand(QStringLiteral("Summary")).toObject());
                break;
            case 1: band = m_oPageHeaderBand.get(); break;
            case 4: band = m_oDetailBand.get(); break;
            case 7: band = m_oPageFooterBand.get(); break;
            case 2: band = m_oColumnHeaderBand.get(); break;
            case 6: band = m_oColumnFooterBand.get(); break;
            case 3: {
                CreateGroupBand();
                TWReportGroup* g = m_groups.last().first.get();
                g->setCExpression(Value(text(r, "expr")));
                g->setLStartInNewColumn(Value(flag(r, "colbreak")));
                g->setLPrintOnEachPage(Value(flag(r, "norepeat")));
                g->setLResetPage(Value(flag(r, "resetpage")));
                // Save writes at least 104: a height at that floor stands for none.
                g->setNNewPageWhenLessThan(Value(width <= pixel + 0.5 || m_nVFactor <= 0 ? 0.0 : width / m_nVFactor));
                band = g;
                break;
            }
            case 5: {
                // Footers were written innermost first, so they are matched from the end: with
                // three groups they go to index 2, then 1, then 0. A footer beyond the number of
                // groups finds no band.
                const qsizetype n = m_groups.size() - 1 - footersRead++;
                if (n >= 0)
                    band = m_groups[n].second.get();
                break;
            }
            default:
                break;
            }
            if (band) {
                band->setCOnEntry(Value(text(r, "tag")));
                band->setCOnExit(Value(text(r, "tag2")));
                band->setLStartOnNewPage(Value(flag(r, "pagebreak")));
                band->setNHeight(Value(m_nVFactor > 0 ? height / m_nVFactor : 0.0));
            }
            // A row without a matching band is listed too, because its height still shifts
            // everything below it.
            bands << ReadBand{band, code, height};
        } else if (type == 5 || type == 8 || type == 6 || type == 7) {
            if (!endsMade) {
                endsMade = true;
                // The codes 0 to 8 rise in the same order in which Save writes the bands, from
                // title to summary. The sort must be stable, since group headers share code 3 and
                // group footers code 5, and their own order has to survive.
                std::stable_sort(bands.begin(), bands.end(), [](const ReadBand& a, const ReadBand& b) { return a.code < b.code; });
                double end = 0;
                for (const ReadBand& b : bands) {
                    // Adds up the areas as insertRecord did: heights of 5000 and 3000 give ends at
                    // about 7083.33 and 12166.67.
                    end += b.stored + separator;
                    ends << end;
                }
            }
            // The band whose area holds the object's top (an object on a band's
            // first line lies exactly at the end of the band before it).
            const double vpos = num(r, "vpos");
            qsizetype bi = 0;
            // The small tolerance absorbs rounding in the stored position. With a band ending at
            // 7083.333, a top stored as 7083.33 still belongs to the next band.
            while (bi < ends.size() && ends[bi] <= vpos + 0.01)
                ++bi;
            // Objects below the last band, or in an area that has no band, are passed over.
            if (bi >= ends.size() || !bands[bi].band)
                continue;
            TWReportBand* band = bands[bi].band;
            const double bandTop = bi == 0 ? 0 : ends[bi - 1];
            TWReportObject* o = nullptr;
            if (type == 5 || type == 8) {
                auto* f = qobject_cast<TWReportField*>(band->AddItem(type == 5 ? QStringLiteral("Text") : QStringLiteral("Field")).toObject());
                o = f;
                const QString picture = text(r, "picture");
                f->setCPicture(Value(picture.startsWith(u'"') || picture.startsWith(u'\'') ? unquoted(picture) : picture));
                if (type == 8) {
                    f->setCExpression(Value(text(r, "expr")));
                    f->setCDataType(Value(text(r, "fillchar")));
                } else {
                    // The text is stored in quotes, and the first and last characters are cut off.
                    // An empty expression must chop nothing, because chopped may not be asked for
                    // more than the length.
                    f->setCExpression(Value(text(r, "expr").mid(1).chopped(text(r, "expr").isEmpty() ? 0 : 1)));
                }
                f->setCTotalType(letter(num(r, "totaltype")));
                // Values above 5 are a group number plus 5, so 7 means group 2. Lower values mark
                // other resets, such as 2 for the page, and give group 0.
                f->setNResetOnGroup(Value(std::max(num(r, "resettotal") - 5, 0.0)));
                f->setLResetOnPage(Value(num(r, "resettotal") == 2));
                const int style = int(num(r, "fontstyle"));
                f->setLFontBold(Value(bool(style & 1)));
                f->setLFontItalic(Value(bool(style & 2)));
                f->setLFontUnderline(Value(bool(style & 4)));
                f->setCFontName(Value(text(r, "fontface")));
                f->setNFontSize(Value(num(r, "fontsize")));
                const int offset = int(num(r, "offset"));
                QString align = offset == 2 ? QStringLiteral("Center") : offset == 1 ? QStringLiteral("Right") : QStringLiteral("Left");
                // The picture of a text object overrides the offset. The raw value is tested, so
                // the pattern includes the opening quote that was removed for cPicture.
                if (type == 5 && picture.startsWith(QLatin1String("\"@I")))
                    align = QStringLiteral("Center");
                else if (type == 5 && picture.startsWith(QLatin1String("\"@J")))
                    align = QStringLiteral("Right");
                f->setCAlignment(Value(align));
                // Colours are packed as red + 256 * green + 65536 * blue, so 255, 128, 0 gives
                // 33023. A red of -1 stands for no colour of its own, and the other two parts are
                // then ignored.
                f->setNForeColor(Value(num(r, "penred") == -1 ? -1.0 : num(r, "penred") + 256 * num(r, "pengreen") + 65536 * num(r, "penblue")));
                f->setNBackColor(Value(num(r, "fillred") == -1 ? -1.0 : num(r, "fillred") + 256 * num(r, "fillgreen") + 65536 * num(r, "fillblue")));
                o->setCComment(Value(text(r, "comment")));
            } else {
                auto* s = qobject_cast<TWReportShape*>(band->AddItem(type == 7 ? QStringLiteral("Box") : QStringLiteral("Line")).toObject());
                o = s;
                if (auto* box = qobject_cast<TWReportBox*>(s)) {
                    box->setNCurvature(Value(num(r, "offset")));
                    box->setLStretchToTallest(Value(flag(r, "stretchtop")));
                } else if (auto* line = qobject_cast<TWReportLine*>(s)) {
                    line->setLVertical(Value(num(r, "offset") == 0));
                }
                s->setNPenSize(Value(num(r, "pensize")));
                s->setNPenPattern(Value(num(r, "penpat")));
                // Raises negative green and blue parts to 0. With all three stored as -1 the sum
                // stays -1, where plain packing would give -65793.
                auto part = [&](const char* c) { return std::max(num(r, c), 0.0); };
                s->setNForeColor(Value(num(r, "penred") + 256 * part("pengreen") + 65536 * part("penblue")));
                s->setNBackColor(Value(num(r, "fillred") + 256 * part("fillgreen") + 65536 * part("fillblue")));
            }
            // Sizes come back with the factors Save wrote them with (the object's
            // font in character units), so a saved layout reads back as it was.
            const bool chars = m_cUnits == u"C";
            const double v = chars ? GetVFactor(o) : m_nVFactor, h = chars ? GetHFactor(o) : m_nHFactor;
            double ly = std::max((vpos - bandTop) / m_nVFactor, 0.0);
            // Takes off the shift that insertRecord added to centre a low object in its line;
            // without this the object would move down at each load and save.
            if (chars && o->autoCenter() && height < m_nVFactor && height > 0)
                ly = std::max(ly - (m_nVFactor - height) / 2 / m_nVFactor, 0.0);
            o->setNVPosition(Value(ly));
            o->setNHPosition(Value(m_nHFactor > 0 ? hpos / m_nHFactor : 0.0));
            o->setNWidth(Value(h > 0 ? width / h - (type == 8 ? 0.23 : 0) : 0.0));
            o->setNHeight(Value(v > 0 ? height / v : 0.0));
            o->setLStretch(Value(flag(r, "stretch")));
            // The first flag that is set wins, in the order float, top, bottom. With none set, the
            // object keeps the nFloat it was made with.
            if (flag(r, "float"))
                o->setNFloat(Value(0));
            else if (flag(r, "top"))
                o->setNFloat(Value(1));
            else if (flag(r, "bottom"))
                o->setNFloat(Value(2));
            // The table's flag means the opposite, suppressing repeated values, so it is inverted.
            o->setLPrintRepeats(Value(!flag(r, "supvalchng")));
            o->setLPrintInFirstWholeBand(Value(num(r, "suprpcol") == 3));
            o->setLPrintOnNewPage(Value(flag(r, "supovflow")));
            o->setCPrintWhen(Value(text(r, "supexpr")));
            o->setNPrintOnGroupChange(Value(std::max(num(r, "supgroup") - 5, 0.0)));
            o->setLTransparent(Value(num(r, "mode") == 1));
            o->setLRemoveLineIfBlank(Value(flag(r, "norepeat")));
        } else if (type == 18) {
            // CreateVariable adds to the list in row order, which keeps the order that Save wrote.
            auto* var = qobject_cast<TWReportVariable*>(CreateVariable().toObject());
            var->setCName(Value(text(r, "name")));
            var->setCValue(Value(text(r, "expr")));
            var->setCInitialValue(Value(text(r, "tag")));
            var->setLReleaseAtEnd(Value(flag(r, "unique")));
            var->setCComment(Value(text(r, "comment")));
            var->setCTotalType(letter(num(r, "totaltype")));
            var->setNResetOnGroup(Value(std::max(num(r, "resettotal") - 5, 0.0)));
        }
    }
}

XB_REGISTER_CLASS(TWReportFile, "TWRepobj");
