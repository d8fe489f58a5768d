#include "SinkInputMixer.h"

#include "HostClock.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseDevice.h"
#include "Platform/Audio/PulseError.h"
#include "ShareableApplicationScope.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/timeval.h>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

using platform::PulseContext;

constexpr int64_t kFragmentFrames = 960;
constexpr pa_usec_t kTickMicroseconds = 100'000;
constexpr double kRingSeconds = 8;
constexpr double kMargin = 0.1;
constexpr double kLongestDelay = 3.0;
// The delay follows the largest need of the last one or two windows, so one slow moment does
// not hold the output back for the rest of the recording.
constexpr double kDelayWindow = 5.0;
// An input follows its own frame count, so the latency estimate's jitter never tears its audio;
// once its stamps leave that count by more than 10 ms (a sink clock that drifts from the host
// clock, a stream that skipped) it is moved back onto them.
constexpr int64_t kSlipFrames = 480;

QHash<QString, QString> propertiesOf(const pa_proplist* list) {
    return platform::readProperties(list);
}

} // namespace

struct SinkInputMixer::Input {
    SinkInputMixer* owner;
    uint32_t sinkInput;
    uint32_t sink;
    pa_stream* stream = nullptr;
    // The output frame where this input's next frame lands.
    std::optional<int64_t> position;
};

SinkInputMixer::SinkInputMixer(PulseContext& pulse, RecordingAudioSources::SystemAudioScope scope,
                               Output output)
    : m_pulse(pulse)
    , m_scope(std::move(scope))
    , m_output(std::move(output))
    , m_ringFrames(int64_t(kRingSeconds * sampleRate)) {
    m_ring.assign(size_t(m_ringFrames) * 2, 0.0f);
}

SinkInputMixer::~SinkInputMixer() {
    finish(std::nullopt);
}

bool SinkInputMixer::matches(const QHash<QString, QString>& properties, const QString& identifier) {
    for (const char* key : {"application.process.binary", "application.id", "pipewire.access.portal.app_id",
                            "application.flatpak.id"}) {
        const QString value = properties.value(QString::fromLatin1(key));
        if (!value.isEmpty() && ShareableApplicationScope::belongs(value, identifier)) return true;
    }
    return false;
}

int SinkInputMixer::streamCount() const {
    PulseContext::Lock lock(m_pulse);
    return int(
        std::count_if(m_inputs.begin(), m_inputs.end(), [](const auto& input) { return input->stream; }));
}

void SinkInputMixer::start() {
    {
        PulseContext::Lock lock(m_pulse);
        m_start = HostClock::now();
        m_emitted = 0;
        m_delay = delay;
        m_windowStart = 0;
        m_previousNeed = m_currentNeed = 0;
        m_running = true;
        arm();
    }
    std::weak_ptr<bool> alive = m_alive;
    m_pulse.subscribe(pa_subscription_mask_t(PA_SUBSCRIPTION_MASK_SINK_INPUT),
                      [this, alive](pa_subscription_event_type_t event, uint32_t index) {
                          if (alive.lock())
                              onEvent(event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK,
                                      event & PA_SUBSCRIPTION_EVENT_TYPE_MASK, index);
                      });
    m_pulse.await(
        [this](std::function<void()> finished) {
            auto* done = new std::function<void()>(std::move(finished));
            pa_operation* operation = pa_context_get_sink_input_info_list(
                m_pulse.context(),
                [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
                    auto* pair = static_cast<std::pair<SinkInputMixer*, std::function<void()>*>*>(userdata);
                    if (eol == 0 && info) return pair->first->consider(*info);
                    (*pair->second)();
                    delete pair->second;
                    delete pair;
                },
                new std::pair<SinkInputMixer*, std::function<void()>*>(this, done));
            if (!operation) throw platform::PulseError(pa_context_errno(m_pulse.context()), "sink inputs");
            pa_operation_unref(operation);
        },
        PulseContext::defaultTimeout, "sink inputs");
}

void SinkInputMixer::onEvent(unsigned facility, unsigned type, uint32_t index) {
    if (facility != PA_SUBSCRIPTION_EVENT_SINK_INPUT || !m_running) return;
    if (type == PA_SUBSCRIPTION_EVENT_REMOVE) return close(index);
    // New inputs, and inputs moved to another sink, are looked at again.
    auto* request = new std::pair<std::weak_ptr<bool>, SinkInputMixer*>(m_alive, this);
    pa_operation* operation = pa_context_get_sink_input_info(
        m_pulse.context(), index,
        [](pa_context*, const pa_sink_input_info* info, int eol, void* userdata) {
            auto* pending = static_cast<std::pair<std::weak_ptr<bool>, SinkInputMixer*>*>(userdata);
            if (eol == 0 && info) {
                if (pending->first.lock()) pending->second->consider(*info);
                return;
            }
            delete pending;
        },
        request);
    if (operation)
        pa_operation_unref(operation);
    else
        delete request;
}

void SinkInputMixer::consider(const pa_sink_input_info& info) {
    if (!m_running) return;
    const QHash<QString, QString> properties = propertiesOf(info.proplist);
    // Never our own sounds.
    if (properties.value(QStringLiteral("application.process.id")) == QString::number(getpid())) return;
    if (m_scope.kind == RecordingAudioSources::SystemAudioScope::Kind::application &&
        !matches(properties, m_scope.bundleIdentifier))
        return;
    for (const auto& input : m_inputs) {
        if (input->sinkInput == info.index && input->stream) {
            if (input->sink == info.sink) return;
            close(info.index);
            break;
        }
    }
    open(info.index, info.sink);
}

void SinkInputMixer::open(uint32_t sinkInput, uint32_t sink) {
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32LE, uint32_t(sampleRate), 2};
    pa_stream* stream = pa_stream_new(m_pulse.context(), "Sorvel system audio", &spec, nullptr);
    if (!stream) return;
    auto input = std::make_unique<Input>(Input{this, sinkInput, sink, stream});
    pa_stream_set_monitor_stream(stream, sinkInput);
    pa_stream_set_read_callback(
        stream,
        [](pa_stream* s, size_t, void* self) {
            auto* in = static_cast<Input*>(self);
            in->owner->receive(*in, s);
        },
        input.get());
    pa_buffer_attr attributes{};
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(kFragmentFrames * 2 * sizeof(float));
    struct Pending {
        std::weak_ptr<bool> alive;
        SinkInputMixer* owner;
        pa_stream* stream;
        pa_buffer_attr attributes;
    };
    // Connected to the monitor of the input's sink once the sink's monitor is known, unless the
    // input went away meanwhile.
    auto* pending = new Pending{m_alive, this, stream, attributes};
    pa_operation* lookup = pa_context_get_sink_info_by_index(
        m_pulse.context(), sink,
        [](pa_context*, const pa_sink_info* info, int eol, void* userdata) {
            auto* request = static_cast<Pending*>(userdata);
            if (eol != 0 || !info) {
                if (eol != 0) delete request;
                return;
            }
            if (!request->alive.lock() || !request->owner->m_running) return;
            const auto& inputs = request->owner->m_inputs;
            const bool open = std::any_of(inputs.begin(), inputs.end(),
                                          [&](const auto& in) { return in->stream == request->stream; });
            if (!open || pa_stream_get_state(request->stream) != PA_STREAM_UNCONNECTED) return;
            pa_stream_connect_record(request->stream, info->monitor_source_name, &request->attributes,
                                     pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY |
                                                       PA_STREAM_AUTO_TIMING_UPDATE |
                                                       PA_STREAM_INTERPOLATE_TIMING));
        },
        pending);
    if (lookup)
        pa_operation_unref(lookup);
    else
        delete pending;
    m_inputs.push_back(std::move(input));
}

void SinkInputMixer::close(uint32_t sinkInput) {
    for (auto it = m_inputs.begin(); it != m_inputs.end(); ++it) {
        Input& input = **it;
        if (input.sinkInput != sinkInput) continue;
        if (input.stream) {
            pa_stream_set_read_callback(input.stream, nullptr, nullptr);
            if (pa_stream_get_state(input.stream) != PA_STREAM_UNCONNECTED)
                pa_stream_disconnect(input.stream);
            pa_stream_unref(input.stream);
        }
        m_inputs.erase(it);
        return;
    }
}

void SinkInputMixer::receive(Input& input, pa_stream* stream) {
    const void* data = nullptr;
    size_t bytes = 0;
    while (pa_stream_readable_size(stream) > 0) {
        pa_usec_t latency = 0;
        int negative = 0;
        const bool timed = pa_stream_get_latency(stream, &latency, &negative) == 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0) return;
        const auto frames = int64_t(bytes / (2 * sizeof(float)));
        const double now = HostClock::now();
        const double stamp = now - (timed ? (negative ? -double(latency) : double(latency)) / 1e6
                                          : double(frames) / sampleRate);
        const auto expected = int64_t(std::llround((stamp - m_start) * sampleRate));
        // Output trails the clock by more than any input's latency, so nothing arrives too late.
        need(now, now - stamp + kMargin);
        if (!input.position || std::llabs(*input.position - expected) > kSlipFrames)
            input.position = expected;
        const auto* samples = static_cast<const float*>(data);
        for (int64_t f = 0; f < frames && data; ++f) {
            const int64_t at = *input.position + f;
            if (at < m_emitted || at >= m_emitted + m_ringFrames) continue;
            float* slot = &m_ring[size_t(at % m_ringFrames) * 2];
            slot[0] += samples[f * 2];
            slot[1] += samples[f * 2 + 1];
        }
        *input.position += frames;
        pa_stream_drop(stream);
    }
}

void SinkInputMixer::need(double now, double trailing) {
    if (now - m_windowStart >= kDelayWindow) {
        m_previousNeed = m_windowStart > 0 && now - m_windowStart < 2 * kDelayWindow ? m_currentNeed : 0;
        m_currentNeed = 0;
        m_windowStart = now;
    }
    m_currentNeed = std::max(m_currentNeed, trailing);
    m_delay = std::clamp(std::max(m_previousNeed, m_currentNeed), delay, kLongestDelay);
}

void SinkInputMixer::arm() {
    const pa_usec_t when = pa_rtclock_now() + kTickMicroseconds;
    if (m_timer) {
        pa_context_rttime_restart(m_pulse.context(), m_timer, when);
        return;
    }
    m_timer = pa_context_rttime_new(
        m_pulse.context(), when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            static_cast<SinkInputMixer*>(self)->tick();
        },
        this);
}

void SinkInputMixer::tick() {
    if (!m_running) return;

    emitUpTo(HostClock::now() - m_delay);
    arm();
}

void SinkInputMixer::emitUpTo(double until) {
    const auto target = int64_t(std::floor((until - m_start) * sampleRate));
    while (m_emitted < target) {
        const int64_t frames = std::min<int64_t>(target - m_emitted, m_ringFrames / 2);
        auto buffer = PcmBuffer::make(AudioFormat::standard(sampleRate, 2), frames);
        buffer->setFrameLength(frames);
        float* left = buffer->plane(0);
        float* right = buffer->plane(1);
        for (int64_t f = 0; f < frames; ++f) {
            float* slot = &m_ring[size_t((m_emitted + f) % m_ringFrames) * 2];
            left[f] = std::clamp(slot[0], -1.0f, 1.0f);
            right[f] = std::clamp(slot[1], -1.0f, 1.0f);
            slot[0] = slot[1] = 0.0f;
        }
        const double stamp = m_start + double(m_emitted) / sampleRate;
        m_emitted += frames;
        if (m_output) m_output(buffer, stamp);
    }
}

void SinkInputMixer::finish(std::optional<double> until) {
    if (until) {
        double trailing = delay;
        {
            PulseContext::Lock lock(m_pulse);
            trailing = m_delay;
        }
        const double ready = *until + trailing;
        while (HostClock::now() < ready)
            QThread::usleep(2000);
    }
    PulseContext::Lock lock(m_pulse);
    if (!m_running && !m_timer && m_inputs.empty()) return;
    if (m_running && until) emitUpTo(*until);
    m_running = false;
    if (m_timer) {
        pa_threaded_mainloop_get_api(m_pulse.mainloop())->time_free(m_timer);
        m_timer = nullptr;
    }
    while (!m_inputs.empty())
        close(m_inputs.front()->sinkInput);
}

} // namespace sorvel::recorder
