#include "SinkInputMixer.h"

#include "HostClock.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseDevice.h"
#include "Platform/Audio/PulseError.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/PulseTimer.h"
#include "ShareableApplicationScope.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

using platform::PulseContext;
using platform::PulseEvent;
using platform::PulseRecordStream;

// Pieces of 50 ms and a tick as often keep the trail behind the clock, which a kill loses, short.
constexpr int64_t kFragmentFrames = 2400;
constexpr std::chrono::microseconds kTick{50'000};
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

} // namespace

struct SinkInputMixer::Input {
    uint32_t sinkInput;
    uint32_t sink;
    std::unique_ptr<PulseRecordStream> stream;
    // The output frame where this input's next frame lands.
    std::optional<int64_t> position;
};

class SinkInputMixer::Requests {
public:
    explicit Requests(PulseContext& pulse)
        : group(pulse) {}
    PulseContext::Requests group;
    std::unique_ptr<PulseContext::Watch> events;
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
    return int(m_inputs.size());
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
        m_requests = std::make_unique<Requests>(m_pulse);
        m_timer = std::make_unique<platform::PulseTimer>(m_pulse, [this] { tick(); });
        m_timer->start(kTick);
    }
    std::unique_ptr<PulseContext::Watch> events =
        m_pulse.subscribe({PulseEvent::Facility::sinkInput}, [this](const PulseEvent& event) {
            if (!m_running) return;
            if (event.type == PulseEvent::Type::removed) return close(event.index);
            // New inputs, and inputs moved to another sink, are looked at again.
            try {
                m_pulse.requestSinkInput(
                    event.index,
                    [this](std::optional<platform::PulseSinkInput> input) {
                        if (input) consider(*input);
                    },
                    &m_requests->group);
            } catch (const platform::PulseError&) {
                // A connection that is going: its loss is reported apart.
            }
        });
    {
        PulseContext::Lock lock(m_pulse);
        m_requests->events = std::move(events);
    }
    const std::vector<platform::PulseSinkInput> inputs = m_pulse.sinkInputs();
    PulseContext::Lock lock(m_pulse);
    for (const platform::PulseSinkInput& input : inputs)
        consider(input);
}

void SinkInputMixer::consider(const platform::PulseSinkInput& info) {
    if (!m_running) return;
    const QHash<QString, QString>& properties = info.properties;
    // Never our own sounds.
    if (properties.value(QStringLiteral("application.process.id")) == QString::number(getpid())) return;
    if (m_scope.kind == RecordingAudioSources::SystemAudioScope::Kind::application &&
        !matches(properties, m_scope.bundleIdentifier))
        return;
    for (const auto& input : m_inputs) {
        if (input->sinkInput == info.index) {
            if (input->sink == info.sink) return;
            close(info.index);
            break;
        }
    }
    open(info.index, info.sink);
}

void SinkInputMixer::open(uint32_t sinkInput, uint32_t sink) {
    std::unique_ptr<PulseRecordStream> stream;
    try {
        stream = std::make_unique<PulseRecordStream>(
            m_pulse, PulseRecordStream::Options{.name = QStringLiteral("Sorvel system audio"),
                                                .rate = uint32_t(sampleRate),
                                                .channels = 2,
                                                .fragmentFrames = uint32_t(kFragmentFrames),
                                                .monitorOf = sinkInput});
    } catch (const platform::PulseError&) {
        return;
    }
    auto input = std::make_unique<Input>(Input{sinkInput, sink, std::move(stream)});
    Input* raw = input.get();
    raw->stream->setDataHandler(
        [this, raw](const float* samples, int64_t frames, std::optional<double> latency) {
            receive(*raw, samples, frames, latency);
        });
    PulseRecordStream* opened = raw->stream.get();
    m_inputs.push_back(std::move(input));
    // Connected to the monitor of the input's sink once the sink's monitor is known, unless the
    // input went away meanwhile.
    try {
        m_pulse.requestSink(
            sink,
            [this, opened](std::optional<platform::PulseDevice> device) {
                if (!device || !m_running) return;
                const bool open = std::any_of(m_inputs.begin(), m_inputs.end(),
                                              [&](const auto& in) { return in->stream.get() == opened; });
                if (!open || opened->isConnected()) return;
                try {
                    opened->connect(device->monitorSource);
                } catch (const platform::PulseError&) {
                }
            },
            &m_requests->group);
    } catch (const platform::PulseError&) {
    }
}

void SinkInputMixer::close(uint32_t sinkInput) {
    std::erase_if(m_inputs, [&](const auto& input) { return input->sinkInput == sinkInput; });
}

void SinkInputMixer::receive(Input& input, const float* samples, int64_t frames,
                             std::optional<double> latency) {
    {
        const double now = HostClock::now();
        const double stamp = now - latency.value_or(double(frames) / sampleRate);
        const auto expected = int64_t(std::llround((stamp - m_start) * sampleRate));
        // Output trails the clock by more than any input's latency, so nothing arrives too late.
        need(now, now - stamp + kMargin);
        if (!input.position || std::llabs(*input.position - expected) > kSlipFrames)
            input.position = expected;
        for (int64_t f = 0; f < frames; ++f) {
            const int64_t at = *input.position + f;
            if (at < m_emitted || at >= m_emitted + m_ringFrames) continue;
            float* slot = &m_ring[size_t(at % m_ringFrames) * 2];
            slot[0] += samples[f * 2];
            slot[1] += samples[f * 2 + 1];
        }
        *input.position += frames;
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

void SinkInputMixer::tick() {
    if (!m_running) return;

    emitUpTo(HostClock::now() - m_delay);
    m_timer->start(kTick);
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
    if (!m_running && !m_timer && m_inputs.empty() && !m_requests) return;
    if (m_running && until) emitUpTo(*until);
    m_running = false;
    m_timer.reset();
    m_inputs.clear();
    m_requests.reset();
}

} // namespace sorvel::recorder
