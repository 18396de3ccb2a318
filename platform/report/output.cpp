/*
 * Turns laid-out pages into a PDF file, PNG pictures or a print job. drawPage does the drawing for
 * the three outputs and knows nothing of files or print jobs: it scales the page's 1/10000 inch
 * units to the resolution it is given. An output is driven as begin(), then page() for each page,
 * then end(); the PDF and the printer open their painter only when the first page comes. A failure
 * is remembered, the pages after it are skipped, and end() is where the caller learns of it.
 */
#include "platform/report/output.h"

#include "platform/report/fonts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGlyphRun>
#include <QHash>
#include <QRawFont>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPainterPath>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace xb::report {

namespace {

// Red sits in the lowest byte: 0xFF8000 gives red 0, green 128 and blue 255.
QColor colourOf(int bgr)
{
    return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

Qt::PenStyle penStyleOf(int pattern)
{
    switch (pattern) {
    case 1: return Qt::DotLine;
    case 2: return Qt::DashLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    default: return Qt::SolidLine;
    }
}

// A landscape report of 110000 by 85000 is swapped to 8.5 by 11 inches here, and the Landscape
// orientation then turns it back to 11 inches wide.
QPageLayout layoutFor(double paperWidth, double paperHeight, bool landscape)
{
    // The paper as the report laid it out, portrait size first.
    const double w = landscape ? paperHeight : paperWidth, h = landscape ? paperWidth : paperHeight;
    // ExactMatch keeps a size that is only close to a standard one from being replaced by it.
    const QPageSize size(QSizeF(w / 10000, h / 10000), QPageSize::Inch, QString(), QPageSize::ExactMatch);
    // Without margins the painter's origin is the paper's corner, which is where item positions
    // are measured from.
    return QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

// The font's glyphs at a pixel size, made once per font and size.
const QRawFont& rawFontFor(const QFont& font, double pixelSize)
{
    static QHash<QString, QRawFont> cache;
    // The pixel size goes into the key with three decimals, so one font drawn at screen and at PDF
    // resolution has two entries.
    const QString key = font.key() + u'@' + QString::number(pixelSize, 'f', 3);
    auto it = cache.find(key);
    if (it == cache.end()) {
        if (cache.size() > 256)
            cache.clear();
        QRawFont raw = QRawFont::fromFont(font);
        if (raw.isValid())
            raw.setPixelSize(pixelSize);
        it = cache.insert(key, raw);
    }
    return it.value();
}

// Text as runs of glyphs: no shaping, which layouts do not need (no
// kerning, Latin text). Consecutive texts of one font and colour go out as
// one run, which keeps PDF output small and fast.
class GlyphBatch {
public:
    explicit GlyphBatch(QPainter& p) : m_painter(p) { }
    // False when the font lacks a glyph (the painter's own text drawing, with
    // its font fallback, draws that text).
    bool add(const QRawFont& raw, int color, const QString& text, QPointF baseline, bool underline)
    {
        if (!raw.isValid())
            return false;
        // Glyph index 0 stands for a missing glyph. Both refusals come before anything is queued,
        // so the caller can draw the whole text itself.
        const QList<quint32> glyphs = raw.glyphIndexesForString(text);
        if (glyphs.isEmpty() || glyphs.contains(0))
            return false;
        // A glyph run has one font and is drawn with one pen, so a change of either ends the
        // pending run.
        if (m_raw != &raw || m_color != color)
            flush();
        m_raw = &raw;
        m_color = color;
        const QList<QPointF> advances = raw.advancesForGlyphIndexes(glyphs);
        // Each glyph gets its absolute position, the advances adding up from the baseline's start.
        // That lets texts from different places on the page share one run.
        double x = baseline.x();
        for (qsizetype i = 0; i < glyphs.size(); ++i) {
            m_glyphs << glyphs[i];
            m_positions << QPointF(x, baseline.y());
            x += advances[i].x();
        }
        // A glyph run carries only glyphs, so the underline is a filled bar as wide as the summed
        // advances and at least one device unit thick. The flush puts the glyphs down before it.
        if (underline) {
            flush();
            const double y = baseline.y() + raw.underlinePosition();
            m_painter.fillRect(QRectF(baseline.x(), y, x - baseline.x(), std::max(raw.lineThickness(), 1.0)),
                               colourOf(color));
        }
        return true;
    }
    // Draws what is queued and empties the queue; with nothing queued it does nothing. It must run
    // before anything else is painted, or the waiting text would land on top of later items.
    void flush()
    {
        if (m_glyphs.isEmpty())
            return;
        QGlyphRun run;
        run.setRawFont(*m_raw);
        run.setGlyphIndexes(m_glyphs);
        run.setPositions(m_positions);
        m_painter.setPen(colourOf(m_color));
        // The positions are already absolute, hence the zero origin.
        m_painter.drawGlyphRun(QPointF(0, 0), run);
        m_glyphs.clear();
        m_positions.clear();
    }

private:
    QPainter& m_painter;
    const QRawFont* m_raw = nullptr;
    int m_color = -1;
    QList<quint32> m_glyphs;
    QList<QPointF> m_positions;
};

} // namespace

// Items are drawn in list order, so later ones cover earlier ones. Text is queued in the batch,
// and whatever is not text flushes it first.
void drawPage(QPainter& painter, const Page& page, double dpi)
{
    const double s = dpi / 10000.0;
    const int deviceDpi = painter.device() ? painter.device()->logicalDpiY() : 96;
    // Qt turns point sizes into pixels by the device's own dpi, so the size is corrected when the
    // page is drawn at another one: 48 dpi on a 96 dpi device halves the points.
    const double fontScale = dpi / (deviceDpi > 0 ? deviceDpi : 96);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    QFont current;
    // Needed because the first item's font may equal a default QFont; without the flag raw would
    // then stay null.
    bool haveFont = false;
    const QRawFont* raw = nullptr;
    GlyphBatch batch(painter);
    for (const DrawItem& it : page.items) {
        const QRectF r(it.rect.left() * s, it.rect.top() * s, it.rect.width() * s, it.rect.height() * s);
        if (it.kind != DrawItem::Text)
            batch.flush(); // lines, boxes and pictures keep their place in the drawing order
        switch (it.kind) {
        case DrawItem::Text: {
            if (!haveFont || it.font != current) {
                current = it.font;
                haveFont = true;
                QFont f = it.font;
                f.setPointSizeF(it.font.pointSizeF() * fontScale);
                painter.setFont(f);
                // The raw font is sized in pixels, so the device's dpi plays no part: 12 points at
                // 1200 dpi are 200 pixels.
                raw = &rawFontFor(it.font, it.font.pointSizeF() * dpi / 72);
            }
            const QPointF baseline(r.left(), (it.rect.top() + it.ascent) * s);
            if (!batch.add(*raw, it.color, it.text, baseline, it.font.underline())) {
                // The texts queued before this one go out first, which keeps the drawing order.
                batch.flush();
                painter.setPen(colourOf(it.color));
                painter.drawText(baseline, it.text);
            }
            break;
        }
        case DrawItem::Line: {
            if (it.pen <= 0)
                break;
            // Thin pens are held at half a device unit so that they stay visible when scaled down.
            // The flat cap ends the line exactly at the box's edge.
            QPen pen(colourOf(it.color), std::max(it.pen * s, 0.5), penStyleOf(it.penPattern), Qt::FlatCap);
            painter.setPen(pen);
            // The box's shape gives the direction: the line runs along the longer side, through
            // the middle of the shorter one. A square box gives a vertical line.
            if (it.rect.width() <= it.rect.height()) {
                const double x = r.center().x();
                painter.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
            } else {
                const double y = r.center().y();
                painter.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
            }
            break;
        }
        case DrawItem::Rect: {
            // Colour 0 is black, so only a negative fill means none.
            painter.setBrush(it.fill >= 0 ? QBrush(colourOf(it.fill)) : Qt::NoBrush);
            if (it.pen > 0)
                painter.setPen(QPen(colourOf(it.color), std::max(it.pen * s, 0.5), penStyleOf(it.penPattern)));
            else
                painter.setPen(Qt::NoPen);
            if (it.curvature > 0) {
                // Curvature 99 rounds by half the short side. With a short side of 200, curvature
                // 33 gives 100 * 33 / 99, a radius of about 33.
                const double radius = std::min(r.width(), r.height()) / 2 * std::min(it.curvature, 99) / 99.0;
                painter.drawRoundedRect(r, radius, radius);
            } else {
                painter.drawRect(r);
            }
            painter.setBrush(Qt::NoBrush);
            break;
        }
        case DrawItem::Image:
            // The picture is stretched to fill the box, whatever its own proportions.
            painter.drawImage(r, it.image);
            break;
        }
    }
    // Text at the end of the list is still queued here and has to be drawn before the painter's
    // state is put back.
    batch.flush();
    painter.restore();
}

PdfOutput::PdfOutput(const QString& path, const QString& title) : m_path(path), m_title(title) { }

// Covers an output dropped without end(): painting stops while the writer and the file beneath it
// still exist.
PdfOutput::~PdfOutput()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void PdfOutput::begin(double paperWidth, double paperHeight, bool landscape)
{
    m_file = std::make_unique<QFile>(m_path);
    // The writer is still made after a failed open, but page() then draws nothing and end()
    // reports the failure.
    if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate))
        m_failed = true;
    m_writer = std::make_unique<QPdfWriter>(m_file.get());
    m_writer->setResolution(1200);
    m_writer->setCreator(QStringLiteral("Tarnwell Query"));
    m_writer->setTitle(m_title);
    m_writer->setPageLayout(layoutFor(paperWidth, paperHeight, landscape));
}

void PdfOutput::page(const Page& page)
{
    if (m_failed || !m_writer)
        return;
    // Beginning the painter opens the first page by itself, so newPage() is called only from the
    // second page on.
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get())) {
            m_failed = true;
            return;
        }
    } else if (!m_writer->newPage()) {
        m_failed = true;
        return;
    }
    drawPage(*m_painter, page, m_writer->resolution());
    ++m_pages;
}

// The order matters: ending the painter completes the document, the writer is released next, and
// only then is the file flushed and closed.
bool PdfOutput::end(QString* error)
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    else if (m_writer && !m_failed && m_pages == 0) {
        // A report without pages still gives a document: one empty page.
        QPainter p;
        if (p.begin(m_writer.get()))
            p.end();
    }
    m_painter.reset();
    m_writer.reset();
    if (m_file) {
        // Written data may still sit in the file's buffer, so a full disk may show only at the
        // flush or the close. Both are checked.
        if (!m_file->flush() || m_file->error() != QFileDevice::NoError)
            m_failed = true;
        m_file->close();
        if (m_file->error() != QFileDevice::NoError)
            m_failed = true;
        m_file.reset();
    }
    if (m_failed || !QFileInfo(m_path).isFile() || QFileInfo(m_path).size() == 0) {
        if (error)
            *error = QStringLiteral("The PDF file %1 cannot be written.").arg(QDir::toNativeSeparators(m_path));
        return false;
    }
    return true;
}

PngOutput::PngOutput(const QString& pattern, int dpi) : m_pattern(pattern), m_dpi(dpi) { }

QString PngOutput::fileFor(int index) const
{
    if (m_pattern.contains(QLatin1String("%1")))
        return m_pattern.arg(index);
    const QFileInfo fi(m_pattern);
    const QString suffix = fi.suffix().isEmpty() ? QStringLiteral("png") : fi.suffix();
    // For page 3, "out/sales.v2.png" becomes "out/sales.v2-3.png": only the last extension is
    // split off.
    return QDir(fi.path()).filePath(QStringLiteral("%1-%2.%3").arg(fi.completeBaseName()).arg(index).arg(suffix));
}

void PngOutput::page(const Page& page)
{
    if (!m_error.isEmpty())
        return;
    const double k = m_dpi / 10000.0;
    // Rounded up so that a part pixel at the edge is kept: 82677 units at 96 dpi are 793.7 pixels,
    // so the picture is 794 wide.
    QImage image(int(std::ceil(page.width * k)), int(std::ceil(page.height * k)), QImage::Format_RGB32);
    setImageDpi(image, m_dpi);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the picture is saved.
        QPainter p(&image);
        drawPage(p, page, m_dpi);
    }
    const QString file = fileFor(page.index);
    // The data is PNG whatever extension the name has.
    if (!image.save(file, "PNG"))
        m_error = QStringLiteral("The picture file %1 cannot be written.").arg(QDir::toNativeSeparators(file));
    else
        m_files << file;
}

// Pictures saved before a failure stay on disk and in files().
bool PngOutput::end(QString* error)
{
    if (!m_error.isEmpty() && error)
        *error = m_error;
    return m_error.isEmpty();
}

void applyPaperCode(QPrinter& printer, int paperCode, double paperWidth, double paperHeight, bool landscape)
{
    QPageSize size(QPageSize::id(paperCode));
    // A code that gives no usable standard size falls back to the report's own measurements,
    // turned to portrait first.
    if (!size.isValid() || size.id() == QPageSize::Custom) {
        const double w = landscape ? paperHeight : paperWidth, h = landscape ? paperWidth : paperHeight;
        size = QPageSize(QSizeF(w / 10000, h / 10000), QPageSize::Inch);
    }
    printer.setPageLayout(QPageLayout(size, landscape ? QPageLayout::Landscape : QPageLayout::Portrait,
                                      QMarginsF(0, 0, 0, 0)));
    // Puts the origin at the paper's corner instead of the printable area's.
    printer.setFullPage(true);
}

PrinterOutput::PrinterOutput(QPrinter& printer, int paperCode) : m_printer(printer), m_paperCode(paperCode) { }

// A job still open here is finished, not cancelled; cancelling takes abandon().
PrinterOutput::~PrinterOutput()
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
}

void PrinterOutput::begin(double paperWidth, double paperHeight, bool landscape)
{
    // When printing from the preview this runs after the print dialog, so the report's paper and
    // orientation replace those set there.
    applyPaperCode(m_printer, m_paperCode, paperWidth, paperHeight, landscape);
}

void PrinterOutput::page(const Page& page)
{
    if (m_failed)
        return;
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(&m_printer)) {
            m_failed = true;
            return;
        }
    } else if (!m_printer.newPage()) {
        m_failed = true;
        return;
    }
    drawPage(*m_painter, page, m_printer.resolution());
    ++m_pages;
}

void PrinterOutput::abandon()
{
    // The abort has to come before the painter goes, because ending the painter would complete the
    // job.
    if (m_painter && m_painter->isActive())
        m_printer.abort();
    m_painter.reset();
}

// Without any page no job was started, and that counts as success.
bool PrinterOutput::end(QString* error)
{
    if (m_painter && m_painter->isActive())
        m_painter->end();
    m_painter.reset();
    if (m_failed && error)
        *error = QStringLiteral("The printer cannot print the report.");
    return !m_failed;
}

} // namespace xb::report
