/*
 * Builds diarizer clients out of a single function that takes an audio path, a progress callback
 * and a stop token. A live client forwards each call to a shared Pyannote runtime, while an
 * unavailable one fails each call with a fixed reason. Callers use both in the same way.
 */
#include "MeetingLocalDiarizerClient.h"

#include "MeetingDiarizationError.h"
#include "PyannoteMirror.h"

#include <memory>

namespace sorvel::meetings {
namespace {

// Takes the runtime by value, so the coroutine holds a share of it and keeps it alive until the
// diarization ends, even if the client is destroyed first.
QCoro::Task<MeetingDiarizationResult> diarizeWith(std::shared_ptr<PyannoteDiarizerRuntime> runtime,
                                                  QString audioPath,
                                                  MeetingLocalDiarizerClient::Progress progress,
                                                  std::stop_token stop) {
    auto diarizing = runtime->diarize(std::move(audioPath), std::move(progress), std::move(stop));
    co_return co_await std::move(diarizing);
}

QCoro::Task<MeetingDiarizationResult> refuse(QString reason) {
    throw MeetingDiarizationError::unavailable(std::move(reason));
    // Never reached, but the co_return makes this a coroutine, so the error arrives when the task
    // is awaited and not at the call.
    co_return {};
}

} // namespace

MeetingLocalDiarizerClient
MeetingLocalDiarizerClient::live(MeetingDiarizationTuning tuning, std::chrono::milliseconds inferenceTimeout,
                                 std::optional<diagnostics::DiagnosticsClient> diagnostics) {
    PyannoteDiarizerRuntime::Settings settings{std::move(tuning), inferenceTimeout, std::move(diagnostics),
                                               PyannoteMirror::installURL(),
                                               mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))};
    return live(std::move(settings));
}

MeetingLocalDiarizerClient MeetingLocalDiarizerClient::live(PyannoteDiarizerRuntime::Settings settings) {
    // Created once per client and shared by its calls.
    auto runtime = std::make_shared<PyannoteDiarizerRuntime>(std::move(settings));
    // A plain lambda, not a coroutine: it hands its capture over as an argument, so the running
    // task does not depend on the lambda's lifetime.
    return MeetingLocalDiarizerClient([runtime](QString audioPath, Progress progress, std::stop_token stop) {
        return diarizeWith(runtime, std::move(audioPath), std::move(progress), std::move(stop));
    });
}

MeetingLocalDiarizerClient MeetingLocalDiarizerClient::unavailable(QString reason) {
    return MeetingLocalDiarizerClient(
        [reason](QString, Progress, std::stop_token) { return refuse(reason); });
}

} // namespace sorvel::meetings
