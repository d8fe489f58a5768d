#pragma once

#include "SorvelProto/Transcription/TranscriptionRecordingPin.h"

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace sorvel::proto {

// Releases one reservation's pin once, however many copies ask and from whatever thread. A gate
// that goes with its last copy unreleased releases the pin then: a processing path that fails
// before it transcribes never keeps the worker pinned for the rest of the run.
class BatchReservationReleaseGate {
public:
    // The handler drops the pin in the supervisor; it is called once, from the thread that
    // releases (it must be safe from any thread).
    BatchReservationReleaseGate(TranscriptionRecordingPin pin,
                                std::function<void(const TranscriptionRecordingPin&)> handler)
        : m_pin(pin)
        , m_releaseHandler(std::move(handler)) {}
    ~BatchReservationReleaseGate() { release(); }
    BatchReservationReleaseGate(const BatchReservationReleaseGate&) = delete;
    BatchReservationReleaseGate& operator=(const BatchReservationReleaseGate&) = delete;

    void release() {
        if (m_released.exchange(true)) return;
        if (m_releaseHandler) m_releaseHandler(m_pin);
    }
    [[nodiscard]] bool isReleased() const { return m_released; }

private:
    TranscriptionRecordingPin m_pin;
    std::function<void(const TranscriptionRecordingPin&)> m_releaseHandler;
    std::atomic<bool> m_released{false};
};

// A recording's hold on the prepared worker, from its start to its transcription. Copies share
// one gate.
struct BatchTranscriptionReservation {
    TranscriptionRecordingPin pin;
    std::shared_ptr<BatchReservationReleaseGate> releaseGate;

    // Gives the worker back; returns at once, the supervisor drops the pin on the main thread.
    void releaseSoon() const {
        if (releaseGate) releaseGate->release();
    }
};

// How the start of a recording went.
struct BatchRecordingStartOutcome {
    enum class Case { started, failed };

    Case kind = Case::failed;
    // For started: the reservation, or nothing when the model was not ready or it was refused.
    std::optional<BatchTranscriptionReservation> reservation;
};

} // namespace sorvel::proto
