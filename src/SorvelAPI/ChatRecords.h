/*
 * Declares the data exchanged between the chat endpoints and the server's JSON, with the
 * conversions nlohmann calls for it. Request structs have only to_json and response structs only
 * from_json, so each record travels one way. ChatMessageFeedback has both, as it is sent in a
 * feedback request and received in a message. Create and update requests trim their title in a
 * constructor, while the other records are plain aggregates.
 */
#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace sorvel::api {

// The chat family's wire records. Requests leave an absent optional out (the feedback rating is
// written as null instead); responses read all or nothing, with the defaults and lenient words
// each record names. Timestamps stay the server's text.

enum class ChatMessageRole { user, assistant };
// Has no value for "not rated"; that state is an empty optional around it, in the request and in
// the message alike.
enum class ChatMessageFeedback { up, down };
// pending comes first and is also the fallback for unknown words, so a zero-initialised status
// means pending as well.
enum class ChatPendingFactStatus { pending, saved, discarded };

// The inverse of the strict parsers below: chatMessageRole(rawValue(role)) gives the role back for
// both enumerators.
QString rawValue(ChatMessageRole role);
QString rawValue(ChatMessageFeedback feedback);
QString rawValue(ChatPendingFactStatus status);
// Strict: nothing for a word outside the enumeration.
std::optional<ChatMessageRole> chatMessageRole(const QString& raw);
std::optional<ChatMessageFeedback> chatMessageFeedback(const QString& raw);
std::optional<ChatPendingFactStatus> chatPendingFactStatus(const QString& raw);

// The JSON readings: role and status are lenient (any other word is assistant / pending), a
// feedback read on its own accepts only its two words; a value that is no text fails.
void from_json(const nlohmann::json& json, ChatMessageRole& role);
void from_json(const nlohmann::json& json, ChatMessageFeedback& feedback);
// Role and status have no such writer, as no request here carries them. Assigning one of them to a
// json would take nlohmann's default for enums and write a number.
void to_json(nlohmann::json& json, ChatMessageFeedback feedback);
void from_json(const nlohmann::json& json, ChatPendingFactStatus& status);

// A title is trimmed, and a blank one becomes absent.
struct ChatCreateRequest {
    std::optional<QString> title;
    std::optional<std::vector<QString>> graphIDs;

    // Having a constructor makes this a non-aggregate, so creation cannot bypass the trimming. All
    // arguments have defaults: ChatCreateRequest{} is the request without title or graphs.
    ChatCreateRequest(std::optional<QString> title = std::nullopt,
                      std::optional<std::vector<QString>> graphIDs = std::nullopt);
    // Compares the title after trimming: requests made with " Trip " and "Trip" are equal, and so
    // are those made with "  " and with no title.
    friend bool operator==(const ChatCreateRequest&, const ChatCreateRequest&) = default;
};
void to_json(nlohmann::json& json, const ChatCreateRequest& request);

// Each optional separates "not mentioned" from a value. Since a blank title becomes absent,
// passing one to the constructor does not ask for a blank title; it asks for no title change.
struct ChatUpdateRequest {
    std::optional<QString> title;
    std::optional<std::vector<QString>> graphIDs;
    // Three states: absent leaves the key out, while true and false are both explicit values.
    std::optional<bool> isArchived;

    ChatUpdateRequest(std::optional<QString> title = std::nullopt,
                      std::optional<std::vector<QString>> graphIDs = std::nullopt,
                      std::optional<bool> isArchived = std::nullopt);
    friend bool operator==(const ChatUpdateRequest&, const ChatUpdateRequest&) = default;
};
void to_json(nlohmann::json& json, const ChatUpdateRequest& request);

// Unlike the titles above, content and context are not trimmed or checked; they go out as the
// caller set them.
struct ChatSendMessageRequest {
    QString content;
    std::optional<QString> context;

    friend bool operator==(const ChatSendMessageRequest&, const ChatSendMessageRequest&) = default;
};
void to_json(nlohmann::json& json, const ChatSendMessageRequest& request);

// Written {"feedback": null} without a rating.
struct ChatFeedbackRequest {
    std::optional<ChatMessageFeedback> feedback;

    friend bool operator==(const ChatFeedbackRequest&, const ChatFeedbackRequest&) = default;
};
void to_json(nlohmann::json& json, const ChatFeedbackRequest& request);

struct ChatSavePendingFactRequest {
    // Not trimmed either: a blank text is still a present one, and only an unset optional leaves
    // "edited_text" out.
    std::optional<QString> editedText;
    std::optional<QString> targetGraphID;

    friend bool operator==(const ChatSavePendingFactRequest&, const ChatSavePendingFactRequest&) = default;
};
void to_json(nlohmann::json& json, const ChatSavePendingFactRequest& request);

// {}
struct ChatEmptyRequest {};
// The struct has no members, but nlohmann could not convert it without this overload.
void to_json(nlohmann::json& json, const ChatEmptyRequest& request);

// The entry type of the chat list. It has messageCount, which ChatResponse lacks, and lacks
// createdAt and updatedAt, which ChatResponse has, so neither can be built fully from the other.
struct ChatSummaryResponse {
    QString id;
    QString title;
    std::optional<QString> lastMessageAt;
    // Zero shows only in an object not yet read; the reader requires "message_count".
    int messageCount = 0;
    std::vector<QString> graphIDs;
    bool isArchived = false;

    friend bool operator==(const ChatSummaryResponse&, const ChatSummaryResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatSummaryResponse& chat);

struct ChatResponse {
    QString id;
    QString title;
    std::vector<QString> graphIDs;
    bool isArchived = false;
    std::optional<QString> lastMessageAt;
    QString createdAt;
    QString updatedAt;

    friend bool operator==(const ChatResponse&, const ChatResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatResponse& chat);

struct ChatPageResponse {
    std::vector<ChatSummaryResponse> items;
    // Has the type ChatEndpoints::list takes as its cursor, so it can be handed on unchanged.
    // Empty when the answer has no "next_cursor".
    std::optional<QString> nextCursor;

    friend bool operator==(const ChatPageResponse&, const ChatPageResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatPageResponse& page);

struct ChatMessageSourceResponse {
    QString episodeID;
    QString graphID;
    QString episodeTitle;
    QString graphTitle;
    QString quote;

    friend bool operator==(const ChatMessageSourceResponse&, const ChatMessageSourceResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatMessageSourceResponse& source);

// Sources default to none, feedback to no rating (any word but "up"/"down" too), the token
// count to 0, model and error to the empty text; "ts" is required.
struct ChatMessageResponse {
    QString id;
    QString chatID;
    // Does not outlast a read, since "role" is required. It agrees with the fallback for unknown
    // words.
    ChatMessageRole role = ChatMessageRole::assistant;
    QString content;
    std::vector<ChatMessageSourceResponse> sources;
    std::optional<ChatMessageFeedback> feedback;
    int tokenCount = 0;
    QString model;
    QString errorMessage;
    QString timestamp;

    friend bool operator==(const ChatMessageResponse&, const ChatMessageResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatMessageResponse& message);

struct ChatMessagePageResponse {
    std::vector<ChatMessageResponse> items;
    // Fits the cursor parameter of ChatEndpoints::messages in the same way as the chat page's.
    std::optional<QString> nextCursor;

    friend bool operator==(const ChatMessagePageResponse&, const ChatMessagePageResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatMessagePageResponse& page);

struct ChatPendingFactResponse {
    QString id;
    QString chatID;
    QString messageID;
    int index = 0;
    QString text;
    double confidence = 0;
    ChatPendingFactStatus status = ChatPendingFactStatus::pending;
    // This and the four optionals below may each be missing without failing the fact, whatever its
    // status; nothing ties decidedAt, for example, to a saved or discarded fact.
    std::optional<QString> suggestedGraphID;
    std::optional<QString> targetGraphID;
    std::optional<QString> episodeID;
    std::optional<QString> createdAt;
    std::optional<QString> decidedAt;

    friend bool operator==(const ChatPendingFactResponse&, const ChatPendingFactResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatPendingFactResponse& fact);

// Has no cursor, unlike the chat and message pages, so items is all that an answer can give.
struct ChatPendingFactPageResponse {
    std::vector<ChatPendingFactResponse> items;

    friend bool operator==(const ChatPendingFactPageResponse&, const ChatPendingFactPageResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatPendingFactPageResponse& page);

struct ChatTaskCandidateResponse {
    QString id;
    std::optional<QString> graphID;
    QString sourceType;
    std::optional<QString> sourceID;
    QString title;
    std::optional<QString> description;
    std::optional<QString> assignee;
    // Kept as text and not parsed, so an unfamiliar date format cannot fail the read.
    std::optional<QString> dueAt;
    double confidence = 0;
    QString status;

    friend bool operator==(const ChatTaskCandidateResponse&, const ChatTaskCandidateResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatTaskCandidateResponse& task);

struct ChatSendMessageResponse {
    ChatMessageResponse userMessage;
    ChatMessageResponse assistantMessage;
    std::vector<ChatMessageSourceResponse> sources;
    // The full ChatResponse and not the list's summary, so it brings no message count with it.
    ChatResponse chat;
    std::vector<ChatPendingFactResponse> pendingFacts;
    std::vector<ChatTaskCandidateResponse> taskCandidates;

    friend bool operator==(const ChatSendMessageResponse&, const ChatSendMessageResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatSendMessageResponse& answer);

struct ChatForgetMessageResponse {
    int deletedEpisodes = 0;
    int discardedPending = 0;

    friend bool operator==(const ChatForgetMessageResponse&, const ChatForgetMessageResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatForgetMessageResponse& counts);

struct ChatSpeechConfigResponse {
    bool enabled = false;
    QString voiceID;
    QString modelID;
    int maxChars = 0;

    friend bool operator==(const ChatSpeechConfigResponse&, const ChatSpeechConfigResponse&) = default;
};
void from_json(const nlohmann::json& json, ChatSpeechConfigResponse& config);

} // namespace sorvel::api
