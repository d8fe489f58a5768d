#include "Panels/WidgetHolder.h"

#include "Panels/WidgetGeometry.h"

#include <cmath>

namespace sorvel::proto {

WidgetHolder::WidgetHolder(QSizeF size)
    : opaqueArea([] { return QRectF(); })
    , m_size(size) {}

bool WidgetHolder::hitTest(QPointF point) const {
    const QRectF area = opaqueArea ? opaqueArea() : QRectF();
    return !area.isEmpty() && WidgetGeometry::contains(area, point);
}

QRegion WidgetHolder::mask() const {
    const QRectF area = opaqueArea ? opaqueArea() : QRectF();
    if (area.isEmpty()) return {};
    const double top = m_size.height() - area.y() - area.height();
    const int left = int(std::floor(area.x()));
    const int upper = int(std::floor(top));
    const int right = int(std::ceil(area.x() + area.width()));
    const int lower = int(std::ceil(top + area.height()));
    return QRegion(left, upper, right - left, lower - upper);
}

} // namespace sorvel::proto
