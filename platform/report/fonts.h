#pragma once
// Fonts of layouts. Layouts name Windows fonts; they are drawn with the
// metric-compatible Liberation families, so widths and line breaks match
// the layout. Measures are in 1/10000 inch, without hinting, so they do not
// depend on the device (the offscreen platform measures the same).

#include "platform/report/definition.h"

#include <QFont>
#include <QString>

#include <memory>
#include <vector>

class QFontMetricsF;
class QImage;

namespace xb::report {

// The family that is drawn for a family a layout names.
QString mappedFamily(const QString& layoutFamily);
// The font of a spec at its point size (the default font for an empty face
// or size).
QFont makeFont(const FontSpec& spec, const FontSpec& fallback = FontSpec());

// Sets an image's resolution in dots per inch (stored as whole dots per
// metre, rounded to the nearest).
void setImageDpi(QImage& image, double dpi);

// Measures of one font in 1/10000 inch.
class FontMeasure {
public:
    explicit FontMeasure(const QFont& font);
    ~FontMeasure();
    double width(const QString& text) const;
    double ascent() const { return m_ascent; }
    double lineHeight() const { return m_line; } // ascent + descent + leading
    const QFont& font() const { return m_font; }

private:
    QFont m_font;
    std::unique_ptr<QFontMetricsF> m_metrics;
    // Advances of the characters met so far (text is measured without
    // kerning, so a text's width is the sum of its characters').
    mutable std::vector<double> m_advance; // by code below 0x2500, -1 unknown
    double m_scale = 1; // 1/10000 inch per unit of the metrics
    double m_ascent = 0, m_line = 0;
};

// A cached measure for a spec (one per face, size and style; the cache is
// emptied when layouts have named very many fonts).
std::shared_ptr<const FontMeasure> measureFor(const FontSpec& spec, const FontSpec& fallback = FontSpec());

} // namespace xb::report
