#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <chrono>
#include <thread>

namespace sorvel::test {

// Writes PCM into a pipe source's FIFO at the pace the source plays it (10 ms pieces), on its own
// thread, once or in a loop, until stopped. Stopping closes the FIFO: the source then stalls.
class PipeFeeder {
public:
    // bytesPerSecond = rate × channels × bytes per sample. Pieces stay within PIPE_BUF, so that
    // each write is whole.
    PipeFeeder(const QString& fifo, QByteArray pcm, int bytesPerSecond, bool loop,
               std::chrono::milliseconds piece = std::chrono::milliseconds(10));
    ~PipeFeeder();
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    void stop();
    [[nodiscard]] bool finished() const { return m_finished; }
    // The time of the first sample: sample k sounds k / rate later, and enters the pipe with the
    // last sample of its 10 ms piece, as a sound card hands over what it has recorded.
    [[nodiscard]] std::chrono::steady_clock::time_point startedAt() const { return m_start; }
    // The processor time the feeding thread has used, so a measurement can leave it out.
    [[nodiscard]] double cpuSeconds() const { return m_cpuSeconds; }

private:
    void run(int descriptor);

    QByteArray m_pcm;
    int m_bytesPerSecond;
    bool m_loop;
    qsizetype m_piece;
    std::chrono::steady_clock::time_point m_start;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::atomic<double> m_cpuSeconds{0};
    std::thread m_thread;
};

} // namespace sorvel::test
