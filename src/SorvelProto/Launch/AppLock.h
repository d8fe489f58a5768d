#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The app lock as the shell reads it. The lock itself (its preference, idle time and password
// check) comes with its own screen; until then the application is never locked. Main thread only.
class AppLock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True while the lock screen must be shown.
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)

public:
    static AppLock& shared();
    static AppLock* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit AppLock(QObject* parent)
        : QObject(parent) {}

    [[nodiscard]] bool locked() const { return m_locked; }
    // Storing the value already held tells nobody.
    void setLocked(bool locked);

Q_SIGNALS:
    void lockedChanged();

private:
    bool m_locked = false;
};

} // namespace sorvel::proto
