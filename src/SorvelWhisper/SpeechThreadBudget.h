#pragma once

#include <QString>
#include <functional>
#include <optional>

namespace sorvel::whisper {

// The speech engines that take threads from the budget.
enum class SpeechEngine {
    // A recording's transcription in the worker; the diarizer runs beside it.
    batchWhisper,
    // Speaker separation of a recording, beside the transcription.
    diarizer,
    // The voice-print model, after both.
    voiceprint,
    // Live captions and dictation: the application's own recognizer.
    liveWhisper,
};

// How many threads each speech engine gets, decided in one place. An engine takes its share of the
// cores this process may use, whatever else the machine runs, and leaves the sharing of them to the
// kernel's scheduler, which weighs the programs by their priorities: the engines' pools do not spin
// (OnnxSessionTuning), so a thread that waits for its turn costs nothing. A count of the idle cores
// alone would give the share away: other programs take whatever is left, so a transcription beside
// a build would never see an idle core. Other programs' use is measured only to give a
// transcription the diarizer's core back once it stands idle, never to go below the share.
namespace SpeechThreadBudget {

struct Machine {
    // The cores this process may run on: its affinity, cut to the cgroup's CPU quota.
    int allowedCores = 1;
    // The cores' worth the rest of the machine used on those cores over a stretch; none when not
    // measured.
    std::optional<double> busyCores;
    // A recording or a call is running.
    bool recording = false;

    friend bool operator==(const Machine&, const Machine&) = default;
};

// The engine's share: the allowed cores, less one kept for a recording or a call, less the
// diarizer's for a transcription beside it, at most four for the voice prints; at least one.
// Other programs' use does not count.
int threads(const Machine& machine, SpeechEngine engine);

// The affinity's count cut to a quota of so many cores (rounded up), at least one.
int allowedCores(int affinityCores, std::optional<double> quotaCores);
// A cgroup v2 "cpu.max" line ("max 100000", "150000 100000") as cores; nothing when unlimited or
// unreadable.
std::optional<double> quotaOf(const QByteArray& cpuMax);

// The machine as it is now: the affinity, the quota of the process's cgroup or the nearest
// ancestor's, and whether a recording or a call runs; its use is not measured.
Machine now();
// The machine's processor counters at one moment, to measure its use over a stretch of work.
struct Sample {
    double busyTicks = 0;
    double totalTicks = 0;
    double ownTicks = 0;
};
Sample sample();
// The machine as it was used since the sample: what the rest of the machine (another engine of
// ours in the application included) kept busy while this process worked.
Machine since(const Sample& from);
// A batch transcription's count recounted between its chunks from the use measured over the
// last one: its share, or every idle core when more are idle (a diarizer beside it is counted as
// busy while it runs).
int recount(const Machine& machine);
// While alive, a batch transcription of this application runs (in its worker): set by the
// application around each one, for the diarizer beside it. Scopes count.
class Transcribing {
public:
    Transcribing();
    ~Transcribing();
    Transcribing(const Transcribing&) = delete;
    Transcribing& operator=(const Transcribing&) = delete;
};
bool transcribing();

// The diarizer's threads: its engine's own count, and the helpers that compute its models' calls
// ahead of it (SpeakerDiarizerAhead), up to the rest of the usable cores. Beside a transcription
// the helpers run at the lowest priority, on the cores the transcription and the rest of the
// machine leave idle; once it has ended, at the diarizer's own priority, as the transcription had
// them. SORVEL_SPEECH_THREADS's diarizer=N fixes N in all: the engine's one and N - 1 helpers at
// its priority from the start.
struct DiarizerThreads {
    int engine = 1;
    int helpers = 0;
    bool fixed = false;

    friend bool operator==(const DiarizerThreads&, const DiarizerThreads&) = default;
};
DiarizerThreads diarizerThreads(const Machine& machine, std::optional<int> fixed);
// The same on the machine as it is now and SORVEL_SPEECH_THREADS, journalled.
DiarizerThreads diarizerThreads();

// Whether a loaded count is worth reloading the engine for: a change of at least a quarter.
bool worthReloading(int loaded, int wanted);

// Between a file's chunks, whether to reload the engine and with how many threads. Loading costs
// seconds and a second copy of the model, and one chunk's measure may be a passing peak: the
// engine is reloaded once a file at most, when two chunks in a row have asked for a change of a
// quarter the same way (with their mean) and at least three chunks are left.
class Recount {
public:
    std::optional<int> reloadTo(int loaded, int wanted, std::size_t chunksLeft);

private:
    int m_asked = 0;
    bool m_reloaded = false;
};

// The count for an engine on the machine as it is now, journalled. The environment variable
// SORVEL_SPEECH_THREADS ("whisper=8,diarizer=4,voiceprint=1,live=8", any of them) fixes counts
// instead, for measuring them; the worker inherits it.
int threads(SpeechEngine engine);
// The count a SORVEL_SPEECH_THREADS value fixes for the engine, if any.
std::optional<int> fixedCount(const QByteArray& setting, SpeechEngine engine);

// Set by the application while a recording or a call runs; read by now().
void setRecording(bool recording);
bool recording();
// A recording or, by the call probe, a call runs now.
bool leavesACore();
// Asked by now() whether a call is running, from any thread: the application's call detection.
// Without one (the worker) only the recording counts.
void setCallProbe(std::function<bool()> probe);

// "whisper 7 of 8 cores, 1.4 busy, recording" — for the journal; the use only when measured.
QString describe(const Machine& machine, SpeechEngine engine, int threads);

} // namespace SpeechThreadBudget

} // namespace sorvel::whisper
