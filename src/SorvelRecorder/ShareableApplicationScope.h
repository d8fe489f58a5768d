#pragma once

#include <QString>

namespace sorvel::recorder::ShareableApplicationScope {

// An application belongs to the chosen one when its identifier equals it or extends it with ".".
inline bool belongs(const QString& identifier, const QString& chosen) {
    if (chosen.isEmpty()) return false;
    return identifier == chosen || identifier.startsWith(chosen + QLatin1Char('.'));
}

inline constexpr bool onScreenWindowsOnly = false;

} // namespace sorvel::recorder::ShareableApplicationScope
