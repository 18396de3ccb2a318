#pragma once
// Anchoring arithmetic: a control's geometry from its baseline, the
// container's new size and the anchoring letters. Kept free of widgets.

#include <QRect>
#include <QString>

struct TWAnchorBaseline {
    int containerHeight = 0;
    int containerWidth = 0;
    int height = 0;
    int width = 0;
    int top = 0;
    int left = 0;
};

// The control's new geometry after its container became newHeight x
// newWidth: what the letters move or size is computed from the baseline (so
// repeated resizes do not drift; sizes never go below 0), the rest is kept
// from the current geometry.
QRect TWAnchorGeometry(const QString& anchor, const TWAnchorBaseline& base, const QRect& current, int newHeight,
                       int newWidth);
