/*
 * Writes the report's rows as lines of text, comma-delimited or in fixed-width columns. CreateFile
 * leads to writeFile, which opens the stream, describes the columns, lets the writer adjust them
 * in prepareColumns, then asks for the heading line and for one line per row. Both writers build
 * their lines with delimitedLine, so headings and rows skip the same columns. The hooks rely on
 * the encoder, the date cache and m_area, which writeFile sets up first; m_area is null again once
 * the rows are done.
 */
#include "twreports/twroutputtext.h"

#include "twreports/twrfields.h"

#include "platform/lang/format.h"
#include "platform/lang/settings.h"
#include "platform/runtime/object.h"
#include "platform/table/recordview.h"
#include "platform/table/session.h"

#include <QRegularExpression>

using xb::Value;

XB_REGISTER_CLASS(TWROutputFile, "twreports");
XB_REGISTER_CLASS(TWROutputDelimited, "twreports");
XB_REGISTER_CLASS(TWROutputText, "twreports");

namespace {

// Leading and trailing blanks removed (line breaks and other characters kept).
QStringView trimBlanks(QStringView s)
{
    // The result points into the caller's text, which must outlive it.
    qsizetype b = 0, e = s.size();
    while (b < e && s[b] == u' ')
        ++b;
    while (e > b && s[e - 1] == u' ')
        --e;
    return s.sliced(b, e - b);
}

// Filled with blanks on the right, or cut, to the length.
QString fitted(const QString& s, int length)
{
    return s.size() >= length ? s.left(length) : s + QString(length - s.size(), u' ');
}

// The plain text of a value: numbers without leading blanks, dates with a
// four-digit year (the writer's settings scope turns the century on).
QString plainText(const Value& v, QChar type)
{
    // Null gives no text at all here; printed tests for null first because the fixed-width file
    // shows the value's own null text.
    if (v.isNull())
        return QString();
    if (type == u'Y')
        return xb::formatNumber(v.toDouble(), 4);
    return xb::valueText(v);
}

} // namespace

// --- TWROutputFile -------------------------------------------------------------------------

void TWROutputFile::CreateFieldList(TWROutputColumns& columns)
{
    // The base call comes first, before the loop reads the report fields; the list is then cleared
    // so that a repeated call does not add the columns twice.
    TWROutput::CreateFieldList();
    columns.clear();
    m_lShowGroupCount = false;
    const xb::WorkArea& a = source();
    auto* collection = qobject_cast<TWRFieldCollection*>(m_oFieldsCollection.toObject());
    for (TWRField* f : reportFields()) {
        // Tested before the skip below, so a field that is not itself written can still ask for
        // the group count.
        if (f->m_nGroup > 0 && f->m_nCursorStatus != 2 && f->m_lGroupCount)
            m_lShowGroupCount = true;
        if (f->m_nCursorStatus <= 0 || f->m_nWidth <= 0)
            continue;
        TWROutputColumn c;
        c.name = f->m_cCursorFieldName.trimmed();
        const QString type = writtenType(f, a);
        c.type = type.isEmpty() ? u'C' : type.at(0);
        c.caption = collection ? collection->GetCaption(f->get_cCaption()) : f->get_cCaption().trimmed();
        c.field = a.isUsed() ? a.table()->fieldIndex(c.name) : -1;
        // The field's output length wins, then its field length, then the width of the cursor
        // column. With 0, 0 and a cursor width of 25 the column is 25 long.
        int length = f->m_nOutputLen > 0 ? f->m_nOutputLen : f->get_nFieldLen();
        if (length <= 0 && c.field >= 0)
            length = a.table()->fields().at(c.field).width;
        // Dates, date-times and logicals are as wide as their text form.
        if (c.type == u'D')
            length = qMax(length, int(xb::dateToText(QDate(2000, 12, 31)).size()));
        else if (c.type == u'T')
            length = qMax(length, int(xb::dateTimeToText(QDateTime(QDate(2000, 12, 31), QTime(12, 59, 59))).size()));
        else if (c.type == u'L')
            length = qMax(length, 3);
        // A caption longer than the data widens the column, but only when headings are written: a
        // 12-character caption over a length of 8 gives 12.
        if (m_lOutputHeadings)
            length = qMax(length, int(c.caption.size()));
        c.length = length;
        columns.append(c);
    }
    // A summary gets its group count as one extra column after all the others; if the cursor lacks
    // GROUPCOUNT, the position is -1 and the hooks read it as null.
    if (m_lSummary && m_lShowGroupCount) {
        TWROutputColumn c;
        c.name = QStringLiteral("GROUPCOUNT");
        c.type = u'N';
        c.length = 5;
        c.caption = resourceText(QStringLiteral("STR_COUNT"), QStringLiteral("Count"));
        c.field = a.isUsed() ? a.table()->fieldIndex(c.name) : -1;
        columns.append(c);
    }
}

// The three base hooks are empty, so a writer that overrides none of them produces a file without
// lines.
void TWROutputFile::OutputHeadings(const TWROutputColumns&, QByteArray&) {}

void TWROutputFile::prepareColumns(TWROutputColumns&) {}

void TWROutputFile::PerformOutput(const TWROutputColumns&, QByteArray&) {}

bool TWROutputFile::CreateFile()
{
    return guarded([this] { return writeFile(); });
}

bool TWROutputFile::writeFile()
{
    // Both are renewed for each file: the cached dates are already encoded bytes and would be
    // wrong in a file of another encoding.
    m_encoder = TWROutputEncoder(m_lUTF8);
    m_dates.clear();
    TWROutputStream out;
    if (!out.open(m_cOutputFileName))
        return fileFailed(out);
    // The scope opens before the century is changed and lasts until the return, so column widths,
    // headings and rows are all made under the same settings.
    xb::SettingsScope scope;
    xb::langSettings().century = true;
    TWROutputColumns columns;
    CreateFieldList(columns);
    xb::WorkArea& a = source();
    // Set before prepareColumns because the fixed-width writer scans the rows there to measure
    // them.
    m_area = &a;
    prepareColumns(columns);
    if (m_lOutputHeadings)
        OutputHeadings(columns, out.buffer());
    if (a.isUsed()) {
        a.scan([&] {
            PerformOutput(columns, out.buffer());
            out.flushIfFull();
            return !out.failed();
        });
    }
    m_area = nullptr;
    // The result is kept so that replaced characters are noted even when closing fails; the
    // failure is passed on afterwards.
    const bool written = out.close();
    noteReplaced(m_encoder);
    return written ? true : fileFailed(out);
}

// --- TWROutputDelimited --------------------------------------------------------------------

namespace {

// The first character of a text value that makes a spreadsheet run it.
bool startsFormula(QChar c)
{
    return c == u'=' || c == u'+' || c == u'-' || c == u'@' || c == u'\t' || c == u'\r';
}

} // namespace

void TWROutputDelimited::prepareColumns(TWROutputColumns&)
{
    // The keyword must fill its line, in upper or lower case and with blanks around it allowed; a
    // line such as "NOFORMULAGUARD=1" does not count. The answer is worked out once per file and
    // kept in m_guard for the headings and rows.
    bool keyword = false;
    for (const QString& line : m_cReportProp.split(QRegularExpression(QStringLiteral("[\r\n]+"))))
        keyword = keyword || line.trimmed().compare(u"NOFORMULAGUARD", Qt::CaseInsensitive) == 0;
    m_guard = m_lFormulaGuard && !keyword;
}

void TWROutputDelimited::quoted(QByteArray& out, QStringView text)
{
    // Captions and text values share this path, so the guard covers headings too: =A1 is written
    // as "'=A1". An inner quote is doubled, so 5" pipe becomes "5"" pipe". The text is copied only
    // when it holds a quote.
    out += '"';
    if (m_guard && !text.isEmpty() && startsFormula(text.front()))
        out += '\'';
    if (!text.contains(u'"')) {
        m_encoder.append(out, text);
    } else {
        QString doubled = text.toString();
        doubled.replace(u'"', QStringLiteral("\"\""));
        m_encoder.append(out, doubled);
    }
    out += '"';
}

namespace {

// Runs write for every column but pictures, with the separator between
// them, and ends the line.
template <class Write>
void delimitedLine(const TWROutputColumns& columns, QByteArray& out, Write write, char separator = ',')
{
    // The flag follows written columns, not positions, so a skipped picture leaves no stray
    // separator: text, picture, number gives two values and one comma.
    bool first = true;
    for (const TWROutputColumn& c : columns) {
        if (c.type == u'G')
            continue;
        if (!first)
            out += separator;
        first = false;
        write(c);
    }
    out += "\r\n";
}

} // namespace

bool TWROutputDelimited::rawText(const TWROutputColumn& c, QByteArray& out)
{
    // Every refusal comes before the first byte is appended, so the caller can take the general
    // path without removing half a value. UTF-8 output needs conversion, and buffered changes may
    // not yet be in the stored record.
    if (c.field < 0 || m_encoder.utf8() || m_area->buffering() != xb::Buffering::None)
        return false;
    // The record view reads the stored record (none at the end of the file).
    xb::RecordView* view = m_area->view();
    if (!view)
        return false;
    const xb::TablePtr& t = m_area->table();
    const xb::FieldDef& f = t->fields().at(c.field);
    if (f.type != 'C' || (t->codec().codePage() != 1252 && !f.binary) || view->isNull(c.field))
        return false;
    const xb::StoredText text = view->storedText(c.field).trimmedRight();
    const char* p = text.data();
    int b = 0;
    const int e = text.size();
    // Leading blanks are passed over before the guard looks at the first character, as in the
    // general path. A blank value ends with b equal to e and is written as two quotes.
    while (b < e && p[b] == ' ')
        ++b;
    out += '"';
    if (m_guard && b < e && startsFormula(QChar::fromLatin1(p[b])))
        out += '\'';
    // Quotes are doubled byte by byte, which works because the code page uses one byte per
    // character.
    for (int i = b; i < e; ++i) {
        if (p[i] == '"')
            out += '"';
        out += p[i];
    }
    out += '"';
    return true;
}

void TWROutputDelimited::OutputHeadings(const TWROutputColumns& columns, QByteArray& out)
{
    delimitedLine(columns, out, [&](const TWROutputColumn& c) { quoted(out, c.caption); });
}

void TWROutputDelimited::PerformOutput(const TWROutputColumns& columns, QByteArray& out)
{
    delimitedLine(columns, out, [&](const TWROutputColumn& c) {
        if (c.type == u'C' && rawText(c, out))
            return;
        // A column the cursor lacks reads as null, so its place in the line is kept.
        const Value v = c.field >= 0 ? m_area->value(c.field) : Value::null();
        switch (c.type.unicode()) {
        case u'C': case u'M': case u'V':
            quoted(out, v.isNull() ? QStringView() : trimBlanks(v.toString()));
            break;
        case u'D':
            if (v.isDate() || v.isEmpty()) {
                // The text of a day is formatted and encoded once and then reused, so 10,000 rows
                // spread over 30 days format 30 dates. The key is the Julian day, with 0 for a
                // value that has no valid date.
                const qint64 day = v.toDate().isValid() ? v.toDate().toJulianDay() : 0;
                auto it = m_dates.constFind(day);
                if (it == m_dates.constEnd())
                    it = m_dates.insert(day, m_encoder.encode(plainText(v, c.type)));
                out += *it;
            } else {
                m_encoder.append(out, plainText(v, c.type));
            }
            break;
        case u'L':
            out += v.isNull() ? "\"\"" : v.toBool() ? "\"Y\"" : "\"N\"";
            break;
        // These go out without quotes and past the formula guard, so -5 stays a number and gets no
        // apostrophe.
        case u'T': case u'N': case u'F': case u'I': case u'B': case u'Y':
            m_encoder.append(out, plainText(v, c.type));
            break;
        // Other types add nothing, but their separator is already written, so later values keep
        // their position.
        default:
            break;
        }
    });
}

// --- TWROutputText -------------------------------------------------------------------------

namespace {

bool numberType(QChar t)
{
    return QStringLiteral("NFIBY").contains(t);
}

// The text of a value as the fixed-width file prints it.
QString printed(const Value& v, QChar type)
{
    // Measuring and printing both use this function, so the width found in prepareColumns is the
    // width really needed. Only trailing blanks of text are dropped: two blanks, "ab" and three
    // blanks count as 4.
    QString text = v.isNull() ? xb::valueText(v) : plainText(v, type);
    if (v.isText()) {
        qsizetype end = text.size();
        while (end > 0 && text.at(end - 1) == u' ')
            --end;
        text.truncate(end);
    }
    return text;
}

} // namespace

void TWROutputText::prepareColumns(TWROutputColumns& columns)
{
    // Every column is as wide as the widest value it prints, so nothing is
    // cut and no value runs into the next column.
    if (!m_area || !m_area->isUsed())
        return;
    // This costs a full extra pass over the rows before the first line is written. Lengths only
    // grow: a declared 8 with a widest value of 11 becomes 11. Memos are left out because they are
    // written at their own length.
    m_area->scan([&] {
        for (TWROutputColumn& c : columns)
            if (c.type != u'G' && c.type != u'M' && c.field >= 0)
                c.length = qMax(c.length, int(printed(m_area->value(c.field), c.type).size()));
        return true;
    });
}

void TWROutputText::OutputHeadings(const TWROutputColumns& columns, QByteArray& out)
{
    // Captions are not cut, since CreateFieldList has already widened the columns to them when
    // headings are on.
    delimitedLine(columns, out, [&](const TWROutputColumn& c) { m_encoder.append(out, fitted(c.caption, c.length)); }, ' ');
}

void TWROutputText::PerformOutput(const TWROutputColumns& columns, QByteArray& out)
{
    delimitedLine(
        columns, out,
        [&](const TWROutputColumn& c) {
            const Value v = c.field >= 0 ? m_area->value(c.field) : Value::null();
            if (c.type == u'M') {
                m_encoder.append(out, v.isNull() ? xb::valueText(v) : plainText(v, c.type));
                return;
            }
            const QString text = printed(v, c.type);
            // In a column of 8, 12.50 gets three blanks in front; other types are filled on the
            // right.
            if (numberType(c.type) && text.size() < c.length)
                m_encoder.append(out, QString(c.length - text.size(), u' ') + text); // numbers right-aligned
            else
                m_encoder.append(out, fitted(text, c.length));
        },
        ' ');
}
