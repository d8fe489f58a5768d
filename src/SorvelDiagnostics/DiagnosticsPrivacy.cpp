#include "DiagnosticsPrivacy.h"

#include "DiagnosticsPercentDecoding.h"

#include <QRegularExpression>
#include <array>

namespace sorvel::diagnostics::DiagnosticsPrivacy {
namespace {

const std::array<QLatin1StringView, 6> explicitlySafeMetadataKeys = {
    QLatin1StringView("audio_size_bytes"), QLatin1StringView("transcript_length"),
    QLatin1StringView("transcript_saved"), QLatin1StringView("recording_state"),
    QLatin1StringView("request_bytes"),    QLatin1StringView("response_bytes"),
};

const std::array<QLatin1StringView, 15> unsafeKeyFragments = {
    QLatin1StringView("auth"),    QLatin1StringView("authorization"), QLatin1StringView("bearer"),
    QLatin1StringView("cookie"),  QLatin1StringView("credential"),    QLatin1StringView("password"),
    QLatin1StringView("secret"),  QLatin1StringView("token"),         QLatin1StringView("transcript"),
    QLatin1StringView("audio"),   QLatin1StringView("video"),         QLatin1StringView("recording"),
    QLatin1StringView("api_key"), QLatin1StringView("apikey"),        QLatin1StringView("refresh"),
};

const std::array<QLatin1StringView, 9> unsafeMarkers = {
    QLatin1StringView("authorization:"), QLatin1StringView("bearer "),
    QLatin1StringView("cookie:"),        QLatin1StringView("password="),
    QLatin1StringView("refresh_token"),  QLatin1StringView("access_token"),
    QLatin1StringView("api_key"),        QLatin1StringView(aiSecretKeyPrefix),
    QLatin1StringView("-----begin"),
};

const QRegularExpression& pathPattern() {
    static const QRegularExpression pattern = [] {
        QRegularExpression re(QStringLiteral(R"re((?i)(?:file://|~/|(?<!/)/(?!/))[^\s"'<>|,;\)\]\}]*)re"),
                              QRegularExpression::UseUnicodePropertiesOption);
        re.optimize();
        return re;
    }();
    return pattern;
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

bool hasUnsafeMarker(const QString& text) {
    const QString lower = text.toLower();
    for (const auto marker : unsafeMarkers) {
        if (lower.contains(marker)) return true;
    }
    return false;
}

} // namespace

bool isAPIRoute(const QString& match) {
    QString candidate = match;
    if (candidate.endsWith(QLatin1Char(':'))) candidate.chop(1);
    if (!candidate.startsWith(QLatin1StringView("/api/")) &&
        !candidate.startsWith(QLatin1StringView("/v4/api/")))
        return false;
    const auto decoded = strictPercentDecoded(candidate);
    if (!decoded || decoded->contains(QLatin1StringView("..")) ||
        decoded->contains(QLatin1StringView("//")) || decoded->contains(QLatin1Char('%')))
        return false;
    const QString lower = candidate.toLower();
    if (lower.contains(QLatin1StringView("%2f")) || lower.contains(QLatin1StringView("%5c"))) return false;
    return onlyRouteCharacters(*decoded, false) && onlyRouteCharacters(candidate, true);
}

std::optional<TextRange> firstLocalPathRange(const QString& text, std::optional<qsizetype> from) {
    qsizetype offset = std::max<qsizetype>(0, from.value_or(0));
    while (offset <= text.size()) {
        const QRegularExpressionMatch match = pathPattern().match(text, offset);
        if (!match.hasMatch()) return std::nullopt;
        if (!isAPIRoute(match.captured(0))) return TextRange{match.capturedStart(0), match.capturedLength(0)};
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
    for (const auto safe : explicitlySafeMetadataKeys) {
        if (lower == safe) return true;
    }
    for (const auto fragment : unsafeKeyFragments) {
        if (lower.contains(fragment)) return false;
    }
    return !isPrivate(key);
}

const DiagnosticsMetadata& publicMetadata(const DiagnosticsMetadata& metadata) {
    for (auto it = metadata.cbegin(); it != metadata.cend(); ++it) {
        if (!isPublicSafeKey(it.key())) throw DiagnosticsPrivacyError::unsafeMetadataKey(it.key());
        if (isPrivate(it.value())) throw DiagnosticsPrivacyError::unsafeMetadataValue(it.key());
    }
    return metadata;
}

} // namespace sorvel::diagnostics::DiagnosticsPrivacy
