// The summary tab's rules as tables: who owns a task, what the tab shows over every state it reads,
// the server's tasks, the main text, the text copied and read, the creeping line's place.

#include "Recording/CreepingLine.h"
#include "Detail/SummaryTabRules.h"
#include "Tasks/TaskOwner.h"
#include "SorvelProto/Design/P.h"
#include "SorvelProto/Summary/SummaryData.h"

#include <gtest/gtest.h>

using namespace sorvel::proto;
using SummaryTabRules::Situation;
using SummaryTabRules::View;

namespace {

// Tests functions that take plain values and need neither window nor store: each table row holds
// the inputs and the expected result, and a loop runs the rows and prints the failing row's input
// or label. The voices here are shared by the task owner cases, with names chosen to collide in
// part. The view cases fill a Situation by position and compare the view it leads to, and the
// later tests check the fields beside that view, the task list, the texts and the line's geometry.
const Voice anna{101, QStringLiteral("Анна Петрова"), Voice::shade(0.72)};
const Voice oleg{102, QStringLiteral("Олег"), Voice::shade(0.5)};
// Shares its first name with voice 101, so a case can tell an exact match from a match on part of
// a longer name.
const Voice annaToo{103, QStringLiteral("Анна"), Voice::shade(0.4)};
const Voice namedMe{104, QStringLiteral("Я"), Voice::shade(0.3)};
const Voice samson{105, QStringLiteral("Самсонов"), Voice::shade(0.3)};
// An empty name is contained in any text, so this voice must be passed over when names are
// compared by their parts.
const Voice blank{106, QString(), Voice::shade(0.3)};

// An argument given as {} becomes an empty string, so the cases built that way test empty texts,
// not a missing detail.
meetings::MeetingDetail summaryDetail(QString text, QString summary) {
    meetings::MeetingDetail detail;
    detail.summaryText = std::move(text);
    detail.summary = std::move(summary);
    return detail;
}

} // namespace

TEST(TaskOwner, AnOwnerTextBecomesAVoiceOfTheRecordTheUserOrAStranger) {
    struct Case {
        std::optional<QString> owner;
        QList<Voice> voices;
        int id;
        QString name;
    };
    // The rows fix the order of the rules: blank text is nobody, then a voice's exact name, then a
    // first-person word, then a match on part of a name, then a stranger under the trimmed text.
    // "анна" with voices 101 "Анна Петрова" and 103 "Анна" gives 103 although 101 comes first, as
    // the exact name goes ahead of the partial one. "Вы" is not a first-person word and stays a
    // stranger.
    const Case cases[] = {
        {std::nullopt, {anna}, Voice::unknownID, QStringLiteral("Не определён")},
        {QString(), {anna}, Voice::unknownID, QStringLiteral("Не определён")},
        {QStringLiteral(" \n\t "), {anna}, Voice::unknownID, QStringLiteral("Не определён")},
        {QStringLiteral("  олег \n"), {anna, oleg}, oleg.id, oleg.name},
        {QStringLiteral("Я"), {anna}, Voice::meID, QStringLiteral("Ты")},
        {QStringLiteral("ТЫ"), {}, Voice::meID, QStringLiteral("Ты")},
        {QStringLiteral("  я "), {oleg}, Voice::meID, QStringLiteral("Ты")},
        {QStringLiteral("Вы"), {anna}, -1, QStringLiteral("Вы")},
        // A voice named like a first-person word wins over the word list.
        {QStringLiteral("я"), {anna, namedMe}, namedMe.id, namedMe.name},
        // "сам" is the user even though "Самсонов" contains it.
        {QStringLiteral("сам"), {samson}, Voice::meID, QStringLiteral("Ты")},
        // First name and surname against a first name, and the other way; the earlier voice wins.
        {QStringLiteral("Олег Иванов"), {anna, oleg}, oleg.id, oleg.name},
        {QStringLiteral("анна"), {anna, annaToo}, annaToo.id, annaToo.name},
        {QStringLiteral("петрова"), {annaToo, anna}, anna.id, anna.name},
        {QStringLiteral("Анна"), {blank, anna}, anna.id, anna.name},
        {QStringLiteral(" Мария "), {anna, oleg, blank}, -1, QStringLiteral("Мария")},
        {QStringLiteral("Мария"), {}, -1, QStringLiteral("Мария")},
    };
    for (const Case& c : cases) {
        const Voice voice = TaskOwner::match(c.owner, c.voices);
        EXPECT_EQ(voice.id, c.id) << c.owner.value_or(QStringLiteral("<none>")).toStdString();
        EXPECT_EQ(voice.name, c.name) << c.owner.value_or(QStringLiteral("<none>")).toStdString();
        // Strangers have no voice of the record to lend a colour, so the ink colour is checked for
        // id -1 alone.
        if (c.id == -1) EXPECT_EQ(voice.color, P::ink2());
    }
}

TEST(SummaryTabRules, TheTabShowsTheFirstStateThatHoldsForItsOwnRecord) {
    const SummaryPhase ready = SummaryPhase::ready();
    // A phase in progress, given both to the introduction and to a record without turns: the
    // former must show the build and the latter must ignore it.
    const SummaryPhase simulating = SummaryPhase::building(QStringLiteral("Ищу решения"), 40);
    struct Case {
        const char* what;
        // Filled by position in the order named above the table, so a field added or moved in
        // Situation silently changes the meaning of the rows where the types still fit. The first
        // row sets local-only, transcript, engine build and detail together and still expects the
        // limit card, which puts that card ahead of the others.
        Situation situation;
        View view;
    };
    // limitBlocked, localOnly, transcript, introduction, engine builds this, step, detail, failure, simulated
    const Case cases[] = {
        {"the limit card over all", {true, true, true, false, true, {}, true, {}, ready}, View::limit},
        {"the limit card for the introduction too", {true, false, false, true, false, {}, false, {}, ready}, View::limit},
        {"local-only with a transcript", {false, true, true, false, false, {}, true, {}, ready}, View::account},
        {"local-only introduction keeps its sample", {false, true, false, true, false, {}, false, {}, ready}, View::sample},
        {"a build of this record", {false, false, true, false, true, QStringLiteral("Модель"), true, {}, ready},
         View::building},
        {"a detail", {false, false, true, false, false, {}, true, QStringLiteral("x"), ready}, View::server},
        {"its own failure", {false, false, true, false, false, {}, false, QStringLiteral("Сервис"), ready},
         View::failed},
        {"nothing yet", {false, false, true, false, false, {}, false, {}, ready}, View::notBuilt},
        {"the introduction's sample", {false, false, false, true, false, {}, false, {}, ready}, View::sample},
        {"the introduction's stored summary", {false, false, false, true, false, {}, true, {}, ready}, View::server},
        {"the introduction's simulated build", {false, false, false, true, false, {}, false, {}, simulating},
         View::building},
        {"the introduction after a cancel", {false, false, false, true, false, {}, false, {}, SummaryPhase::notBuilt()},
         View::notBuilt},
        // Another record without a transcript follows the engine, never the sample or the simulation.
        {"a record without turns", {false, false, false, false, false, {}, false, {}, simulating}, View::notBuilt},
        {"a record without turns, refused", {false, false, false, false, false, {}, false, QStringLiteral("пусто"), ready},
         View::failed},
        {"a record without turns with a digest", {false, false, false, false, false, {}, true, {}, ready}, View::server},
    };
    // Views are compared by name so that a failure prints a readable word.
    for (const Case& c : cases)
        EXPECT_EQ(SummaryTabRules::viewName(SummaryTabRules::shown(c.situation).view), SummaryTabRules::viewName(c.view))
            << c.what;
}

TEST(SummaryTabRules, BuildingShowsTheStepItsFigureAndACancelOnlyForTheSimulatedBuild) {
    Situation server{false, false, true, false, true, QStringLiteral("Модель разбирает встречу"), false, {}, {}};
    const auto engine = SummaryTabRules::shown(server);
    EXPECT_EQ(engine.step, "Модель разбирает встречу");
    // -1 means that there is no figure to show, as opposed to the simulated build's 0 below, which
    // is a real figure at the start.
    EXPECT_EQ(engine.progress, -1);
    EXPECT_FALSE(engine.cancellable) << "the engine's build cannot be stopped";

    Situation intro{false, false, false, true, false, {}, false, {}, SummaryPhase::building(QStringLiteral("Читаю"), 0)};
    const auto simulated = SummaryTabRules::shown(intro);
    EXPECT_EQ(simulated.progress, 0);
    EXPECT_TRUE(simulated.cancellable);

    Situation failed{false, false, true, false, false, {}, false, QStringLiteral("Сервер ответил кодом 500"), {}};
    EXPECT_EQ(SummaryTabRules::shown(failed).failure, "Сервер ответил кодом 500");
}

TEST(SummaryTabRules, ServerTasksComeFromTheTasksElseTheActionItems) {
    meetings::MeetingDetail both;
    // With tasks present the action items are ignored, not merged: "Другое" must not appear in the
    // result.
    both.tasks = {{QStringLiteral("local:7:0"), QStringLiteral("Разослать план"), QStringLiteral("Анна"),
                   QStringLiteral("пятница"), QStringLiteral("open")}};
    both.actionItems = {{QStringLiteral("Другое"), std::nullopt, std::nullopt, std::nullopt}};
    meetings::MeetingDetail actions;
    actions.actionItems = {{QStringLiteral("Собрать отзывы"), QStringLiteral("я"), std::nullopt, std::nullopt},
                           {QStringLiteral("Обновить сайт"), std::nullopt, QStringLiteral("2026-03-02"), std::nullopt}};
    using Task = SummaryTabRules::ShownTask;
    EXPECT_EQ(SummaryTabRules::serverTasks(both),
              (QList<Task>{{QStringLiteral("Разослать план"), QStringLiteral("Анна"), QStringLiteral("пятница")}}));
    // Owner and due pass through as written: "я" is not resolved to the user here and the date
    // stays text. Resolving an owner is TaskOwner's work.
    EXPECT_EQ(SummaryTabRules::serverTasks(actions),
              (QList<Task>{{QStringLiteral("Собрать отзывы"), QStringLiteral("я"), std::nullopt},
                           {QStringLiteral("Обновить сайт"), std::nullopt, QStringLiteral("2026-03-02")}}));
    EXPECT_TRUE(SummaryTabRules::serverTasks({}).isEmpty());
}

TEST(SummaryTabRules, TheMainTextAndTheTextCopiedOrRead) {
    // No detail at all gives the sample text, while a detail whose texts are both empty gives an
    // empty string, so a real record never borrows the sample's words.
    EXPECT_EQ(SummaryTabRules::mainText(std::nullopt), SummaryData::mainText);
    EXPECT_EQ(SummaryTabRules::mainText(summaryDetail(QStringLiteral("Итог"), QStringLiteral("Кратко"))), "Итог");
    EXPECT_EQ(SummaryTabRules::mainText(summaryDetail({}, QStringLiteral("Кратко"))), "Кратко");
    EXPECT_EQ(SummaryTabRules::mainText(summaryDetail({}, {})), "");

    struct Case {
        std::optional<QString> spoken;
        bool transcript;
        bool introduction;
        std::optional<QString> correction;
        std::optional<QString> text;
    };
    const QString engineText = QStringLiteral("Итог. Решили");
    const QString mine = QStringLiteral("Моя правка");
    // The engine's text wins over a correction when there is one. Without it, a correction or the
    // sample counts for the introduction alone: the same correction gives no text for a record
    // that has a transcript, nor for one that has neither flag.
    const Case cases[] = {
        {engineText, true, false, mine, engineText},
        {engineText, false, true, std::nullopt, engineText},
        {std::nullopt, true, false, mine, std::nullopt},
        {std::nullopt, false, true, mine, mine},
        {std::nullopt, false, true, std::nullopt, SummaryData::mainText},
        // The sample's text never stands for another record.
        {std::nullopt, false, false, std::nullopt, std::nullopt},
        {std::nullopt, false, false, mine, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SummaryTabRules::spokenChoice(c.spoken, c.transcript, c.introduction, c.correction), c.text)
            << c.transcript << c.introduction;
}

TEST(CreepingLine, TheSegmentEntersAtTheLeftAndLeavesAtTheRightEveryCycle) {
    struct Case {
        double width;
        double seconds;
        double offset;
    };
    // The segment is 30% of the width and crosses from -30% to 100% in 1.6 s. For width 100 that
    // is 130 units: at 0.8 s it is at -30 + 65 = 35, and at 3.6 s, two cycles and a quarter, at
    // -30 + 32.5 = 2.5. Just before 1.6 s it is still at the right end and at 1.6 s it is back at
    // the left. Width 0 gives 0.
    const Case cases[] = {
        {100, 0, -30},        {100, 0.8, 35},    {100, 1.6, -30},  {100, 1.599999, 100 - 0.0001},
        {100, 3.2 + 0.4, 2.5}, {200, 0.8, 70},   {0, 0.5, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CreepingLine::offset(c.width, c.seconds), c.offset, 1e-3) << c.width << " " << c.seconds;
}
