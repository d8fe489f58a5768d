/*
 * Builds descriptions of the chat requests without sending them. The public functions combine a
 * path helper, an optional query or JSON body, and the shared bearer requirement into an
 * APIEndpoint typed by the expected response. Plain reads go through get, while writes name their
 * method and timeout themselves. Requests that carry an idempotency key place it in a header
 * through keyed.
 */
#include "ChatEndpoints.h"

#include "APIRequestBuilder.h"

namespace sorvel::api::ChatEndpoints {
namespace {

// Shared by every endpoint below, so a change here alters the authentication of all chat requests.
const APIAuthRequirement bearer = APIAuthRequirement::bearer(true);
// Used by the writes except sendMessage and messageSpeech, which take their own limits from
// ChatAPITimeouts.
constexpr double writeTimeout = 30;

QString chatPath(const QString& id) {
    // Ids go through pathSegment before they are joined; a new path should do the same rather than
    // append a raw id.
    return QStringLiteral("/api/chats/") + APIRequestBuilder::pathSegment(id);
}

QString messagePath(const QString& chatID, const QString& messageID) {
    return chatPath(chatID) + QStringLiteral("/messages/") + APIRequestBuilder::pathSegment(messageID);
}

QString factPath(const QString& factID, const char* step) {
    // The step is appended as it stands, so it must be a fixed literal. With an id that
    // pathSegment leaves as f1, "save" gives /api/chats/pending-facts/f1/save. No chat id is
    // involved.
    return QStringLiteral("/api/chats/pending-facts/") + APIRequestBuilder::pathSegment(factID) +
           QLatin1Char('/') + QLatin1String(step);
}

// The limit is sent as given, so its range is the caller's to keep. A limit of 20 with cursor abc
// gives limit=20 and cursor=abc; an absent or empty cursor leaves only limit=20, so both ask for
// the same page.
QList<APIQueryItem> page(const std::optional<QString>& cursor, int limit) {
    QList<APIQueryItem> query{{QStringLiteral("limit"), QString::number(limit)}};
    if (cursor && !cursor->isEmpty()) query.append({QStringLiteral("cursor"), *cursor});
    return query;
}

// The key is passed through and never generated here, so a caller repeating a request must supply
// the same key again for the header to match.
APIHeaders keyed(const QString& idempotencyKey) {
    return {{QStringLiteral("Idempotency-Key"), idempotencyKey}};
}

// Sends neither headers nor a body. Leaving out the timeout passes nullopt, so this file sets no
// limit of its own for such a read.
template <typename R>
APIEndpoint<R> get(QString path, QList<APIQueryItem> query = {}, std::optional<double> timeout = std::nullopt) {
    return APIEndpoint<R>(HTTPMethod::get, std::move(path), std::move(query), {}, std::nullopt, bearer, timeout);
}

} // namespace

APIEndpoint<ChatPageResponse> list(const std::optional<QString>& cursor, int limit) {
    return get<ChatPageResponse>(QStringLiteral("/api/chats"), page(cursor, limit));
}

APIEndpoint<ChatResponse> create(const ChatCreateRequest& request) {
    return APIEndpoint<ChatResponse>::json(HTTPMethod::post, QStringLiteral("/api/chats"), request, {}, {}, bearer,
                                           writeTimeout);
}

APIEndpoint<ChatResponse> detail(const QString& id) {
    return get<ChatResponse>(chatPath(id));
}

APIEndpoint<ChatResponse> update(const QString& id, const ChatUpdateRequest& request, const QString& idempotencyKey) {
    return APIEndpoint<ChatResponse>::json(HTTPMethod::patch, chatPath(id), request, {}, keyed(idempotencyKey), bearer,
                                           writeTimeout);
}

// Named remove because delete is a C++ keyword. It carries no body and no idempotency key.
APIEndpoint<EmptyResponse> remove(const QString& id) {
    return APIEndpoint<EmptyResponse>(HTTPMethod::delete_, chatPath(id), {}, {}, std::nullopt, bearer, writeTimeout);
}

APIEndpoint<ChatMessagePageResponse> messages(const QString& chatID, const std::optional<QString>& cursor, int limit) {
    return get<ChatMessagePageResponse>(chatPath(chatID) + QStringLiteral("/messages"), page(cursor, limit));
}

APIEndpoint<ChatSendMessageResponse> sendMessage(const QString& chatID, const ChatSendMessageRequest& request,
                                                 const QString& idempotencyKey) {
    // Posts to the same path that messages reads with GET; only the method tells the two apart.
    return APIEndpoint<ChatSendMessageResponse>::json(HTTPMethod::post, chatPath(chatID) + QStringLiteral("/messages"),
                                                      request, {}, keyed(idempotencyKey), bearer,
                                                      ChatAPITimeouts::sendMessage);
}

APIEndpoint<ChatMessageResponse> feedback(const QString& chatID, const QString& messageID,
                                          const ChatFeedbackRequest& request, const QString& idempotencyKey) {
    return APIEndpoint<ChatMessageResponse>::json(HTTPMethod::post,
                                                  messagePath(chatID, messageID) + QStringLiteral("/feedback"), request,
                                                  {}, keyed(idempotencyKey), bearer, writeTimeout);
}

APIEndpoint<ChatSpeechConfigResponse> speechConfig() {
    // The one read here with its own timeout, 15, half of writeTimeout.
    return get<ChatSpeechConfigResponse>(QStringLiteral("/api/chats/speech/config"), {}, 15);
}

APIEndpoint<BinaryResponse> messageSpeech(const QString& chatID, const QString& messageID) {
    // A POST without a body: the two ids in the path are the whole input. BinaryResponse is the
    // result type because the reply is raw bytes, not a JSON record.
    return APIEndpoint<BinaryResponse>(HTTPMethod::post, messagePath(chatID, messageID) + QStringLiteral("/speech"), {},
                                       {}, std::nullopt, bearer, ChatAPITimeouts::speech);
}

APIEndpoint<ChatPendingFactPageResponse> pendingFacts(const QString& chatID, const std::optional<QString>& messageID) {
    // Presence alone decides, unlike the cursor in page, which is also tested for emptiness. For
    // chat c1 the path is /api/chats/c1/pending-facts, and with message m1 it is
    // /api/chats/c1/messages/m1/pending-facts.
    const QString base = messageID ? messagePath(chatID, *messageID) : chatPath(chatID);
    return get<ChatPendingFactPageResponse>(base + QStringLiteral("/pending-facts"));
}

APIEndpoint<ChatPendingFactResponse> savePendingFact(const QString& factID, const ChatSavePendingFactRequest& request,
                                                     const QString& idempotencyKey) {
    return APIEndpoint<ChatPendingFactResponse>::json(HTTPMethod::post, factPath(factID, "save"), request, {},
                                                      keyed(idempotencyKey), bearer, writeTimeout);
}

APIEndpoint<ChatPendingFactResponse> discardPendingFact(const QString& factID, const QString& idempotencyKey) {
    // The json builder takes a request object, so ChatEmptyRequest stands in where the path
    // already says everything.
    return APIEndpoint<ChatPendingFactResponse>::json(HTTPMethod::post, factPath(factID, "discard"),
                                                      ChatEmptyRequest{}, {}, keyed(idempotencyKey), bearer,
                                                      writeTimeout);
}

APIEndpoint<ChatForgetMessageResponse> forgetMessage(const QString& chatID, const QString& messageID,
                                                     const QString& idempotencyKey) {
    // Forgetting is a POST to a step below the message rather than a DELETE of it, and it returns
    // a response record, unlike remove.
    return APIEndpoint<ChatForgetMessageResponse>::json(HTTPMethod::post,
                                                        messagePath(chatID, messageID) + QStringLiteral("/forget"),
                                                        ChatEmptyRequest{}, {}, keyed(idempotencyKey), bearer,
                                                        writeTimeout);
}

} // namespace sorvel::api::ChatEndpoints
