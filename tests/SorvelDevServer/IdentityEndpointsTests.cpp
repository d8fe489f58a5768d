/*
 * Checks the time and count limits of the IdentityEndpoints and UsageMeter doubles by calling them
 * directly in the test process. The fixture hands the endpoints a clock that reads its own `now`,
 * so moving that member ages codes, tokens and waits without sleeping. Requests go through `call`,
 * on which the helpers for signing in, checking a session and refreshing are built, and mailed
 * codes gather in a list shared by successive instances. The steps of a test depend on their
 * order, since earlier calls spend attempts, tokens or allowance that later expectations count on.
 */
#include "ServerDoubles/IdentityEndpoints.h"
#include "ServerDoubles/UsageMeter.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using doubles::HttpRequest;
using doubles::HttpResponse;
using doubles::IdentityEndpoints;
using nlohmann::json;

// The identity endpoints on a clock the test moves, with the codes they mail kept.
class IdentityRulesTest : public ::testing::Test {
protected:
    IdentityRulesTest() { identity = make(); }

    // Callable again within a test to stand for a restart: the new instance shares the clock and
    // the code list. Both callbacks capture `this`, so an instance must not outlive the fixture.
    std::unique_ptr<IdentityEndpoints> make() {
        // Only the clock is replaced, so the tests hold the live durations and attempt limits to
        // account.
        IdentityEndpoints::Rules rules = IdentityEndpoints::liveRules();
        rules.now = [this] { return now; };
        auto made = std::make_unique<IdentityEndpoints>(rules);
        made->onMail([this](const IdentityEndpoints::Mail& mail) { codes.append(mail.code); });
        return made;
    }

    // Gives the status and the parsed body, or status 0 with a null body when the endpoints do not
    // answer the path. A null `body` sends none, and a reply that is not JSON becomes a discarded
    // value instead of an exception.
    std::pair<int, json> call(const QByteArray& method, const QByteArray& path, const json& body = nullptr,
                              const doubles::HttpHeaders& headers = {}) {
        HttpRequest request;
        request.method = method;
        request.target = "/v4/api" + path;
        request.version = "HTTP/1.1";
        request.headers = headers;
        if (!body.is_null()) request.body = QByteArray::fromStdString(body.dump());
        const std::optional<HttpResponse> response = identity->answer(path, request);
        if (!response) return {0, json()};
        return {response->status, json::parse(response->wholeBody().toStdString(), nullptr, false)};
    }

    // Puts the account in place directly, skipping sign-up. The status check is an EXPECT because
    // a fatal assertion cannot be used in a function that returns a value.
    json signedIn(const QString& email = QStringLiteral("olga@example.ru")) {
        identity->putAccount(email, QStringLiteral("long-password"), true);
        auto [status, body] =
            call("POST", "/auth/login", {{"email", email.toStdString()}, {"password", "long-password"}});
        EXPECT_EQ(status, 200);
        return body;
    }

    int me(const json& session) {
        return call("GET", "/auth/me", nullptr,
                    {{"Authorization",
                      "Bearer " + QByteArray::fromStdString(session["access_token"].get<std::string>())}})
            .first;
    }

    std::pair<int, json> refresh(const json& session) {
        return call("POST", "/auth/refresh", nullptr,
                    {{"X-Sorvel-Refresh-Token",
                      QByteArray::fromStdString(session["refresh_token"].get<std::string>())}});
    }

    void pass(std::chrono::seconds seconds) { now = now.addSecs(seconds.count()); }

    // Expected dates are worked out from this start, so changing it means changing them too.
    QDateTime now = QDateTime(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
    QStringList codes;
    // Declared last so that it is destroyed first, while the clock and list its callbacks use
    // still exist.
    std::unique_ptr<IdentityEndpoints> identity;
};

TEST_F(IdentityRulesTest, CodesExpireAndRunOut) {
    auto [status, accepted] =
        call("POST", "/auth/register",
             {{"email", "olga@example.ru"}, {"password", "long-password"}, {"accept_privacy", true}});
    ASSERT_EQ(status, 200);
    const std::string handle = accepted["verification_handle"];
    ASSERT_EQ(codes.size(), 1);
    pass(std::chrono::minutes(16));
    EXPECT_EQ(call("POST", "/auth/verify-email",
                   {{"code", codes.last().toStdString()}, {"verification_handle", handle}}),
              (std::pair<int, json>{400, {{"error", {{"code", "invalid_verification"}}}}}));

    // The way on after an expired code is a new one.
    std::tie(status, accepted) = call("POST", "/auth/resend-verification", {{"verification_handle", handle}});
    ASSERT_EQ(status, 200);
    ASSERT_EQ(codes.size(), 2);
    const std::string fresh = accepted["verification_handle"];
    // This refusal also counts as the first wrong attempt on the new handle; the four below bring
    // it to five.
    EXPECT_EQ(call("POST", "/auth/verify-email",
                   {{"code", codes.first().toStdString()}, {"verification_handle", fresh}})
                  .first,
              400)
        << "the earlier code went with its handle";
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_EQ(
            call("POST", "/auth/verify-email", {{"code", "000000"}, {"verification_handle", fresh}}).first,
            400);
    // The code is the right one and the clock has not moved since it was mailed, so only the spent
    // attempts can explain the refusal.
    EXPECT_EQ(call("POST", "/auth/verify-email",
                   {{"code", codes.last().toStdString()}, {"verification_handle", fresh}})
                  .first,
              400)
        << "five wrong codes end the handle";
}

TEST_F(IdentityRulesTest, TokensExpireRotateAndSurviveARestart) {
    const json session = signedIn();
    EXPECT_EQ(me(session), 200);
    pass(std::chrono::minutes(16));
    EXPECT_EQ(me(session), 401) << "the access token lives a quarter of an hour";
    const auto [status, renewed] = refresh(session);
    ASSERT_EQ(status, 200);
    EXPECT_EQ(me(renewed), 200);
    EXPECT_EQ(refresh(session).first, 401) << "a refresh token is good for one exchange";

    // The state must be saved before `identity` is reassigned, which destroys the old instance.
    // Neither the access token nor the password may appear in it as plain text.
    const json state = identity->save();
    EXPECT_EQ(QString::fromStdString(state.dump()).contains(QString::fromStdString(renewed["access_token"])),
              false);
    EXPECT_EQ(QString::fromStdString(state.dump()).contains(QStringLiteral("long-password")), false);
    identity = make();
    identity->restore(state);
    EXPECT_EQ(me(renewed), 200);
    // The capitals show that the address is matched without regard to case, here against a
    // restored account.
    EXPECT_EQ(
        call("POST", "/auth/login", {{"email", "OLGA@example.ru"}, {"password", "long-password"}}).first,
        200);

    const json latest =
        refresh(
            call("POST", "/auth/login", {{"email", "olga@example.ru"}, {"password", "long-password"}}).second)
            .second;
    pass(std::chrono::days(31));
    EXPECT_EQ(refresh(latest).first, 401) << "the refresh token lives thirty days";
}

TEST_F(IdentityRulesTest, WrongPasswordsWaitOutTheirWindow) {
    signedIn();
    const json wrong{{"email", "olga@example.ru"}, {"password", "wrong-password"}};
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(call("POST", "/auth/login", wrong).first, 401);
    pass(std::chrono::minutes(4));
    // Even the right password is refused while the wait lasts. Four of its ten minutes have
    // passed, which leaves the 360 seconds expected below.
    const auto [status, body] =
        call("POST", "/auth/login", {{"email", "olga@example.ru"}, {"password", "long-password"}});
    EXPECT_EQ(status, 429);
    EXPECT_EQ(body["error"]["code"], "rate_limited");
    EXPECT_EQ(body["error"]["retry_after"], 6 * 60);
    // Lands exactly ten minutes after the failures, so the wait must already be over at its last
    // instant.
    pass(std::chrono::minutes(6));
    EXPECT_EQ(
        call("POST", "/auth/login", {{"email", "olga@example.ru"}, {"password", "long-password"}}).first,
        200);
}

TEST_F(IdentityRulesTest, DeletionWaitsThirtyDaysAndItsCodeRunsOut) {
    const json session = signedIn();
    const QByteArray bearer =
        "Bearer " + QByteArray::fromStdString(session["access_token"].get<std::string>());
    EXPECT_EQ(
        call("POST", "/auth/deletion", {{"password", "wrong-password"}}, {{"Authorization", bearer}}).second,
        (json{{"error", {{"code", "invalid_password"}}}}));
    // The wrong password above left the session usable, as the same bearer is accepted here.
    // Thirty days from 4 May 09:00 is 3 June 09:00.
    const auto [status, pending] =
        call("POST", "/auth/deletion", {{"password", "long-password"}}, {{"Authorization", bearer}});
    ASSERT_EQ(status, 200);
    EXPECT_EQ(pending, (json{{"status", "deletion_pending"}, {"purge_after", "2026-06-03T09:00:00Z"}}));
    EXPECT_EQ(me(session), 401) << "the deletion request ends the session";
    EXPECT_EQ(
        call("POST", "/auth/login", {{"email", "olga@example.ru"}, {"password", "long-password"}}).second,
        (json{{"error",
               {{"code", "account_deletion_pending"},
                {"purge_after", "2026-06-03T09:00:00Z"},
                {"code_cancellable", true}}}}));

    const json cancel{{"email", "olga@example.ru"}, {"password", "long-password"}, {"code", "000000"}};
    // Counts from 1 to make four attempts; the fifth, below, is itself answered as exhausted.
    for (int attempt = 1; attempt < 5; ++attempt)
        EXPECT_EQ(call("POST", "/auth/deletion/cancel", cancel).second["error"]["code"],
                  "invalid_deletion_code");
    EXPECT_EQ(call("POST", "/auth/deletion/cancel", cancel).second["error"]["code"],
              "deletion_code_exhausted");
    // The mailed code no longer helps once the attempts are spent.
    json right = cancel;
    right["code"] = codes.last().toStdString();
    EXPECT_EQ(call("POST", "/auth/deletion/cancel", right).second["error"]["code"],
              "deletion_code_exhausted");
}

TEST(UsageMeterTest, WindowsCountTheWorkAndRefuseWhatDoesNotFit) {
    QDateTime now(QDate(2026, 5, 4), QTime(9, 0), Qt::UTC);
    doubles::UsageMeter meter(doubles::UsageMeter::Allowance{10, 15}, [&] { return now; });
    // No reset time exists before the first charge, because that charge opens the window.
    EXPECT_EQ(meter.report("olga@example.ru")["session"],
              (json{{"limit", 10.0}, {"used", 0.0}, {"resets_at", nullptr}}));
    // An empty result means the charge was accepted; a refusal comes back as the response to send.
    EXPECT_FALSE(meter.charge("olga@example.ru", 6));
    now = now.addSecs(3600);
    // 6 + 5 is over the limit of 10. The reset stays at 14:00, five hours after the first charge
    // at 09:00, not after this one.
    const std::optional<HttpResponse> refused = meter.charge("OLGA@example.ru", 5);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 402);
    EXPECT_EQ(json::parse(refused->wholeBody().toStdString()), (json{{"error", "limit_reached"},
                                                                     {"limit_type", "session"},
                                                                     {"limit", 10.0},
                                                                     {"used", 6.0},
                                                                     {"estimate_credits", 5.0},
                                                                     {"resets_at", "2026-05-04T14:00:00Z"}}));
    // The refused 5 was not counted: 6 + 4 reaches exactly 10, which still fits.
    EXPECT_FALSE(meter.charge("olga@example.ru", 4));

    // Now 14:00, the very moment of the reset. The weekly window keeps its 10 until seven days
    // after the first charge.
    now = now.addSecs(4 * 3600);
    const json report = meter.report("olga@example.ru");
    EXPECT_EQ(report["session"]["used"], 0.0) << "the session window starts afresh after five hours";
    EXPECT_EQ(report["weekly"],
              (json{{"limit", 15.0}, {"used", 10.0}, {"resets_at", "2026-05-11T09:00:00Z"}}));
    // The fresh session has room for 6, but the week would reach 16 of 15.
    EXPECT_EQ(json::parse(meter.charge("olga@example.ru", 6)->wholeBody().toStdString())["limit_type"],
              "weekly");

    doubles::UsageMeter restored(doubles::UsageMeter::Allowance{10, 15}, [&] { return now; });
    restored.restore(meter.save());
    // `report` was taken before the weekly refusal, so equality also shows that the refusal
    // changed no totals.
    EXPECT_EQ(restored.report("olga@example.ru"), report);
}

} // namespace
} // namespace sorvel::test
