// Interface sounds: from tap() to the first sound of it at the null sink's monitor, against the
// latency the server reports for the sound's own stream (its buffer and the sink's). Playback: the
// processor time of playing a 48 kHz stereo m4a at speed 1.0 and 2.0, as a share of one core,
// with the record playback state following it as the record screen would.
#include "Playback/Playback.h"
#include "Playback/Sound.h"
#include "Playback/SoundBoard.h"
#include "SorvelMeetings/MeetingTranscriptAudioPlayer.h"
#include "support/MonitorRecorder.h"
#include "support/PulseAudioFixture.h"
#include "support/SteppedTone.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;
using sorvel::proto::Playback;
using sorvel::proto::PlaybackTarget;
using sorvel::proto::Sound;
using sorvel::proto::SoundBoard;
using sorvel::test::MonitorRecorder;
using Clock = std::chrono::steady_clock;

// One sound server for the whole run: Qt connects to it once per process.
sorvel::test::PulseAudioFixture* pulseServer = nullptr;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop for a while without polling, so the measured time is the player's.
void spin(std::chrono::milliseconds duration) {
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The latencies the server reports for our sound's stream, in ms: the sound it holds for it
// (buffer) and the sink's; none when the stream was gone.
struct Reported {
    double buffer;
    double sink;
};
std::optional<Reported> reportedLatency(const sorvel::test::PulseAudioFixture& pulse) {
    const QString inputs = QString::fromUtf8(pulse.pactl({"list", "sink-inputs"}));
    static const QRegularExpression buffer(QStringLiteral("Buffer Latency: (\\d+) usec"));
    static const QRegularExpression sink(QStringLiteral("Sink Latency: (\\d+) usec"));
    for (const QString& input : inputs.split(QStringLiteral("Sink Input #"))) {
        if (!input.contains(QStringLiteral("QtmPulseStream"))) continue;
        return Reported{buffer.match(input).captured(1).toDouble() / 1000,
                        sink.match(input).captured(1).toDouble() / 1000};
    }
    return std::nullopt;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(q * double(values.size())))];
}

void TapToFirstHeardSound(benchmark::State& state) {
    const int taps = int(state.range(0));
    for (auto _ : state) {
        const sorvel::test::PulseAudioFixture& pulse = *pulseServer;
        SoundBoard& board = SoundBoard::shared();
        MonitorRecorder monitor;
        if (!monitor.waitUntilSteady()) state.SkipWithError("the test sink never ran at real time");
        // A sound's first play reads its file and makes its pool, once per run: not measured.
        Sound::pause.tap();
        Sound::themes.tap();
        board.waitUntilIdle();
        QThread::msleep(600);
        std::vector<double> latencies;
        std::vector<double> buffers;
        std::vector<double> sinks;
        int missed = 0;
        for (int i = 0; i < taps; ++i) {
            const Clock::time_point asked = Clock::now();
            Sound::pause.tap();
            QDeadlineTimer deadline(1000);
            std::optional<Clock::time_point> heard;
            while (!heard && !deadline.hasExpired()) {
                QThread::msleep(2);
                heard = monitor.firstLoud(asked, 0.005);
            }
            if (!heard) {
                // Not heard within a second (a sound server starved of the processor): counted
                // apart, so one miss does not hide the rest.
                ++missed;
                board.waitUntilIdle();
                QThread::msleep(400);
                continue;
            }
            latencies.push_back(ms(*heard - asked));
            // Asked while the longest sound still plays, so its stream is caught open.
            Sound::themes.tap();
            QThread::msleep(60);
            if (const auto reported = reportedLatency(pulse)) {
                buffers.push_back(reported->buffer);
                sinks.push_back(reported->sink);
            }
            // The next tap finds its player silent again.
            board.waitUntilIdle();
            QThread::msleep(400);
        }
        state.counters["missed"] = missed;
        if (latencies.empty()) {
            state.SkipWithError("no tap was heard");
            break;
        }
        state.counters["taps"] = double(latencies.size());
        state.counters["median_ms"] = quantile(latencies, 0.5);
        state.counters["p90_ms"] = quantile(latencies, 0.9);
        state.counters["worst_ms"] = *std::max_element(latencies.begin(), latencies.end());
        if (!sinks.empty()) {
            state.counters["stream_buffer_ms"] = quantile(buffers, 0.5);
            state.counters["stream_buffer_max_ms"] = *std::max_element(buffers.begin(), buffers.end());
            state.counters["sink_latency_ms"] = quantile(sinks, 0.5);
        }
        board.waitUntilIdle();
    }
}

void PlaybackCpuShare(benchmark::State& state) {
    const float speed = float(state.range(0)) / 100;
    const int seconds = qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS")
                            : 20;
    QTemporaryDir folder;
    const QString recording = folder.path() + "/meeting.m4a";
    // Stereo at 48 kHz, as the system track is: the costliest recording the player gets.
    QProcess ffmpeg;
    ffmpeg.start(
        "ffmpeg",
        {"-v", "error", "-y", "-f", "lavfi", "-i",
         "aevalsrc='0.3*sin(2*PI*(300+20*floor(t))*t)|0.3*sin(2*PI*(500+20*floor(t))*t)':s=48000:d=" +
             QString::number(seconds * 2 + 10),
         "-c:a", "aac", "-b:a", "128k", recording});
    ffmpeg.waitForFinished(120000);
    for (auto _ : state) {
        Playback playback(sorvel::proto::PlaybackPlayerClient::live(
            std::make_shared<sorvel::meetings::MeetingTranscriptAudioPlayer>()));
        playback.open(PlaybackTarget{1, recording, 1});
        QDeadlineTimer opened(10000);
        while (playback.stateKind() != Playback::Ready && !opened.hasExpired())
            spin(10ms);
        // Up to the speed asked for; the taps of the speed button are not measured.
        while (playback.rate() != speed)
            playback.cycleRate();
        SoundBoard::shared().waitUntilIdle();
        spin(500ms);
        const double idleBefore = cpuSeconds();
        spin(std::chrono::seconds(3));
        const double idle = (cpuSeconds() - idleBefore) / 3;
        playback.playTurn(1);
        spin(1s);
        const double before = cpuSeconds();
        spin(std::chrono::seconds(seconds));
        const double playing = (cpuSeconds() - before) / seconds;
        playback.pause();
        state.counters["speed"] = speed;
        state.counters["core_share_pct"] = 100.0 * (playing - idle);
        state.counters["idle_pct"] = 100.0 * idle;
        state.counters["position_s"] = playback.position();
    }
}

BENCHMARK(TapToFirstHeardSound)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(PlaybackCpuShare)->Arg(100)->Arg(200)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    sorvel::test::PulseAudioFixture pulse;
    pulseServer = &pulse;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The sound thread and its streams end while the sound server is still there.
    SoundBoard::shared().shutDown();
    return 0;
}
