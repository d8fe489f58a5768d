#pragma once

#include <QList>

namespace sorvel::proto::VoiceTrackLayout {

// One segment of a voice track, in points from its left edge.
struct Segment {
    double x = 0;
    double width = 0;

    friend bool operator==(const Segment&, const Segment&) = default;
};

// One segment per share, in order, each as wide as its share of the total weight less a 2-point
// gap, but at least 2 wide; nothing when the weights add up to no positive sum.
QList<Segment> segments(const QList<double>& weights, double width);

} // namespace sorvel::proto::VoiceTrackLayout
