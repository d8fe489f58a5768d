/*
 * Paints one moving segment, using the position formula of CreepingLine with a wider share.
 */
#include "Recording/CreepingBar.h"

#include "Recording/CreepingLine.h"
#include "Recording/LiveWave.h"

#include <QPainter>
#include <cmath>

namespace sorvel::proto {

CreepingBar::CreepingBar(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setClip(true);
    connect(this, &CreepingBar::colorChanged, this, [this] { update(); });
}

// On a track 100 wide the segment is 34 wide and runs from -34 to 100; halfway through the cycle
// it starts at 0.5 * 134 - 34 = 33.
double CreepingBar::segmentStart(double width, double seconds) {
    return CreepingLine::offset(width, seconds, segmentShare);
}

void CreepingBar::paint(QPainter* painter) {
    const double w = width();
    const double start = segmentStart(w, LiveWave::referenceSeconds());
    painter->setClipRect(QRectF(0, 0, w, height()));
    painter->fillRect(QRectF(start, 0, segmentShare * w, height()), m_color);
}

} // namespace sorvel::proto
