/*
 * Forwards the session's calls to the transcriber, reducing its readiness to a yes or no.
 */
#include "WhisperBatchSessionRuntime.h"

namespace sorvel::whisper {

WhisperRuntimePreparationStream WhisperBatchSessionRuntime::preparationEvents() {
    return WhisperRuntimePreparation::events(m_transcriber);
}

QCoro::Task<bool> WhisperBatchSessionRuntime::isReady() {
    auto reading = m_transcriber.readiness();
    const WhisperRuntimeReadiness readiness = co_await reading;
    co_return readiness.state.isReady();
}

// Parameters are taken by value so that the coroutine's frame owns them while it is suspended.
QCoro::Task<TranscriptionResult> WhisperBatchSessionRuntime::transcribe(QString audioFilePath,
                                                                        std::optional<QString> language,
                                                                        std::function<void(double)> progress,
                                                                        std::stop_token stop) {
    // The transcriber takes the language last, and a missing one is passed as a null QString.
    auto transcribing = m_transcriber.transcribe(std::move(audioFilePath), std::move(progress),
                                                 std::move(stop), language.value_or(QString()));
    co_return co_await transcribing;
}

} // namespace sorvel::whisper
