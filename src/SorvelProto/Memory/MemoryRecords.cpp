#include "MemoryRecords.h"

#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::proto {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;
using api::APIEndpoint;
using api::HTTPMethod;

const api::APIAuthRequirement bearer = api::APIAuthRequirement::bearer(true);

template <typename R>
APIEndpoint<R> plain(HTTPMethod method, QString path, QList<api::APIQueryItem> query = {},
                     std::optional<double> timeout = std::nullopt) {
    return APIEndpoint<R>(method, std::move(path), std::move(query), {}, std::nullopt, bearer, timeout);
}

QString sourcePath(qint64 sourceID) {
    return QStringLiteral("/api/memory/") + QString::number(sourceID);
}

} // namespace

QByteArray MemoryRememberRequest::encoded() const {
    nlohmann::ordered_json body;
    body["title"] = title.toStdString();
    body["text"] = text.toStdString();
    const bool note = key.startsWith(QLatin1String("note:"));
    body["kind"] = note ? "doc" : "meeting";
    if (!note) {
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const MemoryEnvelope::Segment& segment : segments)
            list.push_back(nlohmann::ordered_json::parse(nlohmann::json(segment).dump()));
        body["segments"] = std::move(list);
    }
    body["event_id"] = key.toStdString();
    return QByteArray::fromStdString(body.dump());
}

void from_json(const nlohmann::json& json, MemoryRememberResponse& reply) {
    MemoryRememberResponse read;
    read.sourceID = optionalField<qint64>(json, "source_id");
    read.jobID = optionalField<qint64>(json, "job_id");
    read.action = optionalField<QString>(json, "action");
    read.encoded = optionalField<bool>(json, "encoded");
    read.status = optionalField<QString>(json, "status");
    read.ahead = optionalField<int>(json, "ahead");
    reply = std::move(read);
}

void from_json(const nlohmann::json& json, MemoryJob& job) {
    MemoryJob read;
    read.sourceID = field<qint64>(json, "source_id");
    read.id = field<qint64>(json, "id");
    read.state = field<QString>(json, "state");
    read.error = optionalField<QString>(json, "error");
    read.traces = optionalField<int>(json, "traces");
    read.ahead = optionalField<int>(json, "ahead");
    job = std::move(read);
}

void from_json(const nlohmann::json& json, MemoryQueueDTO& queue) {
    queue.items = field<std::vector<MemoryJob>>(json, "items");
}

void from_json(const nlohmann::json& json, MemorySource& source) {
    MemorySource read;
    read.sourceID = field<qint64>(json, "source_id");
    read.charEnd = field<qint64>(json, "char_end");
    read.facts = field<int>(json, "facts");
    read.text = field<QString>(json, "text");
    read.truncated = field<bool>(json, "truncated");
    source = std::move(read);
}

void from_json(const nlohmann::json& json, MemoryListItem& item) {
    MemoryListItem read;
    read.sourceID = field<qint64>(json, "source_id");
    read.title = field<QString>(json, "title");
    read.occurredAt = optionalField<QString>(json, "occurred_at");
    read.kind = optionalField<QString>(json, "kind");
    read.traces = field<int>(json, "traces");
    read.encoded = field<bool>(json, "encoded");
    read.queue = optionalField<QString>(json, "queue");
    item = std::move(read);
}

void from_json(const nlohmann::json& json, MemoryShare& share) {
    MemoryShare read;
    read.slug = field<QString>(json, "slug");
    read.title = field<QString>(json, "title");
    read.revoked = field<bool>(json, "revoked");
    read.views = field<int>(json, "views");
    read.url = field<QString>(json, "url");
    share = std::move(read);
}

void from_json(const nlohmann::json& json, MemoryItemsDTO& items) {
    items.items = field<std::vector<MemoryListItem>>(json, "items");
}

void from_json(const nlohmann::json& json, MemorySharesDTO& shares) {
    shares.items = field<std::vector<MemoryShare>>(json, "items");
}

namespace MemoryEndpoints {

APIEndpoint<MemoryRememberResponse> remember(const MemoryRememberRequest& request) {
    return APIEndpoint<MemoryRememberResponse>(HTTPMethod::post, QStringLiteral("/api/memory/remember"), {},
                                               {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}},
                                               request.encoded(), bearer, rememberTimeout);
}

APIEndpoint<MemoryQueueDTO> queue() {
    return plain<MemoryQueueDTO>(HTTPMethod::get, QStringLiteral("/api/memory/queue"));
}

APIEndpoint<MemorySource> source(qint64 sourceID, qint64 start, bool full) {
    return plain<MemorySource>(HTTPMethod::get, sourcePath(sourceID),
                               {{QStringLiteral("char_start"), QString::number(start)},
                                {QStringLiteral("max_chars"), full ? QStringLiteral("32000") : QStringLiteral("200")}});
}

APIEndpoint<api::BinaryResponse> forget(qint64 sourceID) {
    return plain<api::BinaryResponse>(HTTPMethod::delete_, sourcePath(sourceID));
}

APIEndpoint<MemoryItemsDTO> list() {
    return plain<MemoryItemsDTO>(HTTPMethod::get, QStringLiteral("/api/memory"));
}

APIEndpoint<MemorySharesDTO> shares() {
    return plain<MemorySharesDTO>(HTTPMethod::get, QStringLiteral("/api/shares"));
}

APIEndpoint<api::BinaryResponse> revoke(const QString& slug) {
    return plain<api::BinaryResponse>(HTTPMethod::delete_,
                                      QStringLiteral("/api/shares/") + api::APIRequestBuilder::pathSegment(slug));
}

APIEndpoint<api::BinaryResponse> exportAll() {
    return plain<api::BinaryResponse>(HTTPMethod::get, QStringLiteral("/api/memory/export"), {}, exportTimeout);
}

} // namespace MemoryEndpoints
} // namespace sorvel::proto
