#pragma once

#include <QImage>

namespace sorvel::proto::AppIcon {

// The application icon: a rounded tile in the theme's background colour (0xRRGGBB) with the
// mark in near-black on a light lane, else white.
QImage render(quint32 background, int side, bool laneIsLight);

} // namespace sorvel::proto::AppIcon
