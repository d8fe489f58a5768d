/*
 * Builds the Russian sentences for an account deletion that is waiting or has failed. The pending
 * text embeds the formatted purge date and picks its ending by whether the e-mail code still
 * works. The failure text is chosen by the type of the exception, with one general sentence for
 * whatever has no better wording.
 */
#include "DeletionCopy.h"

#include "SorvelAPI/APIError.h"
#include "SorvelAPI/AccountDeletionError.h"
#include "SorvelAPI/AuthFlowError.h"

#include <QLocale>

namespace sorvel::proto::DeletionCopy {

// The zone is applied before formatting, so the day can shift as well as the hour: 21:30 UTC on 4
// May 2025 in a UTC+3 zone reads "5 мая 2025, 00:30". The fixed locale keeps the month Russian on
// a system set to another language.
QString date(const QDateTime& date, const QTimeZone& timeZone) {
    return QLocale(QLocale::Russian, QLocale::Russia)
        .toString(date.toTimeZone(timeZone), QStringLiteral("d MMMM yyyy, HH:mm"));
}

QString pending(const DeletionPendingState& state, const QTimeZone& timeZone) {
    QString text =
        QStringLiteral("Аккаунт удаляется - сервер очистит его ") + date(state.purgeAfter, timeZone);
    if (state.codeCancellable)
        return text + QStringLiteral(". Чтобы отменить удаление, введи код из письма.");
    return text +
           QStringLiteral(". Код больше не действует - чтобы отменить удаление, напиши в поддержку: ") +
           api::AuthSupport::email() + QStringLiteral(".");
}

QString failure(std::exception_ptr error) {
    const QString fallback = QStringLiteral("Сервер не подтвердил удаление");
    try {
        // The error must not be null. A deletion error's description is returned as it stands,
        // while an APIError's is checked for being empty first.
        std::rethrow_exception(error);
    } catch (const api::AccountDeletionError& deletion) {
        return deletion.errorDescription();
    } catch (const api::APIError& api) {
        // A transport failure gets advice about the connection instead of the error's own
        // description.
        if (api.kind() == api::APIError::Case::transport)
            return QStringLiteral("Нет связи с сервером. Проверь интернет и попробуй ещё раз.");
        const QString text = api.errorDescription();
        return text.isEmpty() ? fallback : text;
    } catch (...) {
    }
    return fallback;
}

} // namespace sorvel::proto::DeletionCopy
