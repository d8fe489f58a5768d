#pragma once

#include <QColor>

namespace sorvel::proto {

// A colour given as Display P3 components, converted to the sRGB that QML draws (linearised,
// mapped through the primaries and clamped). The 0xRRGGBB arithmetic elsewhere stays exact.
QColor displayP3(double red, double green, double blue, double opacity = 1);
QColor displayP3(quint32 rgb, double opacity = 1);

} // namespace sorvel::proto
