/*
 * Supplies the fixed colours and two lane text colours that depend on the current theme. The ink
 * shades differ from ink() in alpha alone, while onLane2() and onLane3() look up the theme and
 * search for a readable opacity through laneOpacity() at each call.
 */
#include "SorvelProto/Design/P.h"

#include "SorvelDesignSystem/SorvelColor.h"
#include "SorvelProto/Design/Contrast.h"
#include "SorvelProto/Design/DisplayP3.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"

namespace sorvel::proto::P {

namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

QColor ink() {
    static const QColor color = design::colorFromSorvelHex(QStringLiteral("#F4EFE6"));
    return color;
}
QColor ink2() {
    return withAlpha(ink(), 0.72);
}
QColor ink3() {
    return withAlpha(ink(), 0.5);
}
QColor hair() {
    return withAlpha(ink(), 0.12);
}
QColor wash() {
    return withAlpha(ink(), 0.06);
}
QColor washHi() {
    return withAlpha(ink(), 0.1);
}
QColor nav() {
    return Qt::black;
}
QColor read() {
    return displayP3(0.0, 0.0, 0.0, 1.0);
}
QColor onLight() {
    static const QColor color = design::colorFromSorvelHex(QStringLiteral("#14120F"));
    return color;
}

double laneOpacity(double start, quint32 text, quint32 background) {
    if (start >= 1) return 1;
    const double lb = Contrast::luminance(background);
    // Each alpha comes from the step number, so rounding errors do not add up. The 1e-9 stops a
    // sum just under 1 from counting as a step: from 0.72 the last one tried is 0.98, at step 13.
    for (int step = 0; start + step * 0.02 < 1 - 1e-9; ++step) {
        const double alpha = start + step * 0.02;
        if (Contrast::ratio(Contrast::luminance(Contrast::blend(text, background, alpha)), lb) >= 4.5)
            return alpha;
    }
    return 1;
}

QColor onLane2() {
    const quint32 text = PaletteStore::laneTextRGB();
    return displayP3(text, laneOpacity(0.72, text, Palette::shared().theme().bg));
}

QColor onLane3() {
    const quint32 text = PaletteStore::laneTextRGB();
    return displayP3(text, laneOpacity(0.78, text, Palette::shared().theme().bg));
}

} // namespace sorvel::proto::P
