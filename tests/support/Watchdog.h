#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace sorvel::test {

// Ends the test run when the work it watches has not ended by the limit: for work that must end in
// bounded time on the watching thread itself (the main thread's event loop). The limit is far
// beyond what the work takes, so only work without a bound trips it; it says so on stderr.
class Watchdog {
public:
    explicit Watchdog(std::chrono::seconds limit, const char* what = "the watched work")
        : m_thread([this, limit, what] {
            std::unique_lock<std::mutex> held(m_lock);
            if (!m_changed.wait_for(held, limit, [this] { return m_ended; })) {
                std::fprintf(stderr, "%s never ended\n", what);
                std::abort();
            }
        }) {}
    ~Watchdog() {
        {
            const std::lock_guard<std::mutex> held(m_lock);
            m_ended = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_ended = false;
    std::thread m_thread;
};

} // namespace sorvel::test
