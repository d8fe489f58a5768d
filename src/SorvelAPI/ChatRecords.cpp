/*
 * Writes chat requests as JSON bodies and reads decoded JSON into chat response structs, through
 * the to_json and from_json overloads nlohmann finds by argument type. A struct reader fills a
 * local and moves it into the target as its last step, so a field that throws leaves the caller's
 * value as it was. Nested records use the same overloads: a send answer reads its messages, facts
 * and tasks with the readers defined here, and one failing element fails the whole answer. The
 * enum readers go through textOf, which turns a value of the wrong type into a DecodingError.
 */
#include "ChatRecords.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;
using sorvel::json::putOptional;

// Shared by both request constructors, so a title is normalised the same way in each. Only the
// outer white space goes: "  My  trip " becomes "My  trip", while "   " becomes nothing and its
// key is later left out of the body.
std::optional<QString> trimmedTitle(const std::optional<QString>& title) {
    if (!title) return std::nullopt;
    QString trimmed = title->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

QString textOf(const nlohmann::json& json) {
    // Checked by hand because nlohmann's get would throw its own type_error, which is no
    // DecodingError. A JSON 7 gives "Expected to decode String but found number instead."; null
    // fails the same way.
    if (!json.is_string())
        throw DecodingError(DecodingError::Kind::typeMismatch, {},
                            QStringLiteral("Expected to decode String but found %1 instead.")
                                .arg(QString::fromUtf8(json.type_name())));
    return QString::fromStdString(json.get<std::string>());
}

} // namespace

QString rawValue(ChatMessageRole role) {
    return role == ChatMessageRole::user ? QStringLiteral("user") : QStringLiteral("assistant");
}

QString rawValue(ChatMessageFeedback feedback) {
    return feedback == ChatMessageFeedback::up ? QStringLiteral("up") : QStringLiteral("down");
}

QString rawValue(ChatPendingFactStatus status) {
    // Pending leaves the switch and shares the final return, so a value cast from outside the
    // enumeration also gives "pending". With no default label a compiler can still warn when a new
    // enumerator has no case.
    switch (status) {
    case ChatPendingFactStatus::saved: return QStringLiteral("saved");
    case ChatPendingFactStatus::discarded: return QStringLiteral("discarded");
    case ChatPendingFactStatus::pending: break;
    }
    return QStringLiteral("pending");
}

// The comparison is exact and case-sensitive: "User" gives nothing. The JSON reader of the role
// does not call this function, since it must not fail on an unknown word.
std::optional<ChatMessageRole> chatMessageRole(const QString& raw) {
    if (raw == QLatin1String("user")) return ChatMessageRole::user;
    if (raw == QLatin1String("assistant")) return ChatMessageRole::assistant;
    return std::nullopt;
}

std::optional<ChatMessageFeedback> chatMessageFeedback(const QString& raw) {
    if (raw == QLatin1String("up")) return ChatMessageFeedback::up;
    if (raw == QLatin1String("down")) return ChatMessageFeedback::down;
    return std::nullopt;
}

// Tells an unknown word apart from "pending", which the JSON reader of the status does not:
// "expired" gives nothing here and pending there.
std::optional<ChatPendingFactStatus> chatPendingFactStatus(const QString& raw) {
    if (raw == QLatin1String("pending")) return ChatPendingFactStatus::pending;
    if (raw == QLatin1String("saved")) return ChatPendingFactStatus::saved;
    if (raw == QLatin1String("discarded")) return ChatPendingFactStatus::discarded;
    return std::nullopt;
}

void from_json(const nlohmann::json& json, ChatMessageRole& role) {
    // "system" therefore reads as assistant, but a number or null still throws in textOf, before
    // role is assigned.
    role = textOf(json) == QLatin1String("user") ? ChatMessageRole::user : ChatMessageRole::assistant;
}

// Reached when a JSON value is decoded directly as ChatMessageFeedback. The message reader goes
// through optionalField<QString> and chatMessageFeedback instead, so this throw cannot fail a
// whole message.
void from_json(const nlohmann::json& json, ChatMessageFeedback& feedback) {
    const QString raw = textOf(json);
    const auto known = chatMessageFeedback(raw);
    if (!known)
        throw DecodingError(DecodingError::Kind::dataCorrupted, {},
                            QStringLiteral("Cannot initialize ChatMessageFeedback from invalid String value %1")
                                .arg(raw));
    feedback = *known;
}

// Without this overload nlohmann would write the enumerator's number, 0 or 1, in place of the
// word. The writer of ChatFeedbackRequest relies on it.
void to_json(nlohmann::json& json, ChatMessageFeedback feedback) {
    json = rawValue(feedback).toStdString();
}

void from_json(const nlohmann::json& json, ChatPendingFactStatus& status) {
    const QString raw = textOf(json);
    if (raw == QLatin1String("saved")) status = ChatPendingFactStatus::saved;
    else if (raw == QLatin1String("discarded")) status = ChatPendingFactStatus::discarded;
    else status = ChatPendingFactStatus::pending;
}

// Inside the initialisers title and graphIDs name the parameters, not the members. Trimming
// happens only on construction: title is a public field, and a later assignment to it is written
// as it stands.
ChatCreateRequest::ChatCreateRequest(std::optional<QString> title, std::optional<std::vector<QString>> graphIDs)
    : title(trimmedTitle(title))
    , graphIDs(std::move(graphIDs)) {}

void to_json(nlohmann::json& json, const ChatCreateRequest& request) {
    // Matters when both fields are absent: the body is then {} and not null, which is what an
    // untouched json value would dump as.
    json = nlohmann::json::object();
    putOptional(json, "title", request.title);
    putOptional(json, "graph_ids", request.graphIDs);
}

ChatUpdateRequest::ChatUpdateRequest(std::optional<QString> title, std::optional<std::vector<QString>> graphIDs,
                                     std::optional<bool> isArchived)
    : title(trimmedTitle(title))
    , graphIDs(std::move(graphIDs))
    , isArchived(isArchived) {}

// A request with only isArchived set to true is written {"is_archived": true} and says nothing
// about title or graphs. A blank title passed to the constructor has become absent by now and is
// left out too.
void to_json(nlohmann::json& json, const ChatUpdateRequest& request) {
    json = nlohmann::json::object();
    putOptional(json, "title", request.title);
    putOptional(json, "graph_ids", request.graphIDs);
    putOptional(json, "is_archived", request.isArchived);
}

void to_json(nlohmann::json& json, const ChatSendMessageRequest& request) {
    // The double braces make an object with one pair. Content is written untrimmed and even when
    // empty; only context can be left out.
    json = nlohmann::json{{"content", request.content}};
    putOptional(json, "context", request.context);
}

void to_json(nlohmann::json& json, const ChatFeedbackRequest& request) {
    json = nlohmann::json::object();
    // The key is present in both cases: {"feedback": "up"} with a rating, {"feedback": null}
    // without. putOptional would drop the key, and the body could no longer say that there is no
    // rating.
    if (request.feedback) json["feedback"] = *request.feedback;
    else json["feedback"] = nullptr;
}

void to_json(nlohmann::json& json, const ChatSavePendingFactRequest& request) {
    json = nlohmann::json::object();
    putOptional(json, "edited_text", request.editedText);
    putOptional(json, "target_graph_id", request.targetGraphID);
}

void to_json(nlohmann::json& json, const ChatEmptyRequest&) {
    json = nlohmann::json::object();
}

void from_json(const nlohmann::json& json, ChatSummaryResponse& chat) {
    ChatSummaryResponse read;
    read.id = field<QString>(json, "id");
    read.title = field<QString>(json, "title");
    read.lastMessageAt = optionalField<QString>(json, "last_message_at");
    read.messageCount = field<int>(json, "message_count");
    // An empty list is a valid value here, but a missing key fails the read.
    read.graphIDs = field<std::vector<QString>>(json, "graph_ids");
    read.isArchived = field<bool>(json, "is_archived");
    chat = std::move(read);
}

void from_json(const nlohmann::json& json, ChatResponse& chat) {
    ChatResponse read;
    read.id = field<QString>(json, "id");
    read.title = field<QString>(json, "title");
    read.graphIDs = field<std::vector<QString>>(json, "graph_ids");
    read.isArchived = field<bool>(json, "is_archived");
    read.lastMessageAt = optionalField<QString>(json, "last_message_at");
    read.createdAt = field<QString>(json, "created_at");
    read.updatedAt = field<QString>(json, "updated_at");
    chat = std::move(read);
}

void from_json(const nlohmann::json& json, ChatPageResponse& page) {
    ChatPageResponse read;
    // Reading the vector calls the summary reader for each element, so one bad summary fails the
    // page; there is no partial list.
    read.items = field<std::vector<ChatSummaryResponse>>(json, "items");
    read.nextCursor = optionalField<QString>(json, "next_cursor");
    page = std::move(read);
}

void from_json(const nlohmann::json& json, ChatMessageSourceResponse& source) {
    ChatMessageSourceResponse read;
    read.episodeID = field<QString>(json, "episode_id");
    read.graphID = field<QString>(json, "graph_id");
    read.episodeTitle = field<QString>(json, "episode_title");
    read.graphTitle = field<QString>(json, "graph_title");
    read.quote = field<QString>(json, "quote");
    source = std::move(read);
}

// A message with only id, chat_id, role, content and ts is complete; every other key has a
// fallback. The leniency of role covers its word, not its absence.
void from_json(const nlohmann::json& json, ChatMessageResponse& message) {
    ChatMessageResponse read;
    read.id = field<QString>(json, "id");
    read.chatID = field<QString>(json, "chat_id");
    read.role = field<ChatMessageRole>(json, "role");
    read.content = field<QString>(json, "content");
    read.sources = optionalField<std::vector<ChatMessageSourceResponse>>(json, "sources").value_or(
        std::vector<ChatMessageSourceResponse>{});
    // A rating word of a newer server reads as no rating rather than failing the message.
    if (const auto raw = optionalField<QString>(json, "feedback")) read.feedback = chatMessageFeedback(*raw);
    // From here on a missing token_count and a sent 0 look the same, and so do a missing
    // error_message and an empty one.
    read.tokenCount = optionalField<int>(json, "token_count").value_or(0);
    read.model = optionalField<QString>(json, "model").value_or(QString());
    read.errorMessage = optionalField<QString>(json, "error_message").value_or(QString());
    read.timestamp = field<QString>(json, "ts");
    message = std::move(read);
}

void from_json(const nlohmann::json& json, ChatMessagePageResponse& page) {
    ChatMessagePageResponse read;
    read.items = field<std::vector<ChatMessageResponse>>(json, "items");
    read.nextCursor = optionalField<QString>(json, "next_cursor");
    page = std::move(read);
}

void from_json(const nlohmann::json& json, ChatPendingFactResponse& fact) {
    ChatPendingFactResponse read;
    read.id = field<QString>(json, "id");
    read.chatID = field<QString>(json, "chat_id");
    read.messageID = field<QString>(json, "message_id");
    // The wire key is the short "idx", not the member's name.
    read.index = field<int>(json, "idx");
    read.text = field<QString>(json, "text");
    read.confidence = field<double>(json, "confidence");
    // The key must be present; only an unknown word is forgiven, so "expired" reads as pending
    // while a missing status fails the fact.
    read.status = field<ChatPendingFactStatus>(json, "status");
    read.suggestedGraphID = optionalField<QString>(json, "suggested_graph_id");
    read.targetGraphID = optionalField<QString>(json, "target_graph_id");
    read.episodeID = optionalField<QString>(json, "episode_id");
    // Optional here, while ChatResponse requires its created_at.
    read.createdAt = optionalField<QString>(json, "created_at");
    read.decidedAt = optionalField<QString>(json, "decided_at");
    fact = std::move(read);
}

void from_json(const nlohmann::json& json, ChatPendingFactPageResponse& page) {
    ChatPendingFactPageResponse read;
    read.items = field<std::vector<ChatPendingFactResponse>>(json, "items");
    page = std::move(read);
}

void from_json(const nlohmann::json& json, ChatTaskCandidateResponse& task) {
    ChatTaskCandidateResponse read;
    read.id = field<QString>(json, "id");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.sourceType = field<QString>(json, "source_type");
    read.sourceID = optionalField<QString>(json, "source_id");
    read.title = field<QString>(json, "title");
    read.description = optionalField<QString>(json, "description");
    read.assignee = optionalField<QString>(json, "assignee");
    read.dueAt = optionalField<QString>(json, "due_at");
    read.confidence = field<double>(json, "confidence");
    // Kept as the server's text with no enumeration behind it, unlike a pending fact's status, so
    // an unknown word survives unchanged.
    read.status = field<QString>(json, "status");
    task = std::move(read);
}

void from_json(const nlohmann::json& json, ChatSendMessageResponse& answer) {
    ChatSendMessageResponse read;
    read.userMessage = field<ChatMessageResponse>(json, "user_message");
    read.assistantMessage = field<ChatMessageResponse>(json, "assistant_message");
    // Required here, while the same key inside a message may be missing. The two lists are read
    // separately and neither compared nor merged.
    read.sources = field<std::vector<ChatMessageSourceResponse>>(json, "sources");
    read.chat = field<ChatResponse>(json, "chat");
    // An answer without facts must still carry "pending_facts": []; leaving the key out fails the
    // whole read. The same holds for the task candidates.
    read.pendingFacts = field<std::vector<ChatPendingFactResponse>>(json, "pending_facts");
    read.taskCandidates = field<std::vector<ChatTaskCandidateResponse>>(json, "task_candidates");
    answer = std::move(read);
}

void from_json(const nlohmann::json& json, ChatForgetMessageResponse& counts) {
    ChatForgetMessageResponse read;
    // A count of zero has to be sent as 0, since a missing key throws and does not fall back to
    // the member's initial value.
    read.deletedEpisodes = field<int>(json, "deleted_episodes");
    read.discardedPending = field<int>(json, "discarded_pending");
    counts = std::move(read);
}

void from_json(const nlohmann::json& json, ChatSpeechConfigResponse& config) {
    ChatSpeechConfigResponse read;
    // All four keys are required whatever this flag says: {"enabled": false} alone fails at
    // voice_id.
    read.enabled = field<bool>(json, "enabled");
    read.voiceID = field<QString>(json, "voice_id");
    read.modelID = field<QString>(json, "model_id");
    read.maxChars = field<int>(json, "max_chars");
    config = std::move(read);
}

} // namespace sorvel::api
