#include "StandardInputLines.h"

#include "SorvelStorage/Async/Event.h"

#include <QCoreApplication>
#include <cerrno>
#include <deque>
#include <thread>
#include <unistd.h>

namespace sorvel::worker {

// Lives on the loop's thread; the reading thread hands each line over through that thread's queue.
struct StandardInputLines::State {
    std::deque<whisper::BatchSessionLine> lines;
    bool ended = false;
    async::Event changed;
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

// Blocks in read(2); ends at end of input, a read error or an over-long line.
void readAll(int fd, const std::weak_ptr<State>& state) {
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
                deliver(state, whisper::BatchSessionLine{{}, true});
                return;
            }
            if (end) deliver(state, whisper::BatchSessionLine{std::exchange(current, {}), false});
            start = stop + 1;
        }
    }
    if (!current.isEmpty()) deliver(state, whisper::BatchSessionLine{current, false});
    deliver(state, std::nullopt);
}

} // namespace

StandardInputLines::StandardInputLines(int fd)
    : m_state(std::make_shared<State>()) {
    // Detached: the process exits while the thread may still block in read(2).
    std::thread([fd, state = std::weak_ptr<State>(m_state)] { readAll(fd, state); }).detach();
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
    co_return line;
}

} // namespace sorvel::worker
