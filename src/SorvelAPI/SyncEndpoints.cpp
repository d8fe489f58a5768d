/*
 * Builds the request for one page of changes and the query items that it shares with the live
 * stream.
 */
#include "SyncEndpoints.h"

namespace sorvel::api::SyncEndpoints {

APIEndpoint<SyncPage> backfill(const std::optional<QString>& cursor, int limit) {
    QList<APIQueryItem> query{{QStringLiteral("limit"), QString::number(limit)}};
    // With a limit of 200 and the cursor "42" the query is limit=200, cursor=42; an empty cursor
    // adds nothing.
    query += streamQueryItems(cursor);
    return APIEndpoint<SyncPage>(HTTPMethod::get, QStringLiteral("/api/sync"), std::move(query), {},
                                 std::nullopt, APIAuthRequirement::bearer(true), std::nullopt);
}

QList<APIQueryItem> streamQueryItems(const std::optional<QString>& cursor) {
    if (!cursor || cursor->isEmpty()) return {};
    return {{QStringLiteral("cursor"), *cursor}};
}

} // namespace sorvel::api::SyncEndpoints
