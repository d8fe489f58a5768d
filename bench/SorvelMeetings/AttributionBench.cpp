// The speaker step's own costs on an hour-long meeting: the energy envelopes of a session's two
// tracks as capture writes them (float CAF and fragmented AAC), and the transcript builder over an
// hour's transcript (9,000 words, 1,500 spans, four speakers).
#include "SorvelMeetings/MeetingDiarizationTranscriptBuilder.h"
#include "SorvelMeetings/MeetingOwnerSpeakerDetector.h"
#include "SorvelRecorder/AacFileEncoder.h"
#include "SorvelRecorder/CafFile.h"

#include <QDir>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <numbers>

using namespace sorvel::meetings;
using sorvel::recorder::AudioFormat;
using sorvel::recorder::PcmBuffer;

namespace {

constexpr double hour = 3600;
constexpr int rate = 48000;

// A small deterministic generator, so every run measures the same files.
struct Random {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    double next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return double(state >> 11) / double(1ull << 53);
    }
};

// Who speaks when: turns of 1 to 7 s, the user and the other side by turns, with pauses.
struct Turn {
    double start;
    double end;
    bool user;
};

std::vector<Turn> conversation() {
    Random random;
    std::vector<Turn> turns;
    bool user = true;
    for (double t = 0.3; t < hour;) {
        const double length = 1 + 6 * random.next();
        turns.push_back({t, std::min(t + length, hour), user});
        t += length + 0.2 + 0.8 * random.next();
        user = random.next() < 0.5 ? !user : user;
    }
    return turns;
}

// Voiced sound with a wandering pitch and breath noise inside the side's turns, a faint room
// noise everywhere.
void writeSide(const std::vector<Turn>& turns, bool user,
               const std::function<void(const PcmBuffer&)>& write) {
    Random random;
    PcmBuffer block(AudioFormat::standard(rate, 1), 4800);
    size_t turn = 0;
    double phase = 0;
    const auto total = int64_t(hour * rate);
    for (int64_t first = 0; first < total; first += 4800) {
        block.setFrameLength(std::min<int64_t>(4800, total - first));
        for (int64_t f = 0; f < block.frameLength(); ++f) {
            const double t = double(first + f) / rate;
            while (turn < turns.size() && turns[turn].end <= t)
                ++turn;
            double value = 0.001 * (random.next() - 0.5);
            if (turn < turns.size() && turns[turn].start <= t && turns[turn].user == user) {
                const double pitch = (user ? 120 : 190) * (1 + 0.1 * std::sin(2 * std::numbers::pi * 3 * t));
                phase += 2 * std::numbers::pi * pitch / rate;
                value += 0.2 * std::sin(phase) + 0.1 * std::sin(2 * phase) + 0.05 * std::sin(3 * phase) +
                         0.03 * (random.next() - 0.5);
            }
            block.plane(0)[f] = float(value);
        }
        write(block);
    }
}

struct SessionPair {
    QString microphone;
    QString system;
};

// Written once into the build tree and kept for later runs.
const SessionPair& hourPair() {
    static const SessionPair pair = [] {
        QDir().mkpath(QStringLiteral(SORVEL_BENCH_DATA_DIR));
        const SessionPair made{QStringLiteral(SORVEL_BENCH_DATA_DIR "/microphone.caf"),
                               QStringLiteral(SORVEL_BENCH_DATA_DIR "/system.m4a")};
        const auto turns = conversation();
        if (QFileInfo(made.microphone).size() < int64_t(hour * rate * 4)) {
            sorvel::recorder::CafFile file(made.microphone, AudioFormat::standard(rate, 1));
            writeSide(turns, true, [&](const PcmBuffer& block) { file.write(block); });
        }
        if (QFileInfo(made.system).size() < 50'000'000) {
            sorvel::recorder::AacFileEncoder encoder(made.system, true);
            writeSide(turns, false, [&](const PcmBuffer& block) { encoder.write(block); });
            encoder.finish();
        }
        return made;
    }();
    return pair;
}

void envelopesOfAnHourPair(benchmark::State& state) {
    const SessionPair& pair = hourPair();
    for (auto _ : state) {
        const auto microphone = MeetingOwnerSpeakerDetector::envelope(pair.microphone);
        const auto system = MeetingOwnerSpeakerDetector::envelope(pair.system);
        if (!microphone || !system || microphone->size() < 179'000 || system->size() < 179'000)
            state.SkipWithError("an envelope is missing or short");
        benchmark::DoNotOptimize(microphone->data());
        benchmark::DoNotOptimize(system->data());
    }
    // Recording seconds (of the pair) per second of computing.
    state.counters["times_real_time"] =
        benchmark::Counter(hour * double(state.iterations()), benchmark::Counter::kIsRate);
}

void envelopeOfOneTrack(benchmark::State& state) {
    const QString path = state.range(0) == 0 ? hourPair().microphone : hourPair().system;
    for (auto _ : state) {
        const auto envelope = MeetingOwnerSpeakerDetector::envelope(path);
        benchmark::DoNotOptimize(envelope->data());
    }
    state.SetLabel(state.range(0) == 0 ? "microphone.caf" : "system.m4a");
    state.counters["times_real_time"] =
        benchmark::Counter(hour * double(state.iterations()), benchmark::Counter::kIsRate);
}

// An hour's transcript: segments of about ten words of 0.4 s, the separation's 1,500 spans of four
// speakers with gaps between them, so every mapping step has work.
struct HourTranscript {
    MeetingTranscriptImportDTO transcript;
    std::vector<MeetingDiarizationSegment> spans;
};

HourTranscript hourTranscript() {
    Random random;
    HourTranscript made;
    const QStringList vocabulary = {"итак",     "проект", "сроки",  "неделю", "давайте",
                                    "согласен", "бюджет", "задача", "вопрос", "релиз",
                                    "клиент",   "завтра", "отчёт",  "да",     "нет"};
    const double wordLength = hour / 9000;
    for (int word = 0; word < 9000;) {
        const int count = std::min(6 + int(random.next() * 9), 9000 - word);
        std::vector<MeetingTranscriptWordImportDTO> words;
        QString text;
        for (int i = 0; i < count; ++i, ++word) {
            const QString spoken = QLatin1Char(' ') + vocabulary[int(random.next() * vocabulary.size())];
            words.push_back({spoken, word * wordLength, word * wordLength + wordLength * 0.9});
            text += spoken;
        }
        made.transcript.segments.emplace_back(words.front().start, words.back().end, text.trimmed(),
                                              std::nullopt, std::move(words));
        made.transcript.text += text;
    }
    const double spanLength = hour / 1500;
    const char* speakers[] = {"speaker_0", "speaker_1", "speaker_2", "speaker_3"};
    for (int i = 0; i < 1500; ++i) {
        const double start = i * spanLength + 0.3 * random.next();
        made.spans.emplace_back(speakers[int(random.next() * 4)], start,
                                start + spanLength * (0.7 + 0.3 * random.next()));
    }
    return made;
}

void buildAnHourTranscript(benchmark::State& state) {
    const HourTranscript input = hourTranscript();
    const auto began = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto result = MeetingDiarizationTranscriptBuilder::build(input.transcript, input.spans,
                                                                       QStringLiteral("speaker_0"));
        benchmark::DoNotOptimize(result.transcript.data());
        state.counters["turns"] = result.stats.turns;
        state.counters["by_context"] = result.stats.byContext;
        state.counters["by_nearest"] = result.stats.byNearestSegment;
    }
    // The share of the recording's length one build takes, in per cent.
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - began;
    state.counters["percent_of_recording"] = elapsed.count() / double(state.iterations()) / hour * 100;
}

} // namespace

BENCHMARK(envelopesOfAnHourPair)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(envelopeOfOneTrack)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();
BENCHMARK(buildAnHourTranscript)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
