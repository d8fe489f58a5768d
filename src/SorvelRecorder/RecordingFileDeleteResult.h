#pragma once

#include <QString>
#include <optional>

namespace sorvel::recorder {

// The outcome of deleting one recording file; a file already gone counts as deleted.
enum class RecordingFileDeleteResult { success, fileNotFound, permissionDenied, invalidPath, unknownError };

// "success", "file_not_found", "permission_denied", "invalid_path", "unknown_error".
QString rawValue(RecordingFileDeleteResult result);
std::optional<RecordingFileDeleteResult> deleteResultFromRawValue(const QString& raw);
bool isSuccessful(RecordingFileDeleteResult result);

} // namespace sorvel::recorder
