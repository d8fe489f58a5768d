/*
 * Works out thread counts for the speech engines from what Linux reports about this process and
 * its cores. now() combines affinity, cgroup quota and the recording or call state into a Machine,
 * and the overloads that take a Machine turn it into counts by arithmetic alone. To measure load,
 * a caller takes sample() before a stretch of work and passes it to since() afterwards; recount()
 * turns the result into a wanted count, and Recount decides whether that justifies a reload. The
 * recording flag, the transcription counter and the call probe are process-wide and may be used
 * from several threads.
 */
#include "SpeechThreadBudget.h"

#include "WhisperJournal.h"

#include <QByteArrayList>
#include <QFile>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <sched.h>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace sorvel::whisper {
namespace {

std::atomic<bool> recordingNow{false};
// A counter and not a flag, so that when two scopes overlap, the end of one does not hide the
// other.
std::atomic<int> transcriptions{0};
// Guards callProbe, since a std::function cannot be replaced while another thread calls it.
std::mutex callProbeLock;
std::function<bool()> callProbe;

bool callRunning() {
    // The lock is held while the probe runs, so the probe must not call setCallProbe(),
    // leavesACore() or now(): the mutex is not recursive and the thread would wait for itself.
    const std::lock_guard lock(callProbeLock);
    return callProbe && callProbe();
}

// The diarizer's share when it runs beside the transcription. Measured
// on three minutes of two voices at a load of 45 on eight cores (its pools spinning then), one
// thread took 56 s, two 104 s and four 194 s, so it gets one and Whisper the rest.
constexpr int diarizerShare = 1;
// The voice-print model embeds short pieces; more threads than this only spin.
constexpr int voiceprintMost = 4;

QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, which the parsers below take as no information.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The cgroup v2 path of this process ("0::/user.slice/…"), or nothing under cgroup v1.
std::optional<QByteArray> cgroupPath() {
    for (const QByteArray& line : readAll(QStringLiteral("/proc/self/cgroup")).split('\n'))
        if (line.startsWith("0::")) return line.mid(3).trimmed();
    return std::nullopt;
}

// The tightest quota on the way from the process's cgroup to the root; v1's cfs files otherwise.
std::optional<double> quotaNow() {
    std::optional<double> tightest;
    const auto tighten = [&](std::optional<double> quota) {
        if (quota && (!tightest || *quota < *tightest)) tightest = quota;
    };
    if (const std::optional<QByteArray> path = cgroupPath()) {
        QByteArray at = *path;
        // For "/a/b" this reads cpu.max of /a/b, then of /a, then of the cgroup root, where the
        // path has become empty and the loop ends. Ancestors matter because a parent's quota also
        // binds its children.
        for (;;) {
            tighten(SpeechThreadBudget::quotaOf(
                readAll(QStringLiteral("/sys/fs/cgroup") + QString::fromUtf8(at) + QStringLiteral("/cpu.max"))));
            if (at.isEmpty() || at == "/") break;
            at = at.left(std::max<qsizetype>(at.lastIndexOf('/'), 0));
        }
        // Once a v2 path was found, the v1 files are not consulted, even if no level had a quota.
        return tightest;
    }
    bool quotaRead = false;
    bool periodRead = false;
    const double quota = readAll(QStringLiteral("/sys/fs/cgroup/cpu/cpu.cfs_quota_us")).trimmed().toDouble(&quotaRead);
    const double period =
        readAll(QStringLiteral("/sys/fs/cgroup/cpu/cpu.cfs_period_us")).trimmed().toDouble(&periodRead);
    // Under v1 an unlimited group has a quota of -1, which the test for a positive value turns
    // into no quota.
    if (quotaRead && periodRead && quota > 0 && period > 0) return quota / period;
    return std::nullopt;
}

// Busy and total clock ticks summed over the allowed cores, from /proc/stat.
struct Ticks {
    double busy = 0;
    double total = 0;
};

Ticks ticksOf(const cpu_set_t& allowed) {
    Ticks ticks;
    for (const QByteArray& line : readAll(QStringLiteral("/proc/stat")).split('\n')) {
        // Skips the "cpu" summary line, whose fourth character is a space; counting it would add
        // every core a second time.
        if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9') continue;
        const QByteArrayList fields = line.simplified().split(' ');
        bool ok = false;
        const int cpu = fields[0].mid(3).toInt(&ok);
        if (!ok || cpu < 0 || cpu >= CPU_SETSIZE || !CPU_ISSET(cpu, &allowed)) continue;
        // user nice system idle iowait irq softirq steal …; idle and iowait are not work.
        double total = 0;
        double idle = 0;
        // Stops after steal. The guest fields that follow are already contained in user and nice,
        // so adding them would count that time twice.
        for (qsizetype i = 1; i < fields.size() && i <= 8; ++i) {
            const double value = fields[i].toDouble();
            total += value;
            if (i == 4 || i == 5) idle += value;
        }
        ticks.busy += total - idle;
        ticks.total += total;
    }
    return ticks;
}

// This process's own processor time in clock ticks.
double ownTicks() {
    const QByteArray stat = readAll(QStringLiteral("/proc/self/stat"));
    // The name in parentheses may hold spaces: fields count from the last ')'.
    const QByteArrayList fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15, here 11 and 12 after the state at 0.
    if (fields.size() < 13) return 0;
    // These ticks have the same unit as those in /proc/stat, which lets since() subtract one from
    // the other.
    return fields[11].toDouble() + fields[12].toDouble();
}

QLatin1String engineName(SpeechEngine engine) {
    switch (engine) {
    case SpeechEngine::batchWhisper: return QLatin1String("whisper");
    case SpeechEngine::diarizer: return QLatin1String("diarizer");
    case SpeechEngine::voiceprint: return QLatin1String("voiceprint");
    case SpeechEngine::liveWhisper: return QLatin1String("live whisper");
    }
    return QLatin1String("speech");
}

// The engine's name in SORVEL_SPEECH_THREADS.
QLatin1String engineKey(SpeechEngine engine) {
    switch (engine) {
    case SpeechEngine::batchWhisper: return QLatin1String("whisper");
    case SpeechEngine::diarizer: return QLatin1String("diarizer");
    case SpeechEngine::voiceprint: return QLatin1String("voiceprint");
    case SpeechEngine::liveWhisper: return QLatin1String("live");
    }
    return QLatin1String("speech");
}

// The allowed cores less the one a recording or a call keeps.
int usableCores(const SpeechThreadBudget::Machine& machine) {
    const int allowed = std::max(machine.allowedCores, 1);
    // With a single core nothing is held back, so the result is at least one: 8 cores give 7
    // during a recording, 1 stays 1.
    return machine.recording && allowed > 1 ? allowed - 1 : allowed;
}

// The cores this process may run on, and their count.
int allowedSet(cpu_set_t& allowed) {
    CPU_ZERO(&allowed);
    // The call can fail, for instance when the kernel's mask is larger than cpu_set_t. The
    // fallback then assumes the first cores up to the hardware count, which the library may report
    // as 0.
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) return CPU_COUNT(&allowed);
    const int affinity = int(std::max(std::thread::hardware_concurrency(), 1u));
    for (int cpu = 0; cpu < affinity && cpu < CPU_SETSIZE; ++cpu)
        CPU_SET(cpu, &allowed);
    return affinity;
}

} // namespace

int SpeechThreadBudget::threads(const Machine& machine, SpeechEngine engine) {
    // On 8 cores during a recording 7 are usable: batch Whisper gets 6, the diarizer 1, the voice
    // prints 4 and live Whisper 7. On one core each engine gets 1, so Whisper and the diarizer
    // share it.
    const int usable = usableCores(machine);
    switch (engine) {
    case SpeechEngine::batchWhisper: return std::max(usable - (usable > 1 ? diarizerShare : 0), 1);
    case SpeechEngine::diarizer: return std::min(usable, diarizerShare);
    case SpeechEngine::voiceprint: return std::min(usable, voiceprintMost);
    case SpeechEngine::liveWhisper: return usable;
    }
    return 1;
}

int SpeechThreadBudget::allowedCores(int affinityCores, std::optional<double> quotaCores) {
    int cores = std::max(affinityCores, 1);
    // A quota of 1.5 gives 2 cores and 0.5 gives 1. The small subtraction keeps rounding noise
    // from adding a core: 3.0000000001 stays 3 and does not become 4.
    if (quotaCores && std::isfinite(*quotaCores) && *quotaCores > 0)
        cores = std::min(cores, std::max(int(std::ceil(*quotaCores - 1e-9)), 1));
    return cores;
}

std::optional<double> SpeechThreadBudget::quotaOf(const QByteArray& cpuMax) {
    const QByteArrayList fields = cpuMax.simplified().split(' ');
    if (fields.size() != 2 || fields[0] == "max") return std::nullopt;
    bool quotaRead = false;
    bool periodRead = false;
    const double quota = fields[0].toDouble(&quotaRead);
    const double period = fields[1].toDouble(&periodRead);
    // Written as !(x > 0) so that NaN is refused along with zero and negative numbers.
    if (!quotaRead || !periodRead || !(quota > 0) || !(period > 0)) return std::nullopt;
    return quota / period;
}

SpeechThreadBudget::Sample SpeechThreadBudget::sample() {
    cpu_set_t allowed;
    allowedSet(allowed);
    const Ticks ticks = ticksOf(allowed);
    return {ticks.busy, ticks.total, ownTicks()};
}

// The difference is only meaningful if the process's affinity is the same as when the sample was
// taken, since both readings sum over the allowed cores.
SpeechThreadBudget::Machine SpeechThreadBudget::since(const Sample& from) {
    cpu_set_t allowed;
    const int affinity = allowedSet(allowed);
    Machine machine = now();
    const Ticks after = ticksOf(allowed);
    const double own = ownTicks() - from.ownTicks;
    const double total = after.total - from.totalTicks;
    // With no ticks elapsed, or /proc/stat unreadable, busyCores stays empty, and recount() then
    // returns the plain share.
    if (total > 0) {
        // Ticks per core over the stretch, so the busy ticks become cores.
        const double perCore = total / double(std::max(affinity, 1));
        // Suppose 8 cores and 8000 ticks in total, so 1000 per core. With 7000 busy ticks, 5500 of
        // them our own, the others used 1.5 cores. The counters are read one after another, so the
        // difference can fall slightly below zero and is cut off there.
        machine.busyCores = std::max((after.busy - from.busyTicks - own) / perCore, 0.0);
    }
    return machine;
}

SpeechThreadBudget::Machine SpeechThreadBudget::now() {
    cpu_set_t allowed;
    return {allowedCores(allowedSet(allowed), quotaNow()), std::nullopt, leavesACore()};
}

int SpeechThreadBudget::recount(const Machine& machine) {
    const int share = threads(machine, SpeechEngine::batchWhisper);
    if (!machine.busyCores || !std::isfinite(*machine.busyCores)) return share;
    // busyCores leaves out this process's own use, so the cores the transcription itself occupies
    // count as available to it.
    const double idle = double(std::max(machine.allowedCores, 1)) - std::max(*machine.busyCores, 0.0);
    // On 8 cores the share is 7. If others use 0.3 cores, 7.7 rounds to 8 and the transcription
    // gains a core; if they use 3, the 5 left is raised back to 7. The share never exceeds the
    // usable cores, as std::clamp requires of its bounds.
    return std::clamp(int(std::lround(idle)), share, usableCores(machine));
}

SpeechThreadBudget::Transcribing::Transcribing() {
    transcriptions.fetch_add(1);
}

SpeechThreadBudget::Transcribing::~Transcribing() {
    transcriptions.fetch_sub(1);
}

bool SpeechThreadBudget::transcribing() {
    return transcriptions.load() > 0;
}

SpeechThreadBudget::DiarizerThreads SpeechThreadBudget::diarizerThreads(const Machine& machine,
                                                                        std::optional<int> fixed) {
    // A fixed 4 becomes one engine thread and 3 helpers; a fixed 1 leaves no helpers. The machine
    // is not considered.
    if (fixed) return {1, std::max(*fixed, 1) - 1, true};
    const int engine = threads(machine, SpeechEngine::diarizer);
    return {engine, std::max(usableCores(machine) - engine, 0), false};
}

SpeechThreadBudget::DiarizerThreads SpeechThreadBudget::diarizerThreads() {
    const std::optional<int> fixed = fixedCount(qgetenv("SORVEL_SPEECH_THREADS"), SpeechEngine::diarizer);
    const Machine machine = now();
    const DiarizerThreads counts = diarizerThreads(machine, fixed);
    WhisperJournal::write(fixed ? QStringLiteral("потоки: diarizer %1 + %2 helpers, set by SORVEL_SPEECH_THREADS")
                                      .arg(counts.engine)
                                      .arg(counts.helpers)
                                : QStringLiteral("потоки: ") + describe(machine, SpeechEngine::diarizer, counts.engine) +
                                      QStringLiteral(", up to %1 helpers on the idle cores").arg(counts.helpers));
    return counts;
}

bool SpeechThreadBudget::worthReloading(int loaded, int wanted) {
    // Without this a loaded count of 0 would make the second comparison true for any wanted count.
    loaded = std::max(loaded, 1);
    // Whole-number forms of wanted / loaded at most 3/4 or at least 4/3. From 8 threads, 6 or
    // fewer and 11 or more qualify, while 7, 9 and 10 do not.
    return wanted * 4 <= loaded * 3 || wanted * 3 >= loaded * 4;
}

std::optional<int> SpeechThreadBudget::Recount::reloadTo(int loaded, int wanted, std::size_t chunksLeft) {
    // One Recount serves one file: after it has returned a count, it gives nothing more.
    if (m_reloaded) return std::nullopt;
    // Taking the previous request out resets it, so a chunk that asks for no real change breaks
    // the run of two.
    const int before = std::exchange(m_asked, 0);
    if (!worthReloading(loaded, wanted)) return std::nullopt;
    m_asked = wanted;
    // With no earlier request, or one in the other direction, the current one is kept as the first
    // of a new pair.
    if (before == 0 || (before > loaded) != (wanted > loaded)) return std::nullopt;
    // The mean is rounded up. With 4 loaded, requests for 6 and then 7 give (6 + 7 + 1) / 2 = 7.
    const int count = (before + wanted + 1) / 2;
    if (chunksLeft < 3 || !worthReloading(loaded, count)) return std::nullopt;
    m_reloaded = true;
    return count;
}

std::optional<int> SpeechThreadBudget::fixedCount(const QByteArray& setting, SpeechEngine engine) {
    for (const QByteArray& entry : setting.split(',')) {
        const QByteArrayList pair = entry.trimmed().split('=');
        if (pair.size() != 2 || QLatin1String(pair[0].trimmed()) != engineKey(engine)) continue;
        bool ok = false;
        const int count = pair[1].trimmed().toInt(&ok);
        // An entry with an unusable count, such as "whisper=0", is passed over, and a later entry
        // for the same engine can still apply.
        if (ok && count > 0) return count;
    }
    return std::nullopt;
}

int SpeechThreadBudget::threads(SpeechEngine engine) {
    if (const std::optional<int> fixed = fixedCount(qgetenv("SORVEL_SPEECH_THREADS"), engine)) {
        WhisperJournal::write(QStringLiteral("потоки: %1 %2, set by SORVEL_SPEECH_THREADS")
                                  .arg(engineName(engine))
                                  .arg(*fixed));
        // A count fixed by the variable is used as given, without being cut to the allowed cores.
        return *fixed;
    }
    const Machine machine = now();
    const int count = threads(machine, engine);
    WhisperJournal::write(QStringLiteral("потоки: ") + describe(machine, engine, count));
    return count;
}

void SpeechThreadBudget::setRecording(bool value) {
    recordingNow.store(value);
}

bool SpeechThreadBudget::recording() {
    return recordingNow.load();
}

bool SpeechThreadBudget::leavesACore() {
    return recording() || callRunning();
}

void SpeechThreadBudget::setCallProbe(std::function<bool()> probe) {
    // Waits for a probe call in progress, so once this returns the old probe is no longer running
    // and what it captured may go.
    const std::lock_guard lock(callProbeLock);
    callProbe = std::move(probe);
}

QString SpeechThreadBudget::describe(const Machine& machine, SpeechEngine engine, int threads) {
    // Each arg() fills the lowest-numbered marker left, so the order of the calls must follow the
    // text. The last two parts are empty when the load was not measured or nothing is being
    // recorded.
    return QStringLiteral("%1 %2 of %3 cores%4%5")
        .arg(engineName(engine))
        .arg(threads)
        .arg(machine.allowedCores)
        .arg(machine.busyCores ? QStringLiteral(", %1 busy").arg(*machine.busyCores, 0, 'f', 1) : QString())
        .arg(machine.recording ? QStringLiteral(", recording") : QString());
}

} // namespace sorvel::whisper
