#pragma once

#include "APIEndpoint.h"
#include "NotificationRecords.h"

#include <optional>

namespace sorvel::api::NotificationsEndpoints {

inline const QString streamPath = QStringLiteral("/api/notifications/stream");

// GET "/api/notifications": "limit", then "cursor" when not empty, then "only_unread=true" when
// asked. Every endpoint: bearer with one refresh, no headers or body of its own, the default wait.
APIEndpoint<NotificationsPageResponse> list(const std::optional<QString>& cursor, int limit, bool onlyUnread);
// PATCH "/api/notifications/<id>/read", the id one escaped segment; APIError::transport with no
// request for an empty, ".", ".." or control-character id.
APIEndpoint<BackendNotificationResponse> markRead(const QString& id);
// POST "/api/notifications/read-all".
APIEndpoint<MarkAllNotificationsReadResponse> markAllRead();

} // namespace sorvel::api::NotificationsEndpoints
