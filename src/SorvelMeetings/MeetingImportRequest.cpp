/*
 * Turns the import request and its metadata into JSON and back. The request nests its segments,
 * metadata and speakers, so their own to_json and from_json do the inner work. Each key written
 * here is read under the same name below; a renamed key has to change in both directions.
 */
#include "MeetingImportRequest.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

using sorvel::json::optionalField;
using sorvel::json::putOptional;

void to_json(nlohmann::json& json, const MeetingImportMetadata& metadata) {
    // These two keys are written even when their texts are empty, since reading requires both.
    json = nlohmann::json{{"source", metadata.source}, {"model", metadata.model}};
    putOptional(json, "transcription_elapsed_ms", metadata.transcriptionElapsedMilliseconds);
}

void from_json(const nlohmann::json& json, MeetingImportMetadata& metadata) {
    MeetingJSONFields::requireObject(json);
    // All three values are read before the assignment, so a throw leaves metadata untouched. The
    // order follows the struct's fields; source and model share a type, so swapping them would
    // still compile.
    metadata = {sorvel::json::field<QString>(json, "source"), sorvel::json::field<QString>(json, "model"),
                optionalField<qint64>(json, "transcription_elapsed_ms")};
}

void to_json(nlohmann::json& json, const MeetingImportRequest& request) {
    json = nlohmann::json{{"import_id", request.importID},
                          {"transcript", request.transcript},
                          {"segments", request.segments},
                          {"metadata", request.metadata}};
    putOptional(json, "title", request.title);
    putOptional(json, "language_code", request.languageCode);
    putOptional(json, "duration_sec", request.durationSeconds);
    putOptional(json, "graph_id", request.graphID);
    // No list writes no key, while an empty list writes []. optionalArray keeps the two apart on
    // reading: a missing key gives no value, [] gives an empty vector.
    if (request.speakers) json["speakers"] = *request.speakers;
}

void from_json(const nlohmann::json& json, MeetingImportRequest& request) {
    MeetingJSONFields::requireObject(json);
    MeetingImportRequest read;
    read.importID = sorvel::json::field<MeetingImportID>(json, "import_id");
    read.title = optionalField<QString>(json, "title");
    read.transcript = sorvel::json::field<QString>(json, "transcript");
    read.languageCode = optionalField<QString>(json, "language_code");
    read.durationSeconds = optionalField<qint64>(json, "duration_sec");
    read.graphID = optionalField<QString>(json, "graph_id");
    // One bad segment fails the whole request, with the key and the element's index in the error.
    read.segments = MeetingJSONFields::requiredArray<MeetingTranscriptSegmentImportDTO>(json, "segments");
    read.metadata = sorvel::json::field<MeetingImportMetadata>(json, "metadata");
    read.speakers = MeetingJSONFields::optionalArray<MeetingSpeakerImportDTO>(json, "speakers");
    request = std::move(read);
}

} // namespace sorvel::meetings
