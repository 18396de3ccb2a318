/*
 * Writes a one-sheet .xlsx workbook through libxlsxwriter. Construction opens the workbook and its
 * sheet, style() turns a CellStyle into a number that the column and cell writers take, and
 * close() puts the finished file on disk. The first failure is kept in m_error, and the writers do
 * nothing once ok() is false, so a caller can write many cells and look at the outcome at close().
 * Cells have to come row by row from the top, because the library runs in its low-memory mode.
 */
#include "platform/office/xlsxbook.h"

#include <QDir>
#include <QFile>

#include <xlsxwriter.h>

namespace xb::office {

// Equal styles give equal keys, which is what lets style() share one format. The unit separator
// keeps a font name from running into its neighbours; bold and italic are one digit each and need
// none. Size 10, bold and not italic ends in "10", a separator, "10" and the number of the
// alignment.
QString CellStyle::key() const
{
    return QStringLiteral("%1\x1f%2\x1f%3\x1f%4%5%6")
        .arg(numberFormat, fontName)
        .arg(fontSize)
        .arg(bold ? 1 : 0)
        .arg(italic ? 1 : 0)
        .arg(int(align));
}

// Column letters from a 1-based number, while the writers below take 0-based columns. There is no
// zero digit, hence the n - 1: 28 gives B, then (28 - 1) / 26 = 1 gives A, so "AB"; 26 gives "Z".
// Zero or less gives an empty name.
QString columnName(int column)
{
    QString name;
    for (int n = column; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

XlsxBook::XlsxBook(const QString& path, const QString& sheetName)
{
    lxw_workbook_options options{};
    // Each row is flushed to a temporary file when the next one begins, so memory stays flat but
    // an earlier row can no longer be written.
    options.constant_memory = LXW_TRUE;
    const QByteArray tmp = QDir::tempPath().toLocal8Bit();
    // The option holds only a pointer, so tmp must outlive the call that creates the workbook.
    options.tmpdir = const_cast<char*>(tmp.constData());
    options.use_zip64 = LXW_TRUE;
    // The library only finds out at the end that the file cannot be made,
    // and then prints its own lines on standard error: the system is asked
    // first, and its reason is the one given.
    QFile target(path);
    // Opening for writing also empties a file that is already there, well before close() fills it.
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
    // Excel allows 31 characters in a sheet name. An empty name is passed as null, which makes the
    // library choose its default.
    const QByteArray name = sheetName.left(31).toUtf8();
    m_sheet = workbook_add_worksheet(m_book, sheetName.isEmpty() ? nullptr : name.constData());
    if (!m_sheet)
        m_error = QStringLiteral("The worksheet cannot be created.");
}

XlsxBook::~XlsxBook()
{
    if (!m_closed)
        close();
}

void XlsxBook::check(int result, const char* what)
{
    if (result != LXW_NO_ERROR && m_error.isEmpty())
        m_error = QStringLiteral("%1: %2").arg(QLatin1StringView(what), QString::fromUtf8(lxw_strerror(lxw_error(result))));
}

int XlsxBook::style(const CellStyle& s)
{
    if (!m_book)
        return -1;
    // The same style asked for again gets its old number, so the workbook holds one format for
    // each distinct style.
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

// Style -1, or a number never handed out, gives null, which the library takes as the default
// format. The formats belong to the workbook and die with it in close().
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
    // A blank cell still carries its format, which an empty string would not need a text entry
    // for.
    if (text.isEmpty()) {
        check(worksheet_write_blank(m_sheet, lxw_row_t(row), lxw_col_t(col), format(style)), "cell");
        return;
    }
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
    // The cell stores a serial day number, so it looks like a date only when the style has a date
    // format.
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
    // Milliseconds become a fraction of the second: 12 s and 250 ms give 12.25. The clock time is
    // written as it stands, without a time zone.
    lxw_datetime dt{value.date().year(), value.date().month(), value.date().day(),
                    value.time().hour(), value.time().minute(),
                    value.time().second() + value.time().msec() / 1000.0};
    check(worksheet_write_datetime(m_sheet, lxw_row_t(row), lxw_col_t(col), &dt, format(style)), "cell");
}

bool XlsxBook::close()
{
    if (m_closed)
        return ok();
    // Set before anything can fail, so the destructor does not close a second time.
    m_closed = true;
    if (!m_book)
        return false;
    const lxw_error e = workbook_close(m_book); // frees the workbook, also after a failure
    m_book = nullptr;
    m_sheet = nullptr;
    if (e != LXW_NO_ERROR && m_error.isEmpty())
        m_error = QString::fromUtf8(lxw_strerror(e));
    return ok();
}

} // namespace xb::office
