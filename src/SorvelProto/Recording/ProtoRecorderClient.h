#pragma once

#include "SorvelRecorder/CaptureEvent.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelRecorder/RecordingAudioSources.h"
#include "SorvelRecorder/RecordingSessionMetadata.h"
#include "SorvelRecorder/RecordingSessionState.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace sorvel::proto {

// The application's binding to the native recorder, as a record of operations so that another
// recorder can stand in for it. The operations are awaited on the main thread; the handlers may
// be called from any thread.
struct ProtoRecorderClient {
    using Metadata = recorder::RecordingSessionMetadata;
    using FailureHandler = std::function<void(recorder::RecorderError)>;
    using EventHandler = std::function<void(const recorder::CaptureEvent&)>;

    std::function<QCoro::Task<Metadata>(recorder::RecordingAudioSources)> start;
    std::function<QCoro::Task<Metadata>()> pause;
    std::function<QCoro::Task<Metadata>()> resume;
    std::function<QCoro::Task<Metadata>()> stop;
    std::function<QCoro::Task<recorder::RecordingSessionState>()> currentState;
    std::function<QCoro::Task<bool>()> isCapturingAudio;
    std::function<QCoro::Task<>(FailureHandler)> observeFailures;
    std::function<QCoro::Task<>(EventHandler)> observeCaptureEvents;

    // One SessionRecorder over the sessions under root, on a thread of its own: every
    // operation runs there and its answer comes back to the caller's thread.
    static ProtoRecorderClient live(const QString& root);
};

} // namespace sorvel::proto
