#pragma once

#include <QColor>

namespace sorvel::proto::P {

// The application's fixed colours.
QColor ink();
QColor ink2();
QColor ink3();
QColor hair();
QColor wash();
QColor washHi();
QColor nav();
QColor read();
QColor onLight();
// The lane text colour at the lowest opacity from 0.72 up (steps of 0.02) that still reads at 4.5
// on the lane; computed at each read.
QColor onLane2();
// The same from 0.78 up.
QColor onLane3();
// The lowest opacity from start up (steps of 0.02) at which a text colour reads at 4.5 on a
// background; 1 when no step below 1 reaches the ratio.
double laneOpacity(double start, quint32 text, quint32 background);
inline double onLane2Opacity(quint32 text, quint32 background) {
    return laneOpacity(0.72, text, background);
}

} // namespace sorvel::proto::P
