#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <memory>

namespace sorvel::proto {

// Keeps the computer from idle sleep while at least one long job runs: a recording, its
// processing, a retranscription, the import queue. Each job takes one hold when it starts and
// gives it back once when it ends; the first hold asks logind for a "sleep:idle" inhibitor on the
// system bus and the last release closes it. The display may still sleep. Main thread only.
class KeepAwake {
public:
    // The application's holder, over the system bus.
    static void hold(const QString& reason);
    static void release();
    static KeepAwake& shared();

    // A holder over a bus of its own (a private bus in tests).
    explicit KeepAwake(QDBusConnection bus);
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;

    void take(const QString& reason);
    void giveBack();

    [[nodiscard]] int holders() const { return m_holders; }
    // The activity is open (whatever logind answered).
    [[nodiscard]] bool active() const { return m_active; }
    // logind's inhibitor is held.
    [[nodiscard]] bool inhibiting() const { return m_inhibitor.isValid(); }

private:
    void ask(const QString& reason);

    QDBusConnection m_bus;
    int m_holders = 0;
    bool m_active = false;
    // Tells one opened activity from the next, so a late answer never outlives its activity.
    quint64 m_generation = 0;
    QDBusUnixFileDescriptor m_inhibitor;
    bool m_absenceJournalled = false;
    // Answers that come after this holder is gone find it expired.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

} // namespace sorvel::proto
