/*
 * Runs whole readings, from text to recorded audio, on a private sound server with a temporary
 * home and a local voice mirror. Each test first stages the voice, published on the mirror or
 * installed on disk, then makes a Speech and polls its state while preparation and synthesis go
 * on. The monitor shows whether anything was really heard; the notices, the journal and the
 * observed interface sounds show what the user was told.
 */
#include "Journal/Trace.h"
#include "Playback/SoundBoard.h"
#include "Playback/Speech.h"
#include "Services/TransientNotice.h"
#include "SorvelSpeech/SpeechVoice.h"
#include "SorvelSpeech/TTSMirror.h"
#include "VoiceFixture.h"
#include "support/EventLoop.h"
#include "support/MonitorRecorder.h"
#include "support/OwnProcess.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QFile>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using sorvel::proto::Sound;
using sorvel::proto::SoundBoard;
using sorvel::proto::Speech;
using sorvel::speech::LocalSpeechSynthesizer;
using sorvel::test::MonitorRecorder;
using sorvel::test::spin;
using sorvel::test::waitUntil;
using Clock = std::chrono::steady_clock;

// Its length matters: the expected estimate of 3 s is worked out from these 42 characters.
const QString readingSentence = QStringLiteral("Привет! Сегодня мы обсудим бюджет и сроки.");

// About 830 characters. Going by 42 characters to 3 s that is near a minute of speech, so a
// replacement or a stop surely comes while it is unfinished.
QString readingLongText() {
    QStringList sentences;
    for (int i = 0; i < 20; ++i) sentences << QStringLiteral("Это предложение номер %1 длинного текста.").arg(i + 1);
    return sentences.join(QLatin1Char(' '));
}

// A voice that makes no sound at all: every piece ends without a sample.
class SilentVoice final : public sorvel::speech::SpeechVoice {
public:
    [[nodiscard]] int sampleRate() const override { return 22050; }
    // Returns without calling the chunk callback, so the synthesizer sees a piece that finished
    // normally but delivered nothing.
    double generate(const QString&, int, const Chunk&) override { return 0; }
};

class SpeechReadingTest : public sorvel::test::HomeTest {
protected:
    // The sound server comes first: Qt connects to it once per process, so each case runs in a
    // process of its own when the run holds others.
    sorvel::test::PulseAudioFixture pulse;
    MonitorRecorder monitor;
    sorvel::test::VoiceMirror mirror;
    QString base = home.path() + "/Documents/huggingface";
    QStringList notices;
    // Guards sounds, which the board's observer fills and the test reads, possibly from different
    // threads.
    std::mutex soundsLock;
    std::vector<Sound> sounds;

    // The monitor must be recording steadily before a test begins, or its level measurements would
    // have no sound basis. Both callbacks capture the fixture and are taken back in TearDown.
    void SetUp() override {
        ASSERT_TRUE(monitor.waitUntilSteady());
        sorvel::proto::TransientNotice::setSink([this](const QString& text) { notices << text; });
        SoundBoard::shared().setObserver([this](const SoundBoard::Started& started) {
            const std::scoped_lock hold(soundsLock);
            sounds.push_back(started.sound);
        });
    }
    void TearDown() override {
        // Waiting comes first, so that a sound still under way finds its observer in place; after
        // that nothing may point to the fixture any more.
        SoundBoard::shared().waitUntilIdle();
        SoundBoard::shared().setObserver({});
        sorvel::proto::TransientNotice::setSink({});
    }
    // Every Speech made in a test shares the same base folder, so a second one finds the files the
    // first downloaded. The loader lets a test put in a voice of its own.
    std::unique_ptr<Speech> make(LocalSpeechSynthesizer::VoiceLoader loader = {}) {
        return std::make_unique<Speech>(std::make_unique<LocalSpeechSynthesizer>(
            sorvel::test::voiceConfiguration(base), sorvel::speech::SpeechModelDelivery::live(), std::move(loader)));
    }
    int soundCount(Sound sound) {
        SoundBoard::shared().waitUntilIdle();
        // Locked only after the wait: the observer takes the same lock, and waiting for the board
        // while holding it could block both.
        const std::scoped_lock hold(soundsLock);
        return static_cast<int>(std::count(sounds.begin(), sounds.end(), sound));
    }
    static QString journal() {
        QFile file(sorvel::proto::Trace::filePath());
        // A journal that cannot be opened reads as empty, so a search in it simply fails its
        // expectation.
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll());
    }
    // All three must be clear: during warm-up speaking is already true, and a source alone still
    // means a reading is held.
    static bool idle(const Speech& speech) { return !speech.source() && !speech.speaking() && !speech.warmingUp(); }
};

TEST_F(SpeechReadingTest, AReadingWarmsUpSoundsAndEndsIdle) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    mirror.publish();
    auto speech = make();
    EXPECT_EQ(speech->runtimeName(), "downloaded");
    EXPECT_EQ(speech->elapsedText(), "00:00");
    EXPECT_EQ(speech->estimateText(), "—");
    EXPECT_DOUBLE_EQ(speech->fraction(), 0);

    // Blank text: nothing at all.
    speech->read(Speech::Source::note, QStringLiteral(" \n\t \n"));
    EXPECT_TRUE(idle(*speech));
    EXPECT_EQ(speech->generation(), 0);

    // Attached before the reading so that the first change is counted. Only a minimum is expected
    // below, since the number of steps on the way to ready may vary.
    QSignalSpy runtimes(speech.get(), &Speech::runtimeChanged);
    const Clock::time_point before = Clock::now();
    speech->read(QStringLiteral("note"), QStringLiteral("  ") + readingSentence + QStringLiteral("\n"));
    EXPECT_EQ(speech->sourceName(), "note");
    EXPECT_TRUE(speech->speaking());
    EXPECT_TRUE(speech->warmingUp());
    EXPECT_EQ(speech->elapsedText(), "готовлю");
    // 42 characters: 3 s.
    EXPECT_EQ(speech->estimateText(), "≈ 00:03");
    EXPECT_EQ(speech->generation(), 1);

    // The voice comes from the mirror first, then sound.
    ASSERT_TRUE(waitUntil([&] { return !speech->warmingUp(); }, 60s));
    EXPECT_TRUE(speech->speaking());
    EXPECT_EQ(speech->runtimeName(), "ready");
    EXPECT_GE(runtimes.count(), 2);
    ASSERT_TRUE(waitUntil([&] { return speech->elapsed() > 0; }, 5s));
    EXPECT_EQ(speech->elapsedText(), Speech::clock(speech->elapsed()));
    ASSERT_TRUE(waitUntil([&] { return idle(*speech); }, 60s));
    const Clock::time_point after = Clock::now();
    EXPECT_EQ(speech->failure(), std::nullopt);
    EXPECT_TRUE(notices.isEmpty()) << notices.join("; ").toStdString();
    EXPECT_EQ(speech->elapsed(), 0);
    // The estimate stays until the next reading; the stop that ended it raised the generation.
    EXPECT_EQ(speech->estimateText(), "≈ 00:03");
    EXPECT_EQ(speech->generation(), 2);
    // The recording has to reach the end of the reading before the level over that span can be
    // measured.
    ASSERT_TRUE(monitor.waitUntilRecorded(after));
    EXPECT_GT(monitor.level(before, after), 0.05);
    // One tab for the whole test: neither the blank text nor the natural end of the reading adds
    // another.
    EXPECT_EQ(soundCount(Sound::tab), 1);
    EXPECT_TRUE(journal().contains(QStringLiteral("озвучка: модель приехала с нашего зеркала")));
}

TEST_F(SpeechReadingTest, ASecondReadingReplacesTheFirstWithoutAReport) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    // The voice is already on disk, so this warm-up does not depend on the mirror.
    sorvel::test::installVoice(sorvel::speech::TTSMirror::repositoryFolder(sorvel::test::voiceConfiguration(base)));
    auto speech = make();
    speech->read(Speech::Source::summary, readingLongText());
    ASSERT_TRUE(waitUntil([&] { return !speech->warmingUp(); }, 60s));
    // Called while the first reading sounds. The state belongs to the new source at once and warms
    // up again; the end of the old reading must neither clear it nor count as a failure.
    speech->read(Speech::Source::note, readingSentence);
    EXPECT_EQ(speech->sourceName(), "note");
    EXPECT_TRUE(speech->warmingUp());
    ASSERT_TRUE(waitUntil([&] { return !speech->warmingUp(); }, 60s));
    ASSERT_TRUE(waitUntil([&] { return idle(*speech); }, 60s));
    EXPECT_EQ(speech->failure(), std::nullopt);
    EXPECT_TRUE(notices.isEmpty()) << notices.join("; ").toStdString();
    // The long text was cut off: the output is quiet once the short one has ended.
    spin(400ms);
    const Clock::time_point quiet = Clock::now();
    ASSERT_TRUE(monitor.waitUntilRecorded(quiet + 1s));
    EXPECT_LT(monitor.level(quiet, quiet + 1s), 0.01);
}

TEST_F(SpeechReadingTest, StoppingDuringWarmUpReportsNothing) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    sorvel::test::installVoice(sorvel::speech::TTSMirror::repositoryFolder(sorvel::test::voiceConfiguration(base)));
    auto speech = make();
    // With no reading, toggle does nothing and the generation stays 0, whereas stop raises it even
    // when idle.
    speech->toggle();
    EXPECT_EQ(speech->generation(), 0);
    speech->stop();
    EXPECT_EQ(speech->generation(), 1);
    EXPECT_TRUE(idle(*speech));

    speech->read(Speech::Source::note, readingLongText());
    // Follows the read directly, with no event processed between, so it meets the reading in
    // warm-up, and there toggle means stop.
    speech->toggle();
    EXPECT_FALSE(speech->warmingUp());
    EXPECT_TRUE(idle(*speech));
    // Gives the abandoned preparation time to finish: a late result must neither start sound nor
    // report a failure.
    spin(3s);
    EXPECT_EQ(speech->failure(), std::nullopt);
    EXPECT_TRUE(notices.isEmpty());
    const Clock::time_point quiet = Clock::now();
    ASSERT_TRUE(monitor.waitUntilRecorded(quiet + 1s));
    EXPECT_LT(monitor.level(quiet, quiet + 1s), 0.01);
}

TEST_F(SpeechReadingTest, AReadingWithoutSoundIsReported) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    sorvel::test::installVoice(sorvel::speech::TTSMirror::repositoryFolder(sorvel::test::voiceConfiguration(base)));
    auto speech = make([](const auto&) { return std::make_unique<SilentVoice>(); });
    speech->read(Speech::Source::note, readingSentence);
    ASSERT_TRUE(waitUntil([&] { return idle(*speech); }, 30s));
    // One cause shows in three places: bare in the failure, behind a prefix in the notice and
    // behind another in the journal.
    EXPECT_EQ(speech->failure(), QStringLiteral("синтез не дал звука"));
    EXPECT_EQ(notices, QStringList{QStringLiteral("Прочитать не удалось: синтез не дал звука")});
    EXPECT_TRUE(journal().contains(QStringLiteral("озвучка: синтез не дал звука")));
}

TEST_F(SpeechReadingTest, AFailedPreparationLeavesTheRealStateAndIsReported) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    // The mirror has the model but no espeak-ng data.
    mirror.publish(mirror.modelArchive(), std::nullopt);
    auto speech = make();
    speech->read(Speech::Source::note, readingSentence);
    ASSERT_TRUE(waitUntil([&] { return idle(*speech); }, 30s));
    // Has to hold before the lines below dereference the failure.
    ASSERT_TRUE(speech->failure());
    EXPECT_FALSE(speech->failure()->isEmpty());
    // The synthesizer keeps the preparation's failure, so that is its real state.
    EXPECT_EQ(speech->runtimeName(), "failed");
    ASSERT_EQ(notices.size(), 1);
    // Built from the failure itself, so the test does not depend on the exact wording of a
    // download error.
    EXPECT_EQ(notices[0], QStringLiteral("Прочитать не удалось: ") + *speech->failure());
    EXPECT_TRUE(journal().contains(QStringLiteral("озвучка: модель не подготовлена (download)")));
}

TEST_F(SpeechReadingTest, DownloadModelPreparesOnceAndPlaysTheReadySound) {
    if (!sorvel::test::inAProcessOfItsOwn()) return;
    // First without the espeak-ng data: the failure stays, without a notice.
    mirror.publish(mirror.modelArchive(), std::nullopt);
    auto speech = make();
    EXPECT_EQ(speech->buttonTitle(), "Скачать голос");
    speech->downloadModel();
    // Waits for the failure and not for idle: a download has no source, so the idle check could
    // not tell when it ended.
    ASSERT_TRUE(waitUntil([&] { return speech->failure().has_value(); }, 30s));
    EXPECT_EQ(speech->runtimeName(), "failed");
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(soundCount(Sound::ready), 0);

    mirror.publish();
    speech->downloadModel();
    // Checked before any waiting: a new attempt clears the old failure at once.
    EXPECT_EQ(speech->failure(), std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return speech->ready(); }, 60s));
    EXPECT_EQ(speech->buttonTitle(), "Прочитать");
    EXPECT_EQ(speech->statusText(), "Готов");
    EXPECT_EQ(speech->modelProgress(), std::nullopt);
    EXPECT_EQ(soundCount(Sound::ready), 1);

    // Present but not loaded, as after a restart: "downloaded", and a press loads it.
    auto again = make();
    again->refresh();
    ASSERT_TRUE(waitUntil([&] { return again->runtimeName() == "downloaded"; }, 5s));
    EXPECT_EQ(again->statusText(), "Скачан, не загружен");
    // Taken before the press and compared afterwards: an unchanged count proves the voice was
    // loaded from disk without asking the mirror.
    const int requests = mirror.requestCount();
    again->press(QStringLiteral("note"), readingSentence);
    ASSERT_TRUE(waitUntil([&] { return again->ready(); }, 60s));
    // The press only loaded the voice; the text it was given is not read, so no source is set.
    EXPECT_FALSE(again->source());
    EXPECT_EQ(mirror.requestCount(), requests);
    // Sounds add up over the whole test: one from the download, one from this load.
    EXPECT_EQ(soundCount(Sound::ready), 2);
}

} // namespace
