/*
 * Fixed spacing steps, plus sizes taken at compile time from the tokens of one chosen density.
 */
#pragma once

#include "SorvelDesignSystem/SorvelDensity.h"

namespace sorvel::design::SorvelSpacing {

inline constexpr double xxSmall = 4;
inline constexpr double xSmall = 8;
inline constexpr double small = 12;
inline constexpr double medium = 16;
inline constexpr double large = 24;
inline constexpr double xLarge = 32;
inline constexpr double xxLarge = 48;
// Changing this moves gap, pad, row and bodyFontSize together; the fixed steps above do not depend
// on it.
inline constexpr SorvelDensity density = SorvelDensity::comfortable;
inline constexpr SorvelDensityTokens tokens = densityTokens(density);
inline constexpr double gap = tokens.gap;
inline constexpr double pad = tokens.pad;
inline constexpr double row = tokens.row;
inline constexpr double bodyFontSize = tokens.fs;

} // namespace sorvel::design::SorvelSpacing
