#pragma once

#include <QString>

namespace sorvel::proto::Title {

// The title cut to one line of at most 64 characters (at a space when that keeps more than 32),
// with "…" when cut; "Без названия" when nothing is left.
QString shortTitle(const QString& title);
// The whole title trimmed at both ends; "Без названия" when nothing is left.
QString shown(const QString& title);

} // namespace sorvel::proto::Title
