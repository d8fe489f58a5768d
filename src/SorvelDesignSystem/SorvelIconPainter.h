#pragma once

#include "SorvelDesignSystem/SorvelIconName.h"

#include <QColor>
#include <QSizeF>

class QPainter;

namespace sorvel::design {

// Draws an icon of the 24-unit grid scaled by the shorter side of the canvas, from its top left.
// The stroke width is in grid units, so it scales with the icon.
void paintSorvelIcon(QPainter& painter, SorvelIconName name, QSizeF canvas, const QColor& color,
                     double strokeWidth);

} // namespace sorvel::design
