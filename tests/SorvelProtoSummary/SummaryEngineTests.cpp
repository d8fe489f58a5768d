// The summary engine over a real library in the test's home, signed in against the identity
// double, the summariser double answering on the same server.
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Summary/SummaryEngine.h"
#include "SorvelProto/Summary/SummaryService.h"
#include "SummaryTestSupport.h"
#include "support/LibraryTask.h"

namespace sorvel::test {
namespace {

using nlohmann::json;
using proto::Library;
using proto::SummaryEngine;
using proto::Turn;
using proto::Voice;

// The library's hooks as the engine's tests need them, set before the library is made.
struct LibraryWorld {
    LibraryWorld() {
        proto::LibraryHooks& hooks = proto::LibraryHooks::shared();
        hooks = {};
        // Keeps the test's people in memory.
        hooks.people = proto::PeopleDirectory::inMemory();
        hooks.registerUndo = [this](const QString& title, std::function<void()> revert) {
            undo.emplace_back(title, std::move(revert));
        };
        user = hooks.people.add(QStringLiteral("Ты"));
        anna = hooks.people.add(QStringLiteral("Анна"));
        // A person whose name is only white space, for the case where a turn is linked to someone
        // but there is no name to show.
        blank = hooks.people.add(QStringLiteral(" \t"));
        // The id is copied into the handler, so the roles do not depend on the member. Анна has
        // one role without a project and one for "релиз", which lets the tests see how the current
        // project narrows them.
        hooks.people.roles = [annaID = anna.id](const QUuid& person) {
            if (person != annaID) return QList<proto::PersonRole>();
            return QList<proto::PersonRole>{{QStringLiteral("Аналитик"), QString()},
                                            {QStringLiteral("Ведущая"), QStringLiteral("релиз")}};
        };
        // Gives the same project for any record. Its capital letter differs from the one in Анна's
        // role, so the two match only if case is ignored.
        hooks.people.project = [](int) { return std::optional<QString>(QStringLiteral("Релиз")); };
    }

    proto::Person user;
    proto::Person anna;
    proto::Person blank;
    std::vector<std::pair<QString, std::function<void()>>> undo;
};

// The speaker's name is taken from the voice even when a person is given, so the engine has to
// find the person's name itself.
Turn turn(const Voice& voice, std::optional<QUuid> person, QString text, QString time) {
    return {proto::freshID(), voice, voice.name, person, std::move(text), std::move(time)};
}

// Numbered voices with default names. Whether such a name is replaced depends on the person
// attached to the turn.
const Voice first{100, QStringLiteral("Собеседник 1"), Voice::shade(0.72)};
const Voice second{101, QStringLiteral("Собеседник 2"), Voice::shade(0.6)};
const Voice third{102, QStringLiteral("Собеседник 3"), Voice::shade(0.5)};

// Fixture with one engine over a real library. The order of the members matters: the world sets
// the hooks before the library is built, and the engine comes last because it is made from the
// library and the service and must be destroyed before them.
class SummaryEngineTest : public SignedInSummaryTest {
protected:
    // A finished recording with the lines, as processing leaves it.
    int recording(const QString& session, const QString& title, const QList<Turn>& lines) {
        const int id = sorvel::test::written(library.beginProcessing(
            proto::ProcessingIdentity::recording(session), title, meetingDay, 90, {}, {}, {}, {}));
        // A working copy of the state. Its attempt id goes with each later write, so all of them
        // belong to the same run of processing.
        proto::RecordProcessingState state = *library.processingState(id);
        const QUuid attempt = *state.attemptID;
        // The record is taken through the phases in order, with each one written before the next,
        // and only then completed with its lines.
        state.phase = proto::ProcessingPhase::transcribing;
        sorvel::test::written(library.updateProcessing(state, id, attempt));
        state.phase = proto::ProcessingPhase::finalizing;
        sorvel::test::written(library.updateProcessing(state, id, attempt));
        sorvel::test::written(library.completeProcessing(id, attempt, lines, {}));
        return id;
    }
    // Five turns by four voices that cover the ways of naming a speaker: the user, a known person
    // who speaks twice, a person the directory does not know, and one with a blank name. Together
    // they are well over the 200-scalar minimum, so a build gets as far as the server.
    QList<Turn> meetingTurns() const {
        return {
            turn(Voice::me(), world.user.id, QStringLiteral("Начинаем планёрку по релизу, всем привет."),
                 QStringLiteral("00:00")),
            turn(first, world.anna.id,
                 QStringLiteral("Сборка почти готова, осталось прогнать тесты установщика на чистой машине."),
                 QStringLiteral("00:05")),
            turn(second, QUuid::createUuid(), QStringLiteral("Заметки к выпуску я возьму на себя."),
                 QStringLiteral("00:12")),
            turn(third, world.blank.id, QStringLiteral("Клиентам напишем после выпуска, не раньше."),
                 QStringLiteral("00:20")),
            turn(first, world.anna.id, QStringLiteral("Тогда выпускаем в пятницу, заморозка в четверг."),
                 QStringLiteral("00:31"))};
    }
    // The expected transcript. A person found in the directory gives the line's name; an unknown
    // or blank-named one falls back to the voice's own, as in "Собеседник 2" and "Собеседник 3".
    // Lines are joined by a line break, with none after the last.
    QString meetingText() const {
        return QStringLiteral(
            "[00:00] Ты: Начинаем планёрку по релизу, всем привет.\n"
            "[00:05] Анна: Сборка почти готова, осталось прогнать тесты установщика на чистой машине.\n"
            "[00:12] Собеседник 2: Заметки к выпуску я возьму на себя.\n"
            "[00:20] Собеседник 3: Клиентам напишем после выпуска, не раньше.\n"
            "[00:31] Анна: Тогда выпускаем в пятницу, заморозка в четверг.");
    }
    // Both are checked because they can differ: after sign-out the engine is free while its old
    // request is still on the wire.
    bool idle() const { return !engine.building() && !service.busy(); }

    // Local time on a fixed day, so the card's date and the "5 марта" in the title do not change
    // with the day the tests are run.
    const QDateTime meetingDay = QDateTime(QDate(2026, 3, 5), QTime(10, 0));
    LibraryWorld world;
    Library library;
    proto::SummaryService service;
    SummaryEngine engine{library, service};
};

TEST_F(SummaryEngineTest, ABuildSendsTheCardStoresTheDigestRetitlesAndAnnounces) {
    signIn();
    const int id = recording(QStringLiteral("S1"), QStringLiteral("Планёрка"), meetingTurns());
    const int other = recording(QStringLiteral("S2"), QStringLiteral("Другая"), meetingTurns());
    // The hold is placed before the build starts; otherwise the answer could arrive before the
    // running state has been checked.
    const auto held = summariser.holdNext();
    engine.build(id, QStringLiteral("Планёрка"), library.turns(id), 90);
    EXPECT_EQ(engine.building(), id);
    EXPECT_EQ(engine.step(), QStringLiteral("Модель разбирает встречу"));
    EXPECT_FALSE(engine.failure());
    ASSERT_TRUE(held->waitUntilAttached());
    EXPECT_TRUE(service.busy());

    // The call is ignored and not queued: when the first build ends, the server has seen one
    // request.
    engine.build(other, QStringLiteral("Другая"), library.turns(other), 30);
    EXPECT_EQ(engine.building(), id) << "a second build is ignored";
    EXPECT_EQ(engine.step(), QStringLiteral("Модель разбирает встречу"));
    held->write(SummarizeServerDouble::answerBody(SummarizeServerDouble::sampleResult()));
    held->finish();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_EQ(engine.step(), QString());
    EXPECT_FALSE(engine.failure());
    ASSERT_EQ(summaries(), 1);

    // 90 seconds are sent as 2 minutes. Анна appears once despite her two turns, with just the
    // role that fits the project. The person unknown to the directory is left out, while the
    // blank-named one is sent with the name as stored and no role, although the transcript uses
    // the voice's name for the same speaker.
    EXPECT_EQ(summariser.bodies()[0], (json{{"title", "Планёрка"},
                                            {"text", meetingText().toStdString()},
                                            {"kind", "meeting"},
                                            {"project", "Релиз"},
                                            {"date", "2026-03-05"},
                                            {"duration_minutes", 2},
                                            {"participants",
                                             {{{"name", "Ты"}, {"role", "записал встречу, читатель разбора"}},
                                              {{"name", "Анна"}, {"role", "Ведущая"}},
                                              {{"name", " \t"}}}}}));

    const QString dated = QStringLiteral("Планёрка релиза · 5 марта");
    // A second Library reads the files, so the checks on it cover what was saved and not what the
    // first one holds in memory.
    Library reread;
    EXPECT_EQ(reread.item(id)->title, dated) << "the title reached the library file";
    proto::SorvelLink::Digest digest;
    digest.text = QStringLiteral("Команда договорилась выпустить сборку в пятницу.");
    digest.points = {QStringLiteral("Сборка почти готова"), QStringLiteral("Тесты зелёные")};
    digest.decisions = {QStringLiteral("Выпускаем в пятницу"), QStringLiteral("Заморозка в четверг")};
    // A task line joins the action's text, assignee and due phrase with " · ". An action with
    // neither of the last two stays as its bare text.
    digest.tasks = {QStringLiteral("Подготовить заметки к выпуску · Анна · к в пятницу"),
                    QStringLiteral("Проверить установщик"), QStringLiteral("Написать клиентам")};
    EXPECT_EQ(reread.summary(id), digest) << "the digest reached the library file";

    // The tasks hook gets text and assignee as separate fields and not the joined lines of the
    // digest.
    const QList<proto::SummaryAction> actions{
        {QStringLiteral("Подготовить заметки к выпуску"), QStringLiteral("Анна")},
        {QStringLiteral("Проверить установщик"), std::nullopt},
        {QStringLiteral("Написать клиентам"), std::nullopt}};
    ASSERT_EQ(calls.tasks.size(), 1);
    EXPECT_EQ(calls.tasks[0].item, id);
    EXPECT_EQ(calls.tasks[0].meeting, dated);
    EXPECT_EQ(calls.tasks[0].actions, actions);
    ASSERT_EQ(calls.tasks[0].dueDates.size(), 1u);
    // The key is the action's bare text, so it matches SummaryAction's text and not the longer
    // line in the digest.
    const QDateTime due = calls.tasks[0].dueDates.at(QStringLiteral("Подготовить заметки к выпуску"));
    EXPECT_EQ(due, QDate(2026, 3, 13).startOfDay());
    QStringList voiceNames;
    for (const Voice& voice : calls.tasks[0].voices)
        voiceNames.append(QString::number(voice.id) + QLatin1Char(' ') + voice.name);
    // One entry per voice in order of first appearance. Voice 100 takes the name of its person;
    // 101 and 102 have no usable name to take and keep their own.
    EXPECT_EQ(voiceNames, (QStringList{"0 Ты", "100 Анна", "101 Собеседник 2", "102 Собеседник 3"}));
    ASSERT_EQ(calls.ready.size(), 1);
    EXPECT_EQ(calls.ready[0].decisions, digest.decisions);
    EXPECT_EQ(calls.ready[0].points, digest.points);
    EXPECT_EQ(calls.ready[0].actions, actions);
    ASSERT_EQ(calls.notices.size(), 1);
    EXPECT_EQ(calls.notices[0].title, QStringLiteral("Саммари готово: ") + dated);
    // The numbers count decisions and tasks; the two key points are not part of the notice.
    EXPECT_EQ(calls.notices[0].detail, QStringLiteral("2 решения · 3 задачи"));
    EXPECT_FALSE(calls.notices[0].item);
    // The message about the new title leaves out the date, although the stored title carries it.
    EXPECT_EQ(calls.shown, QStringList{QStringLiteral("Название: Планёрка релиза · было: Планёрка")});
    EXPECT_EQ(calls.plays, QStringList{QStringLiteral("balink")});

    const QStringList lines = journalLines();
    // The length in the journal is counted in characters as the user sees them, on the transcript
    // that was sent.
    EXPECT_TRUE(
        lines.contains(QStringLiteral("состояние · саммари: карточка - проект Релиз, участников 3, знаков ") +
                       QString::number(proto::Graphemes::count(meetingText()))));
    EXPECT_TRUE(lines.contains(
        QStringLiteral("действие · саммари: сервер ответил, модель sorvel-summary-2, токенов 1834")));
    EXPECT_TRUE(lines.contains(QStringLiteral("действие · название из саммари: Планёрка релиза")));

    const auto detail = engine.detail(id);
    ASSERT_TRUE(detail);
    EXPECT_EQ(detail->id.rawValue, QStringLiteral("local-") + QString::number(id));
    // The cached detail keeps the title the build was started with, not the new one given to the
    // record.
    EXPECT_EQ(detail->title, QStringLiteral("Планёрка"));
    EXPECT_EQ(detail->speakers.size(), 4u);
    // Here the speaker carries the voice's own name, unlike the voices passed to the tasks hook,
    // where the same voice is called Анна.
    EXPECT_EQ(detail->speakers[1],
              meetings::MeetingSpeakerImportDTO(first.name, first.name, QStringLiteral("С")));
    // The summary, then the points, then the decisions are joined with ". ". Tasks are not spoken.
    EXPECT_EQ(
        engine.spokenText(id),
        digest.text +
            QStringLiteral(". Сборка почти готова. Тесты зелёные. Выпускаем в пятницу. Заморозка в четверг"));
    // A correction replaces just the summary at the start; the points and decisions still follow
    // it.
    calls.corrections[id] = QStringLiteral("Своими словами");
    EXPECT_TRUE(engine.spokenText(id)->startsWith(QStringLiteral("Своими словами. Сборка")));

    ASSERT_FALSE(world.undo.empty());
    EXPECT_EQ(world.undo.back().first, QStringLiteral("переименование записи"));
    // Running the rename step restores the old title in the live library, so the record is called
    // "Планёрка" again before the next build.
    world.undo.back().second();
    EXPECT_EQ(library.item(id)->title, QStringLiteral("Планёрка"));

    // The same dated title again changes nothing and shows nothing.
    engine.build(id, dated, library.turns(id), 90);
    // A second notice is expected even when the title stays the same, so its arrival marks the end
    // of this build better than idleness alone.
    ASSERT_TRUE(waitUntil([&] { return idle() && calls.notices.size() == 2; }));
    // Still the single message from the first build.
    EXPECT_EQ(calls.shown.size(), 1);
}

// Fault mended: after sign-out a new build can start while the old answer is on the wire; the
// old completion used to clear the new build's state.
TEST_F(SummaryEngineTest, ALateAnswerAfterSignOutLeavesTheNewerBuildAlone) {
    signIn();
    const int before = recording(QStringLiteral("S1"), QStringLiteral("Старая"), meetingTurns());
    const int after = recording(QStringLiteral("S2"), QStringLiteral("Новая"), meetingTurns());
    // Holds are used up in the order they are made, one per request. Waiting until a request is
    // attached before starting the next build keeps each answer paired with its own build.
    const auto late = summariser.holdNext();
    engine.build(before, QStringLiteral("Старая"), library.turns(before), 90);
    ASSERT_TRUE(late->waitUntilAttached());
    // Clears what the engine shows at once but does not withdraw the request, which is why two are
    // counted in flight below.
    engine.forgetAccount();
    EXPECT_FALSE(engine.building());
    EXPECT_EQ(engine.step(), QString());

    // This reply will carry status 422, which the engine reports as an empty summary.
    const auto current = summariser.holdNext(422);
    engine.build(after, QStringLiteral("Новая"), library.turns(after), 90);
    ASSERT_TRUE(current->waitUntilAttached());
    EXPECT_EQ(service.inFlight(), 2);
    late->write(SummarizeServerDouble::answerBody(SummarizeServerDouble::sampleResult()));
    late->finish();
    // The notice is the sign to wait for: the engine cannot be idle yet, because the newer build
    // is still being held.
    ASSERT_TRUE(waitUntil([&] { return calls.notices.size() == 1; }));
    EXPECT_EQ(engine.building(), after) << "the newer build still runs";
    EXPECT_EQ(engine.step(), QStringLiteral("Модель разбирает встречу"));
    EXPECT_TRUE(service.busy()) << "its request is still on the wire";
    EXPECT_TRUE(engine.detail(before)) << "the late answer is still cached and stored";
    EXPECT_TRUE(library.summary(before));

    current->write(R"({"detail": "nothing to summarise"})");
    current->finish();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    // The failure has its own wording; the "detail" from the server's reply does not reach the
    // user.
    EXPECT_EQ(engine.failure(),
              (SummaryEngine::Failure{after, QStringLiteral("Сервер ответил пустым разбором")}));
    EXPECT_EQ(engine.failureFor(after), QStringLiteral("Сервер ответил пустым разбором"));
    EXPECT_EQ(engine.failureFor(before), QString()) << "a failure shows only for its own record";

    // A late failure after sign-out leaves the newer build's fields alone too.
    const auto stale = summariser.holdNext();
    const auto newest = summariser.holdNext();
    engine.build(before, QStringLiteral("Старая"), library.turns(before), 90);
    ASSERT_TRUE(stale->waitUntilAttached());
    engine.forgetAccount();
    engine.build(after, QStringLiteral("Новая"), library.turns(after), 90);
    ASSERT_TRUE(newest->waitUntilAttached());
    // An empty object has no "result", so the request fails although the body is valid JSON.
    stale->write("{}");
    stale->finish();
    // The count of requests is the sign to wait for, because a stale failure leaves no notice and
    // no change in the engine's fields.
    ASSERT_TRUE(waitUntil([&] { return service.inFlight() == 1; })) << "the late request failed";
    EXPECT_EQ(engine.building(), after);
    // Neither the stale failure nor the earlier 422 for this record is shown while the new build
    // runs.
    EXPECT_FALSE(engine.failure());
    newest->write(SummarizeServerDouble::answerBody(SummarizeServerDouble::sampleResult()));
    newest->finish();
    ASSERT_TRUE(waitUntil([&] { return idle(); }));
    EXPECT_FALSE(engine.failure());
}

TEST_F(SummaryEngineTest, RefusalsReachNoServer) {
    // Recorded before signing in on purpose: the first refusal needs a user without an account.
    const int id = recording(QStringLiteral("S1"), QStringLiteral("Планёрка"), meetingTurns());
    engine.build(id, QStringLiteral("Планёрка"), library.turns(id), 90);
    EXPECT_EQ(engine.failure(),
              (SummaryEngine::Failure{id, QStringLiteral("Саммари собирает сервер - нужен вход")}));
    signIn();
    // Local-only mode is refused with the same words as a missing sign-in, even though the account
    // is there.
    proto::AuthState::shared().setLocalOnly(true);
    engine.build(id, QStringLiteral("Планёрка"), library.turns(id), 90);
    EXPECT_EQ(engine.failureFor(id), QStringLiteral("Саммари собирает сервер - нужен вход"));
    proto::AuthState::shared().setLocalOnly(false);

    // An empty list of turns is a failure tied to the record, unlike the short text below, which
    // is shown as a passing message.
    engine.build(id, QStringLiteral("Планёрка"), {}, 90);
    EXPECT_EQ(engine.failureFor(id), QStringLiteral("Расшифровка пустая - собирать нечего"));

    // The line becomes "[00:00] Ты: Коротко", which is 19 scalars. The time and the name count
    // towards the minimum of 200, since the finished text is what is measured.
    const QList<Turn> brief{
        turn(Voice::me(), std::nullopt, QStringLiteral("Коротко"), QStringLiteral("00:00"))};
    engine.build(id, QStringLiteral("Планёрка"), brief, 5);
    EXPECT_EQ(engine.failureFor(id), QStringLiteral("Расшифровка пустая - собирать нечего"))
        << "left as it was";
    EXPECT_FALSE(engine.building());
    EXPECT_EQ(calls.shown, QStringList{QStringLiteral("Не собрал саммари: в тексте меньше 200 знаков")});
    EXPECT_EQ(calls.taps, QStringList{QStringLiteral("tap_click")});
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("состояние · саммари: мало текста - 19 знаков при пороге 200, запрос не отправлен")));

    // The one line is over the cap, so it is dropped whole and not cut. That leaves no text, and
    // the build ends as it does for an empty transcript.
    const QList<Turn> huge{turn(Voice::me(), std::nullopt, QString(200001, u'я'), QStringLiteral("00:00"))};
    engine.build(id, QStringLiteral("Планёрка"), huge, 5);
    EXPECT_EQ(engine.failureFor(id), QStringLiteral("Расшифровка пустая - собирать нечего"));
    EXPECT_TRUE(
        journalLines().contains(QStringLiteral("состояние · саммари: в сервис не поместилось реплик - 1")));
    // Checked once at the end, so it covers all the refusals above.
    EXPECT_EQ(summaries(), 0);
    EXPECT_FALSE(service.busy());
}

TEST_F(SummaryEngineTest, ThePlainTextKeepsWholeLinesUpToTheCapInCharacters) {
    // 199,000 characters of two code units each: counted in UTF-16 this line alone would not fit.
    const QString wide = QStringLiteral("e\u0301").repeated(199000);
    const QList<Turn> lines{turn(Voice::me(), std::nullopt, wide, QStringLiteral("00:00")),
                            turn(first, std::nullopt, QString(2000, u'x'), QStringLiteral("00:01")),
                            turn(second, std::nullopt, QString(500, u'y'), QStringLiteral("00:02"))};
    // The first line is 199,012 characters with its prefix. The second would bring the text to
    // 201,035 and is dropped; the third is still tried and ends it at 199,535.
    const QString text = SummaryEngine::plain(lines);
    EXPECT_TRUE(text.startsWith(QStringLiteral("[00:00] Ты: ") + wide.left(20)));
    EXPECT_TRUE(text.endsWith(QStringLiteral("[00:02] Собеседник 2: ") + QString(500, u'y')));
    EXPECT_FALSE(text.contains(u'x')) << "the line that does not fit is dropped, a later shorter one is kept";
    EXPECT_LE(proto::Graphemes::count(text), SummaryEngine::plainTextCap);
    EXPECT_TRUE(
        journalLines().contains(QStringLiteral("состояние · саммари: в сервис не поместилось реплик - 1")));
}

TEST_F(SummaryEngineTest, StoredDigestsAndCardsFollowTheirRules) {
    const int id = recording(QStringLiteral("S1"), QStringLiteral("Планёрка"), meetingTurns());
    // There is no detail before a build or a stored digest, even though the record and its turns
    // exist.
    EXPECT_FALSE(engine.detail(id));
    proto::SorvelLink::Digest digest;
    digest.text = QStringLiteral("Итог");
    digest.tasks = {QStringLiteral("Первая"), QStringLiteral("Вторая")};
    // Stored straight into the library with no build, so the engine has nothing cached and has to
    // make the detail from the digest.
    library.storeSummary(digest, id);
    const auto detail = engine.detail(id);
    ASSERT_TRUE(detail);
    const QString local = QStringLiteral("local:") + QString::number(id);
    // A detail made from the library has a colon after "local", while one from a finished build
    // has a hyphen, so the two sources can be told apart. Task ids add the position, counted from
    // zero.
    EXPECT_EQ(detail->id.rawValue, local);
    ASSERT_EQ(detail->tasks.size(), 2u);
    EXPECT_EQ(detail->tasks[1].id, local + QStringLiteral(":1"));
    EXPECT_EQ(SummaryEngine::taskLines(*detail), digest.tasks);
    EXPECT_FALSE(engine.spokenText(id)) << "a summary known only from the library is not read";
    calls.corrections[id] = QStringLiteral("Правка");
    // With no built summary the correction is spoken by itself.
    EXPECT_EQ(engine.spokenText(id), QStringLiteral("Правка"));

    // The turns are real but the id is not in the library, so there is no date to take, and a
    // length of zero gives no minutes instead of 0.
    const proto::SummaryCard note = engine.card(424242, meetingTurns(), 0);
    EXPECT_EQ(note.kind, QStringLiteral("note")) << "a record the library does not list";
    EXPECT_FALSE(note.date);
    EXPECT_FALSE(note.minutes);
    // Seconds are rounded to the nearest minute: 89 is 1.48 and gives 1, while 90 is exactly 1.5
    // and goes up to 2. A negative length gives no value at all.
    EXPECT_EQ(engine.card(id, {}, 89).minutes, 1);
    EXPECT_EQ(engine.card(id, {}, 90).minutes, 2);
    EXPECT_EQ(engine.card(id, {}, -5).minutes, std::nullopt);
    EXPECT_EQ(engine.card(id, {}, std::numeric_limits<double>::infinity()).minutes, std::nullopt)
        << "no length to round";
    // The range has to be checked before the conversion, because turning a double into an integer
    // type that cannot hold it is undefined behaviour in C++.
    EXPECT_EQ(engine.card(id, {}, 1e300).minutes, std::nullopt) << "more minutes than a count holds";
    // Replaced after the library and the engine were made and still takes effect, so the hook is
    // looked up when a card is built and not kept from the start.
    proto::LibraryHooks::shared().people.project = [](int) { return std::optional<QString>(); };
    const proto::SummaryCard unscoped = engine.card(id, meetingTurns(), 60);
    ASSERT_EQ(unscoped.participants.size(), 3);
    // Roles are joined with "; ", and a role's project follows it after " · ". With the project
    // "Релиз" the same person was sent with "Ведущая" alone.
    EXPECT_EQ(unscoped.participants[1].role, QStringLiteral("Аналитик; Ведущая · релиз"))
        << "without a project every role, each with its project";
}

} // namespace
} // namespace sorvel::test
