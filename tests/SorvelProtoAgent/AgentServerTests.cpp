// Whole turns with the application's own client against the real development server (the test
// build's executable on a free port), signed in through the account state: a memory question, a
// turn that runs out of steps, the statuses that turn the assistant off and the one that does not,
// and a token that expires in the middle of a turn.
#include "../Account/AccountTestSupport.h"
#include "../SorvelDevServer/DevServerProcess.h"
#include "Agent/Agent.h"
#include "AgentFixture.h"
#include "Account/AccountServices.h"
#include <QTest>
#include "Library/Graphemes.h"
#include "Chats/ChatState.h"
#include "Memory/MemoryServices.h"
#include "Account/Limits.h"
#include "People/People.h"
#include "SorvelStorage/UserDefaults.h"

namespace sorvel::test {
namespace {

using proto::AppPhase;
using proto::AuthState;

class AgentServerTest : public AgentTest {
protected:
    // The order matters: the server must be running before its address is known, the wiring needs
    // that address, and the agent and the memory chat then share the wiring's client, so the one
    // sign-in serves both.
    void SetUp() override {
        // The memory chat outlives each case, which signs in to a server of its own.
        if (!aloneInItsProcess()) proto::ChatState::shared().forgetAccount();
        server.start();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
        wiring->install();
        // Signing out reaches the agent through this hook, which clears its feed and history for
        // the next account.
        proto::AccountHooks::shared().forgetAgent = [] { proto::Agent::shared().forgetAccount(); };
        useClient(wiring->client);
        proto::MemoryServices::current().client = [client = wiring->client] { return client; };
        const QString email = QStringLiteral("agent@example.ru");
        const QString password = QStringLiteral("long-enough-2");
        // The account is created and its address verified directly through the API; the sign-in
        // below goes through AuthState, as in the application.
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(wiring->auth.verifyEmail(accepted.verificationHandle,
                                                  server.waitForCode(email, QStringLiteral("sign-up"))));
        AuthState& state = AuthState::shared();
        state.setEmail(email);
        state.setPassword(password);
        state.signIn(true, true);
        // signIn() finishes on the event loop, so the phase is read once busy() has ended. The
        // server's console is printed on failure.
        ASSERT_TRUE(waitUntil([&] { return !state.busy() && state.phase() == AppPhase::working(); }))
            << server.console().toStdString();
        // Without this check, a turn that was never sent could pass for one that gave no answer.
        ASSERT_TRUE(AgentRuntime::shared().available());
    }

    // These objects are shared by the whole process, so the phase, hooks and memory client must
    // not keep pointing at this case's server and wiring.
    void TearDown() override {
        AuthState::shared().setPhase(AppPhase::signedOut());
        proto::AccountHooks::shared() = {};
        proto::MemoryServices::current() = proto::MemoryServices::live();
    }

    // Stores a note over HTTP and returns its source ID, the number that answers cite as "(#id)".
    // A new event_id per call marks notes with the same text as separate events.
    qint64 remember(const QString& title, const QString& text) {
        const nlohmann::json body{{"title", title.toStdString()}, {"text", text.toStdString()},
                                  {"event_id", QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString()}};
        auto endpoint = api::APIEndpoint<api::BinaryResponse>(
            api::HTTPMethod::post, QStringLiteral("/api/memory/remember"), {}, {{"Content-Type", "application/json"}},
            QByteArray::fromStdString(body.dump()), api::APIAuthRequirement::bearer(true), std::nullopt);
        const auto reply = api::test::await(wiring->client.send(std::move(endpoint)));
        // Throws if the reply carries no source_id, which fails the test here rather than at a
        // later comparison.
        return nlohmann::json::parse(reply.data.toStdString())["source_id"].get<qint64>();
    }

    // The feed on the real monotonic clock, silent, counting the agent answers' sounds; the widget
    // open or closed.
    void useFeed(bool panelOpen) {
        // The feed is shared and answerSound holds this, so a test that calls useFeed() puts the
        // live parts back before it ends.
        proto::Agent::Parts parts;
        parts.panelVisible = [panelOpen] { return panelOpen; };
        parts.clock = Clock::monotonic();
        parts.notice = [](proto::NoticeKind, const QString&, const QString&) {};
        parts.postSound = [] {};
        parts.answerSound = [this] { ++answerSounds; };
        proto::Agent::shared().setParts(std::move(parts));
    }

    // Counts over the whole console since the server started, so the number grows through a test.
    // Refused requests count too.
    int turnRequests() { return int(server.console().count(QStringLiteral("POST /v4/api/agent/turn"))); }

    // Declared before server, whose initializer uses it. The wiring comes after the server and is
    // therefore destroyed first.
    QString dataDirectory = home.path() + QStringLiteral("/dev-server");
    DevServerProcess server{dataDirectory};
    std::optional<AccountWiring> wiring;
    int answerSounds = 0;
};

// The first request brings back a search call, which runs here and fills seenSources(); the second
// brings the answer.
TEST_F(AgentServerTest, AMemoryQuestionSearchesThenAnswersWithTheSourceAndTheServersWarning) {
    const qint64 plans = remember(QStringLiteral("Планы"), QStringLiteral("Решили увеличить бюджет на треть."));
    const qint64 retro = remember(QStringLiteral("Ретро"), QStringLiteral("Бюджет на рекламу решили не трогать."));
    const auto answer = ask(QStringLiteral("Помнишь, что решили про бюджет?"));
    ASSERT_TRUE(answer) << server.console().toStdString();
    // The server's warning comes first, then a blank line, then the text of the answer.
    EXPECT_TRUE(answer->startsWith(QStringLiteral("Важно: Факты из разных встреч - сверь даты\n\nВ памяти: "))) << answer->toStdString();
    // Either note may be the one quoted, but both must be among the sources seen.
    EXPECT_TRUE(answer->contains(QStringLiteral("(#%1)").arg(plans)) || answer->contains(QStringLiteral("(#%1)").arg(retro)));
    ASSERT_EQ(AgentTools::seenSources().size(), 2);
    EXPECT_EQ(AgentTools::seenSources().at(plans).title, "Планы");
    EXPECT_EQ(AgentTools::seenSources().at(retro).title, "Ретро");
    EXPECT_EQ(turnRequests(), 2);
    const QStringList lines = agentLines();
    // The journal counts the answer without the warning, hence the section after the first blank
    // line. It counts graphemes, which can differ from the size of the QString.
    EXPECT_TRUE(lines.contains("агент: ход завершён за 2 шаг(ов), знаков " +
                               QString::number(proto::Graphemes::count(answer->section("\n\n", 1)))));
}

// A turn that uses up its steps gives no answer, and the journal says why.
TEST_F(AgentServerTest, ATurnThatAsksForToolsAtEveryStepEndsAfterEightRequests) {
    EXPECT_EQ(ask(QStringLiteral("Который час, каждый шаг?")), std::nullopt);
    EXPECT_EQ(turnRequests(), 8);
    EXPECT_EQ(agentLines().last(), "агент: исчерпал 8 шагов");
    // The tool ran at all eight steps, the last one included, although no request followed to use
    // its result.
    EXPECT_EQ(agentLines().filter("агент: now → ").size(), 8);
}

// A failed turn and a refusal of turns are told apart: after the 500 the next question is
// answered, after the 503 no more are sent.
TEST_F(AgentServerTest, A503TurnsTheAssistantOffForGoodWhileA500DoesNot) {
    EXPECT_EQ(ask(QStringLiteral("Что там, статус 500?")), std::nullopt);
    EXPECT_FALSE(AgentRuntime::shared().unavailable());
    EXPECT_TRUE(agentLines().last().startsWith("агент: ход не удался - HTTP 500: "));
    EXPECT_EQ(ask(QStringLiteral("Который час?")).has_value(), true);
    // Three requests so far: one for the turn that got the 500, and two for the clock question,
    // which needs a tool call and then an answer.
    const int before = turnRequests();
    EXPECT_EQ(before, 3);

    EXPECT_EQ(ask(QStringLiteral("А теперь статус 503")), std::nullopt);
    EXPECT_EQ(AgentRuntime::shared().unavailable(), std::optional<QString>(AgentRuntime::refusedReason));
    EXPECT_FALSE(AgentRuntime::shared().available());
    EXPECT_EQ(ask(QStringLiteral("Который час?")), std::nullopt);
    // The one added request is the 503 itself; the question after it ended before reaching the
    // server.
    EXPECT_EQ(turnRequests(), before + 1) << "nothing sent once the server refused turns";
}

TEST_F(AgentServerTest, ATokenThatExpiresMidTurnIsRenewedOnce) {
    const auto answer = ask(QStringLiteral("Который час? просрочь"));
    ASSERT_TRUE(answer) << server.console().toStdString();
    // The date and time are those of the fixture's fixed clock, so the tool's result was made on
    // this side and went into the answer.
    EXPECT_TRUE(answer->startsWith(QStringLiteral("пятница, 13 марта 2026, 10:30."))) << answer->toStdString();
    // Two steps make up a clock question; the third request is the repeat after the token was
    // renewed.
    EXPECT_EQ(turnRequests(), 3) << "the refused step is sent again once";
    EXPECT_EQ(server.console().count(QStringLiteral("/auth/refresh")), 1) << server.console().toStdString();
}

TEST_F(AgentServerTest, AQuestionInTheFeedBecomesAnAnswerCardWithItsSourcesAndAStopAfterItChangesNothing) {
    using proto::Agent;
    Agent& agent = Agent::shared();
    useFeed(true);
    const qint64 plans = remember(QStringLiteral("Планы"), QStringLiteral("Решили увеличить бюджет на треть."));

    // The spaces and the line break around the question are trimmed before it becomes a card.
    agent.ask(QStringLiteral("  Помнишь, что решили про бюджет?\n"));
    // The question card is there as soon as ask() returns, with its thinking line, before the
    // server has replied.
    ASSERT_EQ(agent.cards().size(), 1);
    EXPECT_EQ(agent.cards().first().kind, Agent::Card::Kind::question);
    EXPECT_EQ(agent.cards().first().subtitle, std::optional<QString>("Ищу в твоих записях…"));
    EXPECT_EQ(agent.cards().first().lines.first().text, "Помнишь, что решили про бюджет?");
    agent.ask(QStringLiteral("Второй?"));
    EXPECT_EQ(agent.cards().size(), 1) << "ignored while the first is answered";
    ASSERT_TRUE(waitUntil([&] { return !agent.asking(); }, std::chrono::seconds(20))) << server.console().toStdString();
    ASSERT_EQ(agent.cards().size(), 2);
    EXPECT_FALSE(agent.cards().first().subtitle) << "the thinking line goes";
    const Agent::Card& answer = agent.cards().last();
    EXPECT_EQ(answer.kind, Agent::Card::Kind::answer);
    EXPECT_EQ(answer.title, "SORVEL");
    EXPECT_EQ(answer.lines.first().text, QStringLiteral("В памяти: Решили увеличить бюджет на треть. (#%1).").arg(plans));
    ASSERT_EQ(answer.actions.size(), 1);
    // Just the beginning of the year is compared, because the note is dated by the server's real
    // day and not by the fixture's clock.
    EXPECT_TRUE(answer.actions.first().title.startsWith(QStringLiteral("Планы · 20"))) << answer.actions.first().title.toStdString();
    ASSERT_EQ(answer.sources.size(), 1);
    EXPECT_EQ(answer.sources.first().id, plans);
    EXPECT_EQ(answer.sources.first().quote, "Решили увеличить бюджет на треть.");
    // One sound for the whole exchange; the question card makes none.
    EXPECT_EQ(answerSounds, 1);
    // The exchange is also kept in the conversation history, not just shown.
    EXPECT_EQ(agent.conversationHistory().turns.size(), 1);

    agent.cancelAsk();
    EXPECT_EQ(agent.cards().size(), 2) << "nothing to stop";
    agent.setParts(Agent::Parts::live());
}

TEST_F(AgentServerTest, SigningOutMidQuestionLeavesTheNextAccountAnEmptyFeed) {
    using proto::Agent;
    Agent& agent = Agent::shared();
    useFeed(false);
    // A card and a remembered exchange go in first, so that the empty feed and history checked
    // below are the work of the sign-out.
    agent.post(Agent::Card{});
    agent.rememberModelAnswer("q", "a", AgentPrivacyScope::base());
    agent.ask(QStringLiteral("Который час? медленно"));
    // The sign-out must fall while the turn is out, so the test waits until the server has logged
    // the request.
    ASSERT_TRUE(waitUntil([&] { return turnRequests() == 1; }));
    AuthState::shared().signOut();
    ASSERT_TRUE(waitUntil([] { return !AuthState::shared().busy() && AuthState::shared().phase() == AppPhase::signedOut(); }));
    EXPECT_EQ(agent.count(), 0);
    EXPECT_EQ(agent.unread(), 0);
    EXPECT_FALSE(agent.peek());
    EXPECT_FALSE(agent.asking());
    EXPECT_TRUE(agent.conversationHistory().turns.isEmpty());
    // The turn may outlast the sign-out. The test waits for it to end and then lets the event loop
    // run a little longer, so that a late result would have time to show up.
    ASSERT_TRUE(waitUntil([] { return !AgentRuntime::shared().running(); }, std::chrono::seconds(10)));
    QTest::qWait(200);
    EXPECT_EQ(agent.count(), 0) << "the late answer goes nowhere";
    // A clock question otherwise takes two requests; here the second step was not sent.
    EXPECT_EQ(turnRequests(), 1);
    agent.setParts(Agent::Parts::live());
}

// With the model turned off the question goes to the memory chat, leaving the main window's
// draft alone; a record context is put in front of the text sent, not of the question card.
TEST_F(AgentServerTest, WithoutTheModelAQuestionIsAnsweredByTheMemoryChatWithItsSources) {
    using proto::Agent;
    using proto::ChatState;
    Agent& agent = Agent::shared();
    useFeed(true);
    {
        const auto settings = UserDefaults::standard();
        // The setting switches off the agent's model alone. The client stays signed in, so the
        // memory chat can still answer.
        settings->setValue(AgentRuntime::modelKey, false);
        UserDefaults::sync(*settings);
    }
    ASSERT_FALSE(AgentRuntime::shared().available());
    // Four notes match while the card shows three sources, which puts the limit to the test.
    for (const char* title : {"Бюджет один", "Бюджет два", "Бюджет три", "Бюджет четыре"})
        remember(QString::fromUtf8(title), QStringLiteral("Бюджет утвердили в марте."));
    ChatState::shared().setDraft(QStringLiteral("мой черновик"));
    // The title goes into the text sent to the chat; the card keeps the question as it was typed.
    agent.setContext(Agent::Context{Agent::Context::Kind::record, {}, 7, QStringLiteral("Планёрка")});

    agent.ask(QStringLiteral("Когда утвердили бюджет"));
    ASSERT_TRUE(waitUntil([&] { return !agent.asking(); }, std::chrono::seconds(20))) << server.console().toStdString();
    EXPECT_EQ(ChatState::shared().draft(), "мой черновик");
    // One turn for the question and one for the answer.
    ASSERT_EQ(ChatState::shared().turns().size(), 2) << "the first question of an empty account keeps its turn";
    EXPECT_EQ(ChatState::shared().turns().first().text, "В записи «Планёрка»: Когда утвердили бюджет");
    ASSERT_EQ(agent.cards().size(), 2);
    EXPECT_EQ(agent.cards().first().lines.first().text, "Когда утвердили бюджет");
    EXPECT_FALSE(agent.cards().first().subtitle);
    const Agent::Card& answer = agent.cards().last();
    EXPECT_EQ(answer.title, "SORVEL");
    EXPECT_FALSE(answer.lines.first().warn);
    EXPECT_EQ(answer.subtitle, std::optional<QString>("3 источника"));
    // Three sources and, after them, the button that opens the chat.
    ASSERT_EQ(answer.actions.size(), 4);
    EXPECT_EQ(answer.actions.last().title, "Открыть чат");
    EXPECT_EQ(answer.sources.size(), 3);
    EXPECT_EQ(answerSounds, 0) << "a chat answer plays no sound of its own";
    // The length logged is that of the text with the context in front: 43 characters here, where
    // the bare question has 22.
    EXPECT_TRUE(journal().contains(QStringLiteral("агент: вопрос из виджета (%1 знаков)")
                                       .arg(QStringLiteral("В записи «Планёрка»: Когда утвердили бюджет").size())));
    // The whole exchange went through the memory chat, so the agent's endpoint was not called.
    EXPECT_EQ(turnRequests(), 0);
    agent.cancelAsk();
    EXPECT_EQ(agent.cards().size(), 2) << "a late stop changes nothing";

    // The session's share used up: the chat refuses, and the card says so in the usage fork's words.
    const QDateTime wall = QDateTime::currentDateTime();
    // The first window is full at 1 and the second half used at 0.5, so it is the session's share
    // that refuses.
    proto::Limits::shared().setServer(proto::Limits::ServerWindows{1, wall.addSecs(3600), 0.5, wall.addDays(3)});
    agent.ask(QStringLiteral("Когда утвердили бюджет"));
    // The refusal comes within ask() itself, so there is nothing to wait for. The question and its
    // warning card bring the feed from two cards to four.
    EXPECT_FALSE(agent.asking());
    ASSERT_EQ(agent.cards().size(), 4);
    EXPECT_EQ(agent.cards().last().lines.first().text, "Объём на эту сессию кончился");
    EXPECT_TRUE(agent.cards().last().lines.first().warn);
    EXPECT_EQ(ChatState::shared().draft(), "мой черновик");
    // The limits are shared, so a used-up window left here would carry over to later cases.
    proto::Limits::shared().setServer(std::nullopt);
    agent.setParts(Agent::Parts::live());
}

// A server that stops taking agent turns mid-question hands the same question to the memory chat,
// which answers it; a question while the chat is busy with its own ends with a failure card.
TEST_F(AgentServerTest, AQuestionTheAgentCannotTakeEndsWithACardNeverSilently) {
    using proto::Agent;
    using proto::ChatState;
    Agent& agent = Agent::shared();
    useFeed(true);

    // The question starts with the agent. The 503 switches it off, and the same question then goes
    // to the memory chat without a second question card.
    agent.ask(QStringLiteral("Который час? статус 503"));
    ASSERT_TRUE(waitUntil([&] { return !agent.asking(); }, std::chrono::seconds(20))) << server.console().toStdString();
    EXPECT_FALSE(AgentRuntime::shared().available());
    // The refused turn is not tried again with the agent.
    EXPECT_EQ(turnRequests(), 1);
    ASSERT_EQ(agent.cards().size(), 2);
    const Agent::Card& answer = agent.cards().last();
    EXPECT_FALSE(answer.subtitle) << "no sources";
    ASSERT_EQ(answer.actions.size(), 1);
    EXPECT_EQ(answer.actions.first().title, "Открыть чат");
    ASSERT_FALSE(ChatState::shared().turns().isEmpty());
    // The card shows the chat's own last turn, so the two texts must be the same.
    EXPECT_EQ(ChatState::shared().turns().last().text, answer.lines.first().text);

    // The chat thinks about the main window's own question: the widget's is refused with a card.
    ChatState::shared().setDraft(QStringLiteral("Свой вопрос"));
    // Sends the draft just set, which keeps the chat busy while the widget asks.
    ChatState::shared().send();
    ASSERT_TRUE(ChatState::shared().isThinking());
    // Asked about a person: the retry puts the name in front once.
    const proto::Person ivan = proto::People::shared().add(QStringLiteral("Иван"));
    // The label here differs from the person's name on purpose: the journal line checked below has
    // the length of the text with the name from People, not with this label.
    agent.setContext(Agent::Context{Agent::Context::Kind::person, ivan.id, 0, QStringLiteral("Ваня")});
    agent.ask(QStringLiteral("Ещё вопрос"));
    EXPECT_FALSE(agent.asking());
    // The two cards from before, the new question and its failure card.
    ASSERT_EQ(agent.cards().size(), 4);
    EXPECT_FALSE(agent.cards()[2].subtitle);
    EXPECT_EQ(agent.cards().last().lines.first().text, "Ответ не пришёл");
    EXPECT_TRUE(agent.cards().last().lines.first().warn);
    ASSERT_EQ(agent.cards().last().actions.size(), 1);
    EXPECT_EQ(agent.cards().last().actions.first().title, "Повторить");
    // The chat must be free before the retry, or the retry would be refused in the same way.
    ASSERT_TRUE(waitUntil([] { return !ChatState::shared().isThinking(); }, std::chrono::seconds(20)));
    agent.cards().last().actions.first().run();
    ASSERT_TRUE(waitUntil([&] { return !agent.asking(); }, std::chrono::seconds(20)));
    // The retry adds a question and an answer to the four cards, so the repeated question is at
    // index 4.
    EXPECT_EQ(agent.cards().size(), 6);
    EXPECT_EQ(agent.cards()[4].lines.first().text, "Ещё вопрос") << "the retry asks the question again";
    // The prefix must not pile up on a retry. "Про Иван: Ещё вопрос" has 20 characters; with the
    // prefix twice it would be 30.
    EXPECT_TRUE(journal().contains(
        QStringLiteral("агент: вопрос из виджета (%1 знаков)").arg(QStringLiteral("Про Иван: Ещё вопрос").size())));
    EXPECT_EQ(agent.cards().last().actions.last().title, "Открыть чат");
    agent.setParts(Agent::Parts::live());
}

// Needs no server: the seen sources and quotes are filled by hand, and the answers are plain
// strings.
TEST_F(AgentTest, SourceReferencesAreReadOnceAndOnlyWhenTheTurnShowedThem) {
    // The key is the source ID, followed by the title and the date. An empty date leaves the title
    // alone on the button.
    AgentTools::seenSources() = {{12, {"Планёрка", "2026-03-10"}}, {7, {"Ретро", ""}}, {1234567, {"Длинный", ""}},
                                 {3, {"", "2026-01-01"}}, {8, {"Восемь", ""}}};
    AgentTools::seenQuotes() = {{12, "цитата"}};
    const auto titles = [](const QString& answer) {
        QStringList list;
        for (const auto& action : proto::Agent::sourceActions(answer)) list.append(action.title);
        return list;
    };
    // Links follow the order of first mention: #12 gives one link though it appears twice, and #99
    // gives none because no such source was seen.
    EXPECT_EQ(titles("См. #12, снова #12 и #7; #99 не было"), (QStringList{"Планёрка · 2026-03-10", "Ретро"}));
    // The first seven digits of #12345678 are read as 1234567, which was seen. Source 3 was seen
    // too, but an empty title makes no link.
    EXPECT_EQ(titles("#12345678 и #3"), QStringList{"Длинный"}) << "seven digits at most; no title, no link";
    // All four get a link, in the order of the text and not of their IDs.
    EXPECT_EQ(titles("#8 #7 #12 #1234567"), (QStringList{"Восемь", "Ретро", "Планёрка · 2026-03-10"}));
    // A source without a seen quote is still returned, with an empty quote.
    const auto sources = proto::Agent::answerSources("#12 #7");
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].quote, "цитата");
    EXPECT_EQ(sources[1].quote, "");
}

} // namespace
} // namespace sorvel::test
