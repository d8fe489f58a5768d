#pragma once

#include "APIEndpoint.h"
#include "APIResponses.h"
#include "ChatRecords.h"

#include <optional>

namespace sorvel::api {

namespace ChatAPITimeouts {
inline constexpr double sendMessage = 600;
inline constexpr double speech = 120;
} // namespace ChatAPITimeouts

// The chat family's requests under "/api/chats", bearer with one refresh after a 401. Ids go in
// as one percent-encoded path segment each; an empty, ".", ".." or control-character id fails
// with APIError::transport before anything is sent. Bodies fail to encode before sending too.
namespace ChatEndpoints {

APIEndpoint<ChatPageResponse> list(const std::optional<QString>& cursor, int limit);
APIEndpoint<ChatResponse> create(const ChatCreateRequest& request);
APIEndpoint<ChatResponse> detail(const QString& id);
APIEndpoint<ChatResponse> update(const QString& id, const ChatUpdateRequest& request, const QString& idempotencyKey);
APIEndpoint<EmptyResponse> remove(const QString& id);
APIEndpoint<ChatMessagePageResponse> messages(const QString& chatID, const std::optional<QString>& cursor, int limit);
APIEndpoint<ChatSendMessageResponse> sendMessage(const QString& chatID, const ChatSendMessageRequest& request,
                                                 const QString& idempotencyKey);
APIEndpoint<ChatMessageResponse> feedback(const QString& chatID, const QString& messageID,
                                          const ChatFeedbackRequest& request, const QString& idempotencyKey);
APIEndpoint<ChatSpeechConfigResponse> speechConfig();
APIEndpoint<BinaryResponse> messageSpeech(const QString& chatID, const QString& messageID);
// The message's facts with a message id, the whole chat's without.
APIEndpoint<ChatPendingFactPageResponse> pendingFacts(const QString& chatID, const std::optional<QString>& messageID);
APIEndpoint<ChatPendingFactResponse> savePendingFact(const QString& factID, const ChatSavePendingFactRequest& request,
                                                     const QString& idempotencyKey);
APIEndpoint<ChatPendingFactResponse> discardPendingFact(const QString& factID, const QString& idempotencyKey);
APIEndpoint<ChatForgetMessageResponse> forgetMessage(const QString& chatID, const QString& messageID,
                                                     const QString& idempotencyKey);

} // namespace ChatEndpoints
} // namespace sorvel::api
