#pragma once

#include "SorvelStorage/SorvelError.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace sorvel::api {

// The one error of the server client. Every failure of a call other than the token provider's
// and the builder's own is one of these cases.
class APIError final : public SorvelError {
public:
    // Declaration order is the numeric code diagnostics see.
    enum class Case {
        httpStatus,
        decoding,
        transport,
        invalidResponse,
        missingAccessToken,
        refreshFailed,
        unauthorized
    };

    static constexpr qsizetype rawBodyLimit = 4096;

    // rawBody: the answer's bytes, kept when there are at most rawBodyLimit of them, for callers
    // that read a refusal's details (the body text alone loses them); never logged or shown.
    static APIError httpStatus(int statusCode, qint64 byteCount, std::optional<QString> bodyText,
                               QByteArray rawBody = {});
    static APIError decoding(QString description);
    static APIError transport(QString userText);
    static APIError invalidResponse() { return APIError(Case::invalidResponse); }
    static APIError missingAccessToken() { return APIError(Case::missingAccessToken); }
    static APIError refreshFailed() { return APIError(Case::refreshFailed); }
    static APIError unauthorized() { return APIError(Case::unauthorized); }

    [[nodiscard]] Case kind() const { return m_case; }
    [[nodiscard]] int statusCode() const { return m_statusCode; }
    [[nodiscard]] qint64 byteCount() const { return m_byteCount; }
    [[nodiscard]] const std::optional<QString>& bodyText() const { return m_bodyText; }
    // Empty for other cases, an empty body and a longer body.
    [[nodiscard]] const QByteArray& rawBody() const { return m_rawBody; }
    // The decoding description or the transport sentence; empty for the other cases.
    [[nodiscard]] const QString& text() const { return m_text; }

    // The Russian sentence of the default presentation context.
    [[nodiscard]] QString errorDescription() const;

    [[nodiscard]] QString typeName() const override { return QStringLiteral("APIError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("SorvelAPI.APIError"); }
    [[nodiscard]] int code() const override { return static_cast<int>(m_case); }
    [[nodiscard]] QString userText() const override { return errorDescription(); }
    [[nodiscard]] QString codeName() const override;
    [[nodiscard]] QString traceText() const override;

    // The diagnostics words: "http_status", "decoding", … and "http_<status>" for the code.
    [[nodiscard]] QString errorKind() const;
    [[nodiscard]] QString errorCode() const { return codeName(); }

    // The raw body is left out: it is the same answer the body text was taken from.
    friend bool operator==(const APIError& a, const APIError& b) {
        return a.m_case == b.m_case && a.m_statusCode == b.m_statusCode && a.m_byteCount == b.m_byteCount &&
               a.m_bodyText == b.m_bodyText && a.m_text == b.m_text;
    }

private:
    explicit APIError(Case kind)
        : m_case(kind) {}

    Case m_case;
    int m_statusCode = 0;
    qint64 m_byteCount = 0;
    std::optional<QString> m_bodyText;
    QByteArray m_rawBody;
    QString m_text;
};

} // namespace sorvel::api
