/*
 * Declares a chat backend that works through an APIClient it holds by value. The operations are
 * const and return a QCoro task; the answer or the exception is obtained by awaiting that task. No
 * chat state is kept between calls, so the caller carries the ids, cursors and idempotency keys
 * from one call to the next.
 */
#pragma once

#include "APIClient.h"
#include "ChatBackendAPI.h"

namespace sorvel::api {

// The chat family over the server client: each operation is one ChatEndpoints request. A plain
// value; copies share the client.
class APIClientChatBackend final : public ChatBackendAPI {
public:
    explicit APIClientChatBackend(APIClient apiClient);

    // Refers to the member, so the reference must not outlive this object; copy the client to keep
    // it longer.
    [[nodiscard]] const APIClient& apiClient() const { return m_apiClient; }

    QCoro::Task<ChatPageResponse> listChats(int limit, std::optional<QString> cursor) const override;
    QCoro::Task<ChatResponse> createChat(ChatCreateRequest request) const override;
    QCoro::Task<ChatResponse> chatDetail(QString id) const override;
    QCoro::Task<ChatResponse> updateChat(QString id, ChatUpdateRequest request, QString idempotencyKey) const override;
    // Yields no value: success is the task finishing without an exception.
    QCoro::Task<> deleteChat(QString id) const override;
    QCoro::Task<ChatMessagePageResponse> listMessages(QString chatID, int limit,
                                                      std::optional<QString> cursor) const override;
    // The third argument here is the idempotency key. A context can only be given through the
    // four-argument form, where the key moves to the last place.
    QCoro::Task<ChatSendMessageResponse> sendMessage(QString chatID, QString content,
                                                     QString idempotencyKey) const override;
    // The memory chat's form: the question with a context about the user's people.
    QCoro::Task<ChatSendMessageResponse> sendMessage(QString chatID, QString content, std::optional<QString> context,
                                                     QString idempotencyKey) const;
    QCoro::Task<ChatMessageResponse> giveFeedback(QString chatID, QString messageID,
                                                  std::optional<ChatMessageFeedback> feedback,
                                                  QString idempotencyKey) const override;
    QCoro::Task<ChatPendingFactPageResponse> listPendingFacts(QString chatID,
                                                              std::optional<QString> messageID) const override;
    QCoro::Task<ChatPendingFactResponse> savePendingFact(QString factID, std::optional<QString> editedText,
                                                         std::optional<QString> targetGraphID,
                                                         QString idempotencyKey) const override;
    QCoro::Task<ChatPendingFactResponse> discardPendingFact(QString factID, QString idempotencyKey) const override;
    QCoro::Task<ChatForgetMessageResponse> forgetMessage(QString chatID, QString messageID,
                                                         QString idempotencyKey) const override;
    QCoro::Task<ChatSpeechConfigResponse> speechConfig() const override;
    // The whole audio body in one array, available once the request has finished; it is not
    // delivered in pieces.
    QCoro::Task<QByteArray> messageSpeech(QString chatID, QString messageID) const override;

private:
    // The operations do not change it; each one gives its task a copy.
    APIClient m_apiClient;
};

} // namespace sorvel::api
