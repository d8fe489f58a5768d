#pragma once

#include "BatchSessionEvent.h"

#include <QByteArray>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace sorvel::whisper {

// The worker's one event writer: whole lines, one at a time, from any thread.
class BatchSessionOutput {
public:
    // Receives the bytes of one line, line feed included; always called under the writer's lock.
    using Sink = std::function<void(const QByteArray&)>;

    explicit BatchSessionOutput(Sink write)
        : m_write(std::move(write)) {}

    void write(const BatchSessionEvent& event);
    // From now on decoding progress of this request is written.
    void beginProgress(const QUuid& requestID);
    void emitProgress(double fraction, const QUuid& requestID);
    // Ends the request's progress and writes its last events, in one hold of the lock.
    void closeProgress(const QUuid& requestID, const std::vector<BatchSessionEvent>& events);

    // Non-finite values give 0; others are clamped to [0, 1].
    static double clampedProgress(double fraction);

private:
    void writeLocked(const BatchSessionEvent& event);

    std::mutex m_lock;
    Sink m_write;
    std::optional<QUuid> m_progressRequestID;
};

} // namespace sorvel::whisper
