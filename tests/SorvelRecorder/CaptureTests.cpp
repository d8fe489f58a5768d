#include "AudioFiles.h"
#include "JournalLog.h"
#include "OwnSound.h"
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "SorvelRecorder/SinkInputMixer.h"
#include "support/BuildTree.h"
#include "support/PipeFeeder.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    // QCoro 0.8's waitFor never returns for a task that is already done when it starts waiting.
    static QCoro::Task<> finishInto(QCoro::Task<> task, bool* done, std::exception_ptr* error) {
        try {
            co_await std::move(task);
        } catch (...) {
            *error = std::current_exception();
        }
        *done = true;
    }
    void run(QCoro::Task<> task) {
        bool done = false;
        std::exception_ptr error;
        QCoro::Task<> waiting = finishInto(std::move(task), &done, &error);
        if (!sorvel::test::waitUntil([&] { return done; }, std::chrono::seconds(30)))
            throw std::runtime_error("capture operation did not finish");
        if (error) std::rethrow_exception(error);
    }

    RecordingSessionPaths paths = RecordingSessionPaths::inFolder(home.path(), QUuid::createUuid());
    QString track(RecordingTrackKind kind) const { return *paths.track(kind); }
    QString writeRaw(const QByteArray& samples) const {
        const QString path = home.path() + "/sound.raw";
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(samples) != samples.size())
            throw std::runtime_error("raw");
        return path;
    }
    PulseAudioFixture pulse;
    JournalLog log;
    NativeCaptureCoordinator coordinator;

    void SetUp() override { coordinator.observeEvents(log.handler()); }
};

TEST_F(CaptureTest, RecordsAlignedTracksThroughAPauseWithoutOurOwnSounds) {
    // The meeting plays from a FIFO that is fed in step with the microphone's: both go loud at
    // 3.0 s of their feed (a null sink's monitor needs a moment before it delivers) and quiet at
    // 6.8 s, after the pause.
    const QString fifo = home.path() + "/meeting.fifo";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ChildProcess meeting("pacat", {"--playback", "--raw", "--format=float32le", "--channels=2",
                                   "--rate=48000", "--latency-msec=10", "--device=sorvel_test_sink", fifo});
    meeting.start();
    std::unique_ptr<sorvel::test::PipeFeeder> meetingFeed;
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        try {
            meetingFeed = std::make_unique<sorvel::test::PipeFeeder>(fifo, floatStereo(3.0, 3.8, 3.0, 880),
                                                                     384000, false);
            return true;
        } catch (const std::runtime_error&) {
            return false;
        }
    }));
    pulse.feedPipe(pcm16Mono(3.0, 3.8, 3.0, 440));
    run(coordinator.start(paths, RecordingAudioSources::preset()));
    std::optional<OwnSound> own;
    own.emplace(2000.0, "sorvel_test_sink");
    QThread::msleep(3800);
    run(coordinator.pause());
    QThread::msleep(2000);
    run(coordinator.resume());
    QThread::msleep(1800);
    run(coordinator.stop());
    own.reset();
    meetingFeed.reset();

    const auto mic = AudioFileReader::readAll(track(RecordingTrackKind::microphone));
    const auto sys =
        AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
    const auto mix =
        AudioFileReader::readAll(track(RecordingTrackKind::mixed), AudioFormat::standard(kRate, 1));
    ASSERT_EQ(mic->format(), AudioFormat::standard(kRate, 1));
    const double micSeconds = double(mic->frameLength()) / kRate;
    const double sysSeconds = double(sys->frameLength()) / kRate;
    const double mixSeconds = double(mix->frameLength()) / kRate;
    EXPECT_NEAR(micSeconds, 5.6, 0.3) << log.text().toStdString();
    // Live: each source's latency estimate jitters by some tens of milliseconds on this fixture.
    constexpr double kLive = 0.05;
    EXPECT_NEAR(sysSeconds, micSeconds, kLive);
    EXPECT_NEAR(mixSeconds, std::max(micSeconds, sysSeconds), 0.02);

    const int64_t micOnset = sorvel::test::firstLoudFrame(*mic, 0.1f);
    const int64_t sysOnset = sorvel::test::firstLoudFrame(*sys, 0.1f);
    ASSERT_GT(micOnset, 0);
    ASSERT_GT(sysOnset, 0);
    // The meeting's own playback buffer and the two feeders' pacing add to the difference.
    EXPECT_NEAR(double(sysOnset - micOnset) / kRate, 0.0, 2 * kLive) << micOnset << " " << sysOnset;
    EXPECT_GT(lastLoudFrame(*mic), micOnset);
    EXPECT_GT(lastLoudFrame(*sys), sysOnset);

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
}

TEST_F(CaptureTest, OneApplicationIsItsStreamsOnlyIncludingLateOnes) {
    const QString wav = home.path() + "/a.wav";
    sorvel::test::Tone{.frequency = 660, .seconds = 8, .channels = 2}.writeWav(wav);
    const QString other = home.path() + "/b.wav";
    sorvel::test::Tone{.frequency = 1500, .seconds = 8, .channels = 2}.writeWav(other);
    const auto first = pulse.play(wav, {}, {"application.id=org.example.Meet"});
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return !pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
    run(coordinator.start(paths, {false, Scope::application("org.example.Meet")}));
    // A helper of the same application, starting later, and a stranger.
    const auto helper = pulse.play(wav, {}, {"application.id=org.example.Meet.helper"});
    const auto stranger = pulse.play(other, {}, {"application.id=org.example.Meeting"});
    // A null sink's monitor takes a few seconds before it delivers a stream that began late.
    QThread::msleep(4500);
    run(coordinator.stop());
    const auto sys =
        AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
    const int64_t lastSecond = sys->frameLength() - 48000;
    EXPECT_GT(strength(*sys, 660, lastSecond, 38400), 0.1);
    EXPECT_LT(strength(*sys, 1500, lastSecond, 38400), 0.005);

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
