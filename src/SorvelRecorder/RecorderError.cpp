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
    "diskFull",
};

} // namespace

RecorderError RecorderError::diskFullAfter(double recordedSeconds) {
    RecorderError error(Case::diskFull);
    error.m_recorded = recordedSeconds;
    return error;
}

QString RecorderError::rawValue() const {
    return QString::fromLatin1(kNames[size_t(m_case)]);
}

QString RecorderError::traceText() const {
    QString text = QStringLiteral("RecorderError.") + rawValue();
    if (!m_cause.isEmpty()) text += QStringLiteral(" (") + m_cause + QLatin1Char(')');
    return text;
}

std::optional<RecorderError::Case> RecorderError::fromRawValue(const QString& raw) {
    for (size_t index = 0; index < kNames.size(); ++index) {
        if (raw == QLatin1String(kNames[index])) return Case(index);
    }
    return std::nullopt;
}

QString RecorderError::userText() const {
    switch (m_case) {
    case Case::noAudioSourceSelected:
        return QStringLiteral("Выбери хотя бы один источник звука: микрофон или звук приложения.");
    case Case::selectedApplicationUnavailable:
        return QStringLiteral(
            "Это приложение больше не запущено. Выбери другое или запиши весь звук системы.");
    case Case::permissionDenied:
        return QStringLiteral("Система не дала SORVEL нужные разрешения для записи встречи.");
    case Case::microphonePermissionDenied:
        return QStringLiteral(
            "Система не дала SORVEL доступ к микрофону. Проверь микрофон в настройках звука и "
            "запусти запись снова.");
    case Case::systemAudioPermissionDenied:
        return QStringLiteral(
            "Система не дала SORVEL доступ к системному звуку. Проверь, что звуковой сервер "
            "запущен, и запусти запись снова.");
    case Case::systemAudioPermissionRestartRequired:
        return QStringLiteral("Система выдала SORVEL доступ к записи экрана и системного звука. Полностью "
                              "перезапусти SORVEL и начни запись снова.");
    case Case::unsupportedOS:
        return QStringLiteral("Запись встречи требует более новой версии системы.");
    case Case::noShareableContent:
        return QStringLiteral("Система не вернула доступные источники для системного звука.");
    case Case::writerFailed:
        return QStringLiteral("Не удалось записать локальный аудиофайл.");
    case Case::alreadyRecording:
        return QStringLiteral("Запись встречи уже идёт.");
    case Case::notRecording:
        return QStringLiteral("Нет активной записи, которую можно остановить.");
    case Case::captureFailed:
        return QStringLiteral("Не удалось захватить звук встречи.");
    case Case::captureStopUnconfirmed:
        return QStringLiteral(
            "Остановка записи не подтверждена. Полностью закрой SORVEL, прежде чем начинать новую "
            "запись.");
    case Case::recoveryFailed:
        return QStringLiteral("Не удалось сохранить или восстановить метаданные записи.");
    case Case::diskFull:
        return QStringLiteral("На диске не осталось места.");
    }
    return {};
}

} // namespace sorvel::recorder
