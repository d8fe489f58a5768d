/*
 * Measures the microphone's level through one meter object that all the client's closures share.
 * The calls build on each other: canListen() picks the source, installTap() makes a stream in that
 * source's format and start() connects it. Removing the tap and stopping both drop the stream, so
 * a new tap is needed before the next start; prepare has nothing to do.
 */
#include "SorvelProto/Record/AudioLevelEngineClient.h"

#include "Platform/Audio/PulseContext.h"
#include "Platform/Audio/PulseError.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Record/AudioLevelBlocks.h"

#include <memory>
#include <optional>

namespace sorvel::proto {

namespace {

using platform::PulseContext;
using platform::PulseDevice;
using platform::PulseRecordStream;

// One record stream on the default source, in its own rate and channels, asking for 2048-frame
// pieces; the blocks it feeds live on the sound server's loop thread.
class PulseLevelMeter {
public:
    bool canListen() {
        // Forgets the earlier choice, so a server error or a missing default source gives false
        // rather than an old answer.
        m_source.reset();
        try {
            m_pulse = PulseContext::shared();
            const QString name = m_pulse->serverInfo().defaultSourceName;
            for (const PulseDevice& source : m_pulse->devices(PulseDevice::Kind::source))
                // A monitor carries what the computer plays, not what the microphone hears.
                if (source.name == name && !source.monitor && source.rate > 0 && source.channels > 0)
                    m_source = source;
        } catch (const platform::PulseError& error) {
            Trace::write(Trace::Kind::state,
                         QStringLiteral("индикатор микрофона: звуковой сервер недоступен: ") +
                             error.userText());
        }
        return m_source.has_value();
    }

    void installTap(AudioLevelEngineClient::Receiver receiver) {
        // No stream is made without a chosen source, and start() then throws.
        if (!m_pulse || !m_source) return;
        PulseRecordStream::Options options;
        options.name = QStringLiteral("SORVEL level meter");
        options.rate = m_source->rate;
        options.channels = m_source->channels;
        options.fragmentFrames = uint32_t(AudioLevelBlocks::bufferFrames);
        // The rate and channels above belong to this source, so the stream should not be moved to
        // another.
        options.dontMove = true;
        m_stream = std::make_unique<PulseRecordStream>(*m_pulse, options);
        // Owned by the handler, so the blocks live as long as it does; each tap begins with an
        // empty buffer.
        auto blocks = std::make_shared<AudioLevelBlocks>(std::move(receiver));
        const int channels = m_source->channels;
        m_stream->setDataHandler(
            [blocks, channels](const float* samples, int64_t frames, std::optional<double>) {
                blocks->append(samples, frames, channels);
            });
    }

    void start() {
        if (!m_stream || !m_source) throw platform::PulseError::missing(QStringLiteral("level meter"));
        // Connects by name to the source canListen() found, even if the default has changed since.
        m_stream->connectAndWait(m_source->name);
    }

    // Disconnected, the stream calls no handler again.
    void stop() { m_stream.reset(); }

private:
    // Declared before m_stream and so destroyed after it: the stream is built on this context.
    std::shared_ptr<PulseContext> m_pulse;
    std::optional<PulseDevice> m_source;
    std::unique_ptr<PulseRecordStream> m_stream;
};

} // namespace

AudioLevelEngineClient AudioLevelEngineClient::live() {
    auto meter = std::make_shared<PulseLevelMeter>();
    return {[meter] { return meter->canListen(); },
            [meter](Receiver receiver) { meter->installTap(std::move(receiver)); },
            [] {},
            [meter] { meter->start(); },
            [meter] { meter->stop(); },
            [meter] { meter->stop(); }};
}

} // namespace sorvel::proto
