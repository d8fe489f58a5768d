// Speaker separation of a long two-voice recording through the local diarizer runtime, at 1, 2, 4
// and 8 engine threads, with the engine's own share of the wall time; and one voice vector's worth of
// embedding (twelve 12 s pieces read from the recording). Real-size models come from the folder
// in SORVEL_BENCH_SPEAKER_MODELS (tools/speaker-fixture/generate.py --real); without it those
// benchmarks are skipped. And what the main thread does from the diarizer's answer to the record's
// lines, for an 8 s two-track call (the fixture models), an hour and two hours cut finely (an
// engine answering as the separation of such a meeting would), which needs no models of real size.
#include "People/VoiceEmbedder.h"
#include "People/Voiceprints.h"
#include "Processing/Diarization.h"
#include "Services/RecordingsFolder.h"
#include "SorvelMeetings/MeetingLocalDiarizerClient.h"
#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelRecorder/RecordingTrackKind.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SpeakerFixture.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <numeric>
#include <pthread.h>
#include <random>
#include <thread>

using namespace sorvel;
using sorvel::test::TwoVoiceRecording;

namespace {

using Seconds = std::chrono::duration<double>;

QString modelSource() {
    return qEnvironmentVariable("SORVEL_BENCH_SPEAKER_MODELS");
}

// A copy of the models with the install's record, as the runtime finds them after a download.
QString installedModels() {
    static QTemporaryDir folder;
    static const QString path = [] {
        for (const char* name : {"segmentation.onnx", "embedding.onnx"})
            QFile::copy(modelSource() + QLatin1Char('/') + QLatin1String(name),
                        folder.path() + QLatin1Char('/') + QLatin1String(name));
        mirror::ModelFileRecord::write(folder.path());
        return folder.path();
    }();
    return path;
}

// The two-voice recording encoded once as AAC, then looped by copying packets.
QString recordingOf(int minutes) {
    const QString once = TwoVoiceRecording::converted(QStringLiteral("two-voices-bench.m4a"),
                                                      {QStringLiteral("-c:a"), QStringLiteral("aac")});
    return TwoVoiceRecording::converted(
        QStringLiteral("two-voices-%1min.m4a").arg(minutes),
        {QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), once,
         QStringLiteral("-t"), QString::number(minutes * 60), QStringLiteral("-c"), QStringLiteral("copy"),
         QStringLiteral("-map"), QStringLiteral("1:a")});
}

bool skipped(benchmark::State& state) {
    if (!modelSource().isEmpty()) return false;
    state.SkipWithError("SORVEL_BENCH_SPEAKER_MODELS is not set: no real-size speaker models to run");
    return true;
}

void diarizeRecording(benchmark::State& state) {
    if (skipped(state)) return;
    const int minutes = int(state.range(0));
    const int threads = int(state.range(1));
    const QString path = recordingOf(minutes);
    auto engineSeconds = std::make_shared<std::atomic<double>>(0);
    meetings::PyannoteDiarizerRuntime::Settings settings{
        meetings::MeetingDiarizationTuning::defaultTuning(), std::chrono::hours(24), std::nullopt,
        installedModels(), mirror::ModelMirrorDownloader::live(std::chrono::seconds(5))};
    settings.makeEngine = [threads, engineSeconds](const QString& folder,
                                                   const whisper::SpeakerDiarizerOptions& options) {
        auto chosen = options;
        chosen.segmentationThreads = threads;
        chosen.embeddingThreads = threads;
        auto engine = meetings::MeetingDiarizationEngine::live(folder, chosen);
        return meetings::MeetingDiarizationEngine{
            [process = engine.process, engineSeconds](const std::vector<float>& samples,
                                                      const auto& progress) {
                const auto start = std::chrono::steady_clock::now();
                auto segments = process(samples, progress);
                engineSeconds->store(Seconds(std::chrono::steady_clock::now() - start).count());
                return segments;
            }};
    };
    double total = 0;
    double engine = 0;
    std::size_t spans = 0;
    for (auto _ : state) {
        // A runtime per recording, as the processing makes one: its engine is built each time.
        const auto client = meetings::MeetingLocalDiarizerClient::live(settings);
        const auto start = std::chrono::steady_clock::now();
        const auto result = test::runTask(client.diarize(path, {}, {}), std::chrono::hours(3));
        total += Seconds(std::chrono::steady_clock::now() - start).count();
        engine += engineSeconds->load();
        spans = result.segments.size();
    }
    const double iterations = double(state.iterations());
    state.counters["audio_min"] = minutes;
    state.counters["wall_s"] = total / iterations;
    state.counters["engine_s"] = engine / iterations;
    state.counters["outside_engine_pct"] = 100 * (total - engine) / total;
    state.counters["vs_90s_timeout"] = total / iterations / 90;
    state.counters["real_time_factor"] = total / iterations / (minutes * 60);
    state.counters["spans"] = double(spans);
}

// What one voice vector costs: twelve 12 s pieces read by seeking into the recording and
// embedded one after another on the engine's thread, then combined.
void voiceVectorOfTwelvePieces(benchmark::State& state) {
    if (skipped(state)) return;
    const QString path = recordingOf(5);
    auto loading = proto::VoiceEmbedder::load(installedModels());
    const auto embedder = test::runTask(std::move(loading));
    for (auto _ : state) {
        std::vector<std::vector<float>> vectors;
        for (int piece = 0; piece < 12; ++piece) {
            auto samples = proto::Voiceprints::samples(path, 3.0 + piece * 20.0, 12.0);
            auto embedding = embedder->embed(std::move(samples));
            vectors.push_back(test::runTask(std::move(embedding)));
        }
        benchmark::DoNotOptimize(proto::Voiceprints::median(vectors));
    }
}

// The engine alone on the same pieces, at a number of intra-operation threads.
void embedTwelvePieces(benchmark::State& state) {
    if (skipped(state)) return;
    const QString path = recordingOf(5);
    const auto embedder = whisper::SpeakerEmbedder::create(installedModels(), 192, int(state.range(0)));
    std::vector<std::vector<float>> pieces;
    for (int piece = 0; piece < 12; ++piece)
        pieces.push_back(proto::Voiceprints::samples(path, 3.0 + piece * 20.0, 12.0));
    for (auto _ : state)
        for (const auto& piece : pieces)
            benchmark::DoNotOptimize(embedder->embed(piece));
}

// What the main thread spends while armed: the longest it took to answer a ping posted every
// half millisecond from a thread of the watch's own (the stall a person feels, as the hang sampler
// sees it), and its processor time.
class MainThreadWatch {
public:
    MainThreadWatch()
        : m_main(pthread_self())
        , m_pinger([this](std::stop_token stop) { ping(stop); }) {}
    ~MainThreadWatch() {
        m_pinger.request_stop();
        m_pinger.join();
    }
    // From any thread: counting starts.
    void arm() {
        m_armedAt = processorSeconds();
        m_armed = true;
    }
    // On the main thread: counting stops, and a ping still unanswered has waited until now.
    void finish() {
        m_total = processorSeconds() - m_armedAt;
        m_armed = false;
        if (const double since = m_pingSent; since > 0) m_longest = std::max(m_longest.load(), now() - since);
    }
    [[nodiscard]] double longest() const { return m_longest; }
    [[nodiscard]] double total() const { return m_total; }

private:
    double processorSeconds() const {
        clockid_t clock;
        timespec spent{};
        pthread_getcpuclockid(m_main, &clock);
        clock_gettime(clock, &spent);
        return double(spent.tv_sec) + double(spent.tv_nsec) * 1e-9;
    }
    static double now() { return Seconds(std::chrono::steady_clock::now().time_since_epoch()).count(); }
    void ping(const std::stop_token& stop) {
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
            if (!m_armed) continue;
            auto answered = std::make_shared<std::atomic<bool>>(false);
            const double sent = now();
            m_pingSent = sent;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [answered] { *answered = true; }, Qt::QueuedConnection);
            while (!*answered && !stop.stop_requested())
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (!*answered || !m_armed) continue;
            m_pingSent = 0;
            m_longest = std::max(m_longest.load(), now() - sent);
        }
    }

    pthread_t m_main;
    std::atomic<bool> m_armed = false;
    std::atomic<double> m_armedAt = 0;
    std::atomic<double> m_longest = 0;
    std::atomic<double> m_pingSent = 0;
    double m_total = 0;
    std::jthread m_pinger;
};

// A transcript of words every `pace` seconds inside the spans, about ten to a segment.
whisper::TranscriptionResult transcriptOver(const std::vector<whisper::SpeakerDiarizerSegment>& spans,
                                            double pace) {
    static const QStringList vocabulary = {"итак",   "проект",   "сроки",  "неделю", "давайте",
                                           "бюджет", "согласен", "задача", "вопрос", "релиз"};
    whisper::TranscriptionResult result;
    whisper::TranscriptionSegment segment;
    std::size_t picked = 0;
    const auto close = [&] {
        if (segment.words.empty()) return;
        segment.id = qint64(result.segments.size());
        segment.startTime = segment.words.front().startTime;
        segment.endTime = segment.words.back().endTime;
        segment.text = segment.text.trimmed();
        result.text += QLatin1Char(' ') + segment.text;
        result.segments.push_back(std::exchange(segment, {}));
    };
    for (const auto& span : spans) {
        for (double t = span.start + 0.05; t + pace * 0.8 < span.end; t += pace) {
            const QString word = QLatin1Char(' ') + vocabulary[int(picked++ % vocabulary.size())];
            segment.words.push_back({word, t, t + pace * 0.8});
            segment.text += word;
            if (segment.words.size() == 10) close();
        }
        close();
    }
    result.text = result.text.trimmed();
    result.languageCode = QStringLiteral("ru");
    return result;
}

// Hours of two people taking turns of 0.5 s up to the longest, with a few seconds of four noise
// clusters between them, as the separation answers it (seeded, so each run gets the same answer).
std::vector<whisper::SpeakerDiarizerSegment> answerOf(double hours, double longestTurn) {
    std::mt19937 random(20261229);
    std::uniform_real_distribution<double> length(0.5, longestTurn);
    std::uniform_real_distribution<double> pause(0.1, 1.2);
    std::uniform_real_distribution<double> chance(0, 1);
    std::vector<whisper::SpeakerDiarizerSegment> spans;
    int speaker = 0;
    for (double t = 0.4; t < hours * 3600;) {
        const double end = std::min(t + length(random), hours * 3600);
        if (chance(random) < 0.08)
            spans.push_back({t, std::min(t + 0.4, end), 2 + int(chance(random) * 4)});
        else
            spans.push_back({t, end, speaker});
        t = end + pause(random);
        if (chance(random) < 0.7) speaker = 1 - speaker;
    }
    return spans;
}

struct CallInput {
    QString audio;
    std::optional<QString> session;
    whisper::TranscriptionResult transcript;
    std::function<meetings::MeetingDiarizationEngine(const QString&, const whisper::SpeakerDiarizerOptions&)>
        engine;
};

// The 8 s call: the fixture models over the mixed audio, the two tracks in a session folder.
CallInput eightSecondCall() {
    const TwoVoiceRecording& talk = TwoVoiceRecording::conversation(8);
    const TwoVoiceRecording::Call call =
        TwoVoiceRecording::call(talk, talk.turns.size(), QStringLiteral("bench-8s"));
    const QString session = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString folder = proto::RecordingsFolder::path() + QLatin1Char('/') + session;
    QDir().mkpath(folder);
    QFile::copy(
        TwoVoiceRecording::converted(QStringLiteral("bench-8s-microphone.caf"),
                                     {QStringLiteral("-c:a"), QStringLiteral("pcm_f32le")}, call.microphone),
        folder + QLatin1Char('/') + recorder::standardFileName(recorder::RecordingTrackKind::microphone));
    QFile::copy(TwoVoiceRecording::converted(QStringLiteral("bench-8s-system.m4a"),
                                             {QStringLiteral("-c:a"), QStringLiteral("aac")}, call.system),
                folder + QLatin1Char('/') + recorder::standardFileName(recorder::RecordingTrackKind::system));
    std::vector<whisper::SpeakerDiarizerSegment> said;
    for (const auto& turn : talk.turns)
        said.push_back({turn.start, turn.end, turn.voice});
    return {talk.path, session, transcriptOver(said, 0.35), meetings::MeetingDiarizationEngine::live};
}

// A long meeting's answer and transcript over the two-voice recording looped as long: the audio is
// only decoded, and the engine answers with the meeting whatever it hears.
CallInput aMeeting(double hours, double longestTurn) {
    const auto answer = answerOf(hours, longestTurn);
    return {recordingOf(int(hours * 60)), std::nullopt, transcriptOver(answer, 0.4),
            [answer](const QString&, const whisper::SpeakerDiarizerOptions&) {
                return meetings::MeetingDiarizationEngine{
                    [answer](const std::vector<float>&, const auto&) { return answer; }};
            }};
}

// The main thread from the diarizer's answer to the record's lines, as the processing runs it:
// the runtime's result, the track split, the words given to the speakers. Cases: the 8 s call, an
// hour, two hours cut finely (turns up to 2.5 s).
void mainThreadAfterTheAnswer(benchmark::State& state) {
    static test::TestHome home;
    static QTemporaryDir models;
    static const bool installed = [] {
        test::installSpeakerModels(models.path(),
                                   {QStringLiteral("segmentation.onnx"), QStringLiteral("embedding.onnx")});
        return true;
    }();
    (void)installed;
    const int meeting = int(state.range(0));
    const CallInput input = meeting == 0   ? eightSecondCall()
                            : meeting == 1 ? aMeeting(1, 6)
                                           : aMeeting(2, 2.5);
    double longest = 0;
    double total = 0;
    qsizetype lines = 0;
    for (auto _ : state) {
        MainThreadWatch watch;
        proto::Diarization::diarizer() = [&](meetings::MeetingDiarizationTuning tuning,
                                             std::chrono::milliseconds timeout) {
            meetings::PyannoteDiarizerRuntime::Settings settings{
                std::move(tuning), timeout, std::nullopt, models.path(),
                mirror::ModelMirrorDownloader::live(std::chrono::seconds(5))};
            settings.makeEngine = [&input, &watch](const QString& folder,
                                                   const whisper::SpeakerDiarizerOptions& options) {
                auto engine = input.engine(folder, options);
                return meetings::MeetingDiarizationEngine{
                    [process = engine.process, &watch](const std::vector<float>& samples,
                                                       const auto& progress) {
                        auto answer = process(samples, progress);
                        watch.arm();
                        return answer;
                    }};
            };
            return meetings::MeetingLocalDiarizerClient::live(std::move(settings));
        };
        const QList<proto::Turn> made =
            test::runTask(proto::Diarization::turns(input.audio, input.transcript, input.session, {}),
                          std::chrono::minutes(5));
        // Once the tasks' frames are gone, with what they held; the lines themselves go uncounted.
        watch.finish();
        lines = made.size();
        longest = std::max(longest, watch.longest());
        total += watch.total();
    }
    proto::Diarization::diarizer() = {};
    state.SetLabel(meeting == 0 ? "8 s call, two tracks" : meeting == 1 ? "an hour" : "two hours cut finely");
    state.counters["longest_ms"] = longest * 1000;
    state.counters["main_cpu_ms"] = total * 1000 / double(state.iterations());
    state.counters["words"] = double(
        std::accumulate(input.transcript.segments.begin(), input.transcript.segments.end(), std::size_t(0),
                        [](std::size_t sum, const auto& segment) { return sum + segment.words.size(); }));
    state.counters["lines"] = double(lines);
}

} // namespace

BENCHMARK(diarizeRecording)
    ->ArgNames({"minutes", "threads"})
    ->Args({1, 4})
    ->Args({1, 8})
    ->Args({2, 4})
    ->Args({2, 8})
    ->Args({3, 1})
    ->Args({3, 2})
    ->Args({3, 4})
    ->Args({3, 8})
    ->Args({60, 4})
    ->Args({60, 8})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(voiceVectorOfTwelvePieces)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(embedTwelvePieces)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(mainThreadAfterTheAnswer)
    ->ArgName("meeting")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);
