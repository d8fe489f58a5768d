#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <thread>

namespace sorvel::test {

// Writes PCM into a pipe source's FIFO at the pace the source plays it (10 ms pieces), on its own
// thread, once or in a loop, until stopped. Stopping closes the FIFO: the source then stalls.
class PipeFeeder {
public:
    // bytesPerSecond = rate × channels × bytes per sample.
    PipeFeeder(const QString& fifo, QByteArray pcm, int bytesPerSecond, bool loop);
    ~PipeFeeder();
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;

    void stop();
    [[nodiscard]] bool finished() const { return m_finished; }

private:
    void run(int descriptor);

    QByteArray m_pcm;
    int m_bytesPerSecond;
    bool m_loop;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

} // namespace sorvel::test
