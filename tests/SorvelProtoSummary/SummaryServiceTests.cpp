// The summariser's client on the loopback server: refusals that never leave the computer, the
// failure of every kind of answer, and busy back to false after each.
#include "SorvelProto/Summary/SummaryService.h"
#include "SummaryTestSupport.h"
#include "support/RefusingPort.h"

namespace sorvel::test {
namespace {

using proto::SummaryFailure;
using proto::SummaryResult;
using proto::SummaryService;

// Above the minimum of 200, so a test that sends it is not refused as too short. Each letter takes
// two bytes in UTF-8, 480 in all.
const QString longEnough = QString(240, u'я');

// A test starts signed out, despite the base class's name, and calls signIn itself when it needs
// an account.
class SummaryServiceTest : public SignedInSummaryTest {
protected:
    // What summarize ended with: the result, or the failure it threw.
    std::variant<SummaryResult, SummaryFailure> outcome(const QString& text,
                                                        std::optional<proto::SummaryCard> card = {}) {
        try {
            return runTask(service.summarize(text, QStringLiteral("Созвон"), std::move(card)));
        } catch (const SummaryFailure& failure) {
            return failure;
        }
    }
    SummaryFailure failureOf(const QString& text) {
        // When summarize succeeds, the EXPECT records an error without stopping the test.
        // Returning a service failure then avoids std::get on the wrong alternative, which would
        // throw std::bad_variant_access.
        auto ended = outcome(text);
        EXPECT_TRUE(std::holds_alternative<SummaryFailure>(ended));
        return std::holds_alternative<SummaryFailure>(ended) ? std::get<SummaryFailure>(ended)
                                                             : SummaryFailure::service("succeeded");
    }

    // Constructed before SetUp installs the wiring, and one test replaces the client in
    // AccountServices later, so the tests rely on summarize looking the client up when called.
    SummaryService service;
};

TEST_F(SummaryServiceTest, RefusalsAreDecidedBeforeAnythingIsSent) {
    EXPECT_EQ(failureOf(longEnough), SummaryFailure::noKey()) << "not signed in";
    signIn();
    proto::AuthState::shared().setLocalOnly(true);
    EXPECT_EQ(failureOf(longEnough), SummaryFailure::noKey()) << "signed in, but local only";
    proto::AuthState::shared().setLocalOnly(false);
    // Whitespace is trimmed before the length is judged, so this is empty and not tooShort.
    EXPECT_EQ(failureOf(QStringLiteral(" \n\t \n")), SummaryFailure::empty());
    EXPECT_EQ(failureOf(QString(199, u'a')), SummaryFailure::tooShort());
    // 199 emoji are 398 UTF-16 units, so a check on QString::size() would let them through; the
    // minimum counts code points.
    EXPECT_EQ(failureOf(QStringLiteral("😀").repeated(199)), SummaryFailure::tooShort());
    // Each pair is two code points but one visible character. The text holds 400002 code points,
    // yet the failure reports 200001: the maximum counts characters as a reader sees them, unlike
    // the minimum.
    const SummaryFailure tooLong = failureOf(QStringLiteral("e\u0301").repeated(200001));
    EXPECT_EQ(tooLong, SummaryFailure::tooLong(200001));
    EXPECT_EQ(tooLong.userText(),
              QStringLiteral("Расшифровка длиннее, чем разбор принимает: 200001 знаков при пределе 200000"));
    EXPECT_EQ(summaries(), 0);
    EXPECT_FALSE(service.busy());

    EXPECT_TRUE(std::holds_alternative<SummaryResult>(outcome(QString(200, u'a')))) << "200 scalars are sent";
    // With the surrounding whitespace the text sent below has 200,004 characters, so it passes
    // only if trimming comes before the count.
    const QString limit = QStringLiteral("e\u0301").repeated(200000);
    EXPECT_TRUE(
        std::holds_alternative<SummaryResult>(outcome(QStringLiteral("\n ") + limit + QStringLiteral(" \n"))))
        << "exactly 200,000 characters are sent";
    ASSERT_EQ(summaries(), 2);
    EXPECT_EQ(summariser.bodies()[1]["text"].get<std::string>(), limit.toStdString()) << "trimmed";
}

TEST_F(SummaryServiceTest, AnAnswerIsReadAndTheUsageRefreshedWhileBusyCountsTheRequest) {
    signIn();
    // Signing in leads to a limits request of its own. Waiting for it first keeps it out of the
    // baseline, so the one extra request expected below belongs to the summary.
    ASSERT_TRUE(waitUntil([&] { return server.countOf("/api/limits") >= 1; }));
    const int limitPolls = server.countOf("/api/limits");
    // The held answer keeps the request open until finish, which lets the test see busy while the
    // request is on the wire.
    const auto held = summariser.holdNext();
    auto outcomeOf = std::make_shared<Outcome<SummaryResult>>();
    // capture starts the task without waiting for its end. The busy check right after it needs
    // summarize to have set the flag already, before the test waits for anything.
    auto running = capture(service.summarize(longEnough, QStringLiteral("Созвон"), std::nullopt), outcomeOf);
    EXPECT_TRUE(service.busy());
    ASSERT_TRUE(held->waitUntilAttached());
    EXPECT_TRUE(service.busy()) << "on the wire";
    held->write(
        SummarizeServerDouble::answerBody(SummarizeServerDouble::sampleResult(), 1834, "sorvel-summary-2"));
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return outcomeOf->done; }));
    ASSERT_TRUE(outcomeOf->value);
    const SummaryResult& result = *outcomeOf->value;
    EXPECT_EQ(result.summary, QStringLiteral("Команда договорилась выпустить сборку в пятницу."));
    EXPECT_EQ(result.title, QStringLiteral("Планёрка релиза"));
    EXPECT_EQ(result.tokens, 1834);
    EXPECT_FALSE(service.busy());
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("действие · саммари: сервер ответил, модель sorvel-summary-2, токенов 1834")));
    EXPECT_TRUE(waitUntil([&] { return server.countOf("/api/limits") == limitPolls + 1; }))
        << "usage refreshed";

    const HttpRequest sent = summariser.requests().first();
    EXPECT_EQ(sent.target, QByteArray("/v4/api/summarize"));
    EXPECT_EQ(sent.header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(sent.header("Authorization"), QByteArray("Bearer ") + server.accessToken().toUtf8());
    // Comparing parsed JSON ignores key order and spacing, but an extra key fails: with no card
    // given, the body holds just title and text.
    EXPECT_EQ(nlohmann::json::parse(sent.body.toStdString()),
              (nlohmann::json{{"title", "Созвон"}, {"text", longEnough.toStdString()}}));

    // The token count becomes a string here. The answer is still logged as received, with 0
    // tokens, so a count of the wrong type is read as none instead of failing the request.
    summariser.setStandingAnswer(200, SummarizeServerDouble::answerBody({{"summary", "s"}}, 0)
                                          .replace("\"total_tokens\":0", "\"total_tokens\":\"много\""));
    (void)outcome(longEnough);
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("действие · саммари: сервер ответил, модель sorvel-summary-2, токенов 0")));
}

TEST_F(SummaryServiceTest, EveryFailedAnswerBecomesOneFailure) {
    signIn();
    const QString quota = QStringLiteral("Объём нейросети на сейчас кончился");
    const QString local =
        QStringLiteral("Запись, расшифровка, имена людей, поиск, правка и экспорт работают как "
                       "обычно и без лимитов - они на этом компьютере.");
    // The 413 row sends 240 characters yet expects tooLong(200001), one past the limit, because
    // the failure does not carry the real length. The 500 row has a readable detail that must not
    // show up in the text. A 200 answer with only a title has no summary, so it counts as empty.
    const struct {
        const char* name;
        int status;
        QByteArray body;
        SummaryFailure expected;
    } rows[] = {
        {"402 without a refusal", 402, R"({"detail": "Payment required"})", SummaryFailure::service(quota)},
        {"402 with a refusal", 402,
         R"({"error": "limit_reached", "limit_type": "week", "limit": 100, "used": 20})",
         SummaryFailure::service(quota + QStringLiteral(". ") + local)},
        {"402 with a plain body", 402, "no volume left", SummaryFailure::service(quota)},
        {"413", 413, R"({"detail": "too long"})", SummaryFailure::tooLong(200001)},
        {"422", 422, R"({"detail": "nothing to summarise"})", SummaryFailure::empty()},
        {"500 whatever its body says", 500, R"({"detail": "Внутренняя ошибка"})",
         SummaryFailure::service(QStringLiteral("Сервер ответил кодом 500"))},
        {"503", 503, "", SummaryFailure::service(QStringLiteral("Сервер ответил кодом 503"))},
        {"a body that is no JSON", 200, "<html>", SummaryFailure::empty()},
        {"only a title", 200, R"({"result": {"title": "Название"}})", SummaryFailure::empty()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        summariser.enqueue(HttpResponse::text(row.body, row.status, "application/json"));
        EXPECT_EQ(failureOf(longEnough), row.expected);
        EXPECT_FALSE(service.busy());
    }

    // A refusal that is too big and says when the volume comes back.
    summariser.enqueue(HttpResponse::json(R"({"error": "limit_reached", "limit_type": "session", "limit": 100,
        "used": 90, "estimate_credits": 30, "resets_at": "2030-01-01T09:00:00Z"})",
                                          402));
    // 90 of 100 is used and the estimate is 30, so the request would reach 120 while 10 are still
    // left: the text says the volume is not enough, not that it has run out. The return time
    // between the two checked ends is left open.
    const SummaryFailure tooBig = failureOf(longEnough);
    EXPECT_TRUE(tooBig.text().startsWith(
        QStringLiteral("На это не хватит объёма. Нейросеть снова возьмётся за работу ")))
        << tooBig.text().toStdString();
    EXPECT_TRUE(tooBig.text().endsWith(QStringLiteral(". ") + local));
    // None of the failing statuses above (402, 413, 422, 500, 503) may set off a token refresh.
    EXPECT_EQ(server.countOf("/auth/refresh"), 0);
}

TEST_F(SummaryServiceTest, SessionTimeAndConnectionFailuresHaveTheirOwnTexts) {
    signIn();
    // Two are queued because the first 401 makes the client refresh its token and send the request
    // again; the repeat takes the second. With one queued, the repeat would not meet a 401.
    summariser.enqueue(HttpResponse::json(R"({"detail": "expired"})", 401));
    summariser.enqueue(HttpResponse::json(R"({"detail": "expired"})", 401));
    const SummaryFailure expired = failureOf(longEnough);
    EXPECT_EQ(expired, SummaryFailure::badKey());
    EXPECT_EQ(expired.userText(), QStringLiteral("Сессия истекла - войди заново"));
    EXPECT_EQ(server.countOf("/auth/refresh"), 1) << "the client refreshes once, no more";
    EXPECT_EQ(summaries(), 2);
    EXPECT_FALSE(service.busy());

    service.setRequestTimeout(0.5);
    summariser.neverAnswerNext();
    const SummaryFailure slow = failureOf(longEnough);
    EXPECT_EQ(slow, SummaryFailure::tooSlow());
    EXPECT_EQ(slow.userText(),
              QStringLiteral("Модель не ответила за отведённое время. Попробуй на более коротком куске"));
    EXPECT_FALSE(service.busy());

    const RefusingPort refusing;
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/v4/api").arg(refusing.port()));
    const api::APIClient refusedClient(api::APIEnvironment{closed}, AccountWiring::transport(),
                                       wiring.accessTokens, nullptr, {},
                                       diagnostics::DiagnosticsClient::noop());
    // The factory keeps its own copy of refusedClient, and summarize, called after the swap, goes
    // to the closed port.
    proto::AccountServices::current().client = [refusedClient] { return refusedClient; };
    const SummaryFailure refused = failureOf(longEnough);
    EXPECT_EQ(refused.kind(), SummaryFailure::Case::transport);
    EXPECT_FALSE(refused.text().isEmpty());
    EXPECT_TRUE(refused.userText().startsWith(QStringLiteral("Нет связи с сервером: ")))
        << refused.userText().toStdString();
    EXPECT_FALSE(service.busy());
}

TEST(SummaryFailureMapping, ClientErrorsMapCaseByCase) {
    using api::APIError;
    const QString timeout =
        QStringLiteral("Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.");
    // Both transport texts that map to tooSlow contain "время", once inside "вовремя" and once in
    // capitals, while "Нет соединения" does not and stays a transport failure with its text kept.
    // Four token errors share badKey; the decoding and response errors pass on their own
    // description.
    const struct {
        APIError error;
        SummaryFailure expected;
    } rows[] = {
        {APIError::httpStatus(401, 0, std::nullopt), SummaryFailure::badKey()},
        {APIError::transport(timeout), SummaryFailure::tooSlow()},
        {APIError::transport(QStringLiteral("ВРЕМЯ вышло")), SummaryFailure::tooSlow()},
        {APIError::transport(QStringLiteral("Нет соединения")),
         SummaryFailure::transport(QStringLiteral("Нет соединения"))},
        {APIError::missingAccessToken(), SummaryFailure::badKey()},
        {APIError::refreshFailed(), SummaryFailure::badKey()},
        {APIError::unauthorized(), SummaryFailure::badKey()},
        {APIError::decoding(QStringLiteral("keyNotFound")),
         SummaryFailure::transport(APIError::decoding(QStringLiteral("keyNotFound")).errorDescription())},
        {APIError::invalidResponse(),
         SummaryFailure::transport(APIError::invalidResponse().errorDescription())},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SummaryService::failure(row.error), row.expected) << row.error.traceText().toStdString();
}

} // namespace
} // namespace sorvel::test
