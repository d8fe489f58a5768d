// CPU time of the whole capture path (microphone and system audio in, three tracks out) per
// second of recording, as a share of one core. SORVEL_BENCH_SECONDS sets the length (60).
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "support/PulseAudioFixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

using namespace sorvel::recorder;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void CaptureCpuPerRecordedSecond(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS")
                            : 60;
    for (auto _ : state) {
        QTemporaryDir folder;
        sorvel::test::PulseAudioFixture pulse;
        pulse.feedTone({.frequency = 440, .seconds = 1}, true);
        const QString meeting = folder.filePath("meeting.wav");
        sorvel::test::Tone{.frequency = 880, .seconds = double(seconds) + 10, .channels = 2}.writeWav(
            meeting);
        const auto player = pulse.play(meeting);
        QThread::sleep(2);
        NativeCaptureCoordinator coordinator;
        const auto paths = RecordingSessionPaths::inFolder(folder.path(), QUuid::createUuid());
        const double before = cpuSeconds();
        coordinator.startNow(paths, RecordingAudioSources::preset());
        QThread::sleep(unsigned(seconds));
        coordinator.stopNow();
        const double spent = cpuSeconds() - before;
        state.counters["recorded_s"] = seconds;
        state.counters["cpu_s"] = spent;
        state.counters["core_share_pct"] = 100.0 * spent / seconds;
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
