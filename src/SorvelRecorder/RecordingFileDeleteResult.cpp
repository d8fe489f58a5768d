#include "RecordingFileDeleteResult.h"

#include <array>

namespace sorvel::recorder {
namespace {

constexpr std::array kRawValues = {"success", "file_not_found", "permission_denied", "invalid_path",
                                   "unknown_error"};

} // namespace

QString rawValue(RecordingFileDeleteResult result) {
    return QString::fromLatin1(kRawValues[size_t(result)]);
}

std::optional<RecordingFileDeleteResult> deleteResultFromRawValue(const QString& raw) {
    for (size_t index = 0; index < kRawValues.size(); ++index) {
        if (raw == QLatin1String(kRawValues[index])) return RecordingFileDeleteResult(index);
    }
    return std::nullopt;
}

bool isSuccessful(RecordingFileDeleteResult result) {
    return result == RecordingFileDeleteResult::success || result == RecordingFileDeleteResult::fileNotFound;
}

} // namespace sorvel::recorder
