/*
 * Turns chat operations into requests through the server client. An operation wraps its arguments
 * in a lambda that makes the endpoint; run calls that lambda inside a task, sends the endpoint and
 * hands back the decoded answer. The tasks own copies of the client and the arguments and do not
 * touch the backend after the call has returned, so it may be destroyed while a request is in
 * flight. Idempotency keys come from the caller and are passed on as given; none is made here.
 */
#include "APIClientChatBackend.h"

#include "ChatEndpoints.h"

namespace sorvel::api {
namespace {

// The endpoint is built inside the task, so a refused id or an unencodable body fails the
// awaited task, before any request; the client and the builder are copied into the frame.
template <typename Build>
auto run(APIClient client, Build build) -> QCoro::Task<typename decltype(build())::ResponseType> {
    // build() runs here, in the coroutine body, so whatever it throws is stored in the task.
    // Calling it in the public method instead would let the exception out of the call itself,
    // before the caller has a task to await. The result type follows from the endpoint that build
    // returns, so a new operation needs no change here.
    auto sending = client.send(build());
    co_return co_await sending;
}

} // namespace

APIClientChatBackend::APIClientChatBackend(APIClient apiClient)
    : m_apiClient(std::move(apiClient)) {}

// The endpoint function takes the cursor before the limit, the reverse of this method;
// listMessages swaps them in the same way.
QCoro::Task<ChatPageResponse> APIClientChatBackend::listChats(int limit, std::optional<QString> cursor) const {
    return run(m_apiClient, [=] { return ChatEndpoints::list(cursor, limit); });
}

QCoro::Task<ChatResponse> APIClientChatBackend::createChat(ChatCreateRequest request) const {
    return run(m_apiClient, [=] { return ChatEndpoints::create(request); });
}

QCoro::Task<ChatResponse> APIClientChatBackend::chatDetail(QString id) const {
    return run(m_apiClient, [=] { return ChatEndpoints::detail(id); });
}

QCoro::Task<ChatResponse> APIClientChatBackend::updateChat(QString id, ChatUpdateRequest request,
                                                           QString idempotencyKey) const {
    return run(m_apiClient, [=] { return ChatEndpoints::update(id, request, idempotencyKey); });
}

// A coroutine of its own, because run yields the endpoint's response type and this method yields
// nothing. The answer is dropped, but a failure still comes out of the co_await.
QCoro::Task<> APIClientChatBackend::deleteChat(QString id) const {
    auto removing = run(m_apiClient, [=] { return ChatEndpoints::remove(id); });
    co_await removing;
}

QCoro::Task<ChatMessagePageResponse> APIClientChatBackend::listMessages(QString chatID, int limit,
                                                                        std::optional<QString> cursor) const {
    return run(m_apiClient, [=] { return ChatEndpoints::messages(chatID, cursor, limit); });
}

// Forwards to the longer form with no context: ("c1", "Hi", "k1") becomes ("c1", "Hi", nullopt,
// "k1"). The nullopt is what selects that overload, so both forms build their request in one
// place.
QCoro::Task<ChatSendMessageResponse> APIClientChatBackend::sendMessage(QString chatID, QString content,
                                                                       QString idempotencyKey) const {
    return sendMessage(std::move(chatID), std::move(content), std::nullopt, std::move(idempotencyKey));
}

QCoro::Task<ChatSendMessageResponse> APIClientChatBackend::sendMessage(QString chatID, QString content,
                                                                       std::optional<QString> context,
                                                                       QString idempotencyKey) const {
    return run(m_apiClient, [=] { return ChatEndpoints::sendMessage(chatID, ChatSendMessageRequest{content, context}, idempotencyKey); });
}

// An absent feedback is a valid argument and is put into the request body as it is, not replaced
// by a default.
QCoro::Task<ChatMessageResponse> APIClientChatBackend::giveFeedback(QString chatID, QString messageID,
                                                                    std::optional<ChatMessageFeedback> feedback,
                                                                    QString idempotencyKey) const {
    return run(m_apiClient, [=] { return ChatEndpoints::feedback(chatID, messageID, ChatFeedbackRequest{feedback}, idempotencyKey); });
}

QCoro::Task<ChatPendingFactPageResponse> APIClientChatBackend::listPendingFacts(QString chatID,
                                                                                std::optional<QString> messageID) const {
    return run(m_apiClient, [=] { return ChatEndpoints::pendingFacts(chatID, messageID); });
}

// The edited text and the target graph are independent: either may be absent, and absence is
// handed on in the request body.
QCoro::Task<ChatPendingFactResponse> APIClientChatBackend::savePendingFact(QString factID,
                                                                           std::optional<QString> editedText,
                                                                           std::optional<QString> targetGraphID,
                                                                           QString idempotencyKey) const {
    return run(m_apiClient, [=] { return ChatEndpoints::savePendingFact(
                                factID, ChatSavePendingFactRequest{editedText, targetGraphID}, idempotencyKey); });
}

QCoro::Task<ChatPendingFactResponse> APIClientChatBackend::discardPendingFact(QString factID,
                                                                              QString idempotencyKey) const {
    return run(m_apiClient, [=] { return ChatEndpoints::discardPendingFact(factID, idempotencyKey); });
}

QCoro::Task<ChatForgetMessageResponse> APIClientChatBackend::forgetMessage(QString chatID, QString messageID,
                                                                           QString idempotencyKey) const {
    return run(m_apiClient, [=] { return ChatEndpoints::forgetMessage(chatID, messageID, idempotencyKey); });
}

QCoro::Task<ChatSpeechConfigResponse> APIClientChatBackend::speechConfig() const {
    return run(m_apiClient, [=] { return ChatEndpoints::speechConfig(); });
}

QCoro::Task<QByteArray> APIClientChatBackend::messageSpeech(QString chatID, QString messageID) const {
    auto speaking = run(m_apiClient, [=] { return ChatEndpoints::messageSpeech(chatID, messageID); });
    // Not const, so that the bytes can be moved out below. The answer skips the decoder factory:
    // APIClient::decode wraps the raw body, and an empty body therefore gives an empty array, not
    // a decoding error.
    BinaryResponse audio = co_await speaking;
    co_return std::move(audio.data);
}

} // namespace sorvel::api
