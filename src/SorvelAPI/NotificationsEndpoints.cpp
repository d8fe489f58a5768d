/*
 * Describes the notification requests as typed endpoint values and sends nothing itself; the
 * template argument names the record the answer is decoded into.
 */
#include "NotificationsEndpoints.h"

#include "APIRequestBuilder.h"

namespace sorvel::api::NotificationsEndpoints {

APIEndpoint<NotificationsPageResponse> list(const std::optional<QString>& cursor, int limit, bool onlyUnread) {
    // The limit goes out as given, with no range check here. Limit 20, cursor "abc" and onlyUnread
    // give limit=20, cursor=abc, only_unread=true, in that order.
    QList<APIQueryItem> query{{QStringLiteral("limit"), QString::number(limit)}};
    if (cursor && !cursor->isEmpty()) query.append({QStringLiteral("cursor"), *cursor});
    // False is expressed by leaving the parameter out, not by sending "false".
    if (onlyUnread) query.append({QStringLiteral("only_unread"), QStringLiteral("true")});
    return APIEndpoint<NotificationsPageResponse>(HTTPMethod::get, QStringLiteral("/api/notifications"),
                                                  std::move(query), {}, std::nullopt,
                                                  APIAuthRequirement::bearer(true), std::nullopt);
}

// The id is escaped before it is joined in, so a slash inside it cannot add a path segment.
APIEndpoint<BackendNotificationResponse> markRead(const QString& id) {
    return APIEndpoint<BackendNotificationResponse>(
        HTTPMethod::patch,
        QStringLiteral("/api/notifications/") + APIRequestBuilder::pathSegment(id) + QStringLiteral("/read"), {}, {},
        std::nullopt, APIAuthRequirement::bearer(true), std::nullopt);
}

APIEndpoint<MarkAllNotificationsReadResponse> markAllRead() {
    return APIEndpoint<MarkAllNotificationsReadResponse>(HTTPMethod::post, QStringLiteral("/api/notifications/read-all"),
                                                         {}, {}, std::nullopt, APIAuthRequirement::bearer(true),
                                                         std::nullopt);
}

} // namespace sorvel::api::NotificationsEndpoints
