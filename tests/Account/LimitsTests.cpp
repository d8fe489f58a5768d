/*
 * Checks how the used shares of two windows, session and week, turn into plan decisions and
 * Russian texts, and how server reports become those windows. Limits::shared() lives as long as
 * the process: setServer() writes the windows, PlanLimits answers from them, and the fixture
 * clears them around its cases. The poll tests run a signed-in session against a server double.
 * There the change to the working phase starts the poll, and a ManualClock set beforehand decides
 * when its next request is due.
 */
#include "Account/PlanLimits.h"
#include "Account/ServerLimits.h"
#include "AccountTestSupport.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::Limits;
using proto::PlanLimits;
using Work = PlanLimits::Work;

// Given explicitly so that expected days and hours don't depend on the machine's zone. Moscow is
// three hours ahead of UTC, so 18:05 UTC reads 21:05 here.
const QTimeZone moscow("Europe/Moscow");

class LimitsTest : public HomeTest {
protected:
    void SetUp() override { Limits::shared().setServer(std::nullopt); }
    // The clock override goes too, otherwise the date pinned by one case would reach the next one.
    void TearDown() override {
        Limits::shared().setServer(std::nullopt);
        Limits::shared().setNow({});
    }
    // Takes used shares, not what is left, and leaves both reset times unset.
    static void windows(double session, double week) {
        Limits::shared().setServer(Limits::ServerWindows{session, {}, week, {}});
    }
};

// With no server report the whole share counts as left, and the reset times are reckoned from the
// pinned clock: 18000 seconds (5 hours) for the session window and 604800 (7 days) for the week.
TEST_F(LimitsTest, UnknownWindowsAllowEverything) {
    const QDateTime now(QDate(2026, 1, 10), QTime(12, 0), Qt::UTC);
    Limits::shared().setNow([now] { return now; });
    const PlanLimits& plan = PlanLimits::shared();
    EXPECT_FALSE(Limits::shared().known());
    EXPECT_EQ(Limits::shared().leftShare(), 1);
    EXPECT_EQ(Limits::shared().windowResetsAt(), now.addSecs(18000));
    EXPECT_EQ(Limits::shared().weekResetsAt(), now.addSecs(604800));
    EXPECT_TRUE(plan.allows(Work::summary));
    EXPECT_FALSE(plan.isLow());
    EXPECT_EQ(plan.roughly(Work::summary), QStringLiteral("хватит примерно на 12 разборов"));
    EXPECT_EQ(plan.roughly(Work::question), QStringLiteral("хватит примерно на 66 вопросов"));
    EXPECT_EQ(plan.roughly(Work::recording), QStringLiteral("хватит примерно на 8 записей"));
}

// The share left is 1 minus the larger of the two used shares, held at zero: 0.3 and 0.9 leave
// 0.1, while 1.5 leaves 0 rather than -0.5.
TEST_F(LimitsTest, SharesGateAndCount) {
    const PlanLimits& plan = PlanLimits::shared();
    // Work is allowed while anything at all is left, even 0.0001. Low includes its boundary: 0.2
    // left is low, 0.2000001 is not.
    const struct {
        double session, week, left;
        bool allows, low;
    } cases[] = {
        {0.3, 0.9, 0.1, true, true},
        {1, 0, 0, false, false},
        {1.5, 0, 0, false, false},
        {0.8, 0, 0.2, true, true},
        {0.7999999, 0, 0.2000001, true, false},
        {0.9999, 0, 0.0001, true, true},
    };
    for (const auto& row : cases) {
        windows(row.session, row.week);
        // Compared with a tolerance because 1 - 0.8 in binary floating point is not exactly 0.2.
        EXPECT_NEAR(Limits::shared().leftShare(), row.left, 1e-9);
        EXPECT_EQ(plan.allows(Work::question), row.allows) << row.session;
        EXPECT_EQ(plan.isLow(), row.low) << row.session;
    }
    windows(1, 0);
    EXPECT_EQ(plan.roughly(Work::summary), std::nullopt);
    // The week is the tighter window here and leaves 0.07. A full share gives 12 summaries and 66
    // questions, so this is less than one summary, which gives no text, and about 4.6 questions,
    // shown as 4. Counts are cut down, not rounded.
    windows(0.5, 0.93);
    EXPECT_EQ(plan.roughly(Work::summary), std::nullopt);
    EXPECT_EQ(plan.roughly(Work::question), QStringLiteral("хватит примерно на 4 вопроса"));
    // 0.3 of 12 summaries is at least 3.6, still shown as 3.
    windows(0.7, 0);
    EXPECT_EQ(plan.roughly(Work::summary), QStringLiteral("хватит примерно на 3 разбора"));

    // Russian forms go by the last digit, except that numbers ending in 11 to 14 take the form of
    // 5. Hence 21 and 121 go with 1, but 11 and 111 do not.
    const std::pair<int, const char*> forms[] = {
        {1, "разбор"},  {2, "разбора"},  {5, "разборов"},   {11, "разборов"},  {12, "разборов"},
        {21, "разбор"}, {22, "разбора"}, {111, "разборов"}, {112, "разборов"}, {121, "разбор"}};
    for (const auto& [n, form] : forms)
        EXPECT_EQ(PlanLimits::plural(Work::summary, n), QString::fromUtf8(form)) << n;
}

TEST_F(LimitsTest, EqualWindowsNotifyNoOne) {
    // Attached after SetUp has cleared the windows, so that reset is not counted and the first
    // setServer() below is a real change.
    QSignalSpy changed(&Limits::shared(), &Limits::serverChanged);
    const Limits::ServerWindows value{0.2, QDateTime(QDate(2026, 1, 1), QTime(1, 0), Qt::UTC), 0.1, {}};
    Limits::shared().setServer(value);
    Limits::shared().setServer(value);
    EXPECT_EQ(changed.count(), 1);
    // A single differing field is enough: the shares stay the same and just the week's reset time
    // moves.
    Limits::ServerWindows moved = value;
    moved.weekResetsAt = QDateTime(QDate(2026, 1, 2), QTime(1, 0), Qt::UTC);
    Limits::shared().setServer(moved);
    EXPECT_EQ(changed.count(), 2);
}

// The day word follows calendar dates in the given zone, not elapsed hours: 09:05 on the 11th is
// more than 24 hours after now and is still tomorrow.
TEST_F(LimitsTest, ReturnsAndRefusalTexts) {
    const QDateTime now(QDate(2026, 1, 10), QTime(9, 0), moscow);
    EXPECT_EQ(Limits::clock(QDateTime(QDate(2026, 1, 10), QTime(0, 0), moscow), moscow),
              QStringLiteral("в 00:00"));
    EXPECT_EQ(PlanLimits::returns(QDateTime(QDate(2026, 1, 10), QTime(21, 5), moscow), now, moscow),
              QStringLiteral("сегодня в 21:05"));
    EXPECT_EQ(PlanLimits::returns(QDateTime(QDate(2026, 1, 11), QTime(9, 5), moscow), now, moscow),
              QStringLiteral("завтра в 09:05"));
    EXPECT_EQ(PlanLimits::returns(QDateTime(QDate(2026, 1, 13), QTime(9, 5), moscow), now, moscow),
              QStringLiteral("в вторник в 09:05"));

    using nlohmann::json;
    // A body whose error is missing or is not limit_reached gives no refusal at all. The other
    // fields are lenient: a bad one is dropped and the refusal stays.
    auto refusal = [](json body) { return PlanLimits::Refusal::fromJson(body); };
    EXPECT_EQ(refusal({{"error", "other"}}), std::nullopt);
    EXPECT_EQ(refusal({{"detail", "x"}}), std::nullopt);
    // With 20 of 100 left, an estimate of 50 is too big but 40 is not, so exceeding what is left
    // is not enough by itself.
    EXPECT_TRUE(refusal({{"error", "limit_reached"}, {"limit", 100}, {"used", 80}, {"estimate_credits", 50}})
                    ->tooBig);
    EXPECT_FALSE(refusal({{"error", "limit_reached"}, {"limit", 100}, {"used", 80}, {"estimate_credits", 40}})
                     ->tooBig);
    EXPECT_FALSE(
        refusal({{"error", "limit_reached"}, {"limit", 0}, {"used", 80}, {"estimate_credits", 50}})->tooBig);
    // A limit of the wrong JSON type still gives a refusal, just one that can't be judged too big.
    EXPECT_FALSE(refusal({{"error", "limit_reached"}, {"limit", "100"}, {"estimate_credits", 50}})->tooBig);
    const auto timed = refusal(
        {{"error", "limit_reached"}, {"limit_type", "session"}, {"resets_at", "2026-01-10T18:05:00Z"}});
    ASSERT_TRUE(timed);
    EXPECT_TRUE(timed->session);
    const QString local =
        QStringLiteral("Запись, расшифровка, имена людей, поиск, правка и экспорт работают как обычно и "
                       "без лимитов - они на этом компьютере.");
    EXPECT_EQ(timed->text(now, moscow),
              QStringLiteral("Нейросеть снова возьмётся за работу сегодня в 21:05. ") + local);
    // A refusal's reset time is read in whole seconds with a zone. A fraction or a missing zone
    // leaves it unset, unlike the server report below, where fractions are accepted.
    EXPECT_EQ(refusal({{"error", "limit_reached"}, {"resets_at", "2026-01-10T18:05:00.5Z"}})->resetsAt,
              std::nullopt);
    EXPECT_EQ(refusal({{"error", "limit_reached"}, {"resets_at", "2026-01-10T18:05:00"}})->resetsAt,
              std::nullopt);
    // With no reset time the sentence about the return is left out and the text about local work
    // stands alone.
    EXPECT_EQ(refusal({{"error", "limit_reached"}})->text(now, moscow), local);
}

TEST(ServerLimitsTest, ReportsBecomeWindows) {
    namespace SL = proto::ServerLimits;
    auto decode = [](const char* body) {
        return api::APIJSONCoding::makeDecoder().decode<SL::DTO>(QByteArray(body));
    };
    // The unknown key and the null reset time must both pass the decoder.
    const SL::DTO report =
        decode(R"({"plan":"x","session":{"limit":200,"used":50,"resets_at":"2025-03-01T10:00:00.250Z"},)"
               R"("weekly":{"limit":1000,"used":999,"resets_at":null},"extra":1})");
    const Limits::ServerWindows values = SL::windows(report);
    EXPECT_EQ(values.sessionUsedShare, 0.25);
    EXPECT_EQ(values.sessionResetsAt, QDateTime(QDate(2025, 3, 1), QTime(10, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(values.weekUsedShare, 0.999);
    EXPECT_EQ(values.weekResetsAt, std::nullopt);
    // Percents are cut down to whole numbers: 0.999 is written as 99%, so a window not yet used up
    // never reads as 100%.
    EXPECT_EQ(SL::journalLine(report, values),
              QStringLiteral("лимиты: сервер отдал x, сессия 25%, неделя 99%"));

    // A zero limit gives share 0 instead of a division by zero, and negative use is raised to 0. A
    // date without a time gives no reset, and 10:00 at +03:00 becomes 07:00 UTC.
    const SL::DTO edges =
        decode(R"({"plan":"p","session":{"limit":0,"used":5,"resets_at":"2025-03-01"},)"
               R"("weekly":{"limit":10,"used":-3,"resets_at":"2025-03-01T10:00:00.500+03:00"}})");
    const Limits::ServerWindows bounded = SL::windows(edges);
    EXPECT_EQ(bounded.sessionUsedShare, 0);
    EXPECT_EQ(bounded.sessionResetsAt, std::nullopt);
    EXPECT_EQ(bounded.weekUsedShare, 0);
    EXPECT_EQ(bounded.weekResetsAt, QDateTime(QDate(2025, 3, 1), QTime(7, 0, 0, 500), Qt::UTC));
    // 30 of 10 is held at 1. The absent resets_at keys are accepted as well.
    EXPECT_EQ(
        SL::windows(decode(R"({"plan":"p","session":{"limit":10,"used":30},"weekly":{"limit":1,"used":0}})"))
            .sessionUsedShare,
        1);
    // A missing window or a number sent as a string rejects the whole report, so half a report
    // never becomes windows.
    EXPECT_THROW(decode(R"({"plan":"p","session":{"limit":10,"used":3}})"), DecodingError);
    EXPECT_THROW(decode(R"({"plan":"p","session":{"limit":"10","used":3},"weekly":{"limit":1,"used":0}})"),
                 DecodingError);
}

// The poll follows the account's phase: each test starts from the shared state put back, whatever
// an earlier case left, and puts it back at its end.
struct AccountStateAtEnd {
    AccountStateAtEnd() { putBackTheAccountState(); }
    ~AccountStateAtEnd() { putBackTheAccountState(); }
};

// Entering the working phase polls at once and then every 300 seconds of the poll's clock.
TEST(ServerLimitsPollTest, PollsOnEntryAndOnTheClock) {
    TestHome home;
    IdentityServerDouble server;
    AccountWiring wiring(server.baseURL(), tokenFileUnder(home));
    wiring.install();
    // Declared after the server and the wiring, so its destructor puts the state back while both
    // still exist.
    const AccountStateAtEnd putBack;
    ManualClock manual;
    proto::ServerLimits::setClock(manual.clock());
    api::test::await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));

    proto::AuthState::shared().setPhase(proto::AppPhase::working());
    ASSERT_TRUE(waitUntil([&] { return Limits::shared().known(); }));
    EXPECT_EQ(server.countOf("/api/limits"), 1);
    EXPECT_EQ(Limits::shared().server()->sessionUsedShare, 0.25);
    EXPECT_TRUE(proto::ServerLimits::isStarted());
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("состояние · лимиты: сервер отдал pro, сессия 25%, неделя 99%")));

    server.setLimitsBody(
        R"({"plan":"pro","session":{"limit":100,"used":10},"weekly":{"limit":100,"used":20}})");
    // The poll must be asleep before the clock moves. Advanced earlier, the clock would have
    // nothing to wake, and the sleep would be counted from the later time.
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }));
    // 299 seconds and then one more pin the interval from both sides. The spin between them gives
    // a premature request time to show up.
    manual.advance(std::chrono::seconds(299));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(server.countOf("/api/limits"), 1);
    manual.advance(std::chrono::seconds(1));
    // Waits for the new share rather than the request count, since a request is counted before its
    // answer has been applied.
    ASSERT_TRUE(waitUntil([&] { return Limits::shared().server()->sessionUsedShare == 0.1; }));
    EXPECT_EQ(server.countOf("/api/limits"), 2);

    // A broken answer changes nothing.
    server.setLimitsBody(R"({"plan":"pro","session":{"limit":100,"used":10}})");
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }));
    manual.advance(std::chrono::seconds(300));
    ASSERT_TRUE(server.server().waitForRequests(int(server.server().requestCount()) + 0));
    ASSERT_TRUE(waitUntil([&] { return server.countOf("/api/limits") == 3; }));
    // The count rises when the request arrives, so the answer needs a little longer to be handled
    // before the old share is checked.
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(Limits::shared().server()->sessionUsedShare, 0.1);

    // Work without an account sends nothing.
    proto::AuthState::shared().setLocalOnly(true);
    // A sleep has to be pending here too: with nothing to wake, an unchanged count would prove
    // nothing.
    ASSERT_TRUE(waitUntil([&] { return manual.pendingSleeps() == 1; }));
    manual.advance(std::chrono::seconds(300));
    spin(std::chrono::milliseconds(200));
    EXPECT_EQ(server.countOf("/api/limits"), 3);
}

// Fault mended: the poll started once per process, on whatever clock it had then, so a second
// session in the same process (an earlier test's) never polled on its own clock. Each session in
// the working phase now has its poll, which ends when the session leaves it.
TEST(ServerLimitsPollTest, EachWorkingSessionHasItsOwnPoll) {
    TestHome home;
    IdentityServerDouble server;
    AccountWiring wiring(server.baseURL(), tokenFileUnder(home));
    wiring.install();
    const AccountStateAtEnd putBack;
    api::test::await(wiring.auth.login(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")));
    proto::AuthState& state = proto::AuthState::shared();

    ManualClock first;
    proto::ServerLimits::setClock(first.clock());
    state.setPhase(proto::AppPhase::working());
    ASSERT_TRUE(waitUntil([&] { return first.pendingSleeps() == 1; }));
    EXPECT_EQ(server.countOf("/api/limits"), 1);
    state.setPhase(proto::AppPhase::signedOut());
    // Checked without running the event loop: leaving the working phase must stop the poll at
    // once.
    EXPECT_FALSE(proto::ServerLimits::isStarted());
    // Would wake any sleep the ended session had left on its clock.
    first.advance(std::chrono::seconds(300));
    spin(std::chrono::milliseconds(100));
    EXPECT_EQ(server.countOf("/api/limits"), 1) << "an ended session's poll fired";

    ManualClock second;
    proto::ServerLimits::setClock(second.clock());
    state.setPhase(proto::AppPhase::working());
    ASSERT_TRUE(waitUntil([&] { return second.pendingSleeps() == 1; }));
    EXPECT_EQ(server.countOf("/api/limits"), 2);
    // Cleared so that known() below reports the answer to the timed request, not the one received
    // on entry.
    Limits::shared().setServer(std::nullopt);
    second.advance(std::chrono::seconds(300));
    EXPECT_TRUE(waitUntil([&] { return server.countOf("/api/limits") == 3; }));
    // Its answer lands before the case ends, so no later case reads this server's limits.
    EXPECT_TRUE(waitUntil([] { return Limits::shared().known(); }));
    state.setPhase(proto::AppPhase::signedOut());
}

} // namespace
} // namespace sorvel::test
