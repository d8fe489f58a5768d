#include "GraphEndpoints.h"

#include "APIRequestBuilder.h"

namespace sorvel::api::GraphEndpoints {
namespace {

constexpr double graphWriteTimeout = 30;

QString graphPath(const QString& id) {
    return QStringLiteral("/api/graphs/") + APIRequestBuilder::pathSegment(id);
}

template <typename R>
APIEndpoint<R> bodiless(HTTPMethod method, QString path, std::optional<double> timeout) {
    return APIEndpoint<R>(method, std::move(path), {}, {}, std::nullopt, APIAuthRequirement::bearer(true),
                          timeout);
}

} // namespace

APIEndpoint<GraphPageResponse> list(bool includeArchived, qint64 limit,
                                    const std::optional<QString>& cursor) {
    QList<APIQueryItem> query{{QStringLiteral("include_archived"),
                               includeArchived ? QStringLiteral("true") : QStringLiteral("false")},
                              {QStringLiteral("limit"), QString::number(limit)}};
    if (cursor && !cursor->isEmpty()) query.append({QStringLiteral("cursor"), *cursor});
    return APIEndpoint<GraphPageResponse>(HTTPMethod::get, QStringLiteral("/api/graphs"), std::move(query),
                                          {}, std::nullopt, APIAuthRequirement::bearer(true), std::nullopt);
}

APIEndpoint<GraphSummary> detail(const QString& id) {
    return bodiless<GraphSummary>(HTTPMethod::get, graphPath(id), std::nullopt);
}

APIEndpoint<GraphSummary> create(const GraphCreateRequest& request) {
    return APIEndpoint<GraphSummary>::json(HTTPMethod::post, QStringLiteral("/api/graphs"), request, {}, {},
                                           APIAuthRequirement::bearer(true), graphWriteTimeout);
}

APIEndpoint<GraphSummary> update(const QString& id, const GraphUpdateRequest& request) {
    return APIEndpoint<GraphSummary>::json(HTTPMethod::patch, graphPath(id), request, {}, {},
                                           APIAuthRequirement::bearer(true), graphWriteTimeout);
}

APIEndpoint<GraphSummary> archive(const QString& id) {
    return bodiless<GraphSummary>(HTTPMethod::post, graphPath(id) + QStringLiteral("/archive"),
                                  graphWriteTimeout);
}

APIEndpoint<GraphSummary> restore(const QString& id) {
    return bodiless<GraphSummary>(HTTPMethod::post, graphPath(id) + QStringLiteral("/restore"),
                                  graphWriteTimeout);
}

APIEndpoint<EmptyResponse> remove(const QString& id) {
    return bodiless<EmptyResponse>(HTTPMethod::delete_, graphPath(id), graphWriteTimeout);
}

} // namespace sorvel::api::GraphEndpoints
