#pragma once

#include <QString>
#include <cstdint>
#include <exception>
#include <optional>

namespace sorvel::recorder::CaptureErrorText {

// The error domain of capture-stream codes (the -38xx table). Linux produces none of them; the
// texts stay so journals read the same wherever they came from.
inline const QString streamErrorDomain = QStringLiteral("SCStreamErrorDomain");
inline const QString statusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");

std::optional<QString> fourCharCode(int64_t code);
QString name(int64_t streamErrorCode);
// One journal line for any error met during capture.
QString describe(const std::exception& error);
QString describe(const std::exception_ptr& error);

} // namespace sorvel::recorder::CaptureErrorText
