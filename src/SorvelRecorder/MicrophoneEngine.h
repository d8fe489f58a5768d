#pragma once

#include "PcmBuffer.h"
#include "Platform/Audio/PulseDevice.h"
#include "StreamClock.h"

#include <functional>
#include <memory>
#include <optional>

namespace sorvel::platform {
class PulseContext;
class PulseRecordStream;
} // namespace sorvel::platform

namespace sorvel::recorder {

// One record stream on one source: the microphone's "audio engine". It keeps the source and its
// format as they were when it was made; a source that changes needs a new engine. The tap and
// the configuration handler run on the sound server's loop thread.
class MicrophoneEngine {
public:
    // A de-interleaved buffer and the host-clock seconds of its first frame (now minus latency,
    // steadied over the stream).
    using Tap = std::function<void(const std::shared_ptr<PcmBuffer>&, std::optional<double>)>;

    static constexpr int64_t fragmentFrames = 4096;

    MicrophoneEngine(platform::PulseContext& pulse, std::optional<platform::PulseDevice> source);
    ~MicrophoneEngine();
    MicrophoneEngine(const MicrophoneEngine&) = delete;
    MicrophoneEngine& operator=(const MicrophoneEngine&) = delete;

    // 0 channels when there was no source.
    [[nodiscard]] AudioFormat inputFormat() const { return m_format; }
    [[nodiscard]] const std::optional<platform::PulseDevice>& source() const { return m_source; }

    void installTap(Tap tap);
    void removeTap();
    // Stream moved, suspended or failed while running.
    void setConfigurationHandler(std::function<void()> handler);

    // Connects a fresh stream and waits until it records; throws PulseError.
    void start();
    // Corks the stream: no buffers until the next start.
    void pause();
    void stop();
    [[nodiscard]] bool isRunning() const;

private:
    void onChange(int change);
    void onData(const float* samples, int64_t frames, std::optional<double> latency);
    void release();

    platform::PulseContext& m_pulse;
    std::optional<platform::PulseDevice> m_source;
    AudioFormat m_format;
    // Read on the loop thread only.
    StreamClock m_clock;
    std::unique_ptr<platform::PulseRecordStream> m_stream;
    Tap m_tap;
    std::function<void()> m_configurationChanged;
    bool m_running = false;
};

} // namespace sorvel::recorder
