#pragma once

#include "SorvelStorage/Async/Event.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUuid>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>
#include <stop_token>
#include <vector>

namespace sorvel::whisper {

// Coalesces concurrent preparation requests into one run of the first caller's operation. Each
// caller may be cancelled on its own; when the last one has gone the run is cancelled, and
// callers arriving while it ends share a fresh run afterwards. Confined to its thread.
class WhisperPreparationFlight : public QObject {
    Q_OBJECT
public:
    using Operation = std::function<QCoro::Task<>(std::stop_token)>;

    explicit WhisperPreparationFlight(std::function<void()> onWaiterRegistered = {},
                                      QObject* parent = nullptr);
    ~WhisperPreparationFlight() override;

    // Returns when the run that served this caller succeeded; throws its error, or
    // CancellationError when this caller was cancelled.
    QCoro::Task<> run(Operation operation, std::stop_token stop);

    struct WaiterState {
        std::atomic<bool> cancelled{false};
        std::exception_ptr error;
        // Set once this caller is served: by its run's end or by its cancellation.
        async::Event done;
    };

private:
    struct Waiter {
        QUuid id;
        std::shared_ptr<WaiterState> state;
        Operation operation;
    };
    struct Flight {
        QUuid id;
        std::stop_source stop;
        bool acceptsWaiters = true;
        std::vector<Waiter> waiters;
    };

    void registerWaiter(Waiter waiter);
    void startFlight(std::vector<Waiter> waiters);
    void cancel(const QUuid& waiterID);
    void finish(const QUuid& flightID, std::exception_ptr error);
    void promotePendingWaiters();
    static void resume(const std::shared_ptr<WaiterState>& state, std::exception_ptr error);

    std::optional<Flight> m_current;
    std::vector<Waiter> m_pending;
    std::function<void()> m_onWaiterRegistered;
};

} // namespace sorvel::whisper
