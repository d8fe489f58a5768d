// The console state with the application's own client: against the real development server (an
// admin account, another account, the server gone, a second check, sign-out) and against a
// loopback server whose queue report answers before the users.
#include "../Account/AccountTestSupport.h"
#include "../SorvelDevServer/DevServerProcess.h"
#include "../SorvelDevServer/DevServerSignIn.h"
#include "Admin/AdminState.h"
#include "Library/Graphemes.h"
#include "support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AdminPhase;
using proto::AdminState;
using proto::AppPhase;
using proto::AuthState;

const QString admin = QStringLiteral("olga@example.ru");
const QString other = QStringLiteral("ivan@example.ru");

class AdminServerTest : public HomeTest {
protected:
    void SetUp() override {
        server.start();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
        proto::AccountHooks& hooks = proto::AccountHooks::shared();
        hooks.checkAdmin = [] { AdminState::shared().startCheck(); };
        hooks.forgetAdmin = [] { AdminState::shared().forgetAccount(); };
    }

    void TearDown() override {
        AuthState::shared().setPhase(AppPhase::signedOut());
        AdminState::shared().forgetAccount();
        proto::AccountHooks::shared() = {};
        proto::AccountServices::current() = proto::AccountServices::live();
    }

    void signUpAndIn(const QString& email) { signUpAndInOnDevServer(*wiring, server, email); }

    // The check the sign-in started, to its end (the load included).
    static bool settled() {
        const AdminState& console = AdminState::shared();
        const AdminPhase::Case phase = console.phase().kind;
        return phase == AdminPhase::Case::denied || phase == AdminPhase::Case::failed ||
               (phase == AdminPhase::Case::ready && console.serverQueue().has_value());
    }

    int overviewRequests() { return int(server.console().count(QStringLiteral("/v4/api/admin/overview"))); }

    DevServerProcess server{home.path() + QStringLiteral("/dev-server"), {QStringLiteral("--admin"), admin}};
    std::optional<AccountWiring> wiring;
};

TEST_F(AdminServerTest, TheGrantedAccountIsLetInAndTheConsoleFills) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(admin));
    ASSERT_TRUE(waitUntil(settled)) << server.console().toStdString();
    const AdminState& console = AdminState::shared();
    EXPECT_EQ(console.phase(), AdminPhase::ready());
    EXPECT_TRUE(console.isAdmin());
    ASSERT_TRUE(console.overview());
    EXPECT_EQ(console.overview()->users, 1);
    EXPECT_EQ(console.overview()->staffUsers, 1);
    ASSERT_EQ(console.serverUsers().size(), 1);
    EXPECT_EQ(console.serverUsers()[0].email, admin);
    EXPECT_TRUE(console.serverUsers()[0].isStaff);
    EXPECT_TRUE(console.serverUsers()[0].lastLogin);
    QStringList actions;
    for (const auto& entry : console.serverAudit())
        actions.append(entry.action);
    // Newest first: the sign-in, the code it sent at sign-up, and the grant at the server's start.
    EXPECT_EQ(actions.first(), "auth.signed_in");
    EXPECT_TRUE(actions.contains("auth.code_sent"));
    EXPECT_EQ(actions.last(), "admin.granted");
    EXPECT_TRUE(console.serverQueue()->macMini.healthy);
    EXPECT_EQ(console.serverQueue()->macMini.workerID, "sorvel-dev-rules");

    const QStringList lines = journalLines().filter(QStringLiteral("админка"));
    EXPECT_EQ(lines, QStringList({QStringLiteral("состояние · админка: доступ есть, обзор получен"),
                                  QStringLiteral("состояние · админка: людей 1, записей журнала %1").arg(actions.size())}));
}

TEST_F(AdminServerTest, AnotherAccountIsRefusedByTheServer) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(other));
    ASSERT_TRUE(waitUntil(settled));
    const AdminState& console = AdminState::shared();
    EXPECT_EQ(console.phase(), AdminPhase::denied());
    EXPECT_FALSE(console.isAdmin());
    EXPECT_FALSE(console.overview());
    EXPECT_TRUE(console.serverUsers().isEmpty());
    EXPECT_TRUE(journalLines().contains(QStringLiteral("состояние · админка: сервер не пустил")));
    // The server answers every admin path for it with 403, whatever the client would ask.
    for (const char* path : {"/api/admin/users", "/api/admin/audit-log", "/api/admin/transcription/queue",
                             "/api/admin/billing/plans"}) {
        try {
            api::test::await(wiring->client.send(api::APIEndpoint<api::EmptyResponse>(
                api::HTTPMethod::get, QString::fromLatin1(path), {}, {}, std::nullopt,
                api::APIAuthRequirement::bearer(true), std::nullopt)));
            ADD_FAILURE() << path << " answered";
        } catch (const api::APIError& error) {
            EXPECT_EQ(error.statusCode(), 403) << path;
        }
    }
}

TEST_F(AdminServerTest, ASecondCheckWhileOneWaitsAsksNothingAndSignOutEmptiesTheConsole) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(admin));
    ASSERT_TRUE(waitUntil(settled));
    const int asked = overviewRequests();
    AdminState& console = AdminState::shared();
    console.startCheck();
    EXPECT_EQ(console.phase(), AdminPhase::checking());
    // While it runs nothing of the earlier check shows.
    EXPECT_FALSE(console.isAdmin());
    EXPECT_TRUE(console.serverUsers().isEmpty());
    console.startCheck();
    ASSERT_TRUE(waitUntil(settled));
    EXPECT_EQ(overviewRequests(), asked + 1);
    EXPECT_TRUE(console.isAdmin());

    AuthState::shared().signOut();
    EXPECT_FALSE(console.isAdmin());
    EXPECT_FALSE(console.overview());
    EXPECT_TRUE(console.serverUsers().isEmpty());
    EXPECT_TRUE(console.serverAudit().isEmpty());
    EXPECT_FALSE(console.serverQueue());
}

TEST_F(AdminServerTest, AServerThatIsGoneIsAFailureWithAShortText) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn(admin));
    ASSERT_TRUE(waitUntil(settled));
    server.stop();
    AdminState::shared().startCheck();
    ASSERT_TRUE(waitUntil(settled));
    const AdminPhase phase = AdminState::shared().phase();
    ASSERT_EQ(phase.kind, AdminPhase::Case::failed);
    EXPECT_FALSE(phase.text.isEmpty());
    EXPECT_LE(proto::Graphemes::count(phase.text), AdminState::phaseTextLength);
    const QStringList failures = journalLines().filter(QStringLiteral("ОТКАЗ · админка: не смог спросить доступ - "));
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].contains(phase.text));
    EXPECT_FALSE(AdminState::shared().isAdmin());
}

// The three loads overlap; their answers land users, audit, queue, whichever came first.
class AdminLoadTest : public HomeTest {};

TEST_F(AdminLoadTest, AnswersLandInTheirOrderWhateverOrderTheyCome) {
    LoopbackHttpServer server;
    server.setHandler([](const HttpRequest& request) {
        const QByteArray path = request.path();
        if (path.endsWith("/admin/overview"))
            return HttpResponse::json(R"({"plans":1,"active_plans":1,"users":1,"staff_users":0,"prompts":0,
                "active_prompts":0,"audit_events":1,"llm_provider":"p"})");
        HttpResponse response = HttpResponse::json(R"({"redis_available":true,
            "keys":{"heartbeat":"h","tasks":"t","processing":"p","dlq":"d"},
            "mac_mini":{"raw":{},"ttl_sec":60,"healthy":true,"current_job":"","last_error":"","worker_id":"w"},
            "queue":{"depth":0,"queued_depth":0,"processing_depth":0,"dlq_depth":0,
                     "limits":{"max_queue_depth":1,"max_oldest_queued_sec":1,"result_timeout_sec":1}},
            "fallback":{"count_24h":0,"stale_mac_jobs":0}})");
        if (path.endsWith("/admin/users")) {
            response = HttpResponse::json(R"({"items":[{"id":"u1","email":"a@b.ru","name":"","plan":"free",
                "is_active":true,"is_staff":false,"is_superuser":false}]})");
            response.delay = std::chrono::milliseconds(400);
        }
        if (path.endsWith("/admin/audit-log")) {
            response = HttpResponse::json(R"({"items":[{"id":1,"actor_email":"a@b.ru","action":"x","object_type":"t",
                "object_id":"","before":{},"after":{},"metadata":{}}]})");
            response.delay = std::chrono::milliseconds(200);
        }
        return response;
    });
    const auto tokens = std::make_shared<api::InMemoryAccessTokenStore>(QStringLiteral("tok"));
    const api::APIClient client({server.url(QStringLiteral("/v4/api"))}, std::make_shared<api::NetworkAPITransport>(),
                                tokens, nullptr, {}, diagnostics::DiagnosticsClient::noop());
    const proto::AccountServices kept = proto::AccountServices::current();
    proto::AccountServices::current().client = [client] { return client; };

    AdminState& console = AdminState::shared();
    QStringList order;
    QObject probe;
    QObject::connect(&console, &AdminState::serverUsersChanged, &probe, [&] {
        order.append("users");
        // All three were asked before the first answer was taken.
        EXPECT_EQ(server.requestCount(), 4);
    });
    QObject::connect(&console, &AdminState::serverAuditChanged, &probe, [&] { order.append("audit"); });
    QObject::connect(&console, &AdminState::serverQueueChanged, &probe, [&] { order.append("queue"); });
    console.startCheck();
    EXPECT_TRUE(waitUntil([&] { return console.serverQueue().has_value(); }));
    EXPECT_EQ(order, QStringList({"users", "audit", "queue"}));
    EXPECT_EQ(console.serverAudit()[0].objectID, "");
    EXPECT_TRUE(journalLines().contains(QStringLiteral("состояние · админка: людей 1, записей журнала 1")));

    console.forgetAccount();
    proto::AccountServices::current() = kept;
}

} // namespace
} // namespace sorvel::test
