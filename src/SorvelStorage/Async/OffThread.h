#pragma once

#include <QCoro/QCoroTask>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

class QThread;

namespace sorvel::async {
namespace detail {

// Suspends the awaiting coroutine, runs the job elsewhere and resumes the coroutine from its own
// thread's event loop once the job has run. The job must not throw; it is moved out of its place
// when the coroutine suspends. (GCC 12 copies an awaiter awaited by name inside a QCoro task, so an
// awaiter only points at what it hands over.)
struct Hop {
    std::function<void()>* job;
    QThread* thread = nullptr; // none: the thread pool

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> awaiting);
    void await_resume() const noexcept {}
};

template <typename R>
struct Outcome {
    std::optional<R> value;
    std::exception_ptr error;

    template <typename F>
    void run(F& work) noexcept {
        try {
            value.emplace(std::move(work)());
        } catch (...) {
            error = std::current_exception();
        }
    }
    R take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct Outcome<void> {
    std::exception_ptr error;

    template <typename F>
    void run(F& work) noexcept {
        try {
            std::move(work)();
        } catch (...) {
            error = std::current_exception();
        }
    }
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

template <typename F>
using Result = std::decay_t<std::invoke_result_t<F>>;

template <typename F>
QCoro::Task<Result<F>> runOn(QThread* thread, F work) {
    using R = Result<F>;
    auto outcome = std::make_shared<Outcome<R>>();
    // std::function copies what it holds; the work may hold what cannot be copied.
    auto held = std::make_shared<F>(std::move(work));
    std::function<void()> job = [outcome, held = std::move(held)]() mutable {
        outcome->run(*held);
        held.reset();
    };
    Hop hop{&job, thread};
    co_await hop;
    co_return outcome->take();
}

} // namespace detail

// Runs blocking work (file hashing, unpacking, keyring calls, engine calls) on the shared thread
// pool and resumes the awaiting coroutine on its own thread with the work's result, or rethrows
// the work's own exception there. The awaiting thread must run an event loop. The work's captures
// are released on the thread that ran it. Await the returned task by name.
template <typename F>
QCoro::Task<detail::Result<F>> offThread(F work) {
    return detail::runOn(nullptr, std::move(work));
}

// The same on one named long-lived thread with an event loop (a QThread that outlives the work),
// where work posted from one thread runs in the order posted: for an engine or library that must
// always be called from the same thread.
template <typename F>
QCoro::Task<detail::Result<F>> offThread(QThread& thread, F work) {
    return detail::runOn(&thread, std::move(work));
}

} // namespace sorvel::async
