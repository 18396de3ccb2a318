/*
 * Turns a cross-tab cursor into an HTML table by walking the current work area in MAINKEY order,
 * where each run of records with the same sort value and row key becomes one table row. CreateFile
 * first collects the row fields, column field and fonts from the report's fields, then filters the
 * work area and merges the template. GetTableRows reads that collected state, so it has to run
 * afterwards. Cells come from dataCells for the current record and from emptyCells for gaps; both
 * write one cell per data field, which keeps the columns aligned.
 */
#include "twreports/twrxtaboutput.h"

#include "twreports/twrfields.h"
#include "twreports/twrxtab.h"

#include "platform/lang/format.h"
#include "platform/lang/variables.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

using xb::Value;

XB_REGISTER_CLASS(TWROutputHTMLXTab, "TWRXTab");
XB_REGISTER_CLASS(TWROutputWordXTab, "TWRXTab");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// The leading space lets the result follow a tag name or another attribute directly, while empty
// text adds nothing to the tag.
QString attribute(const QString& text)
{
    return text.isEmpty() ? QString() : u' ' + text;
}

} // namespace

TWROutputHTMLXTab::TWROutputHTMLXTab(QObject* parent) : TWROutputHTML(parent), m_aRowFields(xb::Array::make(1, 5)) {}

QString TWROutputHTMLXTab::CreateStyleSheet()
{
    return styleSheet(false, {QStringLiteral("grandtotal")});
}

QString TWROutputWordXTab::CreateStyleSheet()
{
    return styleSheet(true, {QStringLiteral("grandtotal")});
}

// Gives null when the variable is missing, is no object or holds another class, so callers must
// test the result.
TWReportXTab* TWROutputHTMLXTab::report() const
{
    const Value* r = xb::findDynamicVariable(u"loReport");
    return r && r->isObject() ? qobject_cast<TWReportXTab*>(r->toObject()) : nullptr;
}

bool TWROutputHTMLXTab::CreateFile()
{
    return guarded([this] { return createCrossTabPage(); });
}

bool TWROutputHTMLXTab::createCrossTabPage()
{
    // All collected state is reset here, so running the same writer again does not add to the
    // previous run's row fields.
    m_cErrorMessage.clear();
    m_nRowFields = 0;
    m_aRowFields = xb::Array::make(1, 5);
    m_cColumnField.clear();
    m_cColumnFont.clear();
    for (TWRField* f : reportFields()) {
        // Group 2 fields become the row fields, in report order. Only the first group 3 field with
        // a name is taken as the column field.
        if (f->m_nGroup == 2) {
            ++m_nRowFields;
            m_aRowFields->redimension(m_nRowFields, 5);
            // Columns are field name, last text shown, alignment, font attributes and caption. The
            // second starts empty and is filled by GetTableRows as rows are written.
            m_aRowFields->setRow(m_nRowFields, {Value(f->m_cCursorFieldName.trimmed().toUpper()), Value(QString()),
                                                Value(GetFieldAlignment(Value(f))), Value(GetFieldFont(Value(f))),
                                                Value(f->get_cCaption())});
        } else if (f->m_nGroup == 3 && m_cColumnField.isEmpty()) {
            m_cColumnField = f->m_cCursorFieldName.trimmed().toUpper();
            m_cColumnFont = GetFieldFont(Value(f));
        }
    }
    m_cColumnTotals = resourceText(QStringLiteral("STR_TOTALS"), QStringLiteral("Totals"));
    m_cRowTotals = m_cColumnTotals + u':';

    QString tmpl;
    if (!templateText(&tmpl))
        return false;
    // An empty template counts as success, but nothing is merged.
    if (tmpl.isEmpty())
        return true;
    // The blank line of the printed table has no place in the page.
    xb::WorkArea& a = xb::currentSession().current();
    const bool filtered = a.isUsed() && a.table()->fieldIndex(u"_SORT") >= 0;
    const QString before = filtered ? a.filter() : QString();
    if (filtered)
        a.setFilter(QStringLiteral("_SORT <> \"8\""));
    // The area's number is kept because the merge may leave another area selected or this one
    // closed; the old filter goes back only if the area is still in use.
    const int area = a.number();
    const bool ok = writeMerged(tmpl);
    if (filtered)
        if (xb::WorkArea* back = xb::currentSession().areaIfUsed(area))
            back->setFilter(before);
    return ok;
}

// Reads the current record, so the caller must have positioned the work area first.
QString TWROutputHTMLXTab::dataCells(TWReportXTab& r, const QString& cls)
{
    xb::WorkArea& a = xb::currentSession().current();
    QString out;
    for (int i = 1; i <= r.m_nDataFields; ++i) {
        const Value v = a.value(r.m_aColumns->at(i, 4).toString());
        QString text = v.isNull() ? QString() : xb::transformValue(v, r.m_aColumns->at(i, 2).toString()).trimmed();
        if (text.isEmpty()) {
            text = QStringLiteral("&nbsp;");
        } else {
            // Escaping comes before the bold and italic tags are added; the other way round the
            // tags themselves would show as text.
            text = HTMLText(text);
            if (r.m_aColumns->at(i, 7).toBool())
                text = QStringLiteral("<b>") + text + QStringLiteral("</b>");
            if (r.m_aColumns->at(i, 8).toBool())
                text = QStringLiteral("<i>") + text + QStringLiteral("</i>");
        }
        const QString font = r.m_aColumns->at(i, 5).toString().trimmed();
        const int size = r.m_aColumns->at(i, 6).toInt();
        // Font attributes are written only where the field differs from the writer's own font
        // name, ignoring case, or size.
        const QString fontText = font.compare(m_cFontName.trimmed(), Qt::CaseInsensitive) == 0 && size == m_nFontSize
                                     ? QString()
                                     : QStringLiteral("font=\"%1\" size=\"%2\"").arg(HTMLText(font)).arg(size);
        out += QStringLiteral("<td%1 align=\"right\"%2 valign=\"top\">%3</td>").arg(cls, attribute(fontText), text) + CrLf;
    }
    return out;
}

QString TWROutputHTMLXTab::emptyCells(TWReportXTab& r, int from, int to, const QString& cls)
{
    QString out;
    for (int c = from; c <= to; ++c)
        for (int i = 1; i <= r.m_nDataFields; ++i) {
            // A picture containing Z leaves the cell blank; any other picture prints a formatted
            // zero. When from is greater than to, no cells are written.
            const QString picture = r.m_aColumns->at(i, 2).toString();
            const QString text = picture.toUpper().contains(u'Z') ? QStringLiteral("&nbsp;")
                                                                  : HTMLText(xb::transformValue(Value(0), picture).trimmed());
            out += QStringLiteral("<td%1 align=\"right\" valign=\"top\">%2</td>").arg(cls, text) + CrLf;
        }
    return out;
}

QString TWROutputHTMLXTab::GetTableRows()
{
    TWReportXTab* r = report();
    xb::WorkArea& a = xb::currentSession().current();
    if (!r || !a.isUsed())
        return QString();
    // With several data fields the heading takes two rows: row-field headings span both, and each
    // column heading spans its data fields. Two row fields, four columns and three data fields
    // give 2 + 4 headings above 12.
    const bool several = r->m_nDataFields > 1;
    QString out = QStringLiteral("<tr>") + CrLf;
    for (int i = 1; i <= m_nRowFields; ++i)
        out += QStringLiteral("<th align=\"%1\"%2%3>%4</th>")
                   .arg(m_aRowFields->at(i, 3).toString(), attribute(m_aRowFields->at(i, 4).toString()),
                        several ? QStringLiteral(" rowspan=2") : QString(),
                        HTMLText(m_aRowFields->at(i, 5).toString().trimmed()))
               + CrLf;
    for (int c = 1; c <= r->m_nTotColumns; ++c)
        out += QStringLiteral("<th align=\"%1\"%2%3>%4</th>")
                   .arg(several ? QStringLiteral("center") : QStringLiteral("right"), attribute(m_cColumnFont),
                        several ? QStringLiteral(" colspan=%1").arg(r->m_nDataFields) : QString(),
                        HTMLText(r->m_aColumnHeadings->at(c, 2).toString().trimmed()))
               + CrLf;
    out += QStringLiteral("</tr>") + CrLf;
    if (several) {
        out += QStringLiteral("<tr>") + CrLf;
        for (int c = 1; c <= r->m_nTotColumns; ++c)
            for (int i = 1; i <= r->m_nDataFields; ++i)
                out += QStringLiteral("<th align=\"right\">%1</th>").arg(HTMLText(r->m_aColumns->at(i, 3).toString().trimmed()))
                       + CrLf;
        out += QStringLiteral("</tr>") + CrLf;
    }

    // The last column is the totals column, so five columns in all leave four for values.
    const int values = r->m_nTotColumns - 1;
    const QString totalsStored = r->m_aColumnHeadings->at(r->m_nTotColumns, 1).toString();
    QString rowKey, rowSort, cls;
    int next = 1;
    bool open = false;
    // Ends the table row: empty cells for the columns it lacks, then its
    // totals, found by one keyed search.
    auto finishRow = [&] {
        out += emptyCells(*r, next, values, cls);
        // The search moves the record pointer, so the position is noted first and restored
        // afterwards; otherwise the main loop would go on from the totals record.
        const bool atEnd = a.eof();
        const int here = a.recNo();
        if (a.seek(Value(TWReportXTab::cellKey(rowSort, rowKey, true, totalsStored)), QStringLiteral("MAINKEY")))
            out += dataCells(*r, cls);
        else
            out += emptyCells(*r, 1, 1, cls);
        if (!atEnd)
            a.go(here);
        out += QStringLiteral("</tr>") + CrLf;
    };
    QList<QString> shown(m_nRowFields);
    // Records of one table row must be adjacent, since a new row is detected only by comparison
    // with the record before.
    a.setOrder(QStringLiteral("MAINKEY"));
    for (a.goTop(); !a.eof(); a.skip(1)) {
        // The totals column is told by the record's role, never by its text.
        if (TWReportXTab::isTotalsRole(a.value(u"_ROLE").toString()))
            continue;
        QString key;
        // The values are joined untrimmed because this key also goes into the search for the row's
        // totals.
        for (int i = 1; i <= m_nRowFields; ++i)
            key += a.value(m_aRowFields->at(i, 1).toString()).toString();
        const QString sort = a.value(u"_SORT").toString();
        // The open flag makes the first record start a row even when its sort value and key are
        // both empty.
        if (!open || sort != rowSort || key != rowKey) {
            if (open)
                finishRow();
            open = true;
            rowSort = sort;
            rowKey = key;
            cls = sort == u"9" ? QStringLiteral(" class=\"grandtotal\"") : QString();
            out += QStringLiteral("<tr>") + CrLf;
            for (int i = 1; i <= m_nRowFields; ++i) {
                QString display = a.value(m_aRowFields->at(i, 1).toString()).toString();
                // Character 255 is dropped before trimming, so a value made only of it and spaces
                // counts as empty and gets a blank cell.
                display.remove(QChar(255));
                display = display.trimmed();
                if (display.isEmpty() || display == shown[i - 1])
                    out += QStringLiteral("<td%1>&nbsp;</td>").arg(cls) + CrLf;
                else
                    out += QStringLiteral("<td%1 align=\"%2\"%3 valign=\"top\">%4</td>")
                               .arg(cls, m_aRowFields->at(i, 3).toString(), attribute(m_aRowFields->at(i, 4).toString()),
                                    HTMLText(display))
                           + CrLf;
                shown[i - 1] = display;
                m_aRowFields->set(i, 2, Value(display));
            }
            next = 1;
        }
        // next is the first column not yet written. If next is 1 and the record belongs to column
        // 3, columns 1 and 2 are filled with empty cells, the data goes into 3 and next becomes 4.
        // A position below next would land on cells already written, so that record is skipped.
        const int c = r->columnPosition(a.value(m_cColumnField).toString(), false);
        if (c < next)
            continue;
        out += emptyCells(*r, next, c - 1, cls);
        next = c + 1;
        out += dataCells(*r, cls);
    }
    // The loop closes a row only when another begins, so the last one is finished here, at end of
    // file, where there is no position to restore.
    if (open)
        finishRow();
    return out;
}
