/*
 * Runs one account deletion request at a time for a panel: submit marks it busy and starts a
 * detached coroutine, which then closes the panel or leaves the refusal text on it.
 */
#include "Settings/AccountDeletion.h"

#include "Account/AuthState.h"
#include "SorvelStorage/Async/Detach.h"

namespace sorvel::proto {

void AccountDeletion::setOpen(bool open) {
    // Comes before the equality check, so closing an already closed panel still clears the
    // refusal.
    if (!open) setFailure(QString());
    if (m_open == open) return;
    m_open = open;
    Q_EMIT openChanged();
}

void AccountDeletion::setBusy(bool busy) {
    if (m_busy == busy) return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AccountDeletion::setFailure(const QString& failure) {
    if (m_failure == failure) return;
    m_failure = failure;
    Q_EMIT failureChanged();
}

void AccountDeletion::submit(const QString& password) {
    if (m_busy || password.isEmpty()) return;
    setBusy(true);
    setFailure(QString());
    async::detach(request(QPointer<AccountDeletion>(this), password), QStringLiteral("аккаунт: удаление"));
}

// Static and by value: the coroutine can outlive both the panel and the caller's string.
QCoro::Task<> AccountDeletion::request(QPointer<AccountDeletion> self, QString password) {
    auto requesting = AuthState::shared().requestDeletion(std::move(password));
    const std::optional<QString> refusal = co_await std::move(requesting);
    // The panel may have been destroyed during the await, and the pointer is then null.
    if (!self) co_return;
    self->setBusy(false);
    Q_EMIT self->passwordSpent();
    if (refusal)
        self->setFailure(*refusal);
    else
        self->setOpen(false);
}

} // namespace sorvel::proto
