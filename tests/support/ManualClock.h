#pragma once

#include "SorvelStorage/Clock.h"

#include <QObject>
#include <coroutine>
#include <vector>

namespace sorvel::test {

// A clock that only moves when the test says so; waits through it resume, from the event loop,
// once it has moved past their deadline.
class ManualClock : public QObject {
    Q_OBJECT
public:
    explicit ManualClock(QDateTime start = QDateTime(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC));

    [[nodiscard]] QDateTime now() const { return m_now; }
    void advance(std::chrono::milliseconds by);
    // Waits that have started and not yet resumed.
    [[nodiscard]] int pendingSleeps() const { return m_pending; }
    [[nodiscard]] sorvel::Clock clock();

Q_SIGNALS:
    void advanced();

private:
    struct Waiter {
        QDateTime deadline;
        std::coroutine_handle<> waiting;
    };
    struct Deadline;

    QCoro::Task<> sleep(std::chrono::milliseconds duration);

    QDateTime m_now;
    int m_pending = 0;
    // Each wait is here until its one resumption is posted: a wait resumed twice (two advances
    // before the event loop ran) would run on in a frame that is already gone.
    std::vector<Waiter> m_waiters;
};

} // namespace sorvel::test
