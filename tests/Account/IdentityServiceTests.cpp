/*
 * Drives the account client over real HTTP against IdentityServerDouble and checks both ends: the
 * requests the server recorded, and the tokens, file and events left on the client side. The
 * fixture wires one server, one token file and one event recorder together for each test. A
 * typical test signs in, makes the server forget the access token, sets how the refresh exchange
 * will answer, and sends a probe that has to go through that exchange. The last two tests need no
 * server and exercise the invalidation center and the refresh coordinator directly.
 */
#include "AccountTestSupport.h"
#include "SorvelAPI/APIError.h"
#include "SorvelAPI/AuthDiagnostics.h"
#include "SorvelAPI/AuthFlowError.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>
#include <sys/stat.h>

namespace sorvel::test {
namespace {

using api::APIError;
using api::test::apiFailure;
using api::test::await;
using api::test::capture;
using api::test::Outcome;

// A file that cannot be opened reads as empty, just like an empty one, so the tests that expect
// the file to be gone ask QFileInfo::exists() instead.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// lstat() reports on a symbolic link itself, not on its target. The mask drops the file type bits:
// a regular file's 0100600 becomes 0600. If the call fails, the zeroed struct gives 0, which
// matches none of the expected modes.
mode_t modeOf(const QString& path) {
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status.st_mode & 07777;
}

class IdentityServiceTest : public HomeTest {
protected:
    // Members are built in this order and destroyed in reverse: wiring takes the server's URL, the
    // file path and the recorder's client, so it has to stay below all three. The server is new
    // for each test, so token serials start again at 1.
    IdentityServerDouble server;
    api::test::RecordingDiagnostics events;
    QString tokenFile = tokenFileUnder(home);
    AccountWiring wiring{server.baseURL(), tokenFile, events.client()};

    // Nothing the client or the service logs may carry a secret.
    void expectNoSecretsLogged(const QStringList& secrets) {
        // Category, message, metadata keys and metadata values are searched as one string. A
        // failure names only the category, which keeps the secret out of the test output. The
        // secrets passed in must not be empty, because contains() finds an empty string in any
        // text.
        for (const api::test::RecordedEvent& event : events.events()) {
            QString all = event.category + event.message;
            for (auto it = event.metadata.cbegin(); it != event.metadata.cend(); ++it)
                all += it.key() + it.value();
            for (const QString& secret : secrets)
                EXPECT_FALSE(all.contains(secret)) << event.category.toStdString();
        }
    }
};

// Follows one session from sign-in through a shared refresh to sign-out. The sign-in gets the pair
// with serial 1; ten probes are then refused together, and a single exchange must bring serial 2
// for all of them.
TEST_F(IdentityServiceTest, ConcurrentUnauthorizedRequestsShareOneRefreshAndSignOutRemovesTheFile) {
    const api::AuthSession session =
        await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    // Copied now because the refresh below replaces it on the server, and the exchange must be
    // shown to have sent this older value.
    const QString firstRefresh = server.refreshToken();
    EXPECT_EQ(session.accessToken, server.accessToken());
    EXPECT_EQ(fileBytes(tokenFile), firstRefresh.toUtf8());
    EXPECT_EQ(modeOf(tokenFile), 0600u);
    EXPECT_EQ(modeOf(QFileInfo(tokenFile).absolutePath()), 0700u);
    const auto login = server.requestsTo("/auth/login");
    ASSERT_EQ(login.size(), 1);
    EXPECT_EQ(nlohmann::json::parse(login[0].body.toStdString()),
              (nlohmann::json{{"email", "anna@example.ru"}, {"password", "correct-horse"}}));

    server.expireAccessToken();
    // Keeps the exchange open for 400 ms so that the other refused probes can join it. With an
    // instant answer, the test could pass or fail on timing alone.
    server.setRefreshDelay(std::chrono::milliseconds(400));
    std::vector<std::shared_ptr<Outcome<api::EmptyResponse>>> calls;
    for (int i = 0; i < 10; ++i) {
        calls.push_back(std::make_shared<Outcome<api::EmptyResponse>>());
        // capture() starts a call without waiting for its result, unlike await(), so all ten are
        // under way together.
        capture(wiring.client.send(probe()), calls.back());
    }
    ASSERT_TRUE(
        waitUntil([&] { return std::all_of(calls.begin(), calls.end(), [](auto& c) { return c->done; }); },
                  std::chrono::seconds(20)));
    for (const auto& call : calls) {
        try {
            // Rethrowing gives access to the error's trace text for the report. An exception of
            // another type leaves the loop and fails the test by itself.
            if (call->error) std::rethrow_exception(call->error);
        } catch (const SorvelError& error) {
            ADD_FAILURE() << error.traceText().toStdString();
        }
    }

    const auto refreshes = server.requestsTo("/auth/refresh");
    // One request for ten refused calls is the point of the test. It carries the refresh token in
    // its own header, with an empty body and no access token, since the one the client holds has
    // just been refused.
    ASSERT_EQ(refreshes.size(), 1);
    EXPECT_EQ(refreshes[0].header("X-Sorvel-Refresh-Token"), firstRefresh.toUtf8());
    EXPECT_TRUE(refreshes[0].body.isEmpty());
    EXPECT_FALSE(refreshes[0].header("Authorization"));
    const QByteArray renewed = "Bearer " + server.accessToken().toUtf8();
    // The log also holds the first attempts with the old token; only probes with the renewed one
    // are counted, so 10 means that each call was repeated exactly once.
    int retried = 0;
    for (const HttpRequest& request : server.requestsTo("/api/probe"))
        retried += request.header("Authorization") == renewed;
    EXPECT_EQ(retried, 10);
    EXPECT_EQ(fileBytes(tokenFile), server.refreshToken().toUtf8());
    EXPECT_EQ(modeOf(tokenFile), 0600u);

    const QString lastRefresh = server.refreshToken();
    const QString lastAccess = server.accessToken();
    await(wiring.auth.logout());
    const auto logout = server.requestsTo("/auth/logout");
    ASSERT_EQ(logout.size(), 1);
    EXPECT_EQ(logout[0].header("X-Sorvel-Refresh-Token"), lastRefresh.toUtf8());
    // Sign-out sends both tokens of the renewed pair, then leaves neither the file nor an access
    // token in memory.
    EXPECT_EQ(logout[0].header("Authorization"), "Bearer " + lastAccess.toUtf8());
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    EXPECT_FALSE(wiring.accessTokens->currentAccessToken());
    EXPECT_EQ(wiring.refreshTokens->loadRefreshToken(), std::nullopt);

    QStringList categories = events.categories();
    // The nine calls that joined the exchange must not log a start or a success of their own.
    EXPECT_EQ(categories.count(QStringLiteral("auth.refresh.started")), 1);
    EXPECT_EQ(categories.count(QStringLiteral("auth.refresh.succeeded")), 1);
    // Covers both generations of tokens, serial 1 from the sign-in and serial 2 from the refresh,
    // as well as the password.
    expectNoSecretsLogged(
        {firstRefresh, lastRefresh, lastAccess, session.accessToken, QStringLiteral("correct-horse")});
}

// A 401 from the exchange means the refresh token is refused for good: both stores are emptied and
// listeners hear of it once. Compare the 503 in TransientRefreshFailureKeepsTheTokens, where
// everything is kept.
TEST_F(IdentityServiceTest, TerminalRefreshFailureClearsBothStoresAndTellsListeners) {
    await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    int invalidations = 0;
    const auto subscription = wiring.center->listen([&](const api::AuthSessionInvalidation& value) {
        EXPECT_EQ(value.reason, api::AuthSessionInvalidation::Reason::refreshFailed);
        ++invalidations;
    });
    server.expireAccessToken();
    server.setRefreshStatus(401);
    const auto failure = apiFailure(wiring.client.send(probe()));
    ASSERT_TRUE(failure);
    // The caller sees refreshFailed rather than the 401 that its own request received first.
    EXPECT_EQ(failure->kind(), APIError::Case::refreshFailed);
    EXPECT_EQ(invalidations, 1);
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    EXPECT_FALSE(wiring.accessTokens->currentAccessToken());
    EXPECT_TRUE(events.categories().contains(QStringLiteral("auth.session.invalidated")));

    // With both tokens gone the next call fails at once, without sending a refresh.
    const int refreshes = server.countOf("/auth/refresh");
    const auto again = apiFailure(wiring.client.send(probe()));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), APIError::Case::refreshFailed);
    EXPECT_EQ(server.countOf("/auth/refresh"), refreshes);
}

// A sign-in while a refresh exchange is on the wire: whatever that exchange's answer, the session
// the sign-in stored is kept, the request that asked goes through with its token, and nobody is
// told the session ended.
TEST_F(IdentityServiceTest, ASignInDuringARefreshKeepsItsSessionWhateverTheExchangeAnswers) {
    struct Case {
        const char* name;
        std::optional<int> refreshStatus;
    };
    int invalidations = 0;
    const auto subscription =
        wiring.center->listen([&](const api::AuthSessionInvalidation&) { ++invalidations; });
    // In the first case the sign-in gets serial 1, the exchange takes 2 while its reply is held
    // back, and the second sign-in takes 3; the late reply with 2 must not overwrite 3. In the
    // second case a late 401 must not clear the newer session.
    for (const Case& test : {Case{"the exchange renews the token the sign-in replaced", std::nullopt},
                             Case{"the exchange is refused", 401}}) {
        SCOPED_TRACE(test.name);
        await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        server.expireAccessToken();
        server.setRefreshStatus(test.refreshStatus);
        server.setRefreshDelay(std::chrono::milliseconds(800));
        // The server's log runs on through both cases, so a new exchange shows only as a rise over
        // this count.
        const int exchanges = server.countOf("/auth/refresh");
        const auto call = std::make_shared<Outcome<api::EmptyResponse>>();
        capture(wiring.client.send(probe()), call);
        // Waits until the exchange has reached the server. Signing in sooner could replace the
        // tokens before any refresh began, and the overlap would go untested. The 800 ms delay has
        // to outlast the second sign-in.
        ASSERT_TRUE(waitUntil([&] { return server.countOf("/auth/refresh") > exchanges; },
                              std::chrono::seconds(10)));
        await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        ASSERT_TRUE(waitUntil([&] { return call->done; }, std::chrono::seconds(20)));
        EXPECT_FALSE(call->error);
        EXPECT_EQ(wiring.refreshTokens->loadRefreshToken(), server.refreshToken());
        EXPECT_EQ(wiring.accessTokens->currentAccessToken(), server.accessToken());
        const QList<HttpRequest> probes = server.requestsTo("/api/probe");
        ASSERT_FALSE(probes.isEmpty());
        // The last probe is the repeat, and it must carry the sign-in's token, not the one from
        // the overtaken exchange.
        EXPECT_EQ(probes.last().header("Authorization"), "Bearer " + server.accessToken().toUtf8());
        EXPECT_EQ(invalidations, 0);
        server.setRefreshDelay(std::chrono::milliseconds(0));
        server.setRefreshStatus(std::nullopt);
    }
}

// A 503 says nothing about the refresh token itself, so the file and the access token in memory
// both stay, even though the server no longer accepts that access token. A later attempt can then
// still succeed.
TEST_F(IdentityServiceTest, TransientRefreshFailureKeepsTheTokens) {
    await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    const QString stored = server.refreshToken();
    server.expireAccessToken();
    server.setRefreshStatus(503);
    const auto failure = apiFailure(wiring.client.send(probe()));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), APIError::Case::refreshFailed);
    EXPECT_EQ(fileBytes(tokenFile), stored.toUtf8());
    EXPECT_TRUE(wiring.accessTokens->currentAccessToken());
    // refresh() itself reports the exchange's own failure.
    const auto direct = apiFailure(wiring.auth.refresh());
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->kind(), APIError::Case::httpStatus);
    EXPECT_EQ(direct->statusCode(), 503);
}

// After an offline launch no access token is held; the stored refresh token must still be revoked.
TEST_F(IdentityServiceTest, SignOutWithoutAccessTokenStillRevokesTheRefreshToken) {
    // Writing straight to the store, with no sign-in, leaves the client with a refresh token and
    // no access token. The server never issued this value, but its logout records whatever token
    // it is given.
    wiring.refreshTokens->saveRefreshToken(QStringLiteral("stored-refresh"));
    await(wiring.auth.logout());
    const auto logout = server.requestsTo("/auth/logout");
    ASSERT_EQ(logout.size(), 1);
    EXPECT_EQ(logout[0].header("X-Sorvel-Refresh-Token"), QByteArray("stored-refresh"));
    EXPECT_FALSE(logout[0].header("Authorization"));
    EXPECT_TRUE(server.revokedRefreshTokens().contains(QStringLiteral("stored-refresh")));
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
}

TEST_F(IdentityServiceTest, SignOutWithNoStoredTokenSendsNothing) {
    await(wiring.auth.logout());
    EXPECT_EQ(server.countOf("/auth/logout"), 0);
}

// Two refusals of the same sign-in: a 403 whose error code becomes an AuthFlowError with the
// verification handle, and a plain 401 that stays an APIError. Neither may leave a token file
// behind.
TEST_F(IdentityServiceTest, LoginFailuresTranslateTheEnvelope) {
    auto account = server.account();
    account.verified = false;
    server.setAccount(account);
    try {
        await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
        FAIL() << "login succeeded";
    } catch (const api::AuthFlowError& error) {
        EXPECT_EQ(error, api::AuthFlowError::emailVerificationRequired(QStringLiteral("handle-login")));
    }
    // The account is still unverified here, yet the wrong password decides the answer, because the
    // server checks the credentials first.
    const auto wrong =
        apiFailure(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("nope")));
    ASSERT_TRUE(wrong);
    EXPECT_EQ(wrong->kind(), APIError::Case::unauthorized);
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
}

TEST_F(IdentityServiceTest, RegistrationCodeAndDeletionSpeakTheWireRecords) {
    const api::RegistrationAcceptance accepted = await(
        wiring.auth.registerAccount(QStringLiteral("new@example.ru"), QStringLiteral("long-password"), true));
    EXPECT_EQ(accepted.verificationHandle, QStringLiteral("handle-register"));
    // Bodies are compared as parsed JSON, so key order and spacing do not matter, while an extra
    // or missing field fails the test.
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo("/auth/register")[0].body.toStdString()),
              (nlohmann::json{
                  {"email", "new@example.ru"}, {"password", "long-password"}, {"accept_privacy", true}}));

    await(wiring.auth.verifyEmail(QStringLiteral("handle-register"), QStringLiteral("123456")));
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo("/auth/verify-email")[0].body.toStdString()),
              (nlohmann::json{{"code", "123456"}, {"verification_handle", "handle-register"}}));
    // Confirming the code signs the user in: the pair it returns is stored just as after a login.
    EXPECT_EQ(fileBytes(tokenFile), server.refreshToken().toUtf8());

    const QDateTime purge =
        await(wiring.auth.requestAccountDeletion(QStringLiteral("long-password"), wiring.client));
    EXPECT_EQ(purge, QDateTime(QDate(2026, 3, 1), QTime(6, 5), Qt::UTC));
    const auto deletion = server.requestsTo("/auth/deletion");
    ASSERT_FALSE(deletion.isEmpty());
    EXPECT_EQ(nlohmann::json::parse(deletion.last().body.toStdString()),
              (nlohmann::json{{"password", "long-password"}}));
    EXPECT_TRUE(deletion.last().header("Authorization"));

    // "000000" is neither the cancel code nor the exhausted one, so the server answers
    // "invalid_deletion_code", which has to arrive as invalidCode().
    try {
        await(wiring.auth.cancelAccountDeletion(QStringLiteral("new@example.ru"),
                                                QStringLiteral("long-password"), QStringLiteral("000000")));
        FAIL() << "cancellation succeeded";
    } catch (const api::AccountDeletionError& error) {
        EXPECT_EQ(error, api::AccountDeletionError::invalidCode());
    }
    await(wiring.auth.cancelAccountDeletion(QStringLiteral("new@example.ru"), QStringLiteral("long-password"),
                                            QStringLiteral("654321")));
    // last() picks the accepted attempt, as the refused one is in the same log. Email and password
    // travel in the body because this endpoint asks for no access token.
    EXPECT_EQ(
        nlohmann::json::parse(server.requestsTo("/auth/deletion/cancel").last().body.toStdString()),
        (nlohmann::json{{"email", "new@example.ru"}, {"password", "long-password"}, {"code", "654321"}}));
}

TEST(AuthSessionInvalidationCenterTest, EndedListenersHearNothingMore) {
    const auto center = api::AuthSessionInvalidationCenter::make();
    int first = 0;
    int second = 0;
    // Nobody listens yet, and this notice must not be replayed to those who join later. The first
    // listener therefore hears only the second notice (1), and the other hears the second and
    // third (2).
    center->notify({});
    auto one = center->listen([&](const api::AuthSessionInvalidation&) { ++first; });
    auto two = center->listen([&](const api::AuthSessionInvalidation&) { ++second; });
    center->notify({});
    one.cancel();
    center->notify({});
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    EXPECT_EQ(center->listenerCount(), 1);
    EXPECT_EQ(api::AuthSessionInvalidation::reasonFromRawValue(QStringLiteral("refreshFailed")),
              api::AuthSessionInvalidation::Reason::refreshFailed);
    EXPECT_EQ(api::AuthSessionInvalidation::reasonFromRawValue(QStringLiteral("other")), std::nullopt);
    EXPECT_EQ(api::AuthDiagnostics::elapsedMilliseconds(QDateTime::fromMSecsSinceEpoch(0),
                                                        QDateTime::fromMSecsSinceEpoch(1999)),
              QStringLiteral("1999"));
    // An end before the start, here by 5 ms, is reported as "0" and not as a negative time.
    EXPECT_EQ(api::AuthDiagnostics::elapsedMilliseconds(QDateTime::fromMSecsSinceEpoch(5),
                                                        QDateTime::fromMSecsSinceEpoch(0)),
              QStringLiteral("0"));
    // An HTTP failure keeps its status in the code, while an exception of an unrelated type
    // becomes "unexpected".
    EXPECT_EQ(api::AuthDiagnostics::authErrorCode(std::make_exception_ptr(APIError::httpStatus(502, 0, {}))),
              QStringLiteral("http_502"));
    EXPECT_EQ(api::AuthDiagnostics::authErrorCode(std::make_exception_ptr(std::runtime_error("x"))),
              QStringLiteral("unexpected"));
}

// Callers that overlap share one run and its failure, but the failure is not kept: the next call
// after it starts a new run.
TEST(AuthRefreshCoordinatorTest, AFailedFlightIsNotReplayedToLaterCallers) {
    const auto coordinator = api::AuthRefreshCoordinator::make();
    int runs = 0;
    // The coroutine reads its captures through the lambda object, which must therefore outlive it;
    // as a named local, it lasts until the test returns.
    auto failing = [&]() -> QCoro::Task<api::AuthSession> {
        ++runs;
        // The pause keeps the first run open while the second caller arrives. Without a suspension
        // it could throw before that call, and there would be nothing to join.
        auto pause = QCoro::sleepFor(std::chrono::milliseconds(20));
        co_await pause;
        throw APIError::transport(QStringLiteral("нет сети"));
    };
    auto first = std::make_shared<Outcome<api::AuthSession>>();
    auto second = std::make_shared<Outcome<api::AuthSession>>();
    capture(coordinator->refresh(failing), first);
    capture(coordinator->refresh(failing), second);
    ASSERT_TRUE(waitUntil([&] { return first->done && second->done; }));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(first->error && second->error);
    EXPECT_FALSE(coordinator->isRefreshing());
    // This lambda is a temporary, which is enough because await() finishes within the same full
    // expression.
    const api::AuthSession session = await(coordinator->refresh([&]() -> QCoro::Task<api::AuthSession> {
        ++runs;
        co_return api::AuthSession{QStringLiteral("a"), {QStringLiteral("r")}};
    }));
    // The second run shows that the earlier failure was dropped and the new task was really
    // called.
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(session.accessToken, QStringLiteral("a"));
}

} // namespace
} // namespace sorvel::test
