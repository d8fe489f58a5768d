#pragma once

#include <QDBusConnection>
#include <QDateTime>
#include <QObject>
#include <QTimer>
#include <functional>

namespace sorvel::platform {

// The one watch for a new local day, standing in for the system's day-changed notice: it says so
// at the next local midnight (and each one after), when the computer wakes from sleep (logind's
// PrepareForSleep(false) on the system bus) and when the application becomes active. Each signal
// only says the day may have changed: listeners read today again. Main thread.
class DayWatch : public QObject {
    Q_OBJECT

public:
    // Watches that bus (no bus: no wake signal) on that clock.
    explicit DayWatch(QDBusConnection systemBus,
                      std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); },
                      QObject* parent = nullptr);
    // On the system bus and the wall clock.
    static DayWatch& shared();

    // Whether the wake from sleep is heard.
    [[nodiscard]] bool watchesSleep() const { return m_watchesSleep; }
    // How long until the next local midnight from the clock's now, as the timer waits.
    static qint64 msecsToMidnight(const QDateTime& now);

Q_SIGNALS:
    void dayChanged();

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    void arm();

    QDBusConnection m_bus;
    std::function<QDateTime()> m_now;
    QTimer m_midnight;
    bool m_watchesSleep = false;
};

} // namespace sorvel::platform
