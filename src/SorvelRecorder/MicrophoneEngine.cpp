/*
 * Owns one record stream on a fixed source and turns its interleaved fragments into time-stamped,
 * de-interleaved buffers for the tap. start() builds and connects a new stream; after that the
 * sound server's loop thread drives onData() and onChange(), while callers change the shared tap,
 * handler and running flag under the context's lock. Install the tap and the handler before
 * start(), since data without a tap is dropped.
 */
#include "MicrophoneEngine.h"

#include "HostClock.h"
#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"
#include "Platform/Audio/PulseRecordStream.h"

namespace sorvel::recorder {

using platform::PulseContext;
using platform::PulseError;
using platform::PulseRecordStream;

namespace {

// A missing source gives the default format and a negative channel count becomes 0; start()
// refuses both.
AudioFormat formatOf(const std::optional<platform::PulseDevice>& source) {
    return source ? AudioFormat::standard(source->rate, uint32_t(std::max(source->channels, 0)))
                  : AudioFormat{};
}

} // namespace

// Each member is built from the one before it (source, format, clock), so their declaration order
// in the class matters. The format is read from m_source because the parameter has already been
// moved from.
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
    // Drops an earlier stream and resets the clock, so a restart does not carry on the old
    // stream's timing.
    stop();
    if (!m_source || m_format.channels == 0 || m_format.sampleRate <= 0)
        throw PulseError::missing(QStringLiteral("record stream: no source"));
    auto stream = std::make_unique<PulseRecordStream>(
        m_pulse, PulseRecordStream::Options{.name = QStringLiteral("Sorvel microphone"),
                                            .rate = uint32_t(m_format.sampleRate),
                                            .channels = int(m_format.channels),
                                            .fragmentFrames = uint32_t(fragmentFrames),
                                            .dontMove = true});
    stream->setDataHandler([this](const float* samples, int64_t frames, std::optional<double> latency) {
        onData(samples, frames, latency);
    });
    // If this throws, the local stream is destroyed and m_running stays false. The change handler
    // is set only afterwards, so a failure to connect leaves as the exception and not also as a
    // configuration change.
    stream->connectAndWait(m_source->name);
    stream->setChangeHandler([this](PulseRecordStream::Change change) { onChange(int(change)); });
    PulseContext::Lock lock(m_pulse);
    m_stream = std::move(stream);
    m_running = true;
}

void MicrophoneEngine::pause() {
    PulseContext::Lock lock(m_pulse);
    if (!m_stream) return;
    // Cleared before corking, so a change reported during the pause does not call the handler.
    m_running = false;
    m_stream->cork(true);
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
    m_clock.reset();
    m_stream.reset();
}

// On the loop thread.
void MicrophoneEngine::onChange(int told) {
    // The change travels as an int because the header only forward-declares PulseRecordStream and
    // cannot name its nested enum.
    const auto change = PulseRecordStream::Change(told);
    if (change == PulseRecordStream::Change::ready) return;
    if (change == PulseRecordStream::Change::failed) {
        if (!m_running) return;
        // Cleared before the handler runs, so it already sees a stopped engine and a second
        // failure is not reported again.
        m_running = false;
        if (m_configurationChanged) m_configurationChanged();
        return;
    }
    // A suspended source that wakes again needs nothing; going to sleep does.
    if (m_stream && !m_stream->isSuspended() && m_stream->isReady() && m_source &&
        m_source->name == m_stream->deviceName())
        return;
    // Reached when the stream is suspended, not ready or on a device other than the one the engine
    // was made for.
    if (m_running && m_configurationChanged) m_configurationChanged();
}

// On the loop thread.
void MicrophoneEngine::onData(const float* samples, int64_t frames, std::optional<double> latency) {
    if (!m_tap) return;
    // Read before the samples are copied, so the copying time does not shift the stamp.
    const double now = HostClock::now();
    auto buffer = PcmBuffer::deinterleaved(samples, frames, m_format.sampleRate, m_format.channels);
    // The stream's latency is how long ago its oldest unread frame was captured.
    const double delay = latency.value_or(double(frames) / m_format.sampleRate);
    // With no latency known, the fragment's own length stands in: 4096 frames at 48 kHz place the
    // first frame about 85 ms before now.
    m_tap(buffer, m_clock.stamp(now - delay, frames));
}

} // namespace sorvel::recorder
