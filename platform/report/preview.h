#pragma once
// The preview: keeps the laid-out pages (drawing items, not pictures) and
// draws the current one at the chosen zoom; pages can be printed from it.

#include "platform/report/pages.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QListView;
class QPrinter;
class QScrollArea;
class QToolButton;

namespace xb::report {

class PreviewPage;
class ThumbnailModel;

class ReportPreview : public QWidget, public PageSink {
    Q_OBJECT
public:
    enum class Zoom { FitWidth, FitPage, Percent };
    explicit ReportPreview(QWidget* parent = nullptr);
    ~ReportPreview() override;

    // PageSink: pages come in as the runner lays them out.
    void begin(double paperWidth, double paperHeight, bool landscape) override;
    void page(const Page& page) override;
    bool end(QString* error) override;

    int pageCount() const { return int(m_pages.size()); }
    int currentPage() const { return m_current; } // 1-based, 0 without pages
    void setCurrentPage(int n);
    void setZoom(Zoom zoom, int percent = 100);
    double scale() const;                         // screen pixels per 1/10000 inch
    const Page* pageAt(int n) const;
    void setPaperCode(int code) { m_paperCode = code; }
    void setPrintAllowed(bool allowed);
    // Prints pages from..to (1-based) to the printer dialog's choice.
    void print();
    // Prints pages from..to (1-based, clamped to the pages there are) to a
    // printer set up by the caller; false and the reason when it failed.
    bool printTo(QPrinter& printer, int from, int to, QString* error);
    // Writes the pages to a PDF file, or one PNG file per page for a name
    // ending ".png" (with "%1" for the page number, else "-n" before the
    // extension); false and the reason when it failed.
    bool exportTo(const QString& path, QString* error);
    // Asks for the file and exports to it.
    void exportPages();
    // The page list at the side, one small picture per page.
    void setThumbnailsVisible(bool visible);
    bool thumbnailsVisible() const;
    QListView* thumbnails() const { return m_thumbs; }
    // A picture of page n (1-based) the given number of pixels wide.
    QImage pageImage(int n, int width) const;

signals:
    void currentPageChanged(int page);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class PreviewPage;
    void updateView();
    QList<Page> m_pages;
    int m_current = 0;
    Zoom m_zoom = Zoom::FitPage;
    int m_percent = 100;
    int m_paperCode = 1;
    bool m_landscape = false;
    double m_paperWidth = 85000, m_paperHeight = 110000;
    QScrollArea* m_scroll = nullptr;
    PreviewPage* m_view = nullptr;
    QLabel* m_pageLabel = nullptr;
    QComboBox* m_zoomBox = nullptr;
    QToolButton *m_first = nullptr, *m_prev = nullptr, *m_next = nullptr, *m_last = nullptr, *m_print = nullptr;
    QToolButton *m_export = nullptr, *m_thumbToggle = nullptr;
    QListView* m_thumbs = nullptr;
    ThumbnailModel* m_thumbModel = nullptr;
};

} // namespace xb::report
