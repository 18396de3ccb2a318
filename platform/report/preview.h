#pragma once
// The preview: keeps the laid-out pages (drawing items, not pictures) and
// draws the current one at the chosen zoom; pages can be printed from it.

#include "platform/report/pages.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace xb::report {

class PreviewPage;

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

signals:
    void currentPageChanged(int page);

protected:
    void resizeEvent(QResizeEvent* e) override;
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
};

} // namespace xb::report
