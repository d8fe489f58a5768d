/*
 * Turns the server's notification JSON, from a page or an event stream, into the application's
 * items. A page is read by from_json and then converted by page(); a stream event goes through
 * decode, which chooses by the event's name. Both ways meet in NotificationItem::from, which maps
 * the kind and replaces some titles. The server's kind names and the raw names in the table here
 * are separate sets: mapBackendKind reads the first, rawValue and kindFromRawValue use the second.
 */
#include "NotificationRecords.h"

#include "APIJSONDecoder.h"
#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

// A blank text counts as missing: " a " gives "a", and spaces alone give nullopt.
std::optional<QString> trimmedText(const nlohmann::json& json, const char* key) {
    std::optional<QString> text = sorvel::json::optionalField<QString>(json, key);
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// Serves both directions, so a kind and its name must each appear once. A kind left out would get
// an empty raw value.
constexpr std::pair<NotificationItem::Kind, const char*> kindNames[] = {
    {NotificationItem::Kind::insight, "insight"},
    {NotificationItem::Kind::contradiction, "contradiction"},
    {NotificationItem::Kind::shareReply, "shareReply"},
    {NotificationItem::Kind::shareGuestRegistered, "shareGuestRegistered"},
    {NotificationItem::Kind::sharePoolLow, "sharePoolLow"},
    {NotificationItem::Kind::guestGraphGrew, "guestGraphGrew"},
    {NotificationItem::Kind::indexed, "indexed"},
    {NotificationItem::Kind::reminder, "reminder"},
    {NotificationItem::Kind::connection, "connection"},
    {NotificationItem::Kind::billing, "billing"},
};

} // namespace

void from_json(const nlohmann::json& json, BackendNotificationResponse& response) {
    BackendNotificationResponse read;
    read.id = sorvel::json::field<QString>(json, "id");
    read.kind = sorvel::json::field<QString>(json, "kind");
    read.title = sorvel::json::field<QString>(json, "title");
    read.body = trimmedText(json, "body");
    read.graphID = trimmedText(json, "graph_id");
    if (const auto payload = sorvel::json::optionalField<nlohmann::json>(json, "payload")) {
        // Tested before the conversion, because std::get throws bad_variant_access, not a
        // DecodingError, when the value is no object. A list here reports "found array instead".
        if (!payload->is_object())
            throw DecodingError(DecodingError::Kind::typeMismatch, {QStringLiteral("payload")},
                                QStringLiteral("Expected to decode Dictionary but found %1 instead.")
                                    .arg(QString::fromUtf8(payload->type_name())));
        read.payload = std::get<SyncPayloadValue::Object>(payload->get<SyncPayloadValue>().value());
    }
    // A missing flag means unread, and likewise unresolved below.
    read.isRead = sorvel::json::optionalField<bool>(json, "is_read").value_or(false);
    read.isResolved = sorvel::json::optionalField<bool>(json, "is_resolved").value_or(false);
    read.createdAt = trimmedText(json, "created_at");
    read.readAt = trimmedText(json, "read_at");
    read.resolvedAt = trimmedText(json, "resolved_at");
    response = std::move(read);
}

void from_json(const nlohmann::json& json, NotificationsPageResponse& response) {
    NotificationsPageResponse read;
    for (BackendNotificationResponse& item : sorvel::json::field<std::vector<BackendNotificationResponse>>(json, "items"))
        read.items.append(std::move(item));
    // Not trimmed, unlike the texts above: an empty cursor stays present.
    read.nextCursor = sorvel::json::optionalField<QString>(json, "next_cursor");
    // The server's own number, required and not compared with the items on this page.
    read.unreadCount = sorvel::json::field<int>(json, "unread_count");
    response = std::move(read);
}

void from_json(const nlohmann::json& json, MarkAllNotificationsReadResponse& response) {
    response.updatedCount = sorvel::json::field<int>(json, "updated_count");
}

// A missing id is no failure at this point; decode drops such an event.
void from_json(const nlohmann::json& json, NotificationIDEventResponse& response) {
    response.id = sorvel::json::optionalField<QString>(json, "id");
}

// Several server kinds share one result, failures included: "import_failed" gives indexed, just as
// "indexing_complete" does. An unknown kind becomes a reminder instead of an error.
NotificationItem::Kind NotificationItem::mapBackendKind(const QString& backendKind) {
    if (backendKind == QLatin1String("indexing_complete") || backendKind == QLatin1String("indexing_failed") ||
        backendKind == QLatin1String("import_failed"))
        return Kind::indexed;
    if (backendKind == QLatin1String("contradiction")) return Kind::contradiction;
    if (backendKind == QLatin1String("guest_asked")) return Kind::shareReply;
    if (backendKind == QLatin1String("guest_limit_reached") || backendKind == QLatin1String("guest_pool_exhausted"))
        return Kind::sharePoolLow;
    if (backendKind == QLatin1String("billing_updated")) return Kind::billing;
    return Kind::reminder;
}

QString NotificationItem::rawValue(Kind kind) {
    for (const auto& [value, name] : kindNames)
        if (value == kind) return QString::fromLatin1(name);
    return {};
}

// Exact match on the table's names only: "shareReply" is found, the server's "guest_asked" is not.
std::optional<NotificationItem::Kind> NotificationItem::kindFromRawValue(const QString& raw) {
    for (const auto& [value, name] : kindNames)
        if (raw == QLatin1String(name)) return value;
    return std::nullopt;
}

NotificationItem NotificationItem::from(const BackendNotificationResponse& response) {
    NotificationItem item;
    item.id = response.id;
    // Kept beside the mapped kind, which no longer tells "indexing_failed" from
    // "indexing_complete".
    item.backendKind = response.kind;
    item.kind = mapBackendKind(response.kind);
    item.title = response.title;
    // The titles go by the server's kind, not the mapped one: "guest_pool_exhausted" and
    // "guest_limit_reached" both map to sharePoolLow but need different texts. Other kinds keep
    // the server's title.
    if (response.kind == QLatin1String("guest_asked")) item.title = QStringLiteral("Гость задал вопрос по вашему шерингу");
    if (response.kind == QLatin1String("guest_pool_exhausted")) item.title = QStringLiteral("Пул вопросов по шерингу исчерпан");
    if (response.kind == QLatin1String("guest_limit_reached")) item.title = QStringLiteral("Гость достиг лимита вопросов");
    item.body = response.body;
    item.graphID = response.graphID;
    item.payload = response.payload;
    item.createdAt = response.createdAt;
    item.readAt = response.readAt;
    item.resolvedAt = response.resolvedAt;
    item.isResolved = response.isResolved;
    item.read = response.isRead;
    return item;
}

NotificationsPage NotificationsPageResponse::page() const {
    NotificationsPage page;
    for (const BackendNotificationResponse& item : items)
        page.items.append(NotificationItem::from(item));
    page.nextCursor = nextCursor;
    page.unreadCount = unreadCount;
    return page;
}

// nullopt means an event with nothing usable in it. A failure of the decoder is not caught here
// and reaches the caller.
std::optional<NotificationStreamEvent> NotificationStreamEvent::decode(const SSEEvent& event,
                                                                       const APIJSONDecoder& decoder) {
    // In server-sent events an event without a name is a "message", which is read as a
    // notification below. A name that is present but empty is not replaced and ends as a Ping.
    const QString name = event.event.value_or(QStringLiteral("message"));
    if (name == QLatin1String("ping")) return NotificationStreamEvent{Ping{}};
    if (name == QLatin1String("notification") || name == QLatin1String("notification.created") ||
        name == QLatin1String("message")) {
        const QByteArray bytes = event.data.toUtf8();
        // Empty data is no JSON, so it is dropped before the decoder would fail on it.
        if (bytes.isEmpty()) return std::nullopt;
        return NotificationStreamEvent{Notification{NotificationItem::from(decoder.decode<BackendNotificationResponse>(bytes))}};
    }
    if (name == QLatin1String("read")) {
        const QByteArray bytes = event.data.toUtf8();
        if (bytes.isEmpty()) return std::nullopt;
        const std::optional<QString> id = decoder.decode<NotificationIDEventResponse>(bytes).id;
        // Missing and blank ids are dropped; " n1 " is passed on as "n1".
        if (!id || id->trimmed().isEmpty()) return std::nullopt;
        return NotificationStreamEvent{Read{id->trimmed()}};
    }
    // Both spellings are accepted. From here on the event's data is not looked at.
    if (name == QLatin1String("readAll") || name == QLatin1String("read_all")) return NotificationStreamEvent{ReadAll{}};
    if (name == QLatin1String("reconcile")) return NotificationStreamEvent{Reconcile{}};
    if (name == QLatin1String("maintenance")) return NotificationStreamEvent{Maintenance{}};
    // An unknown name becomes a Ping, so an event kind added on the server causes no failure here.
    return NotificationStreamEvent{Ping{}};
}

} // namespace sorvel::api
