/*
 * Maps each theme to its stored text and its colours. Parsing compares against rawValue, so the
 * two directions cannot drift apart.
 */
#include "SorvelDesignSystem/SorvelTheme.h"

namespace sorvel::design {

QString rawValue(SorvelTheme theme) {
    switch (theme) {
    case SorvelTheme::warm:
        return QStringLiteral("warm");
    case SorvelTheme::neutral:
        return QStringLiteral("neutral");
    case SorvelTheme::dark:
        return QStringLiteral("dark");
    }
    // Reached only by a value outside the enum; leaving out a default case lets compilers warn
    // about an unhandled theme.
    return {};
}

std::optional<SorvelTheme> sorvelThemeFromRaw(const QString& raw) {
    for (SorvelTheme theme : allSorvelThemes) {
        if (rawValue(theme) == raw) return theme;
    }
    return std::nullopt;
}

const SorvelThemeTokens& tokens(SorvelTheme theme) {
    // Values are matched to the struct's fields by position, from bg to accent5, so a change of
    // field order must be made here too. The tables live until the program ends, so callers may
    // keep the reference.
    static const SorvelThemeTokens warm{"#F4EFE6", "#EDE6D8", "#FBF7EF", "#2A2620", "#6B6357", "#A39B8C",
                                        "#E1D8C5", "#C95E3D", "#1F4A3A", "#D9A441", "#7A4FBF", "#A85E6E"};
    static const SorvelThemeTokens neutral{"#F5F5F4", "#EBEAE7", "#FFFFFF", "#1C1C1A", "#5C5A55", "#9B988F",
                                           "#E0DED8", "#1C1C1A", "#3A6B5C", "#B8851F", "#5A3FA3", "#8A4E5E"};
    static const SorvelThemeTokens dark{"#1A1815", "#252220", "#2D2A26", "#F0EBE1", "#A39B8C", "#6B6357",
                                        "#3A3631", "#E07555", "#5BA88C", "#E5B65A", "#9B7BD4", "#C98FA1"};
    switch (theme) {
    case SorvelTheme::neutral:
        return neutral;
    case SorvelTheme::dark:
        return dark;
    case SorvelTheme::warm:
        break;
    }
    return warm;
}

} // namespace sorvel::design
