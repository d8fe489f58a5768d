#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto {

// What the summariser is told about the meeting beside its text.
struct SummaryCard {
    struct Participant {
        QString name;
        std::optional<QString> role;

        friend bool operator==(const Participant&, const Participant&) = default;
    };

    // "meeting", "note" or "document".
    std::optional<QString> kind;
    std::optional<QString> project;
    // "yyyy-MM-dd".
    std::optional<QString> date;
    // Whole minutes.
    std::optional<qint64> minutes;
    QList<Participant> participants;

    friend bool operator==(const SummaryCard&, const SummaryCard&) = default;
};

} // namespace sorvel::proto
