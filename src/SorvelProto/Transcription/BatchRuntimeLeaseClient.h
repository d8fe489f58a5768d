#pragma once

#include "SorvelWhisper/WhisperRuntimeLease.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <mutex>
#include <optional>

namespace sorvel::whisper {
class WhisperLocalTranscriber;
}

namespace sorvel::proto {

// The batch lease on the application's one in-process recognizer, which the worker holds while
// it runs so that dictation and live captions do not load a second model.
struct BatchRuntimeLeaseClient {
    std::function<whisper::WhisperRuntimeLease()> reserve;
    // Drops the in-process copy of the model, so the worker's is the only one in memory.
    std::function<QCoro::Task<>(whisper::WhisperRuntimeLease)> unload;
    std::function<void(const whisper::WhisperRuntimeLease&)> release;

    // Over the recognizer, which must outlive the client.
    static BatchRuntimeLeaseClient live(whisper::WhisperLocalTranscriber& transcriber);
};

// The batch lease held while a worker session exists.
class HelperLeaseHolder {
public:
    void hold(whisper::WhisperRuntimeLease lease) {
        const std::lock_guard guard(m_lock);
        m_lease = lease;
    }
    std::optional<whisper::WhisperRuntimeLease> take() {
        const std::lock_guard guard(m_lock);
        return std::exchange(m_lease, std::nullopt);
    }

private:
    std::mutex m_lock;
    std::optional<whisper::WhisperRuntimeLease> m_lease;
};

} // namespace sorvel::proto
