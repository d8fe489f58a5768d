#pragma once

#include "APIEndpoint.h"
#include "APIEnvironment.h"
#include "APIRequestBuilder.h"
#include "AccessTokenProvider.h"
#include "AuthRefreshHandler.h"
#include "SSEStream.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"

#include <memory>

namespace sorvel::api {

struct SSEStreamState;

// Opens server-sent event streams with the headers and authentication of every JSON request:
// one refresh after a 401, no reconnection, no last event id. A value; copies share the token
// provider, the refresh handler and the diagnostics. Streams run on the calling thread's network
// manager with the 60-second idle time-out.
class SSEClient {
public:
    SSEClient(APIEnvironment environment, std::shared_ptr<AccessTokenProvider> accessTokenProvider,
              std::shared_ptr<AuthRefreshHandler> refreshHandler, diagnostics::DiagnosticsClient diagnostics);

    // Starts connecting at once; never fails itself: failures end the stream with an APIError.
    [[nodiscard]] std::unique_ptr<SSEStream> stream(const QString& path,
                                                    const QList<APIQueryItem>& queryItems,
                                                    APIAuthRequirement authRequirement) const;

    [[nodiscard]] const APIRequestBuilder& requestBuilder() const { return m_requestBuilder; }

private:
    static QCoro::Task<> run(SSEClient client, AnyAPIEndpoint endpoint,
                             std::shared_ptr<SSEStreamState> state);
    QCoro::Task<std::optional<QString>> accessToken(APIAuthRequirement requirement) const;
    QCoro::Task<QString> newToken() const;
    // True when the server answered 401 and the caller may refresh and connect once more.
    static QCoro::Task<bool> openConnection(APIRequest request, std::shared_ptr<SSEStreamState> state,
                                            bool mayRefresh);
    void recordFailure(const QString& path, const std::exception& error) const;

    APIRequestBuilder m_requestBuilder;
    std::shared_ptr<AccessTokenProvider> m_accessTokenProvider;
    std::shared_ptr<AuthRefreshHandler> m_refreshHandler;
    diagnostics::DiagnosticsClient m_diagnostics;
};

} // namespace sorvel::api
