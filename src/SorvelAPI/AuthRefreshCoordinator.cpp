/*
 * Shares one running exchange among callers by means of a future. The first caller publishes the
 * future under the mutex and starts run; later callers await the same future, and their own
 * operation is dropped. When the exchange ends, run clears the published flight and then hands its
 * result or exception to all waiters.
 */
#include "AuthRefreshCoordinator.h"

#include "SorvelStorage/Async/Detach.h"

#include <qcoro/qcorofuture.h>

namespace sorvel::api {

QCoro::Task<AuthSession> AuthRefreshCoordinator::refresh(Operation operation) {
    QFuture<AuthSession> flight;
    std::optional<QFutureInterface<AuthSession>> started;
    {
        const std::lock_guard lock(m_mutex);
        if (m_inFlightRefresh) {
            flight = *m_inFlightRefresh;
        } else {
            started.emplace();
            started->reportStarted();
            flight = started->future();
            m_inFlightRefresh = flight;
        }
    }
    // Started after the lock is released: a QCoro task runs at once up to its first suspension,
    // and run takes the same mutex, which would deadlock if the operation ended without
    // suspending.
    if (started)
        async::detach(run(weak_from_this(), *started, std::move(operation)),
                      QStringLiteral("обновление входа"));
    co_return co_await flight;
}

bool AuthRefreshCoordinator::isRefreshing() const {
    const std::lock_guard lock(m_mutex);
    // A snapshot: the flight may end before the caller acts on it.
    return m_inFlightRefresh.has_value();
}

QCoro::Task<> AuthRefreshCoordinator::run(std::weak_ptr<AuthRefreshCoordinator> owner,
                                          QFutureInterface<AuthSession> promise, Operation operation) {
    std::optional<AuthSession> session;
    std::exception_ptr failure;
    try {
        auto operating = operation();
        session = co_await operating;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the waiters resume, so one that asks again starts a fresh exchange.
    if (const auto coordinator = owner.lock()) {
        const std::lock_guard lock(coordinator->m_mutex);
        coordinator->m_inFlightRefresh.reset();
    }
    // Exactly one of failure and session is set, so the dereference below is valid.
    if (failure)
        promise.reportException(failure);
    else
        promise.reportResult(*session);
    promise.reportFinished();
}

} // namespace sorvel::api
