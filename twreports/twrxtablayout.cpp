// The cross-tab layout: the page geometry of the generated definition and
// the functions its fields call while the report runner prints, which page
// the table's columns across pages beside the same rows.

#include "twreports/twrxtab.h"

#include "twreports/twrobjects.h"
#include "twreports/twrreportfile.h"

#include "twcommon/twlogger.h"
#include "twcommon/twutility.h"
#include "twcommon/twvaluetext.h"

#include "platform/lang/format.h"
#include "platform/lang/variables.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <algorithm>
#include <cmath>

using xb::Value;
using twrxtab::iprop;
using twrxtab::prop;

namespace {

// A field without a font of its own prints in the report's; sizeOf does the same for a size of 0.
QString fontOf(QObject* f, const QString& reportFont)
{
    const QString font = prop(f, u"cFontName").trimmed();
    return font.isEmpty() ? reportFont : font;
}

double sizeOf(QObject* f, double reportSize)
{
    const int size = iprop(f, u"nFontSize");
    return size > 0 ? size : reportSize;
}

// Field codes are 0 left, 1 right and 2 center; any other value falls back to left.
QString alignment(int align)
{
    return align == 1 ? QStringLiteral("Right") : align == 2 ? QStringLiteral("Center") : QStringLiteral("Left");
}

QObject* addItem(TWReportBand* band, const char* type)
{
    return band->AddItem(QString::fromLatin1(type)).toObject();
}

} // namespace

// Measures the widest whole heading and the widest single word among the headings. Headings can
// wrap at spaces, so a column must hold the longest word but not the whole text. The headings,
// their count and the column font must be set before, and buildColumns needs both results.
void TWReportXTab::measureHeadings()
{
    double widest = 0, widestWord = 0;
    for (int r = 1; r <= m_nTotColumns; ++r) {
        const QString heading = m_aColumnHeadings->at(r, 2).toString().trimmed();
        widest = std::max(widest, textWidth(heading, m_cColumnFont, m_nColumnFontSize, true));
        for (const QString& word : heading.split(u' ', Qt::SkipEmptyParts))
            widestWord = std::max(widestWord, textWidth(word, m_cColumnFont, m_nColumnFontSize, true));
    }
    m_nColSize = widest;
    m_nWidestHeadingWord = widestWord;
}

// Works out width, picture and print attributes of each data field and stores them as one row of
// m_aColumns. The total, m_nColWidth, is the width of one table column and decides how many fit a
// page.
void TWReportXTab::buildColumns(xb::WorkArea& cursor)
{
    // Keeps at least one row, so the array can be made even for a report without data fields.
    m_aColumns = xb::Array::make(std::max(1, m_nDataFields), 12);
    m_nColWidth = 0;
    xb::Table& t = *cursor.table();
    const int role = t.fieldIndex(u"_ROLE");
    const int sort = t.fieldIndex(u"_SORT");
    CheckUtility();
    int row = 0;
    for (QObject* f : m_dataFields) {
        ++row;
        const QString name = prop(f, u"cCursorFieldName").trimmed().toUpper();
        const QString font = fontOf(f, m_cFontName);
        const double size = sizeOf(f, m_nFontSize);
        const QString caption = xb::valueText(EvalExpr(xb::getProperty(f, u"cCaption")));
        // A count has nothing to do with the field's own mask or format, which describe its
        // values, so it gets a plain whole-number mask.
        const bool counted = prop(f, u"cTotalType").trimmed().toUpper() == u"C";
        QString mask = counted ? QStringLiteral("9,999") : prop(f, u"cInputMask");
        QString format = counted ? QString() : prop(f, u"cFormat");
        QString picture;
        double width = 0;
        const int column = t.fieldIndex(name);
        const bool numeric = column >= 0 && QByteArray("NFIBY").contains(t.fields().at(column).type);
        if (m_lSupportAutoFit && xb::getProperty(f, u"lAutoFit").toBool() && numeric) {
            // The widest total of a row decides the digits a cell needs.
            double sum = 0, high = 0, low = 0;
            // Lets the first total set both high and low. Starting from 0 would be wrong for
            // totals that are all negative: -5 and -9 must give high -5 and low -9.
            bool any = false;
            for (int r = 1; r <= t.recordCount(); ++r) {
                // Takes the totals column of data and subtotal rows and leaves out the column
                // totals, which have _SORT 9.
                const QString ro = t.value(r, role).toString();
                if ((ro != u"R" && ro != u"U") || t.value(r, sort).toString() == u"9")
                    continue;
                const double d = t.value(r, column).toDouble();
                sum += d;
                high = any ? std::max(high, d) : d;
                low = any ? std::min(low, d) : d;
                any = true;
            }
            // The sum stands for the size the column totals may reach, but mixed signs can make it
            // small. Row totals of 900 and -850 add up to 50, so 900, the largest in magnitude, is
            // used instead.
            double m = sum;
            if (std::abs(high) > std::abs(m))
                m = high;
            if (std::abs(low) > std::abs(m))
                m = low;
            // Counts the places after the point: in 999,999.99 the point is at index 7 of 10
            // characters, which gives 2.
            const int point = int(mask.indexOf(u'.'));
            const int decimals = point < 0 ? 0 : int(mask.size()) - point - 1;
            // The minus sign counts as a place. If the text is -1234.5 and the mask has 2
            // decimals, the integer part takes 5, so digitWidth is 5 + 2 + 1 = 8. Commas and
            // dollar signs go first, as the picture adds its own.
            QString digits = xb::valueText(Value(m)).trimmed();
            digits.remove(u',').remove(u'$');
            const int dot = int(digits.indexOf(u'.'));
            const int integer = dot < 0 ? int(digits.size()) : dot;
            const int digitWidth = integer + decimals + (decimals > 0 ? 1 : 0);
            // Checks whether the format holds anything besides YS. If not, the picture gets no @
            // part; otherwise the whole format goes in.
            QString withoutDateOnly = format;
            withoutDateOnly.remove(QStringLiteral("YS"), Qt::CaseInsensitive);
            picture = (withoutDateOnly.trimmed().isEmpty() ? QString() : u'@' + format + u' ')
                      + utility()->NumericPicture(Value(digitWidth), Value(decimals), Value(mask.contains(u',')));
            // The dollar sign takes a place of its own, so one more digit is added: @$ 9999
            // becomes @$ 99999.
            if (picture.contains(u'$')) {
                const int nine = int(picture.indexOf(u'9'));
                if (nine >= 0)
                    picture.insert(nine, u'9');
            }
            // Leaves out the picture's codes that do not print. A dollar sign stays in and is
            // measured with the digits.
            QString sample = picture;
            sample.remove(u'@').remove(u' ').remove(u'Z');
            const double sampleWidth = textWidth(sample, font, size, false);
            // With several data fields, each has its caption above its cells and must be wide
            // enough for it. With one, the column heading stands there and may wrap: a heading 30
            // wide with a longest word of 12 and a sample of 8 gives the largest of 8, 10 and 12.
            width = m_nDataFields > 1 ? std::max(sampleWidth, textWidth(caption, font, size, true))
                                      : std::max({sampleWidth, m_nColSize / 3, m_nWidestHeadingWord});
        } else {
            // Without auto-fit the user's width and mask are taken as they are, with a width of at
            // least 1.
            width = std::max(1, iprop(f, u"nWidth"));
            picture = (format.isEmpty() ? QString() : u'@' + format + u' ') + mask;
        }
        // InsertDetailBandObjects reads these values by position, such as 1 for the width, 4 for
        // the cursor name and 12 for the alignment, so the order here and there must change
        // together.
        m_aColumns->setRow(row, {Value(width), Value(picture), Value(caption), Value(name), Value(font), Value(size),
                                 xb::getProperty(f, u"lFontBold"), xb::getProperty(f, u"lFontItalic"),
                                 xb::getProperty(f, u"lFontUnderline"), xb::getProperty(f, u"nForeColor"),
                                 xb::getProperty(f, u"nBackColor"), Value(iprop(f, u"nFontAlign"))});
        m_nColWidth += width;
    }
    // Adds a gap of one between neighbouring data fields: widths 8 and 6 make a column of 15. The
    // max covers a report without data fields.
    m_nColWidth += std::max(0, m_nDataFields - 1);
}

// Takes the quick report's header band and makes it tall enough for wrapped column headings. A
// heading of 30 over a column of 12 needs 3 lines, so the height is 8 + 3 - 1 = 10, and 11 when
// data captions follow below.
TWReportBand* TWReportXTab::CreatePageHeaderBand(TWReportFile* file)
{
    TWReportBand* band = TWReportQuick::CreatePageHeaderBand(file);
    const double lines = m_nColWidth > 0 ? std::ceil(m_nColSize / m_nColWidth) : 1;
    band->setNHeight(Value(8 + (m_nDataFields > 1 ? 1 : 0) + std::max(1.0, lines) - 1));
    // Evaluated before the page's first detail line: where the page's rows start.
    twr::setProps(Value(addItem(band, "Field")), {{u"cExpression", Value(QStringLiteral("loReport.NewPage()"))},
                                      {u"nVPosition", Value(0)},
                                      {u"nHPosition", Value(0)},
                                      {u"nWidth", Value(1)},
                                      {u"cComment", Value(QStringLiteral("*:TWREPORTS NOEXPRESSION"))}});
    return band;
}

void TWReportXTab::SetupReportObjectProperties(TWReportFile* file)
{
    // No group bands; one font shared by every field becomes the report's.
    QString font;
    double size = 0;
    bool first = true, common = true;
    for (QObject* f : columnsInOrder(m_oFieldsCollection)) {
        const QString name = prop(f, u"cFontName").trimmed();
        const double s = iprop(f, u"nFontSize");
        // The first field that names a font sets the pair of font and size that the fields after
        // it must match.
        if (first) {
            if (name.isEmpty())
                continue;
            font = name;
            size = s;
            first = false;
        } else if (name != font || s != size) {
            common = false;
        }
    }
    // A size of 0 means none was set, so such a pair does not replace the report's font.
    if (!first && common && size > 0) {
        m_cFontName = font;
        m_nFontSize = int(size);
    }
    file->setCFontName(Value(m_cFontName));
    file->setNFontSize(Value(m_nFontSize));
}

// Lays the page out from left to right with m_nNextHPos as the running position: the row fields,
// then as many column slots as fit, then the field that calls NewRow. It needs the widths from
// buildColumns, and at its end it sets the paging state that the print-time functions below rely
// on.
void TWReportXTab::InsertDetailBandObjects(TWReportFile* file, TWReportBand* header, TWReportBand* detail, TWReportBand*)
{
    m_nPaperWidth = file->GetPaperWidth(m_nOrientation != 1);
    m_nReportHFactor = file->GetHFactor(file);
    m_nReportWidth = m_nReportHFactor > 0 ? m_nPaperWidth / m_nReportHFactor : 80;
    m_nNextHPos = 0;
    const bool several = m_nDataFields > 1;
    // With ALIGNFIX in the report's properties, cells and a single data field's headings follow
    // the fields' own alignment; without it they are set right.
    const bool alignFix = m_cReportProp.toUpper().contains(u"ALIGNFIX");
    // The lines reserved for a column heading. The 0.01 gives an exact fit one line more, so 24
    // over 12 reserves 3.
    const double h = m_nColWidth > 0 ? std::ceil(m_nColSize / m_nColWidth + 0.01) : 1;
    // The header line of the row captions and data captions. Column headings start at 5, so with 3
    // heading lines and several data fields this is 5 + 1 + 2 = 8, just below them.
    const double r = 5 + (several ? 1 : 0) + h - 1;
    m_nReportVPos += int(r - 5);

    // The objects below take caption, width, alignment and colours from shared members, so the
    // font and the two calls must come before either is added. The detail text turns empty once
    // lDoneVert is set, which keeps filler lines blank, and it does not repeat from line to line.
    for (const RoleField& row : m_rowFields) {
        QObject* f = row.field;
        m_cReportFontName = fontOf(f, m_cFontName);
        m_nReportFontSize = sizeOf(f, m_nFontSize);
        SetReportFieldProperties(f);
        GetFieldWidth(prop(f, u"cFieldName"));
        const Value italic = xb::getProperty(f, u"lFontItalic"), underline = xb::getProperty(f, u"lFontUnderline");
        twr::setProps(Value(addItem(header, "Text")), {{u"cExpression", Value(m_cReportColumn)},
                                           {u"nVPosition", Value(r)},
                                           {u"nHPosition", Value(m_nNextHPos)},
                                           {u"nWidth", Value(m_nReportFieldWidth)},
                                           {u"lFontBold", Value(true)},
                                           {u"lFontItalic", italic},
                                           {u"lFontUnderline", underline},
                                           {u"cFontName", Value(m_cReportFontName)},
                                           {u"nFontSize", Value(m_nReportFontSize)},
                                           {u"cAlignment", Value(m_cReportAlign)},
                                           {u"nForeColor", Value(m_nReportFieldForeColor)},
                                           {u"nBackColor", Value(m_nReportFieldBackColor)},
                                           {u"nFloat", Value(0)}});
        // A subtotal row shows its word in the first marked field only.
        twr::setProps(Value(addItem(detail, "Field")),
                 {{u"cExpression", Value(QStringLiteral("IIF(loReport.lDoneVert, \"\", STRTRAN(%1, CHR(255), \"\"))").arg(row.name))},
                  {u"nVPosition", Value(0)},
                  {u"nHPosition", Value(m_nNextHPos)},
                  {u"nWidth", Value(m_nReportFieldWidth)},
                  {u"lPrintRepeats", Value(false)},
                  {u"lPrintInFirstWholeBand", Value(true)},
                  {u"lStretch", Value(true)},
                  {u"lFontBold", xb::getProperty(f, u"lFontBold")},
                  {u"lFontItalic", italic},
                  {u"lFontUnderline", underline},
                  {u"cFontName", Value(m_cReportFontName)},
                  {u"nFontSize", Value(m_nReportFontSize)},
                  {u"cDataType", Value(QStringLiteral("C"))},
                  {u"cAlignment", Value(m_cReportAlign)},
                  {u"nForeColor", Value(m_nReportFieldForeColor)},
                  {u"nBackColor", Value(m_nReportFieldBackColor)},
                  {u"cComment", Value(QStringLiteral("*:TWREPORTS NOEXPRESSION"))}});
        // Leaves a gap of one: a field 20 wide at 0 puts the next one at 21.
        m_nNextHPos += m_nReportFieldWidth + 1;
    }

    QObject* column = m_columnField.field;
    // Over several data fields the heading is centered across the group; over a single one it
    // lines up with the numbers.
    const QString headingAlign = several ? QStringLiteral("Center")
                                 : alignFix && column ? alignment(iprop(column, u"nFontAlign"))
                                                      : QStringLiteral("Right");
    int placed = 0;
    // Adds one column slot: a heading in the header and one cell per data field in the detail,
    // with a rule and captions when there are several. The slot number is counted within the page;
    // GetColumn and GetCell turn it into a table column, so one layout serves all pages across.
    auto placeSlot = [&](int n) {
        const QString heading = QStringLiteral("loReport.GetColumn(%1)").arg(n);
        // A slot without a heading has no column. With 7 columns and 3 slots, the third page
        // across fills one slot, and this condition keeps the rule and captions of the other two
        // from printing.
        const QString headed = QStringLiteral("!EMPTY(%1)").arg(heading);
        twr::setProps(Value(addItem(header, "Field")), {{u"cExpression", Value(QStringLiteral("ALLTRIM(%1)").arg(heading))},
                                            {u"nVPosition", Value(5)},
                                            {u"nHPosition", Value(m_nNextHPos)},
                                            {u"nWidth", Value(m_nColWidth)},
                                            {u"nHeight", Value(h)},
                                            {u"lFontBold", Value(true)},
                                            {u"lStretch", Value(true)},
                                            {u"nFloat", Value(0)},
                                            {u"cFontName", Value(m_cColumnFont)},
                                            {u"nFontSize", Value(m_nColumnFontSize)},
                                            {u"lFontItalic", column ? xb::getProperty(column, u"lFontItalic") : Value(false)},
                                            {u"lFontUnderline", column ? xb::getProperty(column, u"lFontUnderline") : Value(false)},
                                            {u"nForeColor", column ? xb::getProperty(column, u"nForeColor") : Value(-1)},
                                            {u"nBackColor", column ? xb::getProperty(column, u"nBackColor") : Value(-1)},
                                            {u"cAlignment", Value(headingAlign)},
                                            {u"cComment", Value(QStringLiteral("*:TWREPORTS NOEXPRESSION"))}});
        if (several)
            twr::setProps(header->AddItem(QStringLiteral("Line")), {{u"nVPosition", Value(r - 0.1)},
                                                                          {u"nHPosition", Value(m_nNextHPos)},
                                                                          {u"nWidth", Value(m_nColWidth)},
                                                                          {u"nFloat", Value(2)},
                                                                          {u"lAutoCenter", Value(false)},
                                                                          {u"cPrintWhen", Value(headed)}});
        for (int i = 1; i <= m_nDataFields; ++i) {
            // Read from the same m_aColumns row as the picture and font, so the caption and the
            // cell below it share one width.
            const double w = m_aColumns->at(i, 1).toDouble();
            const QString align = alignFix ? alignment(m_aColumns->at(i, 12).toInt()) : QStringLiteral("Right");
            if (several)
                twr::setProps(Value(addItem(header, "Text")), {{u"cExpression", m_aColumns->at(i, 3)},
                                                   {u"nVPosition", Value(r)},
                                                   {u"nHPosition", Value(m_nNextHPos)},
                                                   {u"nWidth", Value(w)},
                                                   {u"lFontBold", Value(true)},
                                                   {u"lFontItalic", m_aColumns->at(i, 8)},
                                                   {u"lFontUnderline", m_aColumns->at(i, 9)},
                                                   {u"cFontName", m_aColumns->at(i, 5)},
                                                   {u"nFontSize", m_aColumns->at(i, 6)},
                                                   {u"nForeColor", m_aColumns->at(i, 10)},
                                                   {u"nBackColor", m_aColumns->at(i, 11)},
                                                   {u"lStretch", Value(true)},
                                                   {u"nFloat", Value(2)},
                                                   {u"cPrintWhen", Value(headed)},
                                                   {u"cAlignment", Value(align)}});
            twr::setProps(Value(addItem(detail, "Field")),
                     {{u"cExpression", Value(QStringLiteral("loReport.GetCell(%1, \"%2\")").arg(n).arg(m_aColumns->at(i, 4).toString()))},
                      {u"nVPosition", Value(0)},
                      {u"nHPosition", Value(m_nNextHPos)},
                      {u"nWidth", Value(w)},
                      {u"cDataType", Value(QStringLiteral("N"))},
                      {u"cPicture", m_aColumns->at(i, 2)},
                      {u"cFontName", m_aColumns->at(i, 5)},
                      {u"nFontSize", m_aColumns->at(i, 6)},
                      {u"lFontBold", m_aColumns->at(i, 7)},
                      {u"lFontItalic", m_aColumns->at(i, 8)},
                      {u"lFontUnderline", m_aColumns->at(i, 9)},
                      {u"nForeColor", m_aColumns->at(i, 10)},
                      {u"nBackColor", m_aColumns->at(i, 11)},
                      {u"lStretch", Value(true)},
                      {u"cAlignment", Value(align)},
                      {u"cPrintWhen", Value(QStringLiteral("loReport.CellShown(%1)").arg(n))},
                      {u"cComment", Value(QStringLiteral("*:TWREPORTS NOEXPRESSION"))}});
            // The step matches m_nColWidth plus one: widths 8 and 6 move on by 9 + 7 = 16, and the
            // column itself is 15.
            m_nNextHPos += w + 1;
        }
        ++placed;
    };
    // Places slots while another still ends before the paper's edge. With no margin, row fields up
    // to 21, columns of 15 and a width of 80, slots start at 21, 37 and 53; one at 69 would end at
    // 84, so 3 are placed.
    while (m_nMargin + m_nNextHPos + m_nColWidth < m_nReportWidth && placed < m_nTotColumns)
        placeSlot(placed + 1);
    // Rows too wide for even one column: one slot all the same, cut at the
    // paper's edge, and every column gets a page of its own.
    if (placed == 0)
        placeSlot(1);
    // Takes off the gap after the last cell, so the rule above the column totals ends with the
    // table.
    m_nReportWidth = m_nNextHPos - 1;

    // Added after the cells and to their right, because NewRow moves the cursor and the cells must
    // have read their row by then.
    twr::setProps(Value(addItem(detail, "Field")), {{u"cExpression", Value(QStringLiteral("loReport.NewRow()"))},
                                        {u"nVPosition", Value(0)},
                                        {u"nHPosition", Value(m_nNextHPos)},
                                        {u"nWidth", Value(1)},
                                        {u"cComment", Value(QStringLiteral("*:TWREPORTS NOEXPRESSION"))}});
    // The rule above the column totals.
    twr::setProps(detail->AddItem(QStringLiteral("Line")), {{u"nVPosition", Value(0)},
                                                                  {u"nHPosition", Value(0)},
                                                                  {u"nWidth", Value(m_nReportWidth)},
                                                                  {u"lAutoCenter", Value(false)},
                                                                  {u"cPrintWhen", Value(QStringLiteral("_SORT = \"9\" AND !loReport.lDoneVert"))}});
    // Clears what an earlier print may have left, so the first NewPage starts from the cursor's
    // own position.
    m_cVertKey.clear();
    m_lDoneVert = false;
    // At least one slot was placed, so the division below cannot be by zero. 7 columns at 3 a page
    // make 3 pages across.
    m_nColsPerPage = placed;
    m_nTotalHPages = int(std::ceil(double(m_nTotColumns) / m_nColsPerPage));
}

// --- print time -----------------------------------------------------------

xb::WorkArea* TWReportXTab::cursorArea() const
{
    xb::DataSession& s = xb::currentSession();
    // Falls back to the selected work area when the report's cursor is not named or not open. The
    // result can still be null, which the callers have to allow for.
    xb::WorkArea* a = m_cCursor.trimmed().isEmpty() ? nullptr : s.findAlias(m_cCursor.trimmed());
    return a ? a : s.areaIfUsed(s.selected());
}

// Tells which page across is printing, counted from 0. Pages run across before they run down: with
// 3 across, pages 1, 2 and 3 give 0, 1 and 2, and page 4 gives 0 again with the next rows. Without
// a usable _PAGENO the first page is assumed.
int TWReportXTab::horizontalPage() const
{
    if (m_nTotalHPages <= 1)
        return 0;
    const Value* page = xb::findDynamicVariable(u"_PAGENO");
    const int n = page && page->isNumeric() ? page->toInt() : 1;
    return ((std::max(1, n) - 1) % m_nTotalHPages);
}

// Joins the row texts in field order, untrimmed and without a separator. The result serves both as
// part of the search key and as the test for the end of a row in NewRow, so a change here affects
// both.
QString TWReportXTab::rowKeyOfCurrent(xb::WorkArea& a) const
{
    QString key;
    for (const RoleField& r : m_rowFields)
        key += a.value(r.name).toString();
    return key;
}

// The current record's own key, by which NewPage and NewRow find their way back to it.
QString TWReportXTab::keyOfCurrent(xb::WorkArea& a) const
{
    return cellKey(a.value(u"_SORT").toString(), rowKeyOfCurrent(a), isTotalsRole(a.value(u"_ROLE").toString()),
                   m_columnField.field ? a.value(m_columnField.name).toString() : QString());
}

// Gives the heading of a slot on the current page across: with 3 slots a page, slot 2 of the
// second page is 1 * 3 + 2 = column 5. Past the last column it returns an empty text, which the
// layout's print conditions test for.
QString TWReportXTab::GetColumn(int tnSlot)
{
    const int index = horizontalPage() * m_nColsPerPage + tnSlot;
    if (index < 1 || !m_aColumnHeadings || index > m_aColumnHeadings->rows() || index > m_nTotColumns)
        return QString();
    return m_aColumnHeadings->at(index, 2).toString();
}

// Finds the cell where the current row and the slot's column meet by seeking its key. A hit leaves
// the cursor on that cell, which is in the same row, so the next slot still builds its key from
// the right row.
Value TWReportXTab::GetCell(int tnSlot, const QString& tcField)
{
    // This test also ensures that there is a work area and a current record, so the code below
    // uses them unchecked.
    if (!CellShown(tnSlot))
        return Value(QString());
    const int index = horizontalPage() * m_nColsPerPage + tnSlot;
    xb::WorkArea* a = cursorArea();
    const QString sort = a->value(u"_SORT").toString();
    // The row's own kind of record (a data row or the column totals) keys
    // the search: never a comparison of its texts with the totals label.
    const QString key = cellKey(sort, rowKeyOfCurrent(*a), index == m_nTotColumns,
                                m_aColumnHeadings->at(index, 1).toString());
    // Not every row has a record for each column. When the search misses, the cursor must return
    // here, or the following slots would no longer stand on this row; the empty cell counts as 0.
    const int here = a->recNo();
    if (a->seek(Value(key), QStringLiteral("MAINKEY")))
        return a->value(tcField);
    a->go(here);
    return Value(0);
}

// _SORT 8 is the blank line before the column totals, and m_lDoneVert marks the filler lines after
// the last row.
bool TWReportXTab::CellShown(int tnSlot)
{
    const int index = horizontalPage() * m_nColsPerPage + tnSlot;
    if (index < 1 || index > m_nTotColumns || m_lDoneVert)
        return false;
    xb::WorkArea* a = cursorArea();
    return a && !a->eof() && a->value(u"_SORT").toString() != u"8";
}

// Makes the pages across show the same rows. The first one remembers the key of the record it
// starts with, and the following ones go back to it before their first line. Clearing m_lDoneVert
// lets cells print again after the filler lines of the page before.
QString TWReportXTab::NewPage()
{
    m_lDoneVert = false;
    xb::WorkArea* a = cursorArea();
    if (!a)
        return QString();
    if (horizontalPage() == 0) {
        if (!a->eof())
            m_cVertKey = keyOfCurrent(*a);
    } else if (!m_cVertKey.isEmpty()) {
        a->seek(Value(m_cVertKey), QStringLiteral("MAINKEY"));
    }
    return QString();
}

// The cursor has one record per cell but the page one line per row, so this moves past the rest of
// the row just printed. It stops on the row's last record, and the runner's own step to the next
// record then begins the next row.
QString TWReportXTab::NewRow()
{
    xb::WorkArea* a = cursorArea();
    if (!a || a->eof())
        return QString();
    // The record's kind is part of the row: a blank row is not the blank
    // line, a row labelled like the totals is not the column totals.
    const QString row = a->value(u"_SORT").toString() + rowKeyOfCurrent(*a);
    do {
        a->skip(1);
    } while (!a->eof() && a->value(u"_SORT").toString() + rowKeyOfCurrent(*a) == row);
    // The rows have ended but pages across remain. Going back to the page's first row keeps the
    // runner from reaching the end of the cursor, so it fills the page with blank lines until
    // NewPage starts the next page across. Should the rows run out again meanwhile, the same step
    // repeats.
    if (a->eof() && horizontalPage() + 1 < m_nTotalHPages) {
        m_lDoneVert = true;
        a->seek(Value(m_cVertKey), QStringLiteral("MAINKEY"));
    } else {
        // The loop has gone one record too far. Stepping back gives the last record of this row,
        // or the last one of the cursor at its end, from where the runner's next step finishes the
        // report.
        a->skip(-1);
    }
    return QString();
}
