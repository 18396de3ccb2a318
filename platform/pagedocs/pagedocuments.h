#pragma once
// Documents made from a report's laid-out pages: rich text, an HTML page
// with bookmarks, an OpenDocument text and a spreadsheet. Each is a page
// sink of the report runner, so they show what the preview, the printer
// and the PDF show. The documents are assembled in memory (text and
// positions, not pictures of pages) and written when the last page is in.
//
// - RTF: each line of text is a table row whose cells start where the
//   texts start, with exact row heights, so columns and spacing hold;
//   horizontal lines are cell borders, boxes, upright lines and pictures
//   shapes on the page; one page of the report per page.
// - HTML: one block per page with every text, line, box and picture
//   placed absolutely; texts of bookmarked fields are anchors, listed at
//   the top as links.
// - ODT: texts, lines, boxes and pictures as frames and shapes anchored to
//   their pages.
// - XLSX: each line of text is a row; columns are the distinct places
//   where texts start; texts that read as numbers are numbers.

#include "platform/report/pages.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <QList>
#include <QString>

#include <functional>

namespace xb::pagedocs {

// The texts of a page grouped into lines: texts whose tops lie within half
// a line of each other, left to right.
struct PageLine {
    double top = 0, height = 0;
    QList<const report::DrawItem*> items;
};
QList<PageLine> pageLines(const report::Page& page);

// A sink that keeps the paper the report was laid out on.
class PaperSink : public report::PageSink {
public:
    void begin(double paperWidth, double paperHeight, bool landscape) override
    {
        m_width = paperWidth;
        m_height = paperHeight;
        m_landscape = landscape;
    }

protected:
    double m_width = 85000, m_height = 110000;
    bool m_landscape = false;
};

class RtfPages : public PaperSink {
public:
    explicit RtfPages(const QString& path, const QString& title = QString());
    void page(const report::Page& page) override;
    bool end(QString* error) override;

private:
    int fontIndex(const QString& family);
    int colorIndex(int bgr);
    QString m_path, m_title;
    int m_pages = 0;
    QStringList m_fonts;
    QList<int> m_colors;
    QByteArray m_body;
};

class HtmlPages : public report::PageSink {
public:
    // bookmarked: whether a text shown by a field expression is a bookmark.
    HtmlPages(const QString& path, const QString& title,
              std::function<bool(const QString& expression)> bookmarked = {});
    void page(const report::Page& page) override;
    bool end(QString* error) override;
    int bookmarks() const { return int(m_bookmarks.size()); }

private:
    QString m_path, m_title;
    std::function<bool(const QString&)> m_bookmarked;
    QList<std::pair<QString, QString>> m_bookmarks; // anchor, text
    QByteArray m_body;
};

class OdtPages : public PaperSink {
public:
    explicit OdtPages(const QString& path, const QString& title = QString());
    void page(const report::Page& page) override;
    bool end(QString* error) override;

private:
    QString paragraphStyle(const report::DrawItem& it);
    QString graphicStyle(const report::DrawItem& it);
    QString m_path, m_title;
    int m_pages = 0;
    QHash<QString, QString> m_styleNames; // key -> name
    QByteArray m_styles;                  // automatic styles
    QByteArray m_shapes;                  // page-anchored frames and shapes
    QList<std::pair<QString, QByteArray>> m_pictures;
};

// A text of a laid-out report read as a number ("1,234.50", "$12.00",
// "-3", "(4.00)", "15%"): the value, the decimals shown, and whether it had
// thousands separators, a currency sign or a percent sign. False for
// anything else.
struct NumberText {
    double value = 0;
    int decimals = 0;
    bool grouped = false, currency = false, percent = false;
};
bool readNumberText(const QString& text, NumberText* out);

class XlsxPages : public report::PageSink {
public:
    explicit XlsxPages(const QString& path, const QString& title = QString());
    void page(const report::Page& page) override;
    bool end(QString* error) override;

private:
    struct Cell {
        double left, right;
        QString text;
        bool bold, italic, number;
        NumberText numeric; // what the text says when it is a number
        double anchor() const { return number ? right : left; }
    };
    QString m_path, m_title;
    QList<QList<Cell>> m_rows;
};

} // namespace xb::pagedocs
