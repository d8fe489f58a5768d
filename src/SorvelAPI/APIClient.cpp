#include "APIClient.h"

#include "APIErrorPresentation.h"
#include "APIRequestDiagnostics.h"
#include "URLError.h"

namespace sorvel::api {
namespace {

using diagnostics::DiagnosticsLogLevel;
using diagnostics::DiagnosticsMetadata;
namespace RD = APIRequestDiagnostics;

const QString failedMessage = QStringLiteral("API request failed.");
const QString timeoutText =
    QStringLiteral("Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.");

DiagnosticsMetadata merged(DiagnosticsMetadata base, const DiagnosticsMetadata& layer) {
    base.insert(layer);
    return base;
}

// What a failure below HTTP leaves behind, as the client reports it.
struct TransportFailure {
    DiagnosticsMetadata metadata;
    std::optional<APIError> error;
    std::exception_ptr original;
};

TransportFailure describeTransportFailure(const std::exception& failure) {
    if (const auto* api = dynamic_cast<const APIError*>(&failure)) {
        return {merged({{QStringLiteral("error_kind"), api->errorKind()},
                        {QStringLiteral("error_code"), api->errorCode()}},
                       RD::errorDetailMetadata(*api)),
                std::nullopt, std::current_exception()};
    }
    const bool timeout = RD::isTimeout(failure);
    DiagnosticsMetadata metadata{
        {QStringLiteral("error_kind"), timeout ? QStringLiteral("timeout") : QStringLiteral("transport")},
        {QStringLiteral("error_code"), RD::transportErrorCode(failure)},
    };
    return {merged(metadata, RD::errorDetailMetadata(failure)),
            APIError::transport(timeout ? timeoutText : APIErrorPresentation::transportMessage(failure)),
            nullptr};
}

} // namespace

APIClient::APIClient(APIEnvironment environment, std::shared_ptr<APITransport> transport,
                     std::shared_ptr<AccessTokenProvider> accessTokenProvider,
                     std::shared_ptr<AuthRefreshHandler> refreshHandler, APIDecoderFactory decoderFactory,
                     diagnostics::DiagnosticsClient diagnostics)
    : m_environment(std::move(environment))
    , m_transport(std::move(transport))
    , m_requestBuilder(m_environment)
    , m_accessTokenProvider(std::move(accessTokenProvider))
    , m_refreshHandler(std::move(refreshHandler))
    , m_decoderFactory(decoderFactory ? std::move(decoderFactory)
                                      : APIDecoderFactory(&APIJSONCoding::makeDecoder))
    , m_diagnostics(std::move(diagnostics)) {}

QCoro::Task<> APIClient::sendErased(APIClient client, AnyAPIEndpoint endpoint, BodyDecoder decode,
                                    std::stop_token stop) {
    auto asking = client.accessTokenIfRequired(endpoint);
    const std::optional<QString> token = co_await asking;
    bool refresh = false;
    const bool renews = endpoint.authRequirement.refreshesOnceOnUnauthorized() && client.m_refreshHandler;
    try {
        auto executing =
            client.execute(client.m_requestBuilder.build(endpoint, token), decode, endpoint.path, stop, renews);
        co_await executing;
        co_return;
    } catch (const APIError& error) {
        if (error.kind() != APIError::Case::unauthorized ||
            !endpoint.authRequirement.refreshesOnceOnUnauthorized())
            throw;
        refresh = true;
    }
    Q_ASSERT(refresh);
    if (!client.m_refreshHandler) throw APIError::unauthorized();
    auto renewing = client.refreshedToken();
    const QString renewed = co_await renewing;
    // Same endpoint value, so method, address, headers and body repeat exactly; only the token differs.
    auto executing =
        client.execute(client.m_requestBuilder.build(endpoint, renewed), decode, endpoint.path, stop);
    co_await executing;
}

QCoro::Task<QString> APIClient::refreshedToken() const {
    QString token;
    try {
        auto refreshing = m_refreshHandler->refreshAfterUnauthorized();
        token = co_await refreshing;
    } catch (...) {
        throw APIError::refreshFailed();
    }
    if (token.isEmpty()) throw APIError::refreshFailed();
    co_return token;
}

QCoro::Task<std::optional<QString>> APIClient::accessTokenIfRequired(const AnyAPIEndpoint& endpoint) const {
    if (!endpoint.authRequirement.requiresBearerToken()) co_return std::nullopt;
    if (m_accessTokenProvider) {
        auto providing = m_accessTokenProvider->accessToken();
        std::optional<QString> token = co_await providing;
        if (token && !token->isEmpty()) co_return token;
    }
    if (endpoint.authRequirement.refreshesOnceOnUnauthorized() && m_refreshHandler) {
        auto renewing = refreshedToken();
        co_return co_await renewing;
    }
    m_diagnostics.warning(
        QStringLiteral("auth.missing_access_token.detected"),
        QStringLiteral("Protected API request skipped because no access token is available."),
        RD::missingAccessTokenMetadata(endpoint));
    throw APIError::missingAccessToken();
}

void APIClient::writeFailed(DiagnosticsLogLevel level, const QString& declaredPath,
                            DiagnosticsMetadata metadata) const {
    m_diagnostics.log(level, RD::category(QStringLiteral("failed"), declaredPath), failedMessage, metadata);
}

QCoro::Task<> APIClient::execute(APIRequest request, const BodyDecoder& decode, QString declaredPath,
                                 std::stop_token stop, bool renewsOnUnauthorized) const {
    const QDateTime start = QDateTime::currentDateTimeUtc();
    const DiagnosticsMetadata requestMetadata = RD::requestLogMetadata(request);
    m_diagnostics.info(RD::category(QStringLiteral("started"), declaredPath),
                       QStringLiteral("API request started."), requestMetadata);

    APITransportResponse response;
    std::optional<TransportFailure> failure;
    try {
        auto transferring = m_transport->data(request, stop);
        response = co_await transferring;
    } catch (const std::exception& error) {
        failure = describeTransportFailure(error);
    } catch (...) {
        failure = describeTransportFailure(
            ForeignError(QStringLiteral("unknown"), 0, QStringLiteral("unknown failure")));
    }
    DiagnosticsMetadata metadata = requestMetadata;
    metadata.insert(QStringLiteral("duration_ms"), RD::elapsedMilliseconds(start));
    if (failure) {
        writeFailed(DiagnosticsLogLevel::error, declaredPath, merged(metadata, failure->metadata));
        if (failure->error) throw *failure->error;
        std::rethrow_exception(failure->original);
    }

    const qsizetype bytes = response.body.size();
    metadata.insert(QStringLiteral("response_bytes"), QString::number(bytes));
    if (!response.statusCode) {
        metadata.insert({{QStringLiteral("error_kind"), QStringLiteral("invalid_response")},
                         {QStringLiteral("error_code"), QStringLiteral("invalid_response")}});
        writeFailed(DiagnosticsLogLevel::error, declaredPath, metadata);
        throw APIError::invalidResponse();
    }
    const int status = *response.statusCode;
    metadata.insert(QStringLiteral("status_code"), QString::number(status));
    if (status >= 200 && status <= 299) {
        try {
            decode(response.body);
        } catch (const APIError& error) {
            metadata.insert({{QStringLiteral("error_kind"), QStringLiteral("decoding")},
                             {QStringLiteral("error_code"), QStringLiteral("decoding")}});
            writeFailed(DiagnosticsLogLevel::error, declaredPath,
                        merged(metadata, RD::errorDetailMetadata(error)));
            throw;
        }
        m_diagnostics.info(RD::category(QStringLiteral("succeeded"), declaredPath),
                           QStringLiteral("API request succeeded."), metadata);
        co_return;
    }
    const APIError error =
        status == 401 ? APIError::unauthorized()
                      : APIError::httpStatus(status, bytes, RD::errorBodyText(response.body), response.body);
    metadata.insert({{QStringLiteral("error_kind"), error.errorKind()},
                     {QStringLiteral("error_code"), error.errorCode()}});
    if (status == 401 && renewsOnUnauthorized) metadata.insert(QStringLiteral("retry"), retryAfterRenewal);
    writeFailed(status == 401 ? DiagnosticsLogLevel::warning : DiagnosticsLogLevel::error, declaredPath,
                merged(metadata, RD::responseBodyMetadata(response.body)));
    throw error;
}

} // namespace sorvel::api
