#pragma once

#include <functional>
#include <mutex>

namespace sorvel::proto {

// Closes the live worker's standard input from any thread, so the worker finishes and exits:
// what the application's quit hook uses. The supervisor sets the action when a session starts
// and clears it when the session ends.
class SessionInputCloser {
public:
    void set(std::function<void()> close) {
        const std::lock_guard guard(m_lock);
        m_close = std::move(close);
    }
    // Runs the action, if any, outside the lock.
    void closeInput() {
        std::function<void()> close;
        {
            const std::lock_guard guard(m_lock);
            close = m_close;
        }
        if (close) close();
    }

private:
    std::mutex m_lock;
    std::function<void()> m_close;
};

} // namespace sorvel::proto
