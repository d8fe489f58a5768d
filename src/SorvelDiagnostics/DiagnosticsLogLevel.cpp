/*
 * Maps log levels to their text and back, with rawValue() as the one source of the spelling for
 * both directions.
 */
#include "DiagnosticsLogLevel.h"

namespace sorvel::diagnostics {

QString rawValue(DiagnosticsLogLevel level) {
    switch (level) {
    case DiagnosticsLogLevel::debug:
        return QStringLiteral("debug");
    case DiagnosticsLogLevel::info:
        return QStringLiteral("info");
    case DiagnosticsLogLevel::warning:
        return QStringLiteral("warning");
    case DiagnosticsLogLevel::error:
        return QStringLiteral("error");
    }
    return {};
}

std::optional<DiagnosticsLogLevel> logLevelFromRawValue(const QString& raw) {
    // A new level must be added to this list too, or its text will not be read back. The
    // comparison is case-sensitive: "Warning" gives nothing.
    for (auto level : {DiagnosticsLogLevel::debug, DiagnosticsLogLevel::info, DiagnosticsLogLevel::warning,
                       DiagnosticsLogLevel::error}) {
        if (raw == rawValue(level)) return level;
    }
    return std::nullopt;
}

} // namespace sorvel::diagnostics
