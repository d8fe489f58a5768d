/*
 * Only describes the map request, so an id that pathSegment refuses fails here, before there is
 * anything to send.
 */
#include "MapEndpoints.h"

#include "APIRequestBuilder.h"

namespace sorvel::api::MapEndpoints {

APIEndpoint<KnowledgeMapResponse> snapshot(const QString& graphSetID) {
    constexpr double mapTimeout = 30;
    return APIEndpoint<KnowledgeMapResponse>(
        HTTPMethod::get, QStringLiteral("/api/maps/") + APIRequestBuilder::pathSegment(graphSetID), {}, {},
        std::nullopt, APIAuthRequirement::bearer(true), mapTimeout);
}

} // namespace sorvel::api::MapEndpoints
