/*
 * Derives the lane colours from the few values of a theme. Most start from bg, moved through Tone
 * and converted by drawn(), while the text colour and the light or dark choice rest on contrast
 * ratios. The overloads without a parameter read Palette::shared() at each call and keep nothing,
 * so a caller that stores a result must ask again after a theme change.
 */
#include "SorvelProto/Design/PaletteStore.h"

#include "SorvelProto/Design/Contrast.h"
#include "SorvelProto/Design/DisplayP3.h"
#include "SorvelProto/Design/Palette.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto::PaletteStore {

namespace {

constexpr quint32 ink = 0x14120F;
// The luminance of ink above, written out; the two must change together.
constexpr double inkLuminance = 0.006158245625066072;

// White's ratio against bg, and the dark ink's.
std::pair<double, double> ratios(quint32 bg) {
    const double lb = Contrast::luminance(bg);
    return {Contrast::ratio(1.0, lb), Contrast::ratio(inkLuminance, lb)};
}

// bg's tone moved by the given amounts, saturation and lightness kept within 0 … 1.
Tone::Components shifted(quint32 bg, double hue, double saturation, double lightness) {
    const Tone tone(bg);
    // fmod wraps the hue, so 359 + 2 gives 1, but it keeps the sign of a negative sum; the hue
    // shifts passed here are 0 to 3.
    return Tone::components(std::fmod(tone.hue + hue, 360.0), std::clamp(tone.saturation + saturation, 0.0, 1.0),
                            std::clamp(tone.lightness + lightness, 0.0, 1.0));
}

QColor drawn(const Tone::Components& c) {
    return displayP3(c.red, c.green, c.blue);
}

} // namespace

QColor trim(const ProtoTheme& theme) {
    return displayP3(theme.trim);
}

Tone::Components laneCardComponents(const ProtoTheme& theme) {
    // og is used exactly as given, with no shift or clamp.
    if (theme.og) {
        const quint32 og = *theme.og;
        return {((og >> 16) & 0xFF) / 255.0, ((og >> 8) & 0xFF) / 255.0, (og & 0xFF) / 255.0};
    }
    return shifted(theme.bg, 2, 0.04, -0.14);
}

Tone::Components laneBackgroundComponents(const ProtoTheme& theme) {
    return shifted(theme.bg, 0, 0, 0);
}
Tone::Components laneRuleComponents(const ProtoTheme& theme) {
    return shifted(theme.bg, 3, 0.08, -0.23);
}
Tone::Components laneHoverComponents(const ProtoTheme& theme) {
    return shifted(theme.bg, 1, -0.06, 0.03);
}
QColor laneBackground(const ProtoTheme& theme) {
    return drawn(laneBackgroundComponents(theme));
}
QColor laneRule(const ProtoTheme& theme) {
    return drawn(laneRuleComponents(theme));
}
QColor laneHover(const ProtoTheme& theme) {
    return drawn(laneHoverComponents(theme));
}

QColor laneCard(const ProtoTheme& theme) {
    return drawn(laneCardComponents(theme));
}

quint32 laneTextRGB(const ProtoTheme& theme) {
    if (theme.text) return Contrast::readable(*theme.text, theme.bg, 4.5);
    const auto [white, dark] = ratios(theme.bg);
    // White must win outright. A tie gives the dark ink, which agrees with the >= in
    // laneIsLight().
    return white > dark ? 0xFFFFFF : ink;
}

bool laneIsLight(const ProtoTheme& theme) {
    // An explicit text colour decides alone, and only pure black means light. It is the theme's
    // own value, before laneTextRGB() adjusts it for contrast.
    if (theme.text) return *theme.text == 0x000000;
    const auto [white, dark] = ratios(theme.bg);
    return dark >= white;
}

QColor trim() {
    return trim(Palette::shared().theme());
}
QColor laneCard() {
    return laneCard(Palette::shared().theme());
}
quint32 laneTextRGB() {
    return laneTextRGB(Palette::shared().theme());
}
bool laneIsLight() {
    return laneIsLight(Palette::shared().theme());
}
QColor laneBackground() {
    return laneBackground(Palette::shared().theme());
}
QColor laneRule() {
    return laneRule(Palette::shared().theme());
}
QColor laneHover() {
    return laneHover(Palette::shared().theme());
}

} // namespace sorvel::proto::PaletteStore
