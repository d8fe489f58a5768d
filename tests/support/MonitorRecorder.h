#pragma once

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct pa_simple;

namespace sorvel::test {

// Records what a null sink of the test's PulseAudio daemon plays, from its monitor (mono, float,
// 48 kHz), on a thread of its own, stamping each stretch with the steady-clock time it left the
// sink, so a test can ask what sounded when. Make it after the PulseAudioFixture. While it lives
// it also plays silence into the sink at a low latency: a null sink that idled renders ahead and
// then holds new sound back until real time has caught up, which would delay or swallow a short
// first sound. That stream is named "keeps the sink awake".
class MonitorRecorder {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int sampleRate = 48000;

    struct Options {
        // Plays silence into the sink at a low latency, as above.
        bool keepAwake = true;
        // Takes the monitor's sound in pieces of 10 ms, and so asks the sink to play at a low
        // latency; without, it takes the server's default pieces and asks nothing of the sink,
        // as a parecord beside does: the sink renders as far ahead as others let it.
        bool lowLatency = true;
    };

    explicit MonitorRecorder(const QString& source = QStringLiteral("sorvel_test_sink.monitor"))
        : MonitorRecorder(source, Options{}) {}
    MonitorRecorder(const QString& source, Options options);
    ~MonitorRecorder();
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // Waits until the monitor delivers at the pace of real time and a click played at a known
    // instant is heard then (the first stream the sink takes after idling is not). False on time-out,
    // and always without the keeper.
    bool waitUntilSteady(std::chrono::milliseconds timeout = std::chrono::seconds(8));
    // Waits (keeping no event loop) until what sounded up to the instant has been recorded.
    bool waitUntilRecorded(Clock::time_point instant,
                           std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Root mean square of what sounded in [from, to).
    [[nodiscard]] double level(Clock::time_point from, Clock::time_point to) const;
    // The strength of one frequency in [from, to) (Goertzel, as an amplitude).
    [[nodiscard]] double strength(double frequency, Clock::time_point from, Clock::time_point to) const;
    // The first instant at or after `from` whose 5 ms stretch rises above the level, if recorded.
    [[nodiscard]] std::optional<Clock::time_point> firstLoud(Clock::time_point from,
                                                             double threshold = 0.01) const;
    // The recorded samples of [from, to).
    [[nodiscard]] std::vector<float> samples(Clock::time_point from, Clock::time_point to) const;

    static double strength(const float* samples, size_t count, double frequency);

private:
    struct Block {
        int64_t end;            // sample index after the block
        Clock::time_point time; // when the block's last sample left the sink
        Clock::time_point arrival;
    };
    void run();
    void keepAwake();
    bool clickHeardInTime();
    [[nodiscard]] int64_t indexAt(Clock::time_point instant) const;
    [[nodiscard]] Clock::time_point timeAt(int64_t index) const;

    pa_simple* m_stream = nullptr;
    pa_simple* m_keeper = nullptr;
    QByteArray m_sink;
    std::atomic<int64_t> m_keeperLatency{-1};
    std::thread m_keeperThread;
    mutable std::mutex m_lock;
    std::vector<float> m_samples;
    std::vector<Block> m_blocks;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace sorvel::test
