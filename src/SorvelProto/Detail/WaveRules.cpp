/*
 * Holds the scrubber's arithmetic as stateless functions: line styles, wave vertices and the
 * pointer's fraction.
 */
#include "WaveRules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorvel::proto::WaveRules {

QList<Line> lines(const QList<QColor>& shareColors, const QColor& ink) {
    const QList<QColor> colors = shareColors.isEmpty() ? QList<QColor>{ink, ink, ink} : shareColors.mid(0, 3);
    // With two colours n is 2, so the third line takes index min(3, 2) - 1 = 1 and repeats the
    // second colour.
    const qsizetype n = colors.size();
    return {{colors.at(0), 1.0, 1.0},
            {colors.at(std::min<qsizetype>(2, n) - 1), 0.7, 0.78},
            {colors.at(std::min<qsizetype>(3, n) - 1), 0.7, 0.56}};
}

QList<QPointF> wave(double width, double height, double seed, double speed) {
    const int n = int(width);
    QList<QPointF> points;
    if (n < 2) return points;
    points.reserve(n + 1);
    for (int x = 0; x <= n; ++x) {
        const double t = x / width;
        // Zero at t = 0, which pins the wave to the centre line there.
        const double envelope = std::sqrt(std::abs(std::sin(std::numbers::pi * t)));
        // The three weights add up to 1, so no vertex lies further than 0.4 of the height from the
        // centre.
        const double y = height / 2 + 0.4 * height * envelope *
                                          (0.18 * std::sin(2 * seed + speed * 61 * t) +
                                           0.5 * std::sin(seed + speed * 34 * t) + 0.32 * std::sin(speed * 13 * t - seed));
        points.append({double(x), y});
    }
    return points;
}

double fraction(double x, double width) {
    if (width <= 0) return 0;
    return std::clamp(x / width, 0.0, 1.0);
}

} // namespace sorvel::proto::WaveRules
