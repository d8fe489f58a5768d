#pragma once

#include <QCoro/QCoroTask>
#include <atomic>
#include <memory>
#include <vector>

namespace sorvel::async {
class SerialQueue;
}

namespace sorvel::speech {

// The read-aloud stream to the default output: mono float samples queued from any thread and
// played in order on a thread of its own beside the interface sounds. The sound server's stream
// starts once the pre-roll (the buffer duration) is queued, or the reading has ended, so playback
// does not stall right after it begins; stop() drops what is queued and falls silent at once.
class SpeechAudioOutput {
public:
    enum class Ending { played, stopped, failed };

    SpeechAudioOutput();
    ~SpeechAudioOutput();
    SpeechAudioOutput(const SpeechAudioOutput&) = delete;
    SpeechAudioOutput& operator=(const SpeechAudioOutput&) = delete;

    // A new stream at the rate, dropping any before; false when no sound server or output answers.
    QCoro::Task<bool> begin(int sampleRate);
    // Any thread.
    void enqueue(std::vector<float> samples);
    void setBufferDuration(double seconds);
    // After the last enqueue: resolves once all of it has been heard, the stream was stopped, or it
    // broke (no output could be opened).
    QCoro::Task<Ending> finish();
    // Any thread.
    void stop();

    // Frames handed to the sound server in this stream so far (tests).
    [[nodiscard]] long long written() const { return m_written.load(); }
    // Frames handed to enqueue since the last begin (tests and benchmarks). Any thread.
    [[nodiscard]] long long enqueued() const { return m_enqueued.load(); }

private:
    struct Stream;

    std::shared_ptr<async::SerialQueue> m_thread;
    std::shared_ptr<Stream> m_stream;
    std::atomic<long long> m_written{0};
    std::atomic<long long> m_enqueued{0};
};

} // namespace sorvel::speech
