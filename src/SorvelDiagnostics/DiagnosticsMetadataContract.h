#pragma once

#include "DiagnosticsLogLevel.h"

namespace sorvel::diagnostics {

// Completes every event's metadata with the five standard keys "event", "step", "status",
// "duration_ms" and "flow_id", inferring step and status from the dotted category.
namespace DiagnosticsMetadataContract {

// Never removes or changes a key that is present.
DiagnosticsMetadata normalized(const QString& category, DiagnosticsMetadata metadata);
QString inferredStatus(const QString& category);
QString inferredStep(const QString& category);

} // namespace DiagnosticsMetadataContract
} // namespace sorvel::diagnostics
