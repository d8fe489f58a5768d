// The assistant's card feed on a manual clock: the limit of twenty, the unread count and the peek
// with its 4.5 s bubble, notices by card kind (into the real notice file), sounds, the mark card.
#include "Agent/Agent.h"
#include "AgentFixture.h"
#include "Notices/NoticeCenter.h"
#include "Notices/NoticeFile.h"
#include "People/People.h"
#include "Recording/RecordingState.h"
#include "SorvelStorage/SorvelStorage.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/UserDefaults.h"
#include "Tasks/CalendarStore.h"
#include "support/ManualClock.h"

#include <QFile>

namespace sorvel::test {
namespace {

using proto::Agent;
using proto::NoticeKind;
using Kind = Agent::Card::Kind;

// By default a loud-looking plain post with no subtitle. Every line gets a fresh id and a false
// warning flag, so tests about warnings have to take cards the agent made itself.
Agent::Card card(const QString& title, Kind kind = Kind::post, std::optional<QString> subtitle = std::nullopt,
                 QStringList lines = {}) {
    Agent::Card made;
    made.kind = kind;
    made.title = title;
    made.subtitle = std::move(subtitle);
    for (const QString& line : lines) made.lines.append({QUuid::createUuid(), line, false});
    return made;
}

// A card's lines as texts and warning flags.
std::pair<QStringList, QList<bool>> linesOf(const Agent::Card& shown) {
    // The two lists run in parallel: index i of both belongs to the same line, so texts and flags
    // can be compared separately.
    std::pair<QStringList, QList<bool>> lines;
    for (const auto& line : shown.lines) {
        lines.first.append(line.text);
        lines.second.append(line.warn);
    }
    return lines;
}

// Puts counters and a hand-moved clock in place of the shared agent's surroundings. Tests then
// read what reached the outside (notices, sounds) next to the feed itself.
class AgentFeedTest : public AgentTest {
protected:
    AgentFeedTest() {
        Agent::Parts parts;
        // The lambda reads panelOpen at each call, so a test opens or closes the panel midway just
        // by setting the field.
        parts.panelVisible = [this] { return panelOpen; };
        parts.clock = manual.clock();
        // Title and detail are joined into one text, so a card without any detail is recorded with
        // an empty end, as "Кто? | ".
        parts.notice = [this](NoticeKind kind, const QString& title, const QString& detail) {
            notices.append({kind, title + QStringLiteral(" | ") + detail});
        };
        parts.postSound = [this] { ++postSounds; };
        parts.markSound = [this] { ++markSounds; };
        Agent::shared().setParts(std::move(parts));
    }
    // The shared agent outlives the fixture while the parts above capture `this`; left in place, a
    // later post would call into a destroyed object.
    ~AgentFeedTest() override { Agent::shared().setParts(Agent::Parts::live()); }

    // Oldest first: new cards are added at the end and the limit drops from the front.
    static QStringList titles() {
        QStringList list;
        for (const auto& one : Agent::shared().cards()) list.append(one.title);
        return list;
    }

    // Time for the agent's waits moves only through advance(). As a member it is destroyed after
    // the destructor's body, so the live parts are back before the clock goes.
    ManualClock manual;
    bool panelOpen = false;
    QList<std::pair<NoticeKind, QString>> notices;
    int postSounds = 0;
    int markSounds = 0;
};

// The posts come at 0 s and 2 s and a bubble lasts 4.5 s, so the first post's timer ends at 4.5 s
// and the second's at 6.5 s. The advances below stop at 4.6 s and 6.5 s, one just past each end.
TEST_F(AgentFeedTest, TwoLoudPostsWhileClosedCountTwiceAndTheSecondPeeksForItsFullTime) {
    Agent& agent = Agent::shared();
    int peekSignals = 0;
    int unreadSignals = 0;
    // The shared agent outlives the test: its connections go with `listening`.
    QObject listening;
    QObject::connect(&agent, &Agent::peekChanged, &listening, [&] { ++peekSignals; });
    agent.post(card("Первая"));
    manual.advance(std::chrono::seconds(2));
    agent.post(card("Вторая"));
    EXPECT_EQ(agent.unread(), 2);
    EXPECT_EQ(agent.peekTitle(), "Вторая");
    manual.advance(std::chrono::milliseconds(2600));
    // Lets the first post's ended timer run; without this the next check would hold simply because
    // nothing had been handled yet.
    QCoreApplication::processEvents();
    EXPECT_EQ(agent.peekTitle(), "Вторая") << "the first post's timer leaves the newer bubble";
    manual.advance(std::chrono::milliseconds(1900));
    ASSERT_TRUE(waitUntil([&] { return !agent.peek(); }));
    EXPECT_EQ(agent.unread(), 2) << "the bubble goes, the count stays";
    // One for each of the two posts and one when the bubble goes.
    EXPECT_EQ(peekSignals, 3);

    // Connected only now, so the changes made by the two posts are not in this count.
    QObject::connect(&agent, &Agent::unreadChanged, &listening, [&] { ++unreadSignals; });
    agent.markSeen();
    agent.markSeen();
    EXPECT_EQ(agent.unread(), 0);
    EXPECT_EQ(unreadSignals, 1) << "an equal count notifies nobody";
    // Three before, plus one for each markSeen(), though there was no bubble to clear either time.
    EXPECT_EQ(peekSignals, 5) << "the peek notifies every assignment";

    // With the panel visible a post is seen at once: nothing unread and no bubble.
    panelOpen = true;
    agent.post(card("При открытом"));
    EXPECT_EQ(agent.unread(), 0);
    EXPECT_FALSE(agent.peek());
    EXPECT_EQ(notices.size(), 3) << "the notice and the sound come either way";
    EXPECT_EQ(postSounds, 3);
}

// Eighteen quiet posts and two marks fill the feed to exactly twenty, so the next post has to push
// out card "1".
TEST_F(AgentFeedTest, TheTwentyFirstCardDropsTheOldestAndQuietPostsAndMarksCountToo) {
    Agent& agent = Agent::shared();
    for (int i = 1; i <= 18; ++i) agent.post(card(QString::number(i)), true);
    // 65 s is shown as 01:05, while 3725 s, being 3600 + 2 × 60 + 5, gets an hour part without a
    // leading zero: 1:02:05.
    agent.noteMark(65);
    agent.noteMark(3725);
    ASSERT_EQ(agent.count(), 20);
    agent.post(card("21"));
    ASSERT_EQ(agent.count(), 20);
    EXPECT_EQ(titles().first(), "2");
    // With "1" gone, cards "2" to "18" take positions 0 to 16, so the first mark stands at 17.
    EXPECT_EQ(titles().mid(17), (QStringList{"Важное на 01:05", "Важное на 1:02:05", "21"}));
    EXPECT_EQ(agent.cards()[17].subtitle, std::optional<QString>("вернёшься к этому месту в расшифровке"));
    EXPECT_EQ(markSounds, 2);
    EXPECT_EQ(postSounds, 1) << "quiet posts and marks play no post sound";
    // Only "21" was loud; the twenty cards before it added nothing to the count.
    EXPECT_EQ(agent.unread(), 1);
    const QUuid last = agent.cards().last().id;
    // Dismisses the very card that raised the count, which shows that the count is not worked out
    // from the cards still in the feed.
    agent.dismiss(last);
    EXPECT_EQ(agent.count(), 19);
    EXPECT_EQ(agent.unread(), 1) << "dismissing leaves the count";
}

// The detail is the subtitle when there is one, else the first line, else empty. The first case
// has both a subtitle and a line, and the subtitle wins.
TEST_F(AgentFeedTest, NoticesFollowTheCardsKind) {
    struct Case {
        Agent::Card card;
        // Empty means that the kind must give no notice at all: status, mark and shot.
        std::optional<std::pair<NoticeKind, QString>> notice;
    };
    const QList<Case> cases{
        {card("Разбор готов", Kind::post, "Планёрка", {"строка"}), std::pair{NoticeKind::summary, QString("Разбор готов | Планёрка")}},
        {card("Утро", Kind::brief, std::nullopt, {"Сегодня: A"}), std::pair{NoticeKind::reminder, QString("Утро | Сегодня: A")}},
        {card("Кто?", Kind::ask), std::pair{NoticeKind::reminder, QString("Кто? | ")}},
        {card("Анна", Kind::person), std::pair{NoticeKind::reminder, QString("Анна | ")}},
        {card("Вопрос", Kind::question), std::pair{NoticeKind::reminder, QString("Вопрос | ")}},
        {card("SORVEL", Kind::answer, std::nullopt, {"ответ"}), std::pair{NoticeKind::reminder, QString("SORVEL | ответ")}},
        {card("Запись пошла", Kind::status), std::nullopt},
        {card("Важное", Kind::mark), std::nullopt},
        {card("Снимок", Kind::shot), std::nullopt},
    };
    for (const Case& c : cases) {
        // The notices are emptied for each case while the cards pile up; nine cards stay below the
        // feed's limit.
        notices.clear();
        Agent::shared().post(c.card);
        if (c.notice) {
            ASSERT_EQ(notices.size(), 1) << c.card.title.toStdString();
            EXPECT_EQ(notices.first(), *c.notice);
        } else {
            EXPECT_TRUE(notices.isEmpty()) << c.card.title.toStdString();
        }
    }
}

// Starts from the live parts to keep the real notice path, and replaces only the panel, the clock
// and the post sound.
TEST_F(AgentFeedTest, TheLiveNoticeGoesIntoTheNoticeFile) {
    Agent::Parts parts = Agent::Parts::live();
    parts.panelVisible = [] { return false; };
    parts.clock = manual.clock();
    parts.postSound = [] {};
    Agent::shared().setParts(std::move(parts));
    Agent::shared().post(card("Разбор готов", Kind::post, "Планёрка"));
    // The notice is in the centre as soon as post() returns, while its file is waited for.
    ASSERT_EQ(proto::NoticeCenter::shared().items().size(), 1);
    QFile file(proto::NoticeFile::path());
    ASSERT_TRUE(waitUntil([&] { return file.exists(); }));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.contains("Разбор готов")) << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("Планёрка"));
}

} // namespace
} // namespace sorvel::test

namespace sorvel::test {
namespace {

// Adds the short transient notices to what the feed fixture records, for reactions that speak to
// the user without a card.
class AgentReactionsTest : public AgentFeedTest {
protected:
    AgentReactionsTest() {
        proto::TransientNotice::setSink([this](const QString& text) { shown.append(text); });
    }
    // The sink captures `this`, so it is emptied before the fixture goes. The base destructor then
    // puts the agent's parts back.
    ~AgentReactionsTest() override { proto::TransientNotice::setSink({}); }

    // The pointer is good only until the feed changes; a test that needs the card after that has
    // to copy it.
    static const Agent::Card* consentCard() {
        for (const auto& one : Agent::shared().cards())
            if (one.title == Agent::consentTitle) return &one;
        return nullptr;
    }
    // Finds the button by its title, as a user would, and reports a missing title as a failure, so
    // a renamed button cannot pass unnoticed.
    static void press(const Agent::Card& card, const QString& title) {
        for (const auto& action : card.actions)
            if (action.title == title) return action.run();
        ADD_FAILURE() << title.toStdString();
    }

    QStringList shown;
};

// Takes one session through asking, granting and revoking, then a second one through a stale
// answer and a refusal. The log compared at the end fixes the order of it all.
TEST_F(AgentReactionsTest, TheConsentCardAsksOnceGrantsAndGoesWithTheSession) {
    Agent& agent = Agent::shared();
    AgentLiveConsent& consent = AgentLiveConsent::shared();
    // No session has begun, so the request gives only a transient notice and no card.
    agent.requestLiveContextAccess();
    EXPECT_EQ(shown, QStringList{"Текущий разговор уже закончился - доступ не включён"});
    EXPECT_FALSE(consentCard());

    consent.begin({AgentLiveSource::Kind::recording, QStringLiteral("r1")});
    agent.requestLiveContextAccess();
    // The second request finds the first one's card still waiting: it points to that card instead
    // of adding another.
    agent.requestLiveContextAccess();
    ASSERT_TRUE(consentCard());
    EXPECT_EQ(agent.count(), 1) << "no second card";
    EXPECT_EQ(shown.last(), "Подтверди доступ в карточке SORVEL");
    EXPECT_EQ(agent.unread(), 0) << "the consent card is quiet";
    EXPECT_TRUE(notices.isEmpty());
    press(*consentCard(), "Разрешить до остановки");
    EXPECT_TRUE(consent.isAllowed());
    EXPECT_FALSE(consentCard());
    EXPECT_EQ(shown.last(), "AI видит текущий разговор только до остановки");

    // Two exchanges that differ in scope: one taken under the live consent, one under the base
    // scope. Revoking must remove the first and keep the second, which leaves one turn.
    agent.rememberModelAnswer("живой", "ответ", consent.scope());
    agent.rememberModelAnswer("базовый", "ответ", AgentPrivacyScope::base());
    agent.revokeLiveContextAccess(true);
    EXPECT_FALSE(consent.isAllowed());
    EXPECT_EQ(shown.last(), "AI больше не видит текущий разговор");
    EXPECT_EQ(agent.conversationHistory().turns.size(), 1) << "the live exchange is gone";
    // With nothing allowed, a second revoke shows no notice, yet it still writes its log line, as
    // the list at the end shows.
    agent.revokeLiveContextAccess(true);
    EXPECT_EQ(shown.filter("больше не видит").size(), 1) << "nothing was allowed the second time";

    // A card whose session ended: the stale answer is refused and the card goes.
    agent.requestLiveContextAccess();
    ASSERT_TRUE(consentCard());
    // A copy, because the feed drops the card below. The copy's actions still belong to the ended
    // session, like a click that comes too late.
    const Agent::Card stale = *consentCard();
    consent.end({AgentLiveSource::Kind::recording, QStringLiteral("r1")});
    // The consent has ended the session before the agent is told; on this call the agent removes
    // the card asking for it.
    agent.liveSessionChanged();
    EXPECT_FALSE(consentCard()) << "a session change removes the card";
    // A new session is open when the stale card is pressed, so the refusal cannot come from having
    // no session at all: an answer counts only for the session its card was made for.
    consent.begin({AgentLiveSource::Kind::captions, QStringLiteral("c1")});
    press(stale, "Разрешить до остановки");
    EXPECT_FALSE(consent.isAllowed());
    EXPECT_EQ(shown.last(), "Разговор уже изменился - запроси доступ ещё раз");

    agent.requestLiveContextAccess();
    ASSERT_TRUE(consentCard());
    press(*consentCard(), "Не сейчас");
    EXPECT_FALSE(consentCard());
    // Declining also withdraws the request, so a later one can show a new card.
    EXPECT_FALSE(consent.pending());
    // The whole list is compared, so an extra line fails too. The request without a session, the
    // repeated request and the card removed by the session change leave no line.
    EXPECT_EQ(agentLines(), (QStringList{"агент: показано подтверждение live-доступа",
                                         "агент: live-доступ подтверждён пользователем",
                                         "агент: live-доступ отозван пользователем",
                                         "агент: live-доступ отозван пользователем",
                                         "агент: показано подтверждение live-доступа",
                                         "агент: отклонено устаревшее подтверждение live-доступа",
                                         "агент: показано подтверждение live-доступа",
                                         "агент: live-доступ не разрешён"}));
}

// Each case gives one summary and the lines its card must hold, in order: the user's tasks, the
// others' tasks, open questions, a decision.
TEST_F(AgentReactionsTest, TheSummaryCardNamesTheUsersTasksTheOthersOpenQuestionsAndADecision) {
    const QList<proto::Voice> voices{proto::Voice::me(), {100, QStringLiteral("Анна"), QColor()}};
    using Actions = QList<std::pair<QString, std::optional<QString>>>;
    // Makes n tasks that all belong to the other voice, for the cases that differ only in their
    // number.
    const auto others = [](int n) {
        Actions actions;
        for (int i = 0; i < n; ++i) actions.append({QStringLiteral("t%1").arg(i), QStringLiteral("Анна")});
        return actions;
    };
    struct Case {
        Actions actions;
        QStringList points;
        QStringList decisions;
        QStringList lines;
        QList<bool> warn;
    };
    // Five tasks of the other voice and two of the user, named as "Ты" and "я". Two titles fit on
    // the line, so there is no "и ещё".
    Actions seven = others(5);
    seven.append({QStringLiteral("Отчёт"), QStringLiteral("Ты")});
    seven.append({QStringLiteral("Смета"), QStringLiteral("я")});
    // "мне", "Ты" and "я" all mean the user: two titles are shown and the third becomes "и ещё 1".
    // A task without an owner and one whose owner is no known voice count as the others', hence 2.
    Actions mine{{"a", "мне"}, {"b", "Ты"}, {"c", "я"}, {"d", std::nullopt}, {"e", "Никто"}};
    // Of the points only those that begin with "Не решили" are taken, at most two, and they carry
    // the warning flag; of the decisions only the first. 21, 22 and 12 check the Russian plural:
    // it follows the last digit, giving "задача" and "задачи", but 12 takes "задач".
    const QList<Case> cases{
        {seven, {}, {}, {"На тебе: Отчёт; Смета", "5 задач на других - можно взять на контроль"}, {false, false}},
        {mine, {"Не решили сроки", "Бюджет", "Не решили кто", "Не решили где"}, {"Смета к пятнице", "Другое"},
         {"На тебе: a; b и ещё 1", "2 задачи на других - можно взять на контроль", "Не решили сроки", "Не решили кто",
          "Решили: Смета к пятнице"},
         {false, false, true, true, false}},
        {others(21), {}, {}, {"21 задача на других - можно взять на контроль"}, {false}},
        {others(22), {}, {}, {"22 задачи на других - можно взять на контроль"}, {false}},
        {others(12), {}, {}, {"12 задач на других - можно взять на контроль"}, {false}},
        {{}, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        // An empty title is passed in each case, and the card's subtitle must then read "Без
        // названия".
        Agent::shared().summaryReady(7, QString(), c.decisions, c.points, c.actions, voices);
        const Agent::Card& card = Agent::shared().cards().last();
        EXPECT_EQ(card.title, "Разбор готов");
        EXPECT_EQ(card.subtitle, std::optional<QString>("Без названия"));
        const auto [lines, warn] = linesOf(card);
        // The last case has no tasks, points or decisions: its card is still posted, with no
        // lines.
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(warn, c.warn);
        ASSERT_EQ(card.actions.size(), 1);
        EXPECT_EQ(card.actions.first().title, "Открыть");
    }
    // The notices are not emptied in the loop, so the first belongs to the first case.
    EXPECT_EQ(notices.first().first, NoticeKind::summary);
    EXPECT_EQ(notices.first().second, "Разбор готов | Без названия");
}

} // namespace
} // namespace sorvel::test

namespace sorvel::test {
namespace {

// For the morning brief, which depends on three things: the tasks in the calendar, the current
// date and the day key kept in the user defaults.
class AgentDayTest : public AgentFeedTest {
protected:
    // The task is due at the start of the day and belongs to the user unless another owner is
    // given.
    static void task(const QString& title, QDate day, const proto::Voice& owner = proto::Voice::me()) {
        proto::CalendarStore::shared().addTask(title, day.startOfDay(), owner, QStringLiteral("Планёрка"));
    }
    // Read from the defaults rather than from the agent, to check what would survive a restart.
    static QString storedDay() {
        return UserDefaults::standard()->value(Agent::briefDayKey).toString();
    }
};

// The day is 13 March 2026: A to C are due today, D to F are three days late, and of the other
// person's two checks one is due and one lies a week ahead.
TEST_F(AgentDayTest, TheMorningBriefComesOnceADayWithTodaysOverdueAndDueFollowUps) {
    const proto::Voice peter{-1, QStringLiteral("Пётр"), QColor()};
    for (const char* title : {"A", "B", "C"}) task(title, QDate(2026, 3, 13));
    for (const char* title : {"D", "E", "F"}) task(title, QDate(2026, 3, 10));
    // Owned by somebody else, so it becomes a question to that person and is not counted among the
    // overdue. The next one, due on the 20th, must not appear yet.
    task(QStringLiteral("Проверить: смету (Пётр)"), QDate(2026, 3, 12), peter);
    task(QStringLiteral("Проверить: потом (Пётр)"), QDate(2026, 3, 20), peter);
    Agent& agent = Agent::shared();
    agent.dayStarted();
    ASSERT_EQ(agent.count(), 1);
    const Agent::Card& brief = agent.cards().first();
    EXPECT_EQ(brief.kind, Kind::brief);
    EXPECT_EQ(brief.title, "Сегодня");
    EXPECT_EQ(brief.subtitle, std::optional<QString>("13 марта"));
    const auto [lines, warn] = linesOf(brief);
    // Each list shows two titles. Today's adds "и ещё 1", while the overdue one has its full
    // number, 3, in front; only the overdue line is a warning.
    EXPECT_EQ(lines, (QStringList{"Сегодня: A; B и ещё 1", "Просрочено 3: D; E", "Спросить Пётр: смету"}));
    EXPECT_EQ(warn, (QList<bool>{false, true, false}));
    ASSERT_EQ(brief.actions.size(), 1);
    EXPECT_EQ(brief.actions.first().title, "Задачи");
    EXPECT_EQ(storedDay(), "2026-03-13");
    EXPECT_EQ(agent.unread(), 1);
    EXPECT_EQ(agent.peekTitle(), "Сегодня");
    EXPECT_EQ(notices.first(), (std::pair{NoticeKind::reminder, QStringLiteral("Сегодня | 13 марта")}));
    EXPECT_TRUE(agentLines().contains("агент: утренний бриф - встреч по ритму 0, задач сегодня 3, просрочено 3"));

    // An activation makes the same daily check as dayStarted(); the key stored for today stops a
    // second brief.
    Q_EMIT agent.applicationBecameActive();
    EXPECT_EQ(agent.count(), 1) << "once a day";
    // On the next morning A to C are late too, so 3 + 3 gives 6. The titles are not sorted by
    // date: A of the 13th comes before D of the 10th.
    now = QDateTime(QDate(2026, 3, 14), QTime(8, 0));
    Q_EMIT agent.applicationBecameActive();
    ASSERT_EQ(agent.count(), 2) << "a new day's activation";
    EXPECT_EQ(agent.cards().last().lines.first().text, "Просрочено 6: A; B");
    EXPECT_EQ(storedDay(), "2026-03-14");
}

// The key is stored even when there is nothing to tell, so the day counts as done and a task added
// later brings no brief before the next day.
TEST_F(AgentDayTest, AnEmptyDayStoresItsKeyAndPostsNothingEvenWhenTasksComeLater) {
    Agent::shared().dayStarted();
    EXPECT_EQ(storedDay(), "2026-03-13");
    task(QStringLiteral("Поздняя"), QDate(2026, 3, 13));
    Agent::shared().dayStarted();
    EXPECT_EQ(Agent::shared().count(), 0);
}

// The key must follow the local calendar, neither the UTC date nor spans of 24 hours.
TEST_F(AgentDayTest, TheDayKeyIsTheLocalDateAlsoAcrossADaylightSavingChange) {
    EXPECT_EQ(Agent::dayKey(QDateTime(QDate(2026, 3, 13), QTime(0, 5))), "2026-03-13");
    // A changed TZ takes effect only when the C library reads it again, hence the tzset() after it
    // is set and again after it is restored.
    ScopedEnvironment berlin;
    berlin.set("TZ", "Europe/Berlin");
    ::tzset();
    // In Berlin the clocks go forward in the night of 29 March 2026, so this day has 23 hours; a
    // time before the change and one after it must give the same key.
    EXPECT_EQ(Agent::dayKey(QDateTime(QDate(2026, 3, 29), QTime(0, 30))), "2026-03-29");
    EXPECT_EQ(Agent::dayKey(QDateTime(QDate(2026, 3, 29), QTime(23, 30))), "2026-03-29");
    // 23:30 UTC on the 28th is 00:30 in Berlin, still at UTC+1, so the key is already the 29th.
    EXPECT_EQ(Agent::dayKey(QDateTime(QDate(2026, 3, 28), QTime(23, 30), Qt::UTC)), "2026-03-29");
    // Without restoring the zone here, later tests in the same process would work out their days
    // in Berlin time.
    berlin.restore();
    ::tzset();
}

// Status cards are quiet: no unread count, no notice, no post sound.
TEST_F(AgentDayTest, RecordingsPostQuietStatusCardsAndTheirStopClearsTheLiveHistory) {
    Agent& agent = Agent::shared();
    agent.recordingStarted();
    ASSERT_EQ(agent.count(), 1);
    EXPECT_EQ(agent.cards().last().title, "Запись пошла");
    EXPECT_EQ(agent.cards().last().subtitle, std::optional<QString>("Важное и снимки лягут сюда же"));
    // An exchange with a live scope, which must go when the recording stops.
    agent.rememberModelAnswer("q", "a", AgentPrivacyScope::makeLive(QUuid::createUuid(), QUuid::createUuid()));
    // The recording state was never switched on, so no stop card is posted, but the live history
    // is cleared all the same.
    agent.recordingStopped();
    EXPECT_EQ(agent.count(), 1) << "no recording runs: no stop card";
    EXPECT_TRUE(agent.conversationHistory().turns.isEmpty());
    EXPECT_EQ(agent.unread(), 0);
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(postSounds, 0);
    // Posts the stop card directly, without looking at the recording state.
    agent.noteRecording(false);
    EXPECT_EQ(agent.cards().last().title, "Запись остановлена");
    EXPECT_EQ(agent.cards().last().subtitle, std::optional<QString>("Разбор придёт сюда, когда будет готов"));
}

// Moves the manual clock and lets the waits it ends run.
void step(ManualClock& manual, std::chrono::seconds by) {
    manual.advance(by);
    // Several rounds, since handling one event can queue another.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Follows the call watch by counting its looks. The manual clock drives the waits while `now`
// stands still, so the ages of the two meetings stay the same throughout.
TEST_F(AgentFeedTest, TheCallWatchLooksThreeTimesThenAsLongAsTheCallUsesAudio) {
    Agent& agent = Agent::shared();
    proto::People& people = proto::People::shared();
    const proto::Person ivan = people.add(QStringLiteral("Иван"));
    // Ties the call identifier to the person, which is what lets the watch recognise that peer.
    people.setTelemost(QStringLiteral("tm-ivan-0001"), ivan.id);
    int looks = 0;
    bool busy = false;
    AgentServices& services = AgentServices::current();
    services.callBusy = [&] { return busy; };
    // Asked once per look, so `looks` counts the looks. Both lambdas read the test's variables at
    // each call, and the test steers the watch by changing `busy`.
    services.callMeetings = [&] {
        ++looks;
        proto::CallLog::Meeting old;
        // The two ends lie on either side of two minutes: a meeting that ended 121 s ago is
        // ignored, one that ended 119 s ago still counts.
        old.end = now.addSecs(-121);
        old.peers = {{QStringLiteral("p0"), QStringLiteral("tm-old-1111"), now, now}};
        proto::CallLog::Meeting current;
        current.localGuid = QStringLiteral("me");
        current.end = now.addSecs(-119);
        // Four sorts of peer: the user's own, matched by localGuid and left out; a known person,
        // who gets a card; an unknown one, logged by the last four characters, 9876; and one
        // without an identifier, passed over.
        current.peers = {{QStringLiteral("me"), QStringLiteral("tm-me"), now, now},
                         {QStringLiteral("p1"), QStringLiteral("tm-ivan-0001"), now, now},
                         {QStringLiteral("p2"), QStringLiteral("tm-anon-9876"), now, now},
                         {QStringLiteral("p3"), std::nullopt, now, now}};
        return QList<proto::CallLog::Meeting>{current, old};
    };

    // A log whose newest meeting ended long ago shows nobody; the one before still counts.
    agent.callDetected();
    EXPECT_EQ(looks, 1) << "at once";
    EXPECT_EQ(titles(), QStringList{"Иван"});
    // Forty seconds pass, but the looks come only at 0, 10 and 20 s; the last two steps find no
    // watch.
    for (int i = 0; i < 4; ++i) step(manual, std::chrono::seconds(10));
    EXPECT_EQ(looks, 3) << "after 10 and 20 s, then the call no longer uses audio";
    EXPECT_EQ(titles(), QStringList{"Иван"}) << "a person is shown once a call";
    // The unknown peer was there at all three looks and is logged once.
    EXPECT_EQ(agentLines().filter("агент: участник").size(), 1);
    EXPECT_TRUE(agentLines().contains("агент: участник 9876 пока не знаком"));
    EXPECT_TRUE(agentLines().contains("агент: созвон начался - смотрю, кто на связи"));

    // A new call shows its people again; a busy call is looked at every 10 s, from the 12th look
    // every 60 s, and the watch ends at the first look after the audio stopped.
    busy = true;
    looks = 0;
    agent.callDetected();
    EXPECT_EQ(titles(), (QStringList{"Иван", "Иван"}));
    // One look at once and eleven after 10 s each make twelve; from there the wait is 60 s, so 10
    // s bring nothing and 50 s more bring the thirteenth.
    for (int i = 0; i < 11; ++i) step(manual, std::chrono::seconds(10));
    EXPECT_EQ(looks, 12);
    step(manual, std::chrono::seconds(10));
    EXPECT_EQ(looks, 12) << "the wait is 60 s now";
    step(manual, std::chrono::seconds(50));
    EXPECT_EQ(looks, 13);
    busy = false;
    // The watch notices the silence only by looking: this wake still counts as the fourteenth
    // look, and then nothing more is planned.
    step(manual, std::chrono::seconds(60));
    EXPECT_EQ(looks, 14);
    step(manual, std::chrono::seconds(60));
    step(manual, std::chrono::seconds(60));
    EXPECT_EQ(looks, 14) << "ended";

    // A stopped recording ends the watch at its next wake.
    busy = true;
    agent.callDetected();
    EXPECT_EQ(looks, 15);
    // The audio is still busy, so only the stop can end the watch. The wait already running wakes
    // and leaves without a look.
    agent.recordingStopped();
    step(manual, std::chrono::seconds(10));
    EXPECT_EQ(looks, 15);
    EXPECT_TRUE(agent.unknownPeers().isEmpty());

    // So does a sign-out: nothing of the call reaches the next account's feed.
    agent.callDetected();
    EXPECT_EQ(looks, 16);
    // Also empties the feed, so the count below proves both that the old cards went and that no
    // new one came.
    agent.forgetAccount();
    step(manual, std::chrono::seconds(10));
    EXPECT_EQ(looks, 16);
    EXPECT_EQ(agent.count(), 0);
}

TEST_F(AgentFeedTest, ThirtySecondsIntoARecordingWithNobodyKnownTheFeedAsksWhomAndTheTickedPeopleAreShown) {
    Agent& agent = Agent::shared();
    proto::People& people = proto::People::shared();
    const proto::Person ivan = people.add(QStringLiteral("Иван"));
    const proto::Person olga = people.add(QStringLiteral("Ольга"));
    const proto::Person petr = people.add(QStringLiteral("Пётр"));
    // Puts the three people into one project, from which the single option offered later is built.
    people.add(QStringLiteral("Инженер"), QStringLiteral("Сорвел"), ivan);
    people.add(QStringLiteral("Аналитик"), QStringLiteral("Сорвел"), olga);
    people.add(QStringLiteral("Дизайнер"), QStringLiteral("Сорвел"), petr);
    int toggles = 0;
    // New parts, not the fixture's: only the panel, the clock and the toggle sound are given.
    Agent::Parts parts;
    parts.panelVisible = [] { return true; };
    parts.clock = manual.clock();
    parts.toggleSound = [&] { ++toggles; };
    agent.setParts(std::move(parts));
    // With the recording state on, recordingStopped() posts its stop card. The state is shared, so
    // it is switched off at the end of the test.
    proto::RecordingState::shared().setRecording(true);

    // Stopped within 30 s: no question.
    agent.recordingStarted();
    step(manual, std::chrono::seconds(20));
    agent.recordingStopped();
    agent.recordingStarted();
    step(manual, std::chrono::seconds(20));
    // 40 s after the first start and 20 s after the second: had the first timer outlived its
    // recording, it would have asked at 30 s. Ten seconds more bring the second timer's question.
    EXPECT_EQ(titles(), (QStringList{"Запись пошла", "Запись остановлена", "Запись пошла"})) << "the first timer ended";
    step(manual, std::chrono::seconds(10));
    ASSERT_EQ(agent.cards().last().kind, Kind::ask);
    EXPECT_EQ(agent.cards().last().title, "С кем сейчас встреча?");
    ASSERT_EQ(agent.askOptions().size(), 1);
    const Agent::AskOption team = agent.askOptions().first();
    EXPECT_EQ(team.id, "project:Сорвел");
    EXPECT_EQ(team.title, "Команда Сорвел · 3");
    EXPECT_TRUE(agentLines().contains("агент: не понял, с кем встреча - спросил (вариантов 1)"));

    // Ticking an option ticks its people; ticking again unticks them; each tick taps.
    const Agent::AskOption two{QStringLiteral("person:x"), QStringLiteral("Двое"), {ivan.id, olga.id}};
    agent.toggle(two);
    // An option counts as chosen when all its people are ticked. `two` holds two of the team's
    // three, so the team is not chosen yet.
    EXPECT_TRUE(agent.isChosen(two));
    EXPECT_FALSE(agent.isChosen(team));
    // Adds the third person, as the team was not fully ticked. Toggling `two` then takes its two
    // people away again and leaves only the third.
    agent.toggle(team);
    agent.toggle(two);
    EXPECT_FALSE(agent.isChosen(team)) << "the shared people went with it";
    EXPECT_EQ(agent.chosen(), QSet<QUuid>{petr.id});
    // An option with no people is not chosen, although "all of its people are ticked" would hold
    // for an empty set.
    EXPECT_FALSE(agent.isChosen({QStringLiteral("person:none"), QString(), {}}));
    EXPECT_EQ(toggles, 3);
    agent.toggle(two);
    // Puts one card for each ticked person in place of the ask card, then empties the choice.
    agent.confirmWhom();
    EXPECT_EQ(titles(), (QStringList{"Запись пошла", "Запись остановлена", "Запись пошла", "Иван", "Ольга", "Пётр"}));
    EXPECT_TRUE(agent.chosen().isEmpty());

    // Somebody shown: a recording asks no more.
    agent.recordingStarted();
    step(manual, std::chrono::seconds(30));
    EXPECT_NE(agent.cards().last().kind, Kind::ask);
    proto::RecordingState::shared().setRecording(false);
}

// The ask card is answered by a short text naming people; anything else is a question (which,
// signed out here, brings the sign-in card).
TEST_F(AgentFeedTest, TypedNamesAnswerTheAskCardAndEverythingElseIsAQuestion) {
    proto::People& people = proto::People::shared();
    people.add(QStringLiteral("Иван"));
    people.add(QStringLiteral("Ольга"));
    people.add(QStringLiteral("Ян"));
    people.add(QStringLiteral("Ты"));
    // The first case has spaces, a line break and an inflected name and still answers. A question
    // mark makes a question. The limit is 80 characters: "Иван " is 5, so 75 more are accepted and
    // 76 are not. The two-letter names do not count as an answer, and without an ask card even a
    // plain name is a question.
    struct Case {
        QString typed;
        bool askCard;
        QStringList cards;
    } cases[] = {
        {QStringLiteral("  Иван и Ольгой\n"), true, {"Иван", "Ольга"}},
        {QStringLiteral("Иван и Ольга?"), true, {"С кем сейчас встреча?", "SORVEL"}},
        {QStringLiteral("Иван ") + QString(76, QLatin1Char('x')), true, {"С кем сейчас встреча?", "SORVEL"}},
        {QStringLiteral("Иван ") + QString(75, QLatin1Char('x')), true, {"Иван"}},
        {QStringLiteral("Ян и ты"), true, {"С кем сейчас встреча?", "SORVEL"}},
        {QStringLiteral("Иван"), false, {"SORVEL"}},
    };
    for (const Case& one : cases) {
        Agent& agent = Agent::shared();
        // Empties the feed so that each case starts alone; the people added above stay.
        agent.forgetAccount();
        if (one.askCard) agent.post(card(QStringLiteral("С кем сейчас встреча?"), Kind::ask));
        agent.ask(one.typed);
        // An answer takes the ask card away and leaves the people's cards; a question leaves the
        // ask card and adds the sign-in card after it.
        EXPECT_EQ(titles(), one.cards) << one.typed.toStdString();
        EXPECT_FALSE(agent.asking());
    }
    // Names are found in lower case and in inflected form.
    EXPECT_EQ(Agent::peopleNamed(QStringLiteral("с ольгой и иваном")).size(), 2);
}

} // namespace
} // namespace sorvel::test
