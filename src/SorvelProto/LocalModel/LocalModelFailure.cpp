/*
 * Turns each failure case into a readable sentence and a fixed code name. Neither switch has a
 * default, so a compiler that warns about unhandled enumerators points out a case added without
 * its text.
 */
#include "SorvelProto/LocalModel/LocalModelFailure.h"

namespace sorvel::proto {

QString LocalModelFailure::errorDescription() const {
    switch (m_case) {
    case Case::noEngine:
        return QStringLiteral("Движка нет: ") + engineRemedy;
    case Case::noModel:
        return QStringLiteral("Модель не скачалась");
    case Case::silent:
        return QStringLiteral("Движок не отвечает");
    }
    return {};
}

QString LocalModelFailure::codeName() const {
    switch (m_case) {
    case Case::noEngine:
        return QStringLiteral("no_engine");
    case Case::noModel:
        return QStringLiteral("no_model");
    case Case::silent:
        return QStringLiteral("silent");
    }
    return {};
}

} // namespace sorvel::proto
