#pragma once

#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

// The link service's own failures of one connection.
class LinkError final : public SorvelError {
public:
    enum class Kind { badHeader, otherVersion, closed, noRoom, unknownHost, internalHost };
    explicit LinkError(Kind kind)
        : m_kind(kind) {}

    [[nodiscard]] QString typeName() const override { return QStringLiteral("SorvelProto.Link.LinkError"); }
    [[nodiscard]] int code() const override { return int(m_kind); }
    [[nodiscard]] QString userText() const override {
        switch (m_kind) {
        case Kind::badHeader:
            return QStringLiteral("Заголовок посылки не разобран");
        case Kind::otherVersion:
            return QStringLiteral("Телефон другой версии - обнови приложение");
        case Kind::closed:
            return QStringLiteral("Связь оборвалась");
        case Kind::noRoom:
            return QStringLiteral("На диске не хватает места для записи");
        case Kind::unknownHost:
            return QStringLiteral("Адрес ссылки не найден");
        case Kind::internalHost:
            return QStringLiteral("Ссылка ведёт во внутреннюю сеть - с телефона такие не принимаются");
        }
        return {};
    }
    [[nodiscard]] QString codeName() const override {
        switch (m_kind) {
        case Kind::badHeader:
            return QStringLiteral("bad_header");
        case Kind::otherVersion:
            return QStringLiteral("other_version");
        case Kind::closed:
            return QStringLiteral("closed");
        case Kind::noRoom:
            return QStringLiteral("no_room");
        case Kind::unknownHost:
            return QStringLiteral("unknown_host");
        case Kind::internalHost:
            return QStringLiteral("internal_host");
        }
        return {};
    }
    [[nodiscard]] Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

} // namespace sorvel::proto
