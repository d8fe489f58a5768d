/*
 * Reduces a failed Qt reply to one numeric code and derives the wording from that code. fromReply
 * picks the code through the two codeFor overloads, the one for SSL errors being consulted just
 * for a failed handshake, then builds the object, which also keeps Qt's own number and text as its
 * underlying error. failureName words a code, traceText joins that wording with the code name and
 * the underlying text, and journalName goes from a stored code name back to the wording.
 */
#include "URLError.h"

#include "APIErrorPresentation.h"

namespace sorvel::api {

URLError::URLError(int code, QUrl failingURL, int networkError, QString networkText)
    : m_code(code)
    , m_failingURL(std::move(failingURL)) {
    // With NoError no underlying error is made and m_underlying stays null, so code that reads it
    // has to test it first, as traceText does.
    if (networkError != QNetworkReply::NoError)
        m_underlying = std::make_shared<ForeignError>(QStringLiteral("QNetworkReply"), networkError,
                                                      std::move(networkText));
}

// The first error in list order that has a case below decides the code, not the gravest one: a
// host name mismatch followed by an expired certificate gives -1202, the reverse order -1201. An
// empty list, or one with no listed error, gives -1200.
int URLError::codeFor(const QList<QSslError>& sslErrors) {
    for (const QSslError& ssl : sslErrors) {
        switch (ssl.error()) {
        case QSslError::CertificateExpired:
            return serverCertificateHasBadDate;
        case QSslError::CertificateNotYetValid:
            return serverCertificateNotYetValid;
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::SelfSignedCertificateInChain:
            return serverCertificateHasUnknownRoot;
        case QSslError::SelfSignedCertificate:
        case QSslError::CertificateUntrusted:
        case QSslError::CertificateRejected:
        case QSslError::HostNameMismatch:
        case QSslError::CertificateRevoked:
        case QSslError::CertificateSignatureFailed:
        case QSslError::InvalidCaCertificate:
            return serverCertificateUntrusted;
        default:
            // Leaves just the switch; the loop goes on to the next SSL error.
            break;
        }
    }
    return secureConnectionFailed;
}

int URLError::codeFor(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors,
                      bool cancelledByCaller) {
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::OperationCanceledError:
        // Qt ends a transfer time-out with the same code as an abort.
        return cancelledByCaller ? cancelled : timedOut;
    case E::TimeoutError:
    case E::ProxyTimeoutError:
        return timedOut;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError:
        return cannotFindHost;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError:
    case E::ProxyConnectionClosedError:
        return cannotConnectToHost;
    case E::RemoteHostClosedError:
        return networkConnectionLost;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError:
    case E::BackgroundRequestNotAllowedError:
        return notConnectedToInternet;
    case E::SslHandshakeFailedError:
        // Qt reports a failed handshake with one general code, so the reason has to come from the
        // SSL errors collected for the reply.
        return codeFor(sslErrors);
    case E::TooManyRedirectsError:
        return httpTooManyRedirects;
    case E::ProtocolUnknownError:
        return unsupportedURL;
    case E::ProtocolFailure:
        return badServerResponse;
    default:
        // HTTP status errors such as ContentNotFoundError land here too, as does
        // UnknownNetworkError, which fromReply may still refine by its text.
        return unknown;
    }
}

URLError URLError::fromReply(QNetworkReply::NetworkError error, const QString& errorText, const QUrl& url,
                             const QList<QSslError>& sslErrors, bool cancelledByCaller) {
    int code = codeFor(error, sslErrors, cancelledByCaller);
    // Qt tells an unreachable host or network only in its text ("Host unreachable",
    // "Network unreachable"): there is no route to the server.
    if (code == unknown && error == QNetworkReply::UnknownNetworkError &&
        errorText.contains(QLatin1String("unreachable"), Qt::CaseInsensitive))
        code = notConnectedToInternet;
    // Qt's error goes in unchanged even when the code was refined above: "Network unreachable"
    // gives code -1009 while the underlying error still holds UnknownNetworkError.
    return URLError(code, url, error, errorText);
}

// Several codes share one wording, so the code cannot be recovered from the text; that is why
// traceText prints the code name beside it. A code without a case reads "сбой сети".
QString URLError::failureName(int code) {
    switch (code) {
    case cancelled:
        return QStringLiteral("запрос отменён");
    case timedOut:
        return QStringLiteral("время ожидания вышло");
    case cannotConnectToHost:
        return QStringLiteral("соединение отклонено");
    case cannotFindHost:
    case dnsLookupFailed:
        return QStringLiteral("адрес сервера не найден");
    case networkConnectionLost:
        return QStringLiteral("соединение оборвалось");
    case notConnectedToInternet:
    case dataNotAllowed:
    case internationalRoamingOff:
        return QStringLiteral("нет маршрута до сервера");
    case badURL:
    case unsupportedURL:
    case appTransportSecurityRequiresSecureConnection:
        return QStringLiteral("адрес не подходит");
    case httpTooManyRedirects:
        return QStringLiteral("слишком много перенаправлений");
    case resourceUnavailable:
        return QStringLiteral("ресурс недоступен");
    case badServerResponse:
        return QStringLiteral("ответ сервера не по протоколу");
    case secureConnectionFailed:
        return QStringLiteral("защищённое соединение не установилось");
    case serverCertificateHasBadDate:
    case serverCertificateUntrusted:
    case serverCertificateHasUnknownRoot:
    case serverCertificateNotYetValid:
        return QStringLiteral("сертификат сервера не принят");
    case clientCertificateRejected:
    case clientCertificateRequired:
        return QStringLiteral("сертификат клиента не принят");
    default:
        return QStringLiteral("сбой сети");
    }
}

// The rest after a known prefix must parse as a whole integer, sign included: "url_error_-1004"
// leaves "-1004" and gives "соединение отклонено", while "url_error_x" fails to parse and comes
// back unchanged. A number that has no wording of its own gives "сбой сети".
QString URLError::journalName(const QString& code) {
    for (const QLatin1StringView prefix : {QLatin1StringView("url_error_"), QLatin1StringView("NSURLErrorDomain#")}) {
        if (!code.startsWith(prefix)) continue;
        bool number = false;
        const int value = code.mid(prefix.size()).toInt(&number);
        if (number) return failureName(value);
    }
    return code;
}

QString URLError::userText() const {
    return APIErrorPresentation::transportMessage(*this);
}

// The minus sign is part of the name, as in "url_error_-1001". The prefix must stay the same as
// the one journalName strips, or stored names would no longer be worded.
QString URLError::codeName() const {
    return QStringLiteral("url_error_") + QString::number(m_code);
}

// Without an underlying error a time-out reads "время ожидания вышло (url_error_-1001)"; otherwise
// a colon and that error's text follow.
QString URLError::traceText() const {
    QString text = failureName(m_code) + QStringLiteral(" (") + codeName() + QLatin1Char(')');
    if (m_underlying) text += QStringLiteral(": ") + m_underlying->userText();
    return text;
}

} // namespace sorvel::api
