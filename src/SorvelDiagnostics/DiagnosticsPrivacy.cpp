/*
 * Decides whether a text or a metadata entry is public-safe, and returns false or throws when it
 * is not. A text is private when its lower-cased form holds a credential marker, or when the path
 * scan finds a local path that is not a server route. Keys go through a list of exact exceptions
 * and a list of forbidden fragments before that same test. The word lists and the pattern are
 * built on first use and only read afterwards.
 */
#include "DiagnosticsPrivacy.h"

#include "DiagnosticsPercentDecoding.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>

namespace sorvel::diagnostics::DiagnosticsPrivacy {
namespace {

// Compared whole and before the fragments, since "audio_size_bytes" would otherwise be refused for
// holding "audio".
const std::array<QString, 6>& explicitlySafeMetadataKeys() {
    static const std::array<QString, 6> values = {
        QStringLiteral("audio_size_bytes"), QStringLiteral("transcript_length"),
        QStringLiteral("transcript_saved"), QStringLiteral("recording_state"),
        QStringLiteral("request_bytes"),    QStringLiteral("response_bytes"),
    };
    return values;
}

// Matched anywhere in the lower-cased key, so "auth" refuses "author" too. Entries must be
// lower-case and not empty.
const std::array<QString, 15>& unsafeKeyFragments() {
    static const std::array<QString, 15> values = {
        QStringLiteral("auth"),    QStringLiteral("authorization"), QStringLiteral("bearer"),
        QStringLiteral("cookie"),  QStringLiteral("credential"),    QStringLiteral("password"),
        QStringLiteral("secret"),  QStringLiteral("token"),         QStringLiteral("transcript"),
        QStringLiteral("audio"),   QStringLiteral("video"),         QStringLiteral("recording"),
        QStringLiteral("api_key"), QStringLiteral("apikey"),        QStringLiteral("refresh"),
    };
    return values;
}

// Entries must be lower-case, and each needs a character that mayHoldMarker looks for, or a text
// holding it could skip the search.
const std::array<QString, 9>& unsafeMarkers() {
    static const std::array<QString, 9> values = {
        QStringLiteral("authorization:"), QStringLiteral("bearer "),
        QStringLiteral("cookie:"),        QStringLiteral("password="),
        QStringLiteral("refresh_token"),  QStringLiteral("access_token"),
        QStringLiteral("api_key"),        QString::fromLatin1(aiSecretKeyPrefix),
        QStringLiteral("-----begin"),
    };
    return values;
}

const QRegularExpression& pathPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral(R"re((?i)(?:file://|~/|(?<!/)/(?!/))[^\s"'<>|,;\)\]\}]*)re"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
}

// One pass over the text for a whole list of short needles; Qt 6.4's general substring search is
// slow for the many short texts checked per event.
template <std::size_t N>
bool containsAny(const QString& text, const std::array<QString, N>& needles) {
    const QChar* hay = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        for (const QString& needle : needles) {
            const qsizetype length = needle.size();
            // The length test keeps the comparison inside the text, and front requires a needle
            // that is not empty.
            if (hay[i] != needle.front() || length > size - i) continue;
            if (std::equal(needle.constData(), needle.constData() + length, hay + i)) return true;
        }
    }
    return false;
}

bool onlyRouteCharacters(const QString& text, bool allowPercent) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') ||
                        u == '.' || u == '_' || u == '~' || u == '/' || u == '-' ||
                        (allowPercent && u == '%');
        if (!ok) return false;
    }
    return true;
}

// Every marker holds one of these characters, and lower-casing never makes one.
bool mayHoldMarker(const QString& text) {
    for (const QChar c : text) {
        if (c == QLatin1Char(':') || c == QLatin1Char(' ') || c == QLatin1Char('=') ||
            c == QLatin1Char('_') || c == QLatin1Char('-'))
            return true;
    }
    return false;
}

bool hasUnsafeMarker(const QString& text) {
    if (!mayHoldMarker(text)) return false;
    QString lower = text.toLower();
    // The server client's own word for a request skipped for want of a token names no token.
    lower.remove(QStringLiteral("missing_access_token"));
    return containsAny(lower, unsafeMarkers());
}

} // namespace

bool isAPIRoute(const QString& match) {
    QString candidate = match;
    // The path pattern takes a colon along, so the text "/api/items: timeout" arrives here as
    // "/api/items:".
    if (candidate.endsWith(QLatin1Char(':'))) candidate.chop(1);
    if (!candidate.startsWith(QLatin1StringView("/api/")) &&
        !candidate.startsWith(QLatin1StringView("/v4/api/")))
        return false;
    // Judged in decoded form, so that an escape cannot hide a step upwards: "/api/%2e%2e/x"
    // becomes "/api/../x" and is no route. A percent sign left after decoding points to double
    // encoding, as "%252e" gives "%2e".
    const auto decoded = strictPercentDecoded(candidate);
    if (!decoded || decoded->contains(QLatin1StringView("..")) ||
        decoded->contains(QLatin1StringView("//")) || decoded->contains(QLatin1Char('%')))
        return false;
    // Once decoded, "%2f" looks like an ordinary separator, so it has to be found in the raw form.
    const QString lower = candidate.toLower();
    if (lower.contains(QLatin1StringView("%2f")) || lower.contains(QLatin1StringView("%5c"))) return false;
    // A question mark is no route character, so "/api/items?id=5" is not a route and counts as a
    // local path.
    return onlyRouteCharacters(*decoded, false) && onlyRouteCharacters(candidate, true);
}

std::optional<TextRange> firstLocalPathRange(const QString& text, std::optional<qsizetype> from) {
    // A negative start counts as 0; one past the end finds no slash and gives no range.
    qsizetype offset = std::max<qsizetype>(0, from.value_or(0));
    // Every form of a path holds a slash; most texts have none and skip the scan.
    if (text.indexOf(QLatin1Char('/'), offset) < 0) return std::nullopt;
    while (offset <= text.size()) {
        const QRegularExpressionMatch match = pathPattern().match(text, offset);
        if (!match.hasMatch()) return std::nullopt;
        if (!isAPIRoute(match.captured(0))) return TextRange{match.capturedStart(0), match.capturedLength(0)};
        // In "GET /api/items failed in /tmp/x" the route from 4 to 14 is skipped, and the next
        // round returns start 25, length 6. A match is never empty, so the loop moves on.
        offset = match.capturedEnd(0);
    }
    return std::nullopt;
}

bool isPrivate(const QString& text) {
    if (text.isEmpty()) return false;
    return hasUnsafeMarker(text) || firstLocalPathRange(text).has_value();
}

void validatePublicField(const QString& text, const QString& field) {
    if (isPrivate(text)) throw DiagnosticsPrivacyError::unsafeFieldValue(field);
}

void validatePublicText(const QString& text, const QString& field) {
    if (isPrivate(text)) throw DiagnosticsPrivacyError::unsafeMetadataValue(field);
}

bool isPublicSafeKey(const QString& key) {
    const QString lower = key.toLower();
    for (const QString& safe : explicitlySafeMetadataKeys()) {
        if (lower == safe) return true;
    }
    if (containsAny(lower, unsafeKeyFragments())) return false;
    // The key is passed in its original case because the route test is case-sensitive; the marker
    // test lower-cases for itself.
    return !isPrivate(key);
}

// Returns a reference to the argument, valid only as long as that map lives. A key is tested
// before its value, so a refused value is reported under a key that has already passed.
const DiagnosticsMetadata& publicMetadata(const DiagnosticsMetadata& metadata) {
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!isPublicSafeKey(it.key())) throw DiagnosticsPrivacyError::unsafeMetadataKey(it.key());
        if (isPrivate(it.value())) throw DiagnosticsPrivacyError::unsafeMetadataValue(it.key());
    }
    return metadata;
}

} // namespace sorvel::diagnostics::DiagnosticsPrivacy
