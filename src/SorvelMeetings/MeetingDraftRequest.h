#pragma once

#include "SorvelRecorder/RecordingSessionMetadata.h"

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::meetings {

// Producer details of a draft. No builder fills appVersion; reading accepts it.
struct MeetingDraftMetadata {
    std::optional<QString> appVersion;
    // The speech model that will transcribe the recording.
    std::optional<QString> model;

    friend bool operator==(const MeetingDraftMetadata&, const MeetingDraftMetadata&) = default;
};

// The body that registers a meeting draft; the answer's job gives the meeting its import id.
struct MeetingDraftRequest {
    QString idempotencyKey;
    std::optional<QString> title;
    // Date-times as MeetingDateStrings writes them.
    std::optional<QString> startedAt;
    std::optional<QString> endedAt;
    std::optional<qint64> durationSeconds;
    std::optional<QString> graphID;
    // Where the meeting comes from.
    QString source;
    std::optional<MeetingDraftMetadata> metadata;

    static inline const QString recordingSource = QStringLiteral("desktop_local_recording");

    // The draft of a recording session: "desktop-<session id>" as its key, so one session always
    // gives the same key; its times and length; the approved speech model.
    static MeetingDraftRequest fromRecording(const recorder::RecordingSessionMetadata& recording,
                                             std::optional<QString> title, std::optional<QString> graphID);

    friend bool operator==(const MeetingDraftRequest&, const MeetingDraftRequest&) = default;
};

// Absent values are left out; null reads as absent; missing "idempotency_key" or "source", or any
// mistyped key, throws DecodingError.
void to_json(nlohmann::json& json, const MeetingDraftMetadata& metadata);
void from_json(const nlohmann::json& json, MeetingDraftMetadata& metadata);
void to_json(nlohmann::json& json, const MeetingDraftRequest& request);
void from_json(const nlohmann::json& json, MeetingDraftRequest& request);

} // namespace sorvel::meetings
