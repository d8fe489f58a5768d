/*
 * Builds the error values that carry data and renders each one in three forms: a sentence for the
 * user, stable words for diagnostics and a line for traces. The factories fill only the fields of
 * their case, and the renderers choose by that case.
 */
#include "APIError.h"

#include "APIErrorPresentation.h"

namespace sorvel::api {

APIError APIError::httpStatus(int statusCode, qint64 byteCount, std::optional<QString> bodyText,
                              QByteArray rawBody) {
    APIError error(Case::httpStatus);
    error.m_statusCode = statusCode;
    error.m_byteCount = byteCount;
    error.m_bodyText = std::move(bodyText);
    // The limit is inclusive: 4096 bytes are kept, 4097 leave the raw body empty. The body is
    // never cut, and the byte count is stored either way.
    if (rawBody.size() <= rawBodyLimit) error.m_rawBody = std::move(rawBody);
    return error;
}

APIError APIError::decoding(QString description) {
    APIError error(Case::decoding);
    error.m_text = std::move(description);
    return error;
}

APIError APIError::transport(QString userText) {
    APIError error(Case::transport);
    error.m_text = std::move(userText);
    return error;
}

QString APIError::errorDescription() const {
    return APIErrorPresentation::userMessage(*this, APIErrorContext::standard());
}

QString APIError::errorKind() const {
    switch (m_case) {
    case Case::httpStatus:
        return QStringLiteral("http_status");
    case Case::decoding:
        return QStringLiteral("decoding");
    case Case::transport:
        return QStringLiteral("transport");
    case Case::invalidResponse:
        return QStringLiteral("invalid_response");
    case Case::missingAccessToken:
        return QStringLiteral("missing_access_token");
    case Case::refreshFailed:
        return QStringLiteral("refresh_failed");
    case Case::unauthorized:
        return QStringLiteral("unauthorized");
    }
    // Without a default label above, the compiler can warn when a new case has no word.
    return {};
}

QString APIError::codeName() const {
    // A 404 gives "http_404" here, while errorKind gives "http_status" for every status.
    if (m_case == Case::httpStatus) return QStringLiteral("http_") + QString::number(m_statusCode);
    return errorKind();
}

QString APIError::traceText() const {
    switch (m_case) {
    case Case::httpStatus:
        // Only the status and the size are written, so the server's text stays out of traces.
        return QStringLiteral("httpStatus(%1, %2 bytes)").arg(m_statusCode).arg(m_byteCount);
    case Case::decoding:
        return QStringLiteral("decoding: ") + m_text;
    case Case::transport:
        return QStringLiteral("transport: ") + m_text;
    default:
        return errorKind();
    }
}

} // namespace sorvel::api
