#include "Panels/WidgetGeometry.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace sorvel::proto::WidgetGeometry {

Direction direction(QPointF anchor, QSizeF size, QRectF screen) {
    const double right = screen.right() - anchor.x() + screenMargin;
    const double left = anchor.x() - screen.left() + screenMargin;
    // y up: the frame's top is its largest y.
    const double above = screen.y() + screen.height() - anchor.y() + screenMargin;
    const double below = anchor.y() - screen.y() + screenMargin;
    Direction direction;
    direction.left = right < size.width() && right < left;
    direction.up = size.height() <= above || below <= above;
    return direction;
}

QRectF rect(QSizeF visible, bool growsLeft, bool growsUp) {
    if (visible == collapsedSize) return {518, 698, 44, 44};
    const double x = growsLeft ? 566 - visible.width() : 514;
    const double y = growsUp ? 694 : 746 - visible.height();
    return {x, y, visible.width(), visible.height()};
}

QPointF clamped(QPointF anchor, QRectF frame) {
    double x = std::max(anchor.x(), frame.x() + screenMargin);
    x = std::min(x, frame.x() + frame.width() - screenMargin);
    double y = std::max(anchor.y(), frame.y() + screenMargin);
    y = std::min(y, frame.y() + frame.height() - screenMargin);
    return {x, y};
}

QPointF defaultAnchor(QRectF frame) {
    return {frame.x() + frame.width() - defaultAnchorOffset, frame.y() + defaultAnchorOffset};
}

std::optional<double> compactHeight(double current, double measured) {
    if (!std::isfinite(measured)) return std::nullopt;
    const double value = std::min(std::max(std::ceil(measured), minCompactHeight), maxCompactHeight);
    if (std::abs(current - value) <= 1) return std::nullopt;
    return value;
}

QString pointText(QPointF point) {
    return QStringLiteral("{%1, %2}").arg(QString::number(point.x(), 'g', 15), QString::number(point.y(), 'g', 15));
}

QPointF pointFromText(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral(R"(^\s*\{\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*,\s*([-+]?[0-9]*\.?[0-9]+(?:[eE][-+]?[0-9]+)?)\s*\}\s*$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return {0, 0};
    bool xRead = false, yRead = false;
    const double x = match.captured(1).toDouble(&xRead);
    const double y = match.captured(2).toDouble(&yRead);
    if (!xRead || !yRead || !std::isfinite(x) || !std::isfinite(y)) return {0, 0};
    return {x, y};
}

bool contains(const QRectF& rect, QPointF point) {
    return point.x() >= rect.x() && point.x() < rect.x() + rect.width() && point.y() >= rect.y() &&
           point.y() < rect.y() + rect.height();
}

} // namespace sorvel::proto::WidgetGeometry
