#pragma once

#include "SorvelStorage/Clock.h"

#include <QObject>

namespace sorvel::test {

// A clock that only moves when the test says so; waits through it resume once it has moved
// past their deadline.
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
    QCoro::Task<> sleep(std::chrono::milliseconds duration);

    QDateTime m_now;
    int m_pending = 0;
};

} // namespace sorvel::test
