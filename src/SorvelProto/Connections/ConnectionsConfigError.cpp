#include "ConnectionsConfigError.h"

namespace sorvel::proto {

QString ConnectionsConfigError::userText() const {
    const QString file = QStringLiteral("файл ") + m_fileName;
    switch (m_case) {
    case Case::notAnObject:
        return file + QStringLiteral(" не похож на настройки, ничего не трогаю");
    case Case::notJSON:
        return file + QStringLiteral(" не читается как JSON, ничего не трогаю");
    case Case::unreadable:
        return file + QStringLiteral(" не читается: ") + m_detail;
    case Case::notWritten:
        return file + QStringLiteral(" не записался: ") + m_detail;
    case Case::changedMeanwhile:
        return file + QStringLiteral(" всё время меняет другая программа, ничего не трогаю");
    case Case::otherDefinition:
        return QStringLiteral("в файле ") + m_fileName + QStringLiteral(" сервер ") + m_detail +
               QStringLiteral(" уже задан по-другому, ничего не трогаю");
    case Case::unsafeValue:
        return QStringLiteral("сервер прислал ключ с управляющими символами, в ") + m_fileName +
               QStringLiteral(" ничего не пишу");
    }
    return {};
}

QString ConnectionsConfigError::codeName() const {
    switch (m_case) {
    case Case::notAnObject:
        return QStringLiteral("not_an_object");
    case Case::notJSON:
        return QStringLiteral("not_json");
    case Case::unreadable:
        return QStringLiteral("unreadable");
    case Case::notWritten:
        return QStringLiteral("not_written");
    case Case::changedMeanwhile:
        return QStringLiteral("changed_meanwhile");
    case Case::otherDefinition:
        return QStringLiteral("other_definition");
    case Case::unsafeValue:
        return QStringLiteral("unsafe_value");
    }
    return {};
}

} // namespace sorvel::proto
