#pragma once

#include "SorvelProto/Design/ProtoTheme.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The six fixed sets of colour themes, in the order the picker lists them.
enum class ThemeSet { mono, bright, pastel, muted, dark, neon };

namespace ThemeSets {

// Every set, mono first, neon last.
const QList<ThemeSet>& all();
// "Моно", "Яркие", …: the set's display name, which is also its identity in views.
QString displayName(ThemeSet set);
// The set of a display name; any other text gives none.
std::optional<ThemeSet> fromDisplayName(const QString& name);
// The set's case name ("mono", "bright", …), as QML speaks it.
QString caseName(ThemeSet set);
std::optional<ThemeSet> fromCaseName(const QString& name);

// The themes of one set, in table order. Safe from any thread.
const QList<ProtoTheme>& themes(ThemeSet set);
// The themes of all sets joined in set order.
const QList<ProtoTheme>& allThemes();
// The first theme of that exact name (case-sensitive) across the sets in order.
std::optional<ProtoTheme> named(const QString& name);

} // namespace ThemeSets
} // namespace sorvel::proto
