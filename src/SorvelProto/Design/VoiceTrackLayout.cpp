/*
 * Lays weighted segments left to right across a given width.
 */
#include "SorvelProto/Design/VoiceTrackLayout.h"

#include <algorithm>
#include <numeric>

namespace sorvel::proto::VoiceTrackLayout {

QList<Segment> segments(const QList<double>& weights, double width) {
    const double sum = std::accumulate(weights.cbegin(), weights.cend(), 0.0);
    QList<Segment> result;
    // Written this way round, a NaN sum ends here too.
    if (!(sum > 0)) return result;
    double x = 0;
    for (const double weight : weights) {
        // Weights 1 and 3 over 100 give widths 23 and 73, at x 0 and 25.
        const double segment = std::max(width * (weight / sum) - 2, 2.0);
        result.append({x, segment});
        x += segment + 2;
    }
    return result;
}

} // namespace sorvel::proto::VoiceTrackLayout
