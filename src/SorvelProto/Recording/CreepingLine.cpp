/*
 * Paints a segment placed by the clock and keeps itself moving: each frame the window swaps
 * requests the next. itemChange starts and stops that loop through follow as the window or
 * visibility changes.
 */
#include "CreepingLine.h"

#include "Recording/LiveWave.h"

#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace sorvel::proto {

CreepingLine::CreepingLine(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setClip(true);
    connect(this, &CreepingLine::colorChanged, this, [this] { update(); });
}

// The travel is the line plus the segment, so it enters and leaves fully hidden. For width 100,
// share 0.3 and 0.4 s, that is 0.25 * 130 - 30 = 2.5.
double CreepingLine::offset(double width, double seconds, double share) {
    const double phase = std::fmod(seconds, cycleSeconds);
    const double segment = share * width;
    return phase / cycleSeconds * (width + segment) - segment;
}

void CreepingLine::paint(QPainter* painter) {
    const double w = width();
    painter->setClipRect(QRectF(0, 0, w, height()));
    painter->fillRect(QRectF(offset(w, LiveWave::referenceSeconds()), 0, segmentShare * w, height()), m_color);
}

void CreepingLine::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickPaintedItem::itemChange(change, value);
    if (change == ItemSceneChange) follow(value.window);
    else if (change == ItemVisibleHasChanged) follow(window());
}

// Each swapped frame asks for the next while the line is shown in a window.
void CreepingLine::follow(QQuickWindow* in) {
    QQuickWindow* shownIn = isVisible() ? in : nullptr;
    // Dropping the old connection first keeps a change of window from leaving two loops running.
    if (m_frames) disconnect(m_frames);
    m_frames = {};
    if (!shownIn) return;
    m_frames = connect(shownIn, &QQuickWindow::frameSwapped, this, [this] { update(); });
    // Requests the first frame; an idle window might otherwise swap none and the loop would not
    // begin.
    update();
}

} // namespace sorvel::proto
