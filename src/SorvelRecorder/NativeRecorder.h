#pragma once

#include "RecordingAudioSources.h"
#include "RecordingSessionMetadata.h"

#include <QCoro/QCoroTask>
#include <stop_token>

namespace sorvel::recorder {

// What the rest of the application needs of a recorder. Every operation but currentState
// throws a RecorderError; a stop request before anything happened ends start, pause and resume
// with RecorderCancelled.
class NativeRecorder {
public:
    virtual ~NativeRecorder() = default;

    virtual QCoro::Task<RecordingSessionMetadata> start(RecordingAudioSources sources,
                                                        std::stop_token stop = {}) = 0;
    virtual QCoro::Task<RecordingSessionMetadata> pause(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<RecordingSessionMetadata> resume(std::stop_token stop = {}) = 0;
    virtual QCoro::Task<RecordingSessionMetadata> stop() = 0;
    [[nodiscard]] virtual RecordingSessionState currentState() const = 0;
};

} // namespace sorvel::recorder
