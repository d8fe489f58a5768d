#include "KeepAwake.h"

#include "Journal/Trace.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace sorvel::proto {

KeepAwake::KeepAwake(QDBusConnection bus)
    : m_bus(std::move(bus)) {}

KeepAwake& KeepAwake::shared() {
    static KeepAwake keeper(QDBusConnection::systemBus());
    return keeper;
}

void KeepAwake::hold(const QString& reason) {
    shared().take(reason);
}

void KeepAwake::release() {
    shared().giveBack();
}

void KeepAwake::take(const QString& reason) {
    ++m_holders;
    if (m_active) return;
    m_active = true;
    ++m_generation;
    Trace::write(Trace::Kind::state, QStringLiteral("система: попросил не придерживать - %1").arg(reason));
    ask(reason);
}

void KeepAwake::giveBack() {
    const int left = m_holders - 1;
    m_holders = std::max(left, 0);
    if (left > 0 || !m_active) return;
    m_active = false;
    // The last copy of the descriptor closes here, which ends logind's inhibitor.
    m_inhibitor = QDBusUnixFileDescriptor();
    Trace::write(Trace::Kind::state, QStringLiteral("система: отпустил"));
}

// Asynchronously, so a slow or absent logind never holds up the job that asked.
void KeepAwake::ask(const QString& reason) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << QStringLiteral("SORVEL") << reason << QStringLiteral("block");
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call));
    const quint64 generation = m_generation;
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [this, generation, life = std::weak_ptr<int>(m_life)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         if (life.expired()) return;
                         const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *finished;
                         if (reply.isError()) {
                             if (m_absenceJournalled) return;
                             m_absenceJournalled = true;
                             Trace::write(Trace::Kind::failure,
                                          QStringLiteral("система: logind не ответил, сон не удержан - %1")
                                              .arg(reply.error().message()));
                             return;
                         }
                         // An answer for an activity already ended is dropped, closing its descriptor.
                         if (m_active && generation == m_generation) m_inhibitor = reply.value();
                     });
}

} // namespace sorvel::proto
