#include "AudioFiles.h"
#include "JournalLog.h"
#include "OwnSound.h"
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "SorvelRecorder/SinkInputMixer.h"
#include "support/BuildTree.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>

namespace {

using namespace sorvel::recorder;
using sorvel::test::ChildProcess;
using sorvel::test::JournalLog;
using sorvel::test::OwnSound;
using sorvel::test::PulseAudioFixture;
using Scope = RecordingAudioSources::SystemAudioScope;

constexpr double kRate = 48000;

// Interleaved float stereo: silence, then a tone, then silence.
QByteArray floatStereo(double lead, double tone, double tail, double frequency) {
    const auto total = int64_t((lead + tone + tail) * kRate);
    QByteArray bytes(qsizetype(total * 2 * sizeof(float)), Qt::Uninitialized);
    auto* samples = reinterpret_cast<float*>(bytes.data());
    for (int64_t f = 0; f < total; ++f) {
        const double t = double(f) / kRate;
        const float value =
            t >= lead && t < lead + tone ? float(0.5 * std::sin(2 * M_PI * frequency * t)) : 0.0f;
        samples[f * 2] = samples[f * 2 + 1] = value;
    }
    return bytes;
}

QByteArray pcm16Mono(double lead, double tone, double tail, double frequency) {
    const auto total = int64_t((lead + tone + tail) * kRate);
    QByteArray bytes(qsizetype(total * 2), Qt::Uninitialized);
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (int64_t f = 0; f < total; ++f) {
        const double t = double(f) / kRate;
        samples[f] = t >= lead && t < lead + tone ? int16_t(16000 * std::sin(2 * M_PI * frequency * t)) : 0;
    }
    return bytes;
}

// The strength of one frequency in a stretch of channel 0 (Goertzel).
double strength(const PcmBuffer& buffer, double frequency, int64_t from, int64_t frames) {
    const double w = 2 * M_PI * frequency / buffer.format().sampleRate;
    double s1 = 0;
    double s2 = 0;
    for (int64_t f = from; f < std::min(from + frames, buffer.frameLength()); ++f) {
        const double s = buffer.plane(0)[f] + 2 * std::cos(w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    return std::sqrt(s1 * s1 + s2 * s2 - 2 * std::cos(w) * s1 * s2) / double(frames);
}

int64_t lastLoudFrame(const PcmBuffer& buffer, float threshold = 0.1f) {
    for (int64_t f = buffer.frameLength() - 1; f >= 0; --f)
        if (std::fabs(buffer.plane(0)[f]) > threshold) return f;
    return -1;
}

class CaptureTest : public sorvel::test::HomeTest {
protected:
    void run(QCoro::Task<> task) { QCoro::waitFor(std::move(task)); }

    RecordingSessionPaths paths = RecordingSessionPaths::inFolder(home.path(), QUuid::createUuid());
    QString track(RecordingTrackKind kind) const { return *paths.track(kind); }
    PulseAudioFixture pulse;
    JournalLog log;
    NativeCaptureCoordinator coordinator;

    void SetUp() override { coordinator.observeEvents(log.handler()); }
};

TEST_F(CaptureTest, RecordsAlignedTracksThroughAPauseWithoutOurOwnSounds) {
    ChildProcess meeting("pacat", {"--playback", "--raw", "--format=float32le", "--channels=2",
                                   "--rate=48000", "--latency-msec=10", "--device=sorvel_test_sink"});
    meeting.start();
    run(coordinator.start(paths, RecordingAudioSources::preset()));
    // Both sources go quiet → loud at 0.5 s of their feed and loud → quiet at 4.0 s, after the pause.
    pulse.feedPipe(pcm16Mono(0.5, 3.5, 2.0, 440));
    meeting.process().write(floatStereo(0.5, 3.5, 2.0, 880));
    std::optional<OwnSound> own;
    QThread::msleep(300);
    own.emplace(2000.0, "sorvel_test_sink");
    QThread::msleep(1200);
    run(coordinator.pause());
    QThread::msleep(2000);
    run(coordinator.resume());
    QThread::msleep(1500);
    run(coordinator.stop());
    own.reset();

    const auto mic = AudioFileReader::readAll(track(RecordingTrackKind::microphone));
    const auto sys =
        AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
    const auto mix =
        AudioFileReader::readAll(track(RecordingTrackKind::mixed), AudioFormat::standard(kRate, 1));
    ASSERT_EQ(mic->format(), AudioFormat::standard(kRate, 1));
    const double micSeconds = double(mic->frameLength()) / kRate;
    const double sysSeconds = double(sys->frameLength()) / kRate;
    const double mixSeconds = double(mix->frameLength()) / kRate;
    EXPECT_NEAR(micSeconds, 3.0, 0.3) << log.text().toStdString();
    EXPECT_NEAR(sysSeconds, micSeconds, 0.02);
    EXPECT_NEAR(mixSeconds, std::max(micSeconds, sysSeconds), 0.02);

    const int64_t micOnset = sorvel::test::firstLoudFrame(*mic, 0.1f);
    const int64_t sysOnset = sorvel::test::firstLoudFrame(*sys, 0.1f);
    ASSERT_GT(micOnset, 0);
    ASSERT_GT(sysOnset, 0);
    EXPECT_NEAR(double(sysOnset - micOnset) / kRate, 0.0, 0.02) << micOnset << " " << sysOnset;
    const int64_t micEnd = lastLoudFrame(*mic);
    const int64_t sysEnd = lastLoudFrame(*sys);
    EXPECT_NEAR(double(sysEnd - micEnd) / kRate, 0.0, 0.02) << micEnd << " " << sysEnd;

    // The meeting's 880 Hz is there; our own 2 kHz is not.
    const int64_t from = sysOnset + 4800;
    EXPECT_GT(strength(*sys, 880, from, 9600), 0.1);
    EXPECT_LT(strength(*sys, 2000, from, 9600), 0.005);
    EXPECT_GT(strength(*mic, 440, micOnset + 4800, 9600), 0.1);

    log.settle();
    for (const char* line :
         {"запись: старт · микрофон + звук встречи (весь экран)", "запись: захват запущен",
          "микрофон: движок запущен", "звук встречи: поток запущен, фильтр: весь экран", "запись: пауза",
          "запись: продолжение", "запись: остановка", "запись: смешанная дорожка собрана"})
        EXPECT_TRUE(log.has(line)) << line << "\n" << log.text().toStdString();
    EXPECT_FALSE(log.text().contains("! ")) << log.text().toStdString();
}

TEST_F(CaptureTest, OneApplicationIsItsStreamsOnlyIncludingLateOnes) {
    const QString wav = home.path() + "/a.wav";
    sorvel::test::Tone{.frequency = 660, .seconds = 4, .channels = 2}.writeWav(wav);
    const QString other = home.path() + "/b.wav";
    sorvel::test::Tone{.frequency = 1500, .seconds = 4, .channels = 2}.writeWav(other);
    const auto first = pulse.play(wav, {}, {"application.id=org.example.Meet"});
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return !pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
    run(coordinator.start(paths, {false, Scope::application("org.example.Meet")}));
    // A helper of the same application, starting later, and a stranger.
    const auto helper = pulse.play(wav, {}, {"application.id=org.example.Meet.helper"});
    const auto stranger = pulse.play(other, {}, {"application.id=org.example.Meeting"});
    QThread::msleep(1500);
    run(coordinator.stop());
    const auto sys =
        AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
    EXPECT_GT(strength(*sys, 660, 24000, 24000), 0.1);
    EXPECT_LT(strength(*sys, 1500, 24000, 24000), 0.005);

    try {
        run(coordinator.start(paths, {false, Scope::application("org.example.Absent")}));
        FAIL();
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.value(), RecorderError::Case::selectedApplicationUnavailable);
    }
    log.settle();
    EXPECT_TRUE(log.has("! звук встречи: приложение org.example.Absent не найдено среди запущенных"));
    EXPECT_TRUE(log.has("! запись: старт отклонён на стороне звука встречи"));
}

TEST_F(CaptureTest, AStalledMicrophoneIsRevivedAndJournaled) {
    pulse.feedTone({.frequency = 440, .seconds = 1}, true);
    run(coordinator.start(paths, {true, Scope::none()}));
    ASSERT_TRUE(log.waitFor("микрофон: первый буфер через"));
    pulse.stopFeeding();
    ASSERT_TRUE(
        log.waitFor("микрофон: буферы не приходят 3 с - поднимаю движок заново (попытка 1, устройство ввода "
                    "«Sorvel Test Mic», встроенное, 1 кан., 48000 Гц)",
                    std::chrono::seconds(8)))
        << log.text().toStdString();
    ASSERT_TRUE(log.waitFor("микрофон: движок поднят, формат входа 1 кан. 48000 Гц"));
    pulse.feedTone({.frequency = 440, .seconds = 1}, true);
    ASSERT_TRUE(log.waitFor("микрофон: буферы снова идут после подъёма (попыток ", std::chrono::seconds(8)))
        << log.text().toStdString();
    run(coordinator.stop());
    EXPECT_GT(sorvel::test::durationOf(track(RecordingTrackKind::mixed)), 1.0);
}

TEST_F(CaptureTest, StartRefusalsLeaveNothingRunning) {
    try {
        run(coordinator.start(paths, {false, Scope::none()}));
        FAIL();
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.value(), RecorderError::Case::noAudioSourceSelected);
    }
    log.settle();
    EXPECT_TRUE(log.events().empty());
    RecordingSessionPaths noSystem = paths;
    noSystem.trackURLs.erase(RecordingTrackKind::system);
    EXPECT_THROW(run(coordinator.start(noSystem, RecordingAudioSources::preset())), RecorderError);
    EXPECT_TRUE(QFileInfo::exists(track(RecordingTrackKind::microphone))); // opened, then closed again
}

TEST_F(CaptureTest, NoMicrophoneRefusesTheStart) {
    for (const QByteArray& line : pulse.pactl({"list", "short", "modules"}).split('\n'))
        if (line.contains("module-pipe-source")) pulse.unloadModule(line.split('\t').value(0).toInt());
    try {
        run(coordinator.start(paths, {true, Scope::none()}));
        FAIL();
    } catch (const RecorderError& error) {
        EXPECT_EQ(error.value(), RecorderError::Case::captureFailed);
    }
    log.settle();
    EXPECT_TRUE(log.has("микрофон: старт · устройство ввода не найдено · движок №"))
        << log.text().toStdString();
    EXPECT_TRUE(
        log.has("! микрофон: вход без каналов даже у нового движка - старт отклонён; устройства ввода нет?"));
}

TEST_F(CaptureTest, AKilledCaptureLeavesReadableTracks) {
    ChildProcess meeting("pacat", {"--playback", "--raw", "--format=float32le", "--channels=2",
                                   "--rate=48000", "--device=sorvel_test_sink"});
    meeting.start();
    meeting.process().write(floatStereo(0.0, 6.0, 0.0, 880));
    pulse.feedTone({.frequency = 440, .seconds = 1}, true);
    ChildProcess capture(sorvel::test::buildDirectory() + "/tests/SorvelRecorderCaptureProbe", {home.path()});
    capture.start();
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return capture.process().readAllStandardOutput().contains("recording");
    })) << capture.describe().toStdString();
    QThread::msleep(2500);
    ::kill(pid_t(capture.pid()), SIGKILL);
    capture.process().waitForFinished();
    const QDir folder(home.path());
    EXPECT_GT(sorvel::test::durationOf(folder.filePath("microphone.caf")), 1.5);
    EXPECT_GT(sorvel::test::durationOf(folder.filePath("system.m4a")), 1.0);
}

} // namespace
