// Decode-and-chunk throughput of an hour of meeting audio, and the real-time factor of
// transcription with the model in SORVEL_BENCH_MODEL (default: the tiny test model).
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SpeechFiles.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

using namespace sorvel::whisper;
using sorvel::test::SpeechFiles;

namespace {

const QString& hourFile() {
    // The meeting encoded once as AAC, then looped by copying packets (encoding an hour is slow).
    const QString once = SpeechFiles::convert(
        QStringLiteral("meeting.m4a"),
        {QStringLiteral("-i"), SpeechFiles::meeting().path, QStringLiteral("-c:a"), QStringLiteral("aac")});
    static const QString path = SpeechFiles::convert(
        QStringLiteral("hour.m4a"),
        {QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"), once,
         QStringLiteral("-t"), QStringLiteral("3600"), QStringLiteral("-c"), QStringLiteral("copy")});
    return path;
}

QString modelFolder() {
    const QString chosen = qEnvironmentVariable("SORVEL_BENCH_MODEL");
    return chosen.isEmpty() ? QStringLiteral(SORVEL_SOURCE_DIR "/tests/fixtures/models/whisper") : chosen;
}

void decodeAndChunkAnHour(benchmark::State& state) {
    const QString path = hourFile();
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto audio = AudioDecoder::decode(path);
        const auto chunks = WhisperBatchTranscription::chunk(audio);
        benchmark::DoNotOptimize(chunks.data());
        samples = audio.size();
        state.counters["chunks"] = double(chunks.size());
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(samples) / 16000 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void transcribeMeeting(benchmark::State& state) {
    const auto recognizer = WhisperRecognizer::create(modelFolder(), QStringLiteral("ru"));
    const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(modelFolder()));
    const auto& speech = SpeechFiles::meeting();
    for (auto _ : state) {
        const auto result = WhisperBatchTranscription::run(speech.path, *recognizer, &tokenizer,
                                                           WhisperDecodingOptions{}, {}, {});
        benchmark::DoNotOptimize(result.segments.data());
    }
    // Wall seconds per audio second.
    state.counters["real_time_factor"] =
        benchmark::Counter(speech.duration * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(decodeAndChunkAnHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(transcribeMeeting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
