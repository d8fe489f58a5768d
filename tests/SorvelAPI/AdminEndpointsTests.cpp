// The admin family on the wire, against a loopback server that records raw requests: method, raw
// path, query order, headers, body and time-out of each call, the one refresh after a 401, and the
// refusing backend that sends nothing.
#include "APITestSupport.h"
#include "SorvelAPI/AdminAPI/APIClientAdminBackend.h"
#include "SorvelAPI/AdminAPI/AdminEndpoints.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

using sorvel::test::HttpResponse;
using test::await;

// The "items" key is what makes this a valid page: an empty list decodes, while a body without the
// key is a decoding error.
const QByteArray emptyPage = R"({"items":[]})";
// Tests assert audit_events as 3 and users as 2, so changing these numbers means changing those
// assertions.
const QByteArray overviewBody = R"({"plans":1,"active_plans":1,"users":2,"staff_users":1,"prompts":0,
    "active_prompts":0,"audit_events":3,"llm_provider":"p"})";

class AdminBackendTest : public sorvel::test::HomeTest {
protected:
    // Each call builds a fresh client and transport but passes the same token store and refresher,
    // so token state and the refresh count carry over within a test. The base path ends in "/api"
    // and endpoint paths begin with it, yet it appears once on the wire: "/v4/api" with
    // "/api/admin/billing/plans" gives "/v4/api/admin/billing/plans".
    APIClientAdminBackend backend() const {
        return APIClientAdminBackend(APIClient({server.url(QStringLiteral("/v4/api"))},
                                               std::make_shared<NetworkAPITransport>(), tokens, refresher, {},
                                               diagnostics::DiagnosticsClient::noop()));
    }

    sorvel::test::LoopbackHttpServer server;
    std::shared_ptr<InMemoryAccessTokenStore> tokens = std::make_shared<InMemoryAccessTokenStore>(QStringLiteral("tok"));
    // The scripted token "new" differs from the initial "tok", so the Authorization header shows
    // which one a request used.
    std::shared_ptr<test::ScriptedRefreshHandler> refresher = std::make_shared<test::ScriptedRefreshHandler>(
        [] { return QStringLiteral("new"); }, diagnostics::DiagnosticsClient::noop());
};

TEST_F(AdminBackendTest, EachReadOnTheWire) {
    // Each row pairs a call with the canned reply it decodes and the exact raw target it must
    // produce, query order and percent-encoding included.
    const struct {
        std::function<QCoro::Task<>(const APIClientAdminBackend&)> call;
        QByteArray reply;
        const char* target;
    } cases[] = {
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             auto asking = b.overview();
             const AdminOverviewResponse overview = co_await std::move(asking);
             EXPECT_EQ(overview.auditEvents, 3);
         }, overviewBody, "/v4/api/admin/overview"},
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             // With no search text the q parameter is left out, not sent empty.
             auto asking = b.listUsers(std::nullopt, 50);
             co_await std::move(asking);
         }, emptyPage, "/v4/api/admin/users?limit=50"},
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             // Text that is only whitespace trims to nothing and gives the same target as no
             // search at all.
             auto asking = b.listUsers(QStringLiteral(" \n "), 50);
             co_await std::move(asking);
         }, emptyPage, "/v4/api/admin/users?limit=50"},
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             // The outer spaces and the newline are trimmed before encoding, and limit comes ahead
             // of q.
             auto asking = b.listUsers(QStringLiteral("  admin \n"), 20);
             co_await std::move(asking);
         }, emptyPage, "/v4/api/admin/users?limit=20&q=admin"},
        // Inside spaces stay; "&", "=" and "/" cannot leave the value.
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             // The negative limit goes out as given, with no clamping on the client.
             auto asking = b.listUsers(QStringLiteral(" ann a&b=c/d "), -1);
             co_await std::move(asking);
         }, emptyPage, "/v4/api/admin/users?limit=-1&q=ann%20a%26b%3Dc%2Fd"},
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             // Zero is sent too; it does not count as "no limit given".
             auto asking = b.listAuditLog(0);
             co_await std::move(asking);
         }, emptyPage, "/v4/api/admin/audit-log?limit=0"},
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             auto asking = b.listPlans();
             const auto plans = co_await std::move(asking);
             EXPECT_TRUE(plans.isEmpty());
         }, emptyPage, "/v4/api/admin/billing/plans"},
        {[](const APIClientAdminBackend& b) -> QCoro::Task<> {
             auto asking = b.listPrompts();
             const auto prompts = co_await std::move(asking);
             EXPECT_EQ(prompts.size(), 1);
             // EXPECT_EQ does not stop the test, so this guard keeps a wrong size from turning
             // into an out-of-range access.
             if (!prompts.isEmpty()) {
                 EXPECT_EQ(prompts[0].id(), "k");
             }
         }, R"({"items":[{"key":"k","title":"t","description":"d","content":"c","is_active":true}]})",
         "/v4/api/admin/prompts"},
    };
    // One backend serves all rows, so each request also shows that earlier calls left the token
    // unchanged.
    const APIClientAdminBackend family = backend();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        // The reply has to be queued before the call, because await returns only once the task has
        // finished.
        server.enqueue(HttpResponse::json(c.reply));
        await(c.call(family));
        // The server keeps requests from earlier rows as well; the last one belongs to this row.
        const auto request = server.requests().last();
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.target, QByteArray(c.target));
        EXPECT_EQ(request.header("Authorization"), "Bearer tok");
        EXPECT_TRUE(request.body.isEmpty());
        EXPECT_FALSE(request.header("Content-Type"));
    }
    // These checks read the endpoint descriptions without sending anything, and so also cover the
    // LLM settings and transcription queue reads that the table above does not call.
    for (const AnyAPIEndpoint& read :
         std::initializer_list<AnyAPIEndpoint>{AdminEndpoints::overview(), AdminEndpoints::listPlans(),
                                               AdminEndpoints::llmSettings(), AdminEndpoints::listPrompts(),
                                               AdminEndpoints::listUsers(std::nullopt, 1), AdminEndpoints::listAuditLog(1),
                                               AdminEndpoints::transcriptionQueue()}) {
        // Reads set no time-out of their own, unlike the updates, which carry 30.0.
        EXPECT_FALSE(read.timeoutInterval) << read.path.toStdString();
        EXPECT_EQ(read.authRequirement, APIAuthRequirement::bearer(true));
    }
}

TEST_F(AdminBackendTest, UpdatesSendTheirPatchAsJSONToTheListPath) {
    const QByteArray prompt = R"({"key":"k","title":"t","description":"d","content":"c","is_active":false})";
    server.enqueue(HttpResponse::json(prompt));
    // Only the key and the active flag are set; the three fields between them are left empty to
    // show how unset values are encoded. The result is decoded from the queued reply, not from the
    // patch.
    const AdminPromptResponse changed =
        await(backend().updatePrompt({QStringLiteral("k"), std::nullopt, std::nullopt, std::nullopt, false}));
    EXPECT_FALSE(changed.isActive);
    const auto request = server.requests().last();
    EXPECT_EQ(request.method, "PATCH");
    // The prompt's key travels in the body, so the path is the same one the list read uses.
    EXPECT_EQ(request.target, "/v4/api/admin/prompts");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // Compared byte for byte: unset fields are absent rather than null, and "is_active" precedes
    // "key" although the key was given first.
    EXPECT_EQ(request.body, R"({"is_active":false,"key":"k"})");
    for (const AnyAPIEndpoint& update : std::initializer_list<AnyAPIEndpoint>{
             AdminEndpoints::updatePlan({QStringLiteral("pro")}), AdminEndpoints::updateLLMSettings({}),
             AdminEndpoints::updatePrompt({QStringLiteral("k")})}) {
        EXPECT_EQ(update.method, HTTPMethod::patch);
        EXPECT_EQ(update.timeoutInterval, 30.0);
        EXPECT_EQ(update.headers.value(QStringLiteral("Content-Type")), "application/json");
    }
    // Endpoint paths carry no "/v4"; that part comes from the client's base URL.
    EXPECT_EQ(AdminEndpoints::updatePlan({QStringLiteral("pro")}).path, "/api/admin/billing/plans");
    EXPECT_EQ(AdminEndpoints::updateLLMSettings({}).path, "/api/admin/llm/settings");
}

TEST_F(AdminBackendTest, A401IsRefreshedOnceThenTheAnswerIsRead) {
    // Replies are used in queue order: the first attempt gets the 401 and the repeat gets the
    // overview.
    server.enqueue(HttpResponse::json(R"({"detail":"expired"})", 401));
    server.enqueue(HttpResponse::json(overviewBody));
    EXPECT_EQ(await(backend().overview()).users, 2);
    // ASSERT rather than EXPECT, since the check below indexes the second request and must not run
    // if there is none.
    ASSERT_EQ(server.requestCount(), 2);
    EXPECT_EQ(refresher->calls(), 1);
    // The repeat carries the token returned by the refresher, not the "tok" that was rejected.
    EXPECT_EQ(server.requests()[1].header("Authorization"), "Bearer new");

    // A page without its items fails as a whole, with no list in its place.
    server.enqueue(HttpResponse::json(R"({"results":[]})"));
    // await rethrows the task's failure here, so reaching FAIL means the page was accepted.
    try {
        await(backend().listAuditLog(50));
        FAIL() << "decoded a page without items";
    } catch (const APIError& error) {
        EXPECT_EQ(error.kind(), APIError::Case::decoding);
    }
}

TEST_F(AdminBackendTest, TheBlockedBackendRefusesEveryCallWithoutARequest) {
    const BlockedAdminBackend blocked(QStringLiteral("Админка закрыта в этой сборке."));
    // The lambdas are coroutines that capture by reference, and their bodies reach the captures
    // through the closure. The array keeps every closure alive until its task has been awaited in
    // the loop below.
    const std::function<QCoro::Task<>()> calls[] = {
        [&]() -> QCoro::Task<> { auto t = blocked.overview(); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.listPlans(); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.updatePlan({}); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.llmSettings(); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.updateLLMSettings({}); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.listPrompts(); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.updatePrompt({}); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.listUsers(QStringLiteral("a"), 5); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.listAuditLog(5); co_await std::move(t); },
        [&]() -> QCoro::Task<> { auto t = blocked.transcriptionQueue(); co_await std::move(t); },
    };
    for (const auto& call : calls) {
        try {
            await(call());
            // ADD_FAILURE records the problem and continues, so one call that gets through does
            // not hide the results of the rest.
            ADD_FAILURE() << "a blocked call went through";
        } catch (const APIError& error) {
            // The refusal has the transport kind, and its text is the message the backend was
            // built with, unchanged.
            EXPECT_EQ(error.kind(), APIError::Case::transport);
            EXPECT_EQ(error.text(), blocked.message());
        }
    }
    EXPECT_EQ(server.requestCount(), 0);
}

} // namespace
} // namespace sorvel::api
