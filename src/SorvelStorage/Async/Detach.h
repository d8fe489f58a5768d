#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <coroutine>
#include <exception>
#include <functional>

namespace sorvel::async {

// Where the failure of a task nobody awaits goes. The application sets it once at start-up (to
// its journal); until then, and in programs that set none, a failure is a warning on stderr.
using FailureHook = std::function<void(const QString& label, std::exception_ptr error)>;
void setFailureHook(FailureHook hook);
// Hands one failure to the hook. Any thread.
void reportFailure(const QString& label, std::exception_ptr error);

namespace detail {

// A coroutine nobody awaits: it starts at once and frees itself when it ends.
struct Detached {
    struct promise_type {
        Detached get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { std::terminate(); }
    };
};

template <typename T>
Detached awaitDetached(QCoro::Task<T> task, QString label, QPointer<const QObject> context, bool bound) {
    std::exception_ptr failure;
    try {
        co_await task;
    } catch (...) {
        failure = std::current_exception();
    }
    if (bound && !context) co_return;
    if (failure) reportFailure(label, failure);
}

} // namespace detail

// Lets a started task run on with nobody awaiting it; its value is dropped. An exception that
// escapes it goes to the failure hook with the label (what the task was doing, in the journal's
// words). With a context, nothing at all happens after the task once that object has died: its
// failure then is the teardown's, not the work's. The task's own frame must not outlive what it
// uses (hold a QPointer and check it after each await); detach does not stop it.
template <typename T>
void detach(QCoro::Task<T> task, QString label, const QObject* context = nullptr) {
    detail::awaitDetached(std::move(task), std::move(label), QPointer<const QObject>(context),
                          context != nullptr);
}

} // namespace sorvel::async
