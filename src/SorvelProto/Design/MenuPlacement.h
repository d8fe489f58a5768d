#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace sorvel::proto::MenuPlacement {

// Where a menu of `panel` size opens for a trigger at `anchor`, all in window coordinates
// (y downwards): under the trigger with its right edge on the trigger's, 8 below; above it
// when it does not fit below but fits above; then kept 8 inside the window (a menu never
// leaves its window here).
QPointF origin(const QRectF& anchor, const QSizeF& panel, const QSizeF& window);

} // namespace sorvel::proto::MenuPlacement
