/*
 * Runs SSEClient against a loopback HTTP server and checks the delivered events, the requests sent
 * and the diagnostics recorded. A test queues replies, opens a stream and usually drains it with
 * collect(), then compares the outcome with what the server and the recorder saw. GoogleTest
 * builds a new fixture for each test, so queued replies and recorded events do not carry over. A
 * clean end, an HTTP status error and a dropped stream record nothing, while a lost connection
 * records one event.
 */
#include "APITestSupport.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/SSEClient.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using namespace std::chrono_literals;
using sorvel::test::HttpResponse;
using sorvel::test::HttpStream;
using sorvel::test::LoopbackHttpServer;
using test::await;

// Events and error can both be set: a stream that breaks keeps what it delivered before. No error
// means that the stream ended cleanly.
struct Collected {
    QList<SSEEvent> events;
    std::optional<APIError> error;
};

// Pulls events one at a time until next() yields an empty optional, the clean end, or throws an
// APIError, which is stored beside the events so far. Other exception types pass through and fail
// the test.
Collected collect(SSEStream& stream) {
    Collected out;
    try {
        while (auto event = await(stream.next()))
            out.events.append(*event);
    } catch (const APIError& error) {
        out.error = error;
    }
    return out;
}

// The positional values are id, event name, data and retry, so this event carries data alone.
SSEEvent dataEvent(QString data) {
    return SSEEvent{std::nullopt, std::nullopt, std::move(data), std::nullopt};
}

class SSEClientTest : public sorvel::test::HomeTest {
protected:
    // Tests often call stream() on the temporary returned here, which is destroyed at the end of
    // that statement, so a stream has to keep working without its client. All clients made here
    // share the fixture's server and recorder.
    SSEClient makeClient(std::shared_ptr<AccessTokenProvider> tokens,
                         std::shared_ptr<AuthRefreshHandler> refresh) {
        return SSEClient(APIEnvironment{server.url(QStringLiteral("/v4/api"))}, std::move(tokens),
                         std::move(refresh), recorder.client());
    }
    // The scripted token "new" differs from the stored "tok", which lets a test tell the repeated
    // request from the first. The handler gets a no-op diagnostics client, so the recorder holds
    // nothing from it.
    std::shared_ptr<test::ScriptedRefreshHandler> refresher() {
        return std::make_shared<test::ScriptedRefreshHandler>([] { return QStringLiteral("new"); },
                                                              diagnostics::DiagnosticsClient::noop());
    }
    // Sends the pieces one by one, each after the client had the chance to read the one before.
    void writePieces(HttpStream& stream, const QList<QByteArray>& pieces) {
        for (const QByteArray& piece : pieces) {
            stream.write(piece);
            // Running the event loop between writes lets each piece be read by itself; written
            // back to back, pieces could merge and the split line ends would go untested.
            sorvel::test::spin(30ms);
        }
    }

    LoopbackHttpServer server;
    test::RecordingDiagnostics recorder;
    std::shared_ptr<InMemoryAccessTokenStore> tokens =
        std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
};

TEST_F(SSEClientTest, FramesEventsSplitAcrossNetworkPieces) {
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    auto stream =
        makeClient(tokens, nullptr)
            .stream(QStringLiteral("/api/sync/events"), {{QStringLiteral("since"), QStringLiteral("1")}},
                    APIAuthRequirement::bearer(false));
    // The request goes out before anyone calls next(). Waiting for it, and then for the body to be
    // attached, makes the pieces travel over a live connection one after another instead of piling
    // up beforehand.
    ASSERT_TRUE(server.waitForRequests(1));
    sorvel::test::waitUntil([&] { return body->attached(); });
    // The CR ending the first piece and the LF opening the second are one line end; counted as
    // two, they would close the event after "a" instead of giving "a\nб". The id, event and retry
    // lines form an event with empty data, the line starting with a colon is skipped, and the last
    // line has no end at all.
    writePieces(*body, {"data: a\r", "\ndata: б", "\r\n\r", "\nid: 7\nevent: ping\rretry: 250\r\n\r\n",
                        ": keep\n", "data: x\n", "\n", "data: last"});
    // A clean finish delivers the unterminated "data: last" as an event, whereas the aborted
    // connection in a later test loses its pending one.
    body->finish();
    const Collected got = collect(*stream);

    EXPECT_FALSE(got.error);
    const QList<SSEEvent> expected{dataEvent(QStringLiteral("a\nб")), SSEEvent{"7", "ping", "", 250},
                                   dataEvent(QStringLiteral("x")), dataEvent(QStringLiteral("last"))};
    EXPECT_EQ(got.events, expected);
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    // The base already ends in /v4/api and the path starts with /api; the shared part appears once
    // in the target.
    EXPECT_EQ(request.target, "/v4/api/sync/events?since=1");
    EXPECT_EQ(request.headerValues("Accept"), QList<QByteArray>{"text/event-stream"});
    EXPECT_EQ(request.headerValues("X-Sorvel-Desktop-App"), QList<QByteArray>{"1"});
    EXPECT_EQ(request.headerValues("Authorization"), QList<QByteArray>{"Bearer tok"});
    EXPECT_FALSE(request.header("Last-Event-ID"));
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(SSEClientTest, RefreshesOnceAfterA401) {
    auto body = std::make_shared<HttpStream>();
    // Replies are served in queue order, so the 401 answers the first request and the event stream
    // the second. The body is written and finished ahead, which lets collect() run straight to the
    // end.
    server.enqueue(HttpResponse::text("expired", 401));
    server.enqueue(HttpResponse::eventStream(body));
    body->write("data: hi\n\n");
    body->finish();
    auto refresh = refresher();
    auto stream =
        makeClient(tokens, refresh)
            .stream(QStringLiteral("/api/notifications/stream"), {}, APIAuthRequirement::bearer(true));
    const Collected got = collect(*stream);
    EXPECT_FALSE(got.error);
    EXPECT_EQ(got.events, QList<SSEEvent>{dataEvent(QStringLiteral("hi"))});
    EXPECT_EQ(refresh->calls(), 1);
    // Stops the test here if a request is missing, since the next two checks index into the list.
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer new");
}

// One row of the status test. The statuses are the replies in order, and their count is also the
// number of requests expected, so a row proves both that a retry happens and that no further one
// follows.
struct StatusCase {
    const char* name;
    APIAuthRequirement auth;
    QList<int> statuses;
    APIError expected;
    int handlerCalls;
};

TEST_F(SSEClientTest, EndsWithTheStatusErrorAndRecordsNothing) {
    // Only a 401 on a bearer stream with the flag set calls the handler, and only once: the second
    // 401 ends the stream as unauthorized. The other rows are given a handler too but never use
    // it. The expected 500 and 404 errors hold no body text although the server sends a detail.
    const StatusCase cases[] = {
        {"second 401", APIAuthRequirement::bearer(true), {401, 401}, APIError::unauthorized(), 1},
        {"401 without flag", APIAuthRequirement::bearer(false), {401}, APIError::unauthorized(), 0},
        {"401 open", APIAuthRequirement::none(), {401}, APIError::unauthorized(), 0},
        {"500", APIAuthRequirement::bearer(true), {500}, APIError::httpStatus(500, 0, std::nullopt), 0},
        {"404", APIAuthRequirement::none(), {404}, APIError::httpStatus(404, 0, std::nullopt), 0},
    };
    for (const StatusCase& c : cases) {
        // A server for each row starts its request count at zero and keeps unused replies from
        // leaking into the next row.
        LoopbackHttpServer local;
        for (const int status : c.statuses)
            local.enqueue(HttpResponse::text("{\"detail\":\"no\"}", status, "application/json"));
        auto refresh = refresher();
        const SSEClient client(APIEnvironment{local.url(QStringLiteral("/v4/api"))}, tokens, refresh,
                               recorder.client());
        auto stream = client.stream(QStringLiteral("/api/x"), {}, c.auth);
        const Collected got = collect(*stream);
        EXPECT_EQ(got.error, c.expected) << c.name;
        EXPECT_TRUE(got.events.isEmpty()) << c.name;
        EXPECT_EQ(refresh->calls(), c.handlerCalls) << c.name;
        EXPECT_EQ(local.requestCount(), c.statuses.size()) << c.name;
    }
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(SSEClientTest, SendsNoTokenForAnOpenStreamAndNothingWithoutOne) {
    // Never has a token and counts how often it is asked, so the test can tell "not asked" from
    // "asked and got nothing".
    struct CountingProvider final : AccessTokenProvider {
        int calls = 0;
        QCoro::Task<std::optional<QString>> accessToken() override {
            ++calls;
            co_return std::nullopt;
        }
    };
    auto provider = std::make_shared<CountingProvider>();
    server.enqueue(HttpResponse::text("data: open\n\n", 200, "text/event-stream"));
    auto open =
        makeClient(provider, nullptr).stream(QStringLiteral("/api/news"), {}, APIAuthRequirement::none());
    EXPECT_EQ(collect(*open).events, QList<SSEEvent>{dataEvent(QStringLiteral("open"))});
    // Without an auth requirement the provider is not consulted at all, and no Authorization
    // header is sent.
    EXPECT_EQ(provider->calls, 0);
    EXPECT_TRUE(server.requests()[0].headerValues("Authorization").isEmpty());

    // Refreshing needs both the flag and a handler. This stream has the flag but no handler, the
    // next one a handler but no flag; both end with missingAccessToken before a request is sent,
    // so the count stays at 1.
    auto noHandler =
        makeClient(provider, nullptr).stream(QStringLiteral("/api/x"), {}, APIAuthRequirement::bearer(true));
    EXPECT_EQ(collect(*noHandler).error, APIError::missingAccessToken());
    auto noFlag = makeClient(provider, refresher())
                      .stream(QStringLiteral("/api/x"), {}, APIAuthRequirement::bearer(false));
    EXPECT_EQ(collect(*noFlag).error, APIError::missingAccessToken());
    EXPECT_EQ(server.requestCount(), 1);
}

TEST_F(SSEClientTest, KeepsDeliveredEventsAndReportsALostConnection) {
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    auto stream =
        makeClient(tokens, nullptr)
            .stream(QStringLiteral("/api/imports/1/progress"), {}, APIAuthRequirement::bearer(false));
    ASSERT_TRUE(server.waitForRequests(1));
    sorvel::test::waitUntil([&] { return body->attached(); });
    writePieces(*body, {"data: 1\n\n", "data: pending"});
    // The blank line that would complete "data: pending" has not come, so breaking the connection
    // drops that event while "1" is still delivered.
    body->abort();
    const Collected got = collect(*stream);
    EXPECT_EQ(got.events, QList<SSEEvent>{dataEvent(QStringLiteral("1"))});
    // The reader gets a fixed user-facing text; the code -1005 appears only in the recorded
    // metadata checked below.
    EXPECT_EQ(got.error, APIError::transport(QStringLiteral("Соединение прервалось. Попробуй ещё раз.")));
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 1);
    EXPECT_EQ(events[0].level, diagnostics::DiagnosticsLogLevel::error);
    EXPECT_EQ(events[0].category, "sse.stream.failed");
    EXPECT_EQ(events[0].message, "SSE stream failed.");
    // The path is logged as it was passed to stream(), without the /v4 of the base address.
    EXPECT_EQ(events[0].metadata.value("path"), "/api/imports/1/progress");
    EXPECT_EQ(events[0].metadata.value("error_kind"), "transport");
    EXPECT_EQ(events[0].metadata.value("error_code"), "NSURLErrorDomain#-1005");
    EXPECT_EQ(events[0].metadata.value("error_domain"), "NSURLErrorDomain#-1005");
    EXPECT_TRUE(events[0].metadata.contains("error_detail"));
}

TEST_F(SSEClientTest, DroppingTheStreamClosesItsSocket) {
    auto body = std::make_shared<HttpStream>();
    server.enqueue(HttpResponse::eventStream(body));
    auto stream = makeClient(tokens, nullptr)
                      .stream(QStringLiteral("/api/sync"), {}, APIAuthRequirement::bearer(false));
    ASSERT_TRUE(server.waitForRequests(1));
    body->write("data: one\n\n");
    EXPECT_EQ(await(stream->next()), dataEvent(QStringLiteral("one")));
    // The body is still open, so only releasing the stream can end the connection. The server
    // notices the close through the event loop, hence the wait, and this deliberate end is not
    // logged as a failure.
    stream.reset();
    EXPECT_TRUE(sorvel::test::waitUntil([&] { return body->closedByClient(); }));
    EXPECT_TRUE(recorder.events().isEmpty());
}

} // namespace
} // namespace sorvel::api
