/*
 * Turns the font specs of layouts into QFonts and measures text with them. measureFor is the
 * cached way in: it calls makeFont, which picks the family through mappedFamily, and wraps the
 * font in a FontMeasure. Measuring is done against a fixed in-memory image, and the results are
 * scaled to layout units.
 */
#include "platform/report/fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QMutex>

#include <cmath>

namespace xb::report {

namespace {

// Fonts are measured at this resolution; the metrics scale linearly without
// hinting.
constexpr int measureDpi = 720;

// One image serves all measures and lives until the program ends, so the metrics can refer to it
// at any time. Its single pixel is never drawn on; only its resolution matters.
QPaintDevice* measureDevice()
{
    static QImage image = [] {
        QImage i(1, 1, QImage::Format_ARGB32);
        setImageDpi(i, measureDpi);
        return i;
    }();
    return &image;
}

} // namespace

void setImageDpi(QImage& image, double dpi)
{
    // An inch is 0.0254 m: 96 dpi becomes 3780 dots per metre.
    const int dots = int(std::lround(dpi / 0.0254));
    image.setDotsPerMeterX(dots);
    image.setDotsPerMeterY(dots);
}

QString mappedFamily(const QString& layoutFamily)
{
    const QString f = layoutFamily.trimmed().toLower();
    if (f.isEmpty() || f == QLatin1String("arial") || f == QLatin1String("ms sans serif") ||
        f == QLatin1String("helvetica") || f == QLatin1String("tahoma") || f == QLatin1String("verdana"))
        return QStringLiteral("Liberation Sans");
    if (f == QLatin1String("times new roman") || f == QLatin1String("times") || f == QLatin1String("ms serif"))
        return QStringLiteral("Liberation Serif");
    if (f == QLatin1String("courier new") || f == QLatin1String("courier") || f == QLatin1String("fixedsys"))
        return QStringLiteral("Liberation Mono");
    if (f == QLatin1String("arial narrow"))
        return QStringLiteral("Liberation Sans Narrow");
    // Any other family goes to fontconfig as it is named.
    return layoutFamily.trimmed();
}

// Face and size fall back separately, each to the fallback's and then to Courier New or 10 points.
// Bold, italic and underline come from the spec alone.
QFont makeFont(const FontSpec& spec, const FontSpec& fallback)
{
    const QString face = spec.face.isEmpty() ? (fallback.face.isEmpty() ? QStringLiteral("Courier New") : fallback.face)
                                             : spec.face;
    double size = spec.size > 0 ? spec.size : fallback.size > 0 ? fallback.size : 10;
    QFont f(mappedFamily(face));
    f.setPointSizeF(size);
    f.setBold(spec.bold);
    f.setItalic(spec.italic);
    f.setUnderline(spec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    // FontMeasure::width adds up single characters, which is right only while kerning is off.
    f.setKerning(false);
    f.setStyleStrategy(QFont::PreferOutline);
    return f;
}

FontMeasure::FontMeasure(const QFont& font) : m_font(font)
{
    m_metrics = std::make_unique<QFontMetricsF>(m_font, measureDevice());
    // At 720 dpi one unit is 10000 / 720, about 13.89, so 72 units make 1000.
    m_scale = 10000.0 / measureDpi;
    m_ascent = m_metrics->ascent() * m_scale;
    m_line = (m_metrics->height() + m_metrics->leading()) * m_scale;
}

// Defined here because the header only declares QFontMetricsF, and unique_ptr needs the full type
// to delete it.
FontMeasure::~FontMeasure() = default;

double FontMeasure::width(const QString& text) const
{
    constexpr char16_t tableEnd = 0x2500;
    double w = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // One character beyond the table makes the whole text be measured in one call; the sum so
        // far is dropped.
        if (u >= tableEnd || c.isSurrogate())
            return m_metrics->horizontalAdvance(text) * m_scale;
        // The table of 9472 entries is made at the first character measured, so unused fonts cost
        // little.
        if (m_advance.empty())
            m_advance.assign(tableEnd, -1);
        double& a = m_advance[u];
        if (a < 0)
            a = m_metrics->horizontalAdvance(c) * m_scale;
        w += a;
    }
    return w;
}

// The key is that of the finished font, so Arial and Helvetica of equal size and style share one
// measure.
std::shared_ptr<const FontMeasure> measureFor(const FontSpec& spec, const FontSpec& fallback)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<const FontMeasure>> cache;
    const QFont f = makeFont(spec, fallback);
    const QString key = f.key();
    QMutexLocker lock(&mutex);
    auto it = cache.find(key);
    if (it == cache.end()) {
        // Measures already handed out stay valid after this, as their callers share ownership.
        if (cache.size() >= 256)
            cache.clear();
        it = cache.insert(key, std::make_shared<const FontMeasure>(f));
    }
    return it.value();
}

} // namespace xb::report
