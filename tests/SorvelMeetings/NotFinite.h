#pragma once

#include <limits>

namespace sorvel::test {

// Times that JSON cannot carry and spans cannot use.
inline constexpr double nan = std::numeric_limits<double>::quiet_NaN();
inline constexpr double infinity = std::numeric_limits<double>::infinity();

} // namespace sorvel::test
