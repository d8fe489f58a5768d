/*
 * Declares the chat operations as an abstract interface of coroutines, so that callers need not
 * know how the requests are sent. Lists are read in pages through a limit and an optional cursor.
 * Updating a chat, sending or forgetting a message, giving feedback and settling a pending fact
 * take an idempotency key chosen by the caller, while creating and deleting a chat take none.
 */
#pragma once

#include "ChatRecords.h"

#include <QByteArray>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// The server's chats, as the memory chat and any other caller hold them. Every failure is the
// server client's APIError, passed through unchanged; nothing is retried or cached here.
class ChatBackendAPI {
public:
    // Virtual so that an implementation can be destroyed through a pointer to this interface.
    virtual ~ChatBackendAPI() = default;

    // Strings and requests are taken by value because a coroutine copies such parameters into its
    // frame; a reference could dangle once the task suspends. The limit comes before the cursor
    // here, the reverse of ChatEndpoints::list.
    virtual QCoro::Task<ChatPageResponse> listChats(int limit, std::optional<QString> cursor) const = 0;
    virtual QCoro::Task<ChatResponse> createChat(ChatCreateRequest request) const = 0;
    virtual QCoro::Task<ChatResponse> chatDetail(QString id) const = 0;
    virtual QCoro::Task<ChatResponse> updateChat(QString id, ChatUpdateRequest request,
                                                 QString idempotencyKey) const = 0;
    virtual QCoro::Task<> deleteChat(QString id) const = 0;
    virtual QCoro::Task<ChatMessagePageResponse> listMessages(QString chatID, int limit,
                                                              std::optional<QString> cursor) const = 0;
    // The three arguments share one type, so swapping the content and the key still compiles.
    virtual QCoro::Task<ChatSendMessageResponse> sendMessage(QString chatID, QString content,
                                                             QString idempotencyKey) const = 0;
    virtual QCoro::Task<ChatMessageResponse> giveFeedback(QString chatID, QString messageID,
                                                          std::optional<ChatMessageFeedback> feedback,
                                                          QString idempotencyKey) const = 0;
    // Without a messageID the request covers the chat; with one, ChatEndpoints::pendingFacts
    // builds the path below that message.
    virtual QCoro::Task<ChatPendingFactPageResponse> listPendingFacts(QString chatID,
                                                                      std::optional<QString> messageID) const = 0;
    virtual QCoro::Task<ChatPendingFactResponse> savePendingFact(QString factID, std::optional<QString> editedText,
                                                                 std::optional<QString> targetGraphID,
                                                                 QString idempotencyKey) const = 0;
    virtual QCoro::Task<ChatPendingFactResponse> discardPendingFact(QString factID, QString idempotencyKey) const = 0;
    virtual QCoro::Task<ChatForgetMessageResponse> forgetMessage(QString chatID, QString messageID,
                                                                 QString idempotencyKey) const = 0;
    virtual QCoro::Task<ChatSpeechConfigResponse> speechConfig() const = 0;
    // The body bytes as the server sent them, whatever their type.
    virtual QCoro::Task<QByteArray> messageSpeech(QString chatID, QString messageID) const = 0;
};

} // namespace sorvel::api
