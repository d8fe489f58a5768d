#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>
#include <chrono>
#include <functional>

namespace sorvel::test {

namespace detail {

// Runs the thread's events, sleeping until the next one comes or the tick passes. A busy loop here
// would take processor time from the program under test, and the application's driver would
// answer a poll back to back instead of doing its own work.
inline void runEventsFor(std::chrono::milliseconds tick) {
    if (!QAbstractEventDispatcher::instance()) {
        QThread::msleep(std::max<qint64>(1, tick.count()));
        return;
    }
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(tick);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

} // namespace detail

// Spins the event loop until the condition holds or the time is up; returns the condition. The
// condition is looked at again after every event, and every 10 ms when nothing happens.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    QDeadlineTimer deadline(timeout);
    while (!condition()) {
        if (deadline.hasExpired()) return condition();
        detail::runEventsFor(std::min<std::chrono::milliseconds>(
            std::chrono::milliseconds(10), std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime()))));
    }
    return true;
}

// Spins the event loop for a while.
inline void spin(std::chrono::milliseconds duration) {
    QDeadlineTimer deadline(duration);
    while (!deadline.hasExpired())
        detail::runEventsFor(std::chrono::milliseconds(std::max<qint64>(1, deadline.remainingTime())));
}

} // namespace sorvel::test
