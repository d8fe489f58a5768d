#pragma once

#include "support/EventLoop.h"

#include <QCoroTask>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace sorvel::test {

// What a task ended with, filled by capture() when it ends.
template <typename T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;
    bool done = false;
};

// Awaits the task into the outcome; shared, so a task that outlives its waiter writes nowhere harmful.
template <typename T>
QCoro::Task<> capture(QCoro::Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
    try {
        // Named, not a temporary inside the call: GCC 12 would destroy it twice.
        T value = co_await std::move(task);
        outcome->value.emplace(std::move(value));
    } catch (...) {
        outcome->error = std::current_exception();
    }
    outcome->done = true;
}

// Runs a task to its end on the event loop and returns its value or rethrows its exception
// (QCoro::waitFor loses exceptions).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto running = capture(std::move(task), outcome);
    if (!waitUntil([&] { return outcome->done; }, timeout))
        throw std::runtime_error("task did not finish in time");
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

namespace detail {
inline QCoro::Task<bool> finished(QCoro::Task<> task) {
    co_await task;
    co_return true;
}
} // namespace detail

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    (void)runTask(detail::finished(std::move(task)), timeout);
}

} // namespace sorvel::test
