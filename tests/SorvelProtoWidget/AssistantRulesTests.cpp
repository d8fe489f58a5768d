// The assistant views' rules as tables: which answer the search page shows under its question,
// which actions an answer offers, the context button, the idle line, the composer's limits, the
// ask card's rows and the scope options.

#include "Widget/AssistantViews.h"

#include <gtest/gtest.h>

using namespace sorvel::proto;
using Kind = Agent::Card::Kind;

namespace {

// An empty text gives a card with no lines at all, not a card with one empty line; the table in
// the first test relies on that difference.
Agent::Card card(Kind kind, const QString& line) {
    Agent::Card made;
    made.kind = kind;
    if (!line.isEmpty()) made.lines.append(Agent::Line{QUuid::createUuid(), line, false});
    return made;
}

TEST(AssistantRulesTest, TheLatestAnswerIsTheNewestAfterTheNewestMatchingQuestion) {
    const QString a = QStringLiteral("а");
    QList<Agent::Card> feed{card(Kind::question, a), card(Kind::answer, "A1"), card(Kind::question, a)};
    // The newer question has no answer yet: nothing, not the older question's answer.
    EXPECT_EQ(AssistantRules::latestAnswer(feed, a), std::nullopt);
    feed.append(card(Kind::status, "Запись пошла"));
    feed.append(card(Kind::answer, "A2"));
    // The result is an index into the feed: the question asked last is at 2, the status card at 3
    // is passed over, and the answer is at 4.
    EXPECT_EQ(AssistantRules::latestAnswer(feed, a), 4);

    // No question at all shows nothing, while a question that no card asks falls back to the
    // newest answer. In the last row the card's text has a trailing space, so it does not match
    // and index 1 comes from that fallback.
    const struct {
        const char* what;
        QList<Agent::Card> feed;
        std::optional<QString> question;
        std::optional<qsizetype> shown;
    } cases[] = {
        {"no question, no answer", feed, std::nullopt, std::nullopt},
        {"no card asks it: the newest answer", feed, QStringLiteral("другое"), 4},
        {"a question card without lines matches nothing",
         {card(Kind::answer, "A1"), card(Kind::question, ""), card(Kind::answer, "A2")},
         QString(),
         2},
        {"an empty feed", {}, a, std::nullopt},
        {"the first line must match exactly", {card(Kind::question, "а "), card(Kind::answer, "A")}, a, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(AssistantRules::latestAnswer(c.feed, c.question), c.shown) << c.what;
}

TEST(AssistantRulesTest, AnAnswerOffersTheActionsThatRepeatNoSourceAndNotOpenChat) {
    Agent::Card answer = card(Kind::answer, "Бюджет утвердили");
    AnswerSource source;
    source.id = 12;
    // Only the first line of the record's title is used in the action titles; the second must not
    // show up in them.
    source.record = QStringLiteral("Планёрка\nвторая строка");
    source.time = QStringLiteral("цитата");
    source.day = QStringLiteral("3 марта");
    answer.sources.append(source);
    for (const char* title : {"Открыть чат", "Планёрка · 3 марта", "Повторить", "Планёрка · цитата", "Планёрка"})
        answer.actions.append(Agent::Action{QUuid::createUuid(), QString::fromUtf8(title), {}});

    // One source accounts for three titles: the record alone, with its time and with its day. An
    // action bearing one of these would only repeat the source already shown with the answer.
    EXPECT_EQ(AssistantRules::sourceTitles(answer),
              (QSet<QString>{"Планёрка", "Планёрка · цитата", "Планёрка · 3 марта"}));
    const QList<Agent::Action> offered = AssistantRules::offeredActions(answer);
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered.first().title, "Повторить");

    // With no sources there is nothing to repeat, so the same titles are now offered, in their
    // original order.
    answer.sources.clear();
    QStringList titles;
    for (const Agent::Action& action : AssistantRules::offeredActions(answer)) titles << action.title;
    EXPECT_EQ(titles, (QStringList{"Планёрка · 3 марта", "Повторить", "Планёрка · цитата", "Планёрка"}))
        << "without sources only \"Открыть чат\" is left out";
}

TEST(AssistantRulesTest, TheContextButtonTakesTheFirstCaseThatApplies) {
    using Button = AssistantRules::ContextButton;
    // The rows test precedence: the first has every condition met and still gives no button,
    // because an open scope list wins. A question comes next. The moment button needs both a
    // moment and a record; with either missing it becomes the way back to the dialogue. The moment
    // is in seconds, so 75 is shown as 01:15.
    const struct {
        bool scopeOpen;
        bool question;
        std::optional<int> moment;
        std::optional<int> record;
        Button button;
        const char* title;
    } cases[] = {
        {true, true, 75, 3, Button::none, ""},
        {false, true, 75, 3, Button::newQuestion, "Новый вопрос"},
        {false, false, std::nullopt, 3, Button::toDialogue, "К диалогу"},
        {false, false, 75, std::nullopt, Button::toDialogue, "К диалогу"},
        {false, false, 75, 3, Button::moment, "Момент 01:15"},
    };
    for (const auto& c : cases) {
        const Button button = AssistantRules::contextButton(c.scopeOpen, c.question, c.moment, c.record);
        EXPECT_EQ(button, c.button) << c.title;
        EXPECT_EQ(AssistantRules::contextButtonTitle(button, c.moment), QString::fromUtf8(c.title));
    }
}

TEST(AssistantRulesTest, TheIdleLineCountsTheUsersOpenTasksForTodayAndOverdue) {
    // The noun follows the Russian plural rule: 1 and 21 take one form, 2 and 22 another, 5 the
    // third. 11 and 111 also take the third, although they end in 1. A part whose count is zero is
    // left out, and "просрочено" gets a capital letter when it opens the line.
    const struct {
        int today;
        int overdue;
        const char* line;
    } counts[] = {
        {2, 3, "Сегодня 2 задачи · просрочено 3"}, {21, 0, "Сегодня 21 задача"}, {0, 0, "Готов записать и помнить"},
        {0, 3, "Просрочено 3"},                    {11, 0, "Сегодня 11 задач"},  {1, 4, "Сегодня 1 задача · просрочено 4"},
        {111, 0, "Сегодня 111 задач"},             {22, 0, "Сегодня 22 задачи"}, {5, 0, "Сегодня 5 задач"},
    };
    for (const auto& c : counts) EXPECT_EQ(AssistantRules::idleLine(c.today, c.overdue), QString::fromUtf8(c.line));

    // A fixed time at noon, so the result does not depend on the day the test is run.
    const QDateTime now(QDate(2026, 3, 10), QTime(12, 0));
    const auto task = [&](int dayOffset, bool done, int owner) {
        ProtoTask made;
        made.day = now.addDays(dayOffset);
        made.done = done;
        made.owner.id = owner;
        return made;
    };
    // Two open tasks of the user fall on today and one on yesterday, which gives 2 and 1. The rest
    // drop out: one is for tomorrow, one is done and one belongs to owner 7, although it is two
    // days late.
    const QList<ProtoTask> tasks{task(0, false, Voice::meID), task(0, false, Voice::meID), task(-1, false, Voice::meID),
                                 task(1, false, Voice::meID), task(0, true, Voice::meID), task(-2, false, 7)};
    EXPECT_EQ(AssistantRules::idleLine(tasks, now), "Сегодня 2 задачи · просрочено 1")
        << "tomorrow's, done and other people's tasks count for nothing";
    // When every task is left out, the line is the same as for an empty list.
    EXPECT_EQ(AssistantRules::idleLine({task(0, true, Voice::meID), task(0, false, 7)}, now), "Готов записать и помнить");
}

TEST(AssistantRulesTest, TheComposerKeepsItsFormsCharactersAsTheUserSeesThem) {
    // A family emoji is one character of seven code points.
    const QString family = QStringLiteral("👨‍👩‍👧");
    QString typed;
    // 1500 is more than either limit, so both forms have to cut the text.
    for (int i = 0; i < 1500; ++i) typed += family;
    const QString widget = AssistantRules::limitDraft(typed, false);
    const QString chat = AssistantRules::limitDraft(typed, true);
    // QString counts UTF-16 units, so the limit of 220 visible characters is 220 times the emoji's
    // size here. A cut at 220 units would keep far fewer emoji and could split one in the middle.
    EXPECT_EQ(widget, typed.left(220 * family.size()));
    EXPECT_EQ(chat, typed.left(1200 * family.size()));
    // For plain letters a unit is a character, so 300 of them are cut to exactly 220.
    EXPECT_EQ(AssistantRules::limitDraft(QString(300, QLatin1Char('a')), false).size(), 220);
    EXPECT_EQ(AssistantRules::limitDraft(QStringLiteral("что решили про бюджет?"), false), "что решили про бюджет?");
}

TEST(AssistantRulesTest, ThePanelLeavesOutMarksAndShotsAndTheDialogueKeepsTheConversation) {
    for (Kind kind : {Kind::person, Kind::ask, Kind::brief, Kind::post, Kind::question, Kind::answer, Kind::mark,
                      Kind::shot, Kind::status}) {
        // The two filters differ: a status or a brief, for example, is shown in the panel but not
        // in the dialogue, while marks and shots are in neither.
        const bool markOrShot = kind == Kind::mark || kind == Kind::shot;
        EXPECT_EQ(AssistantRules::panelShows(kind), !markOrShot) << AssistantRules::kindName(kind).toStdString();
        EXPECT_EQ(AssistantRules::dialogueShows(kind), kind == Kind::ask || kind == Kind::question || kind == Kind::answer);
    }
}

TEST(AssistantRulesTest, TheAskCardOffersGroupsFirstThenSinglePeopleAndNeverAChoiceOfNobody) {
    const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
    // Options are compared by their ids alone, which keeps the table short and still checks the
    // order.
    const auto ids = [](const QList<Agent::AskOption>& options) {
        QStringList list;
        for (const Agent::AskOption& option : options) list << option.id;
        return list;
    };
    // Groups and single people are interleaved in the first row, so each result must keep the
    // feed's relative order. The option with no people belongs to neither list.
    const struct {
        const char* what;
        QList<Agent::AskOption> options;
        QStringList groups;
        QStringList singles;
    } cases[] = {
        {"mixed, in the feed's order",
         {{"person:a", "А", {a}}, {"project:x", "Команда", {a, b, c}}, {"person:none", "", {}}, {"series:s", "Встреча", {b, c}},
          {"person:b", "Б", {b}}},
         {"project:x", "series:s"},
         {"person:a", "person:b"}},
        {"only people: no group row", {{"person:a", "А", {a}}}, {}, {"person:a"}},
        {"only choices of nobody: both rows empty", {{"person:none", "", {}}}, {}, {}},
        {"none", {}, {}, {}},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(ids(AssistantRules::askGroups(row.options)), row.groups) << row.what;
        EXPECT_EQ(ids(AssistantRules::askSingles(row.options)), row.singles) << row.what;
    }
    // Zero chosen leaves the number out instead of showing "· 0".
    EXPECT_EQ(AssistantRules::confirmTitle(0), "Готово");
    EXPECT_EQ(AssistantRules::confirmTitle(3), "Готово · 3");
    EXPECT_EQ(AssistantRules::confirmTitle(12), "Готово · 12");
}

TEST(AssistantRulesTest, TheScopeOptionsOfferTheNewestRecordsThenTheSavedOrTheRunningMeeting) {
    QList<Item> six;
    // Counts down, because scopeRows is given the newest record first; taking the first two
    // therefore yields records 6 and 5.
    for (int id = 6; id >= 1; --id) {
        Item item;
        item.id = id;
        item.title = QStringLiteral("Встреча %1\nвторая строка").arg(id);
        six << item;
    }
    // At most four records are listed after the row for all records. A saved record outside those
    // four gets its own last row, even while recording, as with record 1. If it is already listed,
    // like record 6, the last row goes to the running meeting, which is disabled. A saved id that
    // is not stored, like 42, adds nothing.
    const struct {
        const char* what;
        qsizetype records;
        std::optional<int> saved;
        bool recording;
        QStringList titles;
        bool lastDisabled;
    } cases[] = {
        {"no records", 0, std::nullopt, false, {"Все записи"}, false},
        {"no records, recording", 0, std::nullopt, true, {"Все записи", "Текущая встреча"}, true},
        {"two records, recording", 2, std::nullopt, true, {"Все записи", "Встреча 6", "Встреча 5", "Текущая встреча"}, true},
        {"the saved record is the newest", 6, 6, true,
         {"Все записи", "Встреча 6", "Встреча 5", "Встреча 4", "Встреча 3", "Текущая встреча"}, true},
        {"the saved record is the sixth", 6, 1, true,
         {"Все записи", "Встреча 6", "Встреча 5", "Встреча 4", "Встреча 3", "Эта встреча"}, false},
        {"the saved record is not stored", 6, 42, false,
         {"Все записи", "Встреча 6", "Встреча 5", "Встреча 4", "Встреча 3"}, false},
    };
    for (const auto& row : cases) {
        const QList<AssistantRules::ScopeRow> rows = AssistantRules::scopeRows(six.mid(0, row.records), row.saved, row.recording);
        QStringList titles;
        for (const AssistantRules::ScopeRow& each : rows) titles << each.title;
        EXPECT_EQ(titles, row.titles) << row.what;
        EXPECT_EQ(rows.last().disabled, row.lastDisabled) << row.what;
        // The row for all records has no context, which is also how "no scope chosen" is
        // represented.
        EXPECT_FALSE(rows.first().context) << row.what;
    }
    const QList<AssistantRules::ScopeRow> saved = AssistantRules::scopeRows(six, 1, false);
    ASSERT_TRUE(saved.last().context);
    // The row itself reads "Эта встреча", but the context it carries has the record's own first
    // title line, so the chosen scope can still be told apart later.
    EXPECT_EQ(saved.last().context->record, 1);
    EXPECT_EQ(saved.last().context->title, "Встреча 1") << "the record's short title names the scope";
}

TEST(AssistantRulesTest, ScopesAreTheSameByKindAndPayloadNotByTitle) {
    // Returns an optional so that the rows below can use it directly beside std::nullopt.
    const auto record = [](qint64 id, const QString& title) {
        Agent::Context context;
        context.record = id;
        context.title = title;
        return std::optional<Agent::Context>(context);
    };
    const QUuid someone = QUuid::createUuid();
    // Built from record 0 and the same title on purpose: against record(0, "Иван") the record
    // number and title agree, so only the kind and the person can tell the two apart.
    auto person = record(0, QStringLiteral("Иван"));
    person->kind = Agent::Context::Kind::person;
    person->person = someone;
    const struct {
        const char* what;
        std::optional<Agent::Context> a, b;
        bool same;
    } cases[] = {
        {"both none", std::nullopt, std::nullopt, true},
        {"none and a record", std::nullopt, record(1, "А"), false},
        {"the same record titled apart", record(1, "А"), record(1, "Эта встреча"), true},
        {"two records", record(1, "А"), record(2, "А"), false},
        {"a person and a record", person, record(0, "Иван"), false},
        {"the same person", person, person, true},
    };
    for (const auto& row : cases) EXPECT_EQ(AssistantRules::sameScope(row.a, row.b), row.same) << row.what;
    // No context stands for all records and has a title of its own; otherwise the context's title
    // is used as it is.
    EXPECT_EQ(AssistantRules::scopeTitle(std::nullopt), "Все записи");
    EXPECT_EQ(AssistantRules::scopeTitle(person), "Иван");
}

} // namespace
