#pragma once

#include "SorvelStorage/Clock.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class LockEvents;

// The user's privacy lock: while it is locked the window shows only the lock screen until the
// computer's own password is given. It locks at start when it is on, when the screen locks or the
// computer sleeps, when the session is switched away and after 900 seconds in the background.
// Only the switch is kept ("sorvel.proto.lock"); the password is never stored, journalled or
// kept past the check. Main thread only.
class AppLock : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The user has turned the lock on.
    Q_PROPERTY(bool enabled READ enabled NOTIFY enabledChanged)
    // True while the lock screen must be shown.
    Q_PROPERTY(bool locked READ locked WRITE setLocked NOTIFY lockedChanged)
    // The last failed check's text, for the lock screen and the dialog that stays open after it;
    // empty when there is none.
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)
    // A password check (for enabling or unlocking) runs.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // How the owner is asked: always "password" here.
    Q_PROPERTY(QString opener READ opener CONSTANT)
    // The computer can check its owner's password at all.
    Q_PROPERTY(bool available READ available CONSTANT)
    // While the password dialog is wanted, the reason it shows; empty otherwise.
    Q_PROPERTY(QString asking READ asking NOTIFY askingChanged)

public:
    // The password check: gets the typed password (and wipes it), completes with a PAM code.
    struct Owner {
        std::function<QCoro::Task<int>(QByteArray password)> check;
        bool available = false;

        // PAM on a worker thread, for the user the application runs as.
        static Owner pam();
    };

    static AppLock& shared();
    static AppLock* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it. Reads the stored switch;
    // `events` (may be null) delivers the outside triggers, `clock` times the idle wait.
    AppLock(Owner owner, Clock clock, LockEvents* events, QObject* parent = nullptr);
    ~AppLock() override;

    [[nodiscard]] bool enabled() const { return m_enabled; }
    [[nodiscard]] bool locked() const { return m_locked; }
    // Storing the value already held tells nobody.
    void setLocked(bool locked);
    [[nodiscard]] QString failure() const { return m_failure.value_or(QString()); }
    [[nodiscard]] bool hasFailure() const { return m_failure.has_value(); }
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] QString opener() const { return QStringLiteral("password"); }
    [[nodiscard]] bool available() const { return m_owner.available; }
    [[nodiscard]] QString asking() const { return m_asking; }

    // Asks for the password and, when it is right, turns the lock on (open).
    Q_INVOKABLE void enable();
    // Turns the lock off and opens it, without asking.
    Q_INVOKABLE void disable();
    // Locks when it is on and open; the reason goes to the journal only.
    Q_INVOKABLE void lockNow(const QString& reason);
    // Asks for the password and opens the lock when it is right.
    Q_INVOKABLE void unlock();
    // The dialog's two ways out. The text is taken and cleared, never kept.
    Q_INVOKABLE void answer(const QString& password);
    Q_INVOKABLE void cancelAsking();

    // The application lost or regained the front: the idle wait starts or is voided.
    void applicationInactive();
    void applicationActive();

    // Pauses the record player when it plays (the shell fills it in; nothing plays without it).
    std::function<void()> pausePlayback;
    // Folds an open widget panel (its records, notes and transcript) back to its strip.
    std::function<void()> closeWidgetPanel;

    // A PAM result as the user reads it; none for success.
    static std::optional<QString> message(int pamCode);
    // Closes the shot viewer, folds the widget's open panel and hides the application's other
    // windows but the widget panels themselves.
    void closeSideWindows();

Q_SIGNALS:
    void enabledChanged();
    void lockedChanged();
    void failureChanged();
    void busyChanged();
    void askingChanged();
    // The dialog was answered; cancelled when "Отмена" was pressed.
    void answered(bool cancelled);

private:
    struct Outcome {
        bool ok = false;
        std::optional<QString> message;
        // Refused, with the dialog still open for another password.
        bool again = false;
    };
    // One answer of the dialog, checked while the dialog stays up. A cancel or the right password
    // closes it; a refused one too, unless `keepOpen`.
    QCoro::Task<Outcome> askOwner(QString reason, bool keepOpen);
    QCoro::Task<> enabling();
    QCoro::Task<> unlocking();
    QCoro::Task<> idle(qint64 ticket);
    void setEnabled(bool enabled);
    void setFailure(std::optional<QString> failure);
    void setBusy(bool busy);
    void setAsking(const QString& reason);
    void store(bool enabled);

    Owner m_owner;
    Clock m_clock;
    bool m_enabled = false;
    bool m_locked = false;
    std::optional<QString> m_failure;
    bool m_busy = false;
    qint64 m_idleTicket = 0;
    QString m_asking;
    QByteArray m_typed;
    bool m_checking = false;
    bool m_cancelledWhileChecking = false;
    std::shared_ptr<bool> m_gone = std::make_shared<bool>(false);
};

} // namespace sorvel::proto
