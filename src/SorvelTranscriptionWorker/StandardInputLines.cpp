#include "StandardInputLines.h"

#include "SorvelStorage/Async/Event.h"

#include <QCoreApplication>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace sorvel::worker {
namespace {

// What the reader has handed over and the loop not yet taken: the lines' bytes plus each line's
// own record and hand-over, so that blank lines count too. The reader waits while this is as much
// as the longest line it accepts: input that comes faster than the loop takes it stays in the pipe.
class Budget {
public:
    static qsizetype cost(const whisper::BatchSessionLine& line) { return line.text.size() + perLine; }

    void spend(qsizetype amount) {
        std::unique_lock guard(m_lock);
        m_given.wait(guard, [&] {
            return m_abandoned || m_held == 0 || m_held + amount <= StandardInputLines::maximumLineLength;
        });
        m_held += amount;
    }
    void refund(qsizetype amount) {
        {
            const std::lock_guard guard(m_lock);
            m_held -= amount;
        }
        m_given.notify_one();
    }
    // Nobody takes lines any more: the reader no longer waits.
    void abandon() {
        {
            const std::lock_guard guard(m_lock);
            m_abandoned = true;
        }
        m_given.notify_one();
    }

private:
    // A line's record and its queued hand-over, about.
    static constexpr qsizetype perLine = 256;

    std::mutex m_lock;
    std::condition_variable m_given;
    qsizetype m_held = 0;
    bool m_abandoned = false;
};

} // namespace

// Lives on the loop's thread; the reading thread hands each line over through that thread's queue.
struct StandardInputLines::State {
    std::deque<whisper::BatchSessionLine> lines;
    bool ended = false;
    async::Event changed;
    std::shared_ptr<Budget> budget = std::make_shared<Budget>();

    ~State() { budget->abandon(); }
};

namespace {

using State = StandardInputLines::State;

void deliver(const std::weak_ptr<State>& target, std::optional<whisper::BatchSessionLine> line) {
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [target, line = std::move(line)]() mutable {
            const std::shared_ptr<State> state = target.lock();
            if (!state) return;
            if (line)
                state->lines.push_back(std::move(*line));
            else
                state->ended = true;
            state->changed.set();
        },
        Qt::QueuedConnection);
}

void deliverLine(const std::weak_ptr<State>& target, Budget& budget, whisper::BatchSessionLine line) {
    budget.spend(Budget::cost(line));
    deliver(target, std::move(line));
}

// Blocks in read(2); ends at end of input, a read error or an over-long line.
void readAll(int fd, const std::weak_ptr<State>& state, const std::shared_ptr<Budget>& budget) {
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
                deliverLine(state, *budget, whisper::BatchSessionLine{{}, true});
                return;
            }
            if (end)
                deliverLine(state, *budget, whisper::BatchSessionLine{std::exchange(current, {}), false});
            start = stop + 1;
        }
    }
    if (!current.isEmpty()) deliverLine(state, *budget, whisper::BatchSessionLine{current, false});
    deliver(state, std::nullopt);
}

} // namespace

StandardInputLines::StandardInputLines(int fd)
    : m_state(std::make_shared<State>()) {
    // Detached: the process exits while the thread may still block in read(2).
    std::thread([fd, state = std::weak_ptr<State>(m_state), budget = m_state->budget] {
        readAll(fd, state, budget);
    }).detach();
}

QCoro::Task<std::optional<whisper::BatchSessionLine>> StandardInputLines::next() {
    auto state = m_state;
    while (state->lines.empty() && !state->ended) {
        state->changed.reset();
        co_await state->changed;
    }
    if (state->lines.empty()) co_return std::nullopt;
    auto line = std::move(state->lines.front());
    state->lines.pop_front();
    state->budget->refund(Budget::cost(line));
    co_return line;
}

} // namespace sorvel::worker
