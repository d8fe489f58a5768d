/*
 * Runs APIClient over the real network transport against loopback HTTP servers and checks three
 * things: the requests on the wire, the value or error the caller gets, and the diagnostic events
 * written. The fixture gives each test a server, an event recorder and a way to build clients that
 * use both. A test queues answers before it sends, because they are handed out in the order of the
 * requests, or installs a handler that chooses by path. The clients of a test share one recorder,
 * so counts and positions of events cover everything sent so far.
 */
#include "APITestSupport.h"
#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelDiagnostics/DiagnosticsLogger.h"
#include "support/LoopbackHttpServer.h"
#include "support/RefusingPort.h"
#include "support/TestHome.h"

#include <QFile>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using namespace std::chrono_literals;
using diagnostics::DiagnosticsLogLevel;
using sorvel::test::HttpResponse;
using sorvel::test::LoopbackHttpServer;
using test::apiFailure;
using test::await;

// Both fields are required when this is decoded; the default of count does not stand in for a
// missing key.
struct Meeting {
    QString id;
    int count = 0;
};

// The JSON library finds this function by its argument type. Only two keys are read, so others in
// the object are ignored, while a missing or mistyped one fails the decoding.
void from_json(const nlohmann::json& json, Meeting& meeting) {
    meeting.id = sorvel::json::field<QString>(json, "id");
    meeting.count = sorvel::json::field<int>(json, "count");
}

const QString timeoutText =
    QStringLiteral("Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.");

// Builds a GET with no body. By default it asks for no token and sets no timeout of its own.
template <typename R>
APIEndpoint<R> endpoint(QString path, APIAuthRequirement auth = APIAuthRequirement::none(),
                        std::optional<double> timeout = std::nullopt) {
    return APIEndpoint<R>(HTTPMethod::get, std::move(path), {}, {}, std::nullopt, auth, timeout);
}

// These overloads turn a decoded value of each response type into a short text, so that values and
// error codes can stand in one table and be compared as strings.
QString describe(const Meeting& m) {
    return QStringLiteral("meeting:") + m.id;
}
QString describe(const std::optional<Meeting>& m) {
    return m ? describe(*m) : QStringLiteral("nil");
}
QString describe(const EmptyResponse&) {
    return QStringLiteral("empty");
}
QString describe(const BinaryResponse& b) {
    return QStringLiteral("bytes:%1").arg(b.data.size());
}

class APIClientTest : public sorvel::test::HomeTest {
protected:
    // An empty base stands for the fixture's own server. Left at their defaults, the client has no
    // source of tokens and no way to refresh one.
    APIClient makeClient(std::shared_ptr<AccessTokenProvider> tokens = nullptr,
                         std::shared_ptr<AuthRefreshHandler> refresh = nullptr,
                         APIDecoderFactory factory = {}, QUrl base = {}) {
        return APIClient(APIEnvironment{base.isEmpty() ? server.url(QStringLiteral("/v4/api")) : base},
                         std::make_shared<NetworkAPITransport>(), std::move(tokens), std::move(refresh),
                         std::move(factory), recorder.client());
    }

    // The handler reports to the same recorder as the client, which lets a test check where a
    // refresh falls among the request events.
    std::shared_ptr<test::ScriptedRefreshHandler> refresher(std::function<QString()> script) {
        return std::make_shared<test::ScriptedRefreshHandler>(std::move(script), recorder.client());
    }

    // Gives the text of the decoded value, or the code of an APIError. Any other exception passes
    // through and fails the test.
    template <typename R>
    QString outcome(const APIClient& client) {
        try {
            return describe(await(client.send(endpoint<R>(QStringLiteral("/api/x")))));
        } catch (const APIError& error) {
            return error.errorCode();
        }
    }

    // Needs at least one recorded event, because last() may not be called on an empty list.
    test::RecordedEvent lastEvent() const { return recorder.events().last(); }

    LoopbackHttpServer server;
    test::RecordingDiagnostics recorder;
};

TEST_F(APIClientTest, SendsTheFixedHeadersOnTheWire) {
    auto tokens = std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok-1"));
    const APIClient client = makeClient(tokens);
    server.enqueue(HttpResponse::json(R"({"id":"a","count":1})"));
    server.enqueue(HttpResponse::json("{}"));
    auto post = APIEndpoint<Meeting>::json(HTTPMethod::post, QStringLiteral("/api/meetings/draft"),
                                           nlohmann::json{{"title", "План"}},
                                           {{QStringLiteral("limit"), QStringLiteral("2")}},
                                           {{QStringLiteral("x-sorvel-desktop-app"), QStringLiteral("7")}},
                                           APIAuthRequirement::bearer(true), 30);
    EXPECT_EQ(await(client.send(post)).id, QStringLiteral("a"));
    (void)await(client.send(endpoint<EmptyResponse>(QStringLiteral("/auth/me"))));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].method, "POST");
    // The base ends in "/api" and the endpoint's path begins with it, yet the segment appears
    // once: "/v4/api" and "/api/meetings/draft" make "/v4/api/meetings/draft".
    EXPECT_EQ(requests[0].target, "/v4/api/meetings/draft?limit=2");
    EXPECT_EQ(requests[0].body, QByteArray(R"({"title":"План"})"));
    // The endpoint set this header itself, in lower case and with 7. The client's own value must
    // replace it, and comparing the whole list would also catch a second header beside it.
    EXPECT_EQ(requests[0].headerValues("X-Sorvel-Desktop-App"), QList<QByteArray>{"1"});
    EXPECT_EQ(requests[0].headerValues("Authorization"), QList<QByteArray>{"Bearer tok-1"});
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[1].method, "GET");
    // Here the path does not begin with "/api", so it is appended to the base in full.
    EXPECT_EQ(requests[1].target, "/v4/api/auth/me");
    EXPECT_EQ(requests[1].headerValues("X-Sorvel-Desktop-App"), QList<QByteArray>{"1"});
    // The store does hold a token, but this endpoint asks for no authorization, so none may be
    // sent.
    EXPECT_TRUE(requests[1].headerValues("Authorization").isEmpty());
}

// One HTTP answer and what each of the four response types must make of it. A null binary column
// stands for the byte count of the full record.
struct DecodeRow {
    int status;
    QByteArray body;
    const char* meeting;
    const char* optional;
    const char* empty;
    const char* binary;
};

TEST_F(APIClientTest, DecodesByStatusBodyAndResponseType) {
    // The extra key with its nested array and null checks that content nobody asked for does not
    // disturb the decoding.
    const QByteArray record = R"({"id":"a","count":1,"extra":[1,{"x":null}]})";
    const QString recordBytes = QStringLiteral("bytes:%1").arg(record.size());
    // An empty body and "null" are a nil for the optional type but an error for the plain one.
    // Text that is not JSON fails even where the content is not wanted, and only the binary type
    // takes it. Success ends at 299: the same record with 300 becomes http_300, and with 401 it
    // becomes unauthorized.
    const DecodeRow rows[] = {
        {200, "", "decoding", "nil", "empty", "bytes:0"},
        {204, "", "decoding", "nil", "empty", "bytes:0"},
        {200, "null", "decoding", "nil", "empty", "bytes:4"},
        {200, "hello", "decoding", "decoding", "decoding", "bytes:5"},
        {200, "<b>x</b>", "decoding", "decoding", "decoding", "bytes:8"},
        {200, record, "meeting:a", "meeting:a", "empty", nullptr},
        {299, record, "meeting:a", "meeting:a", "empty", nullptr},
        {200, R"({"id":"a"})", "decoding", "decoding", "empty", "bytes:10"},
        {200, R"({"id":"a","count":"1"})", "decoding", "decoding", "empty", "bytes:22"},
        {200, R"({"id":7,"count":1})", "decoding", "decoding", "empty", "bytes:18"},
        {200, R"({"id":null,"count":1})", "decoding", "decoding", "empty", "bytes:21"},
        {200, "[]", "decoding", "decoding", "empty", "bytes:2"},
        {300, record, "http_300", "http_300", "http_300", "http_300"},
        {304, "", "http_304", "http_304", "http_304", "http_304"},
        {401, record, "unauthorized", "unauthorized", "unauthorized", "unauthorized"},
        {404, "", "http_404", "http_404", "http_404", "http_404"},
        {500, R"({"detail":"x"})", "http_500", "http_500", "http_500", "http_500"},
    };
    const APIClient client = makeClient();
    for (const DecodeRow& row : rows) {
        // Each row sends four requests, one per response type, so it needs four copies of its
        // answer. One too few or too many would shift the answers of the rows after it.
        for (int i = 0; i < 4; ++i)
            server.enqueue(HttpResponse::text(row.body, row.status, "application/json"));
        const QString binary = row.binary ? QLatin1String(row.binary) : recordBytes;
        EXPECT_EQ(outcome<Meeting>(client), QLatin1String(row.meeting))
            << row.status << " " << row.body.constData();
        EXPECT_EQ(outcome<std::optional<Meeting>>(client), QLatin1String(row.optional))
            << row.status << " " << row.body.constData();
        EXPECT_EQ(outcome<EmptyResponse>(client), QLatin1String(row.empty))
            << row.status << " " << row.body.constData();
        EXPECT_EQ(outcome<BinaryResponse>(client), binary) << row.status << " " << row.body.constData();
    }
}

TEST_F(APIClientTest, WritesOneStartedAndOneEndingEventPerExchange) {
    // Counts how often the client asks for a decoder, which shows whether a body was parsed at
    // all.
    std::atomic<int> decoders = 0;
    const APIClient client = makeClient(nullptr, nullptr, [&decoders] {
        ++decoders;
        return APIJSONCoding::makeDecoder();
    });
    server.enqueue(HttpResponse::empty(200));
    server.enqueue(HttpResponse::json(R"({"id":"a"})"));
    server.enqueue(HttpResponse::json(R"({"detail":"Нет места на диске"})", 507));
    server.enqueue(HttpResponse::json(R"({"detail":"Войди"})", 401));

    EXPECT_EQ(await(client.send(endpoint<std::optional<Meeting>>(QStringLiteral("/api/meetings"),
                                                                 APIAuthRequirement::none(), 59.5))),
              std::nullopt);
    // The empty body became a null optional without any JSON work.
    EXPECT_EQ(decoders, 0);
    const auto decoding =
        apiFailure<Meeting>(client.send(endpoint<Meeting>(QStringLiteral("/api/meetings/a"))));
    ASSERT_TRUE(decoding);
    EXPECT_EQ(decoding->kind(), APIError::Case::decoding);
    // The answer has an id but no count, and the text of the error has to say that a key was
    // missing.
    EXPECT_TRUE(decoding->text().contains("keyNotFound")) << decoding->text().toStdString();
    EXPECT_EQ(decoders, 1);
    // The size is taken from the encoded bytes, because a Cyrillic letter takes two bytes in UTF-8
    // and the number of characters would be too small.
    const QByteArray body507 = R"({"detail":"Нет места на диске"})";
    EXPECT_EQ(apiFailure<EmptyResponse>(
                  client.send(endpoint<EmptyResponse>(QStringLiteral("/api/diagnostics/events")))),
              APIError::httpStatus(507, body507.size(), QStringLiteral("Нет места на диске")));
    EXPECT_EQ(apiFailure<EmptyResponse>(client.send(endpoint<EmptyResponse>(QStringLiteral("/api/x")))),
              APIError::unauthorized());

    const auto events = recorder.events();
    // Four exchanges with two events each. The start of exchange n, counted from 0, is at 2n and
    // its end at 2n + 1, so events[5] is the end of the 507 answer.
    ASSERT_EQ(events.size(), 8);
    // The third exchange went to "/api/diagnostics/events", and that path alone changes the prefix
    // of its categories.
    const QStringList categories{"api.request.started",
                                 "api.request.succeeded",
                                 "api.request.started",
                                 "api.request.failed",
                                 "diagnostics.upload.request.started",
                                 "diagnostics.upload.request.failed",
                                 "api.request.started",
                                 "api.request.failed"};
    EXPECT_EQ(recorder.categories(), categories);
    EXPECT_EQ(events[0].level, DiagnosticsLogLevel::info);
    EXPECT_EQ(events[0].message, "API request started.");
    EXPECT_EQ(events[0].metadata.value("method"), "GET");
    EXPECT_EQ(events[0].metadata.value("path"), "/v4/api/meetings");
    EXPECT_EQ(events[0].metadata.value("request_bytes"), "0");
    // The timeout is logged in whole seconds, and the 59.5 given above is rounded to 60.
    EXPECT_EQ(events[0].metadata.value("timeout_sec"), "60");
    EXPECT_EQ(events[1].message, "API request succeeded.");
    EXPECT_EQ(events[1].metadata.value("status_code"), "200");
    EXPECT_EQ(events[1].metadata.value("response_bytes"), "0");
    // The duration differs from run to run, so only its presence can be checked.
    EXPECT_TRUE(events[1].metadata.contains("duration_ms"));

    EXPECT_EQ(events[3].level, DiagnosticsLogLevel::error);
    EXPECT_EQ(events[3].message, "API request failed.");
    EXPECT_EQ(events[3].metadata.value("error_kind"), "decoding");
    EXPECT_EQ(events[3].metadata.value("error_code"), "decoding");
    EXPECT_EQ(events[3].metadata.value("error_domain"), "SorvelAPI.APIError#1");
    EXPECT_TRUE(events[3].metadata.value("error_detail").contains("count"));
    // The answer had a success status, so its body stays out of the log; the error detail names
    // the missing key instead.
    EXPECT_FALSE(events[3].metadata.contains("response_body"));

    EXPECT_EQ(events[5].level, DiagnosticsLogLevel::error);
    EXPECT_EQ(events[5].metadata.value("error_kind"), "http_status");
    EXPECT_EQ(events[5].metadata.value("error_code"), "http_507");
    EXPECT_EQ(events[5].metadata.value("status_code"), "507");
    EXPECT_EQ(events[5].metadata.value("response_bytes"), QString::number(body507.size()));
    // The log gets the message taken out of the JSON, while response_bytes above counts the whole
    // body as received.
    EXPECT_EQ(events[5].metadata.value("response_body"), "Нет места на диске");

    // A 401 is logged one level lower than the other failures, as a warning.
    EXPECT_EQ(events[7].level, DiagnosticsLogLevel::warning);
    EXPECT_EQ(events[7].metadata.value("error_kind"), "unauthorized");
    EXPECT_EQ(events[7].metadata.value("response_body"), "Войди");
}

// The body text keeps only the extracted message; a refusal's details need the raw answer.
TEST_F(APIClientTest, KeepsTheRawBodyOfAnErrorAnswerUpToItsLimit) {
    const APIClient client = makeClient(nullptr, nullptr);
    const QByteArray refusal =
        R"({"error":"limit_reached","limit_type":"session","resets_at":"2026-03-05T12:00:00Z"})";
    // This body and the next lie on either side of the limit: exactly at it, and one byte over.
    const QByteArray longest(APIError::rawBodyLimit, 'x');
    const QByteArray tooLong(APIError::rawBodyLimit + 1, 'x');
    for (const QByteArray& body : {refusal, longest, tooLong, QByteArray()}) {
        server.enqueue(HttpResponse::text(body, 402));
        const auto error =
            apiFailure<EmptyResponse>(client.send(endpoint<EmptyResponse>(QStringLiteral("/api/x"))));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->statusCode(), 402);
        // The byte count is that of the answer itself, even when its raw body is too long to be
        // kept.
        EXPECT_EQ(error->byteCount(), body.size());
        // A body over the limit is dropped as a whole and not cut, so a reader of rawBody gets
        // either the complete answer or nothing.
        EXPECT_EQ(error->rawBody(), body.size() <= APIError::rawBodyLimit ? body : QByteArray())
            << body.size();
    }
    // Equality leaves the raw body out, which is why other tests can compare an error with one
    // built from status, size and text alone.
    EXPECT_EQ(APIError::httpStatus(402, 3, std::nullopt, "abc"), APIError::httpStatus(402, 3, std::nullopt))
        << "the raw body is the same answer as the text";
}

TEST_F(APIClientTest, RefreshesOnceAndRepeatsTheSameRequestWithTheNewToken) {
    auto tokens = std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("old"));
    auto refresh = refresher([] { return QStringLiteral("new"); });
    const APIClient client = makeClient(tokens, refresh);
    // The first answer turns the old token down, the second serves the repeat.
    server.enqueue(HttpResponse::json(R"({"detail":"expired"})", 401));
    server.enqueue(HttpResponse::json(R"({"id":"b","count":2})"));
    auto post = APIEndpoint<Meeting>::json(HTTPMethod::post, QStringLiteral("/api/meetings/import"),
                                           nlohmann::json{{"n", 1}}, {{QStringLiteral("a"), std::nullopt}},
                                           {{QStringLiteral("Idempotency-Key"), QStringLiteral("k-1")}},
                                           APIAuthRequirement::bearer(true), 180);
    EXPECT_EQ(await(client.send(post)).count, 2);

    EXPECT_EQ(refresh->calls(), 1);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer old");
    EXPECT_EQ(requests[1].header("Authorization"), "Bearer new");
    // Takes its own copy of the headers and drops the token, which is the one header that may
    // differ between the two requests. The name is matched in any case, as HTTP header names are.
    const auto withoutToken = [](sorvel::test::HttpHeaders headers) {
        headers.removeIf(
            [](const auto& h) { return h.first.compare("Authorization", Qt::CaseInsensitive) == 0; });
        return headers;
    };
    EXPECT_EQ(requests[0].method, requests[1].method);
    EXPECT_EQ(requests[0].target, requests[1].target);
    EXPECT_EQ(requests[0].body, requests[1].body);
    EXPECT_EQ(withoutToken(requests[0].headers), withoutToken(requests[1].headers));
    // The key has to survive the repeat, since it is what lets a server recognise both requests as
    // the same operation.
    EXPECT_EQ(requests[1].header("Idempotency-Key"), "k-1");
    // The client writes no token anywhere; the store is the refresh handler's business.
    EXPECT_EQ(tokens->currentAccessToken(), QStringLiteral("old"));

    // The refused exchange is closed in the log before the refresh starts, and the repeat is
    // logged as an exchange of its own. The caller sees a success although one request is recorded
    // as failed.
    const QStringList order{"api.request.started",    "api.request.failed",  "auth.refresh.started",
                            "auth.refresh.succeeded", "api.request.started", "api.request.succeeded"};
    EXPECT_EQ(recorder.categories(), order);
    EXPECT_EQ(recorder.events()[1].level, DiagnosticsLogLevel::warning);
}

// A refresh setup, the server's answers and what must follow. The two counts at the end tell apart
// cases that report the same error: "second 401" and "no flag" both end as unauthorized, but with
// 2 requests against 1.
struct RefreshCase {
    const char* name;
    APIAuthRequirement auth;
    bool withHandler;
    std::function<QString()> script;
    QList<HttpResponse> answers;
    APIError expected;
    int handlerCalls;
    int requests;
};

TEST_F(APIClientTest, ReportsWhatARefreshCannotMend) {
    const auto ok = [] { return QStringLiteral("new"); };
    // One refresh is the limit, so a second 401 is final. A handler that throws and one that
    // returns no token both count as a failed refresh, and the request is not repeated. When the
    // repeat itself fails, its own error is reported: the 500 with the 4 bytes of "down", not the
    // earlier 401.
    const RefreshCase cases[] = {
        {"second 401",
         APIAuthRequirement::bearer(true),
         true,
         ok,
         {HttpResponse::empty(401), HttpResponse::empty(401)},
         APIError::unauthorized(),
         1,
         2},
        {"no flag",
         APIAuthRequirement::bearer(false),
         true,
         ok,
         {HttpResponse::empty(401)},
         APIError::unauthorized(),
         0,
         1},
        {"no handler",
         APIAuthRequirement::bearer(true),
         false,
         ok,
         {HttpResponse::empty(401)},
         APIError::unauthorized(),
         0,
         1},
        {"empty token",
         APIAuthRequirement::bearer(true),
         true,
         [] { return QString(); },
         {HttpResponse::empty(401)},
         APIError::refreshFailed(),
         1,
         1},
        {"handler fails",
         APIAuthRequirement::bearer(true),
         true,
         []() -> QString { throw std::runtime_error("boom"); },
         {HttpResponse::empty(401)},
         APIError::refreshFailed(),
         1,
         1},
        {"repeat fails",
         APIAuthRequirement::bearer(true),
         true,
         ok,
         {HttpResponse::empty(401), HttpResponse::text("down", 500)},
         APIError::httpStatus(500, 4, QStringLiteral("down")),
         1,
         2},
    };
    for (const RefreshCase& c : cases) {
        // A server of its own lets each case count requests from zero and keeps unused answers
        // from reaching the next one.
        LoopbackHttpServer local;
        // Built even for the case that does not pass it to the client, so that its call count can
        // be read there too and must be 0.
        auto refresh = refresher(c.script);
        const APIClient client =
            makeClient(std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("old")),
                       c.withHandler ? refresh : nullptr, {}, local.url(QStringLiteral("/v4/api")));
        for (const HttpResponse& answer : c.answers)
            local.enqueue(answer);
        EXPECT_EQ(
            apiFailure<EmptyResponse>(client.send(endpoint<EmptyResponse>(QStringLiteral("/api/x"), c.auth))),
            c.expected)
            << c.name;
        EXPECT_EQ(refresh->calls(), c.handlerCalls) << c.name;
        EXPECT_EQ(local.requestCount(), c.requests) << c.name;
    }
}

TEST_F(APIClientTest, ObtainsATokenBeforeTheFirstRequestOrSendsNothing) {
    auto refresh = refresher([] { return QStringLiteral("fresh"); });
    server.enqueue(HttpResponse::json("{}"));
    // The store starts without a token, so the client has to refresh before it sends. The server
    // sees a single request that already carries the new token, with no 401 in between.
    const APIClient refreshing = makeClient(std::make_shared<InMemoryAccessTokenStore>(), refresh);
    (void)await(
        refreshing.send(endpoint<EmptyResponse>(QStringLiteral("/api/x"), APIAuthRequirement::bearer(true))));
    EXPECT_EQ(refresh->calls(), 1);
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].header("Authorization"), "Bearer fresh");

    // A handler is at hand, but bearer(false) does not allow its use, so the request ends as a
    // missing token.
    const APIClient plain = makeClient(std::make_shared<InMemoryAccessTokenStore>(QString()), refresh);
    EXPECT_EQ(apiFailure<EmptyResponse>(plain.send(
                  endpoint<EmptyResponse>(QStringLiteral("/api/x"), APIAuthRequirement::bearer(false)))),
              APIError::missingAccessToken());
    // The opposite case: the endpoint allows a refresh, but this client has neither a token source
    // nor a handler.
    const APIClient bare = makeClient();
    EXPECT_EQ(apiFailure<EmptyResponse>(bare.send(
                  APIEndpoint<EmptyResponse>(HTTPMethod::delete_, QStringLiteral("/api/chats/1"), {}, {},
                                             std::nullopt, APIAuthRequirement::bearer(true), std::nullopt))),
              APIError::missingAccessToken());
    // Both totals still stand where the first send left them, so the two refused requests reached
    // neither the server nor the handler.
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(refresh->calls(), 1);
    const auto warning = lastEvent();
    EXPECT_EQ(warning.level, DiagnosticsLogLevel::warning);
    EXPECT_EQ(warning.category, "auth.missing_access_token.detected");
    EXPECT_EQ(warning.message, "Protected API request skipped because no access token is available.");
    EXPECT_EQ(warning.metadata.value("method"), "DELETE");
    // A request that is never sent is logged with the endpoint's own path. Those that are sent
    // show the path with the base in front, such as "/v4/api/meetings".
    EXPECT_EQ(warning.metadata.value("path"), "/api/chats/1");
    EXPECT_EQ(warning.metadata.value("error_kind"), "missing_access_token");
    EXPECT_EQ(warning.metadata.value("error_code"), "missing_access_token");
    EXPECT_FALSE(warning.metadata.contains("request_bytes"));
}

TEST_F(APIClientTest, NeverAsksForATokenForAnOpenEndpoint) {
    // It would hand out a token if asked, so a call by mistake would show both in the count and on
    // the wire.
    struct CountingProvider final : AccessTokenProvider {
        int calls = 0;
        QCoro::Task<std::optional<QString>> accessToken() override {
            ++calls;
            co_return QStringLiteral("t");
        }
    };
    auto provider = std::make_shared<CountingProvider>();
    auto refresh = refresher([] { return QStringLiteral("n"); });
    // A 401 from an open endpoint, such as a login with a wrong password, says nothing about a
    // stored token and must not start a refresh.
    server.enqueue(HttpResponse::empty(401));
    EXPECT_EQ(apiFailure<EmptyResponse>(
                  makeClient(provider, refresh).send(endpoint<EmptyResponse>(QStringLiteral("/auth/login")))),
              APIError::unauthorized());
    EXPECT_EQ(provider->calls, 0);
    EXPECT_EQ(refresh->calls(), 0);
    EXPECT_TRUE(server.requests()[0].headerValues("Authorization").isEmpty());
}

TEST_F(APIClientTest, PassesATokenProviderFailureThroughUnchanged) {
    struct FailingProvider final : AccessTokenProvider {
        QCoro::Task<std::optional<QString>> accessToken() override {
            // Thrown inside a coroutine, the error is kept in the task and comes out where the
            // task is awaited.
            throw ForeignError(QStringLiteral("Keyring"), 7, QStringLiteral("locked"));
            // Never reached, but it makes the function a coroutine. Without it the exception would
            // leave the call itself, before any task existed.
            co_return std::nullopt;
        }
    };
    // The client gets a working refresh handler, and the endpoint below allows its use, so the
    // test also shows that a failing provider is not taken for a missing token.
    const APIClient client =
        makeClient(std::make_shared<FailingProvider>(), refresher([] { return QStringLiteral("n"); }));
    try {
        (void)await(
            client.send(endpoint<EmptyResponse>(QStringLiteral("/api/x"), APIAuthRequirement::bearer(true))));
        FAIL();
    } catch (const ForeignError& error) {
        EXPECT_EQ(error.domain(), QStringLiteral("Keyring"));
    }
    EXPECT_EQ(server.requestCount(), 0);
    // The failure comes before an exchange begins, so not even a started event is written.
    EXPECT_TRUE(recorder.events().isEmpty());
}

TEST_F(APIClientTest, RefusesAClimbingPathBeforeAnyRequest) {
    const APIClient client = makeClient();
    // Joined as if an id had been put into the path, this would resolve to "/api/admin/users",
    // outside the meetings.
    const auto error = apiFailure<EmptyResponse>(client.send(
        endpoint<EmptyResponse>(QStringLiteral("/api/meetings/") + QStringLiteral("../admin/users"))));
    EXPECT_EQ(error, APIError::transport(
                         QStringLiteral("Приложение настроено неверно: некорректный адрес запроса.")));
    EXPECT_EQ(server.requestCount(), 0);
    // The address is refused before the exchange is opened, so unlike a request cancelled early it
    // leaves no pair of events.
    EXPECT_TRUE(recorder.events().isEmpty());
}

struct TransportCase {
    const char* name;
    QString text;
    const char* kind;
    const char* code;
};

// Expects the recorder to hold exactly one exchange, its start at 0 and its failure at 1, so a
// test may send only once before calling it. A failed ASSERT leaves this function only, and the
// calling test goes on.
void expectTransportFailure(const test::RecordingDiagnostics& recorder, const std::optional<APIError>& error,
                            const TransportCase& c) {
    EXPECT_EQ(error, APIError::transport(c.text)) << c.name;
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2) << c.name;
    EXPECT_EQ(events[1].category, "api.request.failed");
    EXPECT_EQ(events[1].level, DiagnosticsLogLevel::error);
    EXPECT_EQ(events[1].metadata.value("error_kind"), QLatin1String(c.kind)) << c.name;
    EXPECT_EQ(events[1].metadata.value("error_code"), QLatin1String(c.code)) << c.name;
    EXPECT_TRUE(events[1].metadata.value("error_domain").startsWith("NSURLErrorDomain#")) << c.name;
    // A transport failure ends without a usable answer, so there is no status to log.
    EXPECT_FALSE(events[1].metadata.contains("status_code")) << c.name;
}

TEST_F(APIClientTest, TimesOutAnIdleExchange) {
    server.enqueue(HttpResponse::silent());
    // The half second set on the endpoint is what ends the wait, as the server never answers.
    const auto error = apiFailure<EmptyResponse>(makeClient().send(
        endpoint<EmptyResponse>(QStringLiteral("/api/x"), APIAuthRequirement::none(), 0.5)));
    // A timeout has an error kind of its own; the other connection failures are logged as
    // "transport".
    expectTransportFailure(recorder, error, {"time-out", timeoutText, "timeout", "url_error_-1001"});
}

TEST_F(APIClientTest, ReportsARefusedConnection) {
    const sorvel::test::RefusingPort closed;
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/v4/api").arg(closed.port()));
    const auto error = apiFailure<EmptyResponse>(
        makeClient({}, {}, {}, base).send(endpoint<EmptyResponse>(QStringLiteral("/api/x"))));
    expectTransportFailure(recorder, error,
                           {"refused", QStringLiteral("Сервер сейчас не отвечает. Попробуй чуть позже."),
                            "transport", "url_error_-1004"});
}

TEST_F(APIClientTest, ReportsAnUntrustedCertificate) {
    LoopbackHttpServer tls(LoopbackHttpServer::Scheme::https);
    tls.enqueue(HttpResponse::json("{}"));
    const auto error =
        apiFailure<EmptyResponse>(makeClient({}, {}, {}, tls.url(QStringLiteral("/v4/api")))
                                      .send(endpoint<EmptyResponse>(QStringLiteral("/api/x"))));
    expectTransportFailure(
        recorder, error,
        {"tls",
         QStringLiteral("Не удалось установить защищённое соединение с сервером. Проверь дату на "
                        "компьютере и настройки сети."),
         "transport", "url_error_-1202"});
    // The handshake fails before any HTTP is sent, so the queued answer is never used.
    EXPECT_EQ(tls.requestCount(), 0);
}

TEST_F(APIClientTest, CancelsFromAnotherThread) {
    server.enqueue(HttpResponse::silent());
    std::stop_source stop;
    // The exchange starts with this call and not at the await below; otherwise the wait on the
    // next line would see no request.
    auto task = makeClient().send(endpoint<EmptyResponse>(QStringLiteral("/api/x")), stop.get_token());
    // Makes sure that the cancellation hits an exchange under way and not one that has yet to be
    // sent.
    ASSERT_TRUE(server.waitForRequests(1));
    // Stop callbacks run on the thread that requests the stop, so the client has to bring the
    // cancellation over to the thread of its exchange. After the join the request has been made in
    // full.
    std::thread([&stop] { stop.request_stop(); }).join();
    const auto error = apiFailure<EmptyResponse>(std::move(task));
    expectTransportFailure(recorder, error,
                           {"cancelled", QStringLiteral("Запрос отменён."), "transport", "url_error_-999"});
    // The connection has to be dropped as well; ending the task alone would leave the server
    // holding an open request.
    EXPECT_TRUE(server.waitForClosedByClient(1));
}

TEST_F(APIClientTest, NeverSendsARequestAlreadyCancelled) {
    std::stop_source stop;
    stop.request_stop();
    const auto error = apiFailure<EmptyResponse>(
        makeClient().send(endpoint<EmptyResponse>(QStringLiteral("/api/x")), stop.get_token()));
    // Nothing goes out, yet the log still gets its started and failed events, the same as for a
    // cancellation midway.
    expectTransportFailure(
        recorder, error,
        {"cancelled early", QStringLiteral("Запрос отменён."), "transport", "url_error_-999"});
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(APIClientTest, TreatsASuccessCutShortAsALostConnection) {
    HttpResponse cut = HttpResponse::text(R"({"id":"a","count":1})", 200, "application/json");
    // The body is 20 bytes long while 500 are announced. It is complete JSON and would decode into
    // a Meeting, so only the missing length shows that the answer was cut.
    cut.withHeader("Content-Length", "500");
    cut.dropAfterBody = true;
    LoopbackHttpServer local;
    local.enqueue(cut);
    const auto error = apiFailure<Meeting>(makeClient({}, {}, {}, local.url(QStringLiteral("/v4/api")))
                                               .send(endpoint<Meeting>(QStringLiteral("/api/x"))));
    expectTransportFailure(
        recorder, error,
        {"cut", QStringLiteral("Соединение прервалось. Попробуй ещё раз."), "transport", "url_error_-1005"});
}

// Answered by path alone, never by order or count: Qt 6.4 now and then sends a request it follows
// a redirect for a second time on the same connection (the request's first round in the network
// thread is started again with the redirect's), and the answer to that copy may be the one that
// ends the reply. Each path's answer is the same however often it is asked.
TEST_F(APIClientTest, KeepsTheTokenOnlyOnTheSameOrigin) {
    // The port is part of an origin, so a second server on the same host already counts as a
    // foreign one.
    LoopbackHttpServer other;
    other.enqueue(HttpResponse::json("{}"));
    const QByteArray moved = server.url("/v4/api/moved").toEncoded();
    const QByteArray stolen = other.url("/v4/api/stolen").toEncoded();
    server.setHandler([&](const sorvel::test::HttpRequest& request) {
        if (request.path() == "/v4/api/here") return HttpResponse::empty(302).withHeader("Location", moved);
        if (request.path() == "/v4/api/away") return HttpResponse::empty(302).withHeader("Location", stolen);
        if (request.path() == "/v4/api/moved") return HttpResponse::json("{}");
        return HttpResponse::empty(404);
    });
    // Lists the requests the server has seen, with their connections, as the message of a failed
    // check.
    const auto arrived = [&] {
        std::string text;
        for (const auto& request : server.requests())
            text += request.method.toStdString() + ' ' + request.target.toStdString() + " on connection " +
                    std::to_string(request.connection) + '\n';
        return text;
    };
    // Picks out the requests for one path, so that repeats of another path do not disturb the
    // checks.
    const auto ours = [&](const QByteArray& path) {
        QList<sorvel::test::HttpRequest> found;
        for (const auto& request : server.requests())
            if (request.path() == path) found.append(request);
        return found;
    };
    const APIClient client =
        makeClient(std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("secret-token")));
    const auto bearer = [](const char* path) {
        return endpoint<EmptyResponse>(QString::fromLatin1(path), APIAuthRequirement::bearer(false));
    };

    try {
        (void)await(client.send(bearer("/api/here")));
    } catch (const std::exception& error) {
        FAIL() << error.what() << '\n' << arrived();
    }
    ASSERT_EQ(ours("/v4/api/moved").size(), 1) << arrived();
    // The redirect stays on the same origin, so the token goes along to the new address.
    EXPECT_EQ(ours("/v4/api/moved").first().header("Authorization"), "Bearer secret-token");

    const auto error = apiFailure<EmptyResponse>(client.send(bearer("/api/away")));
    ASSERT_TRUE(error) << arrived();
    EXPECT_EQ(error->kind(), APIError::Case::httpStatus);
    // The redirect to the other origin is not followed. The 302 itself becomes the error, and the
    // other server gets no request that could carry the token.
    EXPECT_EQ(error->statusCode(), 302);
    EXPECT_EQ(other.requestCount(), 0);
}

TEST_F(APIClientTest, ServesCallersOnSeveralThreadsAtOnce) {
    server.setHandler([](const sorvel::test::HttpRequest& request) {
        // The id in each answer is the last part of the requested path, so "/api/m/t2-4" comes
        // back as "t2-4" and can be traced to its caller.
        return HttpResponse::json(R"({"id":")" + request.path().split('/').last() + R"(","count":1})");
    });
    // One client is shared by the workers, which is the point of the test.
    const APIClient client = makeClient();
    constexpr int threads = 4;
    constexpr int perThread = 5;
    std::vector<std::unique_ptr<QThread>> workers;
    std::mutex mutex;
    QStringList ids;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back(QThread::create([&, t] {
            for (int i = 0; i < perThread; ++i) {
                const QString id = QStringLiteral("t%1-%2").arg(t).arg(i);
                const Meeting m = await(client.send(endpoint<Meeting>(QStringLiteral("/api/m/") + id)));
                // The lock covers only the list. Taken before the await, it would let the workers
                // send one at a time.
                const std::lock_guard lock(mutex);
                ids.append(m.id);
            }
        }));
        workers.back()->start();
    }
    // The workers have to be finished before the list is read below, where no lock is taken.
    for (auto& worker : workers)
        ASSERT_TRUE(worker->wait(30000));
    EXPECT_EQ(ids.size(), threads * perThread);
    ids.sort();
    // Sorting brings equal ids together. If an answer had reached two callers, the list would
    // shrink below 20 here.
    ids.removeDuplicates();
    EXPECT_EQ(ids.size(), threads * perThread);
    // Twenty exchanges with two events each make 40, so none was lost when threads logged at the
    // same time.
    EXPECT_EQ(recorder.events().size(), 2 * threads * perThread);
}

TEST_F(APIClientTest, JournalsIntoTheLiveLogWithoutAnyToken) {
    const QString logPath = home.path() + QStringLiteral("/proto.jsonl");
    const diagnostics::DiagnosticsLogger logger(logPath, 0);
    // The handler gets a client that records nothing, so the log holds the request events alone
    // and no refresh lines.
    auto refresh = std::make_shared<test::ScriptedRefreshHandler>(
        [] { return QStringLiteral("fresh-secret-2"); }, diagnostics::DiagnosticsClient::noop());
    const APIClient client(APIEnvironment{server.url(QStringLiteral("/v4/api"))},
                           std::make_shared<NetworkAPITransport>(),
                           std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("old-secret-1")),
                           refresh, {}, diagnostics::DiagnosticsClient::live(logger));
    // The 401 brings the second token into play and the 503 then ends the repeat, so both tokens
    // have been in use before the log is read.
    server.enqueue(HttpResponse::empty(401));
    const QByteArray body = R"({"detail":"Попробуй позже"})";
    server.enqueue(HttpResponse::json(body, 503));
    EXPECT_EQ(apiFailure<EmptyResponse>(client.send(
                  endpoint<EmptyResponse>(QStringLiteral("/api/chats"), APIAuthRequirement::bearer(true)))),
              APIError::httpStatus(503, body.size(), QStringLiteral("Попробуй позже")));

    QFile file(logPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray log = file.readAll();
    // Both tokens contain this word, so one search finds either of them wherever it was written.
    EXPECT_FALSE(log.contains("secret")) << log.constData();
    QStringList lines;
    for (const QByteArray& line : log.split('\n')) {
        // The newline at the end of the log leaves an empty last piece, which the parser would
        // reject with an exception.
        if (line.isEmpty()) continue;
        const auto json = nlohmann::json::parse(line.constData());
        lines.append(QString::fromStdString(json["level"].get<std::string>() + " " +
                                            json["category"].get<std::string>()));
    }
    EXPECT_EQ(lines, (QStringList{"info api.request.started", "warning api.request.failed",
                                  "info api.request.started", "error api.request.failed"}));
}

} // namespace
} // namespace sorvel::api
