/*
 * Wraps a transcriber in a set of functions that hold only a guarded pointer to it, so they can
 * outlive it. Once it is gone, releasing a lease does nothing and the other calls report
 * cancellation.
 */
#include "SampleTranscriber.h"

#include "WhisperError.h"
#include "WhisperLocalTranscriber.h"

#include <QPointer>

namespace sorvel::whisper {
namespace {

QCoro::Task<> prepareGone() {
    throw WhisperError::cancelled();
    // Never reached, but it makes this a coroutine, so the error is stored in the task and
    // surfaces when awaited.
    co_return;
}

QCoro::Task<QString> transcribeGone() {
    throw WhisperError::cancelled();
    co_return {};
}

} // namespace

SampleTranscriber SampleTranscriber::over(WhisperLocalTranscriber& transcriber) {
    const QPointer<WhisperLocalTranscriber> owner(&transcriber);
    SampleTranscriber functions;
    functions.reserveLiveRuntime = [owner] {
        if (!owner) throw WhisperError::cancelled();
        return owner->reserveLiveRuntime();
    };
    functions.releaseLiveRuntime = [owner](const WhisperRuntimeLease& lease) {
        if (owner) owner->releaseLiveRuntime(lease);
    };
    functions.prepare = [owner] { return owner ? owner->prepare() : prepareGone(); };
    functions.transcribe = [owner](std::vector<float> samples, std::stop_token stop) {
        return owner ? owner->transcribe(std::move(samples), std::move(stop)) : transcribeGone();
    };
    return functions;
}

} // namespace sorvel::whisper
