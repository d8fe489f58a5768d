/*
 * Builds the sign-in outcomes and gives each its user text, its stable code word and its trace
 * line. A factory sets the case and the members that belong to it, and the three text methods then
 * switch on that case.
 */
#include "AuthFlowError.h"

#include "WaitCopy.h"

#include <QTimeZone>

namespace sorvel::api {

AuthFlowError AuthFlowError::emailVerificationRequired(QString verificationHandle) {
    AuthFlowError error(Case::emailVerificationRequired);
    error.m_handle = std::move(verificationHandle);
    return error;
}

// No value means the server named no wait; the case still holds.
AuthFlowError AuthFlowError::rateLimited(std::optional<qint64> retryAfter) {
    AuthFlowError error(Case::rateLimited);
    error.m_retryAfter = retryAfter;
    return error;
}

AuthFlowError AuthFlowError::accountDeletionPending(QDateTime purgeAfter, bool codeCancellable) {
    AuthFlowError error(Case::accountDeletionPending);
    error.m_purgeAfter = std::move(purgeAfter);
    error.m_codeCancellable = codeCancellable;
    return error;
}

QString AuthFlowError::errorDescription() const {
    switch (m_case) {
    case Case::emailVerificationRequired:
        return QStringLiteral("Подтверди почту кодом из письма.");
    case Case::rateLimited:
        // The text is worked out afresh at each call from the current time and the system time
        // zone, so a later call may read differently for the same error.
        return WaitCopy::tooManyAttempts(m_retryAfter, QDateTime::currentDateTime(),
                                         QTimeZone::systemTimeZone());
    case Case::accountDeletionPending:
        return QStringLiteral("Аккаунт удаляется. Чтобы отменить, введи код из письма.");
    case Case::invalidVerification:
        return QStringLiteral("Код не подошёл или уже был использован.");
    }
    // Reached for a value outside the enum alone; the switch has no default.
    return {};
}

QString AuthFlowError::codeName() const {
    switch (m_case) {
    case Case::emailVerificationRequired:
        return QStringLiteral("email_verification_required");
    case Case::rateLimited:
        return QStringLiteral("rate_limited");
    case Case::accountDeletionPending:
        return QStringLiteral("account_deletion_pending");
    case Case::invalidVerification:
        return QStringLiteral("invalid_verification");
    }
    return {};
}

// Never the verification handle: it stands in for the account until the code is typed.
QString AuthFlowError::traceText() const {
    switch (m_case) {
    case Case::rateLimited:
        return QStringLiteral("AuthFlowError.rateLimited(%1)")
            .arg(m_retryAfter ? QString::number(*m_retryAfter) : QStringLiteral("nil"));
    case Case::accountDeletionPending:
        // The moment is turned to UTC first, so the line doesn't depend on the machine's zone.
        return QStringLiteral("AuthFlowError.accountDeletionPending(%1, %2)")
            .arg(m_purgeAfter.toUTC().toString(Qt::ISODate),
                 m_codeCancellable ? QStringLiteral("true") : QStringLiteral("false"));
    // The two remaining cases print the bare code name, as in
    // "AuthFlowError.invalid_verification".
    default:
        return QStringLiteral("AuthFlowError.") + codeName();
    }
}

} // namespace sorvel::api
