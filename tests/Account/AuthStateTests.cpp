/*
 * Runs the shared account state against a local identity server double over the network transport,
 * then compares four views of the result: the phase, the token file, the double's request log and
 * the journal. Requests finish asynchronously, so a test starts an operation, waits on busy(), the
 * phase or a request count, and then asserts. A restart of the application is imitated by a second
 * AccountWiring over the same token file, installed in place of the first: it shares the file but
 * has an empty access token store. The account state, its hooks, the limits and the poll's clock
 * are process-wide, so both fixtures reset them before and after a test.
 */
#include "Account/Limits.h"
#include "Account/ServerLimits.h"
#include "AccountTestSupport.h"
#include "Services/BackendJournalMirror.h"
#include "support/ManualClock.h"
#include "SorvelMeetings/MeetingSyncCursorStore.h"
#include "SorvelStorage/UserDefaults.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AppPhase;
using proto::AuthState;

// Fixture for the sign-in, confirmation, deletion and sign-out flows. Notices and admin checks
// raised through the hooks are collected in members, so a test can count them.
class AuthStateTest : public HomeTest {
protected:
    // The reset has to run before setClock, because it puts the monotonic clock back and would
    // undo the manual one.
    void SetUp() override {
        putBackTheAccountState();
        wiring.install();
        proto::ServerLimits::setClock(manual.clock());
        proto::AccountHooks::shared().showNotice = [this](const QString& text) { notices.append(text); };
        proto::AccountHooks::shared().checkAdmin = [this] { ++adminChecks; };
    }
    // The hooks hold lambdas that capture this fixture, so they are emptied here, before gtest
    // destroys it; a later notice would otherwise write into a dead object. The server, wiring and
    // clock are still alive at this point, as the reset requires.
    void TearDown() override {
        putBackTheAccountState();
        proto::AccountHooks::shared() = {};
    }

    // Signs in and waits for the exchange to end, but leaves the phase to the caller: an
    // unverified account or one awaiting deletion also finishes here, with the phase signedOut.
    // The spaces and the tab around the address are deliberate, as one test checks that the
    // request carries it trimmed. The busy flag must be up as soon as state.signIn returns, or the
    // wait below would pass at once.
    void signIn(bool remember = true) {
        AuthState& state = AuthState::shared();
        state.setEmail(QStringLiteral("  anna@example.ru\t"));
        state.setPassword(QStringLiteral("correct-horse"));
        state.signIn(remember, true);
        ASSERT_TRUE(state.busy());
        ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    }

    // Members are initialised in the order they are declared, and the wiring reads both
    // server.baseURL() and tokenFile, so it must stay below them.
    IdentityServerDouble server;
    QString tokenFile = tokenFileUnder(home);
    AccountWiring wiring{server.baseURL(), tokenFile};
    ManualClock manual;
    QStringList notices;
    int adminChecks = 0;
};

// Fault mended: the refresh that ends the session for good also ends the working phase.
TEST_F(AuthStateTest, SignInWorksUntilATerminalRefreshFailureEndsTheSession) {
    AuthState& state = AuthState::shared();
    signIn();
    EXPECT_EQ(state.phase(), AppPhase::working());
    // The password is dropped once the sign-in is through, while the email field keeps exactly
    // what was typed. Trimming applies to the request alone.
    EXPECT_TRUE(state.password().isEmpty());
    EXPECT_EQ(state.email(), QStringLiteral("  anna@example.ru\t"));
    EXPECT_EQ(nlohmann::json::parse(server.requestsTo("/auth/login")[0].body.toStdString())["email"],
              "anna@example.ru");
    EXPECT_TRUE(QFileInfo::exists(tokenFile));
    // Entering work sets off the profile request and the usage poll in the background. The double
    // can count a request before the client has handled its answer, so the wait also needs the
    // limits to be known.
    ASSERT_TRUE(waitUntil([&] {
        return server.countOf("/auth/me") == 1 && server.countOf("/api/limits") == 1 &&
               proto::Limits::shared().known();
    }));
    EXPECT_EQ(adminChecks, 1);
    EXPECT_TRUE(proto::Limits::shared().known());

    // The next poll now gets a 401 for its access token, and the refresh that should mend it is
    // refused with a 401 as well. That second refusal is terminal, unlike the 503 in the offline
    // test.
    server.expireAccessToken();
    server.setRefreshStatus(401);
    api::test::await(proto::ServerLimits::refresh());
    // The poll's completion does not promise that the phase has already changed, so the phase gets
    // a wait of its own.
    ASSERT_TRUE(waitUntil([&] { return state.phase().kind != AppPhase::Case::working; }));
    // Losing the session clears everything that belonged to it: the token file, the access token
    // in memory and the known limits. The phase carries the expiry message, which tells this
    // ending from a plain sign-out.
    EXPECT_EQ(state.phase(), AppPhase::signInFailed(AuthState::sessionExpiredMessage()));
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    EXPECT_FALSE(wiring.accessTokens->currentAccessToken());
    EXPECT_FALSE(proto::Limits::shared().known());
    const QStringList lines = journalLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("состояние · сессия: working")));
    EXPECT_TRUE(lines.contains(QStringLiteral("ОТКАЗ · сессия: вход истёк - обновить его не удалось")));
    // The password literal is the one signIn() types. If it changes there, it must change here
    // too, or this check would look for text that could not appear.
    for (const QString& line : lines)
        EXPECT_FALSE(line.contains(QStringLiteral("correct-horse")) ||
                     line.contains(QStringLiteral("refresh-")) || line.contains(QStringLiteral("access-")))
            << line.toStdString();
}

// The account wired as the application wires it: the network's events mirrored into the journal.
class JournalledAccountTest : public HomeTest {
protected:
    void SetUp() override {
        putBackTheAccountState();
        wiring.install();
        proto::ServerLimits::setClock(manual.clock());
    }
    void TearDown() override {
        proto::AuthState::shared().setPhase(AppPhase::signedOut());
        proto::AccountHooks::shared() = {};
        putBackTheAccountState();
    }

    // The journal's lines about the path, once the mirror's writes have reached the main thread.
    [[nodiscard]] static QStringList linesAbout(const QString& path) {
        // A fixed pause is used because there is no condition to wait for: a test may be checking
        // that no further line arrives.
        spin(std::chrono::milliseconds(100));
        QStringList found;
        // The separator after the path is part of the match, so a longer path that merely begins
        // with the same text is left out.
        for (const QString& line : journalLines())
            if (line.contains(QStringLiteral("сеть: ") + path + QStringLiteral(" - "))) found.append(line);
        return found;
    }

    IdentityServerDouble server;
    // The mirror is passed in as the diagnostics client, so the API clients and the auth service
    // of this wiring all report through it.
    AccountWiring wiring{server.baseURL(), tokenFileUnder(home),
                         proto::Backend::journalMirror(diagnostics::DiagnosticsClient::noop(),
                                                       [](proto::Trace::Kind kind, const QString& text) {
                                                           proto::Trace::write(kind, text);
                                                       })};
    ManualClock manual;
};

// Fault mended: the 401 of an expired access token that a refresh and a second try mend is no
// failure in the journal; one the refresh cannot mend still is.
TEST_F(JournalledAccountTest, TheRoutine401BeforeARenewalIsNoFailureLine) {
    // A failed ASSERT inside a helper returns from that helper alone; the macro stops the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(signInToTheDouble());
    const QString limits = QStringLiteral("/v4/api/limits");
    ASSERT_TRUE(waitUntil([&] { return server.countOf("/api/limits") == 1; }));
    // The poll on entering work has already left lines about this path. Their number is kept so
    // that mid(before) below yields just what the next poll adds.
    const qsizetype before = linesAbout(limits).size();

    server.expireAccessToken();
    api::test::await(proto::ServerLimits::refresh());
    // One request came from entering work, one met the 401, and one repeated the call after the
    // refresh: three in all.
    EXPECT_EQ(server.countOf("/api/limits"), 3);
    QStringList lines = linesAbout(limits).mid(before);
    // The 401 and the repeated call leave one line each, and both are state lines, not failures.
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char(10)).toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("состояние · сеть: ") + limits +
                                    QStringLiteral(" - вход устарел, обновляю и повторяю")))
        << lines[0].toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("состояние · сеть: ") + limits + QStringLiteral(" - ответ")))
        << lines[1].toStdString();

    // The refresh is refused: the session ends, and its refresh says so as a failure.
    server.expireAccessToken();
    server.setRefreshStatus(401);
    api::test::await(proto::ServerLimits::refresh());
    bool refreshFailed = false;
    for (const QString& line : journalLines())
        refreshFailed = refreshFailed || (line.startsWith(QStringLiteral("ОТКАЗ · сеть: ")) && line.contains("/auth/refresh"));
    EXPECT_TRUE(refreshFailed) << journalLines().join('\n').toStdString();
}

// Fault mended: an offline launch comes back online once an exchange succeeds.
TEST_F(AuthStateTest, AnOfflineLaunchComesBackOnline) {
    AuthState& state = AuthState::shared();
    // This sign-in leaves a real refresh token in the file for the relaunch to find.
    signIn();
    state.setPhase(AppPhase::checking());
    // A 503 says nothing about the token itself, so the launch check must neither delete it nor
    // ask for a new sign-in. The account opens offline instead.
    server.setRefreshStatus(503);
    // A launch of its own: the stored token, no access token.
    AccountWiring relaunched(server.baseURL(), tokenFile);
    relaunched.install();
    state.checkSession();
    ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::working(); }));
    EXPECT_FALSE(state.online());
    EXPECT_TRUE(QFileInfo::exists(tokenFile)) << "a failed launch check leaves the token";

    // The poll on entering work tries once more and fails too.
    ASSERT_TRUE(waitUntil([&] {
        // The two exchanges are the launch check's and the poll's. The count can reach 2 while the
        // second is still open, so the wait also needs the coordinator to be idle before the
        // forced status is lifted.
        return server.countOf("/auth/refresh") == 2 && !relaunched.auth.refreshCoordinator()->isRefreshing();
    }));
    server.setRefreshStatus(std::nullopt);
    api::test::await(proto::ServerLimits::refresh());
    // Nobody calls checkSession again: the refresh made on behalf of an ordinary poll is enough to
    // set online. The streamed lambda runs only on failure and lists the requests the double
    // received.
    ASSERT_TRUE(waitUntil([&] { return state.online(); })) << [&] {
        std::string out;
        for (const HttpRequest& request : server.server().requests())
            out += request.target.toStdString() + "\n";
        return out;
    }();
}

// The double did not issue this token, so the launch refresh is refused. The phase becomes
// signedOut with no error message, and the file survives, whereas a refusal during work deletes
// it.
TEST_F(AuthStateTest, ARejectedStoredTokenShowsSignInAndStaysForTheNextLaunch) {
    wiring.refreshTokens->saveRefreshToken(QStringLiteral("stale"));
    AccountWiring relaunched(server.baseURL(), tokenFile);
    relaunched.install();
    AuthState::shared().checkSession();
    ASSERT_TRUE(waitUntil([&] { return AuthState::shared().phase() == AppPhase::signedOut(); }));
    EXPECT_TRUE(QFileInfo::exists(tokenFile));
}

// The unverified account takes the sign-in as far as a verification handle, and the handle
// together with the mailed code then finishes it without asking for the password again.
TEST_F(AuthStateTest, EmailCodeConfirmationOpensTheAccount) {
    auto account = server.account();
    account.verified = false;
    server.setAccount(account);
    AuthState& state = AuthState::shared();
    signIn();
    EXPECT_EQ(state.phase(), AppPhase::signedOut());
    EXPECT_EQ(state.verification(),
              (proto::IdentityVerificationState{QStringLiteral("handle-login"), false}));
    EXPECT_TRUE(state.password().isEmpty());
    EXPECT_TRUE(
        journalLines().contains(QStringLiteral("состояние · аккаунт: вход ждёт подтверждения почты")));

    // With its trailing space this input is six characters long but holds five digits, so the
    // length has to be judged after trimming. It is turned down locally: busy stays false and no
    // request leaves.
    state.setCodeInput(QStringLiteral("12345 "));
    state.confirmCode();
    EXPECT_FALSE(state.busy());
    EXPECT_EQ(server.countOf("/auth/verify-email"), 0);

    // Six digits pass the local check, so this code does reach the double, which refuses it. The
    // input stays in place for correction.
    state.setCodeInput(QStringLiteral("000000"));
    state.confirmCode();
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(state.codeFailure(),
              QStringLiteral(
                  "Код не подошёл или уже был использован. Если код уже приняли, вернись ко входу и войди "
                  "с почтой и паролем."));
    EXPECT_EQ(state.codeInput(), QStringLiteral("000000"));

    // The accepted code is sent without its spaces. The request is read with last() because the
    // refused 000000 is in the log too.
    state.setCodeInput(QStringLiteral(" 123456 "));
    state.confirmCode();
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(state.phase(), AppPhase::working());
    EXPECT_EQ(state.verification(), proto::IdentityVerificationState{});
    EXPECT_EQ(
        nlohmann::json::parse(server.requestsTo("/auth/verify-email").last().body.toStdString())["code"],
        "123456");
    EXPECT_TRUE(notices.contains(QStringLiteral("Почта подтверждена - аккаунт готов")));
    EXPECT_TRUE(journalLines().contains(QStringLiteral("действие · аккаунт: почта подтверждена кодом")));
    QFile file(tokenFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the bare token bytes with nothing around them. It exists because signIn()
    // asked to be remembered, and that choice lasts through the code step.
    EXPECT_EQ(file.readAll(), server.refreshToken().toUtf8());

    // The token is copied before signing out, to be looked up afterwards among the revoked ones.
    // The phase and the file are checked before the wait, since the local part of sign-out is done
    // when the call returns; the server's part goes on under busy().
    const QString stored = server.refreshToken();
    state.signOut();
    EXPECT_EQ(state.phase(), AppPhase::signedOut());
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_TRUE(server.revokedRefreshTokens().contains(stored));
}

// Without the remember choice the refresh token lives in the store object's memory. The same store
// still returns it, but a new store over the same path, as after a restart, finds nothing.
TEST_F(AuthStateTest, SignInWithoutRememberLeavesNoFile) {
    signIn(false);
    EXPECT_EQ(AuthState::shared().phase(), AppPhase::working());
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    EXPECT_EQ(wiring.refreshTokens->loadRefreshToken(), server.refreshToken());
    EXPECT_FALSE(AccountWiring(server.baseURL(), tokenFile).refreshTokens->loadRefreshToken());
}

TEST_F(AuthStateTest, AccountDeletionStaysPendingAcrossARestart) {
    AuthState& state = AuthState::shared();
    signIn();
    const std::optional<QString> failure =
        api::test::await(state.requestDeletion(QStringLiteral("correct-horse")));
    EXPECT_EQ(failure, std::nullopt);
    ASSERT_TRUE(state.deletionNotice());
    // The text is compared in two pieces because the time between them depends on the time zone it
    // is shown in.
    EXPECT_TRUE(state.deletionNotice()->startsWith(QStringLiteral("Аккаунт будет удалён 1 марта 2026, ")));
    EXPECT_TRUE(state.deletionNotice()->endsWith(
        QStringLiteral(". Код для отмены придёт на почту аккаунта. Файлы на этом компьютере не тронуты.")));
    EXPECT_EQ(state.phase(), AppPhase::signedOut());
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_FALSE(QFileInfo::exists(tokenFile));

    // The next launch: new stores over the same folder, nothing stored.
    AccountWiring relaunched(server.baseURL(), tokenFile);
    relaunched.install();
    state.checkSession();
    ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::signedOut(); }));
    // The right password no longer opens the account while deletion is pending. The state stays
    // signedOut and keeps the credentials, because the cancel request needs the email and password
    // along with the code.
    signIn();
    const proto::DeletionPendingState pending{QDateTime(QDate(2026, 3, 1), QTime(6, 5), Qt::UTC), true};
    EXPECT_EQ(state.deletionPending(), pending);
    EXPECT_EQ(state.phase(), AppPhase::signedOut());
    ASSERT_TRUE(state.deletionCredentials());
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("состояние · аккаунт: вход в удаляемый аккаунт - ждём код отмены")));

    state.setDeletionCodeInput(QStringLiteral("999999"));
    state.cancelDeletion();
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    // An exhausted code turns the cancellable flag to false but keeps the purge date, and the
    // input is cleared, unlike a refused email code, which stays.
    EXPECT_EQ(state.deletionPending(), (proto::DeletionPendingState{pending.purgeAfter, false}));
    EXPECT_EQ(state.deletionFailure(), api::AccountDeletionError::codeExhausted().userText());
    EXPECT_TRUE(state.deletionCodeInput().isEmpty());

    // The lowered flag does not block another attempt: this code is still sent, and its success
    // clears the pending state and the credentials and opens the account.
    state.setDeletionCodeInput(QStringLiteral("654321"));
    state.cancelDeletion();
    ASSERT_TRUE(waitUntil([&] { return state.phase() == AppPhase::working(); }));
    EXPECT_TRUE(notices.contains(QStringLiteral("Удаление отменено")));
    EXPECT_EQ(state.deletionPending(), std::nullopt);
    EXPECT_FALSE(state.deletionCredentials());
    EXPECT_TRUE(QFileInfo::exists(tokenFile));
}

TEST_F(AuthStateTest, SignOutWaitsForASignInAndSurvivesAServerFailure) {
    AuthState& state = AuthState::shared();
    state.setEmail(QStringLiteral("anna@example.ru"));
    state.setPassword(QStringLiteral("correct-horse"));
    state.signIn(true, true);
    // Called with no wait in between, so the sign-in is certainly still running. Had sign-out
    // taken effect, the phase below would not be working.
    state.signOut();
    EXPECT_TRUE(state.busy()) << "sign-out does nothing while a sign-in is in flight";
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(state.phase(), AppPhase::working());

    // The account's place in the meetings' change feed goes with it; other defaults stay.
    const auto cursors = meetings::MeetingSyncCursorStore::live([] { return UserDefaults::standard(); });
    cursors.store(QStringLiteral("prod"), QStringLiteral("anna@example.ru"), QStringLiteral("c-41"));
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.other.kept"), true);

    // The server's refusal must not keep anyone signed in: the phase, the email and the feed
    // cursor are checked before its answer is waited for.
    server.setLogoutStatus(500);
    state.signOut();
    EXPECT_EQ(state.phase(), AppPhase::signedOut());
    EXPECT_TRUE(state.email().isEmpty());
    EXPECT_FALSE(cursors.load(QStringLiteral("prod"), QStringLiteral("anna@example.ru")));
    EXPECT_TRUE(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.other.kept")).toBool());
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(server.countOf("/auth/logout"), 1);
    EXPECT_FALSE(QFileInfo::exists(tokenFile));
    EXPECT_FALSE(wiring.accessTokens->currentAccessToken());
    EXPECT_EQ(wiring.refreshTokens->loadRefreshToken(), std::nullopt);
    bool journalled = false;
    // Only the start of the line is compared, as the text of the error follows it.
    for (const QString& line : journalLines())
        journalled |= line.startsWith(QStringLiteral("ОТКАЗ · выход: серверный или локальный отказ — "));
    EXPECT_TRUE(journalled);
}

TEST_F(AuthStateTest, SignInRefusalsNeverReachTheServer) {
    AuthState& state = AuthState::shared();
    state.setEmail(QStringLiteral("anna@example.ru"));
    // Both the consent and the password would fail here, and the consent message is the one shown.
    // The sign-up below gives consent, so the five-character password is then refused against the
    // minimum of eight.
    state.setPassword(QStringLiteral("short"));
    state.signIn(true, false);
    EXPECT_EQ(state.phase(),
              AppPhase::signInFailed(QStringLiteral("Отметь согласие с политикой персональных данных")));
    state.signUp(true, true);
    EXPECT_EQ(state.phase(),
              AppPhase::signInFailed(QStringLiteral("Пароль короче восьми знаков - добавь ещё")));
    EXPECT_FALSE(state.busy());
    // The count is read before the last attempt, which is meant to reach the double: its password
    // passes the local checks and is refused there.
    EXPECT_EQ(server.server().requestCount(), 0);

    state.setPassword(QStringLiteral("wrong-password"));
    state.signIn(true, true);
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_EQ(state.phase(),
              AppPhase::signInFailed(QStringLiteral("Не подошла почта или пароль. Проверь раскладку.")));
}

} // namespace
} // namespace sorvel::test
