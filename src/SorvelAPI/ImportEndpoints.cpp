#include "ImportEndpoints.h"

#include "APIRequestBuilder.h"
#include "MultipartFormData.h"
#include "SorvelStorage/JsonCodec.h"

#include <QUuid>

namespace sorvel::api {

void to_json(nlohmann::json& json, const ImportURLRequest& request) {
    json = nlohmann::json{{"url", request.url}};
    sorvel::json::putOptional(json, "graph_id", request.graphID);
    sorvel::json::putOptional(json, "display_name", request.displayName);
}

void to_json(nlohmann::json& json, const ImportTextRequest& request) {
    json = nlohmann::json{{"text", request.text}};
    sorvel::json::putOptional(json, "graph_id", request.graphID);
    sorvel::json::putOptional(json, "display_name", request.displayName);
}

namespace ImportEndpoints {
namespace {

QList<APIQueryItem> importPage(int limit, const std::optional<QString>& cursor) {
    QList<APIQueryItem> query{{QStringLiteral("limit"), QString::number(limit)}};
    if (cursor && !cursor->isEmpty()) query.append({QStringLiteral("cursor"), *cursor});
    return query;
}

} // namespace

APIEndpoint<ImportJobResponse> importFile(const ImportFileRequest& request, const QString& boundary) {
    MultipartFormData form(boundary);
    form.addField(QStringLiteral("graph_id"), request.graphID);
    form.addFile({QStringLiteral("file"), request.filename, request.mimeType, request.data});
    return APIEndpoint<ImportJobResponse>(
        HTTPMethod::post, QStringLiteral("/api/imports/file"), {},
        {{QStringLiteral("Content-Type"), QStringLiteral("multipart/form-data; boundary=") + boundary}},
        form.encode(), APIAuthRequirement::bearer(true), ImportAPITimeouts::fileUpload);
}

APIEndpoint<ImportJobResponse> importURL(const ImportURLRequest& request) {
    return APIEndpoint<ImportJobResponse>::json(HTTPMethod::post, QStringLiteral("/api/imports/url"), request,
                                                {}, {}, APIAuthRequirement::bearer(true),
                                                ImportAPITimeouts::enqueue);
}

APIEndpoint<ImportJobResponse> importText(const ImportTextRequest& request) {
    return APIEndpoint<ImportJobResponse>::json(HTTPMethod::post, QStringLiteral("/api/imports/text"),
                                                request, {}, {}, APIAuthRequirement::bearer(true),
                                                ImportAPITimeouts::enqueue);
}

APIEndpoint<ImportPageResponse> queue(int limit, const std::optional<QString>& cursor) {
    return APIEndpoint<ImportPageResponse>(HTTPMethod::get, QStringLiteral("/api/imports/queue"),
                                           importPage(limit, cursor), {}, std::nullopt,
                                           APIAuthRequirement::bearer(true), std::nullopt);
}

APIEndpoint<ImportPageResponse> history(int limit, const std::optional<QString>& cursor) {
    return APIEndpoint<ImportPageResponse>(HTTPMethod::get, QStringLiteral("/api/imports/history"),
                                           importPage(limit, cursor), {}, std::nullopt,
                                           APIAuthRequirement::bearer(true), std::nullopt);
}

QString progressPath(const QString& importID) {
    return QStringLiteral("/api/imports/") + APIRequestBuilder::pathSegment(importID) +
           QStringLiteral("/progress");
}

QString makeBoundary() {
    return QStringLiteral("Boundary-") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

} // namespace ImportEndpoints
} // namespace sorvel::api
