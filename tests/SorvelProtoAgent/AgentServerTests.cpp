// Whole turns with the application's own client against the real development server (the test
// build's executable on a free port), signed in through the account state: a memory question, a
// turn that runs out of steps, the statuses that turn the assistant off and the one that does not,
// and a token that expires in the middle of a turn.
#include "../Account/AccountTestSupport.h"
#include "../SorvelDevServer/DevServerProcess.h"
#include "AgentFixture.h"
#include "Library/Graphemes.h"

namespace sorvel::test {
namespace {

using proto::AppPhase;
using proto::AuthState;

class AgentServerTest : public AgentTest {
protected:
    void SetUp() override {
        server.start();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
        useClient(wiring->client);
        const QString email = QStringLiteral("agent@example.ru");
        const QString password = QStringLiteral("long-enough-2");
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(wiring->auth.verifyEmail(accepted.verificationHandle,
                                                  server.waitForCode(email, QStringLiteral("sign-up"))));
        AuthState& state = AuthState::shared();
        state.setEmail(email);
        state.setPassword(password);
        state.signIn(true, true);
        ASSERT_TRUE(waitUntil([&] { return !state.busy() && state.phase() == AppPhase::working(); }))
            << server.console().toStdString();
        ASSERT_TRUE(AgentRuntime::shared().available());
    }

    void TearDown() override { AuthState::shared().setPhase(AppPhase::signedOut()); }

    qint64 remember(const QString& title, const QString& text) {
        const nlohmann::json body{{"title", title.toStdString()}, {"text", text.toStdString()},
                                  {"event_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
        auto endpoint = api::APIEndpoint<api::BinaryResponse>(
            api::HTTPMethod::post, QStringLiteral("/api/memory/remember"), {}, {{"Content-Type", "application/json"}},
            QByteArray::fromStdString(body.dump()), api::APIAuthRequirement::bearer(true), std::nullopt);
        const auto reply = api::test::await(wiring->client.send(std::move(endpoint)));
        return nlohmann::json::parse(reply.data.toStdString())["source_id"].get<qint64>();
    }

    int turnRequests() { return int(server.console().count(QStringLiteral("POST /v4/api/agent/turn"))); }

    QString dataDirectory = home.path() + QStringLiteral("/dev-server");
    DevServerProcess server{dataDirectory};
    std::optional<AccountWiring> wiring;
};

TEST_F(AgentServerTest, AMemoryQuestionSearchesThenAnswersWithTheSourceAndTheServersWarning) {
    const qint64 plans = remember(QStringLiteral("Планы"), QStringLiteral("Решили увеличить бюджет на треть."));
    const qint64 retro = remember(QStringLiteral("Ретро"), QStringLiteral("Бюджет на рекламу решили не трогать."));
    const auto answer = ask(QStringLiteral("Помнишь, что решили про бюджет?"));
    ASSERT_TRUE(answer) << server.console().toStdString();
    EXPECT_TRUE(answer->startsWith(QStringLiteral("Важно: Факты из разных встреч - сверь даты\n\nВ памяти: "))) << answer->toStdString();
    EXPECT_TRUE(answer->contains(QStringLiteral("(#%1)").arg(plans)) || answer->contains(QStringLiteral("(#%1)").arg(retro)));
    ASSERT_EQ(AgentTools::seenSources().size(), 2);
    EXPECT_EQ(AgentTools::seenSources().at(plans).title, "Планы");
    EXPECT_EQ(AgentTools::seenSources().at(retro).title, "Ретро");
    EXPECT_EQ(turnRequests(), 2);
    const QStringList lines = agentLines();
    EXPECT_TRUE(lines.contains("агент: ход завершён за 2 шаг(ов), знаков " +
                               QString::number(proto::Graphemes::count(answer->section("\n\n", 1)))));
}

TEST_F(AgentServerTest, ATurnThatAsksForToolsAtEveryStepEndsAfterEightRequests) {
    EXPECT_EQ(ask(QStringLiteral("Который час, каждый шаг?")), std::nullopt);
    EXPECT_EQ(turnRequests(), 8);
    EXPECT_EQ(agentLines().last(), "агент: исчерпал 8 шагов");
    EXPECT_EQ(agentLines().filter("агент: now → ").size(), 8);
}

TEST_F(AgentServerTest, A503TurnsTheAssistantOffForGoodWhileA500DoesNot) {
    EXPECT_EQ(ask(QStringLiteral("Что там, статус 500?")), std::nullopt);
    EXPECT_FALSE(AgentRuntime::shared().unavailable());
    EXPECT_TRUE(agentLines().last().startsWith("агент: ход не удался - HTTP 500: "));
    EXPECT_EQ(ask(QStringLiteral("Который час?")).has_value(), true);
    const int before = turnRequests();
    EXPECT_EQ(before, 3);

    EXPECT_EQ(ask(QStringLiteral("А теперь статус 503")), std::nullopt);
    EXPECT_EQ(AgentRuntime::shared().unavailable(), std::optional<QString>(AgentRuntime::refusedReason));
    EXPECT_FALSE(AgentRuntime::shared().available());
    EXPECT_EQ(ask(QStringLiteral("Который час?")), std::nullopt);
    EXPECT_EQ(turnRequests(), before + 1) << "nothing sent once the server refused turns";
}

TEST_F(AgentServerTest, ATokenThatExpiresMidTurnIsRenewedOnce) {
    const auto answer = ask(QStringLiteral("Который час? просрочь"));
    ASSERT_TRUE(answer) << server.console().toStdString();
    EXPECT_TRUE(answer->startsWith(QStringLiteral("пятница, 13 марта 2026, 10:30."))) << answer->toStdString();
    EXPECT_EQ(turnRequests(), 3) << "the refused step is sent again once";
    EXPECT_EQ(server.console().count(QStringLiteral("/auth/refresh")), 1) << server.console().toStdString();
}

} // namespace
} // namespace sorvel::test
