#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The deletion panel of the account data page: its request and the last refusal. The password is
// held only by the panel's field and passed once to the request; it is never stored, journalled or
// kept here. Lives while the page is on screen. Main thread only.
class AccountDeletion : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(QString failure READ failure NOTIFY failureChanged)

public:
    explicit AccountDeletion(QObject* parent = nullptr)
        : QObject(parent) {}

    [[nodiscard]] bool open() const { return m_open; }
    // Closing forgets the last refusal.
    void setOpen(bool open);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] const QString& failure() const { return m_failure; }

    // Sends the request with the password unless one runs or the password is empty.
    Q_INVOKABLE void submit(const QString& password);

Q_SIGNALS:
    void openChanged();
    void busyChanged();
    void failureChanged();
    // The field empties itself after every request, whatever its outcome.
    void passwordSpent();

private:
    static QCoro::Task<> request(QPointer<AccountDeletion> self, QString password);
    void setBusy(bool busy);
    void setFailure(const QString& failure);

    bool m_open = false;
    bool m_busy = false;
    QString m_failure;
};

} // namespace sorvel::proto
