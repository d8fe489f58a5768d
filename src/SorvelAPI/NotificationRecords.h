#pragma once

#include "SSEEvent.h"
#include "SyncPayloadValue.h"

#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <variant>

namespace sorvel::api {

class APIJSONDecoder;

// One notification as the server sends it; the optional texts are trimmed, and empty ones absent.
struct BackendNotificationResponse {
    QString id;
    QString kind;
    QString title;
    std::optional<QString> body;
    std::optional<QString> graphID;
    SyncPayloadValue::Object payload;
    bool isRead = false;
    bool isResolved = false;
    std::optional<QString> createdAt;
    std::optional<QString> readAt;
    std::optional<QString> resolvedAt;

    friend bool operator==(const BackendNotificationResponse&, const BackendNotificationResponse&) = default;
};

// A notification as the application handles it.
struct NotificationItem {
    enum class Kind {
        insight,
        contradiction,
        shareReply,
        shareGuestRegistered,
        sharePoolLow,
        guestGraphGrew,
        indexed,
        reminder,
        connection,
        billing
    };

    QString id;
    QString backendKind;
    Kind kind = Kind::reminder;
    QString title;
    std::optional<QString> body;
    std::optional<QString> graphID;
    SyncPayloadValue::Object payload;
    std::optional<QString> createdAt;
    std::optional<QString> readAt;
    std::optional<QString> resolvedAt;
    bool isResolved = false;
    bool read = false;

    static NotificationItem from(const BackendNotificationResponse& response);
    // Never fails: every name the table does not know is a reminder.
    static Kind mapBackendKind(const QString& backendKind);
    static QString rawValue(Kind kind);
    // Exactly the case names, compared with case.
    static std::optional<Kind> kindFromRawValue(const QString& raw);

    friend bool operator==(const NotificationItem&, const NotificationItem&) = default;
};

struct NotificationsPage {
    QList<NotificationItem> items;
    std::optional<QString> nextCursor;
    int unreadCount = 0;

    friend bool operator==(const NotificationsPage&, const NotificationsPage&) = default;
};

struct NotificationsPageResponse {
    QList<BackendNotificationResponse> items;
    // Kept as sent: an empty text stays.
    std::optional<QString> nextCursor;
    int unreadCount = 0;

    [[nodiscard]] NotificationsPage page() const;
};

struct MarkAllNotificationsReadResponse {
    int updatedCount = 0;

    friend bool operator==(const MarkAllNotificationsReadResponse&, const MarkAllNotificationsReadResponse&) = default;
};

struct NotificationIDEventResponse {
    std::optional<QString> id;
};

// One event of the live stream.
struct NotificationStreamEvent {
    struct Notification {
        NotificationItem item;
        friend bool operator==(const Notification&, const Notification&) = default;
    };
    struct Read {
        QString id;
        friend bool operator==(const Read&, const Read&) = default;
    };
    struct ReadAll {
        friend bool operator==(const ReadAll&, const ReadAll&) = default;
    };
    struct Reconcile {
        friend bool operator==(const Reconcile&, const Reconcile&) = default;
    };
    struct Maintenance {
        friend bool operator==(const Maintenance&, const Maintenance&) = default;
    };
    struct Ping {
        friend bool operator==(const Ping&, const Ping&) = default;
    };

    std::variant<Notification, Read, ReadAll, Reconcile, Maintenance, Ping> value;

    // Nothing for empty data and for a "read" without a usable id; the decoder's error for data
    // that is not the event's record.
    static std::optional<NotificationStreamEvent> decode(const SSEEvent& event, const APIJSONDecoder& decoder);

    friend bool operator==(const NotificationStreamEvent&, const NotificationStreamEvent&) = default;
};

void from_json(const nlohmann::json& json, BackendNotificationResponse& response);
void from_json(const nlohmann::json& json, NotificationsPageResponse& response);
void from_json(const nlohmann::json& json, MarkAllNotificationsReadResponse& response);
void from_json(const nlohmann::json& json, NotificationIDEventResponse& response);

} // namespace sorvel::api
