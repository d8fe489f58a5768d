#pragma once

#include "CaptureEvent.h"
#include "RecorderError.h"
#include "RecordingAudioSources.h"
#include "RecordingSessionPaths.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace sorvel::recorder {

// The recorder's interface to audio capture. Each operation throws a RecorderError.
class RecorderCaptureCoordinating {
public:
    virtual ~RecorderCaptureCoordinating() = default;

    virtual QCoro::Task<> start(RecordingSessionPaths paths, RecordingAudioSources sources) = 0;
    virtual QCoro::Task<> pause() = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<> stop() = 0;
    virtual void observeFailures(std::function<void(RecorderError)> handler) = 0;
    virtual void observeEvents(std::function<void(const CaptureEvent&)> handler) = 0;
};

} // namespace sorvel::recorder
