#pragma once

#include "APIClient.h"
#include "NotificationsBackendAPI.h"
#include "SSEClient.h"

namespace sorvel::api {

// The notification service over the server client and its event streams; every APIError of the
// client passes through unchanged.
class APIClientNotificationsBackend final : public NotificationsBackendAPI {
public:
    APIClientNotificationsBackend(APIClient apiClient, SSEClient sseClient, APIDecoderFactory decoderFactory = {});

    QCoro::Task<NotificationsPage> listNotifications(std::optional<QString> cursor, int limit,
                                                     bool onlyUnread) const override;
    QCoro::Task<NotificationItem> markNotificationRead(QString id) const override;
    QCoro::Task<MarkAllNotificationsReadResponse> markAllNotificationsRead() const override;
    NotificationStream subscribeNotifications() const override;

private:
    APIClient m_apiClient;
    SSEClient m_sseClient;
    APIDecoderFactory m_decoderFactory;
};

// Refuses everything with its message, as APIError::transport, and makes no request.
class BlockedNotificationsBackend final : public NotificationsBackendAPI {
public:
    explicit BlockedNotificationsBackend(QString message);

    QCoro::Task<NotificationsPage> listNotifications(std::optional<QString> cursor, int limit,
                                                     bool onlyUnread) const override;
    QCoro::Task<NotificationItem> markNotificationRead(QString id) const override;
    QCoro::Task<MarkAllNotificationsReadResponse> markAllNotificationsRead() const override;
    NotificationStream subscribeNotifications() const override;

private:
    QString m_message;
};

} // namespace sorvel::api
