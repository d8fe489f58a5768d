#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

namespace sorvel::proto {

// What locks the app from outside, over D-Bus: the screen locked (the desktop's ScreenSaver
// turning active, or logind preparing for sleep) and the session switched away (its logind Lock
// signal, or Active turning false for $XDG_SESSION_ID). A service that is not there is journalled
// once, and its events never come.
class LockEvents : public QObject {
    Q_OBJECT

public:
    LockEvents(QDBusConnection session, QDBusConnection system, QString sessionID, QObject* parent = nullptr);
    // The desktop's own buses and session.
    explicit LockEvents(QObject* parent = nullptr);

Q_SIGNALS:
    void screenLocked();
    void sessionSwitchedAway();

private Q_SLOTS:
    void onScreenSaverActive(bool active);
    void onPrepareForSleep(bool sleeping);
    void onSessionLock();
    void onSessionProperties(const QString& interface, const QVariantMap& changed,
                             const QStringList& invalidated);

private:
    void watchSession();

    QDBusConnection m_session;
    QDBusConnection m_system;
    QString m_sessionID;
};

} // namespace sorvel::proto
