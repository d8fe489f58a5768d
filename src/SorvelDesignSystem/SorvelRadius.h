#pragma once

namespace sorvel::design::SorvelRadius {

inline constexpr double tiny = 4;
inline constexpr double xSmall = 6;
inline constexpr double small = 8;
inline constexpr double medium = 12;
inline constexpr double large = 16;
inline constexpr double xLarge = 20;
// A constant, not half of a height: large enough to round any control fully.
inline constexpr double pill = 999;

} // namespace sorvel::design::SorvelRadius
