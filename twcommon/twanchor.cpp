/*
 * Applies one shared per-axis rule twice, across with L, R and V and down with T, B and H, to the
 * container's change since the baseline; a value that no letter touches keeps its current state.
 */
#include "twcommon/twanchor.h"

#include <algorithm>

namespace {

// One axis: first / second letter pair ("L"/"R" or "T"/"B") and the half letter.
void anchorAxis(bool near, bool far, bool half, int delta, int size, int pos, int* newSize, int* newPos)
{
    // Halves of an odd change are truncated toward zero.
    const int halfDelta = delta / 2;
    // The order of tests decides: a pair of edges wins over the half letter. With size 100, pos 20
    // and delta 31 the half is 15, so both edges give size 131, while far plus half gives size 115
    // at pos 35.
    if (near && far)
        *newSize = std::max(size + delta, 0);
    else if (near && half)
        *newSize = std::max(size + halfDelta, 0);
    else if (far && half) {
        *newSize = std::max(size + halfDelta, 0);
        *newPos = pos + halfDelta;
    } else if (half)
        *newPos = pos + halfDelta;
    else if (far)
        *newPos = pos + delta;
}

} // namespace

QRect TWAnchorGeometry(const QString& anchor, const TWAnchorBaseline& base, const QRect& current, int newHeight,
                       int newWidth)
{
    const QString a = anchor.toUpper();
    int width = current.width(), left = current.x(), height = current.height(), top = current.y();
    anchorAxis(a.contains(u'L'), a.contains(u'R'), a.contains(u'V'), newWidth - base.containerWidth, base.width,
               base.left, &width, &left);
    anchorAxis(a.contains(u'T'), a.contains(u'B'), a.contains(u'H'), newHeight - base.containerHeight,
               base.height, base.top, &height, &top);
    return QRect(left, top, width, height);
}
