#pragma once

#include "Event.h"

#include <QCoro/QCoroTask>
#include <deque>
#include <memory>
#include <optional>

namespace sorvel::async {

// An unbounded stream of values on one thread: a producer yields and finally finishes, one
// reader takes the values in order with next(). Both sides share the values, so either may go
// first; a reader waiting when the producer disappears without finishing sees the end.
template <typename T>
class Stream {
    struct Shared {
        std::deque<T> values;
        bool finished = false;
        // Set on each value and at the end.
        Event changed;
    };

public:
    class Producer {
    public:
        Producer() = default;
        Producer(Producer&&) noexcept = default;
        Producer& operator=(Producer&& other) noexcept {
            if (this != &other) {
                finish();
                m_shared = std::move(other.m_shared);
            }
            return *this;
        }
        ~Producer() { finish(); }

        // Nothing once finished.
        void yield(T value) {
            if (!m_shared || m_shared->finished) return;
            m_shared->values.push_back(std::move(value));
            m_shared->changed.set();
        }
        // Ends the stream after the values already yielded; again does nothing.
        void finish() {
            if (!m_shared || m_shared->finished) return;
            m_shared->finished = true;
            m_shared->changed.set();
        }
        [[nodiscard]] bool isFinished() const { return !m_shared || m_shared->finished; }

    private:
        friend class Stream;
        explicit Producer(std::shared_ptr<Shared> shared)
            : m_shared(std::move(shared)) {}
        std::shared_ptr<Shared> m_shared;
    };

    // A stream and the producer that feeds it.
    static std::pair<Stream, Producer> make() {
        auto shared = std::make_shared<Shared>();
        return {Stream(shared), Producer(shared)};
    }

    Stream() = default;

    // The next value; nothing once the stream has ended and every value was taken.
    QCoro::Task<std::optional<T>> next() {
        const std::shared_ptr<Shared> shared = m_shared;
        if (!shared) co_return std::nullopt;
        while (shared->values.empty() && !shared->finished) {
            shared->changed.reset();
            co_await shared->changed;
        }
        if (shared->values.empty()) co_return std::nullopt;
        T value = std::move(shared->values.front());
        shared->values.pop_front();
        co_return value;
    }

    // Values yielded and not yet taken.
    [[nodiscard]] std::size_t pending() const { return m_shared ? m_shared->values.size() : 0; }
    [[nodiscard]] bool isFinished() const { return !m_shared || m_shared->finished; }

private:
    explicit Stream(std::shared_ptr<Shared> shared)
        : m_shared(std::move(shared)) {}
    std::shared_ptr<Shared> m_shared;
};

} // namespace sorvel::async
