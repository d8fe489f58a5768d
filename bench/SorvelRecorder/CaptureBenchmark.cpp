// CPU time of the whole capture path (microphone and system audio in, three tracks out) per
// second of recording, as a share of one core: the live part, and the mix rendered at stop.
// Beside it, what the sound server spends serving it and both processes' wake-ups (context
// switches) a second, and the same for two parecord streams (microphone and the sink's monitor)
// on the same server. Both sides carry speech over a little noise, as a meeting does.
// SORVEL_BENCH_SECONDS sets the length (60); the argument picks the server (0 PulseAudio,
// 1 PipeWire).
#include "SorvelRecorder/NativeCaptureCoordinator.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

using namespace sorvel::recorder;
using sorvel::test::ChildProcess;

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Processor seconds and context switches of a process, all its threads, from /proc.
struct Usage {
    double cpu = 0;
    double switches = 0;

    Usage operator-(const Usage& other) const { return {cpu - other.cpu, switches - other.switches}; }
    Usage operator+(const Usage& other) const { return {cpu + other.cpu, switches + other.switches}; }
};

Usage usageOf(qint64 pid) {
    Usage usage;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.open(QIODevice::ReadOnly)) {
        const QByteArray text = stat.readAll();
        // Fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            usage.cpu = (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
    }
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile status(tasks.filePath(task) + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly)) continue;
        for (const QByteArray& line : status.readAll().split('\n'))
            if (line.contains("ctxt_switches:"))
                usage.switches += line.split(':').value(1).trimmed().toDouble();
    }
    return usage;
}

Usage usageOf(const std::vector<qint64>& pids) {
    Usage total;
    for (const qint64 pid : pids)
        total = total + usageOf(pid);
    return total;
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
    const auto server = state.range(0) == 1 ? sorvel::test::PulseAudioFixture::Server::pipewire
                                            : sorvel::test::PulseAudioFixture::Server::pulseaudio;
    for (auto _ : state) {
        sorvel::test::PulseAudioFixture pulse(sorvel::test::PulseAudioFixture::on(server));
        // A capture device hands over about what the microphone asks for at a time.
        pulse.feedFile(microphone, true, std::chrono::milliseconds(40));
        const auto player = pulse.play(meeting);
        QThread::sleep(2);
        NativeCaptureCoordinator coordinator;
        const auto paths = RecordingSessionPaths::inFolder(folder.path(), QUuid::createUuid());
        const double feederBefore = pulse.feederCpuSeconds();
        const double before = cpuSeconds();
        const Usage daemonBefore = usageOf(pulse.daemonPids());
        const Usage oursBefore = usageOf(getpid());
        coordinator.startNow(paths, RecordingAudioSources::preset());
        QThread::sleep(unsigned(seconds));
        const Usage daemon = usageOf(pulse.daemonPids()) - daemonBefore;
        const Usage ours = usageOf(getpid()) - oursBefore;
        const double feederLive = pulse.feederCpuSeconds() - feederBefore;
        const double live = cpuSeconds() - before - feederLive;
        const double stopping = cpuSeconds();
        coordinator.stopNow();
        const double stop = cpuSeconds() - stopping;

        // The same server recording the same two sides with parecord; this process only feeds.
        const Usage peerDaemonBefore = usageOf(pulse.daemonPids());
        const Usage feederBeforePeers = usageOf(getpid());
        ChildProcess micPeer("parecord", {"--device=sorvel_test_mic", folder.path() + "/peer-mic.wav"});
        ChildProcess systemPeer("parecord",
                                {"--device=sorvel_test_sink.monitor", folder.path() + "/peer-system.wav"});
        micPeer.start();
        systemPeer.start();
        QThread::sleep(unsigned(seconds));
        const Usage peers = usageOf(std::vector{micPeer.pid(), systemPeer.pid()});
        const Usage peerDaemon = usageOf(pulse.daemonPids()) - peerDaemonBefore;
        const Usage feeder = usageOf(getpid()) - feederBeforePeers;
        micPeer.stop();
        systemPeer.stop();

        const auto perSecond = [&](double value) { return value / seconds; };
        state.counters["recorded_s"] = seconds;
        state.counters["live_pct"] = 100.0 * live / seconds;
        state.counters["stop_pct"] = 100.0 * stop / seconds;
        state.counters["core_share_pct"] = 100.0 * (live + stop) / seconds;
        state.counters["server_pct"] = 100.0 * perSecond(daemon.cpu);
        state.counters["server_wakeups_s"] = perSecond(daemon.switches);
        // Less the feeder thread's own, measured while only it runs here.
        state.counters["ours_wakeups_s"] = perSecond(ours.switches - feeder.switches);
        state.counters["parecord_pct"] = 100.0 * perSecond(peers.cpu);
        state.counters["parecord_server_pct"] = 100.0 * perSecond(peerDaemon.cpu);
        state.counters["parecord_server_wakeups_s"] = perSecond(peerDaemon.switches);
        state.counters["parecord_wakeups_s"] = perSecond(peers.switches);
    }
}

BENCHMARK(CaptureCpuPerRecordedSecond)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

} // namespace
