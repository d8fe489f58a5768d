#pragma once

#include "SorvelDiagnostics/DiagnosticsNetworkErrorInfo.h"
#include "SorvelStorage/SorvelError.h"

#include <QList>
#include <QNetworkReply>
#include <QSslError>
#include <QUrl>

namespace sorvel::api {

// A URL-loading failure in the "NSURLErrorDomain" vocabulary, so diagnostics codes
// ("url_error_-1001") and the user sentences are the same on every platform. Qt's network errors
// are mapped onto these codes by fromReply.
class URLError final : public SorvelError, public diagnostics::DiagnosticsNetworkErrorInfo {
public:
    enum Code : int {
        unknown = -1,
        cancelled = -999,
        badURL = -1000,
        timedOut = -1001,
        unsupportedURL = -1002,
        cannotFindHost = -1003,
        cannotConnectToHost = -1004,
        networkConnectionLost = -1005,
        dnsLookupFailed = -1006,
        httpTooManyRedirects = -1007,
        resourceUnavailable = -1008,
        notConnectedToInternet = -1009,
        badServerResponse = -1011,
        internationalRoamingOff = -1018,
        dataNotAllowed = -1020,
        appTransportSecurityRequiresSecureConnection = -1022,
        secureConnectionFailed = -1200,
        serverCertificateHasBadDate = -1201,
        serverCertificateUntrusted = -1202,
        serverCertificateHasUnknownRoot = -1203,
        serverCertificateNotYetValid = -1204,
        clientCertificateRejected = -1205,
        clientCertificateRequired = -1206,
    };

    // The Qt error and text it came from, if any, are kept as the underlying error.
    URLError(int code, QUrl failingURL, int networkError = QNetworkReply::NoError, QString networkText = {});

    // timedOut tells a Qt abort caused by the transfer time-out from the caller's own cancellation.
    static URLError fromReply(QNetworkReply::NetworkError error, const QString& errorText, const QUrl& url,
                              const QList<QSslError>& sslErrors, bool cancelledByCaller);
    static int codeFor(QNetworkReply::NetworkError error, const QList<QSslError>& sslErrors,
                       bool cancelledByCaller);
    static int codeFor(const QList<QSslError>& sslErrors);

    // What failed, in the journal's words: "соединение отклонено", "время ожидания вышло",
    // "нет маршрута до сервера" …; the codes stay the diagnostics' vocabulary.
    static QString failureName(int code);
    // A diagnostics code of a URL-loading failure ("url_error_-1004", "NSURLErrorDomain#-1004")
    // named by what failed; any other code as it is.
    static QString journalName(const QString& code);

    [[nodiscard]] QString typeName() const override { return QStringLiteral("URLError"); }
    [[nodiscard]] QString domain() const override { return QStringLiteral("NSURLErrorDomain"); }
    [[nodiscard]] int code() const override { return m_code; }
    [[nodiscard]] QString userText() const override;
    [[nodiscard]] QString codeName() const override;
    [[nodiscard]] QString traceText() const override;
    [[nodiscard]] std::shared_ptr<const SorvelError> underlying() const override { return m_underlying; }
    [[nodiscard]] QUrl failingURL() const override { return m_failingURL; }

private:
    int m_code;
    QUrl m_failingURL;
    std::shared_ptr<const SorvelError> m_underlying;
};

} // namespace sorvel::api
