#pragma once

#include "APIEndpoint.h"
#include "APIEnvironment.h"
#include "APIError.h"
#include "APIJSONCoding.h"
#include "APIRequestBuilder.h"
#include "APITransport.h"
#include "AccessTokenProvider.h"
#include "AuthRefreshHandler.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"

#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stop_token>

namespace sorvel::api {

// The one road to the product's server. A plain value: copies share the transport, the token
// provider, the refresh handler and the diagnostics, and any thread may send through one value at
// the same time (the transport uses the calling thread's network manager).
//
// Cancellation: pass a std::stop_token to send. A stop request aborts the exchange in flight,
// which fails as APIError::transport with "Запрос отменён." (code url_error_-999) and is never
// retried; a stop during the session refresh ends as the refresh handler ends.
class APIClient {
public:
    APIClient(APIEnvironment environment, std::shared_ptr<APITransport> transport,
              std::shared_ptr<AccessTokenProvider> accessTokenProvider,
              std::shared_ptr<AuthRefreshHandler> refreshHandler, APIDecoderFactory decoderFactory,
              diagnostics::DiagnosticsClient diagnostics);

    // The decoded answer. Failures are APIError, except those of the token provider and the
    // request builder, which pass through unchanged.
    template <typename R>
    QCoro::Task<R> send(APIEndpoint<R> endpoint, std::stop_token stop = {}) const {
        const APIClient client = *this;
        std::optional<R> value;
        BodyDecoder decoder = [&value, factory = m_decoderFactory](const QByteArray& body) {
            value.emplace(decode<R>(body, factory));
        };
        auto sending = sendErased(client, std::move(endpoint), std::move(decoder), std::move(stop));
        co_await sending;
        co_return std::move(*value);
    }

    [[nodiscard]] const APIEnvironment& environment() const { return m_environment; }
    [[nodiscard]] const APIRequestBuilder& requestBuilder() const { return m_requestBuilder; }
    [[nodiscard]] const std::shared_ptr<APITransport>& transport() const { return m_transport; }
    [[nodiscard]] const std::shared_ptr<AccessTokenProvider>& accessTokenProvider() const {
        return m_accessTokenProvider;
    }
    [[nodiscard]] const std::shared_ptr<AuthRefreshHandler>& refreshHandler() const {
        return m_refreshHandler;
    }
    [[nodiscard]] const diagnostics::DiagnosticsClient& diagnostics() const { return m_diagnostics; }

    // A body as R: raw bytes for BinaryResponse; for an empty body EmptyResponse or the absent
    // value, without making a decoder; otherwise one fresh decoder. APIError::decoding on failure.
    template <typename R>
    static R decode(const QByteArray& body, const APIDecoderFactory& factory) {
        if constexpr (std::is_same_v<R, BinaryResponse>) {
            return BinaryResponse{body};
        } else {
            if (body.isEmpty()) {
                if constexpr (std::is_same_v<R, EmptyResponse>) return EmptyResponse{};
                if constexpr (isOptionalAPIResponse<R>) return OptionalAPIResponse<R>::nilValue();
            }
            try {
                return factory().template decode<R>(body);
            } catch (const SorvelError& error) {
                throw APIError::decoding(error.traceText());
            } catch (const std::exception& error) {
                throw APIError::decoding(QString::fromUtf8(error.what()));
            }
        }
    }

public:
    // The failed event's "retry" value of a 401 that a session refresh and a second try follow.
    static inline const QString retryAfterRenewal = QStringLiteral("after_session_renewal");

private:
    using BodyDecoder = std::function<void(const QByteArray&)>;

    static QCoro::Task<> sendErased(APIClient client, AnyAPIEndpoint endpoint, BodyDecoder decode,
                                    std::stop_token stop);
    QCoro::Task<std::optional<QString>> accessTokenIfRequired(const AnyAPIEndpoint& endpoint) const;
    QCoro::Task<QString> refreshedToken() const;
    // renewsOnUnauthorized: a 401 will be followed by a session refresh and the request again,
    // which its failed event says in "retry".
    QCoro::Task<> execute(APIRequest request, const BodyDecoder& decode, QString declaredPath,
                          std::stop_token stop, bool renewsOnUnauthorized = false) const;
    void writeFailed(diagnostics::DiagnosticsLogLevel level, const QString& declaredPath,
                     diagnostics::DiagnosticsMetadata metadata) const;

    APIEnvironment m_environment;
    std::shared_ptr<APITransport> m_transport;
    APIRequestBuilder m_requestBuilder;
    std::shared_ptr<AccessTokenProvider> m_accessTokenProvider;
    std::shared_ptr<AuthRefreshHandler> m_refreshHandler;
    APIDecoderFactory m_decoderFactory;
    diagnostics::DiagnosticsClient m_diagnostics;
};

} // namespace sorvel::api
