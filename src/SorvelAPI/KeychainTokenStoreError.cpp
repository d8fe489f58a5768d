/*
 * Derives the user's message and the log texts from the stored case; only traceText also shows the
 * status.
 */
#include "KeychainTokenStoreError.h"

namespace sorvel::api {

QString KeychainTokenStoreError::userText() const {
    switch (m_case) {
    case Case::addFailed:
    case Case::updateFailed:
        return QStringLiteral("Система не дала сохранить вход в связку ключей. Разблокируй связку ключей и "
                              "попробуй войти ещё раз.");
    case Case::readFailed:
        return QStringLiteral("Не удалось прочитать сохранённый вход из связки ключей. Войди снова.");
    case Case::deleteFailed:
        return QStringLiteral(
            "Не удалось удалить сохранённый вход из связки ключей. Разблокируй связку ключей "
            "и попробуй ещё раз.");
    case Case::emptyToken:
    case Case::encodingFailed:
    case Case::unexpectedData:
        return QStringLiteral("Не удалось сохранить вход в связку ключей. Попробуй войти ещё раз.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

QString KeychainTokenStoreError::codeName() const {
    // Indexed by the enumerator's number, so the order must follow Case: readFailed is 2 and gives
    // "read_failed". A new case needs its name here, or the lookup runs past the end.
    static const char* const names[] = {"add_failed",  "update_failed",   "read_failed",    "delete_failed",
                                        "empty_token", "encoding_failed", "unexpected_data"};
    return QString::fromLatin1(names[static_cast<int>(m_case)]);
}

QString KeychainTokenStoreError::traceText() const {
    // updateFailed with status 5 gives "KeychainTokenStoreError.update_failed(5)".
    return QStringLiteral("KeychainTokenStoreError.%1(%2)").arg(codeName()).arg(m_status);
}

} // namespace sorvel::api
