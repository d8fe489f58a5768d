/*
 * Holds the current theme, starting from initialTheme(), and announces real changes.
 */
#include "SorvelProto/Design/Palette.h"

namespace sorvel::proto {

Palette::Palette()
    : m_theme(initialTheme()) {}

Palette& Palette::shared() {
    static Palette* palette = new Palette;
    return *palette;
}

ProtoTheme Palette::initialTheme() {
    return {QStringLiteral("SORVEL"), 0xC74520, 0xCA4E2A, {}, {}, {}};
}

void Palette::setTheme(const ProtoTheme& theme) {
    const bool changed = !(theme == m_theme);
    // Stored before the signal, so a slot that reads theme() gets the new one.
    m_theme = theme;
    if (changed) Q_EMIT themeChanged();
}

} // namespace sorvel::proto
