#pragma once

#include "PulseContext.h"

#include <QString>
#include <functional>
#include <optional>

struct pa_operation;
struct pa_stream;

namespace sorvel::platform {

// One record stream of 32-bit float frames, interleaved, on a source or on one sink input's
// monitor. Its handlers run on the loop thread with the loop's lock held; every other call takes
// the lock itself. Destroyed, it is disconnected and no handler runs again.
class PulseRecordStream {
public:
    struct Options {
        QString name;
        uint32_t rate = 48000;
        int channels = 2;
        // The server hands frames over in pieces of about this many (its fragment size); the
        // stream's latency follows from it.
        uint32_t fragmentFrames = 0;
        // Record what one sink input plays (connect to its sink's monitor).
        std::optional<uint32_t> monitorOf;
        // Stay on this source rather than follow a new default.
        bool dontMove = false;
        // Asks the server for its timing with every piece read: libpulse otherwise asks less
        // and less often (every 1.5 s at last), and a latency that changed, as a monitor's does
        // when its sink stops rendering far ahead, is reported stale that long.
        bool freshTiming = false;
    };
    enum class Change { ready, failed, moved, suspended };
    // Frames just read, and how long ago the first of them was captured (when the server knows).
    using Data = std::function<void(const float* samples, int64_t frames, std::optional<double> latency)>;

    // Throws PulseError.
    PulseRecordStream(PulseContext& pulse, Options options);
    ~PulseRecordStream();
    PulseRecordStream(const PulseRecordStream&) = delete;
    PulseRecordStream& operator=(const PulseRecordStream&) = delete;

    void setDataHandler(Data handler);
    void setChangeHandler(std::function<void(Change)> handler);

    // Starts recording the source; changes tell how it went. Throws PulseError.
    void connect(const QString& source);
    // Connects and waits until the stream records or fails; throws PulseError.
    void connectAndWait(const QString& source, PulseContext::Timeout timeout = PulseContext::defaultTimeout);
    void cork(bool corked);
    // Hands over what the server has already sent and the handler not yet had: before a stream
    // is given up, so what arrived of it is kept.
    void readPending();

    [[nodiscard]] bool isConnected() const;
    [[nodiscard]] bool isReady() const;
    [[nodiscard]] bool isSuspended() const;
    // The source it records now.
    [[nodiscard]] QString deviceName() const;

private:
    static void onState(pa_stream* stream, void* self);
    static void onRead(pa_stream* stream, size_t bytes, void* self);
    static void onMoved(pa_stream* stream, void* self);
    static void onSuspended(pa_stream* stream, void* self);
    void tell(Change change);
    void read();
    static void onTiming(pa_stream* stream, int success, void* self);
    [[nodiscard]] bool staleTiming() const;

    PulseContext& m_pulse;
    Options m_options;
    pa_stream* m_stream = nullptr;
    Data m_data;
    std::function<void(Change)> m_changed;
    std::function<void()> m_settled;
    // The timing update asked for and not yet answered.
    pa_operation* m_timing = nullptr;
};

} // namespace sorvel::platform
