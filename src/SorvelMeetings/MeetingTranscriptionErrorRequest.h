#pragma once

#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace sorvel::meetings {

class MeetingRecordingError;

struct MeetingTranscriptionErrorMetadata {
    // The Whisper model's name.
    QString model;
    std::optional<qint64> durationSeconds;

    friend bool operator==(const MeetingTranscriptionErrorMetadata&,
                           const MeetingTranscriptionErrorMetadata&) = default;
};

// The report that local transcription failed for a meeting whose draft exists on the server.
struct MeetingTranscriptionErrorRequest {
    QString errorCode;
    // The step that failed.
    QString stage;
    // An English description for the server; the user never sees it.
    QString message;
    MeetingTranscriptionErrorMetadata metadata;

    // The failure's code and message, the stage "transcribing" and the approved speech model,
    // whichever model the failed run used.
    static MeetingTranscriptionErrorRequest fromFailure(const MeetingRecordingError& error,
                                                        std::optional<qint64> durationSeconds);

    friend bool operator==(const MeetingTranscriptionErrorRequest&,
                           const MeetingTranscriptionErrorRequest&) = default;
};

// {"error_code", "stage", "message", "metadata": {"model", "duration_sec"?}}, all but the
// duration required.
void to_json(nlohmann::json& json, const MeetingTranscriptionErrorMetadata& metadata);
void from_json(const nlohmann::json& json, MeetingTranscriptionErrorMetadata& metadata);
void to_json(nlohmann::json& json, const MeetingTranscriptionErrorRequest& request);
void from_json(const nlohmann::json& json, MeetingTranscriptionErrorRequest& request);

} // namespace sorvel::meetings
