#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace sorvel::proto {

// The audio of one record, as the main window means to have it open.
struct PlaybackTarget {
    // The record (`Item.id`).
    qint64 itemID = 0;
    // The record's audio file; none when the record has no audio.
    std::optional<QString> audioURL;
    // The library's audio revision counter when the target was made: a new revision reopens.
    qint64 revision = 0;

    bool operator==(const PlaybackTarget&) const = default;
};

} // namespace sorvel::proto
