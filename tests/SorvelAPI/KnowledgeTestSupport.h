#pragma once

#include "APITestSupport.h"
#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelAPI/SSEClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api::test {

// The knowledge families' clients against a loopback server that records every raw request; the
// first token is "tok", a refresh gives "new".
class KnowledgeServerTest : public sorvel::test::HomeTest {
protected:
    [[nodiscard]] APIEnvironment environment() const {
        return APIEnvironment{server.url(QStringLiteral("/v4/api"))};
    }
    [[nodiscard]] APIClient client() const {
        return APIClient(environment(), std::make_shared<NetworkAPITransport>(), tokens, refresher, {},
                         diagnostics::DiagnosticsClient::noop());
    }
    [[nodiscard]] SSEClient sseClient() const {
        return SSEClient(environment(), tokens, refresher, diagnostics::DiagnosticsClient::noop());
    }

    sorvel::test::LoopbackHttpServer server;
    std::shared_ptr<InMemoryAccessTokenStore> tokens =
        std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
    std::shared_ptr<ScriptedRefreshHandler> refresher = std::make_shared<ScriptedRefreshHandler>(
        [] { return QStringLiteral("new"); }, diagnostics::DiagnosticsClient::noop());
};

// One call as the server must receive it.
struct WireCase {
    const char* name;
    std::function<void()> call;
    QByteArray reply;
    const char* method;
    const char* target;
    // "Content-Type", or none.
    const char* contentType;
    QByteArray body;
    // The idle time-out the call's endpoint sets; none is the client's 60 s.
    std::optional<double> timeout;
    AnyAPIEndpoint endpoint;
};

// Sends each case and checks the request line, the client's own headers, the body bytes and the
// endpoint's time-out and authentication.
inline void expectOnTheWire(sorvel::test::LoopbackHttpServer& server, const std::vector<WireCase>& cases) {
    for (const WireCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(sorvel::test::HttpResponse::json(c.reply));
        const int before = server.requestCount();
        ASSERT_NO_THROW(c.call());
        ASSERT_EQ(server.requestCount(), before + 1);
        const sorvel::test::HttpRequest request = server.requests().last();
        EXPECT_EQ(request.method, QByteArray(c.method));
        EXPECT_EQ(request.target, QByteArray(c.target));
        EXPECT_EQ(request.header("Authorization"), QByteArray("Bearer tok"));
        EXPECT_EQ(request.header("Accept"), QByteArray("application/json"));
        EXPECT_EQ(request.header("X-Sorvel-Desktop-App"), QByteArray("1"));
        if (c.contentType)
            EXPECT_EQ(request.header("Content-Type"), QByteArray(c.contentType));
        else
            EXPECT_FALSE(request.header("Content-Type"));
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(c.endpoint.timeoutInterval, c.timeout);
        EXPECT_EQ(c.endpoint.authRequirement, APIAuthRequirement::bearer(true));
    }
}

} // namespace sorvel::api::test
