#pragma once

#include "SorvelRecorder/NativeRecorder.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace sorvel::meetings {

// The recorder as the meetings recording flow reaches it; every field may be replaced alone.
struct MeetingNativeRecorderClient {
    using Start =
        std::function<QCoro::Task<recorder::RecordingSessionMetadata>(recorder::RecordingAudioSources)>;
    using Transition = std::function<QCoro::Task<recorder::RecordingSessionMetadata>()>;
    using CurrentState = std::function<QCoro::Task<recorder::RecordingSessionState>()>;

    // Each throws the recorder's errors.
    Start start;
    Transition pause;
    Transition resume;
    Transition stop;
    // Never fails.
    CurrentState currentState;

    MeetingNativeRecorderClient(Start start, Transition pause, Transition resume, Transition stop,
                                CurrentState currentState)
        : start(std::move(start))
        , pause(std::move(pause))
        , resume(std::move(resume))
        , stop(std::move(stop))
        , currentState(std::move(currentState)) {}
    // Forwards one to one, keeping the recorder alive while any call runs.
    explicit MeetingNativeRecorderClient(std::shared_ptr<recorder::NativeRecorder> nativeRecorder);
};

} // namespace sorvel::meetings
