/*
 * Turns D-Bus signals from the desktop's screen saver and from logind into screenLocked and
 * sessionSwitchedAway. The constructor subscribes to the screen saver, then, if logind is on the
 * system bus, to its sleep signal, and watchSession() asks logind for the session's object path.
 * Only when that answer arrives are the session's own signals connected. The slots pass on
 * locking, sleeping and leaving; unlocking, waking and coming back emit nothing.
 */
#include "Launch/LockEvents.h"

#include "Journal/Trace.h"

#include <QDBusConnectionInterface>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace sorvel::proto {
namespace {

const QString kScreenSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kLogin = QStringLiteral("org.freedesktop.login1");

bool served(const QDBusConnection& bus, const QString& name) {
    // A bus that is not connected has no interface object to ask.
    if (!bus.isConnected() || !bus.interface()) return false;
    // This call waits for the bus. A failed one reads as false, so the service then counts as
    // absent.
    return bus.interface()->isServiceRegistered(name).value();
}

void missing(const QString& what) {
    Trace::write(Trace::Kind::state, QStringLiteral("замок: ") + what);
}

} // namespace

LockEvents::LockEvents(QObject* parent)
    : LockEvents(QDBusConnection::sessionBus(), QDBusConnection::systemBus(),
                 qEnvironmentVariable("XDG_SESSION_ID"), parent) {}

LockEvents::LockEvents(QDBusConnection session, QDBusConnection system, QString sessionID, QObject* parent)
    : QObject(parent)
    , m_session(std::move(session))
    , m_system(std::move(system))
    , m_sessionID(std::move(sessionID)) {
    // Desktops send it from either path; a desktop that starts its screen saver later still counts.
    for (const QString& path :
         {QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("/ScreenSaver")})
        m_session.connect(QString(), path, kScreenSaver, QStringLiteral("ActiveChanged"), this,
                          SLOT(onScreenSaverActive(bool)));
    // Only journals and goes on: the subscriptions above name no sender, so they work for a
    // service that appears later.
    if (!served(m_session, kScreenSaver))
        missing(QStringLiteral(
            "нет службы экранной заставки (org.freedesktop.ScreenSaver), блокировку экрана не слышу"));
    if (!served(m_system, kLogin)) {
        missing(QStringLiteral("нет logind (org.freedesktop.login1), сон и смену пользователя не слышу"));
        // Without logind there is neither a sleep signal nor a session to look up, and neither is
        // tried again later.
        return;
    }
    m_system.connect(kLogin, QStringLiteral("/org/freedesktop/login1"),
                     QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                     this, SLOT(onPrepareForSleep(bool)));
    watchSession();
}

void LockEvents::watchSession() {
    // Sleep is still heard without a session ID, as it was connected before this call.
    if (m_sessionID.isEmpty()) {
        missing(QStringLiteral("сеанс не назван (XDG_SESSION_ID), смену пользователя не слышу"));
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kLogin, QStringLiteral("/org/freedesktop/login1"),
                                                       QStringLiteral("org.freedesktop.login1.Manager"),
                                                       QStringLiteral("GetSession"));
    call << m_sessionID;
    // Asked without waiting, so the constructor is not held up by logind. As a child of this
    // object, the watcher goes with it if the answer is still outstanding.
    auto* watcher = new QDBusPendingCallWatcher(m_system.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
        // Deleted later because the watcher is still emitting the signal that runs this.
        done->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError()) {
            missing(QStringLiteral("logind не знает сеанс ") + m_sessionID +
                    QStringLiteral(", смену пользователя не слышу"));
            return;
        }
        // logind gives each session an object of its own, so the path has to come from the reply.
        const QString path = reply.value().path();
        m_system.connect(kLogin, path, QStringLiteral("org.freedesktop.login1.Session"),
                         QStringLiteral("Lock"), this, SLOT(onSessionLock()));
        m_system.connect(kLogin, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                         QStringLiteral("PropertiesChanged"), this,
                         SLOT(onSessionProperties(QString, QVariantMap, QStringList)));
    });
}

void LockEvents::onScreenSaverActive(bool active) {
    // The same signal brings false when the screen saver ends, which must not count as a lock.
    if (active) Q_EMIT screenLocked();
}

void LockEvents::onPrepareForSleep(bool sleeping) {
    // logind sends true before the sleep and false after waking.
    if (sleeping) Q_EMIT screenLocked();
}

void LockEvents::onSessionLock() {
    Q_EMIT sessionSwitchedAway();
}

void LockEvents::onSessionProperties(const QString& interface, const QVariantMap& changed,
                                     const QStringList&) {
    // PropertiesChanged serves all interfaces of the object; its first argument tells which one
    // changed.
    if (interface != QLatin1String("org.freedesktop.login1.Session")) return;
    const auto active = changed.constFind(QStringLiteral("Active"));
    // The map holds changed properties only: a missing Active means no change, not false. A map
    // with just IdleHint emits nothing, one with Active = false does.
    if (active != changed.constEnd() && !active->toBool()) Q_EMIT sessionSwitchedAway();
}

} // namespace sorvel::proto
