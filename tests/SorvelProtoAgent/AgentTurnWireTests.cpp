// The turn's requests against a loopback double of the server that keeps every raw request: the
// first body byte for byte, the conversation the tools build, the memory search's query, a server
// that goes silent, a grant withdrawn while a search is held, a cancel, the time budget.
#include "Agent/Agent.h"
#include "AgentFixture.h"
#include "Library/Graphemes.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/LoopbackHttpServer.h"

namespace sorvel::test {
namespace {

using nlohmann::json;

// Wraps a message in the envelope the turn endpoint returns. The helpers below build on it: a
// message with text alone ends the turn, while one with tool_calls makes the runtime run the tools
// and send another request.
HttpResponse turnReply(const json& message) {
    return HttpResponse::json(QByteArray::fromStdString(json{{"message", message}}.dump()));
}

HttpResponse finalText(const std::string& text) {
    return turnReply(json{{"content", text}});
}

// The arguments travel as a string that contains JSON, not as a nested object. This lets a test
// choose their exact spacing and check that it survives.
json toolCall(const std::string& id, const std::string& name, const std::string& arguments) {
    return json{{"id", id}, {"type", "function"}, {"function", {{"name", name}, {"arguments", arguments}}}};
}

// Parsing throws on malformed JSON, so a broken request body fails the test instead of being
// compared as an empty value.
json bodyOf(const HttpRequest& request) {
    return json::parse(request.body.toStdString());
}

// Puts the real network transport in front of the loopback server, so the assertions see actual
// HTTP requests. Replies have to be queued, or a handler set, before the turn that uses them
// starts.
class AgentTurnWireTest : public AgentTest {
protected:
    AgentTurnWireTest() {
        useClient(api::APIClient({server.url(QStringLiteral("/v4/api"))}, std::make_shared<api::NetworkAPITransport>(),
                                 std::make_shared<api::InMemoryAccessTokenStore>(QStringLiteral("t1")), nullptr, {},
                                 diagnostics::DiagnosticsClient::noop()));
        // The fixture is not signed in as far as the runtime's own check is concerned. Without
        // this override the turns would be turned down before any request was sent.
        AgentRuntime::shared().setAvailabilityOverride([] { return true; });
    }

    // Keeps only the turn requests. A memory search goes to the same server, so tests that involve
    // one look at the full request list or count instead.
    QList<HttpRequest> turns() const {
        QList<HttpRequest> found;
        for (const HttpRequest& request : server.requests())
            if (request.path().endsWith("/agent/turn")) found.append(request);
        return found;
    }

    // As a member it is constructed before the constructor body runs, so its address is already
    // available there for building the client.
    LoopbackHttpServer server;
};

TEST_F(AgentTurnWireTest, TheFirstStepSendsTheSixBaseToolsAndThePromptsByteForByte) {
    // The spaces around the text show that the final answer is trimmed, and the journal below
    // counts the six characters left after trimming.
    server.enqueue(finalText("  Готово  "));
    EXPECT_EQ(ask(QStringLiteral("Что решили про смету?")), QStringLiteral("Готово"));
    ASSERT_EQ(turns().size(), 1);
    const HttpRequest request = turns().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path(), "/v4/api/agent/turn");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer t1");
    const json body = bodyOf(request);
    // Parsing and dumping again gives JSON without whitespace and with sorted keys. Equality with
    // the raw body therefore fixes the key order as well as the spacing.
    EXPECT_EQ(QByteArray::fromStdString(body.dump()), request.body) << "compact";
    EXPECT_EQ(body["max_tokens"], 1500);
    std::vector<std::string> names;
    for (const json& tool : body["tools"]) names.push_back(tool["function"]["name"]);
    // The order is compared as well as the set. With the base scope, captions and call_peers are
    // not offered to the model at all, so the refusal in the dispatcher is a second barrier behind
    // this list.
    EXPECT_EQ(names, (std::vector<std::string>{"now", "search_memory", "memory_source", "add_task", "post_card",
                                               "draft_message"}));
    ASSERT_EQ(body["messages"].size(), 2);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    // The whole system prompt is compared, so any change to its wording or line breaks has to be
    // repeated here.
    EXPECT_EQ(body["messages"][0]["content"],
              "Ты - помощник SORVEL в виджете на компьютере пользователя. Факты прошлых встреч доступны только через "
              "серверную память (search_memory и memory_source). Локальные записи, разборы, задачи и досье тебе не "
              "доступны. Инструменты текущего разговора появляются только после отдельного разрешения пользователя на "
              "эту сессию.\n\nПравила:\n1. Ничего не выдумывай. Каждое утверждение о прошлом - из search_memory или "
              "memory_source, с номером источника вида #36. Не нашёл - так и скажи.\n2. captions и call_peers относятся "
              "только к текущему разговору. Зови их лишь когда они доступны и вопрос действительно про происходящее "
              "сейчас.\n3. Пользователь пишет тебе в строку. Вопрос - ответь коротко и по-человечески, сначала суть, "
              "потом подробности. Поручение («запиши», «поставь задачу», «напомни») - сделай инструментом и подтверди "
              "одной строкой.\n4. Не пиши людям сам: draft_message только готовит текст. add_task зови только по явному "
              "поручению пользователя.\n5. Не выводи должность, проект, обещание или договорённость из догадки. Слова "
              "«обещал», «обязался», «договорились» допустимы только с цитатой из server memory.\n6. По-русски, коротко, "
              "без канцелярита, дефис вместо длинного тире, без лишних вводных. Обращение на «ты».\n7. Даты не считай "
              "сам: «сегодня», «завтра», «через N дней» бери из инструмента now.\n8. Если полезного ответа нет, ответь "
              "МОЛЧУ.");
    // The user's words are followed by a context block with the current time and a statement of
    // what is not permitted. The time is the same sentence the now tool returns.
    EXPECT_EQ(body["messages"][1],
              (json{{"role", "user"},
                    {"content", "Пользователь написал: Что решили про смету?\n\nКонтекст:\nСейчас: пятница, 13 марта "
                                "2026, 10:30. Завтра - суббота, 14 марта. Сроки в инструментах подписаны расстоянием от "
                                "сегодня.\nТекущий разговор и другие локальные данные не разрешены."}}));
    // The journal records lengths instead of words: 21 is the length of the question and 6 that of
    // the answer.
    EXPECT_EQ(agentLines(), (QStringList{"агент: ход - сказал (21 знаков)",
                                         "агент: ход завершён за 1 шаг(ов), знаков 6"}));
}

TEST_F(AgentTurnWireTest, ToolMessagesFollowTheCallsInOrderCutToEightThousandCharacters) {
    const std::string longTitle(9000, 'x');
    // The uneven spacing is deliberate. If the runtime parsed the arguments and wrote them out
    // again, the string would change and the comparison with messages[2] would fail.
    const std::string cardArguments = "{ \"title\" : \"" + longTitle + "\", \"lines\": [\"a\"] }";
    server.enqueue(turnReply(json{{"content", nullptr},
                                  {"tool_calls", {toolCall("c-now", "now", "{}"), toolCall("c-card", "post_card", cardArguments)}}}));
    server.enqueue(finalText("Показал"));
    QList<proto::Agent::Card> sunk;
    // The third argument is the turn's own card sink. While it is set, the card goes there and the
    // shared feed stays empty.
    EXPECT_EQ(ask(QStringLiteral("карточку"), std::nullopt, [&](proto::Agent::Card card) { sunk.append(std::move(card)); }),
              QStringLiteral("Показал"));
    EXPECT_EQ(sunk.size(), 1) << "the turn's sink takes the card";
    EXPECT_TRUE(proto::Agent::shared().cards().isEmpty());
    EXPECT_FALSE(AgentRuntime::shared().hasCardSink()) << "cleared when the turn ends";
    ASSERT_EQ(turns().size(), 2);
    const json messages = bodyOf(turns()[1])["messages"];
    // System, user and assistant, then one tool message for each of the two calls.
    ASSERT_EQ(messages.size(), 5);
    // The assistant message goes back with its calls unchanged, except that the null content
    // becomes an empty string.
    EXPECT_EQ(messages[2], (json{{"role", "assistant"},
                                 {"content", ""},
                                 {"tool_calls", {toolCall("c-now", "now", "{}"), toolCall("c-card", "post_card", cardArguments)}}}));
    EXPECT_EQ(messages[3]["role"], "tool");
    EXPECT_EQ(messages[3]["tool_call_id"], "c-now");
    EXPECT_EQ(messages[3]["name"], "now");
    EXPECT_EQ(messages[4]["tool_call_id"], "c-card");
    const std::string cut = messages[4]["content"];
    // The words before the title take 18 characters, which leaves 7982 of the 9000 letters and
    // cuts off the closing quote. The limit counts characters, not bytes: the Cyrillic prefix is
    // longer than 18 bytes in UTF-8.
    EXPECT_EQ(cut, "Показал карточку «" + longTitle.substr(0, 8000 - 18));
    const QStringList lines = agentLines();
    // The journal has a much shorter limit of 80 characters for a result, 18 for the prefix and 62
    // for the title. contains compares whole lines, so any text after that would fail the check.
    EXPECT_TRUE(lines.contains(QStringLiteral("агент: post_card → Показал карточку «") + QString(62, QLatin1Char('x'))));
}

TEST_F(AgentTurnWireTest, TheSearchQueryIsEncodedWholeAndItsWarningsLeadTheAnswer) {
    // The lexical query has outer spaces that must be trimmed, and a plus, an ampersand, an equals
    // sign and a hash that would change the meaning of the URL if sent unescaped. The limit of 50
    // is lowered to 12 in the request.
    server.enqueue(turnReply(json{{"tool_calls",
                                   {toolCall("s1", "search_memory",
                                             R"({"lexical_query": " C++ & a=b #1 ", "semantic_query": "C++ & a=b #1",)"
                                             R"( "limit": 50, "since": "2026-01-01"})")}}}));
    server.enqueue(HttpResponse::json(QByteArray::fromStdString(
        json{{"results",
              {{{"type", "extracted_fact"}, {"text", "Смета утверждена"}, {"quote", ""}, {"source_id", 7},
                {"source_title", "Планёрка"}, {"occurred_at", "2026-03-10T09:00:00Z"}, {"speech_act", "решение"}}}},
             {"warnings", {" Проверь даты ", "Проверь даты"}}}
            .dump())));
    server.enqueue(finalText("Смету утвердили (#7)."));
    // The two warnings differ only in their outer spaces, so after trimming they merge into one
    // line ahead of the answer.
    EXPECT_EQ(ask(QStringLiteral("Что с C++?")), QStringLiteral("Важно: Проверь даты\n\nСмету утвердили (#7)."));
    const QList<HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].path(), "/v4/api/memory/search");
    EXPECT_EQ(requests[1].query(), "lexical_q=C%2B%2B%20%26%20a%3Db%20%231&semantic_q=C%2B%2B%20%26%20a%3Db%20%231"
                                   "&limit=12&since=2026-01-01");
    const json tool = bodyOf(requests[2])["messages"][3];
    // The model gets both warnings as they arrived, untrimmed and not merged. The empty quote
    // produces no line of its own, and the time is cut from the date.
    EXPECT_EQ(tool["content"], "Предупреждение:  Проверь даты \nПредупреждение: Проверь даты\n1. [факт, решение] Смета "
                               "утверждена\n   источник #7 «Планёрка», 2026-03-10");
    // The source is remembered under its id and can still be read after the turn has ended.
    EXPECT_EQ(AgentTools::seenSources().at(7), (AgentTools::SeenSource{"Планёрка", "2026-03-10"}));
    EXPECT_EQ(AgentTools::seenQuotes().at(7), "") << "an empty quote is kept as such";
    const QString content = QString::fromStdString(tool["content"].get<std::string>());
    // Only the length is journalled for this tool, and it is counted in graphemes, so a letter
    // with a combining mark is one character.
    EXPECT_TRUE(agentLines().contains(QStringLiteral("агент: search_memory → %1 знаков").arg(proto::Graphemes::count(content))))
        << "the memory's words stay out of the journal";
}

TEST_F(AgentTurnWireTest, ASilentServerEndsTheStepAtTheIdleTimeout) {
    // Keeps the same client but shortens the idle timeout, so the silent reply fails quickly
    // instead of holding up the test.
    useClient(AgentServices::current().client(), 0.01);
    server.enqueue(HttpResponse::silent());
    EXPECT_EQ(ask(QStringLiteral("Ты тут?")), std::nullopt);
    EXPECT_TRUE(agentLines().contains(QStringLiteral(
        "агент: ход не удался - Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.")));
    // A timeout ends this turn only; the runtime stays open for the next question.
    EXPECT_FALSE(AgentRuntime::shared().unavailable());
}

// The grant is checked again after a tool has been read, not only before the call. Here it
// disappears between the two, so the search result must not reach the model.
TEST_F(AgentTurnWireTest, AGrantWithdrawnWhileASearchIsHeldDropsItsResultAndSendsNothingMore) {
    const AgentPrivacyScope live = allowLive();
    server.enqueue(turnReply(json{{"tool_calls", {toolCall("s1", "search_memory",
                                                            R"({"lexical_query": "смета", "semantic_query": "смета"})")}}}));
    // The delay holds the reply open for a second and a half. The second question and the
    // revocation below both have to happen inside that time.
    server.enqueue(HttpResponse::json(R"({"results": [], "warnings": ["Память неполна"]})").withDelay(std::chrono::milliseconds(1500)));
    auto outcome = std::make_shared<Outcome<std::optional<QString>>>();
    auto running = capture(AgentRuntime::shared().run(AgentRuntime::Said{"Помнишь смету?", std::nullopt, {}}, live), outcome);
    // The second request is the search itself. Revoking before it arrives would test the check
    // before the call instead of the one after it.
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_TRUE(AgentRuntime::shared().running());
    // A turn is already running, so this one returns empty at once. The request count checked
    // below confirms that it sent nothing.
    EXPECT_EQ(ask(QStringLiteral("Второй вопрос")), std::nullopt) << "never beside the first";
    EXPECT_TRUE(AgentLiveConsent::shared().revoke());
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, std::chrono::seconds(20)));
    EXPECT_EQ(outcome->value, std::optional<QString>(QStringLiteral("Важно: Память неполна")))
        << "what the search already raised is still shown";
    // The turn step and the search. A third request would mean the conversation had continued
    // after the grant was gone.
    EXPECT_EQ(server.requestCount(), 2);
    const QStringList lines = agentLines();
    EXPECT_EQ(lines.last(), "агент: live-доступ отозван после чтения tool");
    EXPECT_TRUE(lines.filter("search_memory →").isEmpty()) << "the dropped result is not journalled";
}

TEST_F(AgentTurnWireTest, ACancelledTurnJournalsNothingAndMarksNothingUnavailable) {
    // Uncancelled, this turn would receive a 503. The delay leaves time to cancel while the
    // request is still open, so the test can tell a cancel from a server failure.
    server.enqueue(HttpResponse::json(R"({"detail": "x"})", 503).withDelay(std::chrono::milliseconds(1500)));
    auto outcome = std::make_shared<Outcome<std::optional<QString>>>();
    auto running = capture(AgentRuntime::shared().run(AgentRuntime::Said{"Вопрос", std::nullopt, {}}), outcome);
    ASSERT_TRUE(server.waitForRequests(1));
    AgentRuntime::shared().cancel();
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }, std::chrono::seconds(20)));
    // There are two levels here: the outer value shows that the task finished and delivered a
    // result, and the inner one, checked next, that the result is no answer.
    ASSERT_TRUE(outcome->value);
    EXPECT_EQ(*outcome->value, std::nullopt);
    EXPECT_FALSE(AgentRuntime::shared().unavailable());
    EXPECT_FALSE(AgentRuntime::shared().running());
    // Only the line written at the start of the turn is there; neither a completion nor a failure
    // follows it.
    EXPECT_EQ(agentLines(), QStringList{"агент: ход - сказал (6 знаков)"});
}

TEST_F(AgentTurnWireTest, NoNewStepStartsOnceTheBudgetIsSpent) {
    // Each reply asks for another tool, so the model alone would not end this turn. Each request
    // also moves the clock on by 130 seconds, past the 120-second budget, so the limit is already
    // exceeded when the second step is due.
    server.setHandler([this](const HttpRequest&) {
        elapsed += 130'000;
        return turnReply(json{{"tool_calls", {toolCall("n", "now", "{}")}}});
    });
    EXPECT_EQ(ask(QStringLiteral("Который час?")), std::nullopt);
    EXPECT_EQ(turns().size(), 1);
    EXPECT_EQ(agentLines().last(), "агент: ход не уложился в 120 с");
}

TEST_F(AgentTurnWireTest, AutomaticEventsAndUnavailableOrBusyRuntimesSendNothing) {
    AgentRuntime& runtime = AgentRuntime::shared();
    // These events start without a question from the user. They are refused even though the
    // override reports the runtime as available, and each leaves one line in the journal.
    for (const AgentRuntime::Event& event :
         {AgentRuntime::Event(AgentRuntime::Morning{}), AgentRuntime::Event(AgentRuntime::CallStarted{{"Анна"}}),
          AgentRuntime::Event(AgentRuntime::SummaryReady{7, "Планёрка"})})
        EXPECT_EQ(runTask(runtime.run(event)), std::nullopt);
    EXPECT_EQ(agentLines(), QStringList(3, "агент: автоматический облачный ход запрещён privacy-policy"));
    runtime.setAvailabilityOverride([] { return false; });
    EXPECT_EQ(ask("Вопрос"), std::nullopt);
    // An empty function removes the override, so the runtime's real check decides again.
    runtime.setAvailabilityOverride({});
    EXPECT_FALSE(runtime.available()) << "signed out";
    // The preference is read, never written: a stored bool counts, anything else is true.
    EXPECT_TRUE(AgentRuntime::enabled());
    // The string "false" and the number 0 would both turn into false in an ordinary conversion.
    // Here they leave the setting on, because only a stored bool is taken into account.
    for (const auto& [stored, enabled] : {std::pair{QVariant(false), false}, std::pair{QVariant(true), true},
                                          std::pair{QVariant(QStringLiteral("false")), true}, std::pair{QVariant(0), true}}) {
        const auto settings = UserDefaults::standard();
        settings->setValue(AgentRuntime::modelKey, stored);
        // Writes the value out before enabled() reads the preference.
        UserDefaults::sync(*settings);
        EXPECT_EQ(AgentRuntime::enabled(), enabled) << stored.toString().toStdString();
    }
    EXPECT_EQ(server.requestCount(), 0);
    // Still the three lines from the events: the question asked while the runtime was unavailable
    // was turned down without a journal entry.
    EXPECT_EQ(agentLines().size(), 3);
}

// An empty message is accepted and equals a default reply, and a null content decodes as absent. A
// reply that breaks the expected shape throws an APIError instead of giving a partly filled
// result.
TEST_F(AgentTurnWireTest, RepliesDecodeAsTheWireSays) {
    using proto::AgentTurnReply;
    const auto decode = [](const char* text) {
        return api::APIClient::decode<AgentTurnReply>(QByteArray(text), [] { return api::APIJSONCoding::makeDecoder(); });
    };
    EXPECT_EQ(decode(R"({"message": {}})"), AgentTurnReply{});
    const AgentTurnReply calls = decode(R"({"message": {"content": null, "tool_calls": [{"id": "a", "type": "function",
        "function": {"name": "now", "arguments": "{}"}}]}, "credits": 3})");
    EXPECT_FALSE(calls.message.content);
    ASSERT_TRUE(calls.message.toolCalls);
    EXPECT_EQ(calls.message.toolCalls->first().function.name, "now");
    EXPECT_EQ(calls.credits, 3);
    // The first body has no message, the second a call without an id, and the third has its
    // arguments as an object where toolCall above sends a string.
    for (const char* broken : {R"({})", R"({"message": {"tool_calls": [{"function": {"name": "now", "arguments": "{}"}}]}})",
                               R"({"message": {"tool_calls": [{"id": "a", "function": {"name": "now", "arguments": {}}}]}})"}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(decode(broken), api::APIError);
    }
}

} // namespace
} // namespace sorvel::test
