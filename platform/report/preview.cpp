/*
 * Keeps a copy of the pages a run delivers and shows one of them, with a list of small pictures
 * beside it. The run fills it through begin(), page() and end(), and the controls catch up with
 * the new pages only in end(). Changes of page, zoom or available room all lead to updateView(),
 * which brings the page's size, the label, the buttons and the list into line with the stored
 * state. Printing and exporting replay the stored pages into the same kind of outputs a run can
 * write to, so nothing is laid out again.
 */
#include "platform/report/preview.h"

#include "platform/report/output.h"
#include "platform/report/printers.h"

#include <QAbstractListModel>
#include <QCache>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListView>
#include <QMessageBox>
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

// Paints the current page on a dark ground. It stores nothing of the page and asks its owner for
// page and scale at each paint, so the owner only has to call update() after a change.
class PreviewPage : public QWidget {
public:
    // Qt does not clear the background of an opaque widget, so paintEvent must fill all of it, as
    // its first fillRect does.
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
        // A translucent shadow, painted first so that the paper covers all but its right and lower
        // edges.
        p.fillRect(paper.translated(3, 3), QColor(0, 0, 0, 60));
        p.fillRect(paper, Qt::white);
        p.translate(margin, margin);
        // Set after the shift, so it is measured from the paper's corner. Items reaching past the
        // paper do not spill onto the margin.
        p.setClipRect(QRectF(0, 0, paper.width(), paper.height()));
        // The scale is pixels per 1/10000 inch, so 0.0096 becomes 96 dpi.
        drawPage(p, *page, k * 10000);
    }

public:
    // Pixels left free on each side of the paper; scale() and updateView() must count the same
    // margin or a fitted page would not fit.
    static constexpr int margin = 12;

private:
    ReportPreview* m_owner;
};

// The page list: pictures drawn when the view asks for them, a few kept.
class ThumbnailModel : public QAbstractListModel {
public:
    static constexpr int width = 96;
    // Each picture is inserted at the default cost of 1, so the cache holds at most 64 of them.
    explicit ThumbnailModel(ReportPreview* owner) : QAbstractListModel(owner), m_owner(owner), m_cache(64) { }
    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : m_rows; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const int n = index.row() + 1;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
            return QStringLiteral("Page %1").arg(n);
        if (role == Qt::DecorationRole) {
            if (QImage* cached = m_cache.object(n))
                return *cached;
            auto* img = new QImage(m_owner->pageImage(n, width));
            // insert() hands the picture to the cache, which may delete it, so the result is
            // copied beforehand. The copy shares its pixels and costs little.
            const QImage out = *img;
            m_cache.insert(n, img);
            return out;
        }
        return {};
    }
    // To be called once the owner's pages have changed: the cache is keyed by page number alone
    // and would otherwise show pictures of the previous run.
    void reset(int rows)
    {
        beginResetModel();
        m_rows = rows;
        m_cache.clear();
        endResetModel();
    }

private:
    ReportPreview* m_owner;
    // Kept apart from the owner's page count, which grows during a run, because a view must be
    // told of each change in its rows.
    int m_rows = 0;
    // Mutable because data() is const but fills it.
    mutable QCache<int, QImage> m_cache;
};

ReportPreview::ReportPreview(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    auto button = [&](const QString& text, const QString& name, const QString& spoken) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setObjectName(name);
        b->setAccessibleName(spoken);
        b->setToolTip(spoken);
        // A click leaves the keyboard focus where it was, so the paging keys keep working after a
        // button is used.
        b->setFocusPolicy(Qt::TabFocus);
        bar->addWidget(b);
        return b;
    };
    m_thumbToggle = button(QStringLiteral("Pages"), QStringLiteral("thumbnails"), QStringLiteral("Show pages"));
    m_thumbToggle->setCheckable(true);
    m_thumbToggle->setChecked(true);
    m_first = button(QStringLiteral("|<"), QStringLiteral("first"), QStringLiteral("First page"));
    m_prev = button(QStringLiteral("<"), QStringLiteral("previous"), QStringLiteral("Previous page"));
    m_pageLabel = new QLabel(this);
    m_pageLabel->setObjectName(QStringLiteral("pageLabel"));
    m_pageLabel->setAccessibleName(QStringLiteral("Page"));
    bar->addWidget(m_pageLabel);
    m_next = button(QStringLiteral(">"), QStringLiteral("next"), QStringLiteral("Next page"));
    m_last = button(QStringLiteral(">|"), QStringLiteral("last"), QStringLiteral("Last page"));
    m_zoomBox = new QComboBox(this);
    m_zoomBox->setObjectName(QStringLiteral("zoom"));
    m_zoomBox->setAccessibleName(QStringLiteral("Zoom"));
    // The order matters: the zoom handler knows the first two entries by index and reads the
    // percentage from the text of the others. Filling the box before its signal is connected keeps
    // this from setting a zoom.
    m_zoomBox->addItems({QStringLiteral("Fit page"), QStringLiteral("Fit width"), QStringLiteral("50%"),
                         QStringLiteral("75%"), QStringLiteral("100%"), QStringLiteral("150%"), QStringLiteral("200%")});
    bar->addWidget(m_zoomBox);
    m_print = button(QStringLiteral("Print..."), QStringLiteral("print"), QStringLiteral("Print"));
    m_export = button(QStringLiteral("Export..."), QStringLiteral("export"), QStringLiteral("Export"));
    bar->addStretch();
    layout->addLayout(bar);
    auto* body = new QHBoxLayout;
    body->setSpacing(0);
    m_thumbs = new QListView(this);
    m_thumbs->setObjectName(QStringLiteral("pageList"));
    m_thumbs->setAccessibleName(QStringLiteral("Pages"));
    m_thumbs->setViewMode(QListView::IconMode);
    m_thumbs->setFlow(QListView::TopToBottom);
    m_thumbs->setWrapping(false);
    m_thumbs->setMovement(QListView::Static);
    // Lets the view work from one item's size instead of measuring each page's entry.
    m_thumbs->setUniformItemSizes(true);
    // The icon box is 96 by 124 pixels, close to the proportions of 8.5 by 11 inch paper.
    m_thumbs->setIconSize(QSize(ThumbnailModel::width, ThumbnailModel::width * 13 / 10));
    m_thumbs->setSpacing(4);
    m_thumbs->setFixedWidth(ThumbnailModel::width + 40);
    m_thumbModel = new ThumbnailModel(this);
    m_thumbs->setModel(m_thumbModel);
    m_scroll = new QScrollArea(this);
    m_scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setAccessibleName(QStringLiteral("Page view"));
    m_view = new PreviewPage(this);
    m_view->setAccessibleName(QStringLiteral("Current page"));
    m_scroll->setWidget(m_view);
    // updateView() sets the page widget's size; a resizable one would be stretched to the
    // viewport.
    m_scroll->setWidgetResizable(false);
    // The fitted zooms follow the room the page has, which changes after
    // this widget's own size (the page list, the scroll area's first layout).
    m_scroll->viewport()->installEventFilter(this);
    body->addWidget(m_thumbs);
    body->addWidget(m_scroll, 1);
    layout->addLayout(body);
    connect(m_thumbToggle, &QToolButton::toggled, this, &ReportPreview::setThumbnailsVisible);
    // The selection model comes with setModel(), so this has to follow it.
    connect(m_thumbs->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& i) {
                if (i.isValid())
                    setCurrentPage(i.row() + 1);
            });
    connect(m_export, &QToolButton::clicked, this, &ReportPreview::exportPages);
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
    // Last, because it touches nearly all the widgets made above.
    updateView();
}

ReportPreview::~ReportPreview() = default;

// Only the stored state is reset; the label, buttons and page list keep their old content until
// end().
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
    // The first page becomes the current one without currentPageChanged being emitted.
    if (m_current == 0)
        m_current = 1;
}

// The model is reset first because updateView() selects a row in it. A stopped run ends up here
// too, through the inherited abandon(), so the pages it delivered can still be looked at.
bool ReportPreview::end(QString*)
{
    m_thumbModel->reset(int(m_pages.size()));
    updateView();
    return true;
}

// The pointer leads into the page list, so it is good only until the next begin() or page().
const Page* ReportPreview::pageAt(int n) const
{
    return n >= 1 && n <= m_pages.size() ? &m_pages[n - 1] : nullptr;
}

void ReportPreview::setCurrentPage(int n)
{
    if (m_pages.isEmpty())
        return;
    // Clamping here lets the buttons and keys ask for one page before or after without checking
    // the ends.
    n = std::clamp(n, 1, int(m_pages.size()));
    // Also ends the loop with the page list: updateView() selects the row, whose signal calls this
    // again with the same page.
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
    // The room left for the paper once the margins are taken off.
    const QSize room = m_scroll->viewport()->size() - QSize(2 * PreviewPage::margin, 2 * PreviewPage::margin);
    switch (m_zoom) {
    case Zoom::FitWidth:
        // With 850 pixels of room, paper 85000 wide gives 0.01, which is 100 dpi. The floor of 50
        // keeps the scale positive in a tiny window.
        return std::max(room.width(), 50) / m_paperWidth;
    case Zoom::FitPage:
        // The tighter of the two directions decides, so the whole page shows.
        return std::min(std::max(room.width(), 50) / m_paperWidth, std::max(room.height(), 50) / m_paperHeight);
    case Zoom::Percent:
        break;
    }
    // On a 96 dpi screen 150 percent gives 0.0096 * 1.5 = 0.0144.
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
    useCurrentPrinter(printer);
    // Set before the dialog opens, so that it starts from the report's paper.
    applyPaperCode(printer, m_paperCode, m_paperWidth, m_paperHeight, m_landscape);
    // The queue lists the job under the window's caption, the report's name.
    printer.setDocName(window()->windowTitle());
    printer.setFromTo(1, int(m_pages.size()));
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int from = printer.fromPage(), to = printer.toPage();
    // A first page of 0 means that no range was chosen, so all pages are printed.
    if (from == 0) {
        from = 1;
        to = int(m_pages.size());
    }
    QString error;
    if (!printTo(printer, from, to, &error))
        QMessageBox::warning(this, window()->windowTitle(), error);
}

namespace {
// Replays stored pages into an output in the order PageSink asks for. page() returns nothing, so
// success is known only from end(), which is called even when the range holds no page.
bool feed(PageSink& out, const QList<Page>& pages, int from, int to, double w, double h, bool landscape, QString* error)
{
    out.begin(w, h, landscape);
    // With five pages, a range of 0 to 99 prints 1 to 5.
    for (int i = std::max(from, 1); i <= to && i <= pages.size(); ++i)
        out.page(pages[i - 1]);
    QString why;
    const bool ok = out.end(&why);
    if (!ok && error)
        *error = why;
    return ok;
}
} // namespace

bool ReportPreview::printTo(QPrinter& printer, int from, int to, QString* error)
{
    // Checked here because the printer output treats a job without pages as a success.
    if (m_pages.isEmpty()) {
        if (error)
            *error = QStringLiteral("There are no pages to print.");
        return false;
    }
    PrinterOutput out(printer, m_paperCode);
    return feed(out, m_pages, from, to, m_paperWidth, m_paperHeight, m_landscape, error);
}

bool ReportPreview::exportTo(const QString& path, QString* error)
{
    const int all = int(m_pages.size());
    // The extension alone picks the format, in either case; any other name gives a PDF.
    if (path.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) {
        PngOutput out(path);
        return feed(out, m_pages, 1, all, m_paperWidth, m_paperHeight, m_landscape, error);
    }
    // The file is titled as its window is (the preview sits inside it).
    PdfOutput out(path, window()->windowTitle());
    return feed(out, m_pages, 1, all, m_paperWidth, m_paperHeight, m_landscape, error);
}

void ReportPreview::exportPages()
{
    if (m_pages.isEmpty())
        return;
    QString filter = QStringLiteral("PDF file (*.pdf)");
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export"), QString(),
                                                      QStringLiteral("PDF file (*.pdf);;PNG pictures (*.png)"), &filter);
    if (path.isEmpty())
        return;
    QString target = path;
    // A name typed without an extension gets the one of the chosen filter, since exportTo() goes
    // by the name: "summary" under the PNG filter becomes "summary.png", and page 1 is written to
    // "summary-1.png".
    if (QFileInfo(target).suffix().isEmpty())
        target += filter.startsWith(QLatin1String("PNG")) ? QStringLiteral(".png") : QStringLiteral(".pdf");
    QString error;
    if (!exportTo(target, &error))
        QMessageBox::warning(this, window()->windowTitle(), error);
}

void ReportPreview::setThumbnailsVisible(bool visible)
{
    m_thumbs->setVisible(visible);
    // Keeps the button right when this is called from code. setChecked() calls back here through
    // toggled(), and the second call finds both equal and stops.
    if (m_thumbToggle->isChecked() != visible)
        m_thumbToggle->setChecked(visible);
}

bool ReportPreview::thumbnailsVisible() const
{
    // Asks whether the list itself was hidden; isVisible() would also be false while the window is
    // not yet shown.
    return !m_thumbs->isHidden();
}

QImage ReportPreview::pageImage(int n, int width) const
{
    const Page* page = pageAt(n);
    // An unknown page, or one without a width to divide by, gives a null picture.
    if (!page || page->width <= 0)
        return {};
    // For paper of 85000 by 110000 at 96 pixels wide, the height is 124.2, rounded up to 125, and
    // the page is drawn at about 11.3 dpi.
    const double k = width / page->width;
    QImage img(width, std::max(1, int(std::ceil(page->height * k))), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    drawPage(p, *page, k * 10000);
    p.setPen(QColor(160, 160, 160));
    // One less each way, because drawRect() puts its right and bottom lines just past the given
    // size.
    p.drawRect(img.rect().adjusted(0, 0, -1, -1));
    return img;
}

bool ReportPreview::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize)
        updateView();
    // The resize is only watched; the viewport still receives it.
    return QWidget::eventFilter(watched, e);
}

void ReportPreview::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_PageDown: setCurrentPage(m_current + 1); break;
    case Qt::Key_PageUp: setCurrentPage(m_current - 1); break;
    case Qt::Key_Home: setCurrentPage(1); break;
    case Qt::Key_End: setCurrentPage(pageCount()); break;
    case Qt::Key_Plus:
        // Zoom keys step through the box, so what it shows and the zoom stay together. From "Fit
        // page" the next step is "Fit width", then 50%.
        m_zoomBox->setCurrentIndex(std::min(m_zoomBox->currentIndex() + 1, m_zoomBox->count() - 1));
        break;
    case Qt::Key_Minus: m_zoomBox->setCurrentIndex(std::max(m_zoomBox->currentIndex() - 1, 0)); break;
    case Qt::Key_Escape:
        // Escape closes the preview only when it is a window of its own; inside another one the
        // key is passed on.
        if (isWindow()) {
            close();
            break;
        }
        QWidget::keyPressEvent(e);
        return;
    default: QWidget::keyPressEvent(e); return;
    }
}

void ReportPreview::updateView()
{
    const double k = scale();
    // Rounded up so that the paper's last part pixel has room.
    m_view->resize(int(std::ceil(m_paperWidth * k)) + 2 * PreviewPage::margin,
                   int(std::ceil(m_paperHeight * k)) + 2 * PreviewPage::margin);
    m_pageLabel->setText(m_pages.isEmpty() ? QStringLiteral("No pages")
                                           : QStringLiteral("Page %1 of %2").arg(m_current).arg(m_pages.size()));
    m_first->setEnabled(m_current > 1);
    m_prev->setEnabled(m_current > 1);
    // Without pages both sides are 0, so the buttons are off.
    m_next->setEnabled(m_current < m_pages.size());
    m_last->setEnabled(m_current < m_pages.size());
    m_print->setEnabled(!m_pages.isEmpty());
    m_export->setEnabled(!m_pages.isEmpty());
    // After a model reset the view has no current row (-1), so the selection is set again here.
    if (m_current > 0 && m_thumbs->currentIndex().row() != m_current - 1)
        m_thumbs->setCurrentIndex(m_thumbModel->index(m_current - 1));
    // Needed when the new page has the same size, as an unchanged size causes no repaint.
    m_view->update();
}

} // namespace xb::report
