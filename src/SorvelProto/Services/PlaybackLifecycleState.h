#pragma once

#include <QtGlobal>

namespace sorvel::proto {

// Where the open record's audio stands. Only opening and ready take playback commands.
struct PlaybackLifecycleState {
    enum class Kind {
        opening, // the player is opening the record's file
        ready,   // a file is loaded and can play
        failed,  // the record has an audio URL, but the file is missing or could not be opened
        none,    // no target, or one without audio
    };

    Kind kind = Kind::none;
    qint64 itemID = 0;

    static PlaybackLifecycleState opening(qint64 itemID) { return {Kind::opening, itemID}; }
    static PlaybackLifecycleState ready(qint64 itemID) { return {Kind::ready, itemID}; }
    static PlaybackLifecycleState failed(qint64 itemID) { return {Kind::failed, itemID}; }
    static PlaybackLifecycleState none() { return {}; }

    [[nodiscard]] bool takesCommands() const { return kind == Kind::opening || kind == Kind::ready; }
    bool operator==(const PlaybackLifecycleState&) const = default;
};

} // namespace sorvel::proto
