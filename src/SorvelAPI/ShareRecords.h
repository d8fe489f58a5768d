/*
 * Holds the request and response values of the share endpoints, with the functions that map them
 * to JSON and to the server's enum names. Callers build requests through the make functions, which
 * normalise the input, and to_json writes them. from_json fills the responses, where an optional
 * field marks a value the server may leave out. The converters sit in the same namespace as the
 * structs because nlohmann finds them by argument-dependent lookup.
 */
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace sorvel::api {

// Who may open a shared graph set; a string that is no raw value reads as unknown.
enum class ShareAudience { public_, link, password, email, sorvel, unknown };
// State of a share as the server reports it. A text that is no raw value reads as unknown, and a
// missing one as active. A new value also needs a row in the name table behind rawValue.
enum class IncomingShareStatus { active, revoked, closed, expired, accessRequired, limitReached, poolExhausted, deleted, unknown };

// The server's spelling of the value, for example "public" for public_.
QString rawValue(ShareAudience audience);
QString rawValue(IncomingShareStatus status);
// Exact, case-sensitive match; nothing for a text that is no raw value, where reading a response
// would give unknown.
std::optional<ShareAudience> shareAudienceFromRawValue(const QString& raw);
std::optional<IncomingShareStatus> incomingShareStatusFromRawValue(const QString& raw);

// Body of the request that creates a share. Filling it by hand skips the trimming and the default
// list that make provides.
struct ShareCreateRequest {
    QString graphID;
    QStringList graphIDs;
    // A raw audience text such as "link", not the enum; it is sent unchanged.
    QString audience;
    bool allowAsk = false;
    bool allowSources = false;
    qint64 guestQuestionsLimit = 0;
    qint64 purchasedQuestions = 0;

    // The graph id trimmed; without a list, the list is that one id.
    static ShareCreateRequest make(const QString& graphID, const std::optional<QStringList>& graphIDs,
                                   QString audience, bool allowAsk, bool allowSources, qint64 guestQuestionsLimit,
                                   qint64 purchasedQuestions);
    friend bool operator==(const ShareCreateRequest&, const ShareCreateRequest&) = default;
};

// Counters and settings of a share. All fields are read without a fallback, so the defaults here
// serve only objects built in code.
struct ShareSummaryResponse {
    QString id;
    QString slug;
    QString graphID;
    QStringList graphIDs;
    QString graphTitle;
    QString audience;
    bool revoked = false;
    qint64 questionCount = 0;
    qint64 guestCount = 0;
    qint64 guestQuestionsLimit = 0;
    qint64 purchasedQuestions = 0;
    qint64 spentQuestions = 0;
    qint64 views = 0;
    friend bool operator==(const ShareSummaryResponse&, const ShareSummaryResponse&) = default;
};

// The answer to creating a share: the summary plus its presentation and access settings.
struct ShareDetailResponse {
    ShareSummaryResponse summary;
    QString description;
    QString authorName;
    QString authorAvatarURL;
    QString brandColor;
    QStringList suggestedQuestions;
    QString aiPrompt;
    bool allowAsk = false;
    bool allowSources = false;
    bool brandingNoSorvel = false;
    QStringList whitelistEmails;

    // These accessors return references into summary, so they must not outlive this object.
    [[nodiscard]] const QString& id() const { return summary.id; }
    [[nodiscard]] const QString& slug() const { return summary.slug; }
    [[nodiscard]] const QString& graphID() const { return summary.graphID; }
    friend bool operator==(const ShareDetailResponse&, const ShareDetailResponse&) = default;
};

// One entry in the list of shares opened by or sent to the user. The defaults match those
// from_json uses for missing keys.
struct IncomingShareSummaryResponse {
    QString id;
    // Empty when the server sends none, unlike the optional fields, which hold nothing.
    QString shareID;
    QString slug;
    std::optional<QString> graphID;
    // Holds graphID alone when the server sends no list or an empty one; empty when both are
    // missing.
    QStringList graphIDs;
    QString title;
    std::optional<QString> description;
    std::optional<QString> authorName;
    std::optional<QString> authorAvatarURL;
    std::optional<QString> brandColor;
    ShareAudience audience = ShareAudience::unknown;
    IncomingShareStatus status = IncomingShareStatus::active;
    // Times are kept as the server's trimmed text and are not parsed or checked here.
    std::optional<QString> openedAt;
    std::optional<QString> lastAccessedAt;
    bool allowAsk = true;
    bool allowSources = false;
    bool isRevoked = false;
    bool isExpired = false;
    bool accessRequired = false;
    std::optional<QString> expiresAt;
    friend bool operator==(const IncomingShareSummaryResponse&, const IncomingShareSummaryResponse&) = default;
};

// One page of incoming shares. To go on, pass nextCursor to the next request while hasMore is
// true.
struct IncomingSharesPageResponse {
    QList<IncomingShareSummaryResponse> items;
    std::optional<QString> nextCursor;
    // Taken from nextCursor when the server does not send it.
    bool hasMore = false;
    friend bool operator==(const IncomingSharesPageResponse&, const IncomingSharesPageResponse&) = default;
};

// What a visitor gives to open a share. An absent value is left out of the JSON altogether. The
// field order matters, because make fills the struct by position.
struct PublicShareAccessRequest {
    std::optional<QString> password;
    std::optional<QString> email;

    // Each value trimmed; a blank one is left out.
    static PublicShareAccessRequest make(const std::optional<QString>& password, const std::optional<QString>& email);
};

// A public share as its visitor sees it; anything that grants a permission is false unless the
// server sends it.
struct PublicShareViewResponse {
    QString slug;
    std::optional<QString> graphID;
    QStringList graphIDs;
    QString title;
    std::optional<QString> description;
    std::optional<QString> authorName;
    std::optional<QString> authorAvatarURL;
    std::optional<QString> brandColor;
    QStringList suggestedQuestions;
    bool allowAsk = false;
    bool allowSources = false;
    ShareAudience audience = ShareAudience::unknown;
    bool brandingNoSorvel = false;
    bool isRevoked = false;
    bool isExpired = false;
    // Nothing means the server gave no number, which differs from 0.
    std::optional<qint64> questionsLeftForGuest;
    bool isAuthorizedUser = false;
    IncomingShareStatus status = IncomingShareStatus::active;

    // All three must agree, since the flags and the status are read independently: a status of
    // "limit_reached" blocks the share even with both flags false. questionsLeftForGuest is not
    // considered.
    [[nodiscard]] bool isAvailable() const { return !isRevoked && !isExpired && status == IncomingShareStatus::active; }
    friend bool operator==(const PublicShareViewResponse&, const PublicShareViewResponse&) = default;
};

// The view together with the server's raw visit type, which is kept as text.
struct PublicShareResponse {
    PublicShareViewResponse view;
    std::optional<QString> visitType;
    friend bool operator==(const PublicShareResponse&, const PublicShareResponse&) = default;
};

// Requests are only written and responses only read; there is no converter for the other
// direction.
void to_json(nlohmann::json& json, const ShareCreateRequest& request);
void to_json(nlohmann::json& json, const PublicShareAccessRequest& request);
void from_json(const nlohmann::json& json, ShareSummaryResponse& response);
void from_json(const nlohmann::json& json, ShareDetailResponse& response);
void from_json(const nlohmann::json& json, IncomingShareSummaryResponse& response);
void from_json(const nlohmann::json& json, IncomingSharesPageResponse& response);
void from_json(const nlohmann::json& json, PublicShareViewResponse& response);
void from_json(const nlohmann::json& json, PublicShareResponse& response);

} // namespace sorvel::api
