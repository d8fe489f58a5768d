/*
 * Builds the JSON body and the request for the diagnostics events path and reads the count the
 * server answers. diagnosticsEvents encodes a batch through the to_json overloads and passes the
 * bytes to events. events also serves callers that bring an encoded body and their own
 * authentication requirement.
 */
#include "DiagnosticsUploadRecords.h"

#include "APIJSONEncoder.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

// 2001-01-01T00:00:00Z in seconds since 1970.
constexpr qint64 referenceDateUnixSeconds = 978'307'200;

} // namespace

double secondsSinceReferenceDate(const QDateTime& moment) {
    // Dividing as double keeps the milliseconds: 2001-01-01T00:00:01.500Z is 978307201500 ms, and
    // 978307201.5 - 978307200 = 1.5. Earlier moments come out negative.
    return double(moment.toMSecsSinceEpoch()) / 1000.0 - double(referenceDateUnixSeconds);
}

nlohmann::json metadataObject(const diagnostics::DiagnosticsMetadata& metadata) {
    // Keeps empty metadata as {} and not null.
    nlohmann::json object = nlohmann::json::object();
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it)
        object[it.key().toStdString()] = it.value().toStdString();
    return object;
}

void to_json(nlohmann::json& j, const DiagnosticsUploadEventDTO& value) {
    j = nlohmann::json{{"timestamp", secondsSinceReferenceDate(value.timestamp)},
                       {"level", value.level},
                       {"category", value.category},
                       {"message", value.message},
                       {"metadata", metadataObject(value.metadata)}};
}

void to_json(nlohmann::json& j, const DiagnosticsUploadBatchDTO& value) {
    // For the same reason a batch without events writes [] here.
    nlohmann::json events = nlohmann::json::array();
    for (const DiagnosticsUploadEventDTO& event : value.events)
        events.push_back(event);
    j = nlohmann::json{{"platform", value.platform}, {"app_version", value.appVersion}, {"events", events}};
}

void from_json(const nlohmann::json& j, DiagnosticsUploadAccepted& value) {
    value.accepted = sorvel::json::field<qint64>(j, "accepted");
}

namespace DiagnosticsEndpoints {

APIEndpoint<DiagnosticsUploadAccepted> events(QByteArray body, APIAuthRequirement authRequirement) {
    return APIEndpoint<DiagnosticsUploadAccepted>(
        HTTPMethod::post, QString::fromLatin1(eventsPath), {},
        {{QStringLiteral("Content-Type"), QStringLiteral("application/json")}}, std::move(body),
        authRequirement, 30.0);
}

APIEndpoint<DiagnosticsUploadAccepted> diagnosticsEvents(const DiagnosticsUploadBatchDTO& batch) {
    return events(APIJSONEncoder::dump(nlohmann::json(batch)), APIAuthRequirement::bearer(true));
}

} // namespace DiagnosticsEndpoints
} // namespace sorvel::api
