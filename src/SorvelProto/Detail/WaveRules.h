#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

namespace sorvel::proto::WaveRules {

// One of the scrubber's three lines.
struct Line {
    QColor color;
    double opacity = 1;
    double speed = 1;

    friend bool operator==(const Line&, const Line&) = default;
};

// From the first three share colours (ink three times without shares): the first at full
// opacity, then the second and third, or the last there is, at 0.7.
QList<Line> lines(const QList<QColor>& shareColors, const QColor& ink);
// One vertex per point of width, starting and ending on the centre line; none under 2 points.
QList<QPointF> wave(double width, double height, double seed, double speed);
// The pointer's x as a played fraction, held within 0 … 1.
double fraction(double x, double width);

} // namespace sorvel::proto::WaveRules
