#pragma once

#include <QPainterPath>
#include <QStringView>

namespace sorvel::design::SVGPathParser {

// Absolute M, L, H, V, C and Z only. Anything else (a relative command, a stray letter) ends the
// parse and the path built so far is the result.
QPainterPath path(QStringView text);

} // namespace sorvel::design::SVGPathParser
