#include "SorvelProto/Transcription/BatchTranscriptionRuntimeFailure.h"

#include "SorvelWhisper/WhisperError.h"

namespace sorvel::proto {

using whisper::BatchTranscriptionFailureCode;
using whisper::WhisperRuntimeActivity;

bool refusedForOthersWork(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const whisper::WhisperError& refusal) {
        return refusal.kind() == whisper::WhisperError::Case::runtimeBusy;
    } catch (const BatchTranscriptionRuntimeFailure& refusal) {
        return refusal.kind() == BatchTranscriptionRuntimeFailure::Case::runtimeBusy;
    } catch (...) {
    }
    return false;
}

QString BatchTranscriptionRuntimeFailure::errorDescription() const {
    switch (m_case) {
    case Case::runtimeBusy:
        switch (m_activity) {
        case WhisperRuntimeActivity::liveCaptions:
            return QStringLiteral("Сначала останови живые субтитры");
        case WhisperRuntimeActivity::batchTranscription:
            return QStringLiteral("Дождись завершения текущей расшифровки");
        case WhisperRuntimeActivity::inProcess:
            return QStringLiteral("Модель распознавания сейчас занята");
        }
        break;
    case Case::workerFailed:
        switch (m_code) {
        case BatchTranscriptionFailureCode::runtimeUnavailable:
        case BatchTranscriptionFailureCode::modelUnavailable:
            if (m_problem) switch (*m_problem) {
                case whisper::ModelPreparationProblem::mirror:
                    return QStringLiteral("Модель встреч не подготовилась: зеркало моделей не ответило");
                case whisper::ModelPreparationProblem::download:
                    return QStringLiteral("Модель встреч не подготовилась: её файлы не скачались");
                case whisper::ModelPreparationProblem::space:
                    return QStringLiteral("Модель встреч не подготовилась: на диске не хватило места");
                }
            return QStringLiteral("Модель встреч не подготовилась");
        case BatchTranscriptionFailureCode::cancelled:
            return QStringLiteral("Подготовка модели отменена");
        case BatchTranscriptionFailureCode::invalidCommand:
        case BatchTranscriptionFailureCode::unsupportedAudio:
        case BatchTranscriptionFailureCode::transcriptionFailed:
        case BatchTranscriptionFailureCode::chunkLost:
            return QStringLiteral("Компонент распознавания не смог подготовить модель");
        }
        break;
    case Case::notReady:
        return QStringLiteral("Модель встреч ещё не готова");
    case Case::workerUnavailable:
        return QStringLiteral("Компонент локального распознавания не найден. Переустанови SORVEL.");
    case Case::interrupted:
        return QStringLiteral("Подготовка модели оборвалась");
    case Case::protocolViolation:
        return QStringLiteral("Компонент распознавания вернул повреждённый ответ");
    case Case::cancelled:
        return QStringLiteral("Подготовка модели отменена");
    case Case::sessionEnded:
        return QStringLiteral("Модель встреч остановилась, её нужно загрузить заново.");
    }
    return {};
}

QString BatchTranscriptionRuntimeFailure::failureName() const {
    switch (m_case) {
    case Case::runtimeBusy:
        return QStringLiteral("busy_") + whisper::toText(m_activity);
    case Case::workerFailed:
        return QStringLiteral("worker_") + whisper::BatchTranscriptionFailureCodes::rawValue(m_code);
    case Case::notReady:
        return QStringLiteral("not_ready");
    case Case::workerUnavailable:
        return QStringLiteral("worker_unavailable");
    case Case::interrupted:
        return QStringLiteral("interrupted");
    case Case::protocolViolation:
        return QStringLiteral("protocol_violation");
    case Case::cancelled:
        return QStringLiteral("cancelled");
    case Case::sessionEnded:
        return QStringLiteral("session_ended");
    }
    return {};
}

} // namespace sorvel::proto
