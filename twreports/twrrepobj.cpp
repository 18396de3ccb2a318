/*
 * Turns the objects of a report layout into rows of the layout table. Each CreateRecord first lets
 * its base class fill the TWReportRow and then adds or overwrites columns, so the base call has to
 * stay in front. The checked property setters raise an error and keep the old value when a new one
 * does not fit, and CreateRecord writes the members without testing them again. A band creates its
 * objects in AddItem and passes its report on to them through Init, from which fields take their
 * font and the height of one line.
 */
#include "twreports/twrrepobj.h"

#include "platform/lang/format.h"
#include "platform/report/fonts.h"
#include "twreports/twrreportfile.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

using xb::Value;

namespace {

// The position of a letter is the code written to the totaltype column: N is 0, C is 1, S is 2 and
// so on to V, which is 7. The string also serves as the list of letters the setters accept, so its
// order must not change.
const QString totalLetters = QStringLiteral("NCSALHDV");

QString quoted(const QString& s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Looks at the first character only; callers use it to avoid putting a second pair of quotes
// around a text.
bool startsWithQuote(const QString& s)
{
    return s.startsWith(u'"') || s.startsWith(u'\'');
}

// A group takes precedence over the page: group 1 gives 6 and group 2 gives 7, whatever the page
// flag says. Without a group the result is 2 for the page and 1 otherwise.
int resetCode(int group, bool page)
{
    return group > 0 ? group + 5 : page ? 2 : 1;
}

void writeColour(TWReportRow& row, qint64 colour, const char* r, const char* g, const char* b)
{
    // This value has to be caught before the masks, which would turn it into 255 for all three
    // parts.
    if (colour == -1) {
        row.set(QLatin1String(r), -1);
        row.set(QLatin1String(g), -1);
        row.set(QLatin1String(b), -1);
        return;
    }
    // Red is in the lowest byte, then green, then blue: 16711680 gives 0, 0 and 255.
    row.set(QLatin1String(r), int(colour & 255));
    row.set(QLatin1String(g), int((colour & 65535) >> 8));
    row.set(QLatin1String(b), int((colour & 16777215) >> 16));
}

// Numbers are written with six decimals, so 2.5 becomes "2.500000"; text passes through unchanged.
QString textOf(const Value& v)
{
    if (v.isText())
        return v.toString();
    if (v.isNumeric())
        return QString::number(v.toDouble(), 'f', 6);
    return xb::valueText(v);
}

} // namespace

// Only the first character counts, in either case: "sum" gives 2. An unknown letter gives 0, the
// same code as N.
int TWReportTotalTypeCode(const QString& letter)
{
    const qsizetype i = totalLetters.indexOf(letter.left(1).toUpper());
    return i < 0 ? 0 : int(i);
}

// ---- TWReportRecord -------------------------------------------------------

namespace twreports {

// Both limits are allowed values. On failure the error has already been raised for the property,
// and the caller only has to leave its member alone.
bool acceptNumber(QObject* self, const Value& v, double low, double high, const char* property)
{
    const QString name = QString::fromLatin1(property);
    if (!v.isNumeric()) {
        xb::raiseError(self, name, errWrongType, name);
        return false;
    }
    const double d = v.toDouble();
    // Written as a negated range test so that a NaN, for which every comparison is false, is
    // refused too.
    if (!(d >= low && d <= high)) {
        xb::raiseError(self, name, errOutOfRange, name);
        return false;
    }
    return true;
}

bool acceptLogical(QObject* self, const Value& v, const char* property)
{
    if (v.isLogical())
        return true;
    xb::raiseError(self, QString::fromLatin1(property), errWrongType, QString::fromLatin1(property));
    return false;
}

// With nonEmpty set, a text of blanks is refused like an empty one. The check does not trim the
// caller's value, so surrounding blanks are stored with it.
bool acceptText(QObject* self, const Value& v, const char* property, bool nonEmpty)
{
    const QString name = QString::fromLatin1(property);
    if (!v.isText()) {
        xb::raiseError(self, name, errWrongType, name);
        return false;
    }
    if (nonEmpty && v.toString().trimmed().isEmpty()) {
        xb::raiseError(self, name, errOutOfRange, name);
        return false;
    }
    return true;
}

// Returns the first letter in upper case (" sum" gives "S"), or an empty string once an error has
// been raised, which is what the setters test for.
QString acceptLetter(QObject* self, const Value& v, const QString& letters, const char* property)
{
    if (!acceptText(self, v, property))
        return QString();
    const QString letter = v.toString().trimmed().left(1).toUpper();
    // The test for an empty letter is needed because contains finds an empty string in any text.
    if (letter.isEmpty() || !letters.contains(letter)) {
        xb::raiseError(self, QString::fromLatin1(property), errOutOfRange, QString::fromLatin1(property));
        return QString();
    }
    return letter;
}

} // namespace twreports

// The text only has to begin with one of the words, so "Centered" passes for "Center".
bool TWReportRecord::acceptWord(const Value& v, const QStringList& words, const char* property, Qt::CaseSensitivity cs)
{
    if (!acceptText(v, property))
        return false;
    const QString t = v.toString();
    for (const QString& w : words)
        if (t.startsWith(w, cs))
            return true;
    raise(QLatin1String(property), twreports::errOutOfRange, QLatin1String(property));
    return false;
}

void TWReportRecord::CreateRecord(TWReportRow& row, TWReportFile*) const
{
    row.set(QStringLiteral("objtype"), nObjectType());
    row.set(QStringLiteral("comment"), m_cComment);
    row.set(QStringLiteral("user"), m_cUser);
}

// ---- TWReportObject -------------------------------------------------------

void TWReportObject::setCAlignment(const Value& v)
{
    // The text is stored as the caller wrote it, so code that reads the alignment has to allow for
    // other case and for longer words.
    if (acceptWord(v, {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")}, "cAlignment",
                   Qt::CaseInsensitive))
        m_cAlignment = v.toString();
}

void TWReportObject::setLPrintRepeats(const Value& v)
{
    if (!acceptLogical(v, "lPrintRepeats"))
        return;
    m_lPrintRepeats = v.toBool();
    // Printing repeated values resets the three settings that go with suppressing them. Switching
    // it off again does not bring their earlier values back.
    if (m_lPrintRepeats) {
        m_lPrintInFirstWholeBand = true;
        m_nPrintOnGroupChange = 0;
        m_lPrintOnNewPage = false;
    }
}

void TWReportObject::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportRecord::CreateRecord(row, report);
    row.set(QStringLiteral("vpos"), m_nVPosition);
    row.set(QStringLiteral("hpos"), m_nHPosition);
    row.set(QStringLiteral("width"), m_nWidth);
    row.set(QStringLiteral("height"), m_nHeight);
    row.set(QStringLiteral("stretch"), m_lStretch);
    // One number is spread over three logical columns: 0 sets float, 1 sets top and 2 sets bottom,
    // so at most one of them is true.
    row.set(QStringLiteral("float"), m_nFloat == 0);
    row.set(QStringLiteral("top"), m_nFloat == 1);
    row.set(QStringLiteral("bottom"), m_nFloat == 2);
    writeColour(row, m_nForeColor, "penred", "pengreen", "penblue");
    writeColour(row, m_nBackColor, "fillred", "fillgreen", "fillblue");
    row.set(QStringLiteral("mode"), m_lTransparent ? 1 : 2);
    row.set(QStringLiteral("norepeat"), m_lRemoveLineIfBlank);
    row.set(QStringLiteral("tag2"), m_cToolTip);
    row.set(QStringLiteral("supalways"), m_lPrintRepeats);
    row.set(QStringLiteral("supvalchng"), !m_lPrintRepeats);
    row.set(QStringLiteral("suprpcol"), m_lPrintInFirstWholeBand ? 3 : 0);
    row.set(QStringLiteral("supovflow"), m_lPrintOnNewPage);
    row.set(QStringLiteral("supexpr"), m_cPrintWhen);
    // Groups are numbered from 6 here as in resetCode: group 2 is written as 7, and 0 stands for
    // no group.
    row.set(QStringLiteral("supgroup"), m_nPrintOnGroupChange > 0 ? m_nPrintOnGroupChange + 5 : 0);
}

// ---- TWReportField --------------------------------------------------------

void TWReportField::Init(TWReportFile* report)
{
    // While this flag is set, fontChanged only stores the value. The height is already one line of
    // the report's font and must not be compared with a font that is only half set.
    m_initialising = true;
    m_oReport = report;
    if (report) {
        m_nHeight = report->GetVValue(1, report);
        setCFontName(report->cFontName());
        setNFontSize(report->nFontSize());
    }
    m_initialising = false;
}

// Once the report pointer is cleared, fontChanged stores a font without measuring, so it no longer
// reaches for the report.
void TWReportField::ReleaseMembers()
{
    m_oReport = nullptr;
    TWReportObject::ReleaseMembers();
}

void TWReportField::setCExpression(const Value& v)
{
    if (!acceptText(v, "cExpression", true))
        return;
    m_cExpression = v.toString();
    // A field that has a name takes the new expression as its name; a field without one stays
    // unnamed.
    if (!m_cName.toString().isEmpty())
        m_cName = Value(m_cExpression);
}

void TWReportField::setCTotalType(const Value& v)
{
    const QString letter = twreports::acceptLetter(this, v, totalLetters, "cTotalType");
    if (!letter.isEmpty())
        m_cTotalType = letter;
}

// A new font keeps a field that was one line high one line high.
void TWReportField::fontChanged(const std::function<void()>& store)
{
    if (m_initialising || !m_oReport) {
        store();
        return;
    }
    // The old line height must be measured before store changes the font. The exact comparison
    // works because a one-line height comes from this same function; any other height is taken as
    // chosen by the caller and kept.
    const double before = m_oReport->GetVValue(1, this);
    store();
    if (m_nHeight == before)
        m_nHeight = m_oReport->GetVValue(1, this);
}

void TWReportField::setCFontName(const Value& v)
{
    if (acceptText(v, "cFontName", true))
        fontChanged([&] { m_cFontName = v.toString(); });
}

void TWReportField::setNFontSize(const Value& v)
{
    if (acceptNumber(v, 0, 99, "nFontSize"))
        fontChanged([&] { m_nFontSize = v.toDouble(); });
}

void TWReportField::setLFontBold(const Value& v)
{
    if (!acceptLogical(v, "lFontBold"))
        return;
    m_lFontBold = v.toBool();
    if (m_lFontBold) {
        if (!m_cFontStyle.contains(u'B'))
            m_cFontStyle.prepend(u'B');
    } else {
        m_cFontStyle.remove(u'B');
    }
}

void TWReportField::setLFontItalic(const Value& v)
{
    if (!acceptLogical(v, "lFontItalic"))
        return;
    m_lFontItalic = v.toBool();
    if (m_lFontItalic) {
        if (!m_cFontStyle.contains(u'I'))
            m_cFontStyle.append(u'I');
    } else {
        m_cFontStyle.remove(u'I');
    }
}

void TWReportField::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportObject::CreateRecord(row, report);
    row.set(QStringLiteral("objcode"), 0);
    row.set(QStringLiteral("expr"), m_cExpression);
    row.set(QStringLiteral("name"), m_cCaption);
    // A picture that already begins with a quote is written as it is; 999 becomes "999" with its
    // quotes, and an empty picture stays empty instead of turning into a pair of quotes.
    row.set(QStringLiteral("picture"),
            m_cPicture.isEmpty() ? QString() : startsWithQuote(m_cPicture) ? m_cPicture : quoted(m_cPicture));
    row.set(QStringLiteral("fillchar"), m_cDataType);
    row.set(QStringLiteral("totaltype"), TWReportTotalTypeCode(m_cTotalType));
    row.set(QStringLiteral("resettotal"), resetCode(m_nResetOnGroup, m_lResetOnPage));
    // The styles add up as bits: bold with underline gives 5.
    row.set(QStringLiteral("fontstyle"), (m_lFontBold ? 1 : 0) + (m_lFontItalic ? 2 : 0) + (m_lFontUnderline ? 4 : 0));
    row.set(QStringLiteral("fontface"), m_cFontName);
    row.set(QStringLiteral("fontsize"), m_nFontSize);
    const QString a = m_cAlignment.trimmed();
    // Alignment codes are 2 for centre, 1 for right and 0 for anything else. TWReportText reads
    // this column back to choose its picture.
    row.set(QStringLiteral("offset"), a.startsWith(QLatin1String("Center"), Qt::CaseInsensitive)  ? 2
                                      : a.startsWith(QLatin1String("Right"), Qt::CaseInsensitive) ? 1
                                                                                                   : 0);
    row.set(QStringLiteral("rulerlines"), m_nDataTrimming);
}

// ---- TWReportText ---------------------------------------------------------

void TWReportText::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    xb::devAssert(!m_cExpression.isEmpty(), "TWReportText: invalid cExpression property");
    TWReportField::CreateRecord(row, report);
    // The expression of a text object is a literal, so it replaces the bare expression written by
    // the base class with a quoted one.
    row.set(QStringLiteral("expr"), quoted(m_cExpression));
    // Works on the value the base class has just written, so it cannot be moved above that call.
    const int offset = int(row.number(QStringLiteral("offset")));
    if (offset == 2)
        row.set(QStringLiteral("picture"), quoted(QStringLiteral("@I")));
    else if (offset == 1)
        row.set(QStringLiteral("picture"), quoted(QStringLiteral("@J")));
    row.set(QStringLiteral("resettotal"), 0);
    // A width of 0 asks for measuring. The result goes into the row only; the object keeps its 0
    // and is measured again the next time, with whatever text and font it has then.
    if (m_nWidth == 0 && report) {
        xb::report::FontSpec spec;
        // Face and size are taken from the object only when both are set; otherwise both come from
        // the report, so the two are never mixed.
        const bool own = !m_cFontName.isEmpty() && m_nFontSize > 0;
        spec.face = own ? m_cFontName : report->cFontName().toString();
        spec.size = own ? m_nFontSize : report->nFontSize().toDouble();
        spec.bold = m_cFontStyle.contains(u'B');
        spec.italic = m_cFontStyle.contains(u'I');
        const auto m = xb::report::measureFor(spec);
        // Converts the measured width into characters: with an "N" 10.44 wide one character is 10,
        // and a text 85 wide counts as 8.5. GetHValue then turns the characters into layout units.
        const double n = m->width(QStringLiteral("N")) / 1.044;
        const double w = m->width(m_cExpression);
        row.set(QStringLiteral("width"), report->GetHValue(n > 0 ? w / n : 0, const_cast<TWReportText*>(this)));
    }
}

// ---- shapes ---------------------------------------------------------------

void TWReportShape::setNPenSize(const Value& v)
{
    if (!acceptNumber(v, 0, 6, "nPenSize"))
        return;
    const double d = v.toDouble();
    // The range check lets 3, 5 and fractions through, so the permitted sizes are listed one by
    // one.
    if (d != 0 && d != 1 && d != 2 && d != 4 && d != 6) {
        raise(QStringLiteral("nPenSize"), twreports::errOutOfRange, QStringLiteral("nPenSize"));
        return;
    }
    m_nPenSize = int(d);
}

void TWReportShape::setNPenPattern(const Value& v)
{
    if (!acceptNumber(v, 0, 8, "nPenPattern"))
        return;
    const double d = v.toDouble();
    // Leaves the whole numbers 0 to 4 and 8; the range check alone would also admit 5 to 7 and
    // fractions.
    if (d != std::floor(d) || (d > 4 && d != 8)) {
        raise(QStringLiteral("nPenPattern"), twreports::errOutOfRange, QStringLiteral("nPenPattern"));
        return;
    }
    m_nPenPattern = int(d);
}

void TWReportShape::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportObject::CreateRecord(row, report);
    row.set(QStringLiteral("objcode"), 0);
    row.set(QStringLiteral("pensize"), m_nPenSize);
    row.set(QStringLiteral("penpat"), m_nPenPattern);
}

void TWReportLine::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportShape::CreateRecord(row, report);
    // The thickness replaces the object's own width on a vertical line and its height on a
    // horizontal one. Pen size 2 gives -208.332.
    const double thickness = -104.166 * m_nPenSize;
    if (m_lVertical) {
        row.set(QStringLiteral("width"), thickness);
        row.set(QStringLiteral("offset"), 0);
    } else {
        row.set(QStringLiteral("height"), thickness);
        row.set(QStringLiteral("offset"), 1);
    }
}

void TWReportBox::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportShape::CreateRecord(row, report);
    // Replaces the 0 that TWReportShape writes. The offset column holds the curvature here, where
    // a line uses it for its direction.
    row.set(QStringLiteral("objcode"), 4);
    row.set(QStringLiteral("offset"), m_nCurvature);
    row.set(QStringLiteral("stretchtop"), m_lStretchToTallest);
    row.set(QStringLiteral("height"), m_nHeight);
    row.set(QStringLiteral("width"), m_nWidth);
}

void TWReportImage::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportObject::CreateRecord(row, report);
    // A file name goes into picture, quoted if needed, and any other source goes into name as it
    // stands. The offset column, 0 or 1, tells the two apart, and centring is written for the
    // second kind only.
    if (m_lImageFile) {
        row.set(QStringLiteral("picture"), startsWithQuote(m_cImageSource) ? m_cImageSource : quoted(m_cImageSource));
        row.set(QStringLiteral("offset"), 0);
    } else {
        row.set(QStringLiteral("name"), m_cImageSource);
        row.set(QStringLiteral("double"), m_cAlignment.trimmed().compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0);
        row.set(QStringLiteral("offset"), 1);
    }
    row.set(QStringLiteral("general"), m_nStretch);
}

// ---- bands ----------------------------------------------------------------

void TWReportBand::Init(const QString& tcBandType, TWReportFile* report)
{
    xb::devAssert(!tcBandType.isEmpty(), "TWReportBand: invalid tcBandType parameter");
    m_cBandType = tcBandType;
    // Must be set before AddItem is called, because that hands this pointer on to every new
    // object.
    m_oReport = report;
    m_aItems.clear();
}

void TWReportBand::ReleaseMembers()
{
    // Each object is released while the list still holds it; clearing the list first could destroy
    // it before its own clean-up ran.
    for (auto& item : m_aItems)
        if (item)
            item->Release();
    m_aItems.clear();
    m_oReport = nullptr;
    TWReportRecord::ReleaseMembers();
}

// The position in the list is the band's code: Detail is 4 and Summary is 8. A type that is not
// listed gives 0, the same as Title.
int TWReportBand::bandCode() const
{
    static const QStringList names{"Title", "Page Header", "Column Header", "Group Header", "Detail",
                                   "Group Footer", "Column Footer", "Page Footer", "Summary"};
    for (int i = 0; i < names.size(); ++i)
        if (m_cBandType.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    return 0;
}

// The type name is matched without regard to case or surrounding blanks. The new object is both
// kept in the band's list and returned, so what the caller sets on it goes into the layout; an
// unknown type adds nothing and returns null.
Value TWReportBand::AddItem(const QString& tcType)
{
    xb::devAssert(!tcType.isEmpty(), "TWReportBand: invalid tcType parameter");
    const QString t = tcType.trimmed().toLower();
    xb::Ref<TWReportObject> item;
    if (t == QLatin1String("field"))
        item = xb::Ref<TWReportObject>(xb::create<TWReportField>());
    else if (t == QLatin1String("text"))
        item = xb::Ref<TWReportObject>(xb::create<TWReportText>());
    else if (t == QLatin1String("line"))
        item = xb::Ref<TWReportObject>(xb::create<TWReportLine>());
    else if (t == QLatin1String("image"))
        item = xb::Ref<TWReportObject>(xb::create<TWReportImage>());
    else if (t == QLatin1String("box"))
        item = xb::Ref<TWReportObject>(xb::create<TWReportBox>());
    else {
        xb::devAssert(false, "TWReportBand: invalid object type specified");
        return Value::null();
    }
    item->Init(m_oReport);
    m_aItems << item;
    return item;
}

// Numbers count from 1 and lose their fraction, so 2.7 gives the second object. A name finds the
// first object added under it, and anything not found gives null.
Value TWReportBand::Item(const Value& tuIndex) const
{
    if (tuIndex.isNumeric()) {
        const double n = tuIndex.toDouble();
        if (n >= 1 && n <= m_aItems.size())
            return m_aItems[int(n) - 1];
        return Value::null();
    }
    if (tuIndex.isText()) {
        const QString name = tuIndex.toString().trimmed();
        for (const auto& item : m_aItems) {
            const Value n = item->cName();
            if (n.isText() && n.toString().trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return item;
        }
    }
    return Value::null();
}

// Returns the objects from top to bottom and, within a line, from left to right. Only the returned
// list is sorted, so the numbers used by Item keep their meaning.
QList<TWReportObject*> TWReportBand::GetReportObjects() const
{
    QList<TWReportObject*> out;
    for (const auto& item : m_aItems)
        out << item.get();
    // Positions are rounded first, so objects at 100.2 and 100.4 count as one line and their
    // horizontal positions decide. The stable sort leaves objects at the same place in the order
    // they were added.
    std::stable_sort(out.begin(), out.end(), [](const TWReportObject* a, const TWReportObject* b) {
        const auto key = [](const TWReportObject* o) {
            return std::make_pair(std::llround(o->vpos()), std::llround(o->hpos()));
        };
        return key(a) < key(b);
    });
    return out;
}

void TWReportBand::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportRecord::CreateRecord(row, report);
    row.set(QStringLiteral("objcode"), bandCode());
    row.set(QStringLiteral("tag"), m_cOnEntry);
    row.set(QStringLiteral("tag2"), m_cOnExit);
    row.set(QStringLiteral("pagebreak"), m_lStartOnNewPage);
    row.set(QStringLiteral("height"), m_nHeight);
    row.set(QStringLiteral("width"), 0);
    // Only a summary band writes these two columns; on other bands they are left untouched.
    if (m_cBandType.compare(QLatin1String("Summary"), Qt::CaseInsensitive) == 0) {
        row.set(QStringLiteral("ejectbefor"), m_lPageHeader);
        row.set(QStringLiteral("ejectafter"), m_lPageFooter);
    }
}

void TWReportGroup::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportBand::CreateRecord(row, report);
    // Any type other than "Group Header" is written as a footer. The codes 3 and 5 are the ones
    // bandCode gives for the two names.
    row.set(QStringLiteral("objcode"), m_cBandType.compare(QLatin1String("Group Header"), Qt::CaseInsensitive) == 0 ? 3 : 5);
    row.set(QStringLiteral("expr"), m_cExpression);
    // Restarting the page number also forces a new page, so this overwrites the value the band
    // wrote from its own flag alone.
    row.set(QStringLiteral("pagebreak"), m_lStartOnNewPage || m_lResetPage);
    row.set(QStringLiteral("colbreak"), m_lStartInNewColumn);
    row.set(QStringLiteral("norepeat"), m_lPrintOnEachPage);
    row.set(QStringLiteral("resetpage"), m_lResetPage);
    // On a group the width column carries this limit in place of the 0 written by TWReportBand.
    row.set(QStringLiteral("width"), m_nNewPageWhenLessThan);
}

// ---- variables and the data environment -----------------------------------

void TWReportVariable::setCInitialValue(const Value& v)
{
    if (v.isNumeric()) {
        // The value is kept as text, so 1.5 becomes "1.500000". A number too large, or a NaN,
        // gives 25 asterisks: the room of 18 digits, the point and six decimals.
        const double d = v.toDouble();
        // Up to 18 whole digits and six decimals, with a point whatever the locale.
        m_cInitialValue = std::fabs(d) < 1e18 ? QString::number(d, 'f', 6) : QString(25, u'*');
        return;
    }
    m_cInitialValue = textOf(v);
}

void TWReportVariable::setCTotalType(const Value& v)
{
    const QString letter = twreports::acceptLetter(this, v, totalLetters, "cTotalType");
    if (!letter.isEmpty())
        m_cTotalType = letter;
}

void TWReportVariable::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportRecord::CreateRecord(row, report);
    row.set(QStringLiteral("name"), m_cName);
    // A numeric value becomes expression text with six decimals, while text is taken as the
    // expression itself.
    row.set(QStringLiteral("expr"), textOf(m_cValue));
    row.set(QStringLiteral("tag"), m_cInitialValue);
    row.set(QStringLiteral("unique"), m_lReleaseAtEnd.toBool());
    row.set(QStringLiteral("totaltype"), TWReportTotalTypeCode(m_cTotalType));
    row.set(QStringLiteral("resettotal"), resetCode(m_nResetOnGroup, m_lResetOnPage));
}

void TWReportDE::CreateRecord(TWReportRow& row, TWReportFile* report) const
{
    TWReportRecord::CreateRecord(row, report);
    row.set(QStringLiteral("name"), QStringLiteral("dataenvironment"));
    // The expression is a list of property lines. The name line is always there; the comment line,
    // set off by a line break, follows only when there is a comment.
    QString expr = QStringLiteral("Name = \"Dataenvironment\"");
    const QString comment = textOf(m_cComment);
    if (!comment.isEmpty())
        expr += QStringLiteral("\r\nComment = \"%1\"").arg(comment);
    row.set(QStringLiteral("expr"), expr);
    row.set(QStringLiteral("environ"), m_lPrivateDataSession.toBool());
    row.set(QStringLiteral("tag"), textOf(m_cMethods));
}
