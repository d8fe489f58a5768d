/*
 * Computes where a tip goes, from plain numbers and with nothing kept between calls. The text
 * side() returns is the kind offset() takes, and the rectangle from room() is the kind inside()
 * confines a bubble to.
 */
#include "SorvelProto/Design/TipPlacement.h"

#include <algorithm>

namespace sorvel::proto::TipPlacement {

QString side(const QString& edge, const QRectF& anchor, double contentHeight) {
    if (edge != QLatin1String("bottom")) return edge;
    if (anchor == QRectF() || contentHeight <= 0) return edge;
    // In a content 740 high, an anchor ending at 700 reaches 746 and flips the tip to the top; one
    // ending at 694 reaches exactly 740 and stays.
    return anchor.bottom() + 34 + 12 > contentHeight ? QStringLiteral("top") : edge;
}

QPointF offset(const QString& side, double anchorWidth) {
    if (side == QLatin1String("top")) return {0, -30};
    if (side == QLatin1String("bottom")) return {0, 30};
    if (side == QLatin1String("leading")) return {-(anchorWidth + 8), 0};
    // Any side not matched above is treated as trailing.
    return {anchorWidth + 8, 0};
}

QRectF room(const QRectF& window, const QRectF& screen) {
    const QRectF whole(QPointF(0, 0), window.size());
    if (screen.isEmpty()) return whole;
    // A window at x -100 on a screen starting at 0 moves the screen to x 100 in window
    // coordinates, so the first 100 points are cut off.
    return whole.intersected(screen.translated(-window.topLeft()));
}

QPointF inside(QPointF at, QSizeF bubble, const QRectF& room) {
    constexpr double margin = 4;
    // The lower bound is applied last, so it wins when the bubble is too big and high falls below
    // low; std::clamp requires low not to exceed high.
    const auto within = [](double value, double low, double high) { return std::max(low, std::min(value, high)); };
    return {within(at.x(), room.left() + margin, room.right() - bubble.width() - margin),
            within(at.y(), room.top() + margin, room.bottom() - bubble.height() - margin)};
}

} // namespace sorvel::proto::TipPlacement
