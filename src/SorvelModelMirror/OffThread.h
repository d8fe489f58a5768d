#pragma once

#include <QCoroFuture>
#include <QException>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>

namespace sorvel::mirror {

// Runs blocking work (hashing, unpacking, engine calls) on the thread pool and awaits it,
// rethrowing the work's own exception (QtConcurrent wraps foreign ones in QUnhandledException).
// Await the returned task by name: GCC 12 mishandles lambda temporaries inside co_await.
template <typename F>
QCoro::Task<std::invoke_result_t<F>> offThread(F work) {
    auto future = QtConcurrent::run(std::move(work));
    try {
        if constexpr (std::is_void_v<std::invoke_result_t<F>>)
            co_await future;
        else
            co_return co_await future;
    } catch (const QUnhandledException& wrapped) {
        if (wrapped.exception()) std::rethrow_exception(wrapped.exception());
        throw;
    }
}

} // namespace sorvel::mirror
