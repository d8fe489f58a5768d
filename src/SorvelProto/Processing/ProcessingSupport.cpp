#include "ProcessingSupport.h"

#include "Dictation/DictationEngine.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelStorage/SorvelError.h"

#include <cerrno>
#include <memory>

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


QString ProcessingSupport::notSavedMessage(std::exception_ptr error) {
    if (sorvel::isDiskFull(error))
        return QStringLiteral("На диске не осталось места - запись не сохранилась до расшифровки");
    return QStringLiteral("Не удалось сохранить запись до расшифровки: ") + describe(error);
}

QString ProcessingSupport::unsavedMessage(const QString& what, std::exception_ptr error) {
    if (!sorvel::isDiskFull(error)) return what + QStringLiteral(": ") + describe(error);
    Trace::write(Trace::Kind::failure, QStringLiteral("разбор: не сохранилось - ") + sorvel::describe(error));
    return what + QStringLiteral(": на диске не осталось места");
}

QCoro::Task<bool> ProcessingSupport::makeMixIfMissing(QString audio) {
    auto looking = recorder::RecordingRescue::mixIsMissing(audio);
    if (!co_await looking) co_return false;
    Trace::write(Trace::Kind::state,
                 QStringLiteral("разбор: смешанной дорожки нет или она короче дорожек - свожу её заново"));
    std::optional<recorder::RecordingRescue::RemixError> failed;
    try {
        auto making = recorder::RecordingRescue::makeMix(audio);
        co_await making;
    } catch (const recorder::RecordingRescue::RemixError& error) {
        failed = error;
    }
    if (failed) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("разбор: смешанная дорожка не свелась - ") + failed->reason());
        throw *failed;
    }
    Trace::write(Trace::Kind::state, QStringLiteral("разбор: смешанная дорожка сведена из дорожек записи"));
    co_return true;
}

QString ProcessingSupport::transcriptionFailureMessage(std::exception_ptr error) {
    const QString message = DictationEngine::shortMessage(error);
    if (ProcessingFailures::classify(error) != ProcessingFailure::modelUnavailable) return message;
    return message + QStringLiteral(". Запись сохранена - «Расшифровать заново» попробует ещё раз.");
}

namespace {

std::optional<RecordProcessingState> phaseState(const Library& library, int item, ProcessingPhase phase,
                                                double progress, const QDateTime& now) {
    const std::optional<RecordProcessingState> stored = library.processingState(item);
    if (!stored) return std::nullopt;
    RecordProcessingState state;
    state.identity = stored->identity;
    state.attemptID = stored->attemptID;
    state.phase = phase;
    state.progress = progress;
    state.updatedAt = now;
    return state;
}

} // namespace

QCoro::Task<> ProcessingSupport::writePhase(Library& library, int item, QUuid attemptID,
                                            ProcessingPhase phase, double progress, QDateTime now) {
    const std::optional<RecordProcessingState> state = phaseState(library, item, phase, progress, now);
    if (!state) co_return;
    auto writing = library.updateProcessing(*state, item, attemptID);
    co_await writing;
}

void ProcessingSupport::writePhaseNow(Library& library, int item, const QUuid& attemptID,
                                      ProcessingPhase phase, double progress, const QDateTime& now) {
    if (const auto state = phaseState(library, item, phase, progress, now))
        library.updateProcessingNow(*state, item, attemptID);
}

} // namespace sorvel::proto
