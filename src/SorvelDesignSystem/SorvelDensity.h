/*
 * Gives each of the two densities its set of layout sizes and a text name that can be converted
 * back.
 */
#pragma once

#include <QString>
#include <optional>

namespace sorvel::design {

enum class SorvelDensity { compact, comfortable };

struct SorvelDensityTokens {
    double gap;
    double pad;
    double row;
    double fs;
    constexpr bool operator==(const SorvelDensityTokens&) const = default;
};

constexpr SorvelDensityTokens densityTokens(SorvelDensity density) {
    return density == SorvelDensity::compact ? SorvelDensityTokens{8, 12, 44, 14}
                                             : SorvelDensityTokens{14, 18, 56, 15};
}

// These names must match the ones sorvelDensityFromRaw compares with, or a written density could
// not be read back.
inline QString rawValue(SorvelDensity density) {
    return density == SorvelDensity::compact ? QStringLiteral("compact") : QStringLiteral("comfortable");
}

// The match is exact and case-sensitive: "Compact" or an empty text gives nullopt, leaving the
// fallback to the caller.
inline std::optional<SorvelDensity> sorvelDensityFromRaw(const QString& raw) {
    if (raw == QLatin1String("compact")) return SorvelDensity::compact;
    if (raw == QLatin1String("comfortable")) return SorvelDensity::comfortable;
    return std::nullopt;
}

} // namespace sorvel::design
