/*
 * Converts colours between packed RGB and hue, saturation and lightness. The constructor takes an
 * RGB value apart, components() does the reverse arithmetic, and p3() passes its result on as
 * Display P3 components.
 */
#include "SorvelProto/Design/Tone.h"

#include "SorvelProto/Design/DisplayP3.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto {

Tone::Tone(quint32 rgb) {
    const double r = ((rgb >> 16) & 0xFF) / 255.0;
    const double g = ((rgb >> 8) & 0xFF) / 255.0;
    const double b = (rgb & 0xFF) / 255.0;
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    const double delta = max - min;
    lightness = (max + min) / 2;
    // Greys have no spread between channels, so they keep hue 0 and avoid a division by zero.
    if (delta > 0) {
        if (max == r)
            hue = 60 * std::fmod((g - b) / delta, 6.0);
        else if (max == g)
            hue = 60 * ((b - r) / delta + 2);
        else
            hue = 60 * ((r - g) / delta + 4);
        // fmod keeps the sign of g - b, so reds leaning to blue come out negative: 0xFF0080 gives
        // about -30, which becomes 330.
        if (hue < 0) hue += 360;
    }
    // Black and white would make the divisor zero.
    saturation = lightness == 0 || lightness == 1 ? 0 : delta / (1 - std::abs(2 * lightness - 1));
}

Tone::Components Tone::components(double hue, double saturation, double lightness) {
    const double c = (1 - std::abs(2 * lightness - 1)) * saturation;
    const double h = hue / 60;
    const double hMod2 = h - 2 * std::trunc(h / 2);
    // For hue 210, saturation 1 and lightness 0.5, c is 1, h is 3.5, x is 0.5 and m is 0, giving
    // red 0, green 0.5, blue 1.
    const double x = c * (1 - std::abs(hMod2 - 1));
    const double m = lightness - c / 2;
    // These starting values serve the last sector, hues from 300 up, which no branch below
    // handles.
    double r = c, g = 0, b = x;
    if (h < 1)
        r = c, g = x, b = 0;
    else if (h < 2)
        r = x, g = c, b = 0;
    else if (h < 3)
        r = 0, g = c, b = x;
    else if (h < 4)
        r = 0, g = x, b = c;
    else if (h < 5)
        r = x, g = 0, b = c;
    return {r + m, g + m, b + m};
}

QColor Tone::p3(double hue, double saturation, double lightness) {
    const Components c = components(hue, saturation, lightness);
    return displayP3(c.red, c.green, c.blue);
}

} // namespace sorvel::proto
