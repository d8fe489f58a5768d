#pragma once

#include "PcmBuffer.h"
#include "Platform/Audio/PulseRecordStream.h"
#include "RecordingAudioSources.h"

#include <QHash>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::platform {
class PulseContext;
class PulseTimer;
struct PulseDevice;
struct PulseEvent;
struct PulseSinkInput;
} // namespace sorvel::platform

namespace sorvel::recorder {

// The sound of other programs as one 48 kHz stereo stream, paced by the host clock and so running
// on through silence; output buffers carry the host-clock seconds of their first frame.
//
// What a sink plays is taken from its monitor, which carries every stream from its first sample
// to its last: a stream of its own, joined only once the server has told of it, would miss what
// the sink rendered meanwhile (up to two seconds on a sink nobody asks for a low latency), and
// the server drops what it still held for it when the stream goes. But the monitor also carries
// what must stay out: this process's own sounds, and with one application the other programs'.
// So every sink input is recorded apart as well; wherever one that stays out sounds (or could,
// being new and not yet heard), and while one of this process plays at all, the output is the
// sum of the inputs that belong instead, and the monitor again once it is quiet. Deciding that waits, the output trailing the clock, until
// every new input is known. Everything but start and finish runs on the sound server's loop thread.
class SinkInputMixer {
public:
    using Output = std::function<void(const std::shared_ptr<PcmBuffer>&, double hostTime)>;
    // A line for the capture journal: a stream that joined late or ended before it joined, a
    // monitor that cannot be used. Called on the loop thread.
    using Note = std::function<void(bool failure, const QString& text)>;

    static constexpr double sampleRate = 48000;
    // How far output trails the clock at least, so every stream's audio of a moment is in before
    // it is sent; streams with a longer latency lengthen it (to their latency and a tenth of a
    // second). What a kill loses of the track is this trail and what the encoder still holds.
    static constexpr double delay = 0.15;

    SinkInputMixer(platform::PulseContext& pulse, RecordingAudioSources::SystemAudioScope scope,
                   Output output, Note note = {});
    ~SinkInputMixer();
    SinkInputMixer(const SinkInputMixer&) = delete;
    SinkInputMixer& operator=(const SinkInputMixer&) = delete;

    // Throws PulseError when the server cannot be asked.
    void start();
    // Sends everything up to the given instant (waiting for it to arrive), then closes the streams.
    void finish(std::optional<double> until);
    // The program of a sink input or client, by its properties.
    static bool matches(const QHash<QString, QString>& properties, const QString& identifier);
    // The sink inputs recorded apart.
    [[nodiscard]] int streamCount() const;
    // How a sink's monitor is recorded, here and while it waits for a recording.
    static platform::PulseRecordStream::Options monitorOptions();

private:
    struct Sink;
    struct Input;
    class Requests;

    void onEvent(const platform::PulseEvent& event);
    Sink* sinkOf(uint32_t index);
    Input* inputOf(uint32_t index);
    void watchSink(const platform::PulseDevice& sink);
    void monitorFailed(uint32_t index);
    void forgetSink(uint32_t index);
    std::function<void(int64_t, const float*, int64_t)> monitorTake(Sink& sink);
    void add(std::vector<float>& ring, int64_t at, const float* samples, int64_t frames) const;
    void appeared(uint32_t index);
    void consider(const platform::PulseSinkInput& input);
    // The server told whose it is (nothing: it never did).
    void settle(Input& input, std::optional<bool> belongs);
    void open(Input& input);
    void inputFailed(Input* input);
    void removed(uint32_t index);
    std::function<void(int64_t, const float*, int64_t)> inputTake(Input& input);
    void take(Input& input, int64_t at, const float* samples, int64_t frames);
    // The host-clock seconds of a piece's first frame.
    double stamp(int64_t frames, std::optional<double> latency);
    // Output frames [from, to) cannot be taken from the monitors.
    void soil(int64_t from, int64_t to);
    void need(double now, double trailing);
    void tick();
    // The output frame of a host-clock instant.
    [[nodiscard]] int64_t frameAt(double hostTime) const;
    // How far output may go.
    [[nodiscard]] int64_t decided(int64_t target) const;
    // Where a block of output comes from: the monitors, or the inputs that belong, because a
    // sound that stays out may sound in it or because a monitor has not brought it.
    enum class Source { monitors, inputsForExcluded, inputsForMonitor };
    [[nodiscard]] Source sourceOf(int64_t block) const;
    void emitUpTo(int64_t target);
    // What of a new stream's start the output took from the inputs instead of the monitors.
    void account(Input& input, int64_t from, int64_t to, Source source);
    void tell(Input& input);

    platform::PulseContext& m_pulse;
    RecordingAudioSources::SystemAudioScope m_scope;
    Output m_output;
    Note m_note;
    std::vector<std::unique_ptr<Sink>> m_sinks;
    std::vector<std::unique_ptr<Input>> m_inputs;
    // What the monitors carry, what the inputs that belong carry, and per block of output whether
    // the monitors must not be used; each ring is indexed by output frame modulo its length.
    std::vector<float> m_monitors;
    std::vector<float> m_streams;
    std::vector<uint8_t> m_soiled;
    int64_t m_ringFrames;
    double m_start = 0;
    double m_delay = delay;
    double m_windowStart = 0;
    double m_previousNeed = 0;
    double m_currentNeed = 0;
    int64_t m_emitted = 0;
    // The block being sent, whether it comes from the monitors, and whether the one before did:
    // a change of source fades over the block.
    int64_t m_block = -1;
    bool m_lastFromMonitors = true;
    bool m_blockFadesFrom = true;
    bool m_running = false;
    std::unique_ptr<platform::PulseTimer> m_timer;
    // Cancelled when the mixer finishes, with the subscription, so no answer reaches it after.
    std::unique_ptr<Requests> m_requests;
};

} // namespace sorvel::recorder
