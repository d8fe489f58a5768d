#include "DecodingError.h"

namespace sorvel {

DecodingError::DecodingError(Kind kind, QStringList codingPath, QString debugDescription, QString subject)
    : m_kind(kind)
    , m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription))
    , m_subject(std::move(subject)) {}

int DecodingError::code() const {
    return m_kind == Kind::keyNotFound || m_kind == Kind::valueNotFound ? 4865 : 4864;
}

QString DecodingError::userText() const {
    return m_kind == Kind::keyNotFound || m_kind == Kind::valueNotFound
               ? QStringLiteral("The data couldn’t be read because it is missing.")
               : QStringLiteral("The data couldn’t be read because it isn’t in the correct format.");
}

QString DecodingError::kindName() const {
    switch (m_kind) {
    case Kind::typeMismatch:
        return QStringLiteral("typeMismatch");
    case Kind::valueNotFound:
        return QStringLiteral("valueNotFound");
    case Kind::keyNotFound:
        return QStringLiteral("keyNotFound");
    case Kind::dataCorrupted:
        return QStringLiteral("dataCorrupted");
    }
    return {};
}

QString DecodingError::traceText() const {
    return kindName() + QStringLiteral(" at ") +
           (m_codingPath.isEmpty() ? QStringLiteral("<root>") : m_codingPath.join(QLatin1Char('.'))) +
           QStringLiteral(": ") + m_debugDescription;
}

} // namespace sorvel
