// The rules of share links as tables, and their two requests on the wire through the real client
// against a loopback server.
#include "../SorvelAPI/APITestSupport.h"
#include "Share/ShareLinks.h"
#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/InMemoryAccessTokenStore.h"
#include "SorvelAPI/NetworkAPITransport.h"
#include "support/LoopbackHttpServer.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

using nlohmann::json;

Turn turn(const QString& name, const QString& time, const QString& text) {
    Turn line;
    line.voice.name = name;
    line.time = time;
    line.text = text;
    return line;
}

const QList<Turn> lines{turn("Анна", "00:00", "Привет"), turn("Борис", "00:04", "Здравствуй"),
                        turn("Анна", "00:09", "Начнём"), turn("Вера", "00:15", "Да")};

SorvelLink::Digest digest() {
    SorvelLink::Digest summary;
    summary.text = QStringLiteral("Итоги");
    summary.points = {QStringLiteral("Пункт")};
    summary.decisions = {QStringLiteral("Решение")};
    summary.tasks = {QStringLiteral("Задача")};
    return summary;
}

std::vector<std::string> speakers(const json& body) {
    std::vector<std::string> out;
    for (const json& line : body["transcript"])
        out.push_back(line["speaker"].get<std::string>());
    return out;
}

TEST(ShareLinks, TheBodyCarriesWhatTheChoicesSend) {
    struct Case {
        const char* name;
        ShareLinks::Choices choices;
        std::optional<SorvelLink::Digest> summary;
        std::vector<std::string> speakers;
        bool summaryFilled;
    };
    using C = ShareLinks::Choices;
    const std::vector<Case> cases{
        {"summary only", C{ShareContent::summary, ShareNames::masked}, digest(), {}, true},
        {"summary, none stored", C{ShareContent::summary}, std::nullopt, {}, false},
        {"transcript as recorded", C{ShareContent::transcript, ShareNames::asIs}, digest(),
         {"Анна", "Борис", "Анна", "Вера"}, false},
        {"both, masked", C{ShareContent::both, ShareNames::masked}, digest(),
         {"Собеседник 1", "Собеседник 2", "Собеседник 1", "Собеседник 3"}, true},
        {"both, hidden", C{ShareContent::both, ShareNames::hidden}, digest(), {"", "", "", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const json body = ShareLinks::body(QStringLiteral("Встреча"), lines, c.summary, c.choices);
        EXPECT_EQ(body["title"], "Встреча");
        EXPECT_EQ(speakers(body), c.speakers);
        EXPECT_EQ(body["summary"], c.summaryFilled ? "Итоги" : "");
        EXPECT_EQ(body["key_points"], c.summaryFilled ? json::array({"Пункт"}) : json::array());
        EXPECT_EQ(body["decisions"], c.summaryFilled ? json::array({"Решение"}) : json::array());
        EXPECT_EQ(body["actions"], c.summaryFilled ? json::array({"Задача"}) : json::array());
        EXPECT_FALSE(body.contains("password"));
        EXPECT_FALSE(body.contains("days"));
        if (!c.speakers.empty()) {
            EXPECT_EQ(body["transcript"][1]["time"], "00:04");
            EXPECT_EQ(body["transcript"][1]["text"], "Здравствуй");
        }
    }
}

TEST(ShareLinks, CodeAndLifetimeAreSentOnlyWhenChosen) {
    const struct {
        bool withPassword;
        ShareLife life;
        std::optional<int> days;
    } cases[] = {{false, ShareLife::forever_, {}}, {true, ShareLife::week, 7}, {false, ShareLife::month, 30}};
    for (const auto& c : cases) {
        ShareLinks::Choices choices;
        choices.withPassword = c.withPassword;
        choices.password = QStringLiteral("0042");
        choices.life = c.life;
        const json body = ShareLinks::body(QStringLiteral("Т"), {}, std::nullopt, choices);
        EXPECT_EQ(body.contains("password"), c.withPassword);
        if (c.withPassword) EXPECT_EQ(body["password"], "0042");
        EXPECT_EQ(body.contains("days"), c.days.has_value());
        if (c.days) EXPECT_EQ(body["days"], *c.days);
    }
}

TEST(ShareLinks, MaskingNumbersByNameNotByVoice) {
    EXPECT_EQ(ShareLinks::maskedSpeakers({"A", "B", "A", "C"}),
              (QStringList{"Собеседник 1", "Собеседник 2", "Собеседник 1", "Собеседник 3"}));
    // Two voices of one name share a label however their ids differ.
    Turn first = turn("Анна", "00:00", "1");
    first.voice.id = 3;
    Turn second = turn("Анна", "00:01", "2");
    second.voice.id = 5;
    ShareLinks::Choices choices{ShareContent::transcript, ShareNames::masked};
    EXPECT_EQ(speakers(ShareLinks::body({}, {first, second}, std::nullopt, choices)),
              (std::vector<std::string>{"Собеседник 1", "Собеседник 1"}));
}

TEST(ShareLinks, OnlyPlainSlugsAreKept) {
    for (const char* good : {"abc", "A-b_9", "x"})
        EXPECT_TRUE(ShareLinks::isStorableSlug(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "../admin", "a/b", "a?b", "a#b", "..", "a b", "слаг", "a\nb"})
        EXPECT_FALSE(ShareLinks::isStorableSlug(QString::fromUtf8(bad))) << bad;
    EXPECT_TRUE(ShareLinks::isStorableSlug(QString(128, QLatin1Char('a'))));
    EXPECT_FALSE(ShareLinks::isStorableSlug(QString(129, QLatin1Char('a'))));
    EXPECT_THROW(ShareLinks::revokeEndpoint(QStringLiteral("../admin")), api::APIError);
}

TEST(ShareLinks, ThePageSiteIsTheSettingOrTheServersOrigin) {
    const QUrl base(QStringLiteral("https://api.example.ru/v4/api"));
    const QUrl local(QStringLiteral("http://127.0.0.1:8123/v4/api"));
    EXPECT_EQ(ShareLinks::site({}, base), "https://api.example.ru");
    EXPECT_EQ(ShareLinks::site({}, local), "http://127.0.0.1:8123");
    EXPECT_EQ(ShareLinks::site({{"SorvelShareSiteURL", "https://sorvel.example/"}}, base), "https://sorvel.example");
    // Not an address with a host, or one carrying credentials: the origin.
    EXPECT_EQ(ShareLinks::site({{"SorvelShareSiteURL", "nonsense"}}, base), "https://api.example.ru");
    EXPECT_EQ(ShareLinks::site({{"SorvelShareSiteURL", "https://u:p@evil.example"}}, base), "https://api.example.ru");
    EXPECT_EQ(ShareLinks::publicLink(QStringLiteral("https://sorvel.example"), QStringLiteral("abc")),
              "https://sorvel.example/s/abc");
}

TEST(ShareLinks, CodesAreAlwaysFourDigits) {
    const QRegularExpression form(QStringLiteral("^\\d{4}$"));
    for (int i = 0; i < 200; ++i)
        EXPECT_TRUE(form.match(ShareLinks::drawCode()).hasMatch());
}

TEST(ShareLinks, CreateAndRevokeOnTheWire) {
    test::LoopbackHttpServer server;
    server.enqueue(doubles::HttpResponse::json(R"({"slug":"ab_1","url":"https://x/s/ab_1","more":1})", 201));
    server.enqueue(doubles::HttpResponse::empty(204));
    server.enqueue(doubles::HttpResponse::json(R"({"slug":"ab_1"})", 201));
    auto tokens = std::make_shared<api::InMemoryAccessTokenStore>();
    api::test::await(tokens->setAccessToken(QStringLiteral("tok")));
    const api::APIClient client({server.url(QStringLiteral("/v4/api"))}, std::make_shared<api::NetworkAPITransport>(),
                                tokens, nullptr, {}, diagnostics::DiagnosticsClient::noop());

    const QByteArray body = R"({"title":"Т"})";
    const auto create = ShareLinks::createEndpoint(body);
    EXPECT_EQ(create.timeoutInterval, 30);
    const WireMade made = api::test::await(client.send(create));
    EXPECT_EQ(made.slug, "ab_1");
    EXPECT_EQ(made.url, "https://x/s/ab_1");

    const auto revoke = ShareLinks::revokeEndpoint(QStringLiteral("ab_1"));
    EXPECT_EQ(revoke.timeoutInterval, std::nullopt);
    api::test::await(client.send(revoke));

    // A reply without "url" is a decoding failure.
    const auto failed = api::test::apiFailure(client.send(ShareLinks::createEndpoint(body)));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind(), api::APIError::Case::decoding);

    const QList<doubles::HttpRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/v4/api/shares");
    EXPECT_EQ(requests[0].header("Content-Type"), "application/json");
    EXPECT_EQ(requests[0].header("Authorization"), "Bearer tok");
    EXPECT_EQ(requests[0].body, body);
    EXPECT_EQ(requests[1].method, "DELETE");
    EXPECT_EQ(requests[1].target, "/v4/api/shares/ab_1");
    EXPECT_TRUE(requests[1].body.isEmpty());
    EXPECT_FALSE(requests[1].header("Content-Type"));
}

} // namespace
} // namespace sorvel::proto
