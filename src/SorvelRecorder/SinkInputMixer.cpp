#include "SinkInputMixer.h"

#include "CaptureEvent.h"
#include "HostClock.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseDevice.h"
#include "Platform/Audio/PulseError.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "Platform/Audio/PulseTimer.h"
#include "ShareableApplicationScope.h"
#include "SinkMonitorStandby.h"
#include "StreamPlacement.h"

#include <QThread>
#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace sorvel::recorder {
namespace {

using platform::PulseContext;
using platform::PulseEvent;
using platform::PulseRecordStream;
using Scope = RecordingAudioSources::SystemAudioScope;

// Pieces of 50 ms and a tick as often keep the trail behind the clock, which a kill loses, short.
constexpr int64_t kFragmentFrames = 2400;
constexpr std::chrono::microseconds kTick{50'000};
constexpr double kRingSeconds = 8;
constexpr double kMargin = 0.1;
constexpr double kLongestDelay = 3.0;
// The delay follows the largest need of the last one or two windows, so one slow moment does
// not hold the output back for the rest of the recording.
constexpr double kDelayWindow = 5.0;
// A stream follows its own frame count, so the latency estimate's jitter never tears its audio;
// once its stamps leave that count by more than 20 ms (a sink clock that drifts from the host
// clock, a stream that skipped) it is moved back onto them.
constexpr int64_t kSlipFrames = 960;
// The output takes its source, the monitors or the inputs that belong, per block of 10 ms, and
// fades over one block where it changes.
constexpr int64_t kBlock = 480;
// A stream that stays out soils the monitors this far around what it plays: its stamps and the
// monitor's may differ by a PipeWire quantum and their jitter.
constexpr int64_t kGuardFrames = 2400;
// Quieter than this, a stream that stays out is taken as silent.
constexpr float kAudible = 1e-4f;
// A new stream the server has not described after this long is taken by the rule for streams
// it never describes.
constexpr double kDescribeWait = 2.0;
// A monitor whose sound is this late is not waited for.
constexpr double kStall = 0.5;
// Nor a stream that stays out, this late: past what it brought, its silence is not known, so the
// output is the sum of the streams that belong, which lacks what a new stream played before its
// own recording began. Under load PipeWire hands a recording over in bursts over a second apart.
constexpr double kExcludedStall = 2.5;
// A stream whose first sound comes later than this after it appeared joined late.
constexpr double kLateJoin = 0.25;
constexpr uint32_t kNoSink = UINT32_MAX;
// A recording that fails is opened anew so many times at most.
constexpr int kRetries = 3;

int64_t milliseconds(int64_t frames) {
    return std::llround(double(frames) * 1000.0 / SinkInputMixer::sampleRate);
}

PulseRecordStream::Options streamOptions() {
    return {.name = QStringLiteral("Sorvel system audio"),
            .rate = uint32_t(SinkInputMixer::sampleRate),
            .channels = 2,
            .fragmentFrames = uint32_t(kFragmentFrames),
            .freshTiming = true};
}

} // namespace

struct SinkInputMixer::Sink {
    uint32_t index;
    QString monitorSource;
    StreamPlacement placement;
    std::unique_ptr<PulseRecordStream> stream;
    // The output frames of the monitor's first frame and of the one after its last.
    std::optional<int64_t> first;
    std::optional<int64_t> heard;
    int retries = 0;
};

struct SinkInputMixer::Input {
    enum class Kind { unknown, belongs, stays };

    uint32_t index;
    StreamPlacement placement;
    // Unknown while a PipeWire stream is not linked yet.
    uint32_t sink = kNoSink;
    Kind kind = Kind::unknown;
    // When the server told of it, and the output frame of that instant; it may sound from a
    // margin before (the event and the stamps of sound are taken apart).
    double toldAt = 0;
    int64_t told = 0;
    // There before the recording began: it has no start in it.
    bool before = false;
    // Played by this process.
    bool own = false;
    // Paused by its program, as the server said last: it plays nothing. A change the server told
    // of and not yet described, from that output frame on, might be its playing again.
    bool corked = false;
    std::optional<int64_t> asked;
    int64_t appeared = 0;
    std::unique_ptr<PulseRecordStream> stream;
    int retries = 0;
    // Its recording as opened last has brought a piece.
    bool recorded = false;
    // The output frames of its first frame and of the one after its last.
    std::optional<int64_t> first;
    std::optional<int64_t> heard;
    // Where it went, once it went.
    std::optional<int64_t> ended;
    // What arrived before the server described it: where it lands and its frames.
    std::vector<std::pair<int64_t, std::vector<float>>> held;
    // Frames of it before it joined that the output could not take from the monitors, and
    // whether for a sound that stays out (else for a monitor that had nothing yet).
    int64_t lost = 0;
    bool lostToExcluded = false;
    bool journaled = false;

    [[nodiscard]] bool alive(int64_t from, int64_t to) const {
        return appeared < to && (!ended || *ended > from);
    }
    // Where what it plays is not known: before its first frame, and past its last.
    [[nodiscard]] int64_t unheardFrom() const { return heard.value_or(appeared); }
    // Until then only the monitors carry it.
    [[nodiscard]] std::optional<int64_t> joinedAt() const {
        if (first) return std::max(*first, told);
        return ended;
    }
};

class SinkInputMixer::Requests {
public:
    explicit Requests(PulseContext& pulse)
        : group(pulse) {}
    PulseContext::Requests group;
    std::unique_ptr<PulseContext::Watch> events;
};

SinkInputMixer::SinkInputMixer(PulseContext& pulse, RecordingAudioSources::SystemAudioScope scope,
                               Output output, Note note)
    : m_pulse(pulse)
    , m_scope(std::move(scope))
    , m_output(std::move(output))
    , m_note(std::move(note))
    , m_ringFrames(int64_t(kRingSeconds * sampleRate)) {
    m_monitors.assign(size_t(m_ringFrames) * 2, 0.0f);
    m_streams.assign(size_t(m_ringFrames) * 2, 0.0f);
    m_soiled.assign(size_t(m_ringFrames / kBlock), 0);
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

PulseRecordStream::Options SinkInputMixer::monitorOptions() {
    PulseRecordStream::Options options = streamOptions();
    options.dontMove = true;
    return options;
}

int SinkInputMixer::streamCount() const {
    PulseContext::Lock lock(m_pulse);
    return int(std::count_if(m_inputs.begin(), m_inputs.end(),
                             [](const auto& input) { return input->stream != nullptr; }));
}

void SinkInputMixer::start() {
    {
        PulseContext::Lock lock(m_pulse);
        m_start = HostClock::now();
        m_emitted = 0;
        m_delay = delay;
        m_windowStart = 0;
        m_previousNeed = m_currentNeed = 0;
        m_block = -1;
        m_lastFromMonitors = m_blockFadesFrom = true;
        m_running = true;
        m_requests = std::make_unique<Requests>(m_pulse);
        m_timer = std::make_unique<platform::PulseTimer>(m_pulse, [this] { tick(); });
        m_timer->start(kTick);
    }
    std::unique_ptr<PulseContext::Watch> events =
        m_pulse.subscribe({PulseEvent::Facility::sinkInput, PulseEvent::Facility::sink},
                          [this](const PulseEvent& event) { onEvent(event); });
    {
        PulseContext::Lock lock(m_pulse);
        m_requests->events = std::move(events);
    }
    const std::vector<platform::PulseDevice> sinks = m_pulse.devices(platform::PulseDevice::Kind::sink);
    const std::vector<platform::PulseSinkInput> inputs = m_pulse.sinkInputs();
    PulseContext::Lock lock(m_pulse);
    for (const platform::PulseDevice& sink : sinks)
        watchSink(sink);
    for (const platform::PulseSinkInput& input : inputs)
        consider(input);
}

void SinkInputMixer::onEvent(const PulseEvent& event) {
    if (!m_running) return;
    const bool sink = event.facility == PulseEvent::Facility::sink;
    if (event.type == PulseEvent::Type::removed) return sink ? forgetSink(event.index) : removed(event.index);
    try {
        if (sink) {
            m_pulse.requestSink(
                event.index,
                [this](std::optional<platform::PulseDevice> device) {
                    if (device && m_running) watchSink(*device);
                },
                &m_requests->group);
            return;
        }
        if (event.type == PulseEvent::Type::added) appeared(event.index);
        if (Input* input = inputOf(event.index); input && input->kind == Input::Kind::stays && input->corked)
            input->asked = std::min(input->asked.value_or(INT64_MAX), frameAt(HostClock::now() - kMargin));
        // New inputs, and inputs that changed (a PipeWire stream learns its sink once linked),
        // are looked at again.
        m_pulse.requestSinkInput(
            event.index,
            [this](std::optional<platform::PulseSinkInput> input) {
                if (input && m_running) consider(*input);
            },
            &m_requests->group);
    } catch (const platform::PulseError&) {
        // A connection that is going: its loss is reported apart.
    }
}

SinkInputMixer::Sink* SinkInputMixer::sinkOf(uint32_t index) {
    auto found =
        std::find_if(m_sinks.begin(), m_sinks.end(), [&](const auto& sink) { return sink->index == index; });
    return found == m_sinks.end() ? nullptr : found->get();
}

SinkInputMixer::Input* SinkInputMixer::inputOf(uint32_t index) {
    auto found = std::find_if(m_inputs.begin(), m_inputs.end(),
                              [&](const auto& input) { return input->index == index && !input->ended; });
    return found == m_inputs.end() ? nullptr : found->get();
}

void SinkInputMixer::watchSink(const platform::PulseDevice& device) {
    if (!m_running || device.monitorSource.isEmpty()) return;
    Sink* sink = sinkOf(device.index);
    if (!sink) {
        m_sinks.push_back(std::make_unique<Sink>(
            Sink{device.index, device.monitorSource, StreamPlacement(sampleRate, 2, m_start, kSlipFrames)}));
        sink = m_sinks.back().get();
    }
    if (sink->stream) return;
    sink->placement.reset();
    // A monitor open before the start brings what the sink rendered ahead of it; only a first
    // start takes one, as after a failure nothing waits.
    std::optional<SinkMonitorStandby::Held> held;
    if (sink->retries == 0) held = SinkMonitorStandby::shared().take(m_pulse, sink->monitorSource);
    try {
        if (held)
            sink->stream = std::move(held->stream);
        else
            sink->stream = std::make_unique<PulseRecordStream>(m_pulse, monitorOptions());
        sink->stream->setDataHandler(
            [this, sink](const float* samples, int64_t frames, std::optional<double> latency) {
                const double raw = stamp(frames, latency);
                sink->placement.place(raw, samples, frames, monitorTake(*sink));
            });
        sink->stream->setChangeHandler([this, index = sink->index](PulseRecordStream::Change change) {
            if (change == PulseRecordStream::Change::failed) monitorFailed(index);
        });
        if (!held) return sink->stream->connect(sink->monitorSource);
        // What it brought before the start lands from the recording's zero on.
        if (m_note)
            m_note(false, QStringLiteral("монитор ") + sink->monitorSource +
                              QStringLiteral(" открыт заранее, взято ") +
                              QString::number(held->pieces.size()) + QStringLiteral(" кусков до старта"));
        for (const SinkMonitorStandby::Piece& piece : held->pieces)
            sink->placement.place(piece.at, piece.samples.data(), int64_t(piece.samples.size() / 2),
                                  monitorTake(*sink));
    } catch (const platform::PulseError&) {
        sink->stream.reset();
        if (m_note)
            m_note(true, QStringLiteral("монитор ") + sink->monitorSource +
                             QStringLiteral(" не подключился - звук этого устройства берётся по потокам"));
        forgetSink(sink->index);
    }
}

void SinkInputMixer::monitorFailed(uint32_t index) {
    // Looked at again once this callback is over: the sink may be gone, or back.
    try {
        m_pulse.requestSink(
            index,
            [this, index](std::optional<platform::PulseDevice> device) {
                Sink* sink = sinkOf(index);
                if (!sink || !m_running) return;
                sink->placement.release(monitorTake(*sink));
                sink->stream.reset();
                if (device && ++sink->retries <= kRetries) return watchSink(*device);
                if (m_note)
                    m_note(true, QStringLiteral("монитор ") + sink->monitorSource +
                                     QStringLiteral(" отказал - звук этого устройства берётся по потокам"));
                forgetSink(index);
            },
            &m_requests->group);
    } catch (const platform::PulseError&) {
    }
}

void SinkInputMixer::forgetSink(uint32_t index) {
    Sink* sink = sinkOf(index);
    if (!sink) return;
    if (sink->stream) sink->stream->readPending();
    sink->placement.release(monitorTake(*sink));
    std::erase_if(m_sinks, [&](const auto& s) { return s.get() == sink; });
}

std::function<void(int64_t, const float*, int64_t)> SinkInputMixer::monitorTake(Sink& sink) {
    return [this, &sink](int64_t at, const float* samples, int64_t frames) {
        if (!sink.first) {
            sink.first = at;
            // What the sink rendered ahead before the monitor was there never reaches it.
            const QString since =
                QStringLiteral("монитор ") + sink.monitorSource + QStringLiteral(" отдаёт звук с ") +
                QString::number(milliseconds(std::max<int64_t>(0, at))) + QStringLiteral(" мс записи");
            if (m_note && double(at) / sampleRate > kLateJoin)
                m_note(true, since + QStringLiteral(" - ") + CaptureEvent::lateStartWords);
            else if (m_note)
                m_note(false, since);
        }
        sink.heard = at + frames;
        add(m_monitors, at, samples, frames);
    };
}

void SinkInputMixer::add(std::vector<float>& ring, int64_t at, const float* samples, int64_t frames) const {
    for (int64_t f = 0; f < frames; ++f) {
        const int64_t frame = at + f;
        if (frame < m_emitted || frame >= m_emitted + m_ringFrames) continue;
        float* slot = &ring[size_t(frame % m_ringFrames) * 2];
        slot[0] += samples[f * 2];
        slot[1] += samples[f * 2 + 1];
    }
}

void SinkInputMixer::appeared(uint32_t index) {
    if (inputOf(index)) return;
    const double now = HostClock::now();
    m_inputs.push_back(
        std::make_unique<Input>(Input{index, StreamPlacement(sampleRate, 2, m_start, kSlipFrames)}));
    Input& input = *m_inputs.back();
    input.toldAt = now;
    input.told = frameAt(now);
    input.appeared = frameAt(now - kMargin);
    // Recorded at once, before the server says whose it is, so its own audio starts early.
    open(input);
}

void SinkInputMixer::consider(const platform::PulseSinkInput& info) {
    if (!m_running) return;
    Input* input = inputOf(info.index);
    if (!input) {
        // There before the recording: it may have sounded from its start.
        m_inputs.push_back(
            std::make_unique<Input>(Input{info.index, StreamPlacement(sampleRate, 2, m_start, kSlipFrames)}));
        input = m_inputs.back().get();
        input->toldAt = m_start;
        input->before = true;
    }
    // A PipeWire stream names no sink until it is linked, and may name none again when the first
    // link found is ours: only a sink named counts.
    if (info.sink != kNoSink) input->sink = info.sink;
    // Silent while paused: what it did not play up to the change is known.
    if (input->corked && !info.corked && input->asked)
        input->heard = std::max(input->heard.value_or(0), *input->asked);
    input->corked = info.corked;
    input->asked.reset();
    if (input->kind == Input::Kind::unknown) {
        // Never our own sounds.
        const bool own =
            info.properties.value(QStringLiteral("application.process.id")) == QString::number(getpid());
        input->own = own;
        settle(*input, !own && (m_scope.kind != Scope::Kind::application ||
                                matches(info.properties, m_scope.bundleIdentifier)));
    }
    if (!input->stream) open(*input);
}

void SinkInputMixer::settle(Input& input, std::optional<bool> belongs) {
    // A stream the server never described: with every program's sound asked for, more likely
    // another program's than ours; with one application's, not known to be it.
    if (!belongs) belongs = m_scope.kind != Scope::Kind::application;
    input.kind = *belongs ? Input::Kind::belongs : Input::Kind::stays;
    for (const auto& [at, samples] : std::exchange(input.held, {}))
        take(input, at, samples.data(), int64_t(samples.size() / 2));
}

void SinkInputMixer::open(Input& input) {
    input.stream.reset();
    input.placement.reset();
    input.recorded = false;
    try {
        // No source named: the server takes the monitor of the input's sink.
        PulseRecordStream::Options options = streamOptions();
        options.monitorOf = input.index;
        auto stream = std::make_unique<PulseRecordStream>(m_pulse, options);
        Input* raw = &input;
        stream->setDataHandler(
            [this, raw](const float* samples, int64_t frames, std::optional<double> latency) {
                const double at = stamp(frames, latency);
                raw->placement.place(at, samples, frames, inputTake(*raw));
            });
        stream->setChangeHandler([this, raw](PulseRecordStream::Change change) {
            if (change == PulseRecordStream::Change::failed) inputFailed(raw);
        });
        stream->connect({});
        input.stream = std::move(stream);
    } catch (const platform::PulseError&) {
    }
}

void SinkInputMixer::inputFailed(Input* input) {
    // PulseAudio ends an input's recording when it moves to another sink: opened again, once
    // this callback is over, while the input is there.
    try {
        m_pulse.requestSinkInput(
            input->index,
            [this, input](std::optional<platform::PulseSinkInput> info) {
                const bool there = std::any_of(m_inputs.begin(), m_inputs.end(),
                                               [&](const auto& in) { return in.get() == input; });
                if (!m_running || !there || input->ended) return;
                input->placement.release(inputTake(*input));
                input->stream.reset();
                if (info && ++input->retries <= kRetries) open(*input);
            },
            &m_requests->group);
    } catch (const platform::PulseError&) {
    }
}

void SinkInputMixer::removed(uint32_t index) {
    Input* input = inputOf(index);
    if (!input) return;
    // What the server already sent of it is kept.
    if (input->stream) input->stream->readPending();
    input->placement.release(inputTake(*input));
    input->stream.reset();
    input->asked.reset();
    if (input->kind == Input::Kind::unknown) settle(*input, std::nullopt);
    // The monitors may still bring what it played last; it counts until then.
    input->ended = std::max(frameAt(HostClock::now() + kMargin), input->heard.value_or(0));
}

std::function<void(int64_t, const float*, int64_t)> SinkInputMixer::inputTake(Input& input) {
    return [this, &input](int64_t at, const float* samples, int64_t frames) {
        if (input.kind == Input::Kind::unknown)
            input.held.emplace_back(at, std::vector<float>(samples, samples + frames * 2));
        else
            take(input, at, samples, frames);
    };
}

void SinkInputMixer::take(Input& input, int64_t at, const float* samples, int64_t frames) {
    if (!input.first) input.first = at;
    const int64_t before = input.heard.value_or(input.appeared);
    input.heard = at + frames;
    if (input.kind == Input::Kind::belongs) return add(m_streams, at, samples, frames);
    // What it played before a recording's first piece was never heard, and wherever a piece
    // sounds. A stretch a recording skips later is one the stream played nothing in: the
    // server hands a recording all it plays, and the placement moves on only past such a gap.
    if (!std::exchange(input.recorded, true)) soil(before, at);
    for (int64_t from = 0; from < frames; from += kBlock) {
        const int64_t to = std::min(frames, from + kBlock);
        float loudest = 0;
        for (int64_t f = from * 2; f < to * 2; ++f)
            loudest = std::max(loudest, std::fabs(samples[f]));
        if (loudest > kAudible) soil(at + from - kGuardFrames, at + to + kGuardFrames);
    }
}

int64_t SinkInputMixer::frameAt(double hostTime) const {
    return int64_t(std::floor((hostTime - m_start) * sampleRate));
}

double SinkInputMixer::stamp(int64_t frames, std::optional<double> latency) {
    const double now = HostClock::now();
    const double at = now - latency.value_or(double(frames) / sampleRate);
    // Output trails the clock by more than any stream's latency, so nothing arrives too late.
    need(now, now - at + kMargin);
    return at;
}

void SinkInputMixer::soil(int64_t from, int64_t to) {
    if (to <= from) return;
    const auto blocks = int64_t(m_soiled.size());
    const int64_t last = std::min(to, m_emitted + m_ringFrames - kBlock);
    for (int64_t block = std::max(from, m_emitted) / kBlock; block * kBlock < last; ++block)
        m_soiled[size_t(block % blocks)] = 1;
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
    const double now = HostClock::now();
    for (const auto& input : m_inputs) {
        if (input->kind == Input::Kind::unknown && now - input->toldAt >= kDescribeWait)
            settle(*input, std::nullopt);
        // Never described: taken as playing.
        if (input->asked && frameAt(now - kDescribeWait) > *input->asked) {
            input->corked = false;
            input->asked.reset();
        }
    }
    // Whole blocks only: a block's source is chosen once.
    emitUpTo(decided(frameAt(now - m_delay)) / kBlock * kBlock);
    m_timer->start(kTick);
}

int64_t SinkInputMixer::decided(int64_t target) const {
    // Not where a stream the server has not described may sound, nor where a stream's first
    // pieces, held until their stamps agree, may land; nor past what a monitor or a stream that
    // stays out has brought, while it brings: a piece late by a moment is waited for rather than
    // taken from elsewhere.
    const double now = HostClock::now();
    const auto waitFor = [&](const std::optional<int64_t>& heard, double stall) {
        if (heard && *heard > frameAt(now - m_delay - stall)) target = std::min(target, *heard);
    };
    for (const auto& input : m_inputs) {
        if (input->kind == Input::Kind::unknown) target = std::min(target, input->appeared);
        if (const std::optional<double> from = input->placement.holdsFrom())
            target = std::min(target, frameAt(*from - kMargin));
        if (input->kind == Input::Kind::stays && !input->ended && !input->corked)
            waitFor(input->heard, kExcludedStall);
        if (input->asked) target = std::min(target, *input->asked);
    }
    for (const auto& sink : m_sinks) {
        if (const std::optional<double> from = sink->placement.holdsFrom())
            target = std::min(target, frameAt(*from - kMargin));
        waitFor(sink->heard, kStall);
    }
    return target;
}

SinkInputMixer::Source SinkInputMixer::sourceOf(int64_t block) const {
    const int64_t from = block * kBlock;
    const int64_t to = from + kBlock;
    if (m_soiled[size_t(block % int64_t(m_soiled.size()))]) return Source::inputsForExcluded;
    bool unplaced = false;
    std::vector<uint32_t> sinks;
    for (const auto& input : m_inputs) {
        // Our own sounds never come from the monitors: what of them the stream's own recording
        // missed, or placed apart from the monitor's, would be heard there.
        if (input->own && input->alive(from - kGuardFrames, to + kGuardFrames)) return Source::inputsForExcluded;
        if (!input->alive(from, to)) continue;
        // A stream that stays out, where what it plays is not known (a paused one plays nothing).
        if (input->kind != Input::Kind::belongs && to > input->unheardFrom() && !input->corked)
            return Source::inputsForExcluded;
        if (input->sink == kNoSink)
            unplaced = true;
        else
            sinks.push_back(input->sink);
    }
    // Every sink a stream plays into has its monitor's sound of the block; with a stream of no
    // sink known yet, every monitor that has delivered.
    for (const uint32_t index : sinks)
        if (std::none_of(m_sinks.begin(), m_sinks.end(),
                         [&](const auto& sink) { return sink->index == index; }))
            return Source::inputsForMonitor;
    for (const auto& sink : m_sinks) {
        const bool needed =
            std::find(sinks.begin(), sinks.end(), sink->index) != sinks.end() || (unplaced && sink->first);
        if (needed && (!sink->first || *sink->first > from || !sink->heard || *sink->heard < to))
            return Source::inputsForMonitor;
    }
    return Source::monitors;
}

void SinkInputMixer::account(Input& input, int64_t from, int64_t to, Source source) {
    // Of a stream there before, the monitor's line tells from when the recording has sound.
    if (input.kind != Input::Kind::belongs || input.journaled || input.before) return;
    const std::optional<int64_t> joined = input.joinedAt();
    const int64_t lost = std::max<int64_t>(0, std::min(to, joined.value_or(to)) - std::max(from, input.told));
    if (source != Source::monitors && lost > 0) {
        input.lost += lost;
        if (source == Source::inputsForExcluded) input.lostToExcluded = true;
    }
    if (joined && to >= *joined) tell(input);
}

void SinkInputMixer::tell(Input& input) {
    input.journaled = true;
    if (!m_note) return;
    const QString stream = QStringLiteral("поток №") + QString::number(input.index);
    const QString waited =
        QString::number(milliseconds(std::max<int64_t>(0, *input.joinedAt() - input.told))) +
        QStringLiteral(" мс");
    const QString lost = QString::number(milliseconds(input.lost)) + QStringLiteral(" мс");
    const QString why = input.lostToExcluded ? QStringLiteral(": звучал звук, который в запись не берётся")
                                             : QStringLiteral(": монитор ещё не отдавал звук");
    if (input.first && input.lost > 0)
        // A program often opens its stream a while before it plays: the start is not known lost.
        m_note(true, stream + QStringLiteral(" подключился через ") + waited +
                         QStringLiteral(", начало могло не записаться (") + lost + QStringLiteral(")") + why);
    else if (input.first && double(*input.joinedAt() - input.told) / sampleRate > kLateJoin)
        m_note(false, stream + QStringLiteral(" подключился через ") + waited +
                          QStringLiteral(" - начало взято из монитора"));
    else if (!input.first && input.lost > 0)
        m_note(true, stream + QStringLiteral(" закончился до подключения, не записано ") + lost + why);
    else if (!input.first)
        m_note(false, stream + QStringLiteral(" закончился до подключения - взят из монитора"));
}

void SinkInputMixer::emitUpTo(int64_t target) {
    while (m_emitted < target) {
        const int64_t frames = std::min<int64_t>(target - m_emitted, m_ringFrames / 2);
        auto buffer = PcmBuffer::make(AudioFormat::standard(sampleRate, 2), frames);
        buffer->setFrameLength(frames);
        float* left = buffer->plane(0);
        float* right = buffer->plane(1);
        for (int64_t f = 0; f < frames; ++f) {
            const int64_t frame = m_emitted + f;
            const int64_t block = frame / kBlock;
            const int64_t inBlock = frame - block * kBlock;
            if (block != m_block) {
                const Source source = sourceOf(block);
                // The first block has none before it to fade from: faded in from the monitors, it
                // would carry what they hold of a sound that stays out, as our start sound.
                m_blockFadesFrom = m_block < 0 ? source == Source::monitors : m_lastFromMonitors;
                m_block = block;
                m_lastFromMonitors = source == Source::monitors;
                for (const auto& input : m_inputs)
                    account(*input, block * kBlock, (block + 1) * kBlock, source);
            }
            float weight = m_lastFromMonitors ? 1.0f : 0.0f;
            if (m_lastFromMonitors != m_blockFadesFrom) {
                const float through = (float(inBlock) + 0.5f) / float(kBlock);
                weight = m_lastFromMonitors ? through : 1.0f - through;
            }
            const size_t slot = size_t(frame % m_ringFrames) * 2;
            left[f] = std::clamp(weight * m_monitors[slot] + (1 - weight) * m_streams[slot], -1.0f, 1.0f);
            right[f] =
                std::clamp(weight * m_monitors[slot + 1] + (1 - weight) * m_streams[slot + 1], -1.0f, 1.0f);
            m_monitors[slot] = m_monitors[slot + 1] = m_streams[slot] = m_streams[slot + 1] = 0.0f;
            if (inBlock == kBlock - 1) m_soiled[size_t(block % int64_t(m_soiled.size()))] = 0;
        }
        const double stamp = m_start + double(m_emitted) / sampleRate;
        m_emitted += frames;
        if (m_output) m_output(buffer, stamp);
    }
    std::erase_if(m_inputs, [&](const auto& input) {
        return input->ended && *input->ended <= m_emitted &&
               (input->journaled || input->before || input->kind != Input::Kind::belongs);
    });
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
    if (m_running && until) {
        for (const auto& sink : m_sinks)
            sink->placement.release(monitorTake(*sink));
        for (const auto& input : m_inputs) {
            input->placement.release(inputTake(*input));
            if (input->kind == Input::Kind::unknown) settle(*input, std::nullopt);
        }
        emitUpTo(frameAt(*until));
    }
    m_running = false;
    m_timer.reset();
    m_inputs.clear();
    m_sinks.clear();
    m_requests.reset();
}

} // namespace sorvel::recorder
