/*
 * Refuses an unapproved model before the transcriber is asked for its readiness, then awaits that
 * readiness and either returns it or throws what blocks it.
 */
#include "MeetingRecordingTranscriptionGate.h"

namespace sorvel::whisper {

QCoro::Task<WhisperRuntimeReadiness>
MeetingRecordingTranscriptionGate::requireReadyToStartMeetingRecording() const {
    LocalTranscriber* transcriber = m_transcriber;
    const auto& configuration = transcriber->configuration();
    if (!WhisperRuntimeConfiguration::approvedModels().contains(configuration.model))
        throw WhisperError::modelInvalid(configuration.model,
                                         QStringLiteral("Meeting recording requires '") +
                                             WhisperRuntimeConfiguration::approvedDefaultModel() +
                                             QStringLiteral("'."));
    auto reading = transcriber->readiness();
    auto readiness = co_await reading;
    // A readiness that is not ready must carry a blocking error, since it is dereferenced here.
    if (!readiness.isReady()) throw *readiness.blockingError();
    co_return readiness;
}

} // namespace sorvel::whisper
