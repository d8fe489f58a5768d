#pragma once

#include "PcmBuffer.h"
#include "RecordingAudioSources.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::platform {
class PulseContext;
class PulseTimer;
struct PulseSinkInput;
} // namespace sorvel::platform

namespace sorvel::recorder {

// The sound of other programs: one monitor stream per sink input (never this process's own),
// following inputs that come and go, mixed into one 48 kHz stereo stream that is paced by the
// host clock and so keeps running through silence. Output buffers carry the host-clock seconds
// of their first frame. Everything but start and finish runs on the sound server's loop thread.
class SinkInputMixer {
public:
    using Output = std::function<void(const std::shared_ptr<PcmBuffer>&, double hostTime)>;

    static constexpr double sampleRate = 48000;
    // How far output trails the clock at least, so every input's audio of a moment is in before it
    // is sent; inputs with a longer latency lengthen it (to their latency and a tenth of a second).
    // What a kill loses of the track is this trail and what the encoder still holds.
    static constexpr double delay = 0.15;

    SinkInputMixer(platform::PulseContext& pulse, RecordingAudioSources::SystemAudioScope scope,
                   Output output);
    ~SinkInputMixer();
    SinkInputMixer(const SinkInputMixer&) = delete;
    SinkInputMixer& operator=(const SinkInputMixer&) = delete;

    // Throws PulseError when the server cannot be asked.
    void start();
    // Sends everything up to the given instant (waiting for it to arrive), then closes the streams.
    void finish(std::optional<double> until);
    // The program of a sink input or client, by its properties.
    static bool matches(const QHash<QString, QString>& properties, const QString& identifier);
    [[nodiscard]] int streamCount() const;

private:
    struct Input;
    class Requests;

    void consider(const platform::PulseSinkInput& input);
    void open(uint32_t sinkInput, uint32_t sink);
    void close(uint32_t sinkInput);
    void receive(Input& input, const float* samples, int64_t frames, std::optional<double> latency);
    // An input's data of a moment arrived this long after it: the output trails by at least that.
    void need(double now, double trailing);
    void tick();
    void emitUpTo(double until);

    platform::PulseContext& m_pulse;
    RecordingAudioSources::SystemAudioScope m_scope;
    Output m_output;
    std::vector<std::unique_ptr<Input>> m_inputs;
    std::vector<float> m_ring;
    int64_t m_ringFrames;
    double m_start = 0;
    double m_delay = delay;
    double m_windowStart = 0;
    double m_previousNeed = 0;
    double m_currentNeed = 0;
    int64_t m_emitted = 0;
    bool m_running = false;
    std::unique_ptr<platform::PulseTimer> m_timer;
    // Cancelled when the mixer finishes, with the subscription, so no answer reaches it after.
    std::unique_ptr<Requests> m_requests;
};

} // namespace sorvel::recorder
