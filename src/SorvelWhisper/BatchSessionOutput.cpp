/*
 * Writes events as lines to one sink, with a single mutex guarding both the sink and the ID of the
 * request whose progress is open. Progress passes only between beginProgress() and closeProgress()
 * for the same request. The mutex is not recursive, so the sink must not call back into this
 * object.
 */
#include "BatchSessionOutput.h"

#include <algorithm>
#include <cmath>

namespace sorvel::whisper {
namespace {

std::optional<QByteArray> encodedLine(const BatchSessionEvent& event) {
    try {
        return event.encoded() + '\n';
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

void BatchSessionOutput::write(const BatchSessionEvent& event) {
    const std::lock_guard guard(m_lock);
    writeLocked(event);
}

void BatchSessionOutput::beginProgress(const QUuid& requestID) {
    const std::lock_guard guard(m_lock);
    m_progressRequestID = requestID;
}

void BatchSessionOutput::emitProgress(double fraction, const QUuid& requestID) {
    const std::lock_guard guard(m_lock);
    if (m_progressRequestID != requestID) return;
    writeLocked(
        BatchSessionEvent::phase(requestID, {BatchTranscriptionPhase::Decoding{clampedProgress(fraction)}}));
}

void BatchSessionOutput::closeProgress(const QUuid& requestID, const std::vector<BatchSessionEvent>& events) {
    const std::lock_guard guard(m_lock);
    // Closing and the last events share one lock, so a late progress call from another thread
    // cannot land after the terminal event.
    if (m_progressRequestID == requestID) m_progressRequestID.reset();
    for (const auto& event : events)
        writeLocked(event);
}

double BatchSessionOutput::clampedProgress(double fraction) {
    if (!std::isfinite(fraction)) return 0;
    return std::max(std::min(fraction, 1.0), 0.0);
}

void BatchSessionOutput::writeLocked(const BatchSessionEvent& event) {
    auto line = encodedLine(event);
    if (!line) {
        // A terminal that cannot be encoded is replaced by a plain failure, so its request still
        // gets an answer; other events are dropped.
        const auto* terminal = std::get_if<BatchSessionEvent::Terminal>(&event.value);
        if (!terminal) return;
        line = encodedLine(BatchSessionEvent::terminal(
            terminal->requestID,
            BatchTranscriptionTerminal::failure(BatchTranscriptionFailureCode::transcriptionFailed)));
        if (!line) return;
    }
    m_write(*line);
}

} // namespace sorvel::whisper
