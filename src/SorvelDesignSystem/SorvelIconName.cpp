/*
 * Maps icon names to text and back by position in one list, so the enum value serves as the index.
 */
#include "SorvelDesignSystem/SorvelIconName.h"

namespace sorvel::design {

const QStringList& sorvelIconRawValues() {
    // Order and length must match the enum: "plus" is at index 2 because plus is the third case.
    // An entry out of place would make names select other icons.
    static const QStringList names{
        "chat",    "feed",         "plus",     "map",    "mic",   "tasks",  "share", "settings", "bell",
        "more",    "moreVertical", "download", "trash",  "copy",  "folder", "page",  "spark",    "alarm",
        "chain",   "user",         "bulb",     "check2", "card",  "cloud",  "undo",  "record",   "pause",
        "arrowUp", "play",         "search",   "x",      "check", "info",   "dot"};
    return names;
}

QString rawValue(SorvelIconName name) {
    return sorvelIconRawValues().at(static_cast<int>(name));
}

std::optional<SorvelIconName> sorvelIconNameFromRaw(const QString& raw) {
    const qsizetype index = sorvelIconRawValues().indexOf(raw);
    if (index < 0) return std::nullopt;
    return static_cast<SorvelIconName>(index);
}

} // namespace sorvel::design
