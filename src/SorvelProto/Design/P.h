#pragma once

#include <QColor>

namespace sorvel::proto::P {

// The application's fixed colours.
QColor ink();
QColor ink2();
QColor ink3();
QColor hair();
QColor nav();
QColor read();
QColor onLight();
// The lane text colour at the lowest opacity from 0.72 up (steps of 0.02) that still reads at 4.5
// on the lane; computed at each read.
QColor onLane2();
// That opacity for a text colour on a background (1 when no step below 1 reaches the ratio).
double onLane2Opacity(quint32 text, quint32 background);

} // namespace sorvel::proto::P
