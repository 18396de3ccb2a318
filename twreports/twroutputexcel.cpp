/*
 * Exports the rows of the report's cursor to a file that a spreadsheet program can open. One
 * writer builds an .xlsx workbook cell by cell, the other an HTML table as text. Both first settle
 * what belongs to a column (cursor field, fonts, formats) and then scan the cursor once, so the
 * row loop works from prepared values. In the workbook the column widths come after the scan, when
 * the longest texts are known, and the book is closed before the finished file replaces the old
 * one. The HTML writer encodes each row as it is made, so the table does not build up in one
 * string.
 */
#include "twreports/twroutputexcel.h"

#include "twreports/twrfields.h"
#include "twreports/twroutputpicture.h"

#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/pagedocs/xlsxbook.h"
#include "platform/runtime/object.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>

using xb::Value;
using xb::pagedocs::CellStyle;
using namespace twoutputpicture;

XB_REGISTER_CLASS(TWROutputExcel, "twreports");
XB_REGISTER_CLASS(TWROutputExcel2, "twreports");

namespace {

const QString CrLf = QStringLiteral("\r\n");

// Serves two cases in the workbook's PerformOutput: a source with no open cursor, and a book that
// fails to close without giving a reason.
QString inUseText()
{
    return TWROutput::resourceText(QStringLiteral("ERR_FILE_IN_USE_IN_OTHER"),
                                   QStringLiteral("The file is in use by another program."));
}

// The report's column of a cursor column, null for one without (GROUPCOUNT).
TWRField* fieldOf(const QList<TWRField*>& fields, const QString& name)
{
    // Names are compared trimmed and without regard to case; when two fields share a cursor
    // column, the first in the list wins.
    for (TWRField* f : fields)
        if (f->m_cCursorFieldName.trimmed().compare(name.trimmed(), Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

// What the row loop needs to know of one sheet column, worked out before the scan. Its index in
// the list is the column's number on the sheet, and the two styles are numbers handed out by the
// workbook.
struct SheetColumn {
    int cursorField = -1;
    char type = 'C';
    TWRField* field = nullptr; // null: the group count column
    int dataStyle = -1;
    int headerStyle = -1;
    bool divide = false;
    bool autoFit = false;
    double width = 10;
    // Characters in the longest text so far, starting with the caption; an auto-fitted width is
    // worked out from it.
    qsizetype longest = 0;
    qsizetype maskWidth = 0; // a numeric column's mask, with room for "$"
};

} // namespace

// --- workbook ------------------------------------------------------------------------------

TWROutputExcel::TWROutputExcel(QObject* parent) : TWROutputCopyTo(parent)
{
    // With memo fields left out, a selection can end up with no columns at all, which
    // PerformOutput reports before it touches the disk.
    m_lIncludeMemoFields = false;
}

bool TWROutputExcel::percentDivided(const TWRField* f)
{
    if (!f->get_cInputMask().contains(u'%'))
        return false;
    // A mask with "%" and two decimals turns 12.50 into 0.125, which the sheet's percent format
    // shows as 12.50% again. With no decimals 45 becomes 0.45, provided the cursor column's name
    // has at most ten characters. One decimal is not divided.
    const int decimals = f->get_nFieldDec();
    return decimals >= 2 || (decimals == 0 && f->m_cCursorFieldName.trimmed().size() <= 10);
}

// Built from the comma, point and percent sign of the mask and the "$" of the column's format; the
// number of digits before the point plays no part. Mask "999,999.99" with "$" gives "$#,##0.00".
QString TWROutputExcel::numberFormat(const TWRField* f, bool keepPercent)
{
    const QString mask = f->get_cInputMask();
    if (mask.trimmed().isEmpty() || !numericColumn(f))
        return QString();
    QString out;
    if (f->get_cFormat().contains(u'$'))
        out += u'$';
    out += mask.contains(u',') ? QStringLiteral("#,##0") : QStringLiteral("0");
    if (const qsizetype dot = mask.indexOf(u'.'); dot >= 0) {
        // The percent sign is taken out before counting, so "999.99%" has two places and not
        // three.
        const qsizetype places = mask.mid(dot + 1).remove(u'%').trimmed().size();
        if (places > 0)
            out += u'.' + QString(places, u'0');
    }
    if (keepPercent && mask.contains(u'%'))
        out += u'%';
    return out;
}

// The order matters: check for columns and an open cursor, prepare the columns and write the
// captions, scan the rows, set the widths, close the book, put the file in place. Both checks come
// before the replacement file is set up.
bool TWROutputExcel::PerformOutput()
{
    const QStringList names = fieldNames();
    if (names.isEmpty())
        return Warning(resourceText(QStringLiteral("ERR_ONLY_MEMO_FIELDS"),
                                    QStringLiteral("Only memo fields were selected: there is nothing to export."))),
               false;
    xb::WorkArea& a = source();
    if (!a.isUsed())
        return Warning(inUseText()), false;
    const QList<TWRField*> fields = reportFields();
    for (const TWRField* f : fields)
        if (f->m_nGroup > 0 && f->m_nCursorStatus != 2 && f->m_lGroupCount)
            m_lShowGroupCount = true;

    // The workbook is written beside the old file and takes its place only
    // when it is whole.
    xb::FileReplacement file(m_cOutputFileName);
    if (!file.isValid())
        return fileFailed(file.errorString(), file.accessDenied());
    xb::pagedocs::XlsxBook book(file.workPath());
    QList<SheetColumn> columns;
    for (const QString& name : names) {
        SheetColumn c;
        c.cursorField = a.table()->fieldIndex(name.trimmed());
        // A name the cursor lacks is skipped, which is why sheet positions come from
        // columns.size() and not from the place in names.
        if (c.cursorField < 0)
            continue;
        c.type = a.table()->fields().at(c.cursorField).type;
        c.field = fieldOf(fields, name);
        CellStyle head;
        if (c.field) {
            TWRField* f = c.field;
            // Font name and size go together: a column without a font name of its own takes both
            // from the report, even if it has a size.
            head.fontName = f->m_cFontName.trimmed().isEmpty() ? m_cFontName.trimmed() : f->m_cFontName.trimmed();
            head.fontSize = f->m_cFontName.trimmed().isEmpty() ? m_nFontSize : f->m_nFontSize;
            head.align = f->m_nFontAlign == 1   ? CellStyle::Align::Right
                         : f->m_nFontAlign == 2 ? CellStyle::Align::Center
                                                : CellStyle::Align::Left;
            // Copied before the bold is set, so the data cells share the caption's font and
            // alignment but stay in normal weight.
            CellStyle data = head;
            head.bold = true; // the caption row
            const QString type = writtenType(f, a).trimmed().toUpper();
            c.divide = percentDivided(f);
            // A percent column that is not divided keeps its values and
            // shows them without the percent sign.
            data.numberFormat = numberFormat(f, c.divide);
            // "@" is the sheet's text format and replaces whatever the mask gave, so a value
            // written as characters is shown as it stands.
            if (type == u"C")
                data.numberFormat = QStringLiteral("@");
            // A spreadsheet stores dates as plain numbers and would show them so without a date
            // format.
            if (data.numberFormat.isEmpty() && c.type == 'D')
                data.numberFormat = QStringLiteral("yyyy-mm-dd");
            if (data.numberFormat.isEmpty() && c.type == 'T')
                data.numberFormat = QStringLiteral("yyyy-mm-dd hh:mm:ss");
            c.dataStyle = book.style(data);
            c.headerStyle = book.style(head);
            c.autoFit = f->m_lAutoFit;
            // The extra characters leave room for the "$". Mask "999,999.99" has 10 characters, so
            // it counts as 12 with "$" and as 11 without.
            if (numericColumn(f) && !f->get_cInputMask().trimmed().isEmpty())
                c.maskWidth = f->get_cInputMask().trimmed().size() + (f->get_cFormat().contains(u'$') ? 2 : 1);
            c.width = f->m_nWidth;
            // The column is appended further down, so columns.size() is still the index this
            // column is about to get.
            book.writeText(0, int(columns.size()), f->get_cCaption().trimmed(), c.headerStyle);
            c.longest = f->get_cCaption().trimmed().size();
        } else {
            // The group count of a summary report, in the report's font.
            CellStyle head;
            head.fontName = m_cFontName.trimmed();
            head.fontSize = m_nFontSize;
            head.align = CellStyle::Align::Right;
            CellStyle data = head;
            head.bold = true;
            data.numberFormat = QStringLiteral("#,##0");
            c.headerStyle = book.style(head);
            c.dataStyle = book.style(data);
            c.autoFit = true;
            const QString caption = resourceText(QStringLiteral("STR_COUNT"), QStringLiteral("Count"));
            book.writeText(0, int(columns.size()), caption, c.headerStyle);
            c.longest = caption.size();
        }
        columns.append(c);
        if (columns.size() >= xb::pagedocs::XlsxBook::MaxColumns)
            break;
    }

    // Row 0 holds the captions, so the first record goes to row 1. At the sheet's row limit the
    // callback returns false and the remaining records are left out.
    int row = 0;
    a.scan([&] {
        if (++row >= xb::pagedocs::XlsxBook::MaxRows)
            return false;
        for (int k = 0; k < columns.size(); ++k) {
            SheetColumn& c = columns[k];
            const Value v = a.value(c.cursorField);
            qsizetype length = 0;
            // A null still gets a cell in the column's style, with empty text, and adds nothing to
            // the fitted width.
            if (v.isNull()) {
                book.writeText(row, k, QString(), c.dataStyle);
            } else if (v.isNumeric()) {
                const double d = c.divide ? v.toDouble() / 100.0 : v.toDouble();
                book.writeNumber(row, k, d, c.dataStyle);
                // A masked number is as wide as its mask; others as their text.
                if (c.autoFit)
                    length = c.maskWidth > 0 ? c.maskWidth : xb::valueText(v).trimmed().size() + 1;
            } else if (v.isLogical()) {
                book.writeBoolean(row, k, v.toBool(), c.dataStyle);
                // Logical, date and date-time cells count with fixed lengths, those of "FALSE"
                // (5), "yyyy-mm-dd" (10) and "yyyy-mm-dd hh:mm:ss" (19).
                length = 5;
            } else if (v.isDate()) {
                book.writeDate(row, k, v.toDate(), c.dataStyle);
                length = 10;
            } else if (v.isDateTime()) {
                book.writeDateTime(row, k, v.toDateTime(), c.dataStyle);
                length = 19;
            } else if (v.isText()) {
                QString text = v.toString();
                // Trailing blanks, the padding of fixed-width fields, go; leading blanks are part
                // of the value and stay.
                qsizetype end = text.size();
                while (end > 0 && text.at(end - 1) == u' ')
                    --end;
                text.truncate(end);
                book.writeText(row, k, text, c.dataStyle);
                length = text.size();
            } else {
                book.writeText(row, k, QString(), c.dataStyle);
            }
            c.longest = qMax(c.longest, length);
        }
        // A failed write ends the scan early; the reason is reported once the book is closed.
        return book.ok();
    });

    // Widths: the column's own, or fitted to the longest text written.
    for (int k = 0; k < columns.size(); ++k) {
        const SheetColumn& c = columns.at(k);
        // A fitted width is the character count plus a tenth, plus 2: 10 characters give 13. A
        // width set by the user is held between 1 and 255, the widest column a sheet can have.
        const double width = c.autoFit ? qMin(255.0, double(c.longest) * 1.1 + 2) : qBound(1.0, c.width, 255.0);
        book.setColumn(k, width);
    }
    if (!book.close()) {
        // The book's reason names the file and what the system said.
        const QString why = book.error();
        // An empty reason is taken as a file in use. A reason that already names the file is shown
        // as it is; one that does not is put into a sentence with the name.
        Warning(why.isEmpty() ? inUseText()
                : why.contains(m_cOutputFileName) ? why
                                                  : QStringLiteral("The workbook %1 cannot be written: %2").arg(m_cOutputFileName, why));
        return false;
    }
    if (!file.commit())
        return fileFailed(file.errorString(), file.accessDenied());
    return true;
}

// --- HTML table ----------------------------------------------------------------------------

QString TWROutputExcel2::GetFormat(const Value& toField)
{
    // The style attribute is the return value, while the bold and italic tags are left in
    // m_cPreFormat and m_cPostFormat. Each call overwrites those two, so a caller must copy them
    // before asking for the next column. Anything but a field gives empty texts.
    auto* f = qobject_cast<TWRField*>(toField.toObject());
    m_cPreFormat.clear();
    m_cPostFormat.clear();
    if (!f)
        return QString();
    const auto text = [this](const QString& s) { return m_lNoHTMLEscaping ? s : s.toHtmlEscaped(); };
    // One style attribute: the font when it is not the report's, the width,
    // the alignment.
    QStringList style;
    const bool ownFont = !f->m_cFontName.trimmed().isEmpty();
    if (ownFont && f->m_cFontName.trimmed().compare(m_cFontName.trimmed(), Qt::CaseInsensitive) != 0)
        style << QStringLiteral("font-family: %1; font-size: %2pt").arg(text(f->m_cFontName.trimmed())).arg(f->m_nFontSize);
    if (f->m_lFontBold) {
        m_cPreFormat = QStringLiteral("<b>");
        m_cPostFormat = QStringLiteral("</b>");
    }
    // The closing tag goes in front of the one already there, so the pairs nest: "<b><i>" before
    // the text and "</i></b>" after it.
    if (f->m_lFontItalic) {
        m_cPreFormat += QStringLiteral("<i>");
        m_cPostFormat.prepend(QStringLiteral("</i>"));
    }
    if (!f->m_lAutoFit) {
        QFont font(ownFont ? f->m_cFontName.trimmed() : m_cFontName.trimmed());
        const int size = ownFont ? f->m_nFontSize : m_nFontSize;
        if (size > 0)
            font.setPointSize(size);
        font.setBold(f->m_lFontBold);
        font.setItalic(f->m_lFontItalic);
        // The width is counted in characters but HTML wants pixels: a width of 20 becomes the
        // measured length of twenty letters "N" in the column's font, size and weight. A negative
        // width counts as 0.
        style << QStringLiteral("width: %1px").arg(QFontMetrics(font).horizontalAdvance(QString(qMax(0, f->m_nWidth), u'N')));
    }
    if (f->m_nFontAlign == 1)
        style << QStringLiteral("text-align: right");
    else if (f->m_nFontAlign == 2)
        style << QStringLiteral("text-align: center");
    // Added for each column, so the style list is not empty when it is joined.
    style << QStringLiteral("vertical-align: top");
    return QStringLiteral(" style=\"%1\"").arg(style.join(QStringLiteral("; ")));
}

bool TWROutputExcel2::PerformOutput()
{
    xb::SettingsScope scope; // dates with four-digit years
    xb::langSettings().century = true;
    const auto text = [this](const QString& s) { return m_lNoHTMLEscaping ? s : s.toHtmlEscaped(); };
    QList<TWRField*> fields;
    for (TWRField* f : reportFields()) {
        if (f->m_nCursorStatus > 0 && outputType(f).trimmed().toUpper() != u"G" && fieldType(f) != u"G")
            fields.append(f);
        if (f->m_nGroup > 0 && f->m_nCursorStatus != 2 && f->m_lGroupCount)
            m_lShowGroupCount = true;
    }
    QStringList formats, pre, post;
    for (TWRField* f : fields) {
        // Asked once for each column before the scan. The three lists run parallel to fields, and
        // the caption row and the data rows both use them by the same index.
        formats << GetFormat(Value(f));
        pre << m_cPreFormat;
        post << m_cPostFormat;
    }
    const bool count = m_lSummary && m_lShowGroupCount;
    // A whole document with its encoding; the report's font is the body's.
    QString body = QStringLiteral("<body>");
    if (!m_cFontName.trimmed().isEmpty())
        body = QStringLiteral("<body style=\"font-family: %1%2\">")
                   .arg(text(m_cFontName.trimmed()),
                        m_nFontSize > 0 ? QStringLiteral("; font-size: %1pt").arg(m_nFontSize) : QString());
    QString out = QStringLiteral("<!DOCTYPE html>") + CrLf + QStringLiteral("<html>") + CrLf + QStringLiteral("<head>") + CrLf
                  + QStringLiteral("<meta charset=\"%1\">").arg(m_lUTF8 ? QStringLiteral("utf-8") : QStringLiteral("windows-1252"))
                  + CrLf + QStringLiteral("<title>%1</title>").arg(text(m_cReportName.trimmed())) + CrLf
                  + QStringLiteral("</head>") + CrLf + body + CrLf + QStringLiteral("<table>") + CrLf
                  + QStringLiteral("<tr>") + CrLf;
    for (int k = 0; k < fields.size(); ++k)
        out += QStringLiteral("<td%1>%2%3%4</td>").arg(formats[k], pre[k], text(fields[k]->get_cCaption()), post[k]) + CrLf;
    if (count)
        out += QStringLiteral("<td style=\"text-align: right\">Count</td>") + CrLf;
    out += QStringLiteral("</tr>") + CrLf;

    TWROutputStream s;
    // Takes the same flag as the charset in the head; the two must agree or a browser misreads the
    // accented letters.
    TWROutputEncoder encoder(m_lUTF8);
    if (!s.open(m_cOutputFileName))
        return fileFailed(s);
    xb::WorkArea& a = source();
    QList<int> cursorFields;
    // -1 marks a column the cursor does not have; its cells are made from null. Looking the
    // positions up here spares a search by name in each row.
    for (TWRField* f : fields)
        cursorFields << (a.isUsed() ? a.table()->fieldIndex(f->m_cCursorFieldName.trimmed()) : -1);
    const int countField = a.isUsed() ? a.table()->fieldIndex(QStringLiteral("GROUPCOUNT")) : -1;
    if (a.isUsed()) {
        a.scan([&] {
            out += QStringLiteral("<tr>") + CrLf;
            for (int k = 0; k < fields.size(); ++k) {
                const TWRField* f = fields.at(k);
                const Value v = cursorFields[k] >= 0 ? a.value(cursorFields[k]) : Value::null();
                QString cell;
                if (!f->get_cInputMask().isEmpty())
                    cell = xb::transformValue(v, picture(f)).trimmed();
                else if (v.isText()) {
                    cell = v.toString();
                    while (cell.endsWith(u' '))
                        cell.chop(1);
                } else
                    cell = xb::valueText(v);
                // Escaped before the line breaks are turned into tags; the other way round the
                // "<br>" itself would be escaped and show as text.
                cell = text(cell);
                // The pair goes first, so that a carriage return with its line feed gives one
                // "<br>" and not two.
                if (v.type() == xb::Type::Memo || fieldType(f) == u"M")
                    cell.replace(CrLf, QStringLiteral("<br>")).replace(u'\r', QStringLiteral("<br>")).replace(u'\n', QStringLiteral("<br>"));
                out += QStringLiteral("<td%1>%2%3%4</td>").arg(formats[k], pre[k], cell, post[k]) + CrLf;
            }
            if (count) {
                // A cursor without the count column shows 0 here.
                const Value n = countField >= 0 ? a.value(countField) : Value(0.0);
                out += QStringLiteral("<td style=\"text-align: right\">%1</td>").arg(xb::transformValue(n, QStringLiteral("999,999")).trimmed()) + CrLf;
            }
            out += QStringLiteral("</tr>") + CrLf;
            // On the first row out still holds the document's head and the captions, so they go
            // out with it. Without any rows they stay in out until the closing tags are added
            // below.
            encoder.append(s.buffer(), out);
            out.clear();
            s.flushIfFull();
            return !s.failed();
        });
    }
    out += QStringLiteral("</table>") + CrLf + QStringLiteral("</body>") + CrLf + QStringLiteral("</html>") + CrLf;
    encoder.append(s.buffer(), out);
    if (!s.close())
        return fileFailed(s);
    noteReplaced(encoder);
    return true;
}
