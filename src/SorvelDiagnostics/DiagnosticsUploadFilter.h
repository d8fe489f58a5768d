#pragma once

#include "DiagnosticsLogLevel.h"

namespace sorvel::diagnostics {

// What of an event may be queued for upload: warnings and errors only, never the uploader's own
// events, never the keys that stay on this computer.
namespace DiagnosticsUploadFilter {

inline constexpr const char* excludedCategoryPrefix = "diagnostics.upload";
inline constexpr const char* localOnlyKey = "response_body";

bool isUploadableLevel(DiagnosticsLogLevel level);
// A plain prefix test, no dot boundary.
bool shouldUpload(DiagnosticsLogLevel level, const QString& category);
DiagnosticsMetadata uploadable(DiagnosticsMetadata metadata);

} // namespace DiagnosticsUploadFilter
} // namespace sorvel::diagnostics
