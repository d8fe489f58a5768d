#pragma once

#include <QColor>

namespace sorvel::proto {

// A colour as hue (degrees, 0 ..< 360), saturation and lightness (0 ... 1).
struct Tone {
    double hue = 0;
    double saturation = 0;
    double lightness = 0;

    explicit Tone(quint32 rgb);
    Tone(double h, double s, double l)
        : hue(h)
        , saturation(s)
        , lightness(l) {}

    // The unclamped Display P3 components of an HSL colour.
    struct Components {
        double red, green, blue;
    };
    static Components components(double hue, double saturation, double lightness);
    static QColor p3(double hue, double saturation, double lightness);
};

} // namespace sorvel::proto
