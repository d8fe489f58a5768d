#include "EncodingError.h"

namespace sorvel {

EncodingError::EncodingError(QStringList codingPath, QString debugDescription)
    : m_codingPath(std::move(codingPath))
    , m_debugDescription(std::move(debugDescription)) {}

QString EncodingError::userText() const {
    return QStringLiteral("The data couldn’t be written because it isn’t in the correct format.");
}

QString EncodingError::traceText() const {
    return QStringLiteral("invalidValue at ") +
           (m_codingPath.isEmpty() ? QStringLiteral("<root>") : m_codingPath.join(QLatin1Char('.'))) +
           QStringLiteral(": ") + m_debugDescription;
}

} // namespace sorvel
