// Decode-and-chunk throughput of an hour of meeting audio; the real-time factor of transcription
// with the model in SORVEL_BENCH_MODEL (default: the tiny test model); and, for a model of real
// dimensions in SORVEL_BENCH_MODEL, ten minutes of speech through the whole batch path beside the
// bare engine decoding the same chunks through its C API, both at the thread budget's count for
// the worker (SORVEL_SPEECH_THREADS fixes it).
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/OnnxMetadata.h"
#include "SorvelWhisper/OnnxSessionTuning.h"
#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/SherpaOnnxApi.h"
#include "SorvelWhisper/SpeechThreadBudget.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperRuntimeVerifier.h"
#include "SpeechFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace sorvel::whisper;
using sorvel::test::SpeechFiles;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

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

// Ten minutes of the espeak-ng meeting, recorded as the recorder writes its mixed track.
const QString& tenMinutesFile() {
    static const QString path =
        SpeechFiles::convert(QStringLiteral("ten-minutes.m4a"),
                             {QStringLiteral("-stream_loop"), QStringLiteral("-1"), QStringLiteral("-i"),
                              SpeechFiles::meeting().path, QStringLiteral("-t"), QStringLiteral("600"),
                              QStringLiteral("-c:a"), QStringLiteral("aac")});
    return path;
}

QString modelFolder() {
    const QString chosen = qEnvironmentVariable("SORVEL_BENCH_MODEL");
    return chosen.isEmpty() ? QStringLiteral(SORVEL_SOURCE_DIR "/tests/fixtures/models/whisper") : chosen;
}

// The process's peak resident memory since the last reset, in GB.
void resetPeakMemory() {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
}
double peakMemoryGB() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1e6;
    return 0;
}

// The engine through its C API alone, set up as the recognizer sets it up.
class BareEngine {
public:
    BareEngine(const QString& encoder, const QString& decoder, const QString& tokens)
        : m_encoder(QFile::encodeName(encoder))
        , m_decoder(QFile::encodeName(decoder))
        , m_tokens(QFile::encodeName(tokens)) {
        SherpaOnnxOfflineRecognizerConfig config{};
        config.feat_config.sample_rate = WhisperRecognizer::sampleRate;
        config.feat_config.feature_dim = 80;
        config.model_config.whisper.encoder = m_encoder.constData();
        config.model_config.whisper.decoder = m_decoder.constData();
        config.model_config.whisper.language = "ru";
        config.model_config.whisper.task = "transcribe";
        config.model_config.whisper.enable_token_timestamps = 1;
        config.model_config.whisper.enable_segment_timestamps = 1;
        config.model_config.tokens = m_tokens.constData();
        config.model_config.num_threads = SpeechThreadBudget::threads(SpeechEngine::batchWhisper);
        config.model_config.provider = "cpu";
        config.decoding_method = "greedy_search";
        OnnxSessionTuning::install();
        const OnnxSessionTuning::ThreadsFor decoderThreads(m_decoder, WhisperRecognizer::decoderThreads);
        m_handle = SherpaOnnxCreateOfflineRecognizer(&config);
    }
    ~BareEngine() { SherpaOnnxDestroyOfflineRecognizer(m_handle); }
    BareEngine(const BareEngine&) = delete;
    BareEngine& operator=(const BareEngine&) = delete;

    // Only the counts: text tokens and segments.
    RecognizerOutput decode(std::span<const float> samples) const {
        const SherpaOnnxOfflineStream* stream = SherpaOnnxCreateOfflineStream(m_handle);
        SherpaOnnxAcceptWaveformOffline(stream, WhisperRecognizer::sampleRate, samples.data(),
                                        int32_t(samples.size()));
        SherpaOnnxDecodeOfflineStream(m_handle, stream);
        const SherpaOnnxOfflineRecognizerResult* result = SherpaOnnxGetOfflineStreamResult(stream);
        RecognizerOutput output;
        if (result) {
            output.tokens.resize(std::size_t(result->count));
            output.segments.resize(std::size_t(result->segment_count));
            SherpaOnnxDestroyOfflineRecognizerResult(result);
        }
        SherpaOnnxDestroyOfflineStream(stream);
        return output;
    }

private:
    QByteArray m_encoder;
    QByteArray m_decoder;
    QByteArray m_tokens;
    const SherpaOnnxOfflineRecognizer* m_handle = nullptr;
};

struct TenMinutes {
    std::vector<float> samples;
    std::vector<AudioChunk> chunks;
};
const TenMinutes& tenMinutes() {
    static const TenMinutes audio = [] {
        TenMinutes made{AudioDecoder::decode(tenMinutesFile()), {}};
        made.chunks = WhisperBatchTranscription::chunk(made.samples);
        return made;
    }();
    return audio;
}

// Shared by the ten-minute benchmarks, which run in this order.
double bareSeconds = 0;
double encoderSeconds = 0;
std::size_t bareTokens = 0;

bool needsRealModel(benchmark::State& state) {
    if (!qEnvironmentVariableIsEmpty("SORVEL_BENCH_MODEL")) return true;
    state.SkipWithError("SORVEL_BENCH_MODEL is not set: generate a model of real dimensions "
                        "(tools/whisper-fixture/README.md) and name its folder there");
    return false;
}

// The chunks with sound: each an encoder pass, the silent ones none.
std::size_t passesOf(std::span<const float> audio, const std::vector<AudioChunk>& chunks) {
    const VoiceActivityChunker chunker;
    std::size_t passes = 0;
    for (const AudioChunk& chunk : chunks)
        passes += chunks.size() == 1 || chunker.holdsSpeech(audio.subspan(chunk.seekOffset, chunk.length));
    return passes;
}

// SORVEL_BENCH_RECORDING names another recording; its encoder passes are counted per hour of it,
// with its speech packed across the long pauses as the batch path packs it, and unpacked, each
// stretch of speech in windows of its own, as before.
void decodeAndChunkAnHour(benchmark::State& state) {
    const QString path = qEnvironmentVariableIsEmpty("SORVEL_BENCH_RECORDING") ? hourFile()
                                                                              : qEnvironmentVariable("SORVEL_BENCH_RECORDING");
    std::size_t samples = 0;
    for (auto _ : state) {
        const auto audio = AudioDecoder::decode(path);
        const PackedSpeech packing = audio.size() <= WhisperBatchTranscription::windowLength
                                         ? PackedSpeech::whole(audio.size())
                                         : PackedSpeech::of(audio);
        const auto packed = packing.samples(audio);
        const auto chunks = WhisperBatchTranscription::chunk(packed);
        benchmark::DoNotOptimize(chunks.data());
        samples = audio.size();
        const double perHour = 3600.0 * 16000.0 / double(std::max<std::size_t>(samples, 1));
        state.counters["chunks"] = double(chunks.size());
        state.counters["passes_per_hour"] = double(passesOf(packed, chunks)) * perHour;
        state.counters["passes_per_hour_unpacked"] =
            double(passesOf(audio, WhisperBatchTranscription::chunk(audio))) * perHour;
        state.counters["speech_share"] = double(packed.size()) / double(std::max<std::size_t>(samples, 1));
    }
    state.counters["audio_seconds_per_second"] =
        benchmark::Counter(double(samples) / 16000 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void transcribeMeeting(benchmark::State& state) {
    const auto recognizer = WhisperRecognizer::create(modelFolder(), QStringLiteral("ru"),
                                                      SpeechThreadBudget::threads(SpeechEngine::batchWhisper));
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

void bareEngineTenMinutes(benchmark::State& state) {
    if (!needsRealModel(state)) return;
    const auto& audio = tenMinutes();
    const auto files = WhisperRuntimeVerifier::modelFiles(modelFolder());
    resetPeakMemory();
    const auto loading = Clock::now();
    const BareEngine engine(files.encoder, files.decoder, files.tokens);
    const double loadSeconds = secondsSince(loading);
    const int textContext = OnnxMetadata::read(files.encoder)->at(QStringLiteral("n_text_ctx")).toInt();
    std::size_t capped = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        bareTokens = 0;
        capped = 0;
        for (const AudioChunk& chunk : audio.chunks) {
            const auto output =
                engine.decode(std::span(audio.samples).subspan(chunk.seekOffset, chunk.length));
            // As the recognizer counts: text tokens and two timestamps per segment.
            bareTokens += output.tokens.size() + 2 * output.segments.size();
            capped += WhisperRecognizer::reachesTokenCap(
                output, WhisperRecognizer::tokenCap(chunk.length, textContext));
        }
        bareSeconds = secondsSince(start);
    }
    state.counters["chunks_at_token_cap"] = double(capped);
    const double audioSeconds = double(audio.samples.size()) / WhisperRecognizer::sampleRate;
    state.counters["real_time_factor"] = bareSeconds / audioSeconds;
    state.counters["chunks"] = double(audio.chunks.size());
    state.counters["tokens_per_chunk"] = double(bareTokens) / double(audio.chunks.size());
    state.counters["load_seconds"] = loadSeconds;
    state.counters["peak_memory_GB"] = peakMemoryGB();
    state.SetLabel(QFileInfo(files.encoder).fileName().toStdString());
}

// The same chunks with a decoder the encoder's output does not fit: the engine encodes, its first
// decoder call is refused at once and the chunk comes back empty, so what is left is the
// encoder's time (with feature extraction). The engine logs each refusal.
void encoderOnlyTenMinutes(benchmark::State& state) {
    if (!needsRealModel(state)) return;
    const auto& audio = tenMinutes();
    const auto files = WhisperRuntimeVerifier::modelFiles(modelFolder());
    const QTemporaryDir folder;
    // Beside the encoder, so that its external weights file is found by name.
    for (const QFileInfo& entry : QDir(QFileInfo(files.encoder).path()).entryInfoList(QDir::Files))
        if (entry.fileName().startsWith(QStringLiteral("encoder.")))
            QFile::link(entry.absoluteFilePath(), folder.filePath(entry.fileName()));
    const QString tiny = QStringLiteral(SORVEL_SOURCE_DIR "/tests/fixtures/models/whisper/decoder.onnx");
    const BareEngine engine(folder.filePath(QFileInfo(files.encoder).fileName()), tiny, files.tokens);
    for (auto _ : state) {
        const auto start = Clock::now();
        for (const AudioChunk& chunk : audio.chunks)
            benchmark::DoNotOptimize(
                engine.decode(std::span(audio.samples).subspan(chunk.seekOffset, chunk.length))
                    .tokens.size());
        encoderSeconds = secondsSince(start);
    }
    state.counters["encoder_seconds_per_chunk"] = encoderSeconds / double(audio.chunks.size());
    if (bareSeconds > 0) {
        state.counters["encoder_share"] = encoderSeconds / bareSeconds;
        state.counters["decoder_ms_per_token"] =
            bareTokens ? (bareSeconds - encoderSeconds) / double(bareTokens) * 1000 : 0;
    }
}

// The same chunks through one lane of the recognizer, whose decoder runs in the folder's step form
// when it has one: its token beside the bare engine's, the encoder's time taken off both.
void recognizerTenMinutes(benchmark::State& state) {
    if (!needsRealModel(state)) return;
    const auto& audio = tenMinutes();
    const auto recognizer = WhisperRecognizer::create(
        modelFolder(), QStringLiteral("ru"), SpeechThreadBudget::threads(SpeechEngine::batchWhisper));
    double seconds = 0;
    std::size_t tokens = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        tokens = 0;
        for (const AudioChunk& chunk : audio.chunks) {
            const auto output = recognizer->decode(std::vector<float>(
                audio.samples.begin() + std::ptrdiff_t(chunk.seekOffset),
                audio.samples.begin() + std::ptrdiff_t(chunk.seekOffset + chunk.length)));
            tokens += output.tokens.size() + 2 * output.segments.size();
        }
        seconds = secondsSince(start);
    }
    state.counters["in_steps"] = recognizer->decodesInSteps();
    state.counters["step_threads"] = WhisperRecognizer::stepThreadsOf(recognizer->threadCount(), recognizer->lanes());
    state.counters["tokens_per_chunk"] = double(tokens) / double(audio.chunks.size());
    if (encoderSeconds > 0 && tokens)
        state.counters["decoder_ms_per_token"] = (seconds - encoderSeconds) / double(tokens) * 1000;
    if (bareSeconds > 0) state.counters["time_vs_bare"] = seconds / bareSeconds;
}

void batchPathTenMinutes(benchmark::State& state) {
    if (!needsRealModel(state)) return;
    const QString path = tenMinutesFile();
    resetPeakMemory();
    const auto loading = Clock::now();
    // Set up as the worker sets it up: the file's chunks side by side.
    const int threads = SpeechThreadBudget::threads(SpeechEngine::batchWhisper);
    const auto recognizer = WhisperRecognizer::create(modelFolder(), QStringLiteral("ru"), threads,
                                                      WhisperRecognizer::enginePadding,
                                                      WhisperLocalTranscriber::lanesFor(SpeechEngine::batchWhisper, threads));
    const double loadSeconds = secondsSince(loading);
    const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(modelFolder()));
    double seconds = 0;
    std::size_t segments = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto result =
            WhisperBatchTranscription::run(path, *recognizer, &tokenizer, WhisperDecodingOptions{}, {}, {});
        seconds = secondsSince(start);
        segments = result.segments.size();
    }
    const auto& audio = tenMinutes();
    const double audioSeconds = double(audio.samples.size()) / WhisperRecognizer::sampleRate;
    state.counters["real_time_factor"] = seconds / audioSeconds;
    state.counters["segments"] = double(segments);
    state.counters["load_seconds"] = loadSeconds;
    state.counters["peak_memory_GB"] = peakMemoryGB();
    state.counters["lanes"] = recognizer->lanes();
    state.counters["most_decoding_at_once"] = recognizer->mostDecodingAtOnce();
    if (bareSeconds > 0) state.counters["overhead_vs_bare"] = seconds / bareSeconds;
}

} // namespace

BENCHMARK(decodeAndChunkAnHour)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(transcribeMeeting)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(bareEngineTenMinutes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(encoderOnlyTenMinutes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(recognizerTenMinutes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(batchPathTenMinutes)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
