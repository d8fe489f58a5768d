/*
 * Describes the share requests as typed endpoint values and builds the web address of a public
 * share. The endpoint functions only assemble method, path, query or body, authorisation and
 * timeout; nothing is sent from here. Both slug users trim first and refuse a blank slug,
 * publicShare by throwing and publicShareURL by returning nothing.
 */
#include "ShareEndpoints.h"

#include "APIError.h"
#include "APIRequestBuilder.h"

namespace sorvel::api {

namespace ShareEndpoints {

APIEndpoint<IncomingSharesPageResponse> incoming(const std::optional<QString>& cursor, int limit) {
    // The limit is passed on as given, without a range check.
    QList<APIQueryItem> query{{QStringLiteral("limit"), QString::number(limit)}};
    // An empty cursor is treated like none, which asks for the first page.
    if (cursor && !cursor->isEmpty()) query.append({QStringLiteral("cursor"), *cursor});
    return APIEndpoint<IncomingSharesPageResponse>(HTTPMethod::get, QStringLiteral("/api/shares/incoming"),
                                                   std::move(query), {}, std::nullopt,
                                                   APIAuthRequirement::bearer(true), 30);
}

APIEndpoint<ShareDetailResponse> create(const ShareCreateRequest& request) {
    return APIEndpoint<ShareDetailResponse>::json(HTTPMethod::post, QStringLiteral("/api/shares"), request, {}, {},
                                                  APIAuthRequirement::bearer(true), 30);
}

APIEndpoint<PublicShareResponse> publicShare(const QString& slug, const PublicShareAccessRequest& access) {
    const QString trimmed = slug.trimmed();
    // Checked before the path is built, since a blank slug would leave the path without its last
    // segment.
    if (trimmed.isEmpty()) throw APIError::transport(blankSlugText);
    // Escaped as one segment, so "../admin" can never reach another endpoint with the token.
    const QString path = QStringLiteral("/api/public/shares/") + APIRequestBuilder::pathSegment(trimmed);
    return APIEndpoint<PublicShareResponse>::json(HTTPMethod::post, path, access, {}, {},
                                                  APIAuthRequirement::bearer(true), 30);
}

} // namespace ShareEndpoints

namespace SharePublicLinkBuilder {

std::optional<QUrl> publicShareURL(const QString& slug, const APIEnvironment& environment) {
    const QString trimmed = slug.trimmed();
    const QUrl& base = environment.baseURL;
    if (trimmed.isEmpty() || base.scheme().isEmpty() || base.host().isEmpty()) return std::nullopt;
    // Only scheme, host and port are taken over, so a path or query in the base URL does not reach
    // the link.
    QUrl link;
    link.setScheme(base.scheme());
    link.setHost(base.host());
    // port() is -1 when the base names none, and setting -1 leaves the link without a port as
    // well.
    link.setPort(base.port());
    // DecodedMode takes the slug literally: a "?" is escaped instead of starting a query, and
    // "%2F" stays those three characters rather than turning into a slash.
    link.setPath(QStringLiteral("/public-share/") + trimmed, QUrl::DecodedMode);
    if (!link.isValid()) return std::nullopt;
    return link;
}

} // namespace SharePublicLinkBuilder
} // namespace sorvel::api
