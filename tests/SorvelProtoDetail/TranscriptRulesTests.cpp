// The transcript tab's rules: spans, screenshot windows, marks, roles and the spoken turn; the
// dropped fragments' blocks, labels and clock; the empty causes. Then the rows as the list binds
// them over a real library, playing on a scripted player.

#include "Detail/TranscriptModel.h"
#include "Detail/ScrollTracker.h"
#include "Detail/TranscriptRules.h"
#include "DetailFixture.h"
#include "../SorvelProtoLibrary/LibraryFixture.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Playback/Sound.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
using TranscriptRules::Dropped;
using Reason = Dropped::Reason;

namespace {

// Every call takes a fresh id, so two turns with the same text and time are still distinct. The
// time is plain clock text that the rules parse, which lets a test pass something that is no clock
// at all. Turns share voice 100 unless another is given.
Turn spokenTurn(const QString& text, const QString& time, int voice = 100) {
    return {freshID(), Voice{voice, QStringLiteral("Собеседник 1"), Qt::white}, {}, std::nullopt, text, time};
}

// Only the number of words matters to a span, which grows by 0.32 s a word: 20 words make 6.4 s
// and 40 make 12.8 s.
QString words(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out.append(QStringLiteral("слово"));
    return out.join(' ');
}

// A duration of 0 stands for a length not yet known. Marks, project and the two lookups stay at
// their defaults, so a test fills in just what it checks.
TranscriptRules::Sources readyAt(double position, double duration = 0) {
    TranscriptRules::Sources sources;
    sources.state = PlaybackLifecycleState::ready(7);
    sources.position = position;
    sources.duration = duration;
    return sources;
}

} // namespace

TEST(TranscriptRules, SpansRunAFifthOfASecondAndAThirdPerWordUpToTheNextTurn) {
    // The last time cannot be parsed and counts as 0, which puts the fourth turn's start before
    // the third's. That gives both odd cases below from one list.
    const QList<Turn> turns{spokenTurn("один", "00:00"), spokenTurn(words(20), "00:10"),
                            spokenTurn("три", "00:14"), spokenTurn("нет", "не время")};
    const auto prepared = TranscriptRules::prepare(turns, readyAt(0));
    ASSERT_EQ(prepared.bounds.size(), 4);
    EXPECT_EQ(prepared.bounds.at(0), std::pair(0.0, 1.2)) << "one word: at least 1.2 s";
    // 20 words would run from 10 to 16.4, but the next turn starts at 14.
    EXPECT_EQ(prepared.bounds.at(1), std::pair(10.0, 14.0)) << "6.4 s cut at the next turn";
    // The end is the smaller of 14 + 1.2 and the next start, here 0. It may therefore lie before
    // the start, and code that reads bounds must not assume a positive length.
    EXPECT_EQ(prepared.bounds.at(2), std::pair(14.0, 0.0)) << "a start past the next turn's is cut there";
    EXPECT_EQ(prepared.bounds.at(3), std::pair(0.0, 1.2)) << "no clock: from 0, the duration unknown";
    EXPECT_EQ(prepared.shots.at(0).first, 0.0);
    EXPECT_EQ(prepared.shots.at(1), std::pair(10.0, 14.0));
    // The last window has no end, so a screenshot taken long after the final words still has a
    // turn to belong to.
    EXPECT_EQ(prepared.shots.at(3).second, std::numeric_limits<double>::max());
}

TEST(TranscriptRules, TheLastTurnIsSpokenForFourSecondsOrUpToTheLength) {
    const QList<Turn> turns{spokenTurn(words(40), "00:10")};
    // 40 words would end at 22.8. With the length unknown the last turn is held to four seconds,
    // 10 to 14; with a length of 60 the full 12.8 s fit and the end stays 22.8.
    EXPECT_EQ(TranscriptRules::prepare(turns, readyAt(0, 0)).bounds.at(0), std::pair(10.0, 14.0));
    EXPECT_EQ(TranscriptRules::prepare(turns, readyAt(0, 60)).bounds.at(0), std::pair(10.0, 22.8));
}

TEST(TranscriptRules, TheLastMatchingTurnIsSpokenAndNoneInAPause) {
    const QList<Turn> turns{spokenTurn("раз два", "00:05"), spokenTurn("три", "00:05"), spokenTurn("а", "00:20")};
    EXPECT_EQ(TranscriptRules::prepare(turns, readyAt(5.5)).speaking, 1) << "the later of two equal starts";
    // The second turn has one word and so the minimum span, 5 to 6.2. Position 8 is past it and
    // before the turn at 20, hence no value rather than the nearest turn.
    EXPECT_EQ(TranscriptRules::prepare(turns, readyAt(8)).speaking, std::nullopt) << "after the spoken span";
    auto opening = readyAt(5.5);
    // The position is the one that matched above; only the state differs, so a player still
    // opening marks no turn as spoken.
    opening.state = PlaybackLifecycleState::opening(7);
    EXPECT_EQ(TranscriptRules::prepare(turns, opening).speaking, std::nullopt);
}

TEST(TranscriptRules, MarksShowTheFirstInsideTheTurnAndRolesTheirProject) {
    const QList<Turn> turns{spokenTurn("а", "00:10", 100), spokenTurn("б", "01:00", 101),
                            spokenTurn("в", "1:02:00", 100)};
    auto sources = readyAt(0);
    // The marks are deliberately out of order: 70 stands before 65, so taking the first in the
    // list instead of the earliest in time would give 01:10. 3725 lies five seconds into the turn
    // at 1:02:00.
    sources.marks = {3725, 70, 65, 5};
    sources.project = QStringLiteral("Север");
    const QUuid anna = QUuid::createUuid();
    // Voice 101 has no person, which is the case where the role lookup has nobody to ask about.
    sources.personOf = [&](int voice) { return voice == 100 ? std::optional(anna) : std::nullopt; };
    sources.roleOf = [&](const QUuid& person, const std::optional<QString>& project) {
        EXPECT_EQ(person, anna);
        EXPECT_EQ(project, QStringLiteral("Север"));
        return std::optional(std::pair(QStringLiteral("CEO"), QStringLiteral("Север")));
    };
    const auto prepared = TranscriptRules::prepare(turns, sources);
    EXPECT_EQ(prepared.marks.at(0), std::nullopt) << "a mark before the first turn shows nowhere";
    EXPECT_EQ(prepared.marks.at(1), QStringLiteral("01:05")) << "the earlier of two";
    EXPECT_EQ(prepared.marks.at(2), QStringLiteral("1:02:05"));
    // Roles are keyed by voice, not by turn: the two turns of voice 100 share one entry, and voice
    // 101 has no entry at all.
    EXPECT_EQ(prepared.roles, (QHash<int, QString>{{100, "· CEO · Север"}}));
}

TEST(TranscriptRules, DroppedBlocksLabelsAndClock) {
    const QList<Dropped> dropped{{1, 2, "ааа", Reason::repetition(4)},
                                 {59.5, 61, "", Reason::noText()},
                                 {3725.4, 3730, "Субтитры", Reason::knownFiller()}};
    // The repetition and the known filler count as invented text; the fragment with no text goes
    // to the other block. Together the two blocks hold all three fragments.
    EXPECT_EQ(TranscriptRules::invented(dropped).size(), 2);
    EXPECT_EQ(TranscriptRules::withoutText(dropped).size(), 1);
    // Seconds are rounded before they are split, so 59.5 becomes 60 and carries into the minute.
    EXPECT_EQ(TranscriptRules::droppedClock(59.5), "01:00");
    EXPECT_EQ(TranscriptRules::droppedClock(0.4), "00:00");
    // Minutes do not roll over into hours here, unlike the marks' clock: 3725 is 62 minutes and 5
    // seconds.
    EXPECT_EQ(TranscriptRules::droppedClock(3725.4), "62:05");
    // With no text to show, the content is a sentence with the rounded range: 59.5 to 61 reads
    // 01:00–01:01.
    EXPECT_EQ(TranscriptRules::droppedContent(dropped.at(1)), "Голос есть, слов модель не разобрала · 01:00–01:01");
    EXPECT_EQ(TranscriptRules::droppedContent(dropped.at(0)), "ааа");
    EXPECT_EQ(TranscriptRules::droppedHtml({0, 1, "<b>x</b>", Reason::gibberish()}), "<s>&lt;b&gt;x&lt;/b&gt;</s>")
        << "the removed text is escaped before it is struck";
    // Repetition is the one reason here whose label carries a number, the count it was made with.
    const std::pair<Reason, const char*> labels[] = {
        {Reason::repetition(4), "ПОВТОР ×4"},       {Reason::silence(), "ТИШИНА"},
        {Reason::knownFiller(), "ТИТРЫ"},           {Reason::lowConfidence(), "МОДЕЛЬ НЕ УВЕРЕНА"},
        {Reason::gibberish(), "ОДНО И ТО ЖЕ"},      {Reason::noText(), "НЕТ ТЕКСТА"}};
    for (const auto& [reason, label] : labels) EXPECT_EQ(TranscriptRules::reasonLabel(reason), QString::fromUtf8(label));
}

TEST(TranscriptRules, PlaybackIsFollowedExceptJustAfterTheUsersOwnScrolling) {
    using std::chrono::milliseconds;
    // The steps run in order on one object, so each depends on the state left by those before it;
    // moving a row changes what the later ones expect.
    const struct Step {
        const char* what;
        std::function<void(TranscriptFollow&)> act;
        // Time that passes before the action, not after it.
        milliseconds later;
        QList<int> followed;
    } steps[] = {
        {"a spoken row while paused", [](TranscriptFollow& f) { f.setSpeaking(2); }, {}, {}},
        {"playback starts on it", [](TranscriptFollow& f) { f.setPlaying(true); }, {}, {2}},
        {"the next row", [](TranscriptFollow& f) { f.setSpeaking(3); }, {}, {3}},
        {"a pause between turns", [](TranscriptFollow& f) { f.setSpeaking(-1); }, {}, {}},
        {"the user scrolls", [](TranscriptFollow& f) { f.userScrolled(); }, {}, {}},
        {"a row just after", [](TranscriptFollow& f) { f.setSpeaking(4); }, milliseconds(3900), {}},
        {"a row once the quiet time is over", [](TranscriptFollow& f) { f.setSpeaking(5); }, milliseconds(100), {5}},
        {"paused", [](TranscriptFollow& f) { f.setPlaying(false); }, {}, {}},
        {"a seek while paused", [](TranscriptFollow& f) { f.setSpeaking(9); }, {}, {}},
    };
    TranscriptFollow follow;
    std::chrono::steady_clock::time_point now{};
    // The clock is read by reference, so the quiet time passes by adding to a variable and the
    // test never sleeps. The scroll happens at 0: row 4 comes at 3900 ms and is ignored, row 5 at
    // 4000 ms and is followed, so the quiet time is already over at exactly four seconds.
    follow.now = [&] { return now; };
    QList<int> followed;
    QObject::connect(&follow, &TranscriptFollow::follow, [&](int row) { followed.append(row); });
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now += step.later;
        // Emptied to no storage at all, as the expected lists are: Qt 6.4 compares an empty list
        // that has storage with one that has none by a memcmp of a null pointer.
        followed = {};
        step.act(follow);
        // The whole list is compared, so a row held back earlier and announced late would fail
        // too.
        EXPECT_EQ(followed, step.followed);
    }
}

TEST(TranscriptRules, EmptyCauses) {
    using Cause = TranscriptRules::EmptyCause;
    const Dropped silence{0, 1, "", Reason::silence()}, noText{0, 1, "", Reason::noText()},
        invented{0, 1, "а", Reason::gibberish()};
    struct Case {
        std::optional<ProcessingFailure> failure;
        // Set, it turns a failed transcription into text that was not recognised; the two rows
        // with that failure differ in nothing else.
        bool emptied;
        QList<Dropped> dropped;
        Cause cause;
        const char* title;
    };
    // A failure is judged before the fragments: the cancelled row has an invented one and still
    // reads as stopped. Without a failure, one invented fragment among silences is enough for
    // allInvented, while silence alone means there was no speech.
    const Case cases[] = {
        {ProcessingFailure::cancelled, false, {invented}, Cause::stopped, "РАЗБОР ОСТАНОВЛЕН"},
        {ProcessingFailure::transcriptionFailed, false, {noText}, Cause::failed, "РАСШИФРОВКА НЕ УДАЛАСЬ"},
        {ProcessingFailure::transcriptionFailed, true, {noText}, Cause::notRecognised, "ТЕКСТ НЕ РАСПОЗНАН"},
        {std::nullopt, false, {}, Cause::noSpeech, "РЕЧИ НЕ НАШЛОСЬ"},
        {std::nullopt, false, {silence, invented}, Cause::allInvented, "РЕЧИ НЕ ОСТАЛОСЬ"},
        {std::nullopt, false, {silence}, Cause::noSpeech, "РЕЧИ НЕ НАШЛОСЬ"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TranscriptRules::emptyCause(c.failure, c.emptied, c.dropped), c.cause) << c.title;
        EXPECT_EQ(TranscriptRules::emptyText(c.cause).title, QString::fromUtf8(c.title));
    }
    EXPECT_EQ(TranscriptRules::emptyText(Cause::stopped).symbol, "stop.circle");
}

namespace {

// The player as Playback reads it, answering from what the test sets.
struct RowsPlayer {
    PlaybackPlayerSnapshot snapshot;
    // Does nothing until observe replaces it, so it can be called at any time.
    std::function<void()> changed = [] {};
    QList<double> played;

    // The closures hold a pointer to this object, so it must stay in place and outlive the
    // Playback built from the client.
    PlaybackPlayerClient client() {
        PlaybackPlayerClient c;
        c.load = [this](const QString&) { snapshot = {true, true, false, 0, 0}; };
        c.unload = [this] { snapshot = {}; };
        c.toggle = [] {};
        c.seek = [](double) {};
        c.playTurn = [this](double s) { played.append(s); };
        // Previews are recorded as negative seconds, so one list keeps the order of calls and
        // still tells a preview at 20 (-20) from a turn played at 20.
        c.playPreview = [this](double s) { played.append(-s); };
        c.pause = [] {};
        c.setRate = [](float) {};
        c.snapshot = [this] { return snapshot; };
        c.observe = [this](std::function<void()> f) { changed = std::move(f); };
        return c;
    }
};

class TranscriptRowsTest : public test::LibraryTest {
protected:
    TranscriptRowsTest() {
        // No sound server here: the commits' sounds are not what these tests hear.
        Sound::setEnabled(false);
        // The turns start at 0, 5 and 10 and each has few enough words for the 1.2 s minimum,
        // which leaves gaps between spans. The dropped fragment at 20 is the one invented row.
        id = test::finishedRecording(library, "S-1", "Созвон", manual.now(), 30, home.path() + "/a.m4a",
                                     {spokenTurn("раз два три", "00:00"), spokenTurn("четыре", "00:05"),
                                      spokenTurn("пять", "00:10")},
                                     {{20, 21, "ааа", Reason::repetition(2)}});
    }
    // Moves only the position; the other snapshot fields keep what the test last set. Playback
    // learns of it through the observer.
    void play(double position) {
        player.snapshot.currentTime = position;
        player.changed();
    }

    Library library{manual.clock()};
    // Declared before playback, which is built from its client and must be destroyed first.
    RowsPlayer player;
    Playback playback{player.client()};
    int id = 0;
};

} // namespace

TEST_F(TranscriptRowsTest, PlayingSignalsOnlyTheRowsThatStopOrStartBeingSpoken) {
    TranscriptModel model(library, playback);
    model.setItemID(id);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.inventedRows().size(), 1);
    playback.open(PlaybackTarget{id, home.path() + "/a.m4a", 1});
    // Set after open, because the scripted load overwrites the whole snapshot.
    player.snapshot = {true, false, true, 0.5, 30};
    player.changed();
    EXPECT_EQ(model.speaking(), 0);

    // The spies start once row 0 is already spoken, so the signals of getting there are not
    // counted.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    play(0.9);
    EXPECT_EQ(changes.count(), 0) << "the same row goes on being spoken";
    // Row 0 spans 0 to 1.2 and row 1 spans 5 to 6.2, so 0.9 stays in row 0 and 5.2 moves to row 1:
    // one signal for the row left, then one for the row entered.
    play(5.2);
    EXPECT_EQ(model.speaking(), 1);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_EQ(changes.at(0).at(0).value<QModelIndex>().row(), 0);
    EXPECT_EQ(changes.at(1).at(0).value<QModelIndex>().row(), 1);
    EXPECT_TRUE(model.data(model.index(1), TranscriptModel::PlayingRole).toBool());
    play(8);
    EXPECT_EQ(model.speaking(), -1) << "the pause after a turn's span";
    EXPECT_EQ(resets.count(), 0);

    // A rebuild over the same turns (a speaker named) keeps every row.
    library.setSpeaker(QUuid::createUuid(), 100, id);
    // A reset would make an attached view drop its rows and start over.
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(TranscriptRowsTest, ClicksActOnlyWhileThePlayerHoldsThisRecord) {
    TranscriptModel model(library, playback);
    model.setItemID(id);
    // The player is ready here but holds the next id, so readiness alone must not let a click
    // through.
    playback.open(PlaybackTarget{id + 1, home.path() + "/b.m4a", 1});
    player.snapshot = {true, false, false, 0, 30};
    player.changed();
    model.playFromTime(1);
    model.playFromText(1);
    model.preview(20);
    EXPECT_TRUE(player.played.isEmpty()) << "another record's audio";
    EXPECT_FALSE(model.playerHolds());

    playback.open(PlaybackTarget{id, home.path() + "/a.m4a", 1});
    player.snapshot = {true, false, false, 0, 30};
    player.changed();
    ASSERT_TRUE(model.playerReady());
    model.playFromTime(1);
    model.playFromText(2);
    model.preview(20);
    // The first two calls take a row and play from its start, 5 for row 1 and 10 for row 2;
    // preview takes seconds.
    EXPECT_EQ(player.played, (QList<double>{5, 10, -20}));
}
