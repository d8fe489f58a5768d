#pragma once

#include "APIEndpoint.h"
#include "APIEnvironment.h"
#include "ShareRecords.h"

#include <QUrl>
#include <optional>

namespace sorvel::api {

// The server's share family; every request bearer with one refresh, 30 s.
namespace ShareEndpoints {

inline const QString blankSlugText = QStringLiteral("Ссылка указана не полностью. Проверь адрес и попробуй ещё раз.");

// GET "/api/shares/incoming": "limit", then "cursor" when given and not empty.
APIEndpoint<IncomingSharesPageResponse> incoming(const std::optional<QString>& cursor, int limit);
APIEndpoint<ShareDetailResponse> create(const ShareCreateRequest& request);
// POST "/api/public/shares/<slug>", the trimmed slug one escaped segment; APIError::transport
// with no request for a blank slug, "." or "..".
APIEndpoint<PublicShareResponse> publicShare(const QString& slug, const PublicShareAccessRequest& access);

} // namespace ShareEndpoints

namespace SharePublicLinkBuilder {

// "<scheme>://<host>[:port]/public-share/<trimmed slug>" on the server's host, or nothing for a
// blank slug or a base without a scheme or host.
std::optional<QUrl> publicShareURL(const QString& slug, const APIEnvironment& environment);

} // namespace SharePublicLinkBuilder
} // namespace sorvel::api
