/*
 * Each sentence is picked by the stored kind alone. The switch has no default, so the compiler can
 * warn when a new kind is left without a text.
 */
#include "VaultWatcherError.h"

namespace sorvel::vault {

QString VaultWatcherError::errorDescription() const {
    switch (m_kind) {
    case Kind::invalidRoot:
        return QStringLiteral("Папка для слежения не найдена. Выберите существующую папку.");
    case Kind::createFailed:
        return QStringLiteral("Не удалось включить слежение за папкой. Попробуйте ещё раз.");
    case Kind::startFailed:
        return QStringLiteral("Слежение за папкой не запустилось. Попробуйте ещё раз.");
    case Kind::busy:
        return QStringLiteral("Слежение за папкой ещё останавливается. Попробуйте ещё раз.");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

} // namespace sorvel::vault
