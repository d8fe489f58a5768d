#include "MicrophoneEngine.h"

#include "HostClock.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"

#include <pulse/error.h>
#include <pulse/stream.h>

namespace sorvel::recorder {

using platform::PulseContext;
using platform::PulseError;

namespace {

AudioFormat formatOf(const std::optional<platform::PulseDevice>& source) {
    return source ? AudioFormat::standard(source->rate, uint32_t(std::max(source->channels, 0)))
                  : AudioFormat{};
}

} // namespace

MicrophoneEngine::MicrophoneEngine(PulseContext& pulse, std::optional<platform::PulseDevice> source)
    : m_pulse(pulse)
    , m_source(std::move(source))
    , m_format(formatOf(m_source))
    , m_clock(m_format.sampleRate) {}

MicrophoneEngine::~MicrophoneEngine() {
    stop();
}

void MicrophoneEngine::installTap(Tap tap) {
    PulseContext::Lock lock(m_pulse);
    m_tap = std::move(tap);
}

void MicrophoneEngine::removeTap() {
    PulseContext::Lock lock(m_pulse);
    m_tap = nullptr;
}

void MicrophoneEngine::setConfigurationHandler(std::function<void()> handler) {
    PulseContext::Lock lock(m_pulse);
    m_configurationChanged = std::move(handler);
}

void MicrophoneEngine::start() {
    stop();
    if (!m_source || m_format.channels == 0 || m_format.sampleRate <= 0)
        throw PulseError(PA_ERR_NOENTITY, QStringLiteral("record stream: no source"));
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(m_format.sampleRate), uint8_t(m_format.channels)};
    auto failure = std::make_shared<int>(0);
    m_pulse.await(
        [&](std::function<void()> finished) {
            m_stream = pa_stream_new(m_pulse.context(), "Sorvel microphone", &spec, nullptr);
            if (!m_stream)
                throw PulseError(pa_context_errno(m_pulse.context()), QStringLiteral("record stream"));
            m_ready = [this, failure, finished] {
                const pa_stream_state_t state = pa_stream_get_state(m_stream);
                if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
                    *failure = pa_context_errno(m_pulse.context()) ? pa_context_errno(m_pulse.context())
                                                                   : PA_ERR_UNKNOWN;
                finished();
            };
            pa_stream_set_state_callback(m_stream, &MicrophoneEngine::onState, this);
            pa_stream_set_read_callback(m_stream, &MicrophoneEngine::onRead, this);
            pa_stream_set_moved_callback(m_stream, &MicrophoneEngine::onChange, this);
            pa_stream_set_suspended_callback(m_stream, &MicrophoneEngine::onChange, this);
            pa_buffer_attr attributes{};
            attributes.maxlength = uint32_t(-1);
            attributes.tlength = uint32_t(-1);
            attributes.prebuf = uint32_t(-1);
            attributes.minreq = uint32_t(-1);
            attributes.fragsize = uint32_t(fragmentFrames * m_format.channels * sizeof(float));
            const auto flags = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE |
                                                 PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_DONT_MOVE);
            if (pa_stream_connect_record(m_stream, m_source->name.toUtf8().constData(), &attributes, flags) <
                0)
                throw PulseError(pa_context_errno(m_pulse.context()), QStringLiteral("record stream"));
        },
        PulseContext::defaultTimeout, "record stream");
    if (*failure) {
        stop();
        throw PulseError(*failure, QStringLiteral("record stream"));
    }
    PulseContext::Lock lock(m_pulse);
    m_ready = nullptr;
    m_running = true;
}

void MicrophoneEngine::pause() {
    PulseContext::Lock lock(m_pulse);
    if (!m_stream) return;
    m_running = false;
    if (pa_operation* operation = pa_stream_cork(m_stream, 1, nullptr, nullptr))
        pa_operation_unref(operation);
}

void MicrophoneEngine::stop() {
    PulseContext::Lock lock(m_pulse);
    release();
}

bool MicrophoneEngine::isRunning() const {
    PulseContext::Lock lock(m_pulse);
    return m_running;
}

// With the loop's lock held.
void MicrophoneEngine::release() {
    m_running = false;
    m_ready = nullptr;
    m_clock.reset();
    if (!m_stream) return;
    pa_stream_set_state_callback(m_stream, nullptr, nullptr);
    pa_stream_set_read_callback(m_stream, nullptr, nullptr);
    pa_stream_set_moved_callback(m_stream, nullptr, nullptr);
    pa_stream_set_suspended_callback(m_stream, nullptr, nullptr);
    pa_stream_disconnect(m_stream);
    pa_stream_unref(m_stream);
    m_stream = nullptr;
}

void MicrophoneEngine::onState(pa_stream* stream, void* self) {
    auto* engine = static_cast<MicrophoneEngine*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_CREATING || state == PA_STREAM_UNCONNECTED) return;
    if (engine->m_ready) return engine->m_ready();
    if ((state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) && engine->m_running) {
        engine->m_running = false;
        if (engine->m_configurationChanged) engine->m_configurationChanged();
    }
}

void MicrophoneEngine::onChange(pa_stream* stream, void* self) {
    auto* engine = static_cast<MicrophoneEngine*>(self);
    // A suspended source that wakes again needs nothing; going to sleep does.
    if (pa_stream_is_suspended(stream) == 0 && pa_stream_get_state(stream) == PA_STREAM_READY &&
        pa_stream_get_device_name(stream) && engine->m_source &&
        engine->m_source->name == QString::fromUtf8(pa_stream_get_device_name(stream)))
        return;
    if (engine->m_running && engine->m_configurationChanged) engine->m_configurationChanged();
}

void MicrophoneEngine::onRead(pa_stream* stream, size_t, void* self) {
    auto* engine = static_cast<MicrophoneEngine*>(self);
    const void* data = nullptr;
    size_t bytes = 0;
    const auto frameBytes = size_t(engine->m_format.channels) * sizeof(float);
    while (pa_stream_readable_size(stream) > 0) {
        pa_usec_t latency = 0;
        int negative = 0;
        const bool timed = pa_stream_get_latency(stream, &latency, &negative) == 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        const double now = HostClock::now();
        const auto frames = int64_t(bytes / frameBytes);
        if (data && frames > 0 && engine->m_tap) {
            auto buffer = PcmBuffer::deinterleaved(static_cast<const float*>(data), frames,
                                                   engine->m_format.sampleRate, engine->m_format.channels);
            // The stream's latency is how long ago its oldest unread frame was captured.
            const double delay = timed ? (negative ? -double(latency) : double(latency)) / 1e6
                                       : double(frames) / engine->m_format.sampleRate;
            engine->m_tap(buffer, engine->m_clock.stamp(now - delay, frames));
        }
        pa_stream_drop(stream);
    }
}

} // namespace sorvel::recorder
