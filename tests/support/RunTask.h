#pragma once

#include "support/EventLoop.h"

#include <QCoroTask>
#include <exception>
#include <optional>
#include <stdexcept>

namespace sorvel::test {

// Runs a task to its end on the event loop and returns its value or rethrows its exception
// (QCoro::waitFor loses exceptions).
template <typename T>
T runTask(QCoro::Task<T> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = body();
    if (!waitUntil([&] { return done; }, timeout)) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

inline void runTask(QCoro::Task<> task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
    std::exception_ptr error;
    bool done = false;
    auto body = [&]() -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    };
    auto running = body();
    if (!waitUntil([&] { return done; }, timeout)) throw std::runtime_error("task did not finish in time");
    if (error) std::rethrow_exception(error);
}

} // namespace sorvel::test
