/*
 * Converts share records between C++ structs and the server's JSON. Requests are normalised by
 * their make functions and written by to_json. Responses are read by from_json: values without a
 * fallback go through field, the others through optionalField or the helpers below, which supply a
 * default. Two name tables serve both directions of the enum conversion. Each reader fills a local
 * object and moves it into the caller's as its last step, so a read that throws leaves the
 * caller's object as it was.
 */
#include "ShareRecords.h"

#include "SorvelStorage/JsonCodec.h"

namespace sorvel::api {
namespace {

using sorvel::json::field;
using sorvel::json::optionalField;

// Each enumerator has one row, and lookups scan the rows in both directions. A new enumerator
// needs a row here: without one rawValue returns an empty string for it and its server text reads
// as unknown.
constexpr std::pair<ShareAudience, const char*> audienceNames[] = {
    {ShareAudience::public_, "public"}, {ShareAudience::link, "link"},     {ShareAudience::password, "password"},
    {ShareAudience::email, "email"},    {ShareAudience::sorvel, "sorvel"}, {ShareAudience::unknown, "unknown"}};
// The same rule holds for this table. The names are the server's snake case spelling, so
// accessRequired is matched by "access_required" and not by its C++ name.
constexpr std::pair<IncomingShareStatus, const char*> statusNames[] = {
    {IncomingShareStatus::active, "active"},
    {IncomingShareStatus::revoked, "revoked"},
    {IncomingShareStatus::closed, "closed"},
    {IncomingShareStatus::expired, "expired"},
    {IncomingShareStatus::accessRequired, "access_required"},
    {IncomingShareStatus::limitReached, "limit_reached"},
    {IncomingShareStatus::poolExhausted, "pool_exhausted"},
    {IncomingShareStatus::deleted, "deleted"},
    {IncomingShareStatus::unknown, "unknown"}};

// Folds absent and blank text into one case, so callers need only test the optional: "  Ann "
// gives "Ann" and "   " gives nothing.
std::optional<QString> cleanText(const nlohmann::json& json, const char* key) {
    const std::optional<QString> text = optionalField<QString>(json, key);
    if (!text) return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// For lists the record cannot do without; order and duplicates are kept as sent.
QStringList strings(const nlohmann::json& json, const char* key) {
    QStringList out;
    for (const QString& text : field<std::vector<QString>>(json, key))
        out.append(text);
    return out;
}

// An absent list reads as an empty one, so the two cannot be told apart afterwards.
QStringList optionalStrings(const nlohmann::json& json, const char* key) {
    QStringList out;
    for (const QString& text : optionalField<std::vector<QString>>(json, key).value_or(std::vector<QString>{}))
        out.append(text);
    return out;
}

// Prefers the list and falls back to the single id: with "graph_ids" absent or empty and a graph
// id of "g1" the result is ["g1"]. With neither, it is empty. The caller has to read the graph id
// first and pass it in.
QStringList graphList(const nlohmann::json& json, const std::optional<QString>& graphID) {
    const QStringList listed = optionalStrings(json, "graph_ids");
    if (!listed.isEmpty()) return listed;
    if (graphID) return {*graphID};
    return {};
}

// Separates two cases: no value gives fallback, while a value that matches no name gives unknown.
// For a status read with fallback active, a missing key is active but "paused" is unknown, so a
// state added on the server later is not mistaken for an active share. Matching is exact,
// including case.
template <typename E, size_t N>
E readEnum(const nlohmann::json& json, const char* key, E fallback, E unknown, const std::pair<E, const char*> (&names)[N]) {
    const std::optional<QString> raw = optionalField<QString>(json, key);
    if (!raw) return fallback;
    for (const auto& [value, name] : names)
        if (*raw == QLatin1String(name)) return value;
    return unknown;
}

// Tolerates a value of the wrong type: null, a number or the string "true" counts as absent, which
// lets the caller try another key.
std::optional<bool> booleanAt(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    if (it == json.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

} // namespace

// The empty result is reached only by a value outside the table, such as one cast from an integer.
QString rawValue(ShareAudience audience) {
    for (const auto& [value, name] : audienceNames)
        if (value == audience) return QString::fromLatin1(name);
    return {};
}

QString rawValue(IncomingShareStatus status) {
    for (const auto& [value, name] : statusNames)
        if (value == status) return QString::fromLatin1(name);
    return {};
}

// Here a text that matches no name gives nothing, unlike readEnum, which maps it to unknown. The
// text "unknown" is itself a name and gives ShareAudience::unknown.
std::optional<ShareAudience> shareAudienceFromRawValue(const QString& raw) {
    for (const auto& [value, name] : audienceNames)
        if (raw == QLatin1String(name)) return value;
    return std::nullopt;
}

std::optional<IncomingShareStatus> incomingShareStatusFromRawValue(const QString& raw) {
    for (const auto& [value, name] : statusNames)
        if (raw == QLatin1String(name)) return value;
    return std::nullopt;
}

ShareCreateRequest ShareCreateRequest::make(const QString& graphID, const std::optional<QStringList>& graphIDs,
                                            QString audience, bool allowAsk, bool allowSources,
                                            qint64 guestQuestionsLimit, qint64 purchasedQuestions) {
    ShareCreateRequest request;
    request.graphID = graphID.trimmed();
    // Only an absent list is replaced. A list that is given but empty stays empty, and the ids in
    // a given list are not trimmed. The default uses the trimmed id, so this line must follow the
    // trim.
    request.graphIDs = graphIDs ? *graphIDs : QStringList{request.graphID};
    // Taken as free text; it is not checked against the audience names.
    request.audience = std::move(audience);
    request.allowAsk = allowAsk;
    request.allowSources = allowSources;
    request.guestQuestionsLimit = guestQuestionsLimit;
    request.purchasedQuestions = purchasedQuestions;
    return request;
}

PublicShareAccessRequest PublicShareAccessRequest::make(const std::optional<QString>& password,
                                                        const std::optional<QString>& email) {
    // The password is trimmed like the email, so " abc " is sent as "abc".
    const auto clean = [](const std::optional<QString>& text) -> std::optional<QString> {
        if (!text || text->trimmed().isEmpty()) return std::nullopt;
        return text->trimmed();
    };
    // Filled by position, so the order must match the field order of the struct: password, then
    // email.
    return {clean(password), clean(email)};
}

void to_json(nlohmann::json& json, const ShareCreateRequest& request) {
    // Made an array explicitly, because a default json value is null and an empty id list would
    // then be sent as null instead of [].
    nlohmann::json ids = nlohmann::json::array();
    for (const QString& id : request.graphIDs)
        ids.push_back(id.toStdString());
    // Every inner pair starts with a string, which makes nlohmann build an object rather than an
    // array of arrays.
    json = {{"graph_id", request.graphID.toStdString()},
            {"graph_ids", std::move(ids)},
            {"audience", request.audience.toStdString()},
            {"allow_ask", request.allowAsk},
            {"allow_sources", request.allowSources},
            {"guest_questions_limit", request.guestQuestionsLimit},
            {"purchased_questions", request.purchasedQuestions}};
}

void to_json(nlohmann::json& json, const PublicShareAccessRequest& request) {
    // Starts from an object so that a request with neither value is sent as {} and not as null.
    json = nlohmann::json::object();
    if (request.password) json["password"] = request.password->toStdString();
    if (request.email) json["email"] = request.email->toStdString();
}

// Strict reading: no field has a fallback here, and the audience stays the server's text instead
// of becoming a ShareAudience.
void from_json(const nlohmann::json& json, ShareSummaryResponse& response) {
    ShareSummaryResponse read;
    read.id = field<QString>(json, "id");
    read.slug = field<QString>(json, "slug");
    read.graphID = field<QString>(json, "graph_id");
    read.graphIDs = strings(json, "graph_ids");
    read.graphTitle = field<QString>(json, "graph_title");
    read.audience = field<QString>(json, "audience");
    read.revoked = field<bool>(json, "revoked");
    read.questionCount = field<qint64>(json, "question_count");
    read.guestCount = field<qint64>(json, "guest_count");
    read.guestQuestionsLimit = field<qint64>(json, "guest_questions_limit");
    read.purchasedQuestions = field<qint64>(json, "purchased_questions");
    read.spentQuestions = field<qint64>(json, "spent_questions");
    read.views = field<qint64>(json, "views");
    response = std::move(read);
}

void from_json(const nlohmann::json& json, ShareDetailResponse& response) {
    ShareDetailResponse read;
    read.summary = field<ShareSummaryResponse>(json, "summary");
    read.description = field<QString>(json, "description");
    read.authorName = field<QString>(json, "author_name");
    read.authorAvatarURL = field<QString>(json, "author_avatar_url");
    read.brandColor = field<QString>(json, "brand_color");
    read.suggestedQuestions = strings(json, "suggested_questions");
    read.aiPrompt = field<QString>(json, "ai_prompt");
    read.allowAsk = field<bool>(json, "allow_ask");
    read.allowSources = field<bool>(json, "allow_sources");
    read.brandingNoSorvel = field<bool>(json, "branding_no_sorvel");
    read.whitelistEmails = strings(json, "whitelist_emails");
    response = std::move(read);
}

// Lenient reading: only id, slug and title have no fallback. Two steps depend on earlier ones: the
// graph list needs graphID, and accessRequired needs status.
void from_json(const nlohmann::json& json, IncomingShareSummaryResponse& response) {
    IncomingShareSummaryResponse read;
    read.id = field<QString>(json, "id");
    read.shareID = optionalField<QString>(json, "share_id").value_or(QString());
    read.slug = field<QString>(json, "slug");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.graphIDs = graphList(json, read.graphID);
    read.title = field<QString>(json, "title");
    read.description = cleanText(json, "description");
    read.authorName = cleanText(json, "author_name");
    read.authorAvatarURL = cleanText(json, "author_avatar_url");
    read.brandColor = cleanText(json, "brand_color");
    // Fallback and unknown are the same here, so a missing audience and an unfamiliar one look
    // alike.
    read.audience = readEnum(json, "audience", ShareAudience::unknown, ShareAudience::unknown, audienceNames);
    read.status = readEnum(json, "status", IncomingShareStatus::active, IncomingShareStatus::unknown, statusNames);
    read.openedAt = cleanText(json, "opened_at");
    read.lastAccessedAt = cleanText(json, "last_accessed_at");
    // Asking is allowed when the key is missing; PublicShareViewResponse has the opposite default.
    read.allowAsk = optionalField<bool>(json, "allow_ask").value_or(true);
    read.allowSources = optionalField<bool>(json, "allow_sources").value_or(false);
    // A boolean under "is_revoked" wins, even when false; otherwise "revoked" is tried. With null
    // under the first and true under the second the result is true. The status plays no part, so a
    // status of "revoked" alone leaves this false.
    read.isRevoked = booleanAt(json, "is_revoked").value_or(booleanAt(json, "revoked").value_or(false));
    read.isExpired = optionalField<bool>(json, "is_expired").value_or(false);
    // An explicit flag wins over the status; without one, a status of "access_required" sets it.
    read.accessRequired = optionalField<bool>(json, "access_required")
                              .value_or(read.status == IncomingShareStatus::accessRequired);
    read.expiresAt = cleanText(json, "expires_at");
    response = std::move(read);
}

void from_json(const nlohmann::json& json, IncomingSharesPageResponse& response) {
    IncomingSharesPageResponse read;
    // value_or returns a new list that lives for the whole loop, so its items can be moved out.
    for (IncomingShareSummaryResponse& item :
         optionalField<std::vector<IncomingShareSummaryResponse>>(json, "items").value_or(std::vector<IncomingShareSummaryResponse>{}))
        read.items.append(std::move(item));
    read.nextCursor = optionalField<QString>(json, "next_cursor");
    // Without the flag, a next cursor implies another page. An explicit false wins even when a
    // cursor is present.
    read.hasMore = optionalField<bool>(json, "has_more").value_or(read.nextCursor.has_value());
    response = std::move(read);
}

// Only slug and title have no fallback. Missing permissions and flags read as false, but a missing
// status reads as active, which matters for isAvailable.
void from_json(const nlohmann::json& json, PublicShareViewResponse& response) {
    PublicShareViewResponse read;
    read.slug = field<QString>(json, "slug");
    read.graphID = optionalField<QString>(json, "graph_id");
    read.graphIDs = graphList(json, read.graphID);
    read.title = field<QString>(json, "title");
    read.description = cleanText(json, "description");
    read.authorName = cleanText(json, "author_name");
    read.authorAvatarURL = cleanText(json, "author_avatar_url");
    read.brandColor = cleanText(json, "brand_color");
    read.suggestedQuestions = optionalStrings(json, "suggested_questions");
    read.allowAsk = optionalField<bool>(json, "allow_ask").value_or(false);
    read.allowSources = optionalField<bool>(json, "allow_sources").value_or(false);
    read.audience = readEnum(json, "audience", ShareAudience::unknown, ShareAudience::unknown, audienceNames);
    read.brandingNoSorvel = optionalField<bool>(json, "branding_no_sorvel").value_or(false);
    read.isRevoked = optionalField<bool>(json, "is_revoked").value_or(false);
    read.isExpired = optionalField<bool>(json, "is_expired").value_or(false);
    // Stays empty when not sent, so that an unknown number is not confused with zero questions
    // left.
    read.questionsLeftForGuest = optionalField<qint64>(json, "questions_left_for_guest");
    read.isAuthorizedUser = optionalField<bool>(json, "is_authorized_user").value_or(false);
    read.status = readEnum(json, "status", IncomingShareStatus::active, IncomingShareStatus::unknown, statusNames);
    response = std::move(read);
}

void from_json(const nlohmann::json& json, PublicShareResponse& response) {
    PublicShareResponse read;
    read.view = field<PublicShareViewResponse>(json, "view");
    read.visitType = optionalField<QString>(json, "visit_type");
    response = std::move(read);
}

} // namespace sorvel::api
