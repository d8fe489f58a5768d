#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace sorvel::vault {

// A serial queue on a thread of its own that also waits for one readable descriptor and one
// timer: everything of a folder watcher happens on it, in order. Work posted from the queue's
// own thread runs inline in sync(), so nothing ever waits for the queue from the queue.
class VaultWatcherQueue : public std::enable_shared_from_this<VaultWatcherQueue> {
public:
    using Clock = std::chrono::steady_clock;

    static std::shared_ptr<VaultWatcherQueue> start(const char* threadName);
    ~VaultWatcherQueue();
    VaultWatcherQueue(const VaultWatcherQueue&) = delete;
    VaultWatcherQueue& operator=(const VaultWatcherQueue&) = delete;

    [[nodiscard]] bool isCurrent() const;
    // Runs the work on the queue and waits for it; its exception reaches the caller.
    void sync(const std::function<void()>& work);
    // Queues the work behind what is already queued.
    void async(std::function<void()> work);

    // On the queue only. Each slot has one owner at a time; clearing names the owner, so a
    // late clear by an old owner leaves a new owner's reader or timer alone.
    void setReader(const void* owner, int descriptor, std::function<void()> onReadable);
    void clearReader(const void* owner);
    void setTimer(const void* owner, Clock::time_point at, std::function<void()> onTimer);
    void clearTimer(const void* owner);
    [[nodiscard]] bool timerArmed(const void* owner) const;

    // Ends the thread once the work queued so far has run: joined when called from another
    // thread, left to end by itself when called on the queue.
    void finish();

private:
    VaultWatcherQueue();
    void run(const char* threadName);
    void wake();

    std::mutex m_mutex;
    std::deque<std::function<void()>> m_tasks;
    bool m_finishing = false;
    int m_wake = -1;
    std::thread m_thread;
    std::thread::id m_id;

    // Touched on the queue's thread only.
    const void* m_readerOwner = nullptr;
    int m_reader = -1;
    std::function<void()> m_onReadable;
    const void* m_timerOwner = nullptr;
    Clock::time_point m_timerAt;
    std::function<void()> m_onTimer;
};

} // namespace sorvel::vault
