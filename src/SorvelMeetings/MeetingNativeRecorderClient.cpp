/*
 * Turns a shared native recorder into the replaceable functions of the client. Each lambda holds
 * the recorder and hands a copy of the pointer to a free coroutine, which passes the recorder's
 * result or exception on. The order of calls is not checked here; they reach the recorder as made.
 */
#include "MeetingNativeRecorderClient.h"

namespace sorvel::meetings {
namespace {

using recorder::NativeRecorder;
using recorder::RecordingSessionMetadata;

// The coroutine's frame holds the recorder, so a client dropped mid-call leaves it alive.
QCoro::Task<RecordingSessionMetadata> startOn(std::shared_ptr<NativeRecorder> nativeRecorder,
                                              recorder::RecordingAudioSources sources) {
    auto starting = nativeRecorder->start(std::move(sources));
    co_return co_await std::move(starting);
}

QCoro::Task<RecordingSessionMetadata> pauseOn(std::shared_ptr<NativeRecorder> nativeRecorder) {
    auto pausing = nativeRecorder->pause();
    co_return co_await std::move(pausing);
}

QCoro::Task<RecordingSessionMetadata> resumeOn(std::shared_ptr<NativeRecorder> nativeRecorder) {
    auto resuming = nativeRecorder->resume();
    co_return co_await std::move(resuming);
}

QCoro::Task<RecordingSessionMetadata> stopOn(std::shared_ptr<NativeRecorder> nativeRecorder) {
    auto stopping = nativeRecorder->stop();
    co_return co_await std::move(stopping);
}

// The state is read by a plain call as soon as the coroutine starts; the task only gives it the
// awaitable form that the field asks for.
QCoro::Task<recorder::RecordingSessionState> stateOf(std::shared_ptr<NativeRecorder> nativeRecorder) {
    co_return nativeRecorder->currentState();
}

} // namespace

// The lambdas are no coroutines themselves: a coroutine lambda's captures stay in the lambda
// object, which may be gone after a suspension, while a function's parameters live in the frame.
MeetingNativeRecorderClient::MeetingNativeRecorderClient(std::shared_ptr<NativeRecorder> nativeRecorder)
    : MeetingNativeRecorderClient(
          [nativeRecorder](recorder::RecordingAudioSources sources) {
              return startOn(nativeRecorder, std::move(sources));
          },
          [nativeRecorder] { return pauseOn(nativeRecorder); },
          [nativeRecorder] { return resumeOn(nativeRecorder); },
          [nativeRecorder] { return stopOn(nativeRecorder); },
          [nativeRecorder] { return stateOf(nativeRecorder); }) {}

} // namespace sorvel::meetings
