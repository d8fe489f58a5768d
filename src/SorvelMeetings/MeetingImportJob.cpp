/*
 * Reads and writes a server import job as JSON. from_json and to_json use one flat object keyed by
 * "id", while fromAnswer accepts a whole answer, which either nests such an object or spells out a
 * few of its fields at the top level. MeetingImportResponse reads its job through fromAnswer but
 * writes it through to_json, so a flat answer is written back in the nested form.
 */
#include "MeetingImportJob.h"

#include "MeetingJSONFields.h"

namespace sorvel::meetings {

using sorvel::json::optionalField;
using sorvel::json::putOptional;

MeetingImportJob MeetingImportJob::fromAnswer(const nlohmann::json& answer) {
    MeetingJSONFields::requireObject(answer);
    // A nested job wins outright: "import_id", "status" and "stage" beside it are then not looked
    // at. The move is needed because *job is not a plain local variable, so returning it bare
    // would copy it.
    if (auto job = optionalField<MeetingImportJob>(answer, "import")) return std::move(*job);
    // With {"import_id": "a1", "status": "queued"} the job has id a1 and status queued; the stage,
    // meetingID and all other optionals stay without a value.
    MeetingImportJob flat;
    flat.id = sorvel::json::field<QString>(answer, "import_id");
    flat.status = optionalField<QString>(answer, "status");
    flat.stage = optionalField<QString>(answer, "stage");
    return flat;
}

void to_json(nlohmann::json& json, const MeetingImportJob& job) {
    // The assignment replaces whatever json held before, so it must come ahead of the putOptional
    // calls, which add to this object.
    json = nlohmann::json{{"id", job.id}};
    putOptional(json, "meeting_id", job.meetingID);
    putOptional(json, "graph_id", job.graphID);
    putOptional(json, "kind", job.kind);
    putOptional(json, "status", job.status);
    putOptional(json, "stage", job.stage);
    putOptional(json, "progress", job.progress);
    putOptional(json, "name", job.name);
    putOptional(json, "size_bytes", job.sizeBytes);
    putOptional(json, "mime_type", job.mimeType);
    putOptional(json, "url", job.url);
    putOptional(json, "text_excerpt", job.textExcerpt);
    putOptional(json, "episode_id", job.episodeID);
    putOptional(json, "entities_found", job.entitiesFound);
    putOptional(json, "edges_found", job.edgesFound);
    putOptional(json, "error_message", job.errorMessage);
    putOptional(json, "created_at", job.createdAt);
    putOptional(json, "started_at", job.startedAt);
    putOptional(json, "completed_at", job.completedAt);
}

void from_json(const nlohmann::json& json, MeetingImportJob& job) {
    MeetingJSONFields::requireObject(json);
    // Fields gather in a local job, so a DecodingError from a later key leaves the caller's job as
    // it was.
    MeetingImportJob read;
    read.id = sorvel::json::field<QString>(json, "id");
    read.meetingID = optionalField<MeetingID>(json, "meeting_id");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.kind = optionalField<QString>(json, "kind");
    read.status = optionalField<QString>(json, "status");
    read.stage = optionalField<QString>(json, "stage");
    read.progress = optionalField<double>(json, "progress");
    read.name = optionalField<QString>(json, "name");
    read.sizeBytes = optionalField<qint64>(json, "size_bytes");
    read.mimeType = optionalField<QString>(json, "mime_type");
    read.url = optionalField<QString>(json, "url");
    read.textExcerpt = optionalField<QString>(json, "text_excerpt");
    read.episodeID = optionalField<QString>(json, "episode_id");
    read.entitiesFound = optionalField<qint64>(json, "entities_found");
    read.edgesFound = optionalField<qint64>(json, "edges_found");
    read.errorMessage = optionalField<QString>(json, "error_message");
    read.createdAt = optionalField<QString>(json, "created_at");
    read.startedAt = optionalField<QString>(json, "started_at");
    read.completedAt = optionalField<QString>(json, "completed_at");
    job = std::move(read);
}

} // namespace sorvel::meetings
