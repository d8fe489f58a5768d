#pragma once

#include <QString>
#include <optional>

namespace sorvel::diagnostics {

// Percent-decoding that fails on a malformed "%xx" or on bytes that are not UTF-8, where
// QByteArray::fromPercentEncoding would pass them through.
std::optional<QString> strictPercentDecoded(const QString& text);

} // namespace sorvel::diagnostics
