#pragma once

#include "support/EventLoop.h"

#include <QCoro/QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace sorvel::recorder::test {

// Runs a task to its end on the event loop and hands back its value or its exception
// (QCoro::waitFor never returns from a task that throws).
template <typename T>
class TaskResult {
public:
    explicit TaskResult(QCoro::Task<T> task)
        : m_state(std::make_shared<State>()) {
        m_runner = run(std::move(task), m_state);
    }

    // Waits for the end (ten seconds at most) and returns the value or rethrows.
    T get() {
        if (!sorvel::test::waitUntil([&] { return m_state->done; }, std::chrono::seconds(10)))
            throw std::runtime_error("the task did not end");
        if (m_state->error) std::rethrow_exception(m_state->error);
        if constexpr (!std::is_void_v<T>) return std::move(*m_state->value);
    }
    [[nodiscard]] bool done() const { return m_state->done; }

private:
    struct Empty {};
    struct State {
        std::optional<std::conditional_t<std::is_void_v<T>, Empty, T>> value;
        std::exception_ptr error;
        bool done = false;
    };

    static QCoro::Task<> run(QCoro::Task<T> task, std::shared_ptr<State> state) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                T value = co_await task;
                state->value = std::move(value);
            }
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }

    std::shared_ptr<State> m_state;
    QCoro::Task<> m_runner;
};

template <typename T>
T await(QCoro::Task<T> task) {
    return TaskResult<T>(std::move(task)).get();
}

} // namespace sorvel::recorder::test
