#include "MeetingRecordingPreview.h"

#include <stdexcept>

namespace sorvel::meetings::MeetingRecordingPreview {

namespace {

// The co_return is never reached but must stay: it makes this a coroutine, so the error travels in
// the returned task and appears when that is awaited. Without it the throw would hit the caller at
// the call itself. T has to be default constructible.
template <typename T>
QCoro::Task<T> refused() {
    throw MeetingRecordingError::unexpected(QStringLiteral("Недоступно в предпросмотре."));
    co_return T{};
}

QCoro::Task<whisper::WhisperRuntimeReadiness> ready() { co_return readyRuntime(); }

} // namespace

// The configuration and the Ready state name the same approved model, so the two halves of the
// answer agree.
whisper::WhisperRuntimeReadiness readyRuntime() {
    return {whisper::WhisperRuntimeConfiguration(whisper::WhisperRuntimeConfiguration::approvedDefaultModel(),
                                                 whisper::WhisperRuntimeConfiguration::defaultModelStorageRootPath(),
                                                 false),
            whisper::WhisperRuntimeState{whisper::WhisperRuntimeState::Ready{
                whisper::WhisperRuntimeConfiguration::approvedDefaultModel()}}};
}

MeetingRecordingFeature feature(MeetingNativeRecorderClient recorder) {
    MeetingBackendClient backend;
    backend.createDraft = [](MeetingDraftRequest) { return refused<MeetingDraftResponse>(); };
    backend.importMeeting = [](MeetingImportRequest) { return refused<MeetingImportResponse>(); };
    backend.reportTranscriptionError = [](MeetingImportID, MeetingTranscriptionErrorRequest) {
        return refused<MeetingDraftResponse>();
    };
    // Designated initialisers have to follow the order in which the feature declares its fields,
    // so reordering them there means reordering them here.
    return MeetingRecordingFeature{
        .recorder = std::move(recorder),
        .applications = recorder::RecordableApplicationsClient::empty(),
        .transcriptAudio = MeetingTranscriptAudioLocator::noop(),
        .transcriber = MeetingLocalTranscriberClient([](QString) { return refused<whisper::TranscriptionResult>(); }),
        .diarizer = MeetingLocalDiarizerClient::unavailable(QStringLiteral("preview")),
        .transcriptionGate = MeetingTranscriptionGateClient([] { return ready(); }),
        .transcriptionRuntime = MeetingTranscriptionRuntimeClient(
            [] { return ready(); },
            []() -> whisper::WhisperRuntimePreparationStream {
                auto channel = std::make_shared<whisper::WhisperRuntimePreparationStream::Channel>();
                // Marked finished before the stream is made: nothing else keeps the channel, so no
                // preparation step could arrive later.
                channel->finished = true;
                return whisper::WhisperRuntimePreparationStream(channel);
            }),
        .backend = backend,
        .files = MeetingRecordingFilesClient(
            [](const recorder::RecordingSessionMetadata& s) -> QString {
                // This closure is a plain function, so its error is thrown at the call, not
                // through a task as in refused(). The two closures after it answer with an empty
                // optional instead.
                throw MeetingRecordingError::recordingFileMissing(s.id.rawValue);
            },
            [](const recorder::RecordingSessionMetadata&) { return std::optional<qint64>(); },
            [](const recorder::RecordingSessionMetadata&) { return std::optional<std::pair<QString, QString>>(); }),
        .vault = MeetingVaultClient::disabled(),
        .now = [] { return QDateTime::currentDateTimeUtc(); },
        .diagnostics = diagnostics::DiagnosticsClient::noop(),
    };
}

} // namespace sorvel::meetings::MeetingRecordingPreview
