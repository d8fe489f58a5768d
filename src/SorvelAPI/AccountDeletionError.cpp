/*
 * Gives each account deletion failure three texts: a Russian sentence for the user, a fixed
 * snake_case name and a trace line. Only the rate-limited case carries data, an optional wait that
 * shapes both its sentence and its trace. The switches have no default, so a compiler can warn
 * when a new case lacks its text.
 */
#include "AccountDeletionError.h"

#include "AuthFlowError.h"
#include "WaitCopy.h"

#include <QDateTime>
#include <QTimeZone>

namespace sorvel::api {

AccountDeletionError AccountDeletionError::rateLimited(std::optional<qint64> retryAfter) {
    AccountDeletionError error(Case::rateLimited);
    error.m_retryAfter = retryAfter;
    return error;
}

QString AccountDeletionError::errorDescription() const {
    switch (m_case) {
    case Case::rateLimited:
        // The clock and time zone are read on each call, not when the error was made, so the
        // sentence is best asked for when it is shown.
        return WaitCopy::tooManyAttempts(m_retryAfter, QDateTime::currentDateTime(),
                                         QTimeZone::systemTimeZone());
    case Case::invalidPassword:
        return QStringLiteral("Пароль не подошёл.");
    case Case::unavailable:
        return QStringLiteral("Удаление сейчас недоступно: его уже отменили, срок прошёл или этим "
                              "аккаунтом занимается поддержка.");
    case Case::invalidCode:
        return QStringLiteral("Код не подошёл. Проверь последнее письмо об удалении.");
    case Case::codeExhausted:
        return QStringLiteral("Попытки кончились - код больше не действует. Напиши в поддержку: ") +
               AuthSupport::email() + QStringLiteral(".");
    }
    return {};
}

QString AccountDeletionError::codeName() const {
    switch (m_case) {
    case Case::rateLimited:
        return QStringLiteral("rate_limited");
    case Case::invalidPassword:
        return QStringLiteral("invalid_password");
    case Case::unavailable:
        return QStringLiteral("deletion_unavailable");
    case Case::invalidCode:
        return QStringLiteral("invalid_deletion_code");
    case Case::codeExhausted:
        return QStringLiteral("deletion_code_exhausted");
    }
    return {};
}

// A rate limit with a wait of 30 gives "AccountDeletionError.rateLimited(30)", and without one
// "rateLimited(nil)". The other cases use the snake_case name, as in
// "AccountDeletionError.invalid_password".
QString AccountDeletionError::traceText() const {
    if (m_case == Case::rateLimited)
        return QStringLiteral("AccountDeletionError.rateLimited(%1)")
            .arg(m_retryAfter ? QString::number(*m_retryAfter) : QStringLiteral("nil"));
    return QStringLiteral("AccountDeletionError.") + codeName();
}

} // namespace sorvel::api
