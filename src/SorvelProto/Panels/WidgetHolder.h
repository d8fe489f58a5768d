#pragma once

#include <QRectF>
#include <QRegion>
#include <QSizeF>
#include <functional>

namespace sorvel::proto {

// The content of a widget panel, which finds its views only inside one rectangle: the opaque
// area, in the holder's y-up coordinates (origin at its bottom-left corner). Until its owner sets
// it, the area is empty and every point falls through.
class WidgetHolder {
public:
    explicit WidgetHolder(QSizeF size = {});

    std::function<QRectF()> opaqueArea;

    [[nodiscard]] QSizeF size() const { return m_size; }
    // Whether a point of the holder (y up) lands on its views.
    [[nodiscard]] bool hitTest(QPointF point) const;
    // The opaque area as the window's input mask, in the window's top-down coordinates, rounded
    // outwards to whole points; empty for an empty area.
    [[nodiscard]] QRegion mask() const;

private:
    QSizeF m_size;
};

} // namespace sorvel::proto
