// Live captions end to end: a private sound server's microphone fed with generated speech, the
// fixture model prepared through the loopback mirror, and the meeting model in the real worker.

#include "CaptionsFixture.h"
#include "RealSpeech.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeechFiles.h"
#include "WhisperFixture.h"
#include "support/PulseAudioFixture.h"

#include <algorithm>
#include <iostream>

namespace sorvel::test {
namespace {

using proto::BatchTranscriptionRuntimeState;

class CaptionsOnTheSoundServerTest : public CaptionsTest {
protected:
    CaptionsOnTheSoundServerTest() {
        make([this] {
            auto made = std::make_unique<whisper::WhisperLiveTranscriber>(
                noting(whisper::SampleTranscriber::over(transcriber), returned),
                std::make_unique<whisper::AudioProcessor>(
                    whisper::AudioProcessor::microphone(QStringLiteral("Sorvel live captions"))));
            live = made.get();
            return made;
        });
    }

    PulseAudioFixture pulse;
    WhisperMirror mirror;
    whisper::WhisperLocalTranscriber transcriber{testConfiguration(mirror.manifestURL()), liveDownloader()};
    std::shared_ptr<QStringList> returned = std::make_shared<QStringList>();
};

TEST_F(CaptionsOnTheSoundServerTest, ASessionOfSpeechIsShownAndSavedAsTheFilterDecides) {
    // Four seconds of speech, then two of silence, as the pipe source reads them.
    const QString speech = SpeechFiles::convert(
        QStringLiteral("captions-speech-48k.wav"),
        {QStringLiteral("-t"), QStringLiteral("4"), QStringLiteral("-i"), SpeechFiles::meeting().path,
         QStringLiteral("-af"), QStringLiteral("apad=pad_dur=2"), QStringLiteral("-ar"),
         QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
         QStringLiteral("pcm_s16le")});
    double loudest = 0;
    QObject::connect(captions.get(), &proto::LiveCaptions::levelChanged, captions.get(),
                     [&] { loudest = std::max(loudest, captions->level()); });

    ASSERT_EQ(batch.kind, BatchTranscriptionRuntimeState::Case::idle);
    captions->start();
    ASSERT_TRUE(captions->running());
    ASSERT_NE(window.panel(), nullptr);
    // The model comes from the mirror and loads before the capture starts.
    ASSERT_TRUE(waitUntil([&] { return live && live->isActive(); }, std::chrono::seconds(60)))
        << captions->failureText().toStdString();
    // Speech and silence over and over, so rounds see both.
    pulse.feedFile(speech, true);
    EXPECT_TRUE(
        waitUntil([&] { return loudest > 0.3 && captions->elapsed() >= 4.5; }, std::chrono::seconds(30)))
        << "no speech level reached the captions: " << loudest;
    EXPECT_GE(returned->size(), 1) << "no caption round reached the transcriber";
    EXPECT_TRUE(captions->running());

    captions->stop();
    ASSERT_TRUE(waitUntil([&] { return window.panel() == nullptr; }, std::chrono::seconds(60)));
    EXPECT_FALSE(captions->running());
    EXPECT_FALSE(live->isActive());
    // The lease is free again: the meeting model or another session may take it.
    transcriber.releaseLiveRuntime(transcriber.reserveLiveRuntime());

    // The final pass is the transcriber's last answer; what is saved is its filtered form.
    ASSERT_FALSE(returned->isEmpty());
    const std::optional<QString> saved = proto::LiveCaptions::worthSaving(returned->last());
    if (!saved) {
        EXPECT_EQ(calls->notices, QStringList{QStringLiteral("Речи не набралось - сохранять нечего")});
        EXPECT_TRUE(calls->posts.empty());
        EXPECT_EQ(library.recordedCount(), 0);
    } else {
        ASSERT_EQ(calls->posts.size(), 1u) << calls->notices.join(QLatin1Char('\n')).toStdString();
        const int item = calls->posts[0].item;
        EXPECT_EQ(calls->opened, std::vector<int>{item});
        QStringList lines;
        for (const proto::Turn& turn : library.turns(item))
            lines.append(turn.text);
        EXPECT_EQ(lines.join(QLatin1Char('\n')), saved->trimmed());
        EXPECT_EQ(library.item(item)->title, QStringLiteral("Субтитры · 14 декабря, 20:41"));
    }
}

// Captions on the hub's whisper-tiny: the first half minute of the real meeting, both voices, said
// into the microphone, is shown with four words in five right or better. (The model writes each
// turn heard alone with about one word in twenty wrong; the captions' short windows cost it more,
// the first one still repeating its greeting.)
class CaptionsWithARealModelTest : public CaptionsTest {
protected:
    CaptionsWithARealModelTest() {
        make([this] {
            auto made = std::make_unique<whisper::WhisperLiveTranscriber>(
                whisper::SampleTranscriber::over(transcriber),
                std::make_unique<whisper::AudioProcessor>(
                    whisper::AudioProcessor::microphone(QStringLiteral("Sorvel live captions"))));
            live = made.get();
            return made;
        });
    }

    PulseAudioFixture pulse;
    const QString model = realModel(QStringLiteral("whisper-tiny-int8"));
    WhisperMirror mirror{model};
    whisper::WhisperLocalTranscriber transcriber{
        whisper::WhisperRuntimeConfiguration(QStringLiteral("large-v3-v20240930_turbo"),
                                             whisper::WhisperRuntimeConfiguration::defaultModelStorageRootPath(), false,
                                             std::nullopt, std::nullopt, mirror.manifestURL(), QStringLiteral("en")),
        liveDownloader()};
};

TEST_F(CaptionsWithARealModelTest, TheMeetingsWordsAreShown) {
    const RealMeeting& meeting = RealMeeting::get();
    // The turns before the long silence, and three seconds more.
    const RealMeeting::Stretch& silence = meeting.stretch(QStringLiteral("silence"));
    Samples said = readWav(meeting.mixed);
    said.values.resize(std::size_t((silence.start + 3) * said.rate));
    const QString fed = home.path() + QStringLiteral("/said.wav");
    writeWav(said, fed, 48000);
    QStringList reference;
    QStringList own;
    const auto direct = whisper::WhisperRecognizer::create(model, "en");
    for (const RealMeeting::Turn& turn : meeting.turns)
        if (turn.end < silence.start) {
            reference.append(turn.text);
            own.append(direct->decode(readWav(turn.alone).values).text);
        }

    captions->start();
    ASSERT_TRUE(waitUntil([&] { return live && live->isActive(); }, std::chrono::seconds(120)))
        << captions->failureText().toStdString();
    pulse.feedFile(fed);
    ASSERT_TRUE(waitUntil([&] { return captions->elapsed() >= said.seconds() + 1; }, std::chrono::seconds(90)));
    const QString shown = (captions->settled() + QLatin1Char(' ') + captions->draft()).simplified();
    captions->stop();
    ASSERT_TRUE(waitUntil([&] { return window.panel() == nullptr; }, std::chrono::seconds(60)));

    const double shownError = wordErrorRate(reference.join(QLatin1Char(' ')), shown);
    const double ownError = wordErrorRate(reference.join(QLatin1Char(' ')), own.join(QLatin1Char(' ')));
    std::cout << "captions: \"" << shown.toStdString() << "\"\nword error: captions " << shownError
              << ", each turn alone " << ownError << "\n";
    EXPECT_LE(shownError, 0.25);
}

// The meeting model in the real worker, its download slowed so its preparation can be seen.
class CaptionsBesideTheMeetingModelTest : public CaptionsTest {
protected:
    void SetUp() override {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QLatin1String(whisper::WhisperRuntimeConfiguration::manifestOverrideKey),
                           mirror.manifestURL().toString());
        defaults->sync();
        proto::BatchTranscriptionRuntime::Dependencies parts;
        parts.helper = proto::TranscriptionHelperClient::live(
            std::nullopt, {}, 5, {}, proto::TranscriptionSupervisorClock::live().sleep);
        parts.trace = [](const QString&) {};
        parts.slowPreparation = [](double) {};
        parts.preparationReport = [](const proto::ModelPreparationReport&) {};
        runtime = std::make_unique<proto::BatchTranscriptionRuntime>(meetingModel, std::move(parts));
        batchState = [this] { return runtime->state(); };
        meetingModelKept = [this] { return runtime->keepsModelForWork(); };
        letGoOfMeetingModel = [this] { return runtime->letGo(); };
        make();
    }
    void TearDown() override {
        auto stopping = runtime->supervisor().shutdown();
        runTask(std::move(stopping), std::chrono::seconds(20));
    }
    // A start while the meeting model is in the given state.
    void expectRefusedWhile(BatchTranscriptionRuntimeState::Case state) {
        ASSERT_TRUE(waitUntil([&] { return runtime->state().kind == state; }, std::chrono::seconds(60)));
        captions->start();
        EXPECT_FALSE(captions->running());
        EXPECT_EQ(captions->failureText(), proto::LiveCaptions::refusal());
        EXPECT_EQ(window.panel(), nullptr);
        EXPECT_TRUE(captions->agentSessionIDText().isEmpty());
        EXPECT_FALSE(consentHasCaptions());
        EXPECT_EQ(live, nullptr) << "the live transcriber was made for a refused start";
    }

    WhisperMirror mirror;
    whisper::WhisperLocalTranscriber meetingModel{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)))};
    std::unique_ptr<proto::BatchTranscriptionRuntime> runtime;
};

TEST_F(CaptionsBesideTheMeetingModelTest, AStartIsRefusedWhileTheModelIsPreparedOrKeptForARecording) {
    mirror.slowModelDownload(6, std::chrono::milliseconds(400));
    runtime->startPreparation();
    expectRefusedWhile(BatchTranscriptionRuntimeState::Case::preparing);
    ASSERT_TRUE(waitUntil([&] { return runtime->state().kind == BatchTranscriptionRuntimeState::Case::ready; },
                          std::chrono::seconds(60)));
    // A recording that has started holds the model for its transcription.
    std::optional<proto::BatchTranscriptionReservation> reservation = runtime->reserveForRecording();
    expectRefusedWhile(BatchTranscriptionRuntimeState::Case::ready);
    EXPECT_EQ(calls->notices, QStringList(2, proto::LiveCaptions::refusal()));
    EXPECT_EQ(journal().count(QStringLiteral("действие · субтитры: не запущены - загружена модель встреч")),
              2);
    EXPECT_TRUE(calls->sounds.isEmpty());
    reservation.reset();
}

TEST_F(CaptionsBesideTheMeetingModelTest, AReadyModelNoWorkKeepsIsLetGoForTheCaptions) {
    runtime->startPreparation();
    ASSERT_TRUE(waitUntil([&] { return runtime->state().kind == BatchTranscriptionRuntimeState::Case::ready; },
                          std::chrono::seconds(60)));
    ASSERT_FALSE(runtime->keepsModelForWork());
    captions->start();
    EXPECT_TRUE(captions->running());
    EXPECT_TRUE(captions->failureText().isEmpty());
    ASSERT_TRUE(waitUntil([&] { return runtime->state().kind == BatchTranscriptionRuntimeState::Case::idle; },
                          std::chrono::seconds(20)));
    EXPECT_TRUE(calls->notices.isEmpty()) << calls->notices.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(journal().count(QStringLiteral("действие · субтитры: не запущены - загружена модель встреч")),
              0);
    captions->stop();
}

} // namespace
} // namespace sorvel::test
