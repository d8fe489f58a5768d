/*
 * Gives stall stages their text form and supervision errors their details and Russian messages.
 * Reading a stage back searches the same table that writes it, so the two directions cannot
 * disagree on a spelling. The two factories here build the errors that carry a detail, and
 * errorDescription picks its message by the error's case, looking at the worker's failure code
 * only for workerFailed.
 */
#include "TranscriptionSupervisionError.h"

namespace sorvel::whisper {

QString toText(TranscriptionStallStage stage) {
    switch (stage) {
    case TranscriptionStallStage::provisioning:
        return QStringLiteral("provisioning");
    case TranscriptionStallStage::preparation:
        return QStringLiteral("preparation");
    case TranscriptionStallStage::firstProgress:
        return QStringLiteral("first_progress");
    case TranscriptionStallStage::decoding:
        return QStringLiteral("decoding");
    case TranscriptionStallStage::finalization:
        return QStringLiteral("finalization");
    }
    // Reached only for a value outside the named stages. With no default label, a compiler can
    // warn when a new stage is left out of the switch.
    return {};
}

// Tries each stage until its text matches exactly: "first_progress" matches on the third try,
// "First_Progress" gives nullopt. A new stage must be added to this list too, or its text will not
// be read back.
std::optional<TranscriptionStallStage> stallStageFromText(const QString& text) {
    for (auto stage : {TranscriptionStallStage::provisioning, TranscriptionStallStage::preparation,
                       TranscriptionStallStage::firstProgress, TranscriptionStallStage::decoding,
                       TranscriptionStallStage::finalization})
        if (toText(stage) == text) return stage;
    return std::nullopt;
}

TranscriptionSupervisionError TranscriptionSupervisionError::stalled(TranscriptionStallStage stage) {
    TranscriptionSupervisionError error(Case::stalled);
    // The constructor sets only the case, so the detail is filled in afterwards; m_code keeps its
    // default, which nothing reads for a stall.
    error.m_stage = stage;
    return error;
}

TranscriptionSupervisionError
TranscriptionSupervisionError::workerFailed(BatchTranscriptionFailureCode code) {
    TranscriptionSupervisionError error(Case::workerFailed);
    error.m_code = code;
    return error;
}

QString TranscriptionSupervisionError::errorDescription() const {
    switch (m_case) {
    case Case::stalled:
        return QStringLiteral("Распознавание перестало отвечать. Запись сохранена — можно повторить разбор.");
    case Case::interrupted:
        return QStringLiteral("Распознавание оборвалось. Запись сохранена — можно повторить разбор.");
    case Case::cancelled:
        return QStringLiteral("Расшифровка отменена.");
    case Case::workerUnavailable:
        return QStringLiteral(
            "Компонент локального распознавания не найден в приложении. Переустанови SORVEL.");
    case Case::protocolViolation:
        return QStringLiteral("Компонент распознавания вернул повреждённый результат. Запись сохранена.");
    case Case::workerFailed:
        switch (m_code) {
        case BatchTranscriptionFailureCode::invalidCommand:
            return QStringLiteral("Не удалось передать запись в локальное распознавание.");
        case BatchTranscriptionFailureCode::unsupportedAudio:
            return QStringLiteral(
                "Этот аудиофайл не удалось открыть — формат не поддерживается или файл недоступен.");
        case BatchTranscriptionFailureCode::runtimeUnavailable:
        case BatchTranscriptionFailureCode::modelUnavailable:
            return QStringLiteral("Модель распознавания не готова. Проверь её в настройках и повтори.");
        // Reads the same as Case::cancelled above, yet the two errors have different kinds and do
        // not compare equal.
        case BatchTranscriptionFailureCode::cancelled:
            return QStringLiteral("Расшифровка отменена.");
        case BatchTranscriptionFailureCode::transcriptionFailed:
            return QStringLiteral("Не удалось расшифровать запись. Запись сохранена — попробуй ещё раз.");
        case BatchTranscriptionFailureCode::chunkLost:
            return QStringLiteral("Часть записи не расшифровалась. Запись сохранена — попробуй ещё раз.");
        }
        // Reached only when no case above names the code; the result is then the empty text below.
        break;
    }
    return {};
}

} // namespace sorvel::whisper
