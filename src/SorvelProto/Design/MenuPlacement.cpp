/*
 * Finds a menu's top-left corner by correcting a first guess in steps, whose order matters.
 */
#include "SorvelProto/Design/MenuPlacement.h"

namespace sorvel::proto::MenuPlacement {

QPointF origin(const QRectF& anchor, const QSizeF& panel, const QSizeF& window) {
    const double w = panel.width();
    const double h = panel.height();
    double x = anchor.right() - w;
    double y = anchor.bottom() + 8;
    if (y + h > window.height() && anchor.top() - 8 - h >= 0) y = anchor.top() - 8 - h;
    if (y + h > window.height()) y = window.height() - h - 8;
    // A menu of 700 in a window of 600 got -108 above; its top is kept in view instead.
    if (y < 0) y = 8;
    if (x <= 8) x = 8;
    if (window.width() - w - 8 < x) x = window.width() - w - 8;
    return {x, y};
}

} // namespace sorvel::proto::MenuPlacement
