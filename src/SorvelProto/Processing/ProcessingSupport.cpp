#include "ProcessingSupport.h"

#include "Dictation/DictationEngine.h"
#include "Library/Library.h"
#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

QString ProcessingSupport::describe(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        return e.userText().isEmpty() ? e.traceText() : e.userText();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("неизвестная ошибка");
    }
}

QString ProcessingSupport::transcriptionFailureMessage(std::exception_ptr error) {
    const QString message = DictationEngine::shortMessage(error);
    if (ProcessingFailures::classify(error) != ProcessingFailure::modelUnavailable) return message;
    return message + QStringLiteral(". Запись сохранена - «Расшифровать заново» попробует ещё раз.");
}

void ProcessingSupport::writePhase(Library& library, int item, const QUuid& attemptID, ProcessingPhase phase,
                                   double progress, const QDateTime& now) {
    const std::optional<RecordProcessingState> stored = library.processingState(item);
    if (!stored) return;
    RecordProcessingState state;
    state.identity = stored->identity;
    state.attemptID = stored->attemptID;
    state.phase = phase;
    state.progress = progress;
    state.updatedAt = now;
    library.updateProcessing(state, item, attemptID);
}

} // namespace sorvel::proto
