/*
 * Derives two texts from the stored kind. Only the user's sentence takes in the path or the cause;
 * the diagnostic word is a fixed string per kind, so it can be compared and counted.
 */
#include "VaultWriteError.h"

namespace sorvel::vault {

QString VaultWriteError::errorDescription() const {
    switch (m_kind) {
    case Kind::permissionDenied:
        return QStringLiteral("Система не дала записать заметку в ") + m_path +
               QStringLiteral(". Выбери другую папку в Настройках → Данные.");
    case Kind::rootUnavailable:
        // The reason is not part of this sentence, unlike for ioFailure; callers get it from
        // reason().
        return QStringLiteral("Папка SORVEL недоступна: ") + m_path +
               QStringLiteral(". Проверь путь в Настройках → Данные.");
    case Kind::ioFailure:
        return QStringLiteral("Не удалось сохранить заметку в ") + m_path + QStringLiteral(": ") + m_reason;
    case Kind::invalidEntityID:
        // For this kind m_path holds the entity id, which the sentence leaves out.
        return QStringLiteral("Не удалось сохранить заметку: у её источника негодный идентификатор.");
    }
    return {};
}

QString VaultWriteError::errorKind() const {
    switch (m_kind) {
    case Kind::permissionDenied:
        return QStringLiteral("permission_denied");
    case Kind::rootUnavailable:
        return QStringLiteral("root_unavailable");
    case Kind::ioFailure:
        return QStringLiteral("io_failure");
    case Kind::invalidEntityID:
        return QStringLiteral("invalid_entity_id");
    }
    return {};
}

} // namespace sorvel::vault
