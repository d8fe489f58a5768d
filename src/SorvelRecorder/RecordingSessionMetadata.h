#pragma once

#include "RecordingSessionID.h"
#include "RecordingSessionState.h"
#include "RecordingTrackKind.h"

#include <QDateTime>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::recorder {

// One session as stored in its session.json.
struct RecordingSessionMetadata {
    int schemaVersion = 1;
    RecordingSessionID id;
    RecordingSessionState state;
    QDateTime startedAt;
    std::optional<QDateTime> stoppedAt;
    // Seconds of the pauses that have ended.
    double accumulatedPausedDuration = 0;
    std::optional<QDateTime> pauseStartedAt;
    // Each track's file, relative to the session folder.
    std::map<RecordingTrackKind, QString> trackRelativePaths;

    [[nodiscard]] const std::map<RecordingTrackKind, QString>& tracks() const { return trackRelativePaths; }
    [[nodiscard]] std::optional<QString> relativePath(RecordingTrackKind kind) const;

    bool operator==(const RecordingSessionMetadata&) const = default;
};

void to_json(nlohmann::json& json, const RecordingSessionMetadata& metadata);
// DecodingError on a missing or mistyped required key, an unknown state or track kind.
void from_json(const nlohmann::json& json, RecordingSessionMetadata& metadata);

} // namespace sorvel::recorder
