#pragma once

#include "SorvelDesignSystem/SorvelTheme.h"

#include <QColor>
#include <QString>

namespace sorvel::design {

// Opaque sRGB colour of a hex text: number signs stripped from both ends, then a lenient hexadecimal
// scan (leading blanks skipped, stops at the first non-hex character, nothing read gives black);
// only the low 24 bits count.
QColor colorFromSorvelHex(const QString& text);

// The design system's colour roles, resolved against the current theme at every read.
namespace SorvelColor {
SorvelTheme currentTheme();
void setCurrentTheme(SorvelTheme theme);
SorvelThemeTokens tokens();

// weight·first + (1 − weight)·second per channel, the weight clamped to 0...1.
QColor colorMix(const QString& first, double weight, const QString& second);

QColor bg();
QColor bg2();
QColor surface();
QColor ink();
QColor ink2();
QColor ink3();
QColor line();
QColor accent();
QColor accent2();
QColor accent3();
QColor accent4();
QColor accent5();
inline QColor appBackground() {
    return bg();
}
inline QColor panelBackground() {
    return bg2();
}
inline QColor primaryText() {
    return ink();
}
inline QColor secondaryText() {
    return ink2();
}
inline QColor separator() {
    return line();
}
inline QColor success() {
    return accent2();
}
inline QColor warning() {
    return accent3();
}
inline QColor danger() {
    return accent();
}
QColor surfaceMixedWithBG2();
QColor accentLine();
QColor accent2Line();
QColor accent3Line();
QColor accentSoft();
QColor accent2Soft();
QColor accent3Soft();
} // namespace SorvelColor

} // namespace sorvel::design
