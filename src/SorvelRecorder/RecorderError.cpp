#include "RecorderError.h"

#include <array>

namespace sorvel::recorder {
namespace {

constexpr std::array kNames = {
    "noAudioSourceSelected",
    "selectedApplicationUnavailable",
    "permissionDenied",
    "microphonePermissionDenied",
    "systemAudioPermissionDenied",
    "systemAudioPermissionRestartRequired",
    "unsupportedOS",
    "noShareableContent",
    "writerFailed",
    "alreadyRecording",
    "notRecording",
    "captureFailed",
    "captureStopUnconfirmed",
    "recoveryFailed",
};

} // namespace

QString RecorderError::rawValue() const {
    return QString::fromLatin1(kNames[size_t(m_case)]);
}

std::optional<RecorderError::Case> RecorderError::fromRawValue(const QString& raw) {
    for (size_t index = 0; index < kNames.size(); ++index) {
        if (raw == QLatin1String(kNames[index])) return Case(index);
    }
    return std::nullopt;
}

QString RecorderError::userText() const {
    // The remaining cases get their texts with the recorder itself.
    if (m_case == Case::recoveryFailed)
        return QStringLiteral("Не удалось сохранить или восстановить метаданные записи.");
    return {};
}

} // namespace sorvel::recorder
