#pragma once

#include "PulseContext.h"

#include <QString>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace sorvel::platform {

// A stream of some program on the sound server: playing into a sink or recording from a source.
struct AudioStream {
    enum class Direction { playing, recording };

    Direction direction = Direction::playing;
    uint32_t index = 0;
    // application.process.binary and the Flatpak application.id, as the stream carries them.
    QString binary;
    QString flatpakId;
    // Paused by its program: holds the device but moves no sound.
    bool corked = false;

    friend bool operator==(const AudioStream&, const AudioStream&) = default;
};

// The server's sink inputs and source outputs, kept current through its subscription, so asking
// which programs use sound is a read of memory. Connects on first use and again after the server
// went away (at most every few seconds); without a server there are no streams. Thread-safe.
class StreamWatch {
public:
    static StreamWatch& shared();

    StreamWatch();
    ~StreamWatch();
    StreamWatch(const StreamWatch&) = delete;
    StreamWatch& operator=(const StreamWatch&) = delete;

    // The streams as of the server's latest word. Never the loop thread's.
    [[nodiscard]] std::vector<AudioStream> streams();
    // How many complete lists have arrived so far; a test waits for the next one.
    [[nodiscard]] uint64_t snapshots();
    // Waits until more than `after` lists arrived or the time is up; true when they did.
    bool waitForSnapshot(uint64_t after, std::chrono::milliseconds timeout);

private:
    void connect();
    void disconnect();
    // Under the loop's lock: reads both lists again, or once more after the read in flight.
    void refresh();

    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<AudioStream> m_streams;
    uint64_t m_snapshots = 0;
    bool m_lost = false;

    // The connection, used from the callers' thread.
    std::mutex m_connecting;
    std::shared_ptr<PulseContext> m_pulse;
    std::unique_ptr<PulseContext::Requests> m_requests;
    std::unique_ptr<PulseContext::Watch> m_events;
    std::unique_ptr<PulseContext::Watch> m_loss;
    std::chrono::steady_clock::time_point m_lastTry{};
    bool m_tried = false;
    // Under the loop's lock.
    bool m_reading = false;
    bool m_again = false;
};

} // namespace sorvel::platform
