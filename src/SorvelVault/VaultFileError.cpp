/*
 * Turns an error's kind into the Russian sentence for the user and into a fixed code for
 * diagnostics. Both switches list the kinds one by one without a default, so the compiler can warn
 * when a new kind lacks its text or code.
 */
#include "VaultFileError.h"

namespace sorvel::vault {

// The subject is put in as given, path or bare name: nameTaken with "a.md" reads "«a.md» уже
// существует в этой папке." Only ioFailure adds the detail, after a colon.
QString VaultFileError::errorDescription() const {
    switch (m_kind) {
    case Kind::notFound:
        return QStringLiteral("Файл не найден: ") + m_subject +
               QStringLiteral(". Возможно, его переместили или удалили.");
    case Kind::permissionDenied:
        return QStringLiteral("Система не дала доступ к ") + m_subject +
               QStringLiteral(". Выбери другую папку в Настройках → Данные.");
    case Kind::nameTaken:
        return QStringLiteral("«") + m_subject + QStringLiteral("» уже существует в этой папке.");
    case Kind::invalidName:
        return QStringLiteral("Имя «") + m_subject + QStringLiteral("» использовать нельзя.");
    case Kind::invalidDestination:
        return QStringLiteral("Нельзя перенести элемент в ") + m_subject + QStringLiteral(".");
    case Kind::notReadableText:
        return QStringLiteral("Файл ") + m_subject + QStringLiteral(" не читается как текст.");
    case Kind::ioFailure:
        return QStringLiteral("Не удалось выполнить операцию с ") + m_subject + QStringLiteral(": ") +
               m_detail;
    }
    // Reached only if the kind holds a value outside the enumeration.
    return {};
}

// Carries neither subject nor detail, so no path or file name gets into the code.
QString VaultFileError::errorKind() const {
    switch (m_kind) {
    case Kind::notFound:
        return QStringLiteral("not_found");
    case Kind::permissionDenied:
        return QStringLiteral("permission_denied");
    case Kind::nameTaken:
        return QStringLiteral("name_taken");
    case Kind::invalidName:
        return QStringLiteral("invalid_name");
    case Kind::invalidDestination:
        return QStringLiteral("invalid_destination");
    case Kind::notReadableText:
        return QStringLiteral("not_readable_text");
    case Kind::ioFailure:
        return QStringLiteral("io_failure");
    }
    return {};
}

} // namespace sorvel::vault
