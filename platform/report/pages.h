#pragma once
// Laid-out pages: what every output draws. A page is a list of drawing
// items positioned in 1/10000 inch from the paper's top left corner.

#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>

class QPainter;

namespace xb::report {

struct DrawItem {
    enum Kind { Text, Line, Rect, Image } kind = Text;
    QRectF rect;           // text: the run's box (top left, measured width, line height)
    QString text;
    QFont font;            // text: the drawn family and point size
    double ascent = 0;     // text: baseline below rect.top()
    int color = 0;         // 0xBBGGRR
    int fill = -1;         // rect: fill colour, -1 none
    double pen = 0;        // line and rect: pen width, 0 none
    int penPattern = 8;    // 1 dotted, 2 dashed, 3 dash-dot, 4 dash-dot-dot, other solid
    int curvature = 0;     // rect: corner rounding, 0 to 99 (percent of the short side / 2)
    QImage image;          // image: shared, not copied
    QString source;        // text: the field expression it shows, empty for labels
};

struct Page {
    int number = 0;        // _PAGENO as printed
    int index = 0;         // 1-based place in the output
    double width = 0, height = 0;
    QList<DrawItem> items;
};

// Receives pages one by one as they are laid out.
class PageSink {
public:
    virtual ~PageSink() = default;
    // Called once before the first page with the paper size in 1/10000 inch.
    virtual void begin(double paperWidth, double paperHeight, bool landscape) { }
    virtual void page(const Page& page) = 0;
    // Called after the last page; false and an error text when the output failed.
    virtual bool end(QString* error) { return true; }
    // Called instead of end() when the run failed or was stopped: what can
    // still be held back (a print job) is not delivered.
    virtual void abandon()
    {
        QString ignored;
        end(&ignored);
    }
};

// Draws a page on a painter whose device has the given resolution in dots
// per inch, the page's top left corner at the painter's origin.
void drawPage(QPainter& painter, const Page& page, double dpi);

} // namespace xb::report
