/*
 * Reads the import service's JSON into response records, then turns those into the jobs and
 * progress events that callers work with. Response records hold stage and status as plain text, so
 * decoding accepts any word; the classification happens later, in the from functions, through the
 * mapBackend functions, which have a fallback. The word tables serve a separate, strict path that
 * converts the enums to and from their own raw texts. For a live event, decode runs the whole
 * chain: name check, text to bytes, JSON to record, record to event.
 */
#include "ImportRecords.h"

#include "APIError.h"
#include "RawWords.h"
#include "SorvelStorage/JsonCodec.h"

#include <QStringEncoder>
#include <cmath>

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;

using RawWords::Word;

// Both directions of the strict conversion read this table, so a new enumerator needs a row here.
// The server's own words go through mapBackendStage instead, which does not consult it.
constexpr Word<ImportStage> stageWords[] = {{ImportStage::queued, "queued"},
                                            {ImportStage::parsing, "parsing"},
                                            {ImportStage::embedding, "embedding"},
                                            {ImportStage::extracting, "extracting"},
                                            {ImportStage::graphifying, "graphifying"},
                                            {ImportStage::done, "done"},
                                            {ImportStage::error, "error"}};
constexpr Word<ImportItemStatus> itemStatusWords[] = {{ImportItemStatus::queued, "queued"},
                                                      {ImportItemStatus::processing, "processing"},
                                                      {ImportItemStatus::done, "done"},
                                                      {ImportItemStatus::error, "error"}};
constexpr Word<ImportHistoryStatus> historyStatusWords[] = {{ImportHistoryStatus::done, "done"},
                                                            {ImportHistoryStatus::error, "error"},
                                                            {ImportHistoryStatus::cancelled, "cancelled"}};

// The unused pointer only carries a type: it lets the ImportJob template pick the queue or history
// mapping by overload. Callers pass null and it is never read.
ImportItemStatus mapStatusOf(const QString& word, ImportItemStatus*) {
    return mapBackendItemStatus(word);
}
ImportHistoryStatus mapStatusOf(const QString& word, ImportHistoryStatus*) {
    return mapBackendHistoryStatus(word);
}

// The order matters: a name wins over the link or excerpt, and each of those counts only for its
// own kind. A job of kind "url" with an empty name and an empty url gets the fixed label even if
// it has an excerpt.
QString displayNameOf(const ImportJobResponse& job) {
    if (!job.name.isEmpty()) return job.name;
    if (job.kind == QLatin1String("url") && !job.url.isEmpty()) return job.url;
    if (job.kind == QLatin1String("text") && !job.textExcerpt.isEmpty()) return job.textExcerpt;
    return QStringLiteral("Импорт");
}

} // namespace

QString rawValue(ImportStage stage) {
    return RawWords::rawOf<ImportStage>(stageWords, stage);
}
QString rawValue(ImportItemStatus status) {
    return RawWords::rawOf<ImportItemStatus>(itemStatusWords, status);
}
QString rawValue(ImportHistoryStatus status) {
    return RawWords::rawOf<ImportHistoryStatus>(historyStatusWords, status);
}

std::optional<ImportStage> importStage(const QString& raw) {
    return RawWords::valueOf<ImportStage>(stageWords, raw);
}
std::optional<ImportItemStatus> importItemStatus(const QString& raw) {
    return RawWords::valueOf<ImportItemStatus>(itemStatusWords, raw);
}
std::optional<ImportHistoryStatus> importHistoryStatus(const QString& raw) {
    return RawWords::valueOf<ImportHistoryStatus>(historyStatusWords, raw);
}

void to_json(nlohmann::json& json, ImportStage stage) {
    json = rawValue(stage).toStdString();
}
// Strict, unlike mapBackendStage: "extracted" is refused here but classified as extracting there.
void from_json(const nlohmann::json& json, ImportStage& stage) {
    stage = RawWords::fromJson<ImportStage>(stageWords, json, "ImportStage");
}
void to_json(nlohmann::json& json, ImportItemStatus status) {
    json = rawValue(status).toStdString();
}
void from_json(const nlohmann::json& json, ImportItemStatus& status) {
    status = RawWords::fromJson<ImportItemStatus>(itemStatusWords, json, "ImportItemStatus");
}
void to_json(nlohmann::json& json, ImportHistoryStatus status) {
    json = rawValue(status).toStdString();
}
void from_json(const nlohmann::json& json, ImportHistoryStatus& status) {
    status = RawWords::fromJson<ImportHistoryStatus>(historyStatusWords, json, "ImportHistoryStatus");
}

// Returning done or error has a further effect: ImportProgressEvent::isTerminal looks at the
// mapped stage. An unlisted word such as "finished" becomes parsing, so its event does not count
// as terminal.
ImportStage mapBackendStage(const QString& word) {
    if (word == QLatin1String("queued")) return ImportStage::queued;
    if (word == QLatin1String("embedding")) return ImportStage::embedding;
    if (word == QLatin1String("extracting") || word == QLatin1String("extracted"))
        return ImportStage::extracting;
    if (word == QLatin1String("graphifying")) return ImportStage::graphifying;
    if (word == QLatin1String("done")) return ImportStage::done;
    if (word == QLatin1String("error")) return ImportStage::error;
    // "downloading", "parsing", "transcribing" and every word the server may add later.
    return ImportStage::parsing;
}

// The queue has no cancelled state, so a cancelled job shows as error there, while the history
// mapping keeps the two apart. The received word survives in backendStatus.
ImportItemStatus mapBackendItemStatus(const QString& word) {
    if (word == QLatin1String("done")) return ImportItemStatus::done;
    if (word == QLatin1String("error") || word == QLatin1String("cancelled")) return ImportItemStatus::error;
    if (word == QLatin1String("queued")) return ImportItemStatus::queued;
    return ImportItemStatus::processing;
}

// Anything but the two failure words counts as done, including "queued" or "processing", so this
// suits only jobs that have already ended.
ImportHistoryStatus mapBackendHistoryStatus(const QString& word) {
    if (word == QLatin1String("error")) return ImportHistoryStatus::error;
    if (word == QLatin1String("cancelled")) return ImportHistoryStatus::cancelled;
    return ImportHistoryStatus::done;
}

// Examples: 0.125 gives 12.5 and rounds to 13, 0.996 gives 100, and -0.2 gives 0.
int importProgressPercent(double progress) {
    // NaN has to be caught first: it compares false with everything, so it would pass both the
    // upper check and std::max and reach the cast to int, which is undefined for it.
    if (std::isnan(progress)) return 0;
    // Returning early also keeps infinity and huge values away from the cast, where they would not
    // fit an int.
    if (progress > 1) return 100;
    return int(std::round(std::max(progress, 0.0) * 100));
}

// Fields are read into a local and moved out at the end, so an exception from a missing or
// mistyped field leaves the caller's job as it was. Keep the final move after the last read.
void from_json(const nlohmann::json& json, ImportJobResponse& job) {
    ImportJobResponse read;
    read.id = field<QString>(json, "id");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.kind = field<QString>(json, "kind");
    read.status = field<QString>(json, "status");
    read.stage = field<QString>(json, "stage");
    read.progress = field<double>(json, "progress");
    read.name = field<QString>(json, "name");
    read.sizeBytes = field<qint64>(json, "size_bytes");
    read.mimeType = field<QString>(json, "mime_type");
    read.url = field<QString>(json, "url");
    read.textExcerpt = field<QString>(json, "text_excerpt");
    read.episodeID = optionalField<QString>(json, "episode_id");
    read.entitiesFound = field<qint64>(json, "entities_found");
    read.edgesFound = field<qint64>(json, "edges_found");
    read.errorMessage = field<QString>(json, "error_message");
    read.createdAt = field<QString>(json, "created_at");
    read.startedAt = optionalField<QString>(json, "started_at");
    read.completedAt = optionalField<QString>(json, "completed_at");
    job = std::move(read);
}

ImportItem ImportJobResponse::item() const {
    return ImportItem::from(*this);
}

ImportHistoryItem ImportJobResponse::historyItem() const {
    return ImportHistoryItem::from(*this);
}

// The items are decoded as one vector, so a single job that cannot be read fails the page instead
// of being dropped from it.
void from_json(const nlohmann::json& json, ImportPageResponse& page) {
    ImportPageResponse read;
    read.items = field<std::vector<ImportJobResponse>>(json, "items");
    read.nextCursor = optionalField<QString>(json, "next_cursor");
    page = std::move(read);
}

void from_json(const nlohmann::json& json, ImportProgressEventResponse& event) {
    ImportProgressEventResponse read;
    read.importID = field<QString>(json, "import_id");
    read.stage = field<QString>(json, "stage");
    read.progress = field<double>(json, "progress");
    read.message = field<QString>(json, "message");
    read.emittedAt = field<QString>(json, "emitted_at");
    event = std::move(read);
}

// One body serves both the queue and the history; only the status mapping differs. Stage and
// status are stored twice, mapped and as received, and progress stays the raw fraction, clamped
// only when progressPercent is asked for.
template <typename Status>
ImportJob<Status> ImportJob<Status>::from(const ImportJobResponse& response) {
    ImportJob job;
    job.id = response.id;
    job.graphID = response.graphID;
    job.kind = response.kind;
    // The typed null selects the mapStatusOf overload. For the word "cancelled" ImportItem gets
    // error and ImportHistoryItem gets cancelled.
    job.status = mapStatusOf(response.status, static_cast<Status*>(nullptr));
    job.backendStatus = response.status;
    job.stage = mapBackendStage(response.stage);
    job.backendStage = response.stage;
    job.progress = response.progress;
    job.name = displayNameOf(response);
    job.sizeBytes = response.sizeBytes;
    job.mimeType = response.mimeType;
    job.url = response.url;
    job.textExcerpt = response.textExcerpt;
    job.episodeID = response.episodeID;
    job.entitiesFound = response.entitiesFound;
    job.edgesFound = response.edgesFound;
    job.errorMessage = response.errorMessage;
    job.createdAt = response.createdAt;
    job.startedAt = response.startedAt;
    job.completedAt = response.completedAt;
    return job;
}

// The body of from is visible only in this source file and the header declares these
// instantiations extern, so they must be made here. A further status type needs its own line, an
// extern declaration and a mapStatusOf overload.
template struct ImportJob<ImportItemStatus>;
template struct ImportJob<ImportHistoryStatus>;

ImportProgressEvent ImportProgressEvent::from(const ImportProgressEventResponse& response) {
    // Filled by position, so this must follow the field order of ImportProgressEvent. Swapping two
    // of the strings would still compile.
    return {response.importID, mapBackendStage(response.stage),
            response.stage,    response.progress,
            response.message,  response.emittedAt};
}

std::optional<ImportProgressEvent> ImportProgressEvent::decode(const SSEEvent& event,
                                                               const APIJSONDecoder& decoder) {
    // An event without a name is treated as progress. The check comes before the data is looked
    // at, so bad data in an event of another name raises no error.
    if (event.event && *event.event != QLatin1String("progress")) return std::nullopt;
    QStringEncoder encoder(QStringEncoder::Utf8);
    const QByteArray bytes = encoder.encode(event.data);
    // Two separate checks: the flag reports on the bytes as received, and the encoder catches text
    // that has no UTF-8 form, such as a lone surrogate.
    if (!event.dataIsUTF8 || encoder.hasError())
        throw APIError::decoding(QStringLiteral("SSE progress event data is not UTF-8."));
    // Only DecodingError is translated, which hides the field details behind one message; other
    // exceptions pass through unchanged.
    try {
        return from(decoder.decode<ImportProgressEventResponse>(bytes));
    } catch (const DecodingError&) {
        throw APIError::decoding(QStringLiteral("Import progress payload is malformed."));
    }
}

} // namespace sorvel::api
