#pragma once

#include "NotificationRecords.h"
#include "NotificationStream.h"

#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The server's notification service. Implementations keep no mutable state.
class NotificationsBackendAPI {
public:
    virtual ~NotificationsBackendAPI() = default;

    virtual QCoro::Task<NotificationsPage> listNotifications(std::optional<QString> cursor, int limit,
                                                             bool onlyUnread) const = 0;
    // The server's updated record; its read flag is the server's.
    virtual QCoro::Task<NotificationItem> markNotificationRead(QString id) const = 0;
    virtual QCoro::Task<MarkAllNotificationsReadResponse> markAllNotificationsRead() const = 0;
    // Opened at once; never fails itself.
    virtual NotificationStream subscribeNotifications() const = 0;
};

} // namespace sorvel::api
