#pragma once

#include <QString>

// The typing writer of the kill tests (StepWriterChild.cpp) and what it types: a record's note,
// word by word.
inline constexpr int typedWords = 8;
inline constexpr int typedItem = 7;

// The note after n words.
inline QString typedNote(int n) {
    QString note;
    for (int word = 1; word <= n; ++word) note += QStringLiteral("слово %1 ").arg(word);
    return note.trimmed();
}
