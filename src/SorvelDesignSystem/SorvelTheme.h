#pragma once

#include <QString>
#include <array>
#include <optional>

namespace sorvel::design {

enum class SorvelTheme { warm, neutral, dark };

// Twelve #RRGGBB texts; every token is opaque.
struct SorvelThemeTokens {
    QString bg, bg2, surface, ink, ink2, ink3, line, accent, accent2, accent3, accent4, accent5;
    bool operator==(const SorvelThemeTokens&) const = default;
};

inline constexpr std::array<SorvelTheme, 3> allSorvelThemes{SorvelTheme::warm, SorvelTheme::neutral,
                                                            SorvelTheme::dark};

QString rawValue(SorvelTheme theme);
// Exactly "warm", "neutral" or "dark" (case-sensitive).
std::optional<SorvelTheme> sorvelThemeFromRaw(const QString& raw);
const SorvelThemeTokens& tokens(SorvelTheme theme);

} // namespace sorvel::design
