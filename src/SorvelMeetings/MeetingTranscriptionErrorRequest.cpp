/*
 * Builds the report of a failed transcription from a recording error and maps it to and from JSON.
 * The metadata has converters of its own, which the request's converters reach through the
 * library, so the nested object is checked by the same rules when it is read.
 */
#include "MeetingTranscriptionErrorRequest.h"

#include "MeetingJSONFields.h"
#include "MeetingRecordingError.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

namespace sorvel::meetings {

MeetingTranscriptionErrorRequest
MeetingTranscriptionErrorRequest::fromFailure(const MeetingRecordingError& error,
                                              std::optional<qint64> durationSeconds) {
    // Filled by position: code, stage, message, metadata. The first three are all QString, so a
    // swap here or in the struct would still compile and send wrong values.
    return {error.backendTranscriptionErrorCode(),
            QStringLiteral("transcribing"),
            error.backendTranscriptionErrorMessage(),
            {whisper::WhisperRuntimeConfiguration::approvedDefaultModel(), durationSeconds}};
}

void to_json(nlohmann::json& json, const MeetingTranscriptionErrorMetadata& metadata) {
    json = nlohmann::json{{"model", metadata.model}};
    // A duration of 90 gives "duration_sec": 90; without one the key is left out.
    sorvel::json::putOptional(json, "duration_sec", metadata.durationSeconds);
}

void from_json(const nlohmann::json& json, MeetingTranscriptionErrorMetadata& metadata) {
    MeetingJSONFields::requireObject(json);
    metadata = {sorvel::json::field<QString>(json, "model"),
                sorvel::json::optionalField<qint64>(json, "duration_sec")};
}

void to_json(nlohmann::json& json, const MeetingTranscriptionErrorRequest& request) {
    json = nlohmann::json{{"error_code", request.errorCode},
                          {"stage", request.stage},
                          {"message", request.message},
                          {"metadata", request.metadata}};
}

void from_json(const nlohmann::json& json, MeetingTranscriptionErrorRequest& request) {
    MeetingJSONFields::requireObject(json);
    // Also by position, in the order of the struct's fields; the request changes only once all
    // four are read.
    request = {sorvel::json::field<QString>(json, "error_code"), sorvel::json::field<QString>(json, "stage"),
               sorvel::json::field<QString>(json, "message"),
               sorvel::json::field<MeetingTranscriptionErrorMetadata>(json, "metadata")};
}

} // namespace sorvel::meetings
