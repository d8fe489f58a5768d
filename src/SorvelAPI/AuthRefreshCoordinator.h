#pragma once

#include "AuthSession.h"

#include <QFuture>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <qcoro/qcorotask.h>

namespace sorvel::api {

// At most one session refresh at a time, however many callers from any thread ask. The
// exchange runs as a task of its own, so no caller's end cuts it short, and the coordinator
// itself, not the caller that started it, clears the flight when it ends.
class AuthRefreshCoordinator : public std::enable_shared_from_this<AuthRefreshCoordinator> {
public:
    using Operation = std::function<QCoro::Task<AuthSession>()>;

    static std::shared_ptr<AuthRefreshCoordinator> make() {
        return std::make_shared<AuthRefreshCoordinator>();
    }

    // The outcome of the flight in progress, or of a new one running operation.
    QCoro::Task<AuthSession> refresh(Operation operation);
    [[nodiscard]] bool isRefreshing() const;

private:
    static QCoro::Task<> run(std::weak_ptr<AuthRefreshCoordinator> owner,
                             QFutureInterface<AuthSession> promise, Operation operation);

    mutable std::mutex m_mutex;
    std::optional<QFuture<AuthSession>> m_inFlightRefresh;
};

} // namespace sorvel::api
