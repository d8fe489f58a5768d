/*
 * Decides by level and category whether an event may be queued, and strips its local-only
 * metadata.
 */
#include "DiagnosticsUploadFilter.h"

namespace sorvel::diagnostics::DiagnosticsUploadFilter {

bool isUploadableLevel(DiagnosticsLogLevel level) {
    return level == DiagnosticsLogLevel::warning || level == DiagnosticsLogLevel::error;
}

bool shouldUpload(DiagnosticsLogLevel level, const QString& category) {
    // Both "diagnostics.upload.retry" and "diagnostics.uploader" are held back.
    return isUploadableLevel(level) && !category.startsWith(QLatin1StringView(excludedCategoryPrefix));
}

DiagnosticsMetadata uploadable(DiagnosticsMetadata metadata) {
    // Works on the by-value parameter, so the caller's metadata keeps the key.
    metadata.remove(QLatin1StringView(localOnlyKey));
    return metadata;
}

} // namespace sorvel::diagnostics::DiagnosticsUploadFilter
