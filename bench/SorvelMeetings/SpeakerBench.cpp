// Speaker separation of a long two-voice recording through the local diarizer runtime, at 1, 2, 4
// and 8 engine threads, with the engine's own share of the wall time; and one voice vector's worth of
// embedding (twelve 12 s pieces read from the recording). Real-size models come from the folder
// in SORVEL_BENCH_SPEAKER_MODELS (tools/speaker-fixture/generate.py --real); without it every
// benchmark is skipped.
#include "SorvelMeetings/MeetingLocalDiarizerClient.h"
#include "SorvelModelMirror/ModelFileRecord.h"
#include "SorvelWhisper/SpeakerEmbedder.h"
#include "SpeakerFixture.h"
#include "People/VoiceEmbedder.h"
#include "People/Voiceprints.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>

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
