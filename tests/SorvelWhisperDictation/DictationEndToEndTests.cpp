// Dictation from a private sound server's microphone to text: generated speech and silence fed
// into a pipe source, the fixture model prepared through the loopback mirror.

#include "DictationTestSupport.h"
#include "RealSpeech.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/WhisperDictationRecorder.h"
#include "SpeechFiles.h"
#include "WhisperFixture.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QStringList>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

namespace sorvel::test {
namespace {

using whisper::DictationAudioCapture;
using whisper::DictationAutoStopPolicy;
using whisper::DictationError;
using whisper::DictationNoSpeechError;
using whisper::DictationSessionID;
using whisper::DictationSignalProfile;
using whisper::DictationStopReason;
using whisper::DictationTick;
using whisper::SampleTranscriber;
using whisper::WhisperDictationRecorder;

class DictationOnTheSoundServerTest : public HomeTest {
protected:
    void SetUp() override {
        recorder = std::make_unique<WhisperDictationRecorder>(
            noting(SampleTranscriber::over(transcriber), returned), WhisperDictationRecorder::Speech{},
            DictationAutoStopPolicy{}, WhisperDictationRecorder::defaultPollInterval,
            new DictationAudioCapture, &DictationSignalProfile::of);
    }
    std::shared_ptr<Collected<DictationTick>> listen() {
        auto ticks = std::make_shared<Collected<DictationTick>>();
        running.push_back(collect(runTask(recorder->start(DictationSessionID{1})), ticks));
        return ticks;
    }

    PulseAudioFixture pulse;
    WhisperMirror mirror;
    whisper::WhisperLocalTranscriber transcriber{testConfiguration(mirror.manifestURL()), liveDownloader()};
    std::shared_ptr<QStringList> returned = std::make_shared<QStringList>();
    std::unique_ptr<WhisperDictationRecorder> recorder;
    std::vector<QCoro::Task<>> running;
};

TEST_F(DictationOnTheSoundServerTest, SpeechThenSilenceStopsByItselfAndIsRecognised) {
    // Three seconds of speech, then four of silence, as the pipe source reads them.
    const QString speech = SpeechFiles::convert(
        QStringLiteral("dictation-speech-48k.wav"),
        {QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-i"), SpeechFiles::meeting().path,
         QStringLiteral("-af"), QStringLiteral("apad=pad_dur=4"), QStringLiteral("-ar"),
         QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
         QStringLiteral("pcm_s16le")});
    runTask(transcriber.prepare(), std::chrono::seconds(60));

    auto ticks = listen();
    pulse.feedFile(speech);
    ASSERT_TRUE(waitUntil([&] { return ticks->ended; }, std::chrono::seconds(20)));
    EXPECT_EQ(recorder->stopReason(), DictationStopReason::silence);
    ASSERT_FALSE(ticks->values.empty());
    const auto loudest =
        std::max_element(ticks->values.begin(), ticks->values.end(),
                         [](const DictationTick& a, const DictationTick& b) { return a.level < b.level; });
    EXPECT_GE(loudest->level, DictationAutoStopPolicy{}.relativeSpeechThreshold)
        << "the speech was not heard";
    EXPECT_LT(ticks->values.back().level, DictationAutoStopPolicy{}.relativeSpeechThreshold);
    // Stopped 1.8 s after the last voice, within the seven seconds fed.
    EXPECT_LT(ticks->values.back().elapsed, 8.0);
    EXPECT_GE(ticks->values.back().elapsed - loudest->elapsed, 1.8);
    for (std::size_t i = 1; i < ticks->values.size(); ++i)
        ASSERT_GT(ticks->values[i].elapsed, ticks->values[i - 1].elapsed);

    auto finishing = started(recorder->finish(DictationSessionID{1}), running);
    ASSERT_TRUE(waitUntil([&] { return finishing->done; }, std::chrono::seconds(60)));
    // The speech checks let it through to the transcriber, once.
    ASSERT_EQ(returned->size(), 1) << "the recording did not reach the transcriber";
    if (returned->first().isEmpty()) {
        EXPECT_EQ(failureOf<DictationNoSpeechError>(finishing)->kind(),
                  DictationNoSpeechError::Case::recognizerEmpty);
    } else {
        ASSERT_FALSE(finishing->error);
        EXPECT_EQ(*finishing->value, returned->first());
    }
    EXPECT_FALSE(recorder->isActive());
}

TEST_F(DictationOnTheSoundServerTest, SilenceAloneEndsAtTheStartTimeOut) {
    pulse.feedPipe(QByteArray(10 * 48000 * 2, '\0'));
    auto ticks = listen();
    ASSERT_TRUE(waitUntil([&] { return ticks->ended; }, std::chrono::seconds(20)));
    EXPECT_EQ(recorder->stopReason(), DictationStopReason::noSpeech);
    EXPECT_GE(ticks->values.back().elapsed, 6.0);
    EXPECT_TRUE(std::all_of(ticks->values.begin(), ticks->values.end(),
                            [](const DictationTick& tick) { return tick.level < 0.3; }));
    auto finishing = started(recorder->finish(DictationSessionID{1}), running);
    ASSERT_TRUE(waitUntil([&] { return finishing->done; }));
    EXPECT_EQ(failureOf<DictationNoSpeechError>(finishing)->diagnosticDescription(),
              QStringLiteral("automatic_stop"));
    EXPECT_TRUE(returned->isEmpty());
}

// The hub's whisper-tiny behind dictation: a sentence said by a real voice into the microphone is
// typed at least as well as the model writes it from the same voice's samples directly.
TEST(DictationWithARealModelTest, TheSpokenSentenceIsTyped) {
    TestHome home;
    PulseAudioFixture pulse;
    const QString model = realModel(QStringLiteral("whisper-tiny-int8"));
    WhisperMirror mirror(model);
    whisper::WhisperLocalTranscriber transcriber{
        whisper::WhisperRuntimeConfiguration(QStringLiteral("large-v3-v20240930_turbo"),
                                             whisper::WhisperRuntimeConfiguration::defaultModelStorageRootPath(), false,
                                             std::nullopt, std::nullopt, mirror.manifestURL(), QStringLiteral("en")),
        liveDownloader()};
    auto returned = std::make_shared<QStringList>();
    WhisperDictationRecorder recorder(noting(SampleTranscriber::over(transcriber), returned), WhisperDictationRecorder::Speech{},
                                      DictationAutoStopPolicy{}, WhisperDictationRecorder::defaultPollInterval,
                                      new DictationAudioCapture, &DictationSignalProfile::of);
    runTask(transcriber.prepare(), std::chrono::seconds(120));

    const RealMeeting::Turn& said = RealMeeting::get().turns[6];
    const QString fed = home.path() + QStringLiteral("/said.wav");
    Samples samples = readWav(said.alone);
    samples.values.resize(samples.values.size() + std::size_t(4 * samples.rate));
    writeWav(samples, fed, 48000);
    std::vector<QCoro::Task<>> running;
    auto ticks = std::make_shared<Collected<DictationTick>>();
    running.push_back(collect(runTask(recorder.start(DictationSessionID{1})), ticks));
    pulse.feedFile(fed);
    ASSERT_TRUE(waitUntil([&] { return ticks->ended; }, std::chrono::seconds(40)));
    auto finishing = started(recorder.finish(DictationSessionID{1}), running);
    ASSERT_TRUE(waitUntil([&] { return finishing->done; }, std::chrono::seconds(60)));
    ASSERT_FALSE(finishing->error);
    const auto direct = whisper::WhisperRecognizer::create(model, "en");
    const QString own = direct->decode(readWav(said.alone).values).text;
    std::cout << "typed: \"" << finishing->value->toStdString() << "\"; directly: \"" << own.toStdString() << "\"\n";
    const double words = double(normalisedWords(said.text).size());
    EXPECT_LE(wordErrorRate(said.text, *finishing->value), wordErrorRate(said.text, own) + 1 / words);
}

TEST(DictationWithoutAMicrophoneTest, AMonitorIsNeverTakenForTheMicrophone) {
    TestHome home;
    PulseAudioFixture::Options options;
    options.pipeSource.reset();
    options.defaultSource = QStringLiteral("sorvel_test_sink.monitor");
    PulseAudioFixture pulse(options);
    DictationAudioCapture capture;
    std::vector<QCoro::Task<>> running;
    auto starting = started(capture.start(DictationSessionID{1}), running);
    ASSERT_TRUE(waitUntil([&] { return starting->done; }));
    const auto error = failureOf<DictationError>(starting);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->userText(), QStringLiteral("Диктовка не сработала. В системе нет микрофона."));
    EXPECT_EQ(capture.phase().kind, DictationAudioCapture::Phase::Kind::idle);
}

} // namespace
} // namespace sorvel::test
