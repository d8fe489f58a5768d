#include "SorvelProto/Design/Contrast.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto::Contrast {

namespace {

double linear(quint32 channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

quint32 channel(quint32 rgb, int shift) {
    return (rgb >> shift) & 0xFF;
}

} // namespace

double luminance(quint32 rgb) {
    return 0.2126 * linear(channel(rgb, 16)) + 0.7152 * linear(channel(rgb, 8)) +
           0.0722 * linear(channel(rgb, 0));
}

double ratio(double a, double b) {
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

double ratio(quint32 a, quint32 b) {
    return ratio(luminance(a), luminance(b));
}

quint32 blend(quint32 a, quint32 over, double alpha) {
    quint32 result = 0;
    for (int shift : {16, 8, 0}) {
        const double v = alpha * channel(a, shift) + (1 - alpha) * channel(over, shift);
        result |= quint32(std::clamp(std::round(v), 0.0, 255.0)) << shift;
    }
    return result;
}

quint32 readable(quint32 color, quint32 on, double target) {
    const double lc = luminance(color);
    const double lb = luminance(on);
    if (ratio(lc, lb) >= target) return color;
    const quint32 direction = lc < lb ? 0x000000 : 0xFFFFFF;
    // Whole steps, so the last one is 0.98 and never 1.
    for (int step = 1; step < 50; ++step) {
        const quint32 candidate = blend(direction, color, step * 0.02);
        if (ratio(luminance(candidate), lb) >= target) return candidate;
    }
    return direction;
}

} // namespace sorvel::proto::Contrast
