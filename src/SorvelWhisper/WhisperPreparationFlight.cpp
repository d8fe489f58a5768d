/*
 * Each call to run registers a waiter and sleeps on that waiter's event. Registration starts a
 * flight, joins the current one, or queues behind one that is being stopped. The detached
 * operation reports to finish, which wakes the flight's waiters and starts the next flight from
 * the queue. A stop request may come from another thread, so it only sets an atomic flag and posts
 * the removal to this object's thread, where the waiter lists are changed.
 */
#include "WhisperPreparationFlight.h"

#include "SorvelStorage/Async/Detach.h"
#include "WhisperError.h"

#include <QPointer>

namespace sorvel::whisper {
namespace {

QCoro::Task<> runOperation(QPointer<WhisperPreparationFlight> flight,
                           WhisperPreparationFlight::Operation operation, std::stop_token stop,
                           std::function<void(std::exception_ptr)> finish) {
    // Stays null when the operation succeeds; a failure is carried to the waiters instead of being
    // thrown into the detached task.
    std::exception_ptr error;
    try {
        auto running = operation(stop);
        co_await running;
    } catch (...) {
        error = std::current_exception();
    }
    if (flight) finish(error);
}

std::exception_ptr cancellation() {
    return std::make_exception_ptr(CancellationError());
}

} // namespace

WhisperPreparationFlight::WhisperPreparationFlight(std::function<void()> onWaiterRegistered, QObject* parent)
    : QObject(parent)
    , m_onWaiterRegistered(std::move(onWaiterRegistered)) {}

WhisperPreparationFlight::~WhisperPreparationFlight() {
    if (m_current) m_current->stop.request_stop();
}

QCoro::Task<> WhisperPreparationFlight::run(Operation operation, std::stop_token stop) {
    const QUuid id = QUuid::createUuid();
    auto state = std::make_shared<WaiterState>();
    if (stop.stop_requested()) throw CancellationError();
    QPointer<WhisperPreparationFlight> self(this);
    // A stop that arrives after the check above runs this callback inside its constructor, so
    // registerWaiter looks at the flag again.
    std::stop_callback onStop(stop, [state, self, id] {
        state->cancelled = true;
        if (auto* target = self.data())
            QMetaObject::invokeMethod(
                target,
                [self, id] {
                    if (self) self->cancel(id);
                },
                Qt::QueuedConnection);
    });
    registerWaiter({id, state, std::move(operation)});
    co_await state->done;
    // Cancellation wins over the run's own result. Only locals are used after the wait, so the
    // flight object is not touched here.
    if (state->cancelled || stop.stop_requested()) throw CancellationError();
    if (state->error) std::rethrow_exception(state->error);
}

void WhisperPreparationFlight::registerWaiter(Waiter waiter) {
    if (waiter.state->cancelled) {
        resume(waiter.state, cancellation());
        return;
    }
    if (!m_current) {
        startFlight({std::move(waiter)});
    } else if (m_current->acceptsWaiters) {
        waiter.operation = nullptr;
        m_current->waiters.push_back(std::move(waiter));
    } else {
        // A queued waiter keeps its operation, because the first one left in the queue supplies
        // the next run.
        m_pending.push_back(std::move(waiter));
    }
    if (m_onWaiterRegistered) m_onWaiterRegistered();
}

// The list must not be empty. With waiters A, B and C, A's operation runs for all three.
void WhisperPreparationFlight::startFlight(std::vector<Waiter> waiters) {
    Operation operation = std::move(waiters.front().operation);
    for (auto& waiter : waiters)
        waiter.operation = nullptr;
    // Set before the operation starts, as it may complete at once and finish would ignore a flight
    // it cannot find.
    m_current.emplace(Flight{QUuid::createUuid(), {}, true, std::move(waiters)});
    const QUuid flightID = m_current->id;
    QPointer<WhisperPreparationFlight> self(this);
    async::detach(runOperation(self, std::move(operation), m_current->stop.get_token(),
                               [self, flightID](std::exception_ptr error) {
                                   if (self) self->finish(flightID, error);
                               }),
                  QStringLiteral("подготовка расшифровки"), this);
}

void WhisperPreparationFlight::cancel(const QUuid& waiterID) {
    auto byID = [&](const Waiter& w) { return w.id == waiterID; };
    if (auto it = std::find_if(m_pending.begin(), m_pending.end(), byID); it != m_pending.end()) {
        auto state = it->state;
        m_pending.erase(it);
        resume(state, cancellation());
        return;
    }
    if (!m_current) return;
    auto& waiters = m_current->waiters;
    auto it = std::find_if(waiters.begin(), waiters.end(), byID);
    if (it == waiters.end()) return;
    auto state = it->state;
    waiters.erase(it);
    resume(state, cancellation());
    // The stopped flight stays current until finish, so new callers queue rather than join it.
    if (waiters.empty()) {
        m_current->acceptsWaiters = false;
        m_current->stop.request_stop();
    }
}

void WhisperPreparationFlight::finish(const QUuid& flightID, std::exception_ptr error) {
    if (!m_current || m_current->id != flightID) return;
    // The flight is cleared before anyone is woken, so a woken caller that calls run again does
    // not join a finished flight.
    std::vector<Waiter> waiters = std::move(m_current->waiters);
    m_current.reset();
    for (const auto& waiter : waiters)
        resume(waiter.state, waiter.state->cancelled ? cancellation() : error);
    promotePendingWaiters();
}

void WhisperPreparationFlight::promotePendingWaiters() {
    if (m_current || m_pending.empty()) return;
    std::vector<Waiter> kept;
    // The queue is emptied first, so a waiter added while others are being woken does not disturb
    // this loop.
    for (auto& waiter : std::exchange(m_pending, {})) {
        if (waiter.state->cancelled)
            resume(waiter.state, cancellation());
        else
            kept.push_back(std::move(waiter));
    }
    if (!kept.empty()) startFlight(std::move(kept));
}

void WhisperPreparationFlight::resume(const std::shared_ptr<WaiterState>& state, std::exception_ptr error) {
    // The first outcome stands. The error is stored before the event is set, because the woken
    // caller reads it.
    if (state->done.isSet()) return;
    state->error = error;
    state->done.set();
}

} // namespace sorvel::whisper
