// CPU time of the whole capture path (microphone and system audio in, three tracks out) per
// second of recording, as a share of one core: the live part, and the mix rendered at stop.
// Both sides carry speech over a little noise, as a meeting does. SORVEL_BENCH_SECONDS sets the
// length (60).
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace sorvel::recorder;
using sorvel::test::ChildProcess;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Russian speech (espeak-ng) repeated to the given length over pink noise 40 dB down, 48 kHz with
// the channels given (sox).
QString speech(const QString& folder, const QString& name, const QString& text, double seconds,
               int channels) {
    const QString voice = folder + "/" + name + "-voice.wav";
    const QString voice48 = folder + "/" + name + "-voice48.wav";
    const QString noise = folder + "/" + name + "-noise.wav";
    const QString path = folder + "/" + name + ".wav";
    const QString length = QString::number(seconds);
    const auto timeout = std::chrono::seconds(60);
    ChildProcess::run("espeak-ng", {"-v", "ru", "-w", voice, text}, timeout);
    ChildProcess::run(
        "sox", {voice, "-r", "48000", "-c", "1", "-b", "16", voice48, "repeat", length, "trim", "0", length},
        timeout);
    ChildProcess::run(
        "sox",
        {"-n", "-r", "48000", "-c", "1", "-b", "16", noise, "synth", length, "pinknoise", "vol", "0.01"},
        timeout);
    ChildProcess::run("sox", {"-m", voice48, noise, "-c", QString::number(channels), path}, timeout);
    return path;
}

void CaptureCpuPerRecordedSecond(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS")
                            : 60;
    QTemporaryDir folder;
    const QString phrase = "Добрый день, коллеги. Сегодня мы обсудим планы на следующий квартал, бюджет "
                           "отдела и найм новых сотрудников. Прошу всех высказаться по очереди. ";
    const QString meeting = speech(folder.path(), "meeting", phrase, seconds + 10, 2);
    const QString microphone = speech(folder.path(), "microphone", phrase, 30, 1);
    for (auto _ : state) {
        sorvel::test::PulseAudioFixture pulse;
        // A capture device hands over about what the microphone asks for at a time.
        pulse.feedFile(microphone, true, std::chrono::milliseconds(40));
        const auto player = pulse.play(meeting);
        QThread::sleep(2);
        NativeCaptureCoordinator coordinator;
        const auto paths = RecordingSessionPaths::inFolder(folder.path(), QUuid::createUuid());
        const double feederBefore = pulse.feederCpuSeconds();
        const double before = cpuSeconds();
        coordinator.startNow(paths, RecordingAudioSources::preset());
        QThread::sleep(unsigned(seconds));
        const double feederLive = pulse.feederCpuSeconds() - feederBefore;
        const double live = cpuSeconds() - before - feederLive;
        const double stopping = cpuSeconds();
        coordinator.stopNow();
        const double stop = cpuSeconds() - stopping;
        state.counters["recorded_s"] = seconds;
        state.counters["live_pct"] = 100.0 * live / seconds;
        state.counters["stop_pct"] = 100.0 * stop / seconds;
        state.counters["core_share_pct"] = 100.0 * (live + stop) / seconds;
    }
}

BENCHMARK(CaptureCpuPerRecordedSecond)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
