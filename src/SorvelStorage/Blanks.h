#pragma once

#include <QStringView>

namespace sorvel {

// Spaces and tabs taken off both ends; line breaks and other white space stay (QString::trimmed
// would take them too).
inline QStringView trimmedOfSpacesAndTabs(QStringView text) {
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    qsizetype from = 0;
    qsizetype to = text.size();
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return text.sliced(from, to - from);
}

} // namespace sorvel
