/*
 * Words a session file failure for the user, for codes and for the journal, each chosen by the
 * stored case.
 */
#include "SessionFileError.h"

namespace sorvel::proto {

QString SessionFileError::userText() const {
    switch (m_case) {
    case Case::writeFailed:
        return QStringLiteral(
            "Не удалось запомнить вход на этом компьютере. Попробуй снова или сними галочку "
            "«Запомнить вход».");
    case Case::deleteFailed:
        return QStringLiteral("Не удалось забыть вход на этом компьютере. Попробуй выйти ещё раз.");
    // These three share one text because the remedy is the same: signing in again.
    case Case::readFailed:
    case Case::invalidToken:
    case Case::unprotectedFile:
        return QStringLiteral("Не удалось прочитать сохранённый вход. Войди снова с почтой и паролем.");
    }
    return {};
}

QString SessionFileError::codeName() const {
    // Indexed by the enumeration's value, so the names must stay in the order of Case, one for
    // each.
    static const char* const names[] = {"read_failed", "write_failed", "delete_failed", "invalid_token",
                                        "unprotected_file"};
    return QString::fromLatin1(names[static_cast<int>(m_case)]);
}

QString SessionFileError::traceText() const {
    switch (m_case) {
    case Case::readFailed:
    case Case::writeFailed:
    case Case::deleteFailed:
        // Only the file operations carry the error number: readFailed with 13 gives
        // "SessionFileError.read_failed(13)".
        return QStringLiteral("SessionFileError.%1(%2)").arg(codeName()).arg(m_errorNumber);
    default:
        return QStringLiteral("SessionFileError.") + codeName();
    }
}

} // namespace sorvel::proto
