// Read-aloud on this computer, for a 600-character summary: how long from the read to the first
// sample queued for the sound server, and the generation's real-time factor (seconds of work per
// second of audio), both against the audio's length; beside them the shaping stages' own cost
// (the silence trimmer and the pitch aligner per second of audio). On the test voice of
// tests/fixtures/models/voice, and on a real Piper voice when $SORVEL_TEST_MODELS/voice holds one.
// The reading plays on a private sound server.
#include "SorvelSpeech/LocalSpeechSynthesizer.h"
#include "SorvelSpeech/PiperVoiceEngine.h"
#include "SorvelSpeech/SpeechAudioOutput.h"
#include "SorvelSpeech/SpeechPitchAligner.h"
#include "SorvelSpeech/SpeechSilenceTrimmer.h"
#include "SorvelSpeech/SpeechTextSplitter.h"
#include "SorvelSpeech/TTSMirror.h"
#include "support/PulseAudioFixture.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>

using namespace sorvel::speech;

namespace {

using Clock = std::chrono::steady_clock;

const QString repo = QStringLiteral("csukuangfj/vits-piper-ru_RU-ruslan-medium");

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A summary of about 600 characters, as the record screen reads one.
QString summary() {
    return QStringLiteral(
        "Команда обсудила итоги квартала и планы на следующий месяц. Продажи выросли на двенадцать "
        "процентов, но затраты на доставку тоже заметно увеличились. Решили пересмотреть договор с "
        "перевозчиком до конца месяца и подготовить сравнение трёх предложений. Анна отвечает за "
        "сравнение, Павел за переговоры. Выпуск новой версии приложения перенесли на неделю: нужно "
        "закончить проверку оплаты и исправить ошибки в отчётах. Маркетинг попросил заранее "
        "прислать список изменений, чтобы подготовить рассылку. Следующая встреча во вторник в "
        "десять утра, на ней посмотрим первые результаты.");
}

std::optional<QString> voiceFolder(const QString& which) {
    if (which == QLatin1String("fixture"))
        return QStringLiteral(SORVEL_SOURCE_DIR) + QStringLiteral("/tests/fixtures/models/voice");
    const QString models = qEnvironmentVariable("SORVEL_TEST_MODELS");
    if (models.isEmpty() || !QFileInfo::exists(models + QStringLiteral("/voice/model.onnx"))) return std::nullopt;
    return models + QStringLiteral("/voice");
}

void copyTree(const QString& from, const QString& to) {
    QDirIterator walk(from, QDir::Files, QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QString file = walk.next();
        const QString target = to + QLatin1Char('/') + QDir(from).relativeFilePath(file);
        QDir().mkpath(QFileInfo(target).path());
        QFile::copy(file, target);
    }
}

// The engine alone: each piece of the summary generated in turn, chunk by chunk.
void generation(benchmark::State& state, const QString& which) {
    const auto folder = voiceFolder(which);
    if (!folder) return state.SkipWithError("no real voice: set SORVEL_TEST_MODELS to a folder holding voice/");
    std::unique_ptr<PiperVoiceEngine> engine;
    try {
        engine = PiperVoiceEngine::load(TTSMirror::libraryConfig(*folder));
    } catch (const std::exception& error) {
        return state.SkipWithError((std::string("the voice did not load: ") + error.what()).c_str());
    }
    const QStringList pieces = SpeechTextSplitter::pieces(summary(), 150);
    double work = 0, audio = 0, firstChunk = 0;
    std::vector<float> all;
    for (auto _ : state) {
        all.clear();
        const auto start = Clock::now();
        std::optional<double> first;
        for (const QString& piece : pieces)
            engine->generate(piece, 0, [&](const float* samples, int count) {
                if (!first) first = secondsSince(start);
                all.insert(all.end(), samples, samples + count);
                return true;
            });
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        work += seconds;
        firstChunk += first.value_or(seconds);
        audio += double(all.size()) / engine->sampleRate();
    }
    const double runs = double(state.iterations());
    state.counters["audio_s"] = audio / runs;
    state.counters["first_chunk_s"] = firstChunk / runs;
    state.counters["rtf"] = work / audio;

    // The shaping stages over the same audio, fed in engine-sized chunks.
    const int rate = engine->sampleRate();
    const auto shaping = Clock::now();
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        SpeechSilenceTrimmer trimmer(rate, 0.6);
        SpeechPitchAligner aligner(rate, -400);
        for (size_t at = 0; at < all.size(); at += 8192) {
            const std::vector<float> chunk(all.begin() + long(at),
                                           all.begin() + long(std::min(all.size(), at + 8192)));
            benchmark::DoNotOptimize(aligner.push(trimmer.trim(chunk)));
        }
        benchmark::DoNotOptimize(aligner.push(trimmer.takeRemainder()));
        benchmark::DoNotOptimize(aligner.flush());
    }
    const double audioSeconds = double(all.size()) / rate;
    state.counters["shaping_ms_per_audio_s"] = secondsSince(shaping) * 1000.0 / rounds / audioSeconds;
}

// The whole synthesizer, as Speech drives it: from play() to the first sample queued, with the
// voice loaded and the sound server up; each reading is stopped once its first sample is queued.
void firstSample(benchmark::State& state, const QString& which) {
    const auto folder = voiceFolder(which);
    if (!folder) return state.SkipWithError("no real voice: set SORVEL_TEST_MODELS to a folder holding voice/");
    sorvel::test::PulseAudioFixture pulse;
    const QTemporaryDir base;
    copyTree(*folder, base.path() + QStringLiteral("/models/") + repo);
    SpeechRuntimeConfiguration configuration{QStringLiteral("aiden"), QStringLiteral("russian"), repo, base.path(),
                                             150, -400.0, 0.6};
    LocalSpeechSynthesizer synthesizer(configuration);
    try {
        sorvel::test::runTask(synthesizer.prepare(), std::chrono::minutes(5));
    } catch (const std::exception& error) {
        return state.SkipWithError((std::string("the voice did not load: ") + error.what()).c_str());
    }
    const QString text = summary();
    double total = 0;
    for (auto _ : state) {
        auto outcome = std::make_shared<sorvel::test::Outcome<SpeechPlaybackResult>>();
        const auto start = Clock::now();
        auto running = sorvel::test::capture(synthesizer.play(text), outcome);
        while (synthesizer.output().enqueued() == 0 && !outcome->done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            QThread::usleep(200);
        }
        const double seconds = secondsSince(start);
        state.SetIterationTime(seconds);
        total += seconds;
        sorvel::test::runTask(synthesizer.stop());
        while (!outcome->done) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    state.counters["first_sample_s"] = total / double(state.iterations());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    for (const QString& which : {QStringLiteral("fixture"), QStringLiteral("real")}) {
        benchmark::RegisterBenchmark(("ReadAloudGeneration/" + which).toStdString().c_str(),
                                     [which](benchmark::State& state) { generation(state, which); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
        benchmark::RegisterBenchmark(("ReadAloudFirstSample/" + which).toStdString().c_str(),
                                     [which](benchmark::State& state) { firstSample(state, which); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
