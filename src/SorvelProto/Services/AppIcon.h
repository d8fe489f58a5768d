#pragma once

#include <QImage>

class QPainter;

namespace sorvel::proto::AppIcon {

// The application icon: a rounded tile in the theme's background colour (0xRRGGBB) with the
// mark in near-black on a light lane, else white.
QImage render(quint32 background, int side, bool laneIsLight);
// The same drawn on any painter (an SVG generator too) over a side × side square.
void paint(QPainter& painter, quint32 background, int side, bool laneIsLight);

} // namespace sorvel::proto::AppIcon
