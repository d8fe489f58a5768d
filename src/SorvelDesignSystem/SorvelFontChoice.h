/*
 * Converts the serif-or-sans choice to and from lowercase text; the two functions must keep the
 * same spellings for a value to survive the round trip.
 */
#pragma once

#include <QString>
#include <optional>

namespace sorvel::design {

// The face of display text (titles and headings).
enum class SorvelFontChoice { serif, sans };

inline QString rawValue(SorvelFontChoice choice) {
    return choice == SorvelFontChoice::serif ? QStringLiteral("serif") : QStringLiteral("sans");
}

// The match is exact, so "Serif" gives nullopt and the caller picks the fallback.
inline std::optional<SorvelFontChoice> sorvelFontChoiceFromRaw(const QString& raw) {
    if (raw == QLatin1String("serif")) return SorvelFontChoice::serif;
    if (raw == QLatin1String("sans")) return SorvelFontChoice::sans;
    return std::nullopt;
}

} // namespace sorvel::design
