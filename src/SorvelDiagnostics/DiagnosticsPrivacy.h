#pragma once

#include "DiagnosticsLogLevel.h"
#include "DiagnosticsPrivacyError.h"

#include <QString>
#include <optional>

namespace sorvel::diagnostics {

// A range of UTF-16 positions in a text.
struct TextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// Whether a text, a metadata key or value may leave the computer: no credential, no local path,
// no recorded content. Refuses; never rewrites. Pure: any thread.
namespace DiagnosticsPrivacy {

// The secret-key prefix of a widely used AI service, shared with the redaction's pattern.
inline constexpr const char* aiSecretKeyPrefix = "sk-";

// Throws DiagnosticsPrivacyError::unsafeFieldValue(field) when the text is unsafe.
void validatePublicField(const QString& text, const QString& field);
// The same test, refusing with unsafeMetadataValue(field).
void validatePublicText(const QString& text, const QString& field);
// The map unchanged when every key and value is public-safe; throws at the first refused entry.
const DiagnosticsMetadata& publicMetadata(const DiagnosticsMetadata& metadata);
bool isPublicSafeKey(const QString& key);
// The private-data test of a text (markers, then a local path).
bool isPrivate(const QString& text);
// The first local path at or after the start; API routes are skipped.
std::optional<TextRange> firstLocalPathRange(const QString& text,
                                             std::optional<qsizetype> from = std::nullopt);
// Whether one match of the path pattern is a route of the product's server.
bool isAPIRoute(const QString& match);

} // namespace DiagnosticsPrivacy
} // namespace sorvel::diagnostics
