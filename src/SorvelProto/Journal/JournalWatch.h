#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

namespace sorvel::proto {

// Journals what the computer itself did: sleep and wake, the screen going dark, the session
// going to the background, locks, and changes of the default audio devices.
namespace JournalWatch {

// Once per process; later calls do nothing.
void start();

} // namespace JournalWatch

// Receives the desktop's D-Bus signals and turns them into journal lines.
class SystemEventsListener : public QObject {
    Q_OBJECT
public:
    // The buses are parameters so tests can point at private ones.
    SystemEventsListener(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void screenSaverActive(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void followSession(const QString& path);

    QDBusConnection m_system;
    QDBusConnection m_session;
};

} // namespace sorvel::proto
