#include "VoiceFixture.h"

#include "RealSpeech.h"
#include "SorvelWhisper/WhisperRecognizer.h"

#include "SorvelSpeech/LocalSpeechSynthesizer.h"
#include "SorvelSpeech/SpeechAudioOutput.h"
#include "SorvelSpeech/TTSMirror.h"
#include "SorvelStorage/Async/Detach.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDir>
#include <atomic>
#include <gtest/gtest.h>
#include <iostream>

namespace {

using namespace std::chrono_literals;
using namespace sorvel::speech;
using sorvel::test::MonitorRecorder;
using sorvel::test::runTask;
using sorvel::test::waitUntil;
using Clock = std::chrono::steady_clock;

const QString sentence = QStringLiteral("Привет! Сегодня мы обсудим бюджет и сроки.");

QString longText() {
    QStringList sentences;
    for (int i = 0; i < 30; ++i) sentences << QStringLiteral("Это предложение номер %1 длинного текста.").arg(i + 1);
    return sentences.join(QLatin1Char(' '));
}

class SynthesizerTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process, so each case runs in a
    // process of its own when the run holds others.
    sorvel::test::PulseAudioFixture pulse;
    MonitorRecorder monitor;
    sorvel::test::VoiceMirror mirror;
    QString base = home.path() + "/Documents/huggingface";

    void SetUp() override {
        mirror.publish();
        ASSERT_TRUE(monitor.waitUntilSteady());
    }
    std::unique_ptr<LocalSpeechSynthesizer> make() {
        return std::make_unique<LocalSpeechSynthesizer>(sorvel::test::voiceConfiguration(base));
    }
    double loudness(Clock::time_point from, Clock::time_point to) {
        EXPECT_TRUE(monitor.waitUntilRecorded(to));
        return monitor.level(from, to);
    }
};

TEST_F(SynthesizerTest, PreparesFromTheMirrorOnceAndReadsAloud) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    auto synthesizer = make();
    EXPECT_EQ(synthesizer->readiness().state.caseName(), "modelMissing");
    std::vector<SpeechPreparationNotice> notices;
    std::vector<std::optional<double>> progress;
    // Two callers at once share one preparation.
    auto first = std::make_shared<sorvel::test::Outcome<bool>>();
    auto joining = [](LocalSpeechSynthesizer* s, auto on, auto notice) -> QCoro::Task<bool> {
        auto preparing = s->prepare(on, notice);
        co_await std::move(preparing);
        co_return true;
    };
    auto running = sorvel::test::capture(joining(synthesizer.get(), [&](auto p) { progress.push_back(p); },
                                                 [&](const auto& n) { notices.push_back(n); }),
                                         first);
    EXPECT_EQ(synthesizer->readiness().state.caseName(), "downloading");
    runTask(synthesizer->prepare());
    ASSERT_TRUE(waitUntil([&] { return first->done; }));
    EXPECT_FALSE(first->error);
    EXPECT_TRUE(synthesizer->readiness().isReady());
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0], SpeechPreparationNotice{SpeechPreparationNotice::InstalledFromMirror{}});
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front(), std::nullopt);
    const int requests = mirror.requestCount();
    EXPECT_EQ(requests, 3);

    std::atomic<int> started{0};
    const Clock::time_point before = Clock::now();
    const SpeechPlaybackResult result = runTask(synthesizer->play(sentence, [&] { ++started; }));
    const Clock::time_point after = Clock::now();
    EXPECT_EQ(started.load(), 1);
    EXPECT_FALSE(result.wasCancelled);
    // The test voice makes 768 samples a token at 22050 Hz: seconds, not nothing.
    EXPECT_GT(result.generated, 1.0);
    EXPECT_GT(result.spoken, 0.8 * result.generated);
    EXPECT_LE(result.spoken, result.generated + 0.01);
    EXPECT_GT(loudness(before, after), 0.05);

    // Another synthesizer over the same folders, as after a restart: no request to the mirror.
    auto again = make();
    EXPECT_EQ(again->readiness().state.caseName(), "downloaded");
    runTask(again->prepare());
    EXPECT_TRUE(again->readiness().isReady());
    EXPECT_EQ(mirror.requestCount(), requests);
}

TEST_F(SynthesizerTest, RefusesBeforeAnythingStarts) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    auto synthesizer = make();
    const auto refusal = [&](const QString& text) {
        try {
            runTask(synthesizer->play(text));
        } catch (const SpeechError& error) {
            return error.kind();
        }
        return SpeechError::Case::synthesisFailed;
    };
    EXPECT_EQ(refusal(" \n\t "), SpeechError::Case::nothingToSpeak);
    EXPECT_EQ(refusal(sentence), SpeechError::Case::modelMissing);
    EXPECT_EQ(mirror.requestCount(), 0);
}

TEST_F(SynthesizerTest, ANewReadingCancelsTheOneUnderWay) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    auto synthesizer = make();
    runTask(synthesizer->prepare());
    auto first = std::make_shared<sorvel::test::Outcome<SpeechPlaybackResult>>();
    std::atomic<bool> firstStarted{false};
    auto running = sorvel::test::capture(synthesizer->play(longText(), [&] { firstStarted = true; }), first);
    ASSERT_TRUE(waitUntil([&] { return firstStarted.load(); }));
    const SpeechPlaybackResult second = runTask(synthesizer->play(sentence));
    ASSERT_TRUE(first->done);
    ASSERT_FALSE(first->error);
    EXPECT_EQ(*first->value, (SpeechPlaybackResult{0, 0, true}));
    EXPECT_FALSE(second.wasCancelled);
    EXPECT_GT(second.spoken, 0.5);
}

TEST_F(SynthesizerTest, StopEndsTheSoundOfALongText) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    auto synthesizer = make();
    runTask(synthesizer->prepare());
    auto reading = std::make_shared<sorvel::test::Outcome<SpeechPlaybackResult>>();
    std::atomic<bool> started{false};
    auto running = sorvel::test::capture(synthesizer->play(longText(), [&] { started = true; }), reading);
    ASSERT_TRUE(waitUntil([&] { return started.load(); }));
    sorvel::test::spin(600ms);
    EXPECT_GT(loudness(Clock::now() - 300ms, Clock::now()), 0.05);
    runTask(synthesizer->stop());
    const Clock::time_point stopped = Clock::now();
    ASSERT_TRUE(waitUntil([&] { return reading->done; }));
    EXPECT_EQ(*reading->value, (SpeechPlaybackResult{0, 0, true}));
    // Well over a minute of audio was asked for; past the sink's own buffer, silence.
    EXPECT_LT(loudness(stopped + 500ms, stopped + 1500ms), 0.005);
    // Stopping with nothing under way returns at once.
    runTask(synthesizer->stop());
}

TEST_F(SynthesizerTest, WithoutPitchShiftSpokenIsTheTrimmedAudio) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    auto configuration = sorvel::test::voiceConfiguration(base);
    configuration.pitchShiftCents = 0;
    LocalSpeechSynthesizer synthesizer(configuration);
    runTask(synthesizer.prepare());
    const SpeechPlaybackResult result = runTask(synthesizer.play(sentence));
    // The test voice has no pause to cut: every generated sample is heard.
    EXPECT_NEAR(result.spoken, result.generated, 1.0 / 22050);
}

// The hub's English Piper voice, as the project's converter writes it, served by the mirror and
// installed from it, reads a text aloud through
// the sound server, and the hub's whisper-tiny writes back what was heard about as well as it
// writes the same voice's words made without the sound server and the pitch shift.
TEST_F(SynthesizerTest, ARealVoiceSpeaksAPlausibleLength) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    const QString text = QStringLiteral("Hello! Today we will discuss the budget and the deadlines for the spring.");
    const QString voice = sorvel::test::realModel(sorvel::test::ownerVoice);
    sorvel::test::VoiceMirror served(voice);
    served.publish();
    auto synthesizer = make();
    runTask(synthesizer->prepare(), 120s);
    const auto start = Clock::now();
    const SpeechPlaybackResult result = runTask(synthesizer->play(text), 120s);
    // The sink's latency grows on loaded cores: the heard span runs well past the playback's end,
    // its tail silence costs the recognizer nothing.
    const auto end = Clock::now() + 1500ms;
    // About fifteen characters a second of English speech, give or take.
    EXPECT_GT(result.generated, 2.0);
    EXPECT_LT(result.generated, 10.0);
    EXPECT_GT(result.spoken, 1.5);

    ASSERT_TRUE(monitor.waitUntilRecorded(end));
    const QString heardFile = home.path() + QStringLiteral("/heard.wav");
    // From a second before the playback: the monitor dates its blocks by when they left the sink,
    // an estimate that put the first word's start ahead of the playback now and then, and a span
    // from the playback's start heard "Allow" for "Hello". Nothing else plays into the sink.
    sorvel::test::writeWav({monitor.samples(start - 1000ms, end), 48000}, heardFile, 16000);
    const QString madeFile = home.path() + QStringLiteral("/made.wav");
    sorvel::test::writeWav(sorvel::test::speak(voice, text), madeFile, 16000);
    const auto recognizer = sorvel::whisper::WhisperRecognizer::create(sorvel::test::realModel(QStringLiteral("whisper-tiny")), "en");
    const QString heard = recognizer->decode(sorvel::test::readWav(heardFile).values).text;
    const QString made = recognizer->decode(sorvel::test::readWav(madeFile).values).text;
    std::cout << "heard: \"" << heard.toStdString() << "\"; made: \"" << made.toStdString() << "\"\n";
    // Two words of slack for what the sink's underruns on two loaded cores may garble.
    const double words = double(sorvel::test::normalisedWords(text).size());
    EXPECT_LE(sorvel::test::wordErrorRate(text, heard), sorvel::test::wordErrorRate(text, made) + 2 / words);
}

} // namespace
