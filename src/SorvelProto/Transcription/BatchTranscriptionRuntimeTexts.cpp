// What the settings and the model card say of the meeting model.

#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto {

QString BatchTranscriptionRuntime::statusText() const {
    switch (m_state.kind) {
    case BatchTranscriptionRuntimeState::Case::idle:
        return QStringLiteral("Не подготовлена");
    case BatchTranscriptionRuntimeState::Case::ready:
        return QStringLiteral("Готова");
    case BatchTranscriptionRuntimeState::Case::failed:
        return m_state.failure &&
                       m_state.failure->kind() == BatchTranscriptionRuntimeFailure::Case::sessionEnded
                   ? QStringLiteral("Остановилась")
                   : QStringLiteral("Ошибка");
    case BatchTranscriptionRuntimeState::Case::preparing:
        break;
    }
    switch (m_state.phase.kind) {
    case BatchTranscriptionPreparationPhase::Case::launched:
        return QStringLiteral("Запускаю");
    case BatchTranscriptionPreparationPhase::Case::runtimePreparing:
        return m_preparingCold ? QStringLiteral("Готовлю под этот компьютер")
                               : QStringLiteral("Загружаю на этом компьютере");
    case BatchTranscriptionPreparationPhase::Case::provisioning:
        break;
    }
    const std::optional<double> progress = m_state.phase.progress;
    if (!progress) return QStringLiteral("Скачиваю модель");
    if (*progress < 0.01) return QStringLiteral("Начинаю скачивание");
    // Not a number counts as done.
    const double fraction = std::isnan(*progress) ? 1.0 : std::clamp(*progress, 0.0, 1.0);
    return QStringLiteral("Скачиваю %1%").arg(int(std::trunc(fraction * 100)));
}

std::optional<QString> BatchTranscriptionRuntime::preparationText() const {
    if (m_state.kind != BatchTranscriptionRuntimeState::Case::preparing) return std::nullopt;
    if (m_state.phase.kind == BatchTranscriptionPreparationPhase::Case::provisioning)
        return QStringLiteral("Скачиваю и проверяю локальную модель встреч.");
    if (!m_preparingCold)
        return QStringLiteral("Загружаю модель встреч на этом компьютере. После каждого запуска приложения "
                              "это занимает несколько минут.");
    return QStringLiteral("Готовлю модель встреч под этот компьютер: после установки или обновления это "
                          "может занять до ") +
           minutes(coldPreparationMinutes) + QLatin1Char('.');
}

QString BatchTranscriptionRuntime::minutes(int count) {
    const bool singular = count % 10 == 1 && count % 100 != 11;
    return QString::number(count) + (singular ? QStringLiteral(" минуты") : QStringLiteral(" минут"));
}

} // namespace sorvel::proto
