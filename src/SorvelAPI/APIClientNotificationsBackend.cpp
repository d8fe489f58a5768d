/*
 * Lists notifications, marks them read and subscribes to new ones. The first two kinds of
 * operation are coroutines that send one request and, where needed, convert the server's response
 * into the type callers use. The subscription goes through the event stream client and returns a
 * stream at once. The blocked backend answers in the same shapes, with failing tasks and a failed
 * stream.
 */
#include "APIClientNotificationsBackend.h"

#include "NotificationsEndpoints.h"

namespace sorvel::api {

// The decoder factory is for the event stream alone; ordinary answers are decoded with the factory
// inside the API client.
APIClientNotificationsBackend::APIClientNotificationsBackend(APIClient apiClient, SSEClient sseClient,
                                                             APIDecoderFactory decoderFactory)
    : m_apiClient(std::move(apiClient))
    , m_sseClient(std::move(sseClient))
    , m_decoderFactory(std::move(decoderFactory)) {}

QCoro::Task<NotificationsPage> APIClientNotificationsBackend::listNotifications(std::optional<QString> cursor,
                                                                               int limit, bool onlyUnread) const {
    // The request runs on this copy, so the coroutine does not reach back into the backend after
    // it has been suspended.
    const APIClient client = m_apiClient;
    auto sending = client.send(NotificationsEndpoints::list(cursor, limit, onlyUnread));
    const NotificationsPageResponse response = co_await sending;
    co_return response.page();
}

QCoro::Task<NotificationItem> APIClientNotificationsBackend::markNotificationRead(QString id) const {
    const APIClient client = m_apiClient;
    // Built in the coroutine body, so a refused id fails the awaited task and no request is made;
    // no separate lambda is needed for that here.
    auto endpoint = NotificationsEndpoints::markRead(id);
    auto sending = client.send(std::move(endpoint));
    const BackendNotificationResponse response = co_await sending;
    co_return NotificationItem::from(response);
}

QCoro::Task<MarkAllNotificationsReadResponse> APIClientNotificationsBackend::markAllNotificationsRead() const {
    const APIClient client = m_apiClient;
    auto sending = client.send(NotificationsEndpoints::markAllRead());
    co_return co_await sending;
}

NotificationStream APIClientNotificationsBackend::subscribeNotifications() const {
    // The path is a constant with no id in it, so there is nothing to refuse and no try block as
    // in subscribeImportProgress.
    return NotificationStream(m_sseClient.stream(NotificationsEndpoints::streamPath, {}, APIAuthRequirement::bearer(true)),
                              m_decoderFactory);
}

BlockedNotificationsBackend::BlockedNotificationsBackend(QString message)
    : m_message(std::move(message)) {}

QCoro::Task<NotificationsPage> BlockedNotificationsBackend::listNotifications(std::optional<QString>, int,
                                                                             bool) const {
    throw APIError::transport(m_message);
    // Keeps the function a coroutine, so that the throw above reaches the caller at co_await and
    // not at the call.
    co_return {};
}

QCoro::Task<NotificationItem> BlockedNotificationsBackend::markNotificationRead(QString) const {
    throw APIError::transport(m_message);
    co_return {};
}

QCoro::Task<MarkAllNotificationsReadResponse> BlockedNotificationsBackend::markAllNotificationsRead() const {
    throw APIError::transport(m_message);
    co_return {};
}

NotificationStream BlockedNotificationsBackend::subscribeNotifications() const {
    // Wraps the error without throwing, so subscribing itself succeeds and the refusal is found in
    // the stream.
    return NotificationStream::failed(std::make_exception_ptr(APIError::transport(m_message)));
}

} // namespace sorvel::api
