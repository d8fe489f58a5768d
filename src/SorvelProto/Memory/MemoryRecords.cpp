/*
 * Builds the HTTP requests of the memory endpoints without sending them. Requests with no body go
 * through plain(), which leaves the headers empty and the body unset; remember() carries JSON, so
 * it fills its endpoint itself. They share one bearer requirement, and each template argument
 * names the reply the answer is read into.
 */
#include "MemoryRecords.h"

#include "SorvelAPI/APIRequestBuilder.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::proto {
namespace {

using api::APIEndpoint;
using api::HTTPMethod;

const api::APIAuthRequirement bearer = api::APIAuthRequirement::bearer(true);

template <typename R>
APIEndpoint<R> plain(HTTPMethod method, QString path, QList<api::APIQueryItem> query = {},
                     std::optional<double> timeout = std::nullopt) {
    return APIEndpoint<R>(method, std::move(path), std::move(query), {}, std::nullopt, bearer, timeout);
}

// The number prints as plain decimal, so unlike a slug it needs no escaping: 42 gives
// "/api/memory/42".
QString sourcePath(qint64 sourceID) {
    return QStringLiteral("/api/memory/") + QString::number(sourceID);
}

} // namespace

// The key's prefix decides the shape: "note:a.md" gives kind "doc" and no "segments", while any
// other key, such as "record:7", gives "meeting" with the list, even an empty one. The whole key
// goes out as "event_id", prefix included.
QByteArray MemoryRememberRequest::encoded() const {
    nlohmann::ordered_json body;
    body["title"] = title.toStdString();
    body["text"] = text.toStdString();
    const bool note = key.startsWith(QLatin1String("note:"));
    body["kind"] = note ? "doc" : "meeting";
    if (!note) {
        // Starting from an explicit array makes an empty list encode as [], where a default JSON
        // value would encode as null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        // Each segment is converted as plain json, then parsed back as ordered_json to join the
        // ordered body. Plain json sorts its keys, so inside a segment they come out
        // alphabetically.
        for (const MemoryEnvelope::Segment& segment : segments)
            list.push_back(nlohmann::ordered_json::parse(nlohmann::json(segment).dump()));
        body["segments"] = std::move(list);
    }
    body["event_id"] = key.toStdString();
    return QByteArray::fromStdString(body.dump());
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
