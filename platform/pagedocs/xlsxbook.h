#pragma once
// A spreadsheet workbook written as an .xlsx file, one sheet, rows in
// order. Rows go straight to a temporary file (constant memory), so the
// memory used does not grow with the rows. Cell styles are made once per
// distinct look and shared.

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace xb::pagedocs {

struct CellStyle {
    enum class Align { General, Left, Center, Right };
    QString numberFormat; // Excel's number format codes; empty: general
    QString fontName;     // empty: the workbook's default
    double fontSize = 0;  // 0: the default
    bool bold = false;
    bool italic = false;
    Align align = Align::General;
    QString key() const;
};

class XlsxBook {
public:
    // The file is written on close(); an existing file is replaced then.
    explicit XlsxBook(const QString& path, const QString& sheetName = QString());
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    bool ok() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }

    // A style for cells and columns (-1: none).
    int style(const CellStyle& s);
    // Column widths in characters; may be set after the rows.
    void setColumn(int col, double width, int style = -1);
    // Rows must come in ascending order; cells of one row in any order.
    void writeText(int row, int col, const QString& text, int style = -1);
    void writeNumber(int row, int col, double value, int style = -1);
    void writeBoolean(int row, int col, bool value, int style = -1);
    void writeDateTime(int row, int col, const QDateTime& value, int style = -1);
    // A date without a time of day (no time zone is consulted).
    void writeDate(int row, int col, const QDate& value, int style = -1);
    // Writes the file; false with error() when anything failed, a write
    // of the library's temporary files included (the file is then not
    // whole).
    bool close();

    static constexpr int MaxRows = 1048576;
    static constexpr int MaxColumns = 16384;
    static constexpr int MaxTextLength = 32767;

private:
    lxw_format* format(int style) const;
    void check(int result, const char* what);
    void failWrite(const char* what);
    void checkWritten(qint64 rowBytes);

    QString m_path;
    lxw_workbook* m_book = nullptr;
    lxw_worksheet* m_sheet = nullptr;
    QHash<QString, int> m_styleKeys;
    QList<lxw_format*> m_formats;
    QString m_error;
    bool m_closed = false;
};

// "A" to "Z", "AA"... for a column counted from 1.
QString columnName(int column);

} // namespace xb::pagedocs
