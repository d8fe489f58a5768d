#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto {

// A record's place in the AI memory as its lane row shows it: the fact count, when known.
struct MemoryRowStatus {
    // None while the server has not counted; a negative count reads as none.
    std::optional<int> facts;

    // "В памяти", or "N факт/факта/фактов".
    [[nodiscard]] QString text() const;
    [[nodiscard]] QString accessibilityLabel() const;
    // The same words in the same order, whatever the white space between them; an empty first
    // text never matches.
    static bool sameTranscript(const QString& a, const QString& b);
    // "1 факт", "2 факта", "5 фактов".
    static QString factCount(qint64 count);

    friend bool operator==(const MemoryRowStatus&, const MemoryRowStatus&) = default;
};

} // namespace sorvel::proto
