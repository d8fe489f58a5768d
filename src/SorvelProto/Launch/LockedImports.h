#pragma once

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppLock;

// Files another start or the desktop hands over (org.freedesktop.Application.Open) while the app
// lock is closed: importing them then would add and transcribe records behind the lock, so they
// wait, said on the lock screen, and go to the import queue once it opens. Anyone on the session
// bus may hand files over, so at most `maximumWaiting` wait; the rest are refused and the lock
// screen says how many. Main thread only.
class LockedImports : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The lock screen's line while files wait; empty when none do.
    Q_PROPERTY(QString notice READ notice NOTIFY changed)

public:
    static constexpr qsizetype maximumWaiting = 100;

    static LockedImports& shared();
    static LockedImports* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit LockedImports(AppLock& lock, QObject* parent = nullptr);

    // Where files go once nothing holds them back (the shell fills it in).
    std::function<void(const QStringList& files)> import;

    // Imports the files now, or holds them while the lock is closed.
    void offer(const QStringList& files);
    [[nodiscard]] const QStringList& waiting() const { return m_waiting; }
    [[nodiscard]] QString notice() const;

Q_SIGNALS:
    void changed();

private:
    void release();

    AppLock& m_lock;
    // In the order they came, and the same as a set for the look-up of each new one.
    QStringList m_waiting;
    QSet<QString> m_held;
    qsizetype m_refused = 0;
};

} // namespace sorvel::proto
