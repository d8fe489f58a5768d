/*
 * Converts Display P3 to sRGB by decoding each channel to linear light, mixing the three through a
 * matrix, then clamping and encoding. The packed overload only splits the bytes.
 */
#include "SorvelProto/Design/DisplayP3.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto {

namespace {

double toLinear(double c) {
    const double a = std::abs(c);
    const double v = a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
    return std::copysign(v, c);
}

double toGamma(double c) {
    // Colours outside sRGB are cut here: pure P3 red gives linear 1.2249, -0.0421 and -0.0196,
    // drawn as (1, 0, 0).
    c = std::clamp(c, 0.0, 1.0);
    return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
}

} // namespace

QColor displayP3(double red, double green, double blue, double opacity) {
    const double r = toLinear(red), g = toLinear(green), b = toLinear(blue);
    const double sr = 1.2249401 * r - 0.2249404 * g;
    const double sg = -0.0420569 * r + 1.0420571 * g;
    const double sb = -0.0196376 * r - 0.0786361 * g + 1.0982735 * b;
    return QColor::fromRgbF(float(toGamma(sr)), float(toGamma(sg)), float(toGamma(sb)),
                            float(std::clamp(opacity, 0.0, 1.0)));
}

QColor displayP3(quint32 rgb, double opacity) {
    return displayP3(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0,
                     opacity);
}

} // namespace sorvel::proto
