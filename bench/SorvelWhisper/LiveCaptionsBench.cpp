// Live captions: one caption round (the newest ten seconds of speech through the application's
// transcriber, as the live transcriber hands them over) against the 1.5 s refresh, with the model
// in SORVEL_BENCH_MODEL; a whole session of rounds through the live transcriber; and the
// processor time of the capture path (the default microphone of a private sound server through
// the audio processor's buffers and energies) as a share of one core. SORVEL_BENCH_SECONDS sets
// the capture's length (30). The window is the test meeting's first ten seconds (espeak-ng's
// Russian), or ten seconds from SORVEL_BENCH_FROM (0) of the recording SORVEL_BENCH_RECORDING
// names, in the language SORVEL_BENCH_LANGUAGE (ru; empty to detect).
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/AudioProcessor.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperChunkRecognition.h"
#include "SorvelWhisper/WhisperLiveTranscriber.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperModelDownloader.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"
#include "SorvelWhisper/SampleTranscriber.h"
#include "SpeechFiles.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <sys/resource.h>

using namespace sorvel::whisper;
using sorvel::test::SpeechFiles;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& value) { return double(value.tv_sec) + double(value.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr double refreshSeconds = std::chrono::duration<double>(WhisperLiveTranscriber::refresh).count();

// The ten seconds a caption round hears.
std::vector<float> window() {
    const QString recording = qEnvironmentVariable("SORVEL_BENCH_RECORDING");
    std::vector<float> speech = AudioDecoder::decode(recording.isEmpty() ? SpeechFiles::meeting().path : recording);
    const auto from = std::min(speech.size(), std::size_t(qEnvironmentVariable("SORVEL_BENCH_FROM").toDouble() *
                                                          AudioProcessor::sampleRate));
    speech.erase(speech.begin(), speech.begin() + std::ptrdiff_t(from));
    speech.resize(std::min(speech.size(), WhisperLiveTranscriber::windowSamples));
    return speech;
}

QString language() {
    return qEnvironmentVariableIsSet("SORVEL_BENCH_LANGUAGE") ? qEnvironmentVariable("SORVEL_BENCH_LANGUAGE")
                                                               : QStringLiteral("ru");
}

// The application's transcriber over the model as installed; the mirror is never asked.
std::unique_ptr<WhisperLocalTranscriber> transcriberOf(const QString& folder, const QTemporaryDir& storage) {
    return std::make_unique<WhisperLocalTranscriber>(
        WhisperRuntimeConfiguration(QString::fromLatin1(WhisperRuntimeConfiguration::turboModel), storage.path(),
                                    false, folder, folder, QUrl(QStringLiteral("https://unused.invalid/m.json")),
                                    language()),
        WhisperModelDownloader{});
}

void captionRound(benchmark::State& state) {
    const QString folder = qEnvironmentVariable("SORVEL_BENCH_MODEL");
    if (folder.isEmpty()) {
        state.SkipWithError("SORVEL_BENCH_MODEL is not set: name a Whisper model folder of real dimensions "
                            "(tools/whisper-fixture/README.md)");
        return;
    }
    const QTemporaryDir storage;
    const auto installed = transcriberOf(folder, storage);
    WhisperLocalTranscriber& transcriber = *installed;
    const auto loading = Clock::now();
    try {
        sorvel::test::runTask(transcriber.prepare(), std::chrono::minutes(10));
    } catch (const std::exception& error) {
        state.SkipWithError((std::string("the model did not load: ") + error.what()).c_str());
        return;
    }
    const double loadSeconds = secondsSince(loading);
    // The newest ten seconds of speech, as a window of the live transcriber holds them.
    const std::vector<float> speech = window();
    const WhisperRuntimeLease lease = transcriber.reserveLiveRuntime();
    double total = 0;
    std::optional<double> first;
    QString text;
    for (auto _ : state) {
        const auto start = Clock::now();
        text = sorvel::test::runTask(transcriber.transcribe(speech), std::chrono::minutes(5));
        const double seconds = secondsSince(start);
        total += seconds;
        if (!first) first = seconds;
        state.SetIterationTime(seconds);
    }
    transcriber.releaseLiveRuntime(lease);
    const double round = total / double(state.iterations());
    state.counters["window_s"] = double(speech.size()) / AudioProcessor::sampleRate;
    state.counters["round_s"] = round;
    // A voice that filled the cap has the next rounds decoded padded first.
    state.counters["first_round_s"] = first.value_or(0);
    state.counters["refresh_s"] = refreshSeconds;
    state.counters["share_of_refresh"] = round / refreshSeconds;
    state.counters["load_s"] = loadSeconds;
    state.counters["characters"] = double(text.size());
}

// The same window straight through the engine at a number of threads and a padding (frames of
// 10 ms after the window), for what the round adds to it, which count is fastest and what the
// padding costs.
void bareEngineWindow(benchmark::State& state) {
    const QString folder = qEnvironmentVariable("SORVEL_BENCH_MODEL");
    if (folder.isEmpty()) {
        state.SkipWithError("SORVEL_BENCH_MODEL is not set");
        return;
    }
    const auto recognizer =
        WhisperRecognizer::create(folder, language(), int(state.range(0)), int(state.range(1)));
    const std::vector<float> speech = window();
    for (auto _ : state)
        benchmark::DoNotOptimize(recognizer->decode(speech).tokens.size());
    state.counters["share_of_refresh"] =
        benchmark::Counter(refreshSeconds * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The round's own road on a recognizer of so many threads: the window chunked and recognised as
// a caption is, with whatever it decodes again, counted in encoder passes and decoder steps; with
// the temperature fallback or greedy alone, for what the fallback costs.
void chunkedWindow(benchmark::State& state) {
    const QString folder = qEnvironmentVariable("SORVEL_BENCH_MODEL");
    if (folder.isEmpty()) {
        state.SkipWithError("SORVEL_BENCH_MODEL is not set");
        return;
    }
    const auto recognizer = WhisperRecognizer::create(folder, language(), int(state.range(0)),
                                                      WhisperRecognizer::captionPadding);
    if (state.range(1) == 0) recognizer->setFallback({});
    const std::vector<float> speech = window();
    const std::size_t passesBefore = recognizer->encoderPasses();
    const std::size_t stepsBefore = recognizer->stepCalls();
    std::size_t rests = 0;
    std::size_t halved = 0;
    std::size_t cut = 0;
    std::size_t padded = 0;
    for (auto _ : state) {
        WhisperChunkRecognition recognition(*recognizer);
        for (const AudioChunk& chunk : WhisperBatchTranscription::chunk(speech))
            benchmark::DoNotOptimize(recognition.recognise(speech, chunk).size());
        rests += recognition.restsDecodedAgain();
        halved += recognition.halvedAfterSkips();
        cut += recognition.possiblyCut().size();
        padded += recognition.paddedToTheCap();
    }
    const double rounds = double(state.iterations());
    state.counters["rests_decoded_again"] = double(rests) / rounds;
    state.counters["halved_after_skips"] = double(halved) / rounds;
    state.counters["kept_at_token_cap"] = double(cut) / rounds;
    state.counters["padded_to_the_cap"] = double(padded) / rounds;
    state.counters["encoder_passes"] = double(recognizer->encoderPasses() - passesBefore) / rounds;
    state.counters["decoder_steps"] = double(recognizer->stepCalls() - stepsBefore) / rounds;
    state.counters["decoded_hotter"] = double(recognizer->fallbacks()) / rounds;
}

// What one caption round took: its time, and the recognizer's encoder passes and decoder steps.
struct Round {
    double seconds = 0;
    std::size_t passes = 0;
    std::size_t steps = 0;
};

QCoro::Task<QString> timedRound(std::function<QCoro::Task<QString>(std::vector<float>, std::stop_token)> transcribe,
                                std::vector<float> window, std::stop_token stop, const WhisperLocalTranscriber* transcriber,
                                std::shared_ptr<std::vector<Round>> rounds) {
    const auto recognizer = transcriber->recognizer();
    const std::size_t passes = recognizer->encoderPasses();
    const std::size_t steps = recognizer->stepCalls();
    const auto start = Clock::now();
    // Named, not a temporary inside the call: GCC 12 would destroy it twice.
    auto transcribing = transcribe(std::move(window), std::move(stop));
    QString text = co_await transcribing;
    rounds->push_back({secondsSince(start), recognizer->encoderPasses() - passes, recognizer->stepCalls() - steps});
    co_return text;
}

QCoro::Task<> lastDraft(sorvel::async::Stream<LiveTranscriptUpdate> updates, std::shared_ptr<QString> draft) {
    for (;;) {
        auto next = updates.next();
        std::optional<LiveTranscriptUpdate> update = co_await next;
        if (!update) co_return;
        *draft = update->draft;
    }
}

// A whole caption session: the recording (the test meeting, or SORVEL_BENCH_RECORDING from its
// start) said into the default microphone of a private sound server and captioned as the window
// runs it, the windows growing from the settled point, each round timed. A voice denser than the
// engine's cap costs a round twice the decodes, so a round alone does not show what a session
// takes.
void captionSession(benchmark::State& state) {
    const QString folder = qEnvironmentVariable("SORVEL_BENCH_MODEL");
    if (folder.isEmpty()) {
        state.SkipWithError("SORVEL_BENCH_MODEL is not set");
        return;
    }
    const QString recording = qEnvironmentVariable("SORVEL_BENCH_RECORDING");
    const QString speech = SpeechFiles::convert(
        QStringLiteral("captions-session-48k-%1.wav").arg(qHash(recording), 0, 16),
        {QStringLiteral("-i"), recording.isEmpty() ? SpeechFiles::meeting().path : recording, QStringLiteral("-ar"),
         QStringLiteral("48000"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
         QStringLiteral("pcm_s16le")});
    const double seconds = double(AudioDecoder::decode(speech).size()) / AudioProcessor::sampleRate;
    const QTemporaryDir storage;
    const auto installed = transcriberOf(folder, storage);
    WhisperLocalTranscriber& transcriber = *installed;
    sorvel::test::runTask(transcriber.prepare(), std::chrono::minutes(10));
    auto rounds = std::make_shared<std::vector<Round>>();
    auto draft = std::make_shared<QString>();
    QString shown;
    for (auto _ : state) {
        sorvel::test::PulseAudioFixture pulse;
        SampleTranscriber functions = SampleTranscriber::over(transcriber);
        functions.transcribe = [inner = functions.transcribe, &transcriber, rounds](std::vector<float> window,
                                                                                  std::stop_token stop) {
            return timedRound(inner, std::move(window), std::move(stop), &transcriber, rounds);
        };
        WhisperLiveTranscriber live(std::move(functions), std::make_unique<AudioProcessor>(AudioProcessor::microphone(
                                                              QStringLiteral("Sorvel live captions"))));
        auto updates = sorvel::test::runTask(live.start(), std::chrono::minutes(2));
        auto watching = lastDraft(std::move(updates), draft);
        const auto fed = Clock::now();
        pulse.feedFile(speech);
        sorvel::test::waitUntil([&] { return secondsSince(fed) > seconds + 3; }, std::chrono::seconds(int(seconds) + 60));
        shown = (live.settled() + QLatin1Char(' ') + *draft).simplified();
        live.cancel();
    }
    std::vector<double> sorted;
    double passes = 0;
    double steps = 0;
    for (const Round& round : *rounds) {
        sorted.push_back(round.seconds);
        passes += double(round.passes);
        steps += double(round.steps);
    }
    std::sort(sorted.begin(), sorted.end());
    const auto above = [&](double limit) {
        return double(std::count_if(sorted.begin(), sorted.end(), [&](double round) { return round > limit; }));
    };
    const double count = std::max<double>(1, double(sorted.size()));
    double total = 0;
    for (const double round : sorted) total += round;
    state.counters["rounds"] = double(sorted.size());
    state.counters["mean_round_s"] = total / count;
    state.counters["p90_round_s"] = sorted.empty() ? 0 : sorted[std::size_t(double(sorted.size() - 1) * 0.9)];
    state.counters["max_round_s"] = sorted.empty() ? 0 : sorted.back();
    state.counters["over_refresh"] = above(refreshSeconds);
    state.counters["over_2s"] = above(2.0);
    state.counters["encoder_passes"] = passes / count;
    state.counters["decoder_steps"] = steps / count;
    std::fprintf(stderr, "captions: \"%s\"\n", qPrintable(shown));
}

void captureCpu(benchmark::State& state) {
    const int seconds = qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS") > 0
                            ? qEnvironmentVariableIntValue("SORVEL_BENCH_SECONDS")
                            : 30;
    const QString speech = SpeechFiles::convert(
        QStringLiteral("captions-bench-48k.wav"),
        {QStringLiteral("-i"), SpeechFiles::meeting().path, QStringLiteral("-ar"), QStringLiteral("48000"),
         QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});
    for (auto _ : state) {
        sorvel::test::PulseAudioFixture pulse;
        // A capture device hands over about what a microphone asks for at a time.
        pulse.feedFile(speech, true, std::chrono::milliseconds(40));
        AudioProcessor processor(AudioProcessor::microphone(QStringLiteral("Sorvel live captions")));
        if (!sorvel::test::runTask(processor.requestRecordPermission())) {
            state.SkipWithError("the sound server refused the stream");
            return;
        }
        processor.startRecordingLive();
        QThread::sleep(1);
        const double feederBefore = pulse.feederCpuSeconds();
        const double before = cpuSeconds();
        const std::size_t samplesBefore = processor.sampleCount();
        QThread::sleep(unsigned(seconds));
        const double feeder = pulse.feederCpuSeconds() - feederBefore;
        const double used = cpuSeconds() - before - feeder;
        const std::size_t samples = processor.sampleCount() - samplesBefore;
        processor.stopRecording();
        state.counters["captured_s"] = double(samples) / AudioProcessor::sampleRate;
        state.counters["core_share_pct"] = 100.0 * used / seconds;
        state.counters["buffers_per_s"] = double(processor.relativeEnergies().size()) / (seconds + 1);
    }
}

} // namespace

BENCHMARK(captionRound)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(bareEngineWindow)
    ->ArgNames({"threads", "padding"})
    ->ArgsProduct({{1, 2, 3, 4, 5, 6, 7, 8}, {WhisperRecognizer::enginePadding}})
    ->ArgsProduct({{4, 8}, {WhisperRecognizer::captionPadding, 300}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(chunkedWindow)
    ->ArgNames({"threads", "fallback"})
    ->ArgsProduct({{6}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(captionSession)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
BENCHMARK(captureCpu)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);
