// The live captions transcriber on a fed sample source, a scripted transcriber and a manual clock.

#include "DictationTestSupport.h"
#include "FedAudioSource.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperJournal.h"
#include "SorvelWhisper/WhisperLiveTranscriber.h"

#include <QCoreApplication>
#include <cmath>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using whisper::DictationError;
using whisper::LiveTranscriptUpdate;
using whisper::WhisperError;
using whisper::WhisperLiveTranscriber;

constexpr std::size_t round = 24000; // the 1.5 s between refreshes

// One refresh's worth of audio whose every sample tells which refresh it came with, as a speech
// level (RMS 0.05 and more).
std::vector<float> block(int number) {
    return std::vector<float>(round, 0.05f + 0.001f * float(number));
}

// The refresh a sample was fed with.
int blockOf(float sample) {
    return int(std::lround((double(sample) - 0.05) / 0.001));
}

class LiveTranscriberTest : public ::testing::Test {
protected:
    LiveTranscriberTest() {
        auto [processor, control] = fedProcessor();
        source = control;
        live = std::make_unique<WhisperLiveTranscriber>(transcriber.functions(), std::move(processor),
                                                        clock.clock());
        // The text of a window names its first block and its length.
        transcriber.state->answer = [](const std::vector<float>& samples) {
            return QStringLiteral("b%1+%2").arg(blockOf(samples.front())).arg(samples.size());
        };
    }
    std::shared_ptr<Collected<LiveTranscriptUpdate>> start() {
        auto updates = std::make_shared<Collected<LiveTranscriptUpdate>>();
        running.push_back(collect(runTask(live->start()), updates));
        return updates;
    }
    // Feeds one block, then lets the refresh run.
    void refresh(int number) {
        source->feed(block(number));
        clock.advance(WhisperLiveTranscriber::refresh);
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    }

    ManualClock clock;
    ScriptedTranscriber transcriber;
    std::shared_ptr<FedAudioSource::Control> source;
    std::unique_ptr<WhisperLiveTranscriber> live;
    std::vector<QCoro::Task<>> running;
};

TEST_F(LiveTranscriberTest, ShortSpeechIsDraftedWholeAndNothingSettles) {
    auto updates = start();
    EXPECT_TRUE(live->isActive());
    EXPECT_TRUE(transcriber.leaseHeld());
    EXPECT_EQ(transcriber.state->preparations, 1);
    for (int i = 1; i <= 3; ++i)
        refresh(i);
    ASSERT_EQ(updates->values.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(updates->values[i].settled, QString());
        EXPECT_EQ(updates->values[i].draft, QStringLiteral("b1+%1").arg(round * (i + 1)));
        EXPECT_DOUBLE_EQ(updates->values[i].elapsed, 1.5 * double(i + 1));
    }
}

// Once more than a window follows the settled point, the oldest window, cut in its second half
// (at its middle: the fed level never falls quiet), is heard once and settles; the drafts go on
// from the cut, so every sample is heard in exactly one settled round.
TEST_F(LiveTranscriberTest, MoreThanAWindowAfterTheSettledPointSettlesTheOldestWindowOnce) {
    auto updates = start();
    for (int i = 1; i <= 6; ++i)
        refresh(i);
    ASSERT_EQ(updates->values.size(), 6u);
    EXPECT_EQ(live->settledUpTo(), 0u);
    constexpr std::size_t cut = 80000 + 40000;
    refresh(7);
    ASSERT_EQ(updates->values.size(), 7u);
    EXPECT_EQ(updates->values[6].settled, QStringLiteral("b1+%1").arg(cut));
    EXPECT_EQ(updates->values[6].draft, QString());
    EXPECT_EQ(live->settledUpTo(), cut);
    refresh(8);
    EXPECT_EQ(updates->values[7].draft, QStringLiteral("b%1+%2").arg(blockOf(block(int(cut / round) + 1).front())).arg(8 * round - cut));
    EXPECT_EQ(transcriber.state->heard.back().size(), 8 * round - cut);
    for (int i = 9; i <= 14; ++i)
        refresh(i);
    // Rounds 12 and later had more than a window after the first cut.
    EXPECT_EQ(live->settledUpTo(), 2 * cut);
    EXPECT_EQ(updates->values[11].settled, QStringLiteral("b1+%1 b%2+%1").arg(cut).arg(int(cut / round) + 1));
}

// Fault mended: a window whose first line began 1.06 s in lost that line (Whisper's first
// timestamp lies at most 1 s into a window). Quiet after the settled point settles as nothing
// but its last 0.3 s, once a voice follows it; a window heard only quiet is left as it is.
TEST_F(LiveTranscriberTest, QuietBeforeTheFirstVoiceSettlesAsNothing) {
    auto updates = start();
    source->feed(std::vector<float>(round, 0.0f));
    clock.advance(WhisperLiveTranscriber::refresh);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(transcriber.state->heard.size(), 1u);
    EXPECT_EQ(transcriber.state->heard[0].size(), round) << "only quiet: nothing settles";
    EXPECT_EQ(live->settledUpTo(), 0u);

    refresh(1);
    constexpr std::size_t kept = WhisperLiveTranscriber::quietBeforeVoice;
    ASSERT_EQ(transcriber.state->heard.size(), 2u);
    EXPECT_EQ(transcriber.state->heard[1].size(), kept + round);
    EXPECT_EQ(transcriber.state->heard[1].front(), 0.0f);
    EXPECT_EQ(blockOf(transcriber.state->heard[1][kept]), 1);
    EXPECT_EQ(live->settledUpTo(), round - kept);
    EXPECT_EQ(updates->values.back().settled, QString());

    refresh(2);
    EXPECT_EQ(transcriber.state->heard.back().size(), kept + 2 * round) << "the quiet before the voice is kept";
    EXPECT_EQ(live->settledUpTo(), round - kept);
}

// A round slower than speech leaves the captions behind; past two windows the oldest audio is
// left out, and the next round hears the newest window, so they stay live.
TEST_F(LiveTranscriberTest, FallenTwoWindowsBehindTheOldestAudioIsLeftOut) {
    transcriber.state->gate = std::make_shared<async::Event>();
    auto updates = start();
    refresh(1);
    ASSERT_EQ(transcriber.state->heard.size(), 1u);
    for (int i = 2; i <= 16; ++i) source->feed(block(i));
    // The slow round outlasts the refresh: the next starts as soon as it ends.
    clock.advance(WhisperLiveTranscriber::refresh);
    std::exchange(transcriber.state->gate, nullptr)->set();
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(transcriber.state->heard.size(), 2u);
    EXPECT_EQ(transcriber.state->heard[1].size(), 160000u) << "a window, as a draft";
    EXPECT_EQ(live->settledUpTo(), 16 * round - 160000);
    EXPECT_EQ(updates->values.back().settled, QString());
}

TEST_F(LiveTranscriberTest, RoundsWithoutEnoughNewAudioPublishNothingAndFailedRoundsAnEmptyDraft) {
    auto updates = start();
    clock.advance(WhisperLiveTranscriber::refresh);
    QCoreApplication::processEvents();
    source->feed(std::vector<float>(9600 - 1600, 0.05f));
    clock.advance(WhisperLiveTranscriber::refresh);
    QCoreApplication::processEvents();
    EXPECT_TRUE(updates->values.empty());
    EXPECT_TRUE(transcriber.state->heard.empty());

    source->feed(std::vector<float>(1600, 0.05f));
    transcriber.state->transcribeFailure =
        std::make_exception_ptr(WhisperError::transcriptionFailed("engine"));
    clock.advance(WhisperLiveTranscriber::refresh);
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(updates->values.size(), 1u);
    EXPECT_EQ(updates->values[0].draft, QString());
    EXPECT_EQ(transcriber.state->heard.back().size(), 9600u);
}

TEST_F(LiveTranscriberTest, FinishTranscribesTheWholeCaptureAndGivesTheLeaseBack) {
    auto updates = start();
    for (int i = 1; i <= 2; ++i)
        refresh(i);
    transcriber.state->answer = [](const std::vector<float>& samples) {
        return QStringLiteral("всё: %1").arg(samples.size());
    };
    EXPECT_EQ(runTask(live->finish()), QStringLiteral("всё: 48000"));
    EXPECT_FALSE(live->isActive());
    EXPECT_FALSE(transcriber.leaseHeld());
    QCoreApplication::processEvents();
    EXPECT_TRUE(updates->ended);
    EXPECT_EQ(live->audioProcessor().sampleCount(), 0u);
    // A cancel after finish changes nothing.
    live->cancel();
    EXPECT_EQ(transcriber.state->releases, 1);
}

TEST_F(LiveTranscriberTest, FinishWithoutSpeechFailsWithoutTheTranscriber) {
    const std::vector<std::pair<const char*, std::vector<float>>> silences{
        {"0.3 s", std::vector<float>(4800, 0.2f)},
        {"a silent microphone", std::vector<float>(16000 * 3, 0.0f)},
    };
    for (const auto& [name, samples] : silences) {
        SCOPED_TRACE(name);
        transcriber.state->heard.clear();
        runTask(live->start());
        source->feed(samples);
        EXPECT_EQ(failureOf<DictationError>(started(live->finish(), running)), DictationError::noSpeech());
        EXPECT_TRUE(transcriber.state->heard.empty());
        EXPECT_FALSE(transcriber.leaseHeld());
    }
}

TEST_F(LiveTranscriberTest, FailedStartsHoldNothing) {
    auto updates = start();
    // A second start leaves the running session alone.
    EXPECT_EQ(failureOf<DictationError>(started(live->start(), running)), DictationError::alreadyRunning());
    EXPECT_TRUE(live->isActive());
    EXPECT_TRUE(transcriber.leaseHeld());
    live->cancel();
    EXPECT_FALSE(transcriber.leaseHeld());
    EXPECT_EQ(failureOf<DictationError>(started(live->finish(), running)), DictationError::notRecording());

    source->allowed = false;
    EXPECT_EQ(failureOf<DictationError>(started(live->start(), running)), DictationError::microphoneDenied());
    EXPECT_EQ(transcriber.state->reservations, 1);
    source->allowed = true;

    transcriber.state->prepareFailure =
        std::make_exception_ptr(WhisperError::modelMissing(QStringLiteral("m"), QStringLiteral("/models/m")));
    EXPECT_EQ(failureOf<WhisperError>(started(live->start(), running))->kind(),
              WhisperError::Case::modelMissing);
    EXPECT_FALSE(transcriber.leaseHeld());
    transcriber.state->prepareFailure = nullptr;

    source->failStart = true;
    const auto failed = failureOf<DictationError>(started(live->start(), running));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->userText(), QStringLiteral("Диктовка не сработала. the device went away"));
    EXPECT_FALSE(transcriber.leaseHeld());
    EXPECT_FALSE(live->isActive());
    EXPECT_FALSE(source->deliver);
}

// An engine that takes 3 s a round: the refreshes that pass meanwhile start nothing, the next
// round starts the moment the slow one ends, with the newest audio, and the journal gives the
// round's time once; a quick round then keeps to the refresh again.
TEST_F(LiveTranscriberTest, ASlowRoundIsFollowedAtOnceAndNothingPilesUpBehindIt) {
    QStringList journal;
    whisper::WhisperJournal::setSink([&journal](const QString& line) { journal.append(line); });
    const auto settle = [] {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
    };
    transcriber.state->gate = std::make_shared<async::Event>();
    auto updates = start();
    refresh(1);
    ASSERT_EQ(transcriber.state->heard.size(), 1u);
    for (int i = 2; i <= 3; ++i) {
        source->feed(block(i));
        clock.advance(WhisperLiveTranscriber::refresh / 2);
        settle();
        clock.advance(WhisperLiveTranscriber::refresh / 2);
        settle();
        EXPECT_EQ(transcriber.state->heard.size(), 1u) << "no round starts while one runs";
        EXPECT_EQ(clock.pendingSleeps(), 0) << "and none waits to start after it";
    }

    const std::shared_ptr<async::Event> slow = std::exchange(transcriber.state->gate, std::make_shared<async::Event>());
    slow->set();
    settle();
    ASSERT_EQ(updates->values.size(), 1u);
    EXPECT_EQ(updates->values[0].draft, QStringLiteral("b1+%1").arg(round));
    ASSERT_EQ(transcriber.state->heard.size(), 2u) << "the next round starts as soon as the slow one ends";
    EXPECT_EQ(transcriber.state->heard[1].size(), 3 * round);

    // The second round takes half a second: the third waits out the rest of the refresh.
    clock.advance(WhisperLiveTranscriber::refresh / 3);
    const std::shared_ptr<async::Event> quick = std::exchange(transcriber.state->gate, nullptr);
    quick->set();
    settle();
    EXPECT_EQ(updates->values.size(), 2u);
    EXPECT_EQ(transcriber.state->heard.size(), 2u);
    clock.advance(WhisperLiveTranscriber::refresh - WhisperLiveTranscriber::refresh / 3 - std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(transcriber.state->heard.size(), 2u);
    clock.advance(std::chrono::milliseconds(1));
    settle();
    EXPECT_EQ(transcriber.state->heard.size(), 3u);
    EXPECT_EQ(updates->values.size(), 3u);

    EXPECT_EQ(journal, QStringList{QStringLiteral(
                           "субтитры: круг распознавания 3.0 с дольше обновления 1.5 с - обновляю, как только круг готов")});
    whisper::WhisperJournal::setSink({});
}

// Drafts large-v3-turbo wrote for windows of the accuracy corpus's meeting that end inside a word.
TEST(LiveTranscriberDraftTest, ADraftEndingInALoopShowsWhatCameBeforeIt) {
    const std::vector<std::pair<QString, QString>> cases{
        {"You too. My name is Daniel. I'm Daniel. I'm Daniel. I'm Daniel. I'm Daniel. I'm Daniel.",
         "You too. My name is Daniel."},
        {"My name is Daniel Oc......and I'm a good friend. I'm a good friend. I'm a good friend. I'm a",
         "My name is Daniel Oc......and"},
        {"You too. My name is- - - - - - - - - -", "You too. My name is-"},
        {"but the price is higher. That's… … … … … … … …", "but the price is higher. That's…"},
        {"in three weeks. The next day, the next day, the next day.", "in three weeks."},
        {"Я согласен. Я согласен. Я согласен.", ""},
        // Said twice, or with the words in another order: no loop.
        {"Thank you. Thank you.", "Thank you. Thank you."},
        {"one two three, three two one, one two three", "one two three, three two one, one two three"},
        {"About 10%. I told them we need to think about it.", "About 10%. I told them we need to think about it."},
        {"", ""},
    };
    for (const auto& [draft, shown] : cases)
        EXPECT_EQ(WhisperLiveTranscriber::withoutTrailingLoop(draft), shown) << draft.toStdString();
}

TEST(LiveTranscriptUpdateTest, TextJoinsTheNonEmptyParts) {
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {"", "", ""},
        {"Готово.", "", "Готово."},
        {"", "черновик", "черновик"},
        {"Готово.", "черновик", "Готово. черновик"},
    };
    for (const auto& [settled, draft, text] : cases)
        EXPECT_EQ((LiveTranscriptUpdate{settled, draft, 0, 0}.text()), text);
}

} // namespace
} // namespace sorvel::test
