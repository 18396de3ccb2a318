/*
 * Moves one report between the reports table and a single exchange file made of bracketed
 * sections, one per table column, followed by the report's layout. Export finds the row by name,
 * writes its non-empty columns as sections and appends the layout bytes last. Import splits the
 * file with setLines, lets ParseLine fill a Record section by section, checks the report name, and
 * only then opens the table, stores the layout through takeLayout and appends a row. The cell and
 * block formats are shared knowledge of Export and ParseLine, so a change to one needs the
 * matching change in the other. m_lines and m_lineStarts must come from the same text that
 * takeLayout receives.
 */
#include "twreports/twrexchange.h"
#include "twreports/twrnamerule.h"

#include "twcommon/twlogger.h"
#include "twcommon/twvaluetext.h"

#include "platform/runtime/error.h"
#include "platform/runtime/object.h"
#include "platform/table/savedarray.h"
#include "platform/table/session.h"
#include "platform/table/table.h"

#include "twreports/twroutput.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

using xb::FieldDef;
using xb::Value;

XB_REGISTER_CLASS(TWRImport, "twreports");

namespace twreportstable {

// ParseLine accepts only the section names listed here and picks its reading rule from the type
// given here. Export instead walks the real table's columns, so a column added to the table but
// not to this list gives files that Import rejects as soon as that column is filled.
QList<FieldDef> fields()
{
    const auto memo = [](const char* n, bool binary = false) {
        FieldDef f(QString::fromLatin1(n), 'M', 10);
        f.binary = binary;
        return f;
    };
    return {FieldDef(QStringLiteral("REPORTNAME"), 'C', kNameWidth), memo("REPORTFILE"),
            FieldDef(QStringLiteral("REPORTCLS"), 'C', 30),         memo("REPORTLIB"),
            FieldDef(QStringLiteral("REP_GROUP"), 'C', 60),         FieldDef(QStringLiteral("DATAGROUP"), 'C', 60),
            memo("STDFILT"),                                        FieldDef(QStringLiteral("ALLOWFILT"), 'L', 1),
            FieldDef(QStringLiteral("ALLOWSORT"), 'L', 1),          memo("SORTARRAY", true),
            FieldDef(QStringLiteral("USER"), 'C', 8),               FieldDef(QStringLiteral("EDIT_DEL"), 'L', 1),
            FieldDef(QStringLiteral("PUBLIC"), 'L', 1),             FieldDef(QStringLiteral("DATACLS"), 'C', 30),
            memo("DATALIB"),                                        memo("QUICKFLDS", true),
            memo("COMMENTS"),                                       FieldDef(QStringLiteral("REP_TYPE"), 'C', 1),
            FieldDef(QStringLiteral("LASTSORT"), 'L', 1),           memo("FOOTER"),
            memo("HEADER"),                                         FieldDef(QStringLiteral("LEFTMARGIN"), 'N', 2),
            FieldDef(QStringLiteral("LASTOPTION"), 'L', 1),         memo("DOQUERY"),
            FieldDef(QStringLiteral("USEPRINTER"), 'L', 1),         memo("FILTER", true),
            memo("REPORTPROP"),                                     memo("ONSELECT"),
            memo("AFTERRUN"),                                       FieldDef(QStringLiteral("ORIENTAT"), 'N', 1),
            FieldDef(QStringLiteral("SUMMARY"), 'L', 1),            memo("FRXFILE", true),
            memo("FRTFILE", true),                                  FieldDef(QStringLiteral("FONTNAME"), 'C', 30),
            FieldDef(QStringLiteral("FONTSIZE"), 'N', 2),           memo("BEFOREDATA"),
            memo("AFTERDATA")};
}

} // namespace twreportstable

namespace {

const QByteArray kCrLf("\r\n");
// Windows-1252 decodes this byte as U+00FF, which is why ParseLine looks for QChar(0xFF) when it
// puts the line breaks back.
const char kLineBreakByte = char(0xFF); // a line break inside a condition text

// Cuts blanks only. Tabs and line breaks stay, unlike with QByteArray::trimmed, so memo text keeps
// its own ending.
QByteArray rtrimmed(const QByteArray& b)
{
    qsizetype e = b.size();
    while (e > 0 && b[e - 1] == ' ')
        --e;
    return b.left(e);
}

QByteArray trimmed(const QByteArray& b)
{
    qsizetype s = 0;
    while (s < b.size() && b[s] == ' ')
        ++s;
    return rtrimmed(b.mid(s));
}

bool isLayoutExtension(const QString& suffix)
{
    const QString s = suffix.toUpper();
    return s == u"FRX" || s == u"LBX" || s == u"RPT";
}

// The path must have a suffix, because its first letter is read to choose the case of the new one;
// callers check for FRX or LBX first. "Sales.frx" gives "Sales.frt" and "Sales.LBX" gives
// "Sales.LBT".
QString memoCompanion(const QString& path)
{
    const QFileInfo fi(path);
    const QString ext = fi.suffix().toUpper() == u"FRX" ? QStringLiteral("FRT") : QStringLiteral("LBT");
    const QString suffix = fi.suffix().at(0).isLower() ? ext.toLower() : ext;
    return fi.path() + u'/' + fi.completeBaseName() + u'.' + suffix;
}

// A cell line of a block.
QByteArray cellLine(const Value& v, bool wholeNumbers, bool escapeBreaks, const xb::Codec& codec)
{
    // The letter before the comma tells cellValue which type to rebuild: L for logical, N for
    // number, C for text.
    if (v.isLogical())
        return v.toBool() ? QByteArray("L,.T.") : QByteArray("L,.F.");
    if (v.isNumeric()) {
        // Rounds to the nearest whole number, halves away from zero, so 2.5 is written as "N,3".
        if (wholeNumbers)
            return "N," + QByteArray::number(qint64(std::llround(v.toDouble())));
        return "N," + TWNumberText(v).toLatin1();
    }
    QString text;
    // A value with no stored text still gives a line, "C,". Dropping it would shift every later
    // cell of the block, since ParseLine finds rows and columns by counting lines.
    if (!TWValueToStoredText(v, &text))
        text.clear();
    QByteArray b = codec.encode(text);
    // The pair must be replaced before the single characters. Otherwise one CR LF would turn into
    // two marker bytes and come back as two line breaks.
    if (escapeBreaks) {
        b.replace("\r\n", QByteArray(1, kLineBreakByte));
        b.replace('\r', kLineBreakByte);
        b.replace('\n', kLineBreakByte); // a line feed alone would split the cell too
    }
    return "C," + b;
}

Value cellValue(const QByteArray& line, const xb::Codec& codec)
{
    // Only the first comma separates, so "C,a,b" yields the text "a,b". A line without a comma, or
    // with a letter other than N or L, is taken as text.
    const qsizetype comma = line.indexOf(',');
    const QByteArray type = comma < 0 ? QByteArray() : line.left(comma).trimmed().toUpper();
    const QByteArray text = comma < 0 ? line : line.mid(comma + 1);
    if (type == "N")
        return Value(TWLeadingNumber(QString::fromLatin1(text)));
    if (type == "L")
        return Value(text.trimmed().toUpper().startsWith(".T."));
    // Blanks at both ends are lost here; the FILTER branch of ParseLine puts a trailing one back
    // where it is needed.
    const QByteArray value = trimmed(text);
    return Value(codec.decode(value.constData(), int(value.size())));
}

// The file itself, or the one of its folder whose name differs only in
// letter case (layouts named on another system).
QString existingFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return path;
    const QFileInfo fi(path);
    const QStringList names = fi.dir().entryList(QDir::Files);
    for (const QString& n : names)
        if (n.compare(fi.fileName(), Qt::CaseInsensitive) == 0)
            return fi.dir().filePath(n);
    // With no match the path comes back unchanged, so the caller's own open or existence test
    // reports the miss.
    return path;
}

xb::ArrayPtr toArray(const QList<QList<Value>>& rows, int cols)
{
    // The array has at least one row even for an empty list. Cells are numbered from 1 in the
    // array but from 0 in the lists; list cells past the column count are dropped, and short rows
    // leave the rest as the array was made.
    auto a = xb::Array::make(qMax(1, int(rows.size())), cols);
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < cols && c < rows[r].size(); ++c)
            a->set(r + 1, c + 1, rows[r][c]);
    return a;
}

} // namespace

// --- helpers -------------------------------------------------------------------------------

void TWRImport::fail(const QString& id, const QString& english)
{
    // Besides keeping the text, this passes it to the public oMessage object when there is one.
    // Branches that assign m_cErrorMessage directly stay silent and leave the display to the
    // caller.
    m_cErrorMessage = TWROutput::resourceText(id, english);
    if (QObject* message = TWPublicObject(QStringLiteral("oMessage")))
        xb::tryCallMethod(message, u"ErrorMessage", {Value(m_cErrorMessage)});
}

// Uses the area already open under the alias if there is one, and otherwise opens the table. The
// result remembers which case it was and which area was selected before, so that closeTable can
// undo exactly this call. Opening can throw xb::Error, so callers wrap it.
TWRImport::Opened TWRImport::openTable()
{
    Opened o;
    xb::DataSession& s = xb::currentSession();
    o.previous = s.selected();
    o.area = s.findAlias(QString::fromLatin1(twreportstable::kAlias));
    if (!o.area) {
        const int n = s.use(m_cReportsTable, QString::fromLatin1(twreportstable::kAlias), 0);
        o.area = &s.area(n);
        o.openedHere = true;
    }
    return o;
}

// Closes the area only if the matching openTable opened it. This lets CreateUniqueReportName run
// inside Import without closing the table Import is still using.
void TWRImport::closeTable(const Opened& o)
{
    xb::DataSession& s = xb::currentSession();
    if (o.openedHere && o.area)
        s.closeArea(o.area->number());
    s.select(o.previous);
}

// Compares without regard to letter case or outer blanks, because a character column comes back
// padded to its width. Deleted rows do not block a name.
bool TWRImport::nameTaken(xb::WorkArea& a, const QString& name)
{
    const xb::TablePtr t = a.table();
    const int field = t->fieldIndex(u"REPORTNAME");
    const QString wanted = name.trimmed().toUpper();
    for (int r = 1; r <= t->recordCount(); ++r)
        if (!t->isDeleted(r) && t->value(r, field).toString().trimmed().toUpper() == wanted)
            return true;
    return false;
}

QString TWRImport::CreateUniqueReportName(const QString& tcReportName)
{
    Opened o;
    try {
        o = openTable();
    } catch (const xb::Error&) {
        // Without the table no name can be compared, so the wish is only cut to the column width.
        return tcReportName.left(twreportstable::kNameWidth).trimmed();
    }
    const int width = twreportstable::kNameWidth;
    QString base = tcReportName;
    while (base.endsWith(u' '))
        base.chop(1);
    QString candidate = base.left(width).trimmed();
    // "Copy of " in front, once per name taken; once the prefixes fill the
    // width the candidate no longer changes, so a number follows instead.
    for (int n = 1; nameTaken(*o.area, candidate); ++n) {
        // Each prefix takes 8 characters. While n of them are shorter than the column, some of the
        // base name remains and each round gives a new candidate; past that point the cut text
        // would repeat forever.
        if (8 * n < width) {
            candidate = (QStringLiteral("Copy of ").repeated(n) + base).left(width).trimmed();
        } else {
            // (width + 7) / 8 is the first n that reaches this branch, so numbering starts at 2.
            // If the width were 60, the branch would start at n = 8 and give 8 - 8 + 2 = 2, then 3
            // for n = 9. The base is cut by the length of the suffix, so the number always
            // survives.
            const QString suffix = QStringLiteral(" (%1)").arg(n - (width + 7) / 8 + 2);
            candidate = base.left(width - int(suffix.size())).trimmed() + suffix;
        }
    }
    closeTable(o);
    return candidate;
}

// --- export --------------------------------------------------------------------------------

bool TWRImport::Export(const QString& tcFile, const QString& tcReportName)
{
    m_cErrorMessage.clear();
    Opened o;
    if (!xb::captureError(m_cErrorMessage, [&] {
            o = openTable();
        }))
        return false;
    xb::WorkArea& a = *o.area;
    const xb::TablePtr t = a.table();
    const xb::Codec& codec = t->codec();
    // Zero means not found, as records count from 1. The first undeleted row with the name wins.
    int recno = 0;
    const int nameField = t->fieldIndex(u"REPORTNAME");
    const QString wanted = tcReportName.trimmed().toUpper();
    if (nameField >= 0) {
        for (int r = 1; r <= t->recordCount() && !recno; ++r)
            if (!t->isDeleted(r) && t->value(r, nameField).toString().trimmed().toUpper() == wanted)
                recno = r;
    }
    if (!recno) {
        closeTable(o);
        m_cErrorMessage = TWROutput::resourceText(QStringLiteral("STR_INVALID_IMPORT_FILE"),
                                                  QStringLiteral("The report does not exist."));
        return false;
    }
    const QString tableFolder = QFileInfo(t->path()).absolutePath();
    QByteArray out;
    QString reportFile;
    QByteArray frx, frt;
    try {
        for (int i = 0; i < t->fieldCount(); ++i) {
            const FieldDef& f = t->fields().at(i);
            const QString name = f.name.toUpper();
            if (name == u"REPORTFILE") {
                // Held back until all columns are written. The layout must come last, because
                // ParseLine stops at its heading and takes nothing after it as a section.
                reportFile = t->value(recno, i).toString().trimmed();
                continue;
            }
            if (name == u"FRXFILE" || name == u"FRTFILE") {
                (name == u"FRXFILE" ? frx : frt) = t->memoBytes(recno, i);
                continue;
            }
            const Value v = t->value(recno, i);
            // Empty columns get no section at all, and on import they keep what the appended blank
            // row holds.
            if (v.isNull() || v.isEmpty())
                continue;
            out += '[' + name.toLatin1() + ']' + kCrLf;
            if (name == u"SORTARRAY" || name == u"QUICKFLDS" || name == u"FILTER") {
                xb::ArrayPtr arr;
                try {
                    // Bytes that do not restore to an array are not an error for the export: the
                    // section then consists of its heading and an empty line.
                    arr = xb::restoreArrayBytes(t->memoBytes(recno, i));
                } catch (const xb::Error&) {
                    arr = nullptr;
                }
                const bool twoD = arr && arr->isTwoDimensional();
                bool write = false;
                // A FILTER block counts as filled by the second cell of its first row, the other
                // two by the first cell. The column count is tested first so that cell (1, 2) is
                // known to exist.
                if (twoD && name == u"FILTER")
                    write = arr->cols() >= 2 && !arr->at(1, 2).isEmpty();
                else if (twoD)
                    write = !arr->at(1, 1).isEmpty();
                if (write) {
                    // Sort rows have a fixed width of two in the file, so only the row count is
                    // written. The others write both counts: a 3 by 12 FILTER begins with "3,12"
                    // and continues with 36 cell lines.
                    if (name == u"SORTARRAY")
                        out += QByteArray::number(arr->rows()) + kCrLf;
                    else
                        out += QByteArray::number(arr->rows()) + ',' + QByteArray::number(arr->cols()) + kCrLf;
                    const int cols = name == u"SORTARRAY" ? qMin(2, arr->cols()) : arr->cols();
                    // Cells go out row by row, the order in which ParseLine fills its rows.
                    // Numbers are rounded only for QUICKFLDS, and line breaks are replaced by the
                    // marker byte for every block except SORTARRAY.
                    for (int r = 1; r <= arr->rows(); ++r)
                        for (int c = 1; c <= cols; ++c)
                            out += cellLine(arr->at(r, c), name == u"QUICKFLDS", name != u"SORTARRAY", codec) + kCrLf;
                }
                // The empty line ends the block for ParseLine. An empty cell cannot be mistaken
                // for it, since each cell line carries its type letter and comma.
                out += kCrLf;
                continue;
            }
            if (name == u"REPORTPROP") {
                QString text = v.toString();
                text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                text.replace(u'\r', u'\n');
                // All line breaks are brought to LF first so that one split handles them. The "C,"
                // in front also keeps a property line that begins with "[" from being read as a
                // section heading.
                for (const QString& line : text.split(u'\n'))
                    out += "C," + codec.encode(line.trimmed()) + kCrLf;
                out += kCrLf;
                continue;
            }
            switch (f.type) {
            // Written without looking at the value: this relies on false counting as empty and
            // being skipped at the top of the loop.
            case 'L': out += ".T." + kCrLf; break;
            case 'N': case 'F': case 'I': case 'B': case 'Y': out += TWNumberText(v).toLatin1() + kCrLf; break;
            // Takes the stored bytes as they are, without decoding and encoding them again.
            case 'M': out += rtrimmed(t->memoBytes(recno, i)) + kCrLf; break;
            default: out += codec.encode(v.toString()).trimmed() + kCrLf; break;
            }
        }
        // A layout file named by the row goes before a layout held in the row; FRXFILE and FRTFILE
        // are exported only when REPORTFILE is empty.
        if (!reportFile.isEmpty()) {
            // REPORTFILE may hold an expression, so it is evaluated first. A relative result is
            // meant from the table's folder, not from the current directory.
            QString path = EvalExpr(Value(reportFile)).toString().trimmed();
            if (QFileInfo(path).isRelative())
                path = QDir(tableFolder).filePath(path);
            path = existingFile(path);
            QFile layout(path);
            if (!layout.open(QIODevice::ReadOnly)) {
                closeTable(o);
                fail(QStringLiteral("ERR_FILE_IMPORT_DENIED"), QStringLiteral("The file cannot be read."));
                // Added after fail has shown its text, so the path stands in m_cErrorMessage but
                // not in the displayed message.
                m_cErrorMessage += QStringLiteral("\r\n") + path;
                return false;
            }
            // The heading carries REPORTFILE as stored, not the evaluated path. The line break
            // after the bytes belongs to the format, and partUntil takes it off again.
            out += "[File: " + codec.encode(reportFile) + ']' + kCrLf + layout.readAll() + kCrLf;
            const QString ext = QFileInfo(path).suffix().toUpper();
            if (ext == u"FRX" || ext == u"LBX") {
                QFile memo(existingFile(memoCompanion(path)));
                memo.open(QIODevice::ReadOnly);
                // This second heading has no name. It only marks where the layout ends and its
                // memo companion begins, and takeLayout searches for it.
                out += "[File:]" + kCrLf + memo.readAll() + kCrLf;
            }
        } else if (!frx.isEmpty()) {
            out += "[FRX]" + kCrLf + frx + kCrLf + "[FRT]" + kCrLf + frt + kCrLf;
        }
    } catch (const xb::Error& e) {
        closeTable(o);
        m_cErrorMessage = e.message();
        return false;
    }
    closeTable(o);
    // The file is opened only after everything has been gathered, so an error while reading the
    // table or the layout leaves an existing target untouched.
    TWROutputStream file;
    if (file.open(tcFile))
        file.write(out);
    if (!file.close()) {
        fail(QStringLiteral("ERR_FILE_EXPORT_DENIED"),
             QStringLiteral("The file cannot be written. It may be open in another program."));
        return false;
    }
    return true;
}

// --- import --------------------------------------------------------------------------------

void TWRImport::setLines(const QByteArray& text)
{
    // Keeps each line's byte offset next to its text. The layout part is not line text, and
    // takeLayout needs the offset to cut it out of the raw bytes. "A\r\nB\r\n" gives the lines "A"
    // and "B" with the starts 0 and 3.
    m_lines.clear();
    m_lineStarts.clear();
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i <= n; ++i) {
        // The end of the text counts as a line break too, so a last line without one is not lost.
        if (i == n || text[i] == '\r' || text[i] == '\n') {
            m_lines.append(text.mid(start, i - start));
            m_lineStarts.append(start);
            if (i < n && text[i] == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
            start = i + 1;
        }
    }
    if (!m_lines.isEmpty() && m_lines.last().isEmpty() && m_lineStarts.last() == n)
        m_lines.removeLast(), m_lineStarts.removeLast(); // the final line break opens no line
}

// Reads the section that starts at the given line, counted from 1, and returns the line to go on
// with. Zero means an unknown section, and one past the last line ends the reading. Lines that are
// not headings are stepped over. Apart from zero the result is always greater than tnLine, which
// is what makes Import's loop end.
int TWRImport::ParseLine(int tnLine, Record& record)
{
    const int count = int(m_lines.size());
    const QByteArray line = trimmed(m_lines.at(tnLine - 1));
    if (!line.startsWith('['))
        return tnLine + 1;
    // Takes off both brackets: "[USER]" has 6 characters, of which the 4 after the first are kept.
    // The lower limit covers a lone "[".
    const QString name = QString::fromLatin1(line.mid(1, qMax(0, int(line.size()) - 2))).toUpper();
    if (name.startsWith(u"FILE:") || name.startsWith(u"FRX") || name.startsWith(u"FRT")) {
        // Only the place is noted here. The bytes that follow could look like headings, so parsing
        // ends.
        record.layoutLine = tnLine;
        return count + 1;
    }
    const QList<FieldDef> columns = twreportstable::fields();
    const FieldDef* column = nullptr;
    for (const FieldDef& f : columns)
        if (f.name == name)
            column = &f;
    if (!column)
        return 0;
    const xb::Codec codec(1252);
    int next = tnLine + 1;
    // A section ends at the next heading or at the end of the file. The first test must come
    // first, as it keeps the line access within the list.
    const auto atSectionEnd = [&](int l) { return l > count || trimmed(m_lines.at(l - 1)).startsWith('['); };

    if (name == u"SORTARRAY" || name == u"QUICKFLDS" || name == u"FILTER") {
        // A heading with nothing under it leaves the record as it was.
        if (atSectionEnd(next))
            return next;
        const QByteArray head = trimmed(m_lines.at(next - 1));
        ++next;
        int rows = 0, cols = 2;
        if (name == u"SORTARRAY") {
            rows = xb::wholeInt(TWLeadingNumber(QString::fromLatin1(head)));
        } else {
            const qsizetype comma = head.indexOf(',');
            rows = xb::wholeInt(TWLeadingNumber(QString::fromLatin1(head.left(comma))));
            // Without a comma the width is unknown and becomes 0, which also sets the rows to 0,
            // so no cell is taken in.
            cols = comma < 0 ? 0 : xb::wholeInt(TWLeadingNumber(QString::fromLatin1(head.mid(comma + 1))));
        }
        // Counts that do not fit the lines that follow are cut to them.
        const int available = count - next + 1;
        cols = qBound(0, cols, 256);
        // One row more than the whole rows that fit, to allow for an incomplete last one. With 10
        // lines left and 4 columns, a stated count of 1000 becomes 10 / 4 + 1 = 3. The test for
        // zero columns prevents a division by zero.
        rows = cols > 0 ? qBound(0, rows, available / cols + 1) : 0;
        QList<QList<Value>> block;
        QList<Value> row;
        while (!atSectionEnd(next) && int(block.size()) < rows) {
            const QByteArray cell = trimmed(m_lines.at(next - 1));
            if (cell.isEmpty())
                break;
            ++next;
            Value v = cellValue(cell, codec);
            // The column, counted from 1, that this cell will take once it is appended to the row.
            const int col = int(row.size()) + 1;
            if (name == u"QUICKFLDS" && v.isText() && v.toString().contains(QChar(0xFF)))
                v = Value(v.toString().replace(QChar(0xFF), QStringLiteral("\r\n"))); // as written by Export
            if (name == u"FILTER" && v.isText()) {
                QString s = v.toString();
                if (col >= 2)
                    s.replace(QChar(0xFF), QStringLiteral("\r\n"));
                // cellValue has cut the trailing blank from these two columns, so one is added
                // again: "AND " is written as "C,AND ", read as "AND" and becomes "AND " here.
                // Empty text and text ending in "(" stay as they are.
                if ((col == 1 || col == 12) && !s.isEmpty() && !s.endsWith(u' ') && !s.endsWith(u'('))
                    s += u' ';
                v = Value(s);
            }
            row.append(v);
            if (int(row.size()) == cols) {
                block.append(row);
                row.clear();
            }
        }
        // A last row cut short by the file is filled up with empty texts, so all rows of the block
        // have the same width. Import relies on this when it takes the array width from the first
        // row.
        if (!row.isEmpty()) {
            while (int(row.size()) < cols)
                row.append(Value(QString()));
            block.append(row);
        }
        while (!atSectionEnd(next) && !trimmed(m_lines.at(next - 1)).isEmpty())
            ++next; // cells past the count
        if (!atSectionEnd(next))
            ++next; // the block's closing empty line
        // A repeated block section replaces the earlier one. haveConditions is set even when the
        // block turned out empty.
        if (name == u"SORTARRAY")
            record.sortExpr = block;
        else if (name == u"QUICKFLDS")
            record.fieldDef = block;
        else
            record.conditions = block, record.haveConditions = true;
        return next;
    }
    if (name == u"REPORTPROP") {
        // Starts from what the record already holds, so a repeated section is appended rather than
        // replacing the first.
        QString text = record.values.value(name).toString();
        for (; !atSectionEnd(next); ++next) {
            const QByteArray cell = trimmed(m_lines.at(next - 1));
            if (!cell.isEmpty())
                text += cellValue(cell, codec).toString() + QStringLiteral("\r\n");
        }
        record.values.insert(name, Value(text, xb::Type::Memo));
        return next;
    }
    if (column->type == 'M') {
        // Memo lines keep their leading blanks; leading empty lines are lost.
        QByteArray text;
        bool blank = true;
        for (; !atSectionEnd(next); ++next) {
            const QByteArray& raw = m_lines.at(next - 1);
            if (blank && trimmed(raw).isEmpty())
                continue;
            // The break goes before each further line instead of after each line, so the text
            // gains no line break at its end.
            if (!blank)
                text += kCrLf;
            text += raw;
            blank = false;
        }
        // Kept as raw bytes, which the writing loop of Import stores without converting them
        // through the table's codec.
        record.values.insert(name, Value::blob(rtrimmed(text)));
        return next;
    }
    const QByteArray value = next <= count ? trimmed(m_lines.at(next - 1)) : QByteArray();
    // The line is used up only if it is not a heading. Otherwise the column stays unset and the
    // next call reads that heading as its own section.
    if (next <= count && !value.startsWith('['))
        ++next;
    else
        return next; // a section without its value line
    switch (column->type) {
    case 'L': record.values.insert(name, Value(value.toUpper().startsWith(".T."))); break;
    case 'N': record.values.insert(name, Value(TWLeadingNumber(QString::fromLatin1(value)))); break;
    default: record.values.insert(name, Value(codec.decode(value.constData(), int(value.size())))); break;
    }
    return next;
}

namespace {

// From the start to the line break before the marker (searched from
// 'from', letter case ignored), or to the end less the final line break.
QByteArray partUntil(const QByteArray& text, qsizetype start, const QByteArray& marker, qsizetype* markerAt)
{
    // An empty marker means there is none, so the part runs to the end of the text. Callers learn
    // through markerAt whether a further part follows.
    const qsizetype at = marker.isEmpty() ? -1 : text.toLower().indexOf(marker.toLower(), start);
    *markerAt = at;
    qsizetype end = at < 0 ? text.size() : at;
    // Takes off one line break only, the one Export adds behind the bytes; a break that belongs to
    // the layout itself stays. For "AB\r\n[File:]" the marker is at 4, the end moves to 2 and "AB"
    // remains. The comparisons with start keep an empty part from reaching back into its heading.
    if (end >= 2 && end - 2 >= start && text[end - 2] == '\r' && text[end - 1] == '\n')
        end -= 2;
    else if (end >= 1 && end - 1 >= start && (text[end - 1] == '\r' || text[end - 1] == '\n'))
        end -= 1;
    return text.mid(start, qMax<qsizetype>(0, end - start));
}

// After the header line that starts at 'at'.
qsizetype afterLine(const QByteArray& text, qsizetype at)
{
    qsizetype i = at;
    while (i < text.size() && text[i] != '\r' && text[i] != '\n')
        ++i;
    // Steps over at most one line break, so content that begins with an empty line after the
    // heading keeps it.
    if (i < text.size() && text[i] == '\r')
        ++i;
    if (i < text.size() && text[i] == '\n')
        ++i;
    return i;
}

// A free file name in the folder for the name and, for layouts with a memo
// companion, for its companion too: an existing file is never replaced.
QString freeLayoutPath(const QString& folder, const QString& fileName, bool withCompanion)
{
    const QFileInfo fi(fileName);
    const QString stem = fi.completeBaseName(), ext = fi.suffix();
    QString candidate = QDir(folder).filePath(fileName);
    // Goes through existingFile, so a name that differs only in letter case counts as taken as
    // well.
    const auto taken = [](const QString& p) { return QFileInfo::exists(existingFile(p)); };
    // Both names must be free together, because the companion's name follows from the layout's. If
    // only "Sales.frt" exists, "Sales.frx" is passed over too and "Sales_2.frx" is tried next.
    for (int n = 2; taken(candidate) || (withCompanion && taken(memoCompanion(candidate)));
         ++n)
        candidate = QDir(folder).filePath(QStringLiteral("%1_%2.%3").arg(stem).arg(n).arg(ext));
    return candidate;
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // NewOnly makes the open fail if the file has come into being since freeLayoutPath looked, so
    // nothing is overwritten in between.
    if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    const bool ok = f.write(bytes) == bytes.size();
    f.close();
    // The error is asked for after close, since buffered bytes may reach the disk only then.
    return ok && f.error() == QFileDevice::NoError;
}

} // namespace

// Stores the layout found by ParseLine, either as files beside the table or in the record's layout
// memos, and enters the result in the record. A file without a layout is accepted. On false,
// m_cErrorMessage says why.
bool TWRImport::takeLayout(const QByteArray& text, Record& r, xb::WorkArea& a)
{
    if (r.layoutLine <= 0)
        return true;
    const qsizetype headerAt = m_lineStarts.at(r.layoutLine - 1);
    const QByteArray header = trimmed(m_lines.at(r.layoutLine - 1));
    const QByteArray upper = header.toUpper();
    if (upper.startsWith("[FILE:")) {
        // Drops the 6 characters of "[File:" and the closing bracket: "[File: Sales.frx]" has 17
        // characters, so 10 are kept and trimmed to "Sales.frx".
        QString name = QString::fromLatin1(header.mid(6, header.size() - 7)).trimmed();
        const qsizetype start = afterLine(text, headerAt);
        qsizetype memoAt = -1;
        const QByteArray content = partUntil(text, start, "[File:", &memoAt);
        // Only the file name counts (never a folder, never an expression).
        name.replace(u'\\', u'/');
        // The slashes are made equal first so that one search finds the last folder. The cut at
        // the colon is still needed for a name such as "C:Sales.frx", which has a drive but no
        // slash.
        name = name.mid(name.lastIndexOf(u'/') + 1);
        name = name.mid(name.lastIndexOf(u':') + 1);
        while (name.startsWith(u'=') || name.startsWith(u'.'))
            name.remove(0, 1);
        const QString ext = QFileInfo(name).suffix().toUpper();
        const bool control = std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
        if (name.isEmpty() || control || !isLayoutExtension(ext)) {
            m_cErrorMessage = QStringLiteral("The layout \"%1\" of the file is not taken in: a layout is a file "
                                             "ending in .frx, .lbx or .rpt.")
                                  .arg(QString::fromLatin1(header.mid(6, header.size() - 7)).trimmed());
            return false;
        }
        const bool companion = ext == u"FRX" || ext == u"LBX";
        const QString folder = QFileInfo(a.table()->path()).absolutePath();
        const QString path = freeLayoutPath(folder, name, companion);
        if (!writeBytes(path, content)) {
            m_cErrorMessage = QStringLiteral("The layout %1 cannot be written.").arg(QDir::toNativeSeparators(path));
            return false;
        }
        // The companion is written even if the file has no memo part, and then holds no bytes.
        if (companion) {
            QByteArray memo;
            if (memoAt >= 0) {
                qsizetype unused = -1;
                memo = partUntil(text, afterLine(text, memoAt), QByteArray(), &unused);
            }
            writeBytes(memoCompanion(path), memo);
        }
        // The row must point to the file actually written, which may have a number in its name and
        // need not match the heading.
        r.values.insert(QStringLiteral("REPORTFILE"), Value(QDir::toNativeSeparators(path), xb::Type::Memo));
    } else if (upper.startsWith("[FRX]")) {
        const qsizetype start = afterLine(text, headerAt);
        qsizetype frtAt = -1;
        // This form brings no file name, so nothing is written to disk and both parts go into the
        // new row.
        r.values.insert(QStringLiteral("FRXFILE"), Value::blob(partUntil(text, start, "[FRT]", &frtAt)));
        if (frtAt >= 0) {
            qsizetype unused = -1;
            r.values.insert(QStringLiteral("FRTFILE"),
                            Value::blob(partUntil(text, afterLine(text, frtAt), QByteArray(), &unused)));
        }
    }
    return true;
}

namespace {

// A name the program can list and run a report under: the rule every
// report name passes (a dot may stand in it, ".." may not).
bool validReportName(const QString& name)
{
    return TWRReportNameError(name, 0).isEmpty();
}

} // namespace

bool TWRImport::Import(const QString& tcFile)
{
    m_cErrorMessage.clear();
    QFile file(tcFile);
    QByteArray text;
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("ERR_FILE_IMPORT_DENIED"), QStringLiteral("The file cannot be read."));
        return false;
    }
    text = file.readAll();
    if (text.isEmpty()) {
        m_cErrorMessage = TWROutput::resourceText(QStringLiteral("STR_INVALID_IMPORT_FILE"),
                                                  QStringLiteral("The file is missing or is not a valid report file."));
        return false;
    }
    setLines(text);
    Record record;
    const int count = int(m_lines.size());
    // The file is parsed in full and the name checked before the table is opened, so a rejected
    // file changes neither the table nor the folder.
    for (int line = 1; line >= 1 && line <= count;) {
        line = ParseLine(line, record);
        if (line == 0) {
            m_cErrorMessage = TWROutput::resourceText(QStringLiteral("STR_INVALID_IMPORT_FILE"),
                                                      QStringLiteral("The file is missing or is not a valid report file."));
            return false;
        }
    }
    // The report must have a name the program can list and run it under.
    const QString reportName = record.values.value(QStringLiteral("REPORTNAME")).toString().trimmed();
    if (reportName.isEmpty()) {
        m_cErrorMessage = QStringLiteral("The file names no report: it has no [REPORTNAME] section.");
        return false;
    }
    if (!validReportName(reportName)) {
        m_cErrorMessage = QStringLiteral("The report name \"%1\" is not valid: a report name holds none of "
                                         "the characters / \\ : * ? \" < > | !, no control character and no \"..\"")
                              .arg(reportName);
        return false;
    }
    Opened o;
    if (!xb::captureError(m_cErrorMessage, [&] {
            o = openTable();
        }))
        return false;
    xb::WorkArea& a = *o.area;
    const xb::TablePtr t = a.table();
    try {
        // Must come before the row is appended: a refused layout then leaves no half-filled row,
        // and the REPORTFILE it sets is still picked up by the loop that writes the values.
        if (!takeLayout(text, record, a)) {
            closeTable(o);
            return false;
        }
        // The group of an existing report with the same name apart from case.
        const int groupField = t->fieldIndex(u"REP_GROUP");
        const QString group = record.values.value(QStringLiteral("REP_GROUP")).toString().trimmed();
        if (groupField >= 0 && !group.isEmpty()) {
            for (int r = 1; r <= t->recordCount(); ++r) {
                const QString existing = t->value(r, groupField).toString().trimmed();
                if (!t->isDeleted(r) && existing.compare(group, Qt::CaseInsensitive) == 0) {
                    // Takes over the spelling already in the table, so a report of group "sales"
                    // joins "Sales" instead of opening a second group.
                    record.values.insert(QStringLiteral("REP_GROUP"), Value(existing));
                    break;
                }
            }
        }
        // The table is already open under its alias, so this call finds it and leaves it open.
        const QString name = CreateUniqueReportName(record.values.value(QStringLiteral("REPORTNAME")).toString());
        record.values.insert(QStringLiteral("REPORTNAME"), Value(name));
        // The report goes to the user who imports it, whatever user the file names.
        record.values.insert(QStringLiteral("USER"), Value(m_cUserName));
        // The imported-report mark.
        // An approval never travels with the file.
        const QString keywords =
            twreportstable::withTrustMark(record.values.value(QStringLiteral("REPORTPROP")).toString(), false);
        record.values.insert(QStringLiteral("REPORTPROP"), Value(keywords, xb::Type::Memo));
        // Tests the first cell just as Export does, so a block without real content leaves the
        // column empty.
        if (!record.sortExpr.isEmpty() && !record.sortExpr.first().isEmpty() && !record.sortExpr[0][0].isEmpty())
            record.values.insert(QStringLiteral("SORTARRAY"),
                                 Value::blob(xb::saveArrayBytes(QStringLiteral("laSortExpr"), *toArray(record.sortExpr, 2))));
        if (!record.fieldDef.isEmpty() && !record.fieldDef.first().isEmpty() && !record.fieldDef[0][0].isEmpty())
            record.values.insert(QStringLiteral("QUICKFLDS"),
                                 Value::blob(xb::saveArrayBytes(QStringLiteral("laFieldDef"),
                                                                *toArray(record.fieldDef, int(record.fieldDef[0].size())))));
        // The width comes from the first row, which stands for all of them because ParseLine fills
        // up short rows.
        if (record.haveConditions && !record.conditions.isEmpty())
            record.values.insert(QStringLiteral("FILTER"),
                                 Value::blob(xb::saveArrayBytes(QStringLiteral("laSave"),
                                                                *toArray(record.conditions, int(record.conditions[0].size())))));
        a.appendBlank();
        const int recno = a.recNo();
        const xb::Codec& codec = t->codec();
        for (auto it = record.values.cbegin(); it != record.values.cend(); ++it) {
            const int field = t->fieldIndex(it.key());
            // A table without one of the listed columns is accepted, and that value is left out.
            if (field < 0)
                continue;
            const FieldDef& f = t->fields().at(field);
            if (f.type == 'M') {
                const Value& v = it.value();
                // Raw bytes from memo sections, layouts and saved arrays go in unchanged, while
                // text is encoded with the table's own codec.
                const QByteArray bytes = v.isBinary() ? v.toBytes() : codec.encode(v.toString());
                t->setMemoBytes(recno, field, bytes, !f.binary);
            } else {
                a.replace(field, it.value());
            }
        }
    } catch (const xb::Error& e) {
        closeTable(o);
        m_cErrorMessage = e.message();
        return false;
    }
    // Gives the caller the name the report really got, which may differ from the one in the file,
    // for instance by "Copy of " in front. It is set only when the import succeeds.
    m_cReportName = record.values.value(QStringLiteral("REPORTNAME")).toString();
    closeTable(o);
    return true;
}
