/*
 * Runs posted tasks, one descriptor's callback and one timer's callback on a single thread that
 * sleeps in poll(). Work from other threads goes into the task list under the mutex, and a write
 * to the eventfd then ends the sleep. Each pass of the loop drains the tasks, polls, serves the
 * reader and then the timer. The reader and timer slots have no lock of their own, which is why
 * they belong to the queue's thread.
 */
#include "VaultWatcherQueue.h"

#include <cerrno>
#include <future>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace sorvel::vault {

VaultWatcherQueue::VaultWatcherQueue()
    : m_wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

VaultWatcherQueue::~VaultWatcherQueue() {
    // The thread's closure shares ownership of the queue, so the last reference may go on that
    // very thread, where a join could never finish.
    if (m_thread.joinable()) m_thread.detach();
    if (m_wake >= 0) ::close(m_wake);
}

std::shared_ptr<VaultWatcherQueue> VaultWatcherQueue::start(const char* threadName) {
    std::shared_ptr<VaultWatcherQueue> queue(new VaultWatcherQueue());
    if (queue->m_wake < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
    // Posting waits for the id under the mutex, so the thread's first task already sees it.
    std::lock_guard guard(queue->m_mutex);
    // The captured pointer keeps the queue alive until run() returns. The name is captured as a
    // bare pointer, so its text must still exist when the thread reads it.
    queue->m_thread = std::thread([self = queue, threadName] { self->run(threadName); });
    queue->m_id = queue->m_thread.get_id();
    return queue;
}

bool VaultWatcherQueue::isCurrent() const {
    return std::this_thread::get_id() == m_id;
}

void VaultWatcherQueue::wake() {
    const uint64_t one = 1;
    while (::write(m_wake, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void VaultWatcherQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // Capturing locals by reference works because get() below holds this frame until the task has
    // delivered a result or an exception.
    async([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    finished.get();
}

void VaultWatcherQueue::async(std::function<void()> work) {
    {
        std::lock_guard guard(m_mutex);
        m_tasks.push_back(std::move(work));
    }
    wake();
}

void VaultWatcherQueue::setReader(const void* owner, int descriptor, std::function<void()> onReadable) {
    m_readerOwner = owner;
    m_reader = descriptor;
    m_onReadable = std::move(onReadable);
}

void VaultWatcherQueue::clearReader(const void* owner) {
    if (m_readerOwner != owner) return;
    m_readerOwner = nullptr;
    m_reader = -1;
    m_onReadable = nullptr;
}

void VaultWatcherQueue::setTimer(const void* owner, Clock::time_point at, std::function<void()> onTimer) {
    m_timerOwner = owner;
    m_timerAt = at;
    m_onTimer = std::move(onTimer);
}

void VaultWatcherQueue::clearTimer(const void* owner) {
    if (m_timerOwner != owner) return;
    m_timerOwner = nullptr;
    m_onTimer = nullptr;
}

bool VaultWatcherQueue::timerArmed(const void* owner) const {
    // Without the null test an empty slot would count as armed for a null owner.
    return owner && m_timerOwner == owner;
}

void VaultWatcherQueue::finish() {
    {
        std::lock_guard guard(m_mutex);
        m_finishing = true;
    }
    wake();
    if (isCurrent())
        m_thread.detach();
    else if (m_thread.joinable())
        m_thread.join();
}

void VaultWatcherQueue::run(const char* threadName) {
    ::pthread_setname_np(::pthread_self(), threadName);
    {
        // Wait until start() has stored the thread's id.
        std::lock_guard guard(m_mutex);
    }
    for (;;) {
        for (;;) {
            std::function<void()> task;
            {
                std::lock_guard guard(m_mutex);
                if (m_tasks.empty()) break;
                task = std::move(m_tasks.front());
                m_tasks.pop_front();
            }
            // Runs without the mutex, so a task may itself post work, which this same drain then
            // picks up.
            task();
        }
        {
            std::lock_guard guard(m_mutex);
            // Checked under the lock, so a task posted since the drain still runs before the
            // thread ends.
            if (m_finishing && m_tasks.empty()) return;
        }

        pollfd fds[2] = {{m_wake, POLLIN, 0}, {m_reader, POLLIN, 0}};
        const nfds_t count = m_reader >= 0 ? 2 : 1;
        int timeout = -1;
        if (m_timerOwner) {
            // Rounded up: 0.4 ms left waits 1 ms rather than spinning on a zero timeout. A
            // deadline already past gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_timerAt - Clock::now()).count();
            timeout = int(std::max<long long>(left, 0));
        }
        const int ready = ::poll(fds, count, timeout);
        if (ready < 0 && errno != EINTR) continue;
        if (fds[0].revents & POLLIN) {
            uint64_t counter = 0;
            // One read takes the whole eventfd counter, so several wakes cost a single pass.
            while (::read(m_wake, &counter, sizeof counter) < 0 && errno == EINTR) {
            }
        }
        if (count == 2 && (fds[1].revents & (POLLIN | POLLERR | POLLHUP)) && m_onReadable) {
            // A copy, because the callback may clear or replace the slot while it runs.
            const auto onReadable = m_onReadable;
            onReadable();
        }
        if (m_timerOwner && Clock::now() >= m_timerAt) {
            // The slot is emptied before the call, so the callback can arm the next timer without
            // it being wiped afterwards.
            const auto onTimer = std::move(m_onTimer);
            m_timerOwner = nullptr;
            m_onTimer = nullptr;
            onTimer();
        }
    }
}

} // namespace sorvel::vault
