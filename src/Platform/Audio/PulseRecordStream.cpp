/*
 * Wraps one libpulse record stream and turns its C callbacks into two C++ handlers, one for
 * samples and one for changes. The constructor creates the stream and registers static callbacks
 * that find the object again through their user pointer; connect then starts it, and the loop
 * thread drives onState and onRead from there. Each piece read goes straight from libpulse's
 * buffer to the data handler, with a delay where the timing is fresh enough. The handlers,
 * m_settled and m_timing are used by callers and by callbacks, so the loop's lock guards them.
 */
#include "PulseRecordStream.h"

#include "PulseError.h"

#include <pulse/error.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>

namespace sorvel::platform {

PulseRecordStream::PulseRecordStream(PulseContext& pulse, Options options)
    : m_pulse(pulse)
    , m_options(std::move(options)) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, m_options.rate, uint8_t(m_options.channels)};
    PulseContext::Lock lock(m_pulse);
    // The null channel map makes libpulse use its default layout for the channel count.
    m_stream = pa_stream_new(m_pulse.context(), m_options.name.toUtf8().constData(), &spec, nullptr);
    if (!m_stream) throw PulseError(pa_context_errno(m_pulse.context()), QStringLiteral("record stream"));
    // The monitored sink input has to be set before the stream connects; libpulse refuses it
    // afterwards.
    if (m_options.monitorOf) pa_stream_set_monitor_stream(m_stream, *m_options.monitorOf);
    pa_stream_set_state_callback(m_stream, &PulseRecordStream::onState, this);
    pa_stream_set_read_callback(m_stream, &PulseRecordStream::onRead, this);
    pa_stream_set_moved_callback(m_stream, &PulseRecordStream::onMoved, this);
    pa_stream_set_suspended_callback(m_stream, &PulseRecordStream::onSuspended, this);
}

PulseRecordStream::~PulseRecordStream() {
    PulseContext::Lock lock(m_pulse);
    // The callbacks carry `this`, so they are removed before the disconnect below, whose state
    // change would otherwise call into an object being destroyed.
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    if (m_timing) {
        // Cancelling keeps onTiming from running later with a dead pointer; the unref then gives
        // back the reference that m_timing held.
        pa_operation_cancel(m_timing);
        pa_operation_unref(m_timing);
    }
    if (pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED) pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
}

void PulseRecordStream::setDataHandler(Data handler) {
    PulseContext::Lock lock(m_pulse);
    m_data = std::move(handler);
}

void PulseRecordStream::setChangeHandler(std::function<void(Change)> handler) {
    PulseContext::Lock lock(m_pulse);
    m_changed = std::move(handler);
}

void PulseRecordStream::connect(const QString& source) {
    pa_buffer_attr attributes{};
    // A value of -1 leaves the choice to the server. Of these fields only maxlength and fragsize
    // matter to a record stream; the others concern playback.
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    // Counted in bytes: 480 frames of 2 channels make 480 * 2 * 4 = 3840. With 0 frames the server
    // picks the size.
    attributes.fragsize =
        m_options.fragmentFrames > 0
            ? uint32_t(m_options.fragmentFrames * uint32_t(m_options.channels) * sizeof(float))
            : uint32_t(-1);
    // Timing updates and interpolation let pa_stream_get_latency in read answer from local
    // estimates, without a round trip for each piece.
    auto flags = PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING;
    if (m_options.dontMove) flags |= PA_STREAM_DONT_MOVE;
    PulseContext::Lock lock(m_pulse);
    // A null name selects the default source. Success here only means the request went out;
    // whether the stream records is reported later through onState.
    if (pa_stream_connect_record(m_stream, source.isEmpty() ? nullptr : source.toUtf8().constData(),
                                 &attributes, pa_stream_flags_t(flags)) < 0)
        throw PulseError(pa_context_errno(m_pulse.context()), QStringLiteral("record stream"));
}

void PulseRecordStream::connectAndWait(const QString& source, PulseContext::Timeout timeout) {
    try {
        m_pulse.await(
            [&](const PulseContext::Requests&, std::function<void()> finished) {
                // Stored before connecting, so the first outcome onState sees finds it and ends
                // the wait.
                m_settled = std::move(finished);
                connect(source);
            },
            timeout, "record stream");
    } catch (...) {
        // After a timeout or a failed connect nobody waits any more. Without this reset, a late
        // state change would go to the abandoned wait instead of the change handler.
        PulseContext::Lock lock(m_pulse);
        m_settled = nullptr;
        throw;
    }
    PulseContext::Lock lock(m_pulse);
    m_settled = nullptr;
    // onState ends the wait for ready, failed and terminated alike, so the state tells here which
    // it was.
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) {
        const int error = pa_context_errno(m_pulse.context());
        // The context may hold no error although the stream failed; the exception then still
        // carries a real error code.
        throw PulseError(error ? error : PA_ERR_UNKNOWN, QStringLiteral("record stream"));
    }
}

void PulseRecordStream::cork(bool corked) {
    PulseContext::Lock lock(m_pulse);
    // A request made before the stream is ready is dropped, not remembered for later.
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) return;
    // The unref gives up only this reference; the cork request itself still runs, and its result
    // is not awaited.
    if (pa_operation* operation = pa_stream_cork(m_stream, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(operation);
}

bool PulseRecordStream::isConnected() const {
    PulseContext::Lock lock(m_pulse);
    return pa_stream_get_state(m_stream) != PA_STREAM_UNCONNECTED;
}

bool PulseRecordStream::isReady() const {
    PulseContext::Lock lock(m_pulse);
    return pa_stream_get_state(m_stream) == PA_STREAM_READY;
}

bool PulseRecordStream::isSuspended() const {
    PulseContext::Lock lock(m_pulse);
    // The query returns a negative value on error, so comparing with 1 counts an error as not
    // suspended.
    return pa_stream_get_state(m_stream) == PA_STREAM_READY && pa_stream_is_suspended(m_stream) == 1;
}

QString PulseRecordStream::deviceName() const {
    PulseContext::Lock lock(m_pulse);
    if (pa_stream_get_state(m_stream) != PA_STREAM_READY) return {};
    const char* name = pa_stream_get_device_name(m_stream);
    // Copied while the lock is held, because the string belongs to the stream and may change when
    // it is moved.
    return name ? QString::fromUtf8(name) : QString();
}

void PulseRecordStream::tell(Change change) {
    if (m_changed) m_changed(change);
}

// Runs for each state change. During connectAndWait the first outcome goes to m_settled, which is
// emptied before it is called, so it fires once and later changes reach the change handler.
void PulseRecordStream::onState(pa_stream* stream, void* self) {
    auto* owner = static_cast<PulseRecordStream*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_CREATING || state == PA_STREAM_UNCONNECTED) return;
    // A connection being waited for ends the wait, and is no change.
    if (owner->m_settled) return std::exchange(owner->m_settled, nullptr)();
    switch (state) {
    case PA_STREAM_READY:
        return owner->tell(Change::ready);
    case PA_STREAM_FAILED:
    case PA_STREAM_TERMINATED:
        return owner->tell(Change::failed);
    default:
        return;
    }
}

void PulseRecordStream::onMoved(pa_stream*, void* self) {
    static_cast<PulseRecordStream*>(self)->tell(Change::moved);
}

// libpulse calls this on suspending and on resuming alike, so a handler has to ask isSuspended
// which one it was.
void PulseRecordStream::onSuspended(pa_stream*, void* self) {
    static_cast<PulseRecordStream*>(self)->tell(Change::suspended);
}

// Runs the same loop as onRead, but on the caller's thread, so the data handler is called there
// too, under the lock.
void PulseRecordStream::readPending() {
    PulseContext::Lock lock(m_pulse);
    if (pa_stream_get_state(m_stream) == PA_STREAM_READY) read();
}

void PulseRecordStream::onRead(pa_stream*, size_t, void* self) {
    static_cast<PulseRecordStream*>(self)->read();
}

void PulseRecordStream::read() {
    const auto frameBytes = size_t(m_options.channels) * sizeof(float);
    const void* data = nullptr;
    size_t bytes = 0;
    // Several pieces may be waiting by the time this runs, so the loop goes on until the buffer is
    // empty.
    while (pa_stream_readable_size(m_stream) > 0) {
        pa_usec_t latency = 0;
        int negative = 0;
        // Asked before the peek and drop, while the read position still stands at the piece's
        // first frame; after the drop it would describe the next piece.
        const bool timed = pa_stream_get_latency(m_stream, &latency, &negative) == 0 && !staleTiming();
        // Zero bytes means an empty buffer, which must not be dropped.
        if (pa_stream_peek(m_stream, &data, &bytes) < 0 || bytes == 0) return;
        const auto frames = int64_t(bytes / frameBytes);
        // No data with a length is a hole in the stream: nothing to hand over.
        if (data && frames > 0 && m_data) {
            // Microseconds become seconds: 20000 gives 0.02, and with the negative flag -0.02. A
            // monitor can report a negative latency, because its samples may be read before they
            // are played.
            const std::optional<double> delay =
                timed ? std::optional((negative ? -double(latency) : double(latency)) / 1e6) : std::nullopt;
            m_data(static_cast<const float*>(data), frames, delay);
        }
        // Holes are dropped as well; otherwise the next peek would return the same hole and the
        // loop would not advance.
        pa_stream_drop(m_stream);
    }
    // Kept until it is answered, so the stream's end can cancel it.
    if (m_options.freshTiming && !m_timing)
        m_timing = pa_stream_update_timing_info(m_stream, &PulseRecordStream::onTiming, this);
}

bool PulseRecordStream::staleTiming() const {
    if (!m_options.freshTiming) return false;
    const pa_timing_info* timing = pa_stream_get_timing_info(m_stream);
    timeval now{};
    pa_gettimeofday(&now);
    // The first piece after a wait comes with the timing of when the stream was connected.
    constexpr pa_usec_t kStale = 250'000;
    // No timing at all counts as stale. Otherwise its age decides: an update 300 ms old is 300000
    // > 250000, so read passes no latency.
    return !timing || pa_timeval_diff(&now, &timing->timestamp) > kStale;
}

void PulseRecordStream::onTiming(pa_stream*, int, void* self) {
    auto* owner = static_cast<PulseRecordStream*>(self);
    // Emptying m_timing lets the next read ask again, so at most one update is outstanding. A
    // failed update is treated the same way.
    if (owner->m_timing) pa_operation_unref(std::exchange(owner->m_timing, nullptr));
}

} // namespace sorvel::platform
