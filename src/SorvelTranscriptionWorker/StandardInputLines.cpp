#include "StandardInputLines.h"

#include <QCoreApplication>
#include <cerrno>
#include <condition_variable>
#include <coroutine>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace sorvel::worker {

struct StandardInputLines::State {
    std::mutex lock;
    std::condition_variable taken;
    std::deque<whisper::BatchSessionLine> lines;
    // What the queued lines cost: their bytes and each line's own record, so that blank lines
    // count too.
    qsizetype held = 0;
    bool ended = false;
    std::coroutine_handle<> waiting;

    static qsizetype cost(const whisper::BatchSessionLine& line) {
        return line.text.size() + qsizetype(sizeof(whisper::BatchSessionLine));
    }

    // Blocks the reader while the queue holds as much as the longest line it accepts: input
    // that arrives faster than the loop takes it waits in the pipe, not in memory.
    void deliver(std::optional<whisper::BatchSessionLine> line) {
        std::coroutine_handle<> handle;
        {
            std::unique_lock guard(lock);
            if (line) {
                const qsizetype size = cost(*line);
                taken.wait(guard, [&] { return held == 0 || held + size <= maximumLineLength; });
                held += size;
                lines.push_back(std::move(*line));
            } else {
                ended = true;
            }
            handle = std::exchange(waiting, {});
        }
        if (handle)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
};

namespace {

using State = StandardInputLines::State;

// Blocks in read(2); ends at end of input, a read error or an over-long line.
void readAll(int fd, const std::shared_ptr<State>& state) {
    QByteArray current;
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        for (ssize_t start = 0; start < count;) {
            const char* end = static_cast<const char*>(memchr(buffer + start, '\n', count - start));
            const ssize_t stop = end ? end - buffer : count;
            current.append(buffer + start, stop - start);
            if (current.size() > StandardInputLines::maximumLineLength) {
                state->deliver(whisper::BatchSessionLine{{}, true});
                return;
            }
            if (end) state->deliver(whisper::BatchSessionLine{std::exchange(current, {}), false});
            start = stop + 1;
        }
    }
    if (!current.isEmpty()) state->deliver(whisper::BatchSessionLine{current, false});
    state->deliver(std::nullopt);
}

struct NextLine {
    State& state;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(std::coroutine_handle<> handle) {
        const std::lock_guard guard(state.lock);
        if (!state.lines.empty() || state.ended) return false;
        state.waiting = handle;
        return true;
    }
    void await_resume() const noexcept {}
};

} // namespace

StandardInputLines::StandardInputLines(int fd)
    : m_state(std::make_shared<State>()) {
    // Detached: the process exits while the thread may still block in read(2).
    std::thread([fd, state = m_state] { readAll(fd, state); }).detach();
}

QCoro::Task<std::optional<whisper::BatchSessionLine>> StandardInputLines::next() {
    auto state = m_state;
    NextLine waiting{*state};
    co_await waiting;
    std::unique_lock guard(state->lock);
    if (state->lines.empty()) co_return std::nullopt;
    auto line = std::move(state->lines.front());
    state->lines.pop_front();
    state->held -= State::cost(line);
    guard.unlock();
    state->taken.notify_one();
    co_return line;
}

} // namespace sorvel::worker
