#pragma once

#include <QMap>
#include <QString>
#include <optional>

namespace sorvel::diagnostics {

enum class DiagnosticsLogLevel { debug, info, warning, error };

// Flat key-value detail of an event; every value is text, numbers in decimal.
using DiagnosticsMetadata = QMap<QString, QString>;

QString rawValue(DiagnosticsLogLevel level);
// Exactly one of the four raw values; anything else gives nothing.
std::optional<DiagnosticsLogLevel> logLevelFromRawValue(const QString& raw);

} // namespace sorvel::diagnostics
