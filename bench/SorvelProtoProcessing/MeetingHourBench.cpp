// The whole road of a recorded meeting after «Остановить», as the application runs it: an hour of
// two espeak-ng voices taking turns (the speaker fixture's recording, looped) goes through the
// processing state into the real transcription worker with a Whisper model of large-v3-turbo's
// dimensions (int8), the real diarizer and the voice-print pass with speaker models of real
// dimensions, until the record is filed and the voice known beforehand (the recording's first, as
// the voice-print model hears it) is named in it. For each stage the user sees it gives the wall
// time, the processor time of the application and of the worker, the minutes and the processor
// seconds per hour of meeting; then the peak memory of both and how many voices were named.
//
// The models are never committed: SORVEL_BENCH_MODELS names a folder holding whisper/
// (encoder.int8.onnx, decoder.int8.onnx, tokens.txt, tokenizer.json) and speaker/
// (segmentation.onnx, embedding.onnx). The speaker models are the generator's full-size output
// (tools/speaker-fixture, README "real dimensions"); whisper/ holds either the generator's
// (tools/whisper-fixture, with --steady --segment-tokens) or, for time on real speech, the hub's
// real weights as scripts/real-models converts them (their files linked there), with a recording of
// real speech in SORVEL_BENCH_RECORDING. Without it the benchmark says so and skips.
// SORVEL_BENCH_MINUTES shortens the recording (60); SORVEL_BENCH_SILENCE (a percentage) makes every
// minute of it that share of silence after its speech; SORVEL_BENCH_RECORDING names a recording to
// process instead. The argument "overlap" runs the speaker
// separation beside the transcription (1) or after it (0); SORVEL_SPEECH_THREADS fixes the
// engines' thread counts (the worker inherits it), SORVEL_BENCH_WORKER names another worker. The
// "voices" stage is the transcription's end to the filed record, what the record waits for the
// diarizer. SORVEL_BENCH_PEER names one of the hub's real models (whisper-small-int8, scripts/real-models
// bench) to run faster-whisper with after the record, on the same recording and all the cores
// allowed, its VAD on (bench/faster-whisper/run.py; SORVEL_BENCH_LANGUAGE, empty to detect;
// SORVEL_BENCH_PEER_BEAM, 5 unless set, as faster-whisper's own default, 1 for its greedy search): its
// transcription's wall and processor time and peak beside ours, and the ratios of our transcribing
// stage and of the whole road to its time. bareDiarizer runs the diarizer alone on the same
// recording and speaker models.
#include "FasterWhisperPeer.h"
#include "SorvelMeetings/MeetingDiarizationTuning.h"
#include "SorvelMeetings/PyannoteMirror.h"
#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/People/People.h"
#include "SorvelProto/People/SpeakerAuto.h"
#include "SorvelProto/People/VoiceModelMirror.h"
#include "SorvelProto/People/Voiceprints.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Processing/ProcessingHooks.h"
#include "SorvelProto/Processing/ProcessingState.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelRecorder/AudioFileDuration.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/SpeakerDiarizer.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperModelDownloader.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SpeakerFixture.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <unistd.h>

using namespace sorvel;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

QString modelsFolder() {
    return qEnvironmentVariable("SORVEL_BENCH_MODELS");
}

int silencePercent() {
    return std::clamp(qEnvironmentVariableIntValue("SORVEL_BENCH_SILENCE"), 0, 90);
}

int recordingMinutes() {
    const int minutes = qEnvironmentVariableIntValue("SORVEL_BENCH_MINUTES");
    return minutes > 0 ? minutes : 60;
}

// The two-voice recording encoded once as AAC, then looped by copying packets.
QString recordingOf(int minutes) {
    const QString once = test::TwoVoiceRecording::converted(QStringLiteral("two-voices-bench.m4a"),
                                                            {QStringLiteral("-c:a"), QStringLiteral("aac")});
    return test::TwoVoiceRecording::converted(
        QStringLiteral("two-voices-%1min.m4a").arg(minutes),
        {QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), once, QStringLiteral("-t"),
         QString::number(minutes * 60), QStringLiteral("-c"), QStringLiteral("copy"), QStringLiteral("-map"),
         QStringLiteral("1:a")});
}

// The recording with every minute ending in silence: its speech stretches in turn with stretches of
// digital silence (each minute's share), as a meeting with long pauses.
QString recordingWithSilence(int minutes, int percent) {
    const double speech = 60.0 * (100 - percent) / 100;
    const QString spoken = test::TwoVoiceRecording::converted(
        QStringLiteral("two-voices-%1min-speech-of-%2.m4a").arg(minutes).arg(percent),
        {QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), recordingOf(minutes),
         QStringLiteral("-t"), QString::number(speech * minutes), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-map"), QStringLiteral("1:a")});
    QStringList cuts;
    QString pieces;
    QString joined;
    for (int m = 0; m < minutes; ++m) {
        if (m > 0) cuts.append(QString::number(speech * m));
        pieces += QStringLiteral("[p%1]").arg(m);
    }
    QString graph = QStringLiteral("[1:a]aresample=48000,aformat=channel_layouts=mono,asegment=timestamps=%1%2;")
                        .arg(cuts.join(QLatin1Char('|')), pieces);
    for (int m = 0; m < minutes; ++m) {
        graph += QStringLiteral("aevalsrc=0:s=48000:d=%1[z%2];").arg(60.0 - speech).arg(m);
        joined += QStringLiteral("[p%1][z%1]").arg(m);
    }
    // The pieces keep their own times; the joined track counts its samples from zero, so the
    // container's duration is the audio's.
    graph += joined + QStringLiteral("concat=n=%1:v=0:a=1,asetpts=N/SR/TB[out]").arg(2 * minutes);
    return test::TwoVoiceRecording::converted(
        QStringLiteral("two-voices-%1min-silence-%2-v2.m4a").arg(minutes).arg(percent),
        {QStringLiteral("-i"), spoken, QStringLiteral("-filter_complex"), graph, QStringLiteral("-map"),
         QStringLiteral("[out]"), QStringLiteral("-c:a"), QStringLiteral("aac")});
}

QString recording(int minutes) {
    if (!qEnvironmentVariableIsEmpty("SORVEL_BENCH_RECORDING")) return qEnvironmentVariable("SORVEL_BENCH_RECORDING");
    return silencePercent() > 0 ? recordingWithSilence(minutes, silencePercent()) : recordingOf(minutes);
}

// The models linked where the application finds them installed, so nothing is downloaded.
void link(const QString& from, const QString& to) {
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    QFile::link(from, to);
}

void installModels() {
    const QString models = modelsFolder();
    const QString root = whisper::WhisperRuntimeConfiguration::defaultModelStorageRootPath();
    const QString model = whisper::WhisperRuntimeConfiguration::approvedDefaultModel();
    const QString whisperFolder = models + QStringLiteral("/whisper/");
    for (const QString& name : QDir(whisperFolder).entryList(QDir::Files))
        if (name != QLatin1String("tokenizer.json"))
            link(whisperFolder + name, root + QLatin1Char('/') + model + QLatin1Char('/') + name);
    link(whisperFolder + QStringLiteral("tokenizer.json"),
         whisper::WhisperRuntimeConfiguration::defaultTokenizerDirectoryPath(root) + QStringLiteral("/tokenizer.json"));

    const QString speaker = models + QStringLiteral("/speaker/");
    const QString diarizer = *meetings::PyannoteMirror::installURL();
    QDir().mkpath(diarizer);
    for (const char* name : {"segmentation.onnx", "embedding.onnx"})
        QFile::copy(speaker + QLatin1String(name), diarizer + QLatin1Char('/') + QLatin1String(name));
    mirror::ModelFileRecord::write(diarizer);
    // Copied with the record an install writes, or the naming pass finds no model to load.
    const QString voices = proto::VoiceModelMirror::installFolder();
    QDir().mkpath(voices);
    QFile::remove(voices + QStringLiteral("/embedding.onnx"));
    QFile::copy(speaker + QStringLiteral("embedding.onnx"), voices + QStringLiteral("/embedding.onnx"));
    mirror::ModelFileRecord::write(voices);
}

// The first voice of the recording as the voice-print model hears its first turn: a known voice
// the naming pass finds in the record and names.
std::vector<float> firstVoicePrint() {
    const test::TwoVoiceRecording& voices = test::TwoVoiceRecording::get();
    const std::vector<float> samples = whisper::AudioDecoder::decode(voices.path);
    const auto at = [&](double seconds) {
        return samples.begin() +
               std::ptrdiff_t(
                   std::min(samples.size(), std::size_t(seconds * whisper::AudioDecoder::sampleRate)));
    };
    const auto model = whisper::SpeakerEmbedder::create(proto::VoiceModelMirror::installFolder(), 192, 1);
    return model->embed(std::vector<float>(at(voices.turns.front().start), at(voices.turns.front().end)));
}

// Processor seconds of a process, and its peak resident memory in GB.
double cpuSeconds(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const QByteArray stat = file.readAll();
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13) return 0;
    return (fields[11].toDouble() + fields[12].toDouble()) / double(::sysconf(_SC_CLK_TCK));
}
double peakGB(pid_t pid) {
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1e6;
    return 0;
}
// The transcription worker: this process's child.
std::optional<pid_t> workerPid() {
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number) continue;
        QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray stat = file.readAll();
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == ::getpid() && stat.contains("(SorvelTranscrip")) return pid;
    }
    return std::nullopt;
}

double loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly)) return 0;
    return file.readAll().split(' ').value(0).toDouble();
}

// One home for every run of the process: the library and the voice prints are the process's own.
void processHome() {
    static test::TestHome home;
}

struct Mark {
    Clock::time_point at;
    double app = 0;
    double worker = 0;
    double load = 0;
};

Mark markNow(std::optional<pid_t> worker) {
    return {Clock::now(), cpuSeconds(::getpid()), worker ? cpuSeconds(*worker) : 0, loadAverage()};
}

void meetingHour(benchmark::State& state) {
    if (modelsFolder().isEmpty()) {
        state.SkipWithError("SORVEL_BENCH_MODELS is not set: generate the models of real dimensions "
                            "(tools/whisper-fixture/README.md, tools/speaker-fixture/README.md) and name "
                            "their folder (whisper/, speaker/) there");
        return;
    }
    const bool overlap = state.range(0) != 0;
    const int minutes = recordingMinutes();
    const QString audio = recording(minutes);
    const double duration = recorder::AudioFileDuration::seconds(audio).value_or(minutes * 60.0);

    processHome();
    installModels();
    proto::Trace::write(proto::Trace::Kind::state, QStringLiteral("bench: meeting hour"));
    const QString worker = qEnvironmentVariableIsEmpty("SORVEL_BENCH_WORKER")
                               ? QStringLiteral(SORVEL_BINARY_DIR "/libexec/sorvel/SorvelTranscriptionWorker")
                               : qEnvironmentVariable("SORVEL_BENCH_WORKER");
    whisper::WhisperLocalTranscriber model(
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))));
    proto::BatchTranscriptionRuntime::Dependencies parts;
    parts.helper = proto::TranscriptionHelperClient::live(worker, {}, 5, {},
                                                         proto::TranscriptionSupervisorClock::live().sleep);
    parts.slowPreparation = [](double) {};
    parts.preparationReport = [](const proto::ModelPreparationReport&) {};
    // An hour on a busy machine may take longer than the application allows a decoding.
    parts.limits.decodingDeadlineBase = 6 * 3600;
    parts.limits.decodingStall = 6 * 3600;
    parts.limits.firstProgressBase = 6 * 3600;
    proto::BatchTranscriptionRuntime runtime(model, std::move(parts));

    // One known voice, which the naming pass finds among the record's.
    const proto::Person anna = proto::People::shared().add(QStringLiteral("Анна"));
    proto::Voiceprints::shared().setPrints({{anna.name, anna.id, firstVoicePrint(), 0, std::nullopt,
                                             std::nullopt, 30.0, QDateTime::currentDateTimeUtc()}});
    proto::ProcessingHooks::shared().speakerAutoPass = [](int item, QString title, bool tell) {
        return proto::SpeakerAuto::pass(item, std::move(title), tell);
    };

    proto::KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    proto::ProcessingState::Dependencies dependencies;
    dependencies.transcribe = [&runtime](QString file, std::optional<proto::BatchTranscriptionReservation> reservation,
                                         std::function<void(double)> progress, std::stop_token stop) {
        return runtime.transcribe(std::move(file), std::move(reservation), std::move(progress), std::move(stop));
    };
    dependencies.keepAwake = &keeper;
    dependencies.overlapStages = overlap;
    proto::ProcessingState processing(std::move(dependencies));

    // The model is loaded while the meeting records, before «Остановить».
    const auto loading = Clock::now();
    runtime.startPreparation();
    if (!test::waitUntil([&] { return runtime.state().kind == proto::BatchTranscriptionRuntimeState::Case::ready; },
                         30min)) {
        state.SkipWithError(("the model did not load: " + runtime.statusText()).toStdString().c_str());
        return;
    }
    const double loadSeconds = std::chrono::duration<double>(Clock::now() - loading).count();
    const std::optional<pid_t> pid = workerPid();

    std::map<int, Mark> steps;
    std::optional<Mark> filed;
    int turns = 0;
    int named = 0;
    QString failure;
    for (auto _ : state) {
        steps.clear();
        filed.reset();
        QObject::connect(&processing, &proto::ProcessingState::stepChanged, &processing,
                         [&] { steps.emplace(processing.stepValue(), markNow(pid)); });
        const Mark start = markNow(pid);
        processing.start(QStringLiteral("Час"), audio, std::nullopt, QDateTime::currentDateTimeUtc(), duration, {},
                         {}, {}, std::nullopt);
        const std::optional<int> item = processing.producedItem();
        test::waitUntil(
            [&] {
                if (!filed && item && !proto::Library::shared().processingState(*item) &&
                    !proto::Library::shared().turns(*item).isEmpty())
                    filed = markNow(pid);
                return processing.step() == proto::ProcessStep::done || processing.hasFailure();
            },
            12h);
        steps.emplace(int(proto::ProcessStep::done), markNow(pid));
        steps.emplace(-1, start);
        QObject::disconnect(&processing, &proto::ProcessingState::stepChanged, &processing, nullptr);
        // A random model's text may all be dropped by the hallucination filter once transcribed:
        // the stages up to there still tell the cost.
        failure = processing.hasFailure() ? processing.failureText() : QString();
        if (!failure.isEmpty() && !steps.count(1)) {
            state.SkipWithError(("the run failed: " + failure).toStdString().c_str());
            return;
        }
        turns = item ? int(proto::Library::shared().turns(*item).size()) : 0;
        named = item ? int(proto::Library::shared().speakerTable(*item).size()) : 0;
    }

    const double hours = duration / 3600;
    const auto report = [&](const char* name, const Mark& from, const Mark& to) {
        const double wall = std::chrono::duration<double>(to.at - from.at).count();
        state.counters[std::string(name) + "_wall_s"] = wall;
        state.counters[std::string(name) + "_app_cpu_s"] = to.app - from.app;
        state.counters[std::string(name) + "_worker_cpu_s"] = to.worker - from.worker;
        state.counters[std::string(name) + "_min_per_hour"] = wall / 60 / hours;
        state.counters[std::string(name) + "_cpu_s_per_hour"] =
            (to.app - from.app + to.worker - from.worker) / hours;
    };
    const Mark& start = steps.at(-1);
    const Mark& transcribing = steps.count(1) ? steps.at(1) : start;
    const Mark& voices = steps.count(2) ? steps.at(2) : transcribing;
    const Mark& done = steps.at(int(proto::ProcessStep::done));
    report("saving", start, transcribing);
    report("transcribing", transcribing, voices);
    report("voices", voices, filed.value_or(done));
    report("naming", filed.value_or(done), done);
    report("total", start, done);
    state.counters["audio_min"] = duration / 60;
    state.counters["silence_pct"] = silencePercent();
    state.counters["load_model_s"] = loadSeconds;
    state.counters["turns"] = turns;
    state.counters["named_voices"] = named;
    state.counters["load_avg_start"] = start.load;
    state.counters["load_avg_end"] = done.load;
    state.counters["app_peak_GB"] = peakGB(::getpid());
    if (pid) state.counters["worker_peak_GB"] = peakGB(*pid);
    state.counters["failed_after_transcribing"] = failure.isEmpty() ? 0 : 1;
    std::string label = std::string(overlap ? "overlap" : "sequential") +
                        (failure.isEmpty() ? "" : ", ended after transcribing: " + failure.toStdString());

    if (const QString peerModel = qEnvironmentVariable("SORVEL_BENCH_PEER"); !peerModel.isEmpty()) {
        const int threads = whisper::SpeechThreadBudget::now().allowedCores;
        const int beam = qEnvironmentVariableIsEmpty("SORVEL_BENCH_PEER_BEAM")
                             ? 5
                             : qEnvironmentVariableIntValue("SORVEL_BENCH_PEER_BEAM");
        const bench::FasterWhisperPeer peer = bench::fasterWhisper(
            peerModel, audio, qEnvironmentVariable("SORVEL_BENCH_LANGUAGE"), threads, bench::PeerVad::on,
            QStringLiteral("meeting-hour"), beam);
        if (!peer.runs.empty()) {
            const bench::FasterWhisperRun& run = peer.runs.front();
            state.counters["peer_threads"] = threads;
            state.counters["peer_beam"] = std::max(1, beam);
            state.counters["peer_wall_s"] = run.seconds;
            state.counters["peer_cpu_s_per_hour"] = run.cpuSeconds / hours;
            state.counters["peer_peak_GB"] = run.peakGB;
            state.counters["transcribing_per_peer"] = state.counters["transcribing_wall_s"] / run.seconds;
            state.counters["total_per_peer"] = state.counters["total_wall_s"] / run.seconds;
        } else {
            label += ", no faster-whisper: " + peer.failure.toStdString();
        }
    }
    state.SetLabel(label);

    auto stopping = runtime.supervisor().shutdown();
    test::runTask(std::move(stopping), 60s);
}

// The diarizer alone on the same recording with the product's models (speaker/ of the models
// folder, as the processing installs them): `threads` in all, given as the engine's intra-op count
// (threads:N/helpers:0, how a count above one was given before) or as its one thread and helpers
// at its priority that compute its model calls ahead (helpers:1). Its wall and processor time, and
// whether the spans are those of one thread alone, to the sample.
void bareDiarizer(benchmark::State& state) {
    if (modelsFolder().isEmpty()) {
        state.SkipWithError("SORVEL_BENCH_MODELS is not set: name the folder of the models (speaker/ among them)");
        return;
    }
    const int threads = int(state.range(0));
    const bool helpers = state.range(1) != 0;
    const QString audio = recording(recordingMinutes());
    static const std::vector<float> samples =
        whisper::AudioDecoder::decode(audio, whisper::AudioDecoder::ChannelMix::average);
    // Installed with the record an install writes, or the models' check refuses them.
    static const QString speaker = [] {
        processHome();
        installModels();
        return *meetings::PyannoteMirror::installURL();
    }();
    const auto options = [](int engine, int helping) {
        auto chosen = meetings::MeetingDiarizationTuning::defaultTuning().engineOptions(engine);
        chosen.helpers = helping;
        chosen.fixedHelpers = true;
        return chosen;
    };
    static const std::vector<whisper::SpeakerDiarizerSegment> oneThread =
        whisper::SpeakerDiarizer::create(speaker, options(1, 0))->process(samples);
    const auto diarizer = whisper::SpeakerDiarizer::create(speaker, helpers ? options(1, threads - 1) : options(threads, 0));
    std::vector<whisper::SpeakerDiarizerSegment> spans;
    double cpu = 0;
    for (auto _ : state) {
        const double before = cpuSeconds(::getpid());
        spans = diarizer->process(samples);
        cpu += cpuSeconds(::getpid()) - before;
    }
    const whisper::SpeakerDiarizerAhead::Tally tally = diarizer->lastAhead();
    state.counters["audio_min"] = double(samples.size()) / whisper::SpeakerDiarizer::sampleRate / 60;
    state.counters["silence_pct"] = silencePercent();
    state.counters["cpu_s"] = cpu / double(state.iterations());
    state.counters["spans"] = double(spans.size());
    state.counters["same_spans"] = spans == oneThread ? 1 : 0;
    state.counters["model_calls"] = tally.calls;
    state.counters["answered"] = tally.answered;
    state.counters["load_avg"] = loadAverage();
}

} // namespace

BENCHMARK(bareDiarizer)
    ->ArgNames({"threads", "helpers"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({2, 1})
    ->Args({4, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(meetingHour)->ArgName("overlap")->Arg(1)->Arg(0)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
