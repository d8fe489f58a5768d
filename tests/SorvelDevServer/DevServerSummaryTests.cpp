// The summariser and the meetings family of the real server binary, through the application's
// own summary service and meetings client.
#include "Account/Limits.h"
#include "DevServerTest.h"
#include "SorvelMeetings/APIClientMeetingBackend.h"
#include "SorvelMeetings/MeetingBackendClient.h"
#include "SorvelProto/Summary/SummaryService.h"
#include "support/RunTask.h"

#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using meetings::MeetingImportSummaryActionItem;
using proto::AppPhase;
using proto::AuthState;

// The application's plain text of a record: "[time] speaker: words" a line.
const QString transcript = QStringLiteral("[00:00] Анна: Добрый день.\n"
                                          "[00:02] Анна: Сегодня разбираем выпуск новой версии приложения. "
                                          "Сборка почти готова, осталось два бага.\n"
                                          "[00:15] Борис: Тесты на Linux проходят без ошибок.\n"
                                          "[00:30] Анна: Договорились выпустить версию в пятницу.\n"
                                          "[00:41] Борис: Я сделаю заметки к выпуску до пятницы.\n"
                                          "[00:50] Анна: Надо предупредить поддержку о новых настройках.\n");

// Tests start signed out and call signUpAndIn themselves when they need an account.
class DevServerSummaryTest : public DevServerTest {
protected:
    void SetUp() override {
        DevServerTest::SetUp();
        wiring.emplace(server.baseURL(), tokenFileUnder(home));
    }

    // An account made through the sign-up steps, then signed in through the account state.
    void signUpAndIn() {
        const QString email = QStringLiteral("olga@example.ru");
        const QString password = QStringLiteral("long-enough-2");
        const auto accepted = api::test::await(wiring->auth.registerAccount(email, password, true));
        api::test::await(wiring->auth.verifyEmail(accepted.verificationHandle,
                                                  server.waitForCode(email, QStringLiteral("sign-up"))));
        // Installed before the shared account state signs in, so that the sign-in goes to this
        // test's server with its token file.
        wiring->install();
        AuthState& state = AuthState::shared();
        state.setEmail(email);
        state.setPassword(password);
        state.signIn(true, true);
        // signIn returns before the sign-in is done, so both the busy flag and the phase are
        // polled. A failed ASSERT only leaves this helper, which is why callers wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(waitUntil([&] { return !state.busy() && state.phase() == AppPhase::working(); }))
            << server.console().toStdString();
    }

    // Made once the server has its port.
    std::optional<AccountWiring> wiring;
};

// One request: the digest and its sections come from the words sent, and the session window the
// usage report gives counts the summary.
TEST_F(DevServerSummaryTest, TheSummaryIsMadeOfTheTranscriptAndTheUsageWindowCountsIt) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn());
    proto::Limits& limits = proto::Limits::shared();
    // The limits arrive in the background; server() is dereferenced only after they are known.
    ASSERT_TRUE(waitUntil([&] { return limits.known(); }));
    // The zero baseline lets the shares checked at the end be put down to this one summary.
    EXPECT_EQ(limits.server()->sessionUsedShare, 0);

    proto::SummaryService service;
    const proto::SummaryResult result = runTask(service.summarize(transcript, QStringLiteral("Созвон"), {}));
    // The digest joins the first two sentences after the greeting, both from the 00:02 line, with
    // the decision from 00:30.
    EXPECT_EQ(result.summary,
              QStringLiteral("Сегодня разбираем выпуск новой версии приложения. Сборка почти "
                             "готова, осталось два бага. Договорились выпустить версию в пятницу."))
        << "a greeting is no opening";
    // The title is the decision without its full stop, not the "Созвон" passed in.
    EXPECT_EQ(result.title, QStringLiteral("Договорились выпустить версию в пятницу"));
    // Key points are the first three sentences after the greeting, in spoken order; the 00:02 line
    // alone gives two of them.
    EXPECT_EQ(result.keyPoints,
              (QStringList{QStringLiteral("Сегодня разбираем выпуск новой версии приложения."),
                           QStringLiteral("Сборка почти готова, осталось два бага."),
                           QStringLiteral("Тесты на Linux проходят без ошибок.")}));
    EXPECT_EQ(result.decisions, QStringList{QStringLiteral("Договорились выпустить версию в пятницу.")});
    // The first task takes its owner from the speaker, since Борис says "Я сделаю", and its due
    // date from the words "до пятницы". The second sentence names neither a person nor a date, so
    // those fields keep their defaults.
    const std::vector<MeetingImportSummaryActionItem> tasks{
        {QStringLiteral("Я сделаю заметки к выпуску до пятницы."), QStringLiteral("Борис"),
         QStringLiteral("до пятницы")},
        {QStringLiteral("Надо предупредить поддержку о новых настройках.")}};
    EXPECT_EQ(result.actions, tasks);
    EXPECT_EQ(result.model, QStringLiteral("sorvel-dev-rules"));
    EXPECT_GT(result.tokens.value_or(0), 0);
    EXPECT_FALSE(service.busy());

    // The service refreshes the usage after an answer: one credit of the session's hundred.
    ASSERT_TRUE(waitUntil([&] { return limits.server() && limits.server()->sessionUsedShare > 0; }));
    // One credit of a hundred is 0.01. The week's share of 0.001 for the same summary means a
    // weekly allowance ten times the session's.
    EXPECT_DOUBLE_EQ(limits.server()->sessionUsedShare, 0.01);
    EXPECT_TRUE(limits.server()->sessionResetsAt.has_value());
    EXPECT_DOUBLE_EQ(limits.server()->weekUsedShare, 0.001);
    EXPECT_TRUE(server.console().contains(QStringLiteral("POST /v4/api/summarize 200")))
        << server.console().toStdString();
}

// A meeting imported through the application's meetings client gets its summary by the same
// rules, and is still there, for that account only, after the server restarts.
TEST_F(DevServerSummaryTest, AnImportedMeetingIsSummarisedAndOutlivesARestart) {
    ASSERT_NO_FATAL_FAILURE(signUpAndIn());
    // This client keeps the address it was wired with and is used again after the restart, so the
    // new server must listen on the same port.
    const auto client = meetings::MeetingBackendClient::over(
        std::make_shared<meetings::APIClientMeetingBackend>(wiring->client));
    // Kept in a variable because the very same draft, with its key "desktop-dev-1", is sent again
    // after the restart.
    meetings::MeetingDraftRequest draft{"desktop-dev-1",
                                        QStringLiteral("Планёрка"),
                                        QStringLiteral("2026-03-05T10:00:00Z"),
                                        {},
                                        {},
                                        {},
                                        meetings::MeetingDraftRequest::recordingSource,
                                        meetings::MeetingDraftMetadata{{}, "large-v3"}};
    const meetings::MeetingDraftResponse drafted = api::test::await(client.createDraft(draft));
    meetings::MeetingImportRequest imported;
    // The import id from the draft's answer ties the import to that draft.
    imported.importID = drafted.importID();
    imported.transcript = transcript;
    // The only segment holds just the decision, yet two action items are expected below, so the
    // summary has to come from the transcript text.
    imported.segments = {
        {0, 2.5, QStringLiteral("Договорились выпустить версию в пятницу."), QStringLiteral("s1")}};
    imported.metadata = {meetings::MeetingImportMetadata::localTranscriptionSource,
                         QStringLiteral("large-v3"), 5200};
    const meetings::MeetingImportResponse answer = api::test::await(client.importMeeting(imported));
    // The meeting id is optional and is dereferenced after the restart, so its absence ends the
    // test here.
    ASSERT_TRUE(answer.meetingID());
    EXPECT_EQ(answer.summary.decisions,
              QStringList{QStringLiteral("Договорились выпустить версию в пятницу.")});
    EXPECT_EQ(answer.summary.actionItems.size(), 2u);

    // Read before stop(), which resets the port to 0.
    const quint16 port = server.port();
    server.stop();
    // The same data folder and port: the first lets the stored meetings be found, the second keeps
    // the existing client's address valid. The first server is stopped beforehand, so the port is
    // free.
    DevServerProcess restarted(dataDirectory, {QStringLiteral("--port"), QString::number(port)});
    restarted.start();
    // Nobody signs in again here, so the account's session has to outlive the restart as well as
    // the meeting.
    const meetings::MeetingDetail detail = api::test::await(client.meetingDetail(*answer.meetingID()));
    EXPECT_EQ(detail.importID, drafted.importID());
    EXPECT_EQ(detail.title, QStringLiteral("Планёрка"));
    const meetings::MeetingListResponse listed = api::test::await(client.listMeetings());
    ASSERT_EQ(listed.items.size(), 1u);
    EXPECT_EQ(listed.items[0].id, *answer.meetingID());
    // Sending the draft again must give back the first import id, not open a second import.
    EXPECT_EQ(api::test::await(client.createDraft(draft)).importID(), drafted.importID())
        << "the idempotency key is kept too";

    // The second account gets its own token file, so its tokens do not replace the first
    // account's. This wiring is not installed, which leaves the shared account state as it was.
    AccountWiring other(restarted.baseURL(), home.path() + QStringLiteral("/other-token"));
    const QString email = QStringLiteral("ivan@example.ru");
    const auto accepted =
        api::test::await(other.auth.registerAccount(email, QStringLiteral("long-enough-3"), true));
    api::test::await(other.auth.verifyEmail(accepted.verificationHandle,
                                            restarted.waitForCode(email, QStringLiteral("sign-up"))));
    const auto theirs = meetings::MeetingBackendClient::over(
        std::make_shared<meetings::APIClientMeetingBackend>(other.client));
    // The first account has just listed one meeting on this server, so an empty list here shows
    // that meetings are kept apart by account.
    EXPECT_TRUE(api::test::await(theirs.listMeetings()).items.empty());
    restarted.stop();
}

} // namespace
} // namespace sorvel::test
