#include "AudioFiles.h"
#include "JournalLog.h"
#include "OwnSound.h"
#include "SorvelRecorder/HostClock.h"
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "SorvelRecorder/SinkMonitorStandby.h"
#include "support/BuildTree.h"
#include "support/MonitorRecorder.h"
#include "support/PipeFeeder.h"
#include "support/PulseAudioFixture.h"
#include "support/TestHome.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <random>
#include <sys/stat.h>

namespace {

using namespace sorvel::recorder;
using sorvel::test::ChildProcess;
using sorvel::test::JournalLog;
using sorvel::test::OwnSound;
using sorvel::test::PulseAudioFixture;
using Scope = RecordingAudioSources::SystemAudioScope;

constexpr double kRate = 48000;

struct Burst {
    double from;
    double to;
};

// Mono 16-bit PCM of the given length: a tone during each burst, silence elsewhere.
QByteArray pcm16Bursts(double seconds, const std::vector<Burst>& bursts, double frequency) {
    const auto total = int64_t(seconds * kRate);
    QByteArray bytes(qsizetype(total * 2), Qt::Uninitialized);
    auto* samples = reinterpret_cast<int16_t*>(bytes.data());
    for (int64_t f = 0; f < total; ++f) {
        const double t = double(f) / kRate;
        samples[f] = 0;
        for (const Burst& burst : bursts)
            if (t >= burst.from && t < burst.to)
                samples[f] = int16_t(16000 * std::sin(2 * M_PI * frequency * (t - burst.from)));
    }
    return bytes;
}

double secondsOf(std::chrono::steady_clock::time_point at) {
    return std::chrono::duration<double>(at.time_since_epoch()).count();
}

// The stretches of channel 0 above half its peak, in seconds of the file; quiet shorter than a
// quarter second does not end a stretch.
std::vector<Burst> loudStretches(const PcmBuffer& buffer) {
    float peak = 0;
    for (int64_t f = 0; f < buffer.frameLength(); ++f)
        peak = std::max(peak, std::fabs(buffer.plane(0)[f]));
    const double rate = buffer.format().sampleRate;
    std::vector<Burst> stretches;
    for (int64_t f = 0; f < buffer.frameLength(); ++f) {
        if (std::fabs(buffer.plane(0)[f]) <= peak / 2) continue;
        const double t = double(f) / rate;
        if (stretches.empty() || t - stretches.back().to > 0.25)
            stretches.push_back({t, t});
        else
            stretches.back().to = t;
    }
    return stretches;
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

// Where one frequency of channel 0 is strongest, over windows of 20 ms a quarter apart: the
// strength and the window's start in seconds; within [first, end) when given.
std::pair<double, double> strongest(const PcmBuffer& buffer, double frequency, int64_t first = 0,
                                    std::optional<int64_t> end = std::nullopt) {
    constexpr int64_t kFrames = 960;
    std::pair<double, double> best{0, 0};
    const int64_t last = std::min(end.value_or(buffer.frameLength()), buffer.frameLength());
    for (int64_t from = first; from + kFrames <= last; from += kFrames / 4)
        if (const double found = strength(buffer, frequency, from, kFrames); found > best.first)
            best = {found, double(from) / buffer.format().sampleRate};
    return best;
}

// Whether a tone sounds, in steps of 10 ms: a 40 ms window around each step carries the
// frequency at half the amplitude or more.
constexpr int64_t kStep = 480;
constexpr int64_t kWindow = 1920;
std::vector<bool> presence(const float* samples, int64_t frames, double frequency, double amplitude) {
    std::vector<bool> steps;
    for (int64_t at = 0; at + kStep <= frames; at += kStep) {
        const int64_t from =
            std::clamp<int64_t>(at + kStep / 2 - kWindow / 2, 0, std::max<int64_t>(0, frames - kWindow));
        const int64_t count = std::min(kWindow, frames - from);
        steps.push_back(sorvel::test::MonitorRecorder::strength(samples + from, size_t(count), frequency) >
                        amplitude / 2);
    }
    return steps;
}

// The longest run of steps where the tone sounds, in steps, as [from, to); empty when it never does.
std::optional<std::pair<int64_t, int64_t>> longestRun(const std::vector<bool>& steps) {
    std::optional<std::pair<int64_t, int64_t>> best;
    for (int64_t i = 0; i < int64_t(steps.size());) {
        if (!steps[size_t(i)]) {
            ++i;
            continue;
        }
        int64_t j = i;
        while (j < int64_t(steps.size()) && steps[size_t(j)])
            ++j;
        if (!best || j - i > best->second - best->first) best = std::pair{i, j};
        i = j;
    }
    return best;
}

// A stereo 16-bit WAV of a tone after a silence.
void writeLateTone(const QString& path, double silence, const sorvel::test::Tone& tone) {
    SF_INFO info{};
    info.samplerate = int(kRate);
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    std::vector<float> samples(size_t(silence * kRate) * 2, 0.0f);
    const std::vector<float> sound = tone.samples();
    samples.insert(samples.end(), sound.begin(), sound.end());
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!file) throw std::runtime_error("cannot write " + path.toStdString());
    sf_writef_float(file, samples.data(), sf_count_t(samples.size() / 2));
    sf_close(file);
}

// Every case runs against PulseAudio and against PipeWire's PulseAudio server.
class CaptureTest : public sorvel::test::HomeTest,
                    public ::testing::WithParamInterface<PulseAudioFixture::Server> {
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
    // When the probe's recording began (host-clock seconds) and how long its start took: by the
    // start's end each side's stream exists.
    struct Begun {
        double at = 0;
        double took = 0;
    };
    // Starts the capture probe and waits until it records; nothing, with the failure said, when
    // it does not.
    static std::optional<Begun> startProbe(ChildProcess& capture) {
        capture.start();
        QByteArray said;
        if (!sorvel::test::waitUntil([&] {
                said += capture.process().readAllStandardOutput();
                return said.contains('\n');
            })) {
            ADD_FAILURE() << capture.describe().toStdString();
            return std::nullopt;
        }
        const QList<QByteArray> words = said.trimmed().split(' ');
        bool at = false;
        bool took = false;
        const Begun begun{words.value(1).toDouble(&at), words.value(2).toDouble(&took)};
        if (words.size() != 3 || words[0] != "recording" || !at || !took) {
            ADD_FAILURE() << said.constData();
            return std::nullopt;
        }
        return begun;
    }

    // Where a track can first hold sound, in seconds of the recording: its side's stream began
    // where the silence its writer put before the first buffer ends. A track that has no buffer
    // yet has no such line; its stream existed by the end of the start.
    static double reachOf(const QByteArray& journal, const QString& side, double startTook) {
        const QString line = "^ *[0-9.]+ " + QRegularExpression::escape(side) +
                             ": старт: до первого буфера досыпано тишины ([0-9]+) мс";
        const QRegularExpression padded(line, QRegularExpression::MultilineOption |
                                                  QRegularExpression::UseUnicodePropertiesOption);
        const QRegularExpressionMatch match = padded.match(QString::fromUtf8(journal));
        return match.hasMatch() ? match.captured(1).toDouble() / 1000 : startTook;
    }

    // What a kill of the probe left: how long after its start it came, each track's length and
    // where it could first hold sound, and the probe's journal.
    struct Killed {
        double elapsed = 0;
        double microphone = 0;
        double system = 0;
        double microphoneFrom = 0;
        double systemFrom = 0;
        QByteArray journal;

        // The sound a track lost: from where it could hold sound to the kill, less what reached
        // its file. The silence before a side's stream began is alignment, not sound.
        [[nodiscard]] double lost(double length, double from) const {
            return std::max(0.0, elapsed - std::max(length, from));
        }
        [[nodiscard]] double microphoneLost() const { return lost(microphone, microphoneFrom); }
        [[nodiscard]] double systemLost() const { return lost(system, systemFrom); }
    };
    static Killed kill(ChildProcess& capture, const QTemporaryDir& folder, const Begun& begun) {
        ::kill(pid_t(capture.pid()), SIGKILL);
        Killed left;
        left.elapsed = HostClock::now() - begun.at;
        capture.process().waitForFinished();
        left.journal = capture.process().readAllStandardError();
        left.microphone = sorvel::test::durationOf(folder.filePath("microphone.caf"));
        left.system = sorvel::test::durationOf(folder.filePath("system.m4a"));
        left.microphoneFrom = reachOf(left.journal, QStringLiteral("микрофон"), begun.took);
        left.systemFrom = reachOf(left.journal, QStringLiteral("звук встречи"), begun.took);
        return left;
    }

    PulseAudioFixture pulse{PulseAudioFixture::on(GetParam())};
    JournalLog log;
    NativeCaptureCoordinator coordinator;

    void SetUp() override { coordinator.observeEvents(log.handler()); }
};

// The meeting and the microphone sound the same two bursts at the same instants, one before the
// pause and one after it: every edge lands at the same place of both tracks, and the pause is
// left out of both. Our own sounds, one that plays as the recording starts (as the start sound
// does) and one that begins during it, are nowhere in the system track.
TEST_P(CaptureTest, RecordsAlignedTracksThroughAPauseWithoutOurOwnSounds) {
    if (GetParam() == PulseAudioFixture::Server::pipewire)
        GTEST_SKIP() << "PipeWire's pipe source reads the FIFO on its own driver's clock, so the feed's "
                        "instants are not the sound's. Fed from a player into a sink whose monitor is "
                        "remapped into a source, the tracks line up before the pause, and after it the "
                        "microphone came out up to 23 ms late in one run of three, about one PipeWire "
                        "quantum, after its stream restarted at the resume";
    ChildProcess meeting(sorvel::test::buildDirectory() + "/tests/SorvelRecorderMeetingPlayer",
                         {"sorvel_test_sink"});
    meeting.start();
    ASSERT_TRUE(
        sorvel::test::waitUntil([&] { return meeting.process().canReadLine(); }, std::chrono::seconds(15)))
        << meeting.describe().toStdString();
    ASSERT_EQ(meeting.process().readLine().trimmed(), "ready");

    // Seconds of the microphone's feed.
    // The pause outlasts the stall watchdog's three seconds.
    const std::vector<Burst> bursts{{1.5, 3.0}, {8.0, 9.5}};
    const double pauseAt = 3.5;
    const double resumeAt = 7.0;
    const double stopAt = 10.5;
    const double fed = secondsOf(pulse.feedPipe(pcm16Bursts(stopAt + 1, bursts, 440)));
    for (const Burst& burst : bursts)
        meeting.process().write(QStringLiteral("tone %1 %2 880\n")
                                    .arg(fed + burst.from, 0, 'f', 6)
                                    .arg(fed + burst.to, 0, 'f', 6)
                                    .toUtf8());
    auto sleepUntil = [&](double at) {
        QThread::usleep(qulonglong(std::max(0.0, fed + at - HostClock::now()) * 1e6));
    };
    std::optional<OwnSound> own;
    own.emplace(2000.0, "sorvel_test_sink");
    run(coordinator.start(paths, RecordingAudioSources::preset()));
    std::optional<OwnSound> later;
    later.emplace(2600.0, "sorvel_test_sink");
    sleepUntil(pauseAt);
    run(coordinator.pause());
    sleepUntil(resumeAt);
    run(coordinator.resume());
    sleepUntil(stopAt);
    run(coordinator.stop());
    later.reset();
    own.reset();

    const auto mic = AudioFileReader::readAll(track(RecordingTrackKind::microphone));
    const auto sys =
        AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
    const auto mix =
        AudioFileReader::readAll(track(RecordingTrackKind::mixed), AudioFormat::standard(kRate, 1));
    ASSERT_EQ(mic->format(), AudioFormat::standard(kRate, 1));
    constexpr double kTolerance = 0.02;
    const double micSeconds = double(mic->frameLength()) / kRate;
    EXPECT_NEAR(micSeconds, stopAt - (resumeAt - pauseAt), 0.2) << log.text().toStdString();
    EXPECT_NEAR(double(sys->frameLength()) / kRate, micSeconds, kTolerance);
    EXPECT_NEAR(double(mix->frameLength()) / kRate, micSeconds, kTolerance);

    // Where our own sound would be heard, at full strength it would be 0.25; a tone's edges spread
    // under 0.007 into a neighbouring frequency.
    for (const double frequency : {2000.0, 2600.0}) {
        const auto [found, at] = strongest(*sys, frequency);
        std::printf("our own %.0f Hz in the system track: at most %.4f (at %.3f s)\n", frequency, found, at);
        EXPECT_LT(found, 0.02) << frequency << " Hz at " << at << " s";
    }

    const std::vector<Burst> heard = loudStretches(*mic);
    const std::vector<Burst> played = loudStretches(*sys);
    ASSERT_EQ(heard.size(), 2u) << log.text().toStdString();
    ASSERT_EQ(played.size(), 2u) << log.text().toStdString();
    for (size_t b = 0; b < 2; ++b) {
        EXPECT_NEAR(played[b].from, heard[b].from, kTolerance) << "burst " << b;
        EXPECT_NEAR(played[b].to, heard[b].to, kTolerance) << "burst " << b;
    }
    const double between = bursts[1].from - bursts[0].from - (resumeAt - pauseAt);
    EXPECT_NEAR(heard[1].from - heard[0].from, between, kTolerance);
    EXPECT_NEAR(played[1].from - played[0].from, between, kTolerance);

    // The meeting's 880 Hz is there; our own sounds are not.
    const auto from = int64_t((played[1].from + 0.1) * kRate);
    EXPECT_GT(strength(*sys, 880, from, 9600), 0.1);
    EXPECT_LT(strength(*sys, 2000, from, 9600), 0.005);
    EXPECT_LT(strength(*sys, 2600, from, 9600), 0.005);
    EXPECT_GT(strength(*mic, 440, int64_t((heard[1].from + 0.1) * kRate), 9600), 0.1);

    log.settle();
    for (const char* line :
         {"запись: старт · микрофон + звук встречи (весь экран)", "запись: захват запущен",
          "микрофон: движок запущен", "звук встречи: поток запущен, фильтр: весь экран", "запись: пауза",
          "запись: продолжение", "запись: остановка", "запись: смешанная дорожка собрана"})
        EXPECT_TRUE(log.has(line)) << line << "\n" << log.text().toStdString();
    EXPECT_FALSE(log.has("буферы не приходят")) << log.text().toStdString();
}

TEST_P(CaptureTest, OneApplicationIsItsStreamsOnlyIncludingLateOnes) {
    // Longer than the wait for the late stream below can take.
    constexpr double played = 40;
    const QString wav = home.path() + "/a.wav";
    sorvel::test::Tone{.frequency = 660, .seconds = played, .channels = 2}.writeWav(wav);
    // The helper sounds apart from the main stream: the same tone twice could cancel itself out.
    const QString later = home.path() + "/c.wav";
    sorvel::test::Tone{.frequency = 990, .seconds = played, .channels = 2}.writeWav(later);
    const QString other = home.path() + "/b.wav";
    sorvel::test::Tone{.frequency = 1500, .seconds = played, .channels = 2}.writeWav(other);
    const auto first = pulse.play(wav, {}, {"application.id=org.example.Meet"});
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return !pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
    run(coordinator.start(paths, {false, Scope::application("org.example.Meet")}));
    // A helper of the same application, starting later, and a stranger.
    const auto helper = pulse.play(later, {}, {"application.id=org.example.Meet.helper"});
    const auto stranger = pulse.play(other, {}, {"application.id=org.example.Meeting"});
    // A null sink's monitor takes a few seconds before it delivers a stream that began late, more
    // beside stress-ng: stopped once the track's last written second holds the helper's tone, and
    // that second is read again from the finished track (its very end may hold the stop's gap).
    std::optional<int64_t> heardFrom;
    ASSERT_TRUE(sorvel::test::waitUntil(
        [&] {
            try {
                const auto written = AudioFileReader::readAll(track(RecordingTrackKind::system),
                                                              AudioFormat::standard(kRate, 1));
                if (!written || written->frameLength() <= 48000) return false;
                const int64_t from = written->frameLength() - 48000;
                if (strength(*written, 990, from, 38400) <= 0.1) return false;
                heardFrom = from;
                return true;
            } catch (const std::exception&) {
                // Not one whole fragment written yet.
                return false;
            }
        },
        std::chrono::seconds(30)))
        << log.text().toStdString();
    run(coordinator.stop());
    const auto sys =
        AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
    // Heard in it: beside stress-ng the players themselves drop out for part of a second, so a
    // tone is there where its 20-ms windows are strong; the stranger's is not there at all.
    const auto peak = [&](double frequency) {
        return strongest(*sys, frequency, *heardFrom, *heardFrom + 48000).first;
    };
    EXPECT_GT(peak(660), 0.1);
    EXPECT_GT(peak(990), 0.1);
    EXPECT_LT(strength(*sys, 1500, *heardFrom, 38400), 0.005);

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

// A level meter sees the call's mixed sound as it is recorded, and nothing once it stops.
TEST_P(CaptureTest, TheCallsSoundReachesItsObserver) {
    const QString wav = home.path() + "/call.wav";
    sorvel::test::Tone{.frequency = 440, .seconds = 8, .channels = 2}.writeWav(wav);
    const auto call = pulse.play(wav, {}, {"application.id=org.example.Meet"});
    ASSERT_TRUE(sorvel::test::waitUntil([&] {
        return !pulse.pactl({"list", "short", "sink-inputs"}).trimmed().isEmpty();
    }));
    std::mutex lock;
    float loudest = 0;
    int64_t frames = 0;
    coordinator.observeSystemAudio([&](const float* samples, int64_t count, int stride) {
        const std::lock_guard guard(lock);
        for (int64_t i = 0; i < count; ++i)
            loudest = std::max(loudest, std::abs(samples[i * stride]));
        frames += count;
    });
    run(coordinator.start(paths, {false, Scope::everything()}));
    EXPECT_TRUE(sorvel::test::waitUntil(
        [&] {
            const std::lock_guard guard(lock);
            return loudest > 0.2f;
        },
        std::chrono::seconds(6)));
    run(coordinator.stop());
    const int64_t seen = [&] {
        const std::lock_guard guard(lock);
        return frames;
    }();
    QThread::msleep(300);
    const std::lock_guard guard(lock);
    EXPECT_EQ(frames, seen);
}

TEST_P(CaptureTest, AStalledMicrophoneIsRevivedAndJournaled) {
    if (GetParam() == PulseAudioFixture::Server::pipewire)
        GTEST_SKIP() << "PipeWire's pipe source fills an unfed FIFO with silence: it cannot stall";
    pulse.feedTone({.frequency = 440, .seconds = 1}, true);
    run(coordinator.start(paths, {true, Scope::none()}));
    ASSERT_TRUE(log.waitFor("микрофон: первый буфер через"));
    pulse.stopFeeding();
    // The watchdog looks once a second: the first revival comes between 3 and 4 seconds in.
    ASSERT_TRUE(log.waitFor("микрофон: буферы не приходят ", std::chrono::seconds(8)))
        << log.text().toStdString();
    EXPECT_TRUE(log.text().contains(QRegularExpression(
        "микрофон: буферы не приходят [34] с - поднимаю движок заново \\(попытка 1, устройство ввода "
        "«Sorvel Test Mic», встроенное, 1 кан\\., 48000 Гц\\)",
        QRegularExpression::UseUnicodePropertiesOption)))
        << log.text().toStdString();
    ASSERT_TRUE(log.waitFor("микрофон: движок поднят, формат входа 1 кан. 48000 Гц"));
    pulse.feedTone({.frequency = 440, .seconds = 1}, true);
    ASSERT_TRUE(log.waitFor("микрофон: буферы снова идут после подъёма (попыток ", std::chrono::seconds(8)))
        << log.text().toStdString();
    run(coordinator.stop());
    // The microphone's audio from both sides of the stall reaches the mix.
    const double microphone = sorvel::test::durationOf(track(RecordingTrackKind::microphone));
    EXPECT_GT(microphone, 0.1);
    EXPECT_NEAR(sorvel::test::durationOf(track(RecordingTrackKind::mixed)), microphone, 0.011);
}

TEST_P(CaptureTest, StartRefusalsLeaveNothingRunning) {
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

TEST_P(CaptureTest, NoMicrophoneRefusesTheStart) {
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

// A kill at any instant loses at most half a second of either track, what was still on its way
// included: the microphone's own latency, and for the other side the mixer's trail behind the
// clock and what the encoder holds, about a quarter second. A track is counted from where it can
// hold sound: the other side's stream starts after the microphone's, a third of a second into the
// recording on a slow PipeWire start, and the silence before it is no sound lost. The meeting
// plays at a low latency, as a call does: a deep playback buffer lengthens the trail. The
// instants are drawn at random from a seed the test prints; SORVEL_KILL_SEED repeats a run and
// SORVEL_KILL_ROUNDS kills more often.
TEST_P(CaptureTest, AKilledCaptureLosesAtMostHalfASecondOfEitherTrack) {
    constexpr double kMostLost = 0.5;
    const QByteArray seedText = qgetenv("SORVEL_KILL_SEED");
    bool seedRead = true;
    const auto seed =
        seedText.isEmpty() ? uint32_t(std::random_device{}()) : uint32_t(seedText.toULong(&seedRead));
    ASSERT_TRUE(seedRead) << "SORVEL_KILL_SEED is no number: " << seedText.constData();
    const int rounds =
        qEnvironmentVariableIsSet("SORVEL_KILL_ROUNDS") ? qEnvironmentVariableIntValue("SORVEL_KILL_ROUNDS") : 4;
    std::printf("SORVEL_KILL_SEED=%u SORVEL_KILL_ROUNDS=%d\n", seed, rounds);
    std::fflush(stdout);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> instants(0.2, 5.0);
    ChildProcess meeting(sorvel::test::buildDirectory() + "/tests/SorvelRecorderMeetingPlayer",
                         {"sorvel_test_sink"});
    meeting.start();
    ASSERT_TRUE(
        sorvel::test::waitUntil([&] { return meeting.process().canReadLine(); }, std::chrono::seconds(15)))
        << meeting.describe().toStdString();
    ASSERT_EQ(meeting.process().readLine().trimmed(), "ready");
    const double now = HostClock::now();
    meeting.process().write(
        QStringLiteral("tone %1 %2 880\n").arg(now, 0, 'f', 6).arg(now + 30 * rounds, 0, 'f', 6).toUtf8());
    for (int round = 0; round < rounds; ++round) {
        const double instant = instants(random);
        SCOPED_TRACE("SORVEL_KILL_SEED=" + std::to_string(seed) + ", kill " + std::to_string(round + 1));
        QTemporaryDir folder(home.path() + "/killed-XXXXXX");
        pulse.feedTone({.frequency = 440, .seconds = 1}, true);
        ChildProcess capture(sorvel::test::buildDirectory() + "/tests/SorvelRecorderCaptureProbe",
                             {folder.path()});
        const std::optional<Begun> begun = startProbe(capture);
        ASSERT_TRUE(begun);
        QThread::usleep(qulonglong(std::max(0.0, begun->at + instant - HostClock::now()) * 1e6));
        const Killed left = kill(capture, folder, *begun);
        std::printf("killed after %.3f s: microphone %.3f s from %.3f s, system %.3f s from %.3f s; "
                    "lost %.3f s and %.3f s\n",
                    left.elapsed, left.microphone, left.microphoneFrom, left.system, left.systemFrom,
                    left.microphoneLost(), left.systemLost());
        std::fflush(stdout);
        EXPECT_LE(left.microphoneLost(), kMostLost) << left.journal.constData();
        EXPECT_LE(left.systemLost(), kMostLost) << left.journal.constData();
        pulse.stopFeeding();
    }
}

// Fault mended: a recording process that stood still for three seconds (stopped, or starved of
// the processor on a loaded machine) found, when it ran again, that its watchdog had seen three
// seconds without buffers, and raised the microphone's engine anew: the new stream began from
// now, and the old one's audio of those seconds, waiting to be read, went with it. The sound
// server keeps what the microphone hears meanwhile; the track keeps it too.
TEST_P(CaptureTest, ACaptureThatStoodStillKeepsTheMicrophonesAudioOfThatTime) {
    constexpr double kMostLost = 0.5;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        QTemporaryDir folder(home.path() + "/stopped-XXXXXX");
        pulse.feedTone({.frequency = 440, .seconds = 1}, true);
        ChildProcess capture(sorvel::test::buildDirectory() + "/tests/SorvelRecorderCaptureProbe",
                             {folder.path()});
        const std::optional<Begun> begun = startProbe(capture);
        ASSERT_TRUE(begun);
        QThread::usleep(qulonglong(std::max(0.0, begun->at + 0.4 - HostClock::now()) * 1e6));
        ::kill(pid_t(capture.pid()), SIGSTOP);
        QThread::usleep(3'500'000);
        ::kill(pid_t(capture.pid()), SIGCONT);
        // Running again, it has a moment to read what waited for it.
        QThread::usleep(600'000);
        const Killed left = kill(capture, folder, *begun);
        std::printf("stopped for 3.5 s, killed after %.3f s: microphone %.3f s from %.3f s\n", left.elapsed,
                    left.microphone, left.microphoneFrom);
        EXPECT_LE(left.microphoneLost(), kMostLost) << left.journal.constData();
        EXPECT_FALSE(left.journal.contains("поднимаю движок заново")) << left.journal.constData();
        // The watchdog's last tick before the stop and its first after it lie the 3.5 s of the stop
        // and up to a tick apart, more when the process is slow to run again on a loaded machine.
        EXPECT_TRUE(QString::fromUtf8(left.journal)
                        .contains(QRegularExpression("микрофон: процесс стоял [3-9] с - движок не трогаю",
                                                     QRegularExpression::UseUnicodePropertiesOption)))
            << left.journal.constData();
        pulse.stopFeeding();
    }
}

// Fault mended: a stream that began during a recording was recorded by a stream of its own,
// joined once the server had told of it and been asked about it and its sink; what the sink
// rendered meanwhile, up to two seconds ahead on a sink no program asks for a low latency, never
// reached it, nor what the server still held for it when the stream ended: a short stream was
// missed whole. Ten tones of 1.6 s, each from a player of its own that starts and ends at a
// random moment (some overlapping, one open before the recording), and a recorder on the sink's
// monitor beside the capture that asks the sink for nothing: every tone is in the system track
// over 95 % of its length, at its place within 60 ms; with every program's sound, and with one
// application's beside another program's silent stream. The moments come from a seed the test
// prints; SORVEL_STREAMS_SEED repeats a run.
TEST_P(CaptureTest, StreamsThatComeAndGoDuringTheRecordingAreRecordedWholeAtTheirPlace) {
    const QByteArray seedText = qgetenv("SORVEL_STREAMS_SEED");
    bool seedRead = true;
    const auto seed =
        seedText.isEmpty() ? uint32_t(std::random_device{}()) : uint32_t(seedText.toULong(&seedRead));
    ASSERT_TRUE(seedRead) << "SORVEL_STREAMS_SEED is no number: " << seedText.constData();
    std::printf("SORVEL_STREAMS_SEED=%u\n", seed);
    std::fflush(stdout);
    std::mt19937 random(seed);

    constexpr int kTones = 10;
    constexpr double kLength = 1.6;
    constexpr double kAmplitude = 0.2;
    const auto frequency = [](int k) { return 450.0 + 150.0 * k; };
    // The one open before the recording sounds after five seconds of silence: an idle sink
    // renders two seconds ahead, and what it rendered before the recording began no recording
    // that begins later can have.
    constexpr double kLead = 5.0;
    std::vector<QString> files;
    for (int k = 0; k < kTones; ++k) {
        files.push_back(home.path() + QStringLiteral("/tone-%1.wav").arg(k));
        const sorvel::test::Tone tone{
            .frequency = frequency(k), .seconds = kLength, .channels = 2, .amplitude = kAmplitude};
        if (k == 0)
            writeLateTone(files.back(), kLead, tone);
        else
            tone.writeWav(files.back());
    }
    const QString silence = home.path() + QStringLiteral("/silence.wav");
    sorvel::test::Tone{.seconds = 60, .channels = 2, .amplitude = 0}.writeWav(silence);

    const std::vector<std::pair<const char*, Scope>> scopes{
        {"every program", Scope::everything()}, {"one application", Scope::application("org.example.Meet")}};
    for (const auto& [name, scope] : scopes) {
        SCOPED_TRACE(std::string(name) + ", SORVEL_STREAMS_SEED=" + std::to_string(seed));
        std::printf("%s\n", name);
        const bool application = scope.kind == Scope::Kind::application;
        const QStringList properties{QStringLiteral("application.id=org.example.Meet")};
        std::uniform_real_distribution<double> instants(0.2, 8.0);
        std::vector<double> starts;
        for (int k = 1; k < kTones; ++k)
            starts.push_back(instants(random));
        std::sort(starts.begin(), starts.end());

        // Asking the sink for nothing, the recorder beside leaves it rendering ahead as it does
        // when no program asks for a low latency.
        using Clock = sorvel::test::MonitorRecorder::Clock;
        sorvel::test::MonitorRecorder monitor(QStringLiteral("sorvel_test_sink.monitor"),
                                              {.keepAwake = false, .lowLatency = false});
        std::vector<std::unique_ptr<ChildProcess>> players;
        // Another program's stream, open and silent all along, as a browser's tab holds one.
        std::unique_ptr<ChildProcess> stranger;
        if (application)
            stranger = pulse.play(silence, {}, {QStringLiteral("application.id=org.example.Other")});
        players.push_back(pulse.play(files[0], {}, properties));
        ASSERT_TRUE(sorvel::test::waitUntil([&] {
            return pulse.pactl({"list", "short", "sink-inputs"}).trimmed().split('\n').size() ==
                   (application ? 2 : 1);
        }));
        JournalLog journal;
        coordinator.observeEvents(journal.handler());
        paths = RecordingSessionPaths::inFolder(home.path(), QUuid::createUuid());
        run(coordinator.start(paths, {false, scope}));
        // What a sink that idled rendered ahead no capture that comes later receives (on
        // PulseAudio up to two seconds): the tones begin once the system track has sound and the
        // sink's monitor brings what the sink renders now.
        ASSERT_TRUE(
            journal.waitFor(QStringLiteral("звук встречи: первый буфер через "), std::chrono::seconds(10)))
            << journal.text().toStdString();
        (void)journal.waitFor(QStringLiteral("звук встречи: монитор sorvel_test_sink.monitor отдаёт звук с "),
                              std::chrono::seconds(10));
        const double begun = HostClock::now();
        for (int k = 1; k < kTones; ++k) {
            QThread::usleep(
                qulonglong(std::max(0.0, begun + starts[size_t(k - 1)] - HostClock::now()) * 1e6));
            players.push_back(pulse.play(files[size_t(k)], {}, properties));
        }
        for (auto& player : players)
            ASSERT_TRUE(player->process().waitForFinished(30000)) << player->describe().toStdString();
        run(coordinator.stop());
        stranger.reset();

        // The recorder beside has heard each tone begin and end, in steps of what it recorded: an
        // unbroken run of the sink's samples, whatever the stamps of a sink that renders ahead say.
        std::vector<std::pair<int64_t, int64_t>> heard(kTones);
        const bool allHeard = sorvel::test::waitUntil(
            [&] {
                const std::vector<float> samples = monitor.samples({}, Clock::now() + std::chrono::hours(1));
                for (int k = 0; k < kTones; ++k) {
                    const std::vector<bool> steps =
                        presence(samples.data(), int64_t(samples.size()), frequency(k), kAmplitude);
                    const auto run = longestRun(steps);
                    if (!run || run->second >= int64_t(steps.size()) - 10) return false;
                    heard[size_t(k)] = *run;
                }
                return true;
            },
            std::chrono::seconds(20));
        ASSERT_TRUE(allHeard) << "the recorder on the monitor missed a tone";

        const auto sys =
            AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
        std::vector<std::vector<bool>> inTrack;
        for (int k = 0; k < kTones; ++k)
            inTrack.push_back(presence(sys->plane(0), sys->frameLength(), frequency(k), kAmplitude));
        // The track's steps lie a constant number of steps from the recorder's: the median over
        // the tones of where their longest stretch begins.
        std::vector<int64_t> shifts;
        for (int k = 0; k < kTones; ++k)
            if (const auto run = longestRun(inTrack[size_t(k)]))
                shifts.push_back(run->first - heard[size_t(k)].first);
        ASSERT_FALSE(shifts.empty()) << "no tone at all in the system track\n"
                                     << journal.text().toStdString();
        std::nth_element(shifts.begin(), shifts.begin() + ptrdiff_t(shifts.size() / 2), shifts.end());
        const int64_t shift = shifts[shifts.size() / 2];
        const auto steps = int64_t(inTrack[0].size());
        for (int k = 0; k < kTones; ++k) {
            SCOPED_TRACE("tone " + std::to_string(k) + " at " + std::to_string(int(frequency(k))) + " Hz");
            const std::vector<bool>& present = inTrack[size_t(k)];
            const int64_t from = heard[size_t(k)].first + shift;
            const int64_t to = heard[size_t(k)].second + shift;
            ASSERT_GE(from, 0);
            ASSERT_LE(to, steps);
            const auto kept =
                double(std::count(present.begin() + ptrdiff_t(from), present.begin() + ptrdiff_t(to), true)) /
                double(to - from);
            // Where it begins in the track, against where it should.
            const auto begins = std::find(present.begin() + ptrdiff_t(std::max<int64_t>(0, from - 50)),
                                          present.begin() + ptrdiff_t(to), true) -
                                present.begin() - from;
            std::printf("tone %d: %.2f s into the track, kept %.0f %%, begins %+d ms from its place\n", k,
                        double(from) * 0.01, kept * 100, int(begins * 10));
            EXPECT_GE(kept, 0.95);
            // A PipeWire monitor's first stamps may be late by a few tens of milliseconds.
            EXPECT_LE(std::abs(begins), 6);
        }
        journal.settle();
        if (HasFailure()) std::printf("%s\n", journal.text().toUtf8().constData());
        // Nor does the journal say a stream went unrecorded.
        EXPECT_FALSE(journal.text().contains(QStringLiteral("закончился до подключения, не записано")))
            << journal.text().toStdString();
    }
}

// The call's first second: a sound that plays from before the start, a ringtone at 0.3 s and the
// far side's line at about 0.5 s are in the system track from the recording's zero and from their
// own starts once the monitors were open before the start, as while the record page is shown. The
// line's stream renders ahead, as a browser's does; a monitor opened only at the start is measured
// beside, for comparison. The monitors close once a recording is no longer likely and open again
// after a stop while it still is.
TEST_P(CaptureTest, TheCallsFirstSecondIsInTheSystemTrackWhenTheMonitorsWereOpenAhead) {
    const auto sinkInputs = [&] {
        return pulse.pactl({"list", "short", "sink-inputs"}).trimmed().split('\n').size();
    };
    // Another program's sound, rendered ahead as a player that asks no low latency is.
    constexpr double kAlong = 600;
    constexpr double kAlongAmplitude = 0.2;
    const QString along = home.path() + QStringLiteral("/along.wav");
    sorvel::test::Tone{.frequency = kAlong, .seconds = 60, .channels = 2, .amplitude = kAlongAmplitude}.writeWav(
        along);
    const std::unique_ptr<ChildProcess> player = pulse.play(along);
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return sinkInputs() == 1; }));
    // The far side's line, one second after a silence.
    constexpr double kLine = 880;
    constexpr double kLineLead = 3.0;
    constexpr double kLineSeconds = 1.0;
    constexpr double kLineAmplitude = 0.3;
    const QString lineFile = home.path() + QStringLiteral("/line.wav");
    writeLateTone(lineFile, kLineLead,
                  {.frequency = kLine, .seconds = kLineSeconds, .channels = 2, .amplitude = kLineAmplitude});

    SinkMonitorStandby& standby = SinkMonitorStandby::shared();
    const QString reason = QUuid::createUuid().toString();
    // A ringtone's own stream, begun as the recording starts.
    constexpr double kRing = 1320;
    constexpr double kRingFrom = 0.3;
    constexpr double kRingSeconds = 0.15;
    constexpr double kRingAmplitude = 0.3;
    const QString ringFile = home.path() + QStringLiteral("/ring.wav");
    writeLateTone(ringFile, kRingFrom,
                  {.frequency = kRing, .seconds = kRingSeconds, .channels = 2, .amplitude = kRingAmplitude});
    const auto share = [](const std::vector<bool>& steps, double from, double to) {
        const auto first = std::clamp<int64_t>(std::llround(from * 100), 0, int64_t(steps.size()));
        const auto last = std::clamp<int64_t>(std::llround(to * 100), first, int64_t(steps.size()));
        return double(std::count(steps.begin() + first, steps.begin() + last, true)) /
               std::max(1.0, (to - from) * 100);
    };
    // A sound is found by its end, which no late monitor cuts: its start lies its length before.
    const auto endOf = [](const std::vector<bool>& steps) {
        const auto last = std::find(steps.rbegin(), steps.rend(), true);
        return double(steps.rend() - last) / 100;
    };
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "monitors open ahead" : "monitors opened at the start");
        if (ahead) {
            standby.want(reason, true);
            ASSERT_TRUE(sorvel::test::waitUntil([&] { return standby.openCount() > 0; }));
            QThread::msleep(1000);
        }
        const std::unique_ptr<ChildProcess> linePlayer = pulse.play(lineFile);
        ASSERT_TRUE(sorvel::test::waitUntil([&] { return sinkInputs() == 2; }));
        const double lineOpened = HostClock::now();
        // The line sounds half a second or more into the recording: its player starts after its
        // stream appears.
        const double pressed = lineOpened + kLineLead - 0.5;
        QThread::usleep(qulonglong(std::max(0.0, pressed - HostClock::now()) * 1e6));
        JournalLog journal;
        coordinator.observeEvents(journal.handler());
        paths = RecordingSessionPaths::inFolder(home.path(), QUuid::createUuid());
        // Its stream appears about as the recording starts, its sound 0.3 s later or more.
        const std::unique_ptr<ChildProcess> ringPlayer = pulse.play(ringFile);
        run(coordinator.start(paths, RecordingAudioSources::preset()));
        if (ahead) {
            EXPECT_EQ(standby.openCount(), 0) << "the recording has the monitors";
        }
        ASSERT_TRUE(linePlayer->process().waitForFinished(30000)) << linePlayer->describe().toStdString();
        ASSERT_TRUE(ringPlayer->process().waitForFinished(30000)) << ringPlayer->describe().toStdString();
        run(coordinator.stop());
        journal.settle();

        const auto sys =
            AudioFileReader::readAll(track(RecordingTrackKind::system), AudioFormat::standard(kRate, 1));
        const std::vector<bool> alongSteps = presence(sys->plane(0), sys->frameLength(), kAlong, kAlongAmplitude);
        const std::vector<bool> ring = presence(sys->plane(0), sys->frameLength(), kRing, kRingAmplitude);
        const std::vector<bool> line = presence(sys->plane(0), sys->frameLength(), kLine, kLineAmplitude);
        const double ringEnd = endOf(ring);
        const double lineEnd = endOf(line);
        // A 40 ms window straddles each edge: 20 ms of either end are left out.
        const double alongShare = share(alongSteps, 0.02, 1.0);
        const double ringShare = share(ring, ringEnd - kRingSeconds + 0.02, ringEnd - 0.02);
        const double lineShare = share(line, lineEnd - kLineSeconds + 0.02, lineEnd - 0.02);
        std::printf("%s: the sound along %.0f %% of the first second, the ringtone %.0f %% (from %.2f s), "
                    "the line %.0f %% (from %.2f s)\n",
                    ahead ? "open ahead" : "opened at the start", alongShare * 100, ringShare * 100,
                    ringEnd - kRingSeconds, lineShare * 100, lineEnd - kLineSeconds);
        const QRegularExpression since(QStringLiteral("монитор [^ ]+ отдаёт звук с [0-9]+ мс записи"));
        std::printf("  %s\n", since.match(journal.text()).captured(0).toUtf8().constData());
        std::fflush(stdout);
        if (!ahead) continue;
        ASSERT_GE(lineEnd - kLineSeconds, 0.1) << "the line began before the recording";
        EXPECT_GE(alongShare, 0.95) << journal.text().toStdString();
        EXPECT_GE(ringShare, 0.9) << journal.text().toStdString();
        EXPECT_GE(lineShare, 0.95) << journal.text().toStdString();
        EXPECT_TRUE(journal.has("открыт заранее")) << journal.text().toStdString();
        EXPECT_FALSE(journal.has("что устройство сыграло раньше, не записано")) << journal.text().toStdString();
        // Still likely after the stop: open again; no longer likely: closed.
        EXPECT_TRUE(sorvel::test::waitUntil([&] { return standby.openCount() > 0; }));
        standby.want(reason, false);
        EXPECT_TRUE(sorvel::test::waitUntil([&] { return standby.openCount() == 0; }));
    }
    standby.want(reason, false);
}

INSTANTIATE_TEST_SUITE_P(Servers, CaptureTest, ::testing::ValuesIn(PulseAudioFixture::servers),
                         [](const auto& info) { return PulseAudioFixture::nameOf(info.param); });

} // namespace
