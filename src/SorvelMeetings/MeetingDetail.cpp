/*
 * Converts a meeting's details to and from the server's JSON. Reading fills gaps from the nested
 * import job: the ID, import ID, title, status, start and creation times fall back on it. A badly
 * typed summary or transcript is tolerated, while a type mismatch in the other fields read through
 * the same helper fails the whole reading. Writing emits the resolved values, so what came from a
 * fallback is afterwards written as the meeting's own.
 */
#include "MeetingDetail.h"

#include "MeetingJSONFields.h"
#include "MeetingTranscriptImportDTO.h"

namespace sorvel::meetings {
namespace {

using sorvel::json::optionalField;

// A value of another type is no summary, and reading goes on without one.
QString detailSummary(const nlohmann::json& json) {
    try {
        return optionalField<QString>(json, "summary").value_or(QString());
    } catch (const DecodingError&) {
        return {};
    }
}

// The transcript as text, or the text of a transcript object; anything else gives none.
QString detailTranscript(const nlohmann::json& json) {
    try {
        if (auto text = optionalField<QString>(json, "transcript")) return *text;
    } catch (const DecodingError&) {
    }
    // A transcript object gets here because reading it as text threw, which the empty handler
    // above swallowed. A number fails both attempts and ends as empty text. Only decoding errors
    // are swallowed; other exceptions still leave the function.
    try {
        if (auto transcript = optionalField<MeetingTranscriptImportDTO>(json, "transcript"))
            return transcript->text;
    } catch (const DecodingError&) {
    }
    return {};
}

} // namespace

void to_json(nlohmann::json& json, const MeetingDetail& detail) {
    nlohmann::json metadata = nlohmann::json::object();
    for (const auto& [key, value] : detail.metadata)
        metadata[key.toStdString()] = value;
    // These keys are written even when their values are empty. The inner pairs start with a
    // string, which makes the library build an object and not an array.
    json = nlohmann::json{{"id", detail.id},
                          {"title", detail.title},
                          {"speaker_review_required", detail.speakerReviewRequired},
                          {"transcript", detail.transcript},
                          {"summary_text", detail.summaryText},
                          {"summary", detail.summary},
                          {"key_points", MeetingJSONFields::textArray(detail.keyPoints)},
                          {"decisions", MeetingJSONFields::textArray(detail.decisions)},
                          {"action_items", detail.actionItems},
                          {"speakers", detail.speakers},
                          {"tasks", detail.tasks},
                          {"metadata", std::move(metadata)}};
    sorvel::json::putOptional(json, "import_id", detail.importID);
    sorvel::json::putOptional(json, "import", detail.importJob);
    sorvel::json::putOptional(json, "status", detail.status);
    sorvel::json::putOptional(json, "meeting_status", detail.meetingStatus);
    sorvel::json::putOptional(json, "summary_status", detail.summaryStatus);
    sorvel::json::putOptional(json, "transcript_status", detail.transcriptStatus);
    sorvel::json::putOptional(json, "started_at", detail.startedAt);
    sorvel::json::putOptional(json, "created_at", detail.createdAt);
    sorvel::json::putOptional(json, "updated_at", detail.updatedAt);
}

void from_json(const nlohmann::json& json, MeetingDetail& detail) {
    MeetingJSONFields::requireObject(json);
    // Fields are collected in a local object and moved out at the end, so a throw midway leaves
    // the caller's detail as it was.
    MeetingDetail read;
    read.importJob = optionalField<MeetingImportJob>(json, "import");
    // An alias into read, valid as long as importJob is not reset; it must be read before the
    // fallbacks below.
    const std::optional<MeetingImportJob>& job = read.importJob;

    // The job's ID comes before the top-level import_id. Without "id", a job with ID 7 and an
    // import_id of 9 give the meeting ID 7 and the import ID 9. With neither "id" nor a job,
    // import_id is required.
    if (auto id = optionalField<MeetingID>(json, "id"))
        read.id = std::move(*id);
    else if (job)
        read.id = MeetingID(job->id);
    else
        read.id = sorvel::json::field<MeetingID>(json, "import_id");

    read.importID = optionalField<MeetingImportID>(json, "import_id");
    if (!read.importID && job) read.importID = MeetingImportID(job->id);

    // The first one present wins, even when empty: a title of "" beside a name of "Standup" ends
    // as the untitled text, because emptiness is tested only after the choice.
    const auto title = optionalField<QString>(json, "title");
    const auto name = optionalField<QString>(json, "name");
    QString titleCandidate = title              ? *title
                             : name             ? *name
                             : job && job->name ? *job->name
                                                : MeetingDetail::untitled;

    std::optional<QString> statusCandidate = optionalField<QString>(json, "status");
    if (!statusCandidate && job) statusCandidate = job->status;
    read.meetingStatus = optionalField<QString>(json, "meeting_status");

    read.summary = detailSummary(json);
    // Needs the summary read just before as its fallback. Unlike there, a summary_text of another
    // type throws.
    read.summaryText = optionalField<QString>(json, "summary_text").value_or(read.summary);
    read.title = titleCandidate.isEmpty() ? MeetingDetail::untitled : std::move(titleCandidate);
    // meeting_status outranks status: with status "ready" and meeting_status "archived", both
    // members hold "archived", and "ready" is not kept for writing back.
    read.status = read.meetingStatus ? read.meetingStatus : statusCandidate;
    read.speakerReviewRequired = optionalField<bool>(json, "speaker_review_required").value_or(false);
    read.summaryStatus = optionalField<QString>(json, "summary_status");
    read.transcriptStatus = optionalField<QString>(json, "transcript_status");
    read.transcript = detailTranscript(json);
    read.keyPoints = MeetingJSONFields::textsOrEmpty(json, "key_points");
    read.decisions = MeetingJSONFields::textsOrEmpty(json, "decisions");
    read.actionItems = MeetingJSONFields::arrayOrEmpty<MeetingImportSummaryActionItem>(json, "action_items");
    read.speakers = MeetingJSONFields::arrayOrEmpty<MeetingSpeakerImportDTO>(json, "speakers");
    read.tasks = MeetingJSONFields::arrayOrEmpty<MeetingTaskItem>(json, "tasks");
    // Absent metadata leaves the map empty, but metadata that is present must be an object, and
    // one value that does not convert fails the whole reading.
    if (const auto metadata = optionalField<nlohmann::json>(json, "metadata")) {
        MeetingJSONFields::requireObject(*metadata);
        for (const auto& [key, value] : metadata->items())
            read.metadata.emplace(QString::fromStdString(key), value.get<MeetingMetadataValue>());
    }
    read.startedAt = optionalField<QString>(json, "started_at");
    if (!read.startedAt && job) read.startedAt = job->startedAt;
    read.createdAt = optionalField<QString>(json, "created_at");
    if (!read.createdAt && job) read.createdAt = job->createdAt;
    // Has no fallback: the job's start and creation times are borrowed above, but a missing update
    // time stays missing.
    read.updatedAt = optionalField<QString>(json, "updated_at");
    detail = std::move(read);
}

} // namespace sorvel::meetings
