#pragma once

#include <QString>
#include <optional>

namespace sorvel::diagnostics {

// Turns any text into a public-safe one: secrets and local paths masked, one line, cut to a
// length counted in user-perceived characters. Pure: any thread.
namespace DiagnosticsRedaction {

inline constexpr int defaultLimit = 2000;
inline constexpr const char16_t* secretMask = u"<скрыто>";
inline constexpr const char16_t* localPathMask = u"<local-path>";
inline constexpr const char16_t* cutMarker = u"…(обрезано)";

QString redact(const QString& text, int limit = defaultLimit);
// Nothing for nothing, and for a text that redacts to empty.
std::optional<QString> metadataValue(const std::optional<QString>& text, int limit = defaultLimit);
// The text cut to its first limit grapheme clusters with the cut marker, or unchanged.
QString truncated(const QString& text, int limit);

} // namespace DiagnosticsRedaction
} // namespace sorvel::diagnostics
