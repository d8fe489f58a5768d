/*
 * Turns a stored exception into the Russian sentence for the screen by rethrowing it and catching
 * by type. An error without wording of its own leaves its handler and reaches the general sentence
 * at the end.
 */
#include "VerificationCopy.h"

#include "SorvelAPI/APIError.h"
#include "SorvelAPI/AuthFlowError.h"
#include "SorvelAPI/WaitCopy.h"

#include <QDateTime>
#include <QTimeZone>

namespace sorvel::proto::VerificationCopy {

QString failure(std::exception_ptr error) {
    using Flow = api::AuthFlowError::Case;
    try {
        // The pointer must not be null: rethrowing a null exception_ptr is undefined behaviour,
        // not an exception the last handler could catch.
        std::rethrow_exception(error);
    } catch (const api::AuthFlowError& flow) {
        // There is no default, so a kind not listed drops out of the switch to the general text.
        switch (flow.kind()) {
        case Flow::emailVerificationRequired:
            return QStringLiteral("Почта ещё не подтверждена. Введи код из письма.");
        case Flow::rateLimited:
            return api::WaitCopy::tooManyAttempts(flow.retryAfter(), QDateTime::currentDateTime(),
                                                  QTimeZone::systemTimeZone());
        case Flow::accountDeletionPending:
            return QStringLiteral("Аккаунт удаляется. Вернись ко входу и отмени удаление кодом из письма.");
        case Flow::invalidVerification:
            return QStringLiteral(
                "Код не подошёл или уже был использован. Если код уже приняли, вернись ко входу "
                "и войди с почтой и паролем.");
        }
    } catch (const api::APIError& api) {
        // Other API errors, an HTTP status among them, also take the general text, since the
        // connection advice would mislead there.
        if (api.kind() == api::APIError::Case::transport)
            return QStringLiteral("Нет связи с сервером. Проверь интернет и попробуй ещё раз.");
    } catch (...) {
    }
    return QStringLiteral("Не получилось подтвердить почту. Попробуй ещё раз или вернись ко входу.");
}

} // namespace sorvel::proto::VerificationCopy
