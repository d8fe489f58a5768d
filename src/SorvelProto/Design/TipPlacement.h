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

} // namespace sorvel::proto::TipPlacement
