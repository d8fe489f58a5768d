/*
 * Turns a recording session into a draft registration and converts drafts to and from JSON.
 * fromRecording fills the request, and to_json then writes it, passing the metadata on to its own
 * overload as a nested object. Reading takes the same path backwards. Both readers assign their
 * target only after every key has been read, so a throw leaves the caller's value as it was.
 */
#include "MeetingDraftRequest.h"

#include "MeetingDateStrings.h"
#include "MeetingJSONFields.h"
#include "RecordingSessionDuration.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

namespace sorvel::meetings {

using sorvel::json::optionalField;
using sorvel::json::putOptional;

MeetingDraftRequest MeetingDraftRequest::fromRecording(const recorder::RecordingSessionMetadata& recording,
                                                       std::optional<QString> title,
                                                       std::optional<QString> graphID) {
    MeetingDraftRequest draft;
    // The title and the graph stay out of the key: a session with id "a1" gives "desktop-a1"
    // whatever title it is drafted under.
    draft.idempotencyKey = QStringLiteral("desktop-") + recording.id.rawValue;
    draft.title = std::move(title);
    draft.startedAt = MeetingDateStrings::string(recording.startedAt);
    // A session without a stop time leaves endedAt absent, so "ended_at" is missing from the JSON
    // rather than null.
    if (recording.stoppedAt) draft.endedAt = MeetingDateStrings::string(*recording.stoppedAt);
    // The namespace is spelled out because the field durationSeconds hides the free function of
    // that name inside this member function.
    draft.durationSeconds = meetings::durationSeconds(recording);
    draft.graphID = std::move(graphID);
    draft.source = recordingSource;
    // The empty first value is appVersion, so a recording's metadata object never carries
    // "app_version".
    draft.metadata =
        MeetingDraftMetadata{std::nullopt, whisper::WhisperRuntimeConfiguration::approvedDefaultModel()};
    return draft;
}

void to_json(nlohmann::json& json, const MeetingDraftMetadata& metadata) {
    json = nlohmann::json::object();
    putOptional(json, "app_version", metadata.appVersion);
    putOptional(json, "model", metadata.model);
}

void from_json(const nlohmann::json& json, MeetingDraftMetadata& metadata) {
    MeetingJSONFields::requireObject(json);
    metadata = {optionalField<QString>(json, "app_version"), optionalField<QString>(json, "model")};
}

void to_json(nlohmann::json& json, const MeetingDraftRequest& request) {
    // Only these two keys are written unconditionally, matching the two that from_json reads as
    // required.
    json = nlohmann::json{{"idempotency_key", request.idempotencyKey}, {"source", request.source}};
    putOptional(json, "title", request.title);
    putOptional(json, "started_at", request.startedAt);
    putOptional(json, "ended_at", request.endedAt);
    putOptional(json, "duration_sec", request.durationSeconds);
    putOptional(json, "graph_id", request.graphID);
    putOptional(json, "metadata", request.metadata);
}

void from_json(const nlohmann::json& json, MeetingDraftRequest& request) {
    MeetingJSONFields::requireObject(json);
    MeetingDraftRequest read;
    read.idempotencyKey = sorvel::json::field<QString>(json, "idempotency_key");
    read.title = optionalField<QString>(json, "title");
    read.startedAt = optionalField<QString>(json, "started_at");
    read.endedAt = optionalField<QString>(json, "ended_at");
    read.durationSeconds = optionalField<qint64>(json, "duration_sec");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.source = sorvel::json::field<QString>(json, "source");
    read.metadata = optionalField<MeetingDraftMetadata>(json, "metadata");
    request = std::move(read);
}

} // namespace sorvel::meetings
