/*
 * Puts one worksheet into an .xlsx file through libxlsxwriter, then reads the finished archive's
 * directory back to learn whether it came out whole. The constructor tries the path and opens
 * workbook and sheet, style() hands out indices that the column and cell calls turn back into
 * library formats, and close() has the library write the file. The calls share m_error: the first
 * failure stays there and turns later column and cell calls into no-ops, so a caller can write all
 * its rows and look at the result once, after close().
 */
#include "platform/pagedocs/xlsxbook.h"

#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

#include <cstdio>

namespace xb::pagedocs {

namespace {

// Builds the value from the last byte down, since zip fields store the lowest byte first: 50 4B 05
// 06 gives 0x06054B50. At most 8 bytes fit the result.
quint64 le(const uchar* p, int bytes)
{
    quint64 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// The members of a zip file with their uncompressed sizes, from its central
// directory (zip64 records included); false when the directory cannot be
// read.
bool zipMembers(const QString& path, QList<std::pair<QByteArray, quint64>>* members)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() < 22)
        return false;
    const qint64 size = f.size();
    // The end record is 22 bytes plus a comment of up to 65535, hence 65557; the 20 more keep a
    // zip64 locator standing before it within the tail.
    const qint64 tailSize = qMin<qint64>(size, 65557 + 20);
    f.seek(size - tailSize);
    const QByteArray tail = f.read(tailSize);
    const qsizetype eocd = tail.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (eocd < 0 || eocd + 22 > tail.size())
        return false;
    const auto* e = reinterpret_cast<const uchar*>(tail.constData() + eocd);
    quint64 cdSize = le(e + 12, 4), cdOffset = le(e + 16, 4);
    // An offset of all ones means the real one is in the zip64 end record. The locator, in the 20
    // bytes just before the ordinary end record, tells where that record starts.
    if (cdOffset == 0xFFFFFFFF && eocd >= 20) {
        const auto* loc = e - 20;
        if (le(loc, 4) != 0x07064b50)
            return false;
        f.seek(qint64(le(loc + 8, 8)));
        const QByteArray rec = f.read(56);
        const auto* r = reinterpret_cast<const uchar*>(rec.constData());
        if (rec.size() < 56 || le(r, 4) != 0x06064b50)
            return false;
        cdSize = le(r + 40, 8);
        cdOffset = le(r + 48, 8);
    }
    if (cdOffset + cdSize > quint64(size) || !f.seek(qint64(cdOffset)))
        return false;
    const QByteArray cd = f.read(qint64(cdSize));
    const auto* p = reinterpret_cast<const uchar*>(cd.constData());
    qsizetype at = 0;
    // Each entry has 46 fixed bytes, then name, extra field and comment, whose lengths decide
    // where the next entry starts.
    while (at + 46 <= cd.size() && le(p + at, 4) == 0x02014b50) {
        const int nameLen = int(le(p + at + 28, 2)), extraLen = int(le(p + at + 30, 2)), commentLen = int(le(p + at + 32, 2));
        if (at + 46 + nameLen + extraLen > cd.size())
            return false;
        quint64 unpacked = le(p + at + 24, 4);
        if (unpacked == 0xFFFFFFFF) {
            // The zip64 extra field holds it first.
            for (qsizetype x = at + 46 + nameLen; x + 4 <= at + 46 + nameLen + extraLen;) {
                const int id = int(le(p + x, 2)), len = int(le(p + x + 2, 2));
                if (id == 1 && len >= 8)
                    unpacked = le(p + x + 4, 8);
                x += 4 + len;
            }
        }
        members->append({cd.mid(at + 46, nameLen), unpacked});
        at += 46 + nameLen + extraLen + commentLen;
    }
    return !members->isEmpty();
}

} // namespace

// Looks that differ must not share a key, so separators keep the free texts and the size apart.
// The last three values are one digit each and need none: bold, upright, right-aligned ends in
// "103".
QString CellStyle::key() const
{
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4%5%6")
        .arg(numberFormat, fontName)
        .arg(fontSize)
        .arg(bold ? 1 : 0)
        .arg(italic ? 1 : 0)
        .arg(int(align));
}

// There is no digit for zero in this numbering, so one is taken off before each division: 28 gives
// B, then (28 - 1) / 26 = 1 gives A, together "AB". Zero or less gives an empty name.
QString columnName(int column)
{
    QString name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

XlsxBook::XlsxBook(const QString& path, const QString& sheetName) : m_path(path)
{
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmp = QDir::tempPath().toLocal8Bit();
    options.tmpdir = const_cast<char*>(tmp.constData());
    options.use_zip64 = LXW_TRUE;
    // The library only finds out at the end that the file cannot be made,
    // and then prints its own lines on standard error: the system is asked
    // first, and its reason is the one given.
    QFile target(path);
    // Opening for writing also empties an existing file, so its old content is gone from here on,
    // before any row is written.
    if (!target.open(QIODevice::WriteOnly)) {
        m_error = QStringLiteral("Cannot create file \"%1\": %2.").arg(path, target.errorString().toLower());
        return;
    }
    target.close();
    m_book = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (!m_book) {
        m_error = QStringLiteral("The workbook cannot be created.");
        return;
    }
    // Excel allows 31 characters in a sheet name. A null name lets the library choose its default
    // one.
    const QByteArray name = sheetName.left(31).toUtf8();
    m_sheet = workbook_add_worksheet(m_book, sheetName.isEmpty() ? nullptr : name.constData());
    if (!m_sheet)
        m_error = QStringLiteral("The worksheet cannot be created.");
}

// Writes the file if the owner has not done so, but a failure here reaches nobody: call close() to
// see it.
XlsxBook::~XlsxBook()
{
    if (!m_closed)
        close();
}

// Keeps only the first failure, as later ones tend to follow from it.
void XlsxBook::check(int result, const char* what)
{
    if (result != LXW_NO_ERROR && m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(QLatin1StringView(what), QString::fromUtf8(lxw_strerror(lxw_error(result))));
}

void XlsxBook::failWrite(const char* what)
{
    if (m_error.isEmpty())
        m_error = QStringLiteral("The workbook's %1 cannot be written to the temporary folder %2.")
                      .arg(QLatin1StringView(what), QDir::toNativeSeparators(QDir::tempPath()));
}

void XlsxBook::checkWritten(qint64 rowBytes)
{
    // The library assembles each member in a temporary file before it goes
    // into the archive, and does not check those writes either: a member
    // that came out empty, or a sheet shorter than its rows, was cut short.
    QList<std::pair<QByteArray, quint64>> members;
    if (!zipMembers(m_path, &members)) {
        m_error = QStringLiteral("The workbook %1 cannot be read back.").arg(QDir::toNativeSeparators(m_path));
        return;
    }
    for (const auto& [name, size] : std::as_const(members)) {
        const bool sheet = name.startsWith("xl/worksheets/sheet");
        // A sheet holds its rows plus the XML around them, so it must be larger than the rows
        // alone: with 5000 row bytes, a sheet of 5000 is cut short. A negative count, from a
        // failed position query, is taken as 0.
        if (size == 0 || (sheet && size <= quint64(qMax<qint64>(0, rowBytes)))) {
            m_error = QStringLiteral("The workbook %1 is incomplete: its part %2 could not be written whole.")
                          .arg(QDir::toNativeSeparators(m_path), QString::fromUtf8(name));
            return;
        }
    }
}

// Returns an index into m_formats, the same one for equal looks. The workbook owns the formats and
// frees them in close(), after which this gives -1.
int XlsxBook::style(const CellStyle& s)
{
    if (!m_book)
        return -1;
    const QString key = s.key();
    if (const auto it = m_styleKeys.constFind(key); it != m_styleKeys.cend())
        return it.value();
    lxw_format* f = workbook_add_format(m_book);
    if (!s.numberFormat.isEmpty())
        format_set_num_format(f, s.numberFormat.toUtf8().constData());
    if (!s.fontName.isEmpty())
        format_set_font_name(f, s.fontName.toUtf8().constData());
    if (s.fontSize > 0)
        format_set_font_size(f, s.fontSize);
    if (s.bold)
        format_set_bold(f);
    if (s.italic)
        format_set_italic(f);
    switch (s.align) {
    case CellStyle::Align::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
    case CellStyle::Align::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
    case CellStyle::Align::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
    case CellStyle::Align::General: break;
    }
    m_formats.append(f);
    m_styleKeys.insert(key, int(m_formats.size()) - 1);
    return int(m_formats.size()) - 1;
}

lxw_format* XlsxBook::format(int style) const
{
    return style >= 0 && style < m_formats.size() ? m_formats.at(style) : nullptr;
}

void XlsxBook::setColumn(int col, double width, int style)
{
    if (m_sheet && ok())
        check(worksheet_set_column(m_sheet, lxw_col_t(col), lxw_col_t(col), width, format(style)), "column");
}

void XlsxBook::writeText(int row, int col, const QString& text, int style)
{
    if (!m_sheet || !ok())
        return;
    // A blank cell still carries its format, such as an alignment.
    if (text.isEmpty()) {
        check(worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(col), format(style)), "cell");
        return;
    }
    // The library refuses longer texts with an error, which would stop all further writing;
    // cutting a text of 40000 down to 32767 keeps the book going.
    const QByteArray utf8 = text.left(MaxTextLength).toUtf8();
    check(worksheet_write_string(m_sheet, lxw_row_t(row), lxw_col_t(col), utf8.constData(), format(style)), "cell");
}

void XlsxBook::writeNumber(int row, int col, double value, int style)
{
    if (m_sheet && ok())
        check(worksheet_write_number(m_sheet, lxw_row_t(row), lxw_col_t(col), value, format(style)), "cell");
}

void XlsxBook::writeBoolean(int row, int col, bool value, int style)
{
    if (m_sheet && ok())
        check(worksheet_write_boolean(m_sheet, lxw_row_t(row), lxw_col_t(col), value ? 1 : 0, format(style)), "cell");
}

void XlsxBook::writeDate(int row, int col, const QDate& value, int style)
{
    if (!m_sheet || !ok())
        return;
    if (!value.isValid()) {
        check(worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(col), format(style)), "cell");
        return;
    }
    // Midnight makes the stored value a whole number of days. It looks like a date only if the
    // style has a date number format.
    lxw_datetime dt{value.year(), value.month(), value.day(), 0, 0, 0};
    check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(col), &dt, format(style)), "cell");
}

void XlsxBook::writeDateTime(int row, int col, const QDateTime& value, int style)
{
    if (!m_sheet || !ok())
        return;
    if (!value.isValid()) {
        check(worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(col), format(style)), "cell");
        return;
    }
    // Milliseconds become a fraction of the second, 12 s and 250 ms giving 12.25; dividing by 1000
    // as an integer would drop them.
    lxw_datetime dt{value.date().year(), value.date().month(), value.date().day(),
                    value.time().hour(), value.time().minute(),
                    value.time().second() + value.time().msec() / 1000.0};
    check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(col), &dt, format(style)), "cell");
}

bool XlsxBook::close()
{
    if (m_closed)
        return ok();
    // Set before anything can fail, so a second call, or the destructor, only repeats the answer.
    m_closed = true;
    if (!m_book)
        return false;
    // The rows went to a temporary file (constant memory); the library does
    // not look at the errors of those writes, so they are checked here.
    long rowBytes = 0;
    // This must come before workbook_close(), which closes the temporary file. Flushing brings out
    // errors of rows still buffered, and the position then gives the size checkWritten() compares
    // with.
    if (m_sheet && m_sheet->optimize_tmpfile) {
        if (std::fflush(m_sheet->optimize_tmpfile) != 0 || std::ferror(m_sheet->optimize_tmpfile))
            failWrite("rows");
        rowBytes = std::ftell(m_sheet->optimize_tmpfile);
    }
    const lxw_error e = workbook_close(m_book); // frees the workbook, also after a failure
    m_book = nullptr;
    m_sheet = nullptr;
    if (e != LXW_NO_ERROR && m_error.isEmpty())
        m_error = QString::fromUtf8(lxw_strerror(e));
    // Reading back makes sense only if nothing failed so far; otherwise its message would replace
    // the first reason.
    if (ok())
        checkWritten(rowBytes);
    return ok();
}

} // namespace xb::pagedocs
