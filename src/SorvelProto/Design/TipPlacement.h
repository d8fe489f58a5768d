#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

namespace sorvel::proto::TipPlacement {

// The side a tip shows on: the asked edge, except that a bottom tip goes to the top when the
// anchor's bottom plus 34 plus 12 passes the content's height. An unknown (empty) anchor or a
// content without height keeps it at the bottom. Edges: "top", "leading", "bottom", "trailing".
QString side(const QString& edge, const QRectF& anchor, double contentHeight);
// The bubble's offset from its alignment point over the view.
QPointF offset(const QString& side, double anchorWidth);
// Where in a window a tip can be seen: the part of the window (its frame on the screen) that lies
// on its screen, in the window's own coordinates. A window partly off the screen (the floating
// widget's canvas) leaves only its part on it; an unknown screen leaves the whole window.
QRectF room(const QRectF& window, const QRectF& screen);
// The bubble's top-left corner moved inside the room, 4 points from its edges; a bubble wider or
// taller than the room keeps its leading or top edge inside.
QPointF inside(QPointF at, QSizeF bubble, const QRectF& room);

} // namespace sorvel::proto::TipPlacement
