#include "platform/report/preview.h"

#include "platform/report/output.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace xb::report {

class PreviewPage : public QWidget {
public:
    explicit PreviewPage(ReportPreview* owner) : m_owner(owner) { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Dark));
        const Page* page = m_owner->pageAt(m_owner->currentPage());
        if (!page)
            return;
        const double k = m_owner->scale();
        const QRectF paper(margin, margin, page->width * k, page->height * k);
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
        p.fillRect(paper, Qt::white);
        p.translate(margin, margin);
        p.setClipRect(QRectF(0, 0, paper.width(), paper.height()));
        drawPage(p, *page, k * 10000);
    }

public:
    static constexpr int margin = 12;

private:
    ReportPreview* m_owner;
};

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, const QString& name) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setObjectName(name);
        bar->addWidget(b);
        return b;
    };
    m_first = button(QStringLiteral("|<"), QStringLiteral("first"));
    m_prev = button(QStringLiteral("<"), QStringLiteral("previous"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    bar->addWidget(m_pageLabel);
    m_next = button(QStringLiteral(">"), QStringLiteral("next"));
    m_last = button(QStringLiteral(">|"), QStringLiteral("last"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    m_zoomBox->addItems({QStringLiteral("Fit page"), QStringLiteral("Fit width"), QStringLiteral("50%"),
                         QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    bar->addWidget(m_zoomBox);
    m_print = button(QStringLiteral("Print..."), QStringLiteral("print"));
    bar->addStretch();
    layout->addLayout(bar);
    m_scroll = new QScrollArea(this);
    m_view = new PreviewPage(this);
    m_scroll->setWidget(m_view);
    m_scroll->setWidgetResizable(false);
    layout->addWidget(m_scroll);
    connect(m_first, &QToolButton::clicked, this, [this] { setCurrentPage(1); });
    connect(m_prev, &QToolButton::clicked, this, [this] { setCurrentPage(m_current - 1); });
    connect(m_next, &QToolButton::clicked, this, [this] { setCurrentPage(m_current + 1); });
    connect(m_last, &QToolButton::clicked, this, [this] { setCurrentPage(pageCount()); });
    connect(m_print, &QToolButton::clicked, this, &ReportPreview::print);
    connect(m_zoomBox, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i == 0)
            setZoom(Zoom::FitPage);
        else if (i == 1)
            setZoom(Zoom::FitWidth);
        else
            setZoom(Zoom::Percent, m_zoomBox->itemText(i).chopped(1).toInt());
    });
    setFocusPolicy(Qt::StrongFocus);
    updateView();
}

ReportPreview::~ReportPreview() = default;

void ReportPreview::begin(double paperWidth, double paperHeight, bool landscape)
{
    m_pages.clear();
    m_current = 0;
    m_paperWidth = paperWidth;
    m_paperHeight = paperHeight;
    m_landscape = landscape;
}

void ReportPreview::page(const Page& page)
{
    m_pages << page;
    if (m_current == 0)
        m_current = 1;
}

bool ReportPreview::end(QString*)
{
    updateView();
    return true;
}

const Page* ReportPreview::pageAt(int n) const
{
    return n >= 1 && n <= m_pages.size() ? &m_pages[n - 1] : nullptr;
}

void ReportPreview::setCurrentPage(int n)
{
    if (m_pages.isEmpty())
        return;
    n = std::clamp(n, 1, int(m_pages.size()));
    if (n == m_current)
        return;
    m_current = n;
    updateView();
    emit currentPageChanged(n);
}

void ReportPreview::setZoom(Zoom zoom, int percent)
{
    m_zoom = zoom;
    m_percent = std::clamp(percent, 10, 800);
    updateView();
}

double ReportPreview::scale() const
{
    const double dpi = logicalDpiX() > 0 ? logicalDpiX() : 96;
    const double natural = dpi / 10000.0;
    const QSize room = m_scroll->viewport()->size() - QSize(2 * PreviewPage::margin, 2 * PreviewPage::margin);
    switch (m_zoom) {
    case Zoom::FitWidth:
        return std::max(room.width(), 50) / m_paperWidth;
    case Zoom::FitPage:
        return std::min(std::max(room.width(), 50) / m_paperWidth, std::max(room.height(), 50) / m_paperHeight);
    case Zoom::Percent:
        break;
    }
    return natural * m_percent / 100.0;
}

void ReportPreview::setPrintAllowed(bool allowed)
{
    m_print->setVisible(allowed);
}

void ReportPreview::print()
{
    if (m_pages.isEmpty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    applyPaperCode(printer, m_paperCode, m_paperWidth, m_paperHeight, m_landscape);
    printer.setFromTo(1, int(m_pages.size()));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = printer.fromPage(), to = printer.toPage();
    if (from == 0) {
        from = 1;
        to = int(m_pages.size());
    }
    PrinterOutput out(printer, m_paperCode);
    out.begin(m_paperWidth, m_paperHeight, m_landscape);
    for (int i = from; i <= to && i <= m_pages.size(); ++i)
        out.page(m_pages[i - 1]);
    out.end(nullptr);
}

void ReportPreview::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    updateView();
}

void ReportPreview::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageDown: setCurrentPage(m_current + 1); break;
    case Qt::Key_PageUp: setCurrentPage(m_current - 1); break;
    case Qt::Key_Home: setCurrentPage(1); break;
    case Qt::Key_End: setCurrentPage(pageCount()); break;
    default: QWidget::keyPressEvent(e); return;
    }
}

void ReportPreview::updateView()
{
    const double k = scale();
    m_view->resize(int(std::ceil(m_paperWidth * k)) + 2 * PreviewPage::margin,
                   int(std::ceil(m_paperHeight * k)) + 2 * PreviewPage::margin);
    m_pageLabel->setText(m_pages.isEmpty() ? QStringLiteral("No pages")
                                           : QStringLiteral("Page %1 of %2").arg(m_current).arg(m_pages.size()));
    m_first->setEnabled(m_current > 1);
    m_prev->setEnabled(m_current > 1);
    m_next->setEnabled(m_current < m_pages.size());
    m_last->setEnabled(m_current < m_pages.size());
    m_view->update();
}

} // namespace xb::report
