#pragma once

#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/RecordingSessionID.h"

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::meetings {

// Finds a meeting's audio for the player: remembers, in "transcript-audio-index.json" beside the
// recording session folders, which session a meeting (by its import identifier) was recorded in,
// and turns the meeting's key into the file of that session's mixed track. Copied freely; both
// operations may be called from any thread and report nothing.
struct MeetingTranscriptAudioLocator {
    std::function<void(const QString& meetingKey, const recorder::RecordingSessionID& session)> remember;
    std::function<std::optional<QString>(const std::optional<QString>& meetingKey)> audioURL;

    static inline const QString indexFileName = QStringLiteral("transcript-audio-index.json");

    // Remembers nothing and finds nothing.
    static MeetingTranscriptAudioLocator noop();
    // Over the registry's root folder. Session identifiers that could not name a folder of their
    // own are neither written into the index nor taken from it. A damaged index counts as empty;
    // the next remember sets it aside ("transcript-audio-index.broken-<seconds>.json") first.
    static MeetingTranscriptAudioLocator live(const recorder::RecordingFileRegistry& registry);
};

} // namespace sorvel::meetings
