// How well the processing road writes a meeting that real voices spoke, on the hub's Whisper
// models (scripts/real-models bench fetches them): the stored record's words against what was said
// and against the same model decoding each turn alone, on the recording's road (its tracks, as the
// recorder leaves them, from the stop to the record) and the import's; words lost or doubled near
// the windows' edges, the speakers' share, each turn's first word against its start, words in the
// silence, the music and the noise; and the tokens a 30-second window takes, the real model's
// against the random test fixture's. Beside it a long talk of one voice (SORVEL_BENCH_TALK_SECONDS,
// 600 by default) through the file transcription the worker runs: its encoder passes against its
// windows and the words lost or doubled around the cuts between windows.
#include "RealMeetingProcessing.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/VoiceActivityChunker.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"
#include "support/BuildTree.h"
#include "support/TestHome.h"

#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cmath>
#include <iostream>

namespace {

using namespace sorvel;
using test::MeetingScore;
using test::RealMeeting;
using test::RealMeetingProcessing;

constexpr double rate = whisper::WhisperRecognizer::sampleRate;
// Within this of a window's edge a word counts as at the edge.
constexpr double nearEdge = 2.0;

// The windows the worker decodes the meeting in: its speech packed, cut close to the window at
// pauses; their edges on the recording's clock.
struct Windows {
    std::vector<std::vector<float>> pieces;
    std::vector<double> edges;
};

Windows windowsOf(const QString& file) {
    const std::vector<float> samples = whisper::AudioDecoder::decode(file);
    const whisper::PackedSpeech packing = whisper::PackedSpeech::of(samples);
    const std::vector<float> packed = packing.samples(samples);
    Windows windows;
    for (const whisper::AudioChunk& chunk : whisper::WhisperBatchTranscription::chunk(packed)) {
        windows.pieces.emplace_back(packed.begin() + std::ptrdiff_t(chunk.seekOffset),
                                    packed.begin() + std::ptrdiff_t(chunk.seekOffset + chunk.length));
        if (chunk.seekOffset > 0)
            windows.edges.push_back(packing.toRecording(double(chunk.seekOffset) / rate, whisper::PackedSpeech::Edge::start));
    }
    return windows;
}

// What a model writes in the windows: tokens per 30 s, timestamps counted as Whisper writes them
// (one opening and one closing a segment), and text tokens per segment.
struct Tokens {
    double per30s = 0;
    double perSegment = 0;
};

Tokens tokensOf(const QString& model, const Windows& windows) {
    const auto recognizer = whisper::WhisperRecognizer::create(model, "en");
    double tokens = 0;
    double segments = 0;
    double seconds = 0;
    for (const std::vector<float>& piece : windows.pieces) {
        const whisper::RecognizerOutput output = recognizer->decode(piece);
        tokens += double(output.tokens.size() + 2 * output.segments.size());
        segments += double(output.segments.size());
        seconds += double(piece.size()) / rate;
    }
    return {seconds > 0 ? 30 * tokens / seconds : 0, segments > 0 ? (tokens - 2 * segments) / segments : 0};
}

// A reference word's time: its share of its turn, by position.
std::vector<double> referenceTimes(const RealMeeting& meeting) {
    std::vector<double> times;
    for (const RealMeeting::Turn& turn : meeting.turns) {
        const QStringList words = test::normalisedWords(turn.text);
        for (qsizetype i = 0; i < words.size(); ++i)
            times.push_back(turn.start + (double(i) + 0.5) / double(words.size()) * (turn.end - turn.start));
    }
    return times;
}

bool atAnEdge(double time, const std::vector<double>& edges) {
    return std::any_of(edges.begin(), edges.end(), [&](double edge) { return std::abs(time - edge) <= nearEdge; });
}

struct EdgeWords {
    int lost = 0;
    int doubled = 0;
};

// Near an edge: words the model wrote alone and the record lost, and words the record holds twice
// in a row where the reference says them once.
EdgeWords edgeWords(const RealMeeting& meeting, const QStringList& record, const QStringList& alone,
                    const std::vector<double>& edges) {
    QStringList reference;
    for (const RealMeeting::Turn& turn : meeting.turns) reference += test::normalisedWords(turn.text);
    const std::vector<double> times = referenceTimes(meeting);
    const test::Alignment inRecord = test::align(reference, record);
    const test::Alignment inAlone = test::align(reference, alone);
    EdgeWords found;
    for (qsizetype r = 0; r < reference.size(); ++r)
        if (inRecord.matched[std::size_t(r)] < 0 && inAlone.matched[std::size_t(r)] >= 0 && atAnEdge(times[std::size_t(r)], edges))
            ++found.lost;
    // A record word repeating the one before it, where that one matched a reference word not
    // repeated there.
    for (qsizetype r = 0; r < reference.size(); ++r) {
        const int at = inRecord.matched[std::size_t(r)];
        if (at < 0 || at + 1 >= record.size() || record[at + 1] != record[at]) continue;
        const bool saidTwice = r + 1 < reference.size() && reference[r + 1] == reference[r];
        if (!saidTwice && atAnEdge(times[std::size_t(r)], edges)) ++found.doubled;
    }
    return found;
}

QStringList recordWords(const RealMeetingProcessing::Outcome& outcome) {
    QStringList words;
    for (const proto::Turn& turn : outcome.turns) words += test::normalisedWords(turn.text);
    return words;
}

void report(benchmark::State& state, const std::string& road, const RealMeetingProcessing::Outcome& outcome,
            double own, const QStringList& alone, const std::vector<double>& edges, double seconds) {
    const RealMeeting& meeting = RealMeeting::get();
    const MeetingScore score = RealMeetingProcessing::score(outcome);
    const EdgeWords edge = edgeWords(meeting, recordWords(outcome), alone, edges);
    double worstDelay = 0;
    double meanDelay = 0;
    int delays = 0;
    for (const std::optional<double>& delay : score.firstWordDelays)
        if (delay) {
            worstDelay = std::max(worstDelay, std::abs(*delay));
            meanDelay += std::abs(*delay);
            ++delays;
        }
    int quiet = 0;
    for (const auto& [kind, words] : score.wordsInQuiet) quiet += int(words.size());
    state.counters[road + "_wer"] = score.wordError;
    state.counters[road + "_cer"] = score.characterError;
    state.counters[road + "_wer_vs_own"] = own > 0 ? score.wordError / own : 0;
    state.counters[road + "_edge_lost"] = edge.lost;
    state.counters[road + "_edge_doubled"] = edge.doubled;
    state.counters[road + "_right_speaker"] = score.rightSpeakerShare;
    state.counters[road + "_first_word_worst_s"] = worstDelay;
    state.counters[road + "_first_word_mean_s"] = delays ? meanDelay / delays : 0;
    state.counters[road + "_words_in_quiet"] = quiet;
    state.counters[road + "_filter_dropped"] = double(score.droppedReferenceWords.size());
    state.counters[road + "_seconds"] = seconds;
    std::cout << road << ":";
    for (const auto& [kind, words] : score.wordsInQuiet) std::cout << " in the " << kind.toStdString() << ": " << words.join(' ').toStdString() << ";";
    for (const proto::Turn& turn : outcome.turns)
        std::cout << "\n  " << turn.time.toStdString() << " " << turn.voice.name.toStdString() << ": " << turn.text.toStdString();
    std::cout << "\n";
}

void meetingAccuracy(benchmark::State& state, const QString& name) {
    for (auto _ : state) {
        const QString model = test::realModel(name);
        const RealMeeting& meeting = RealMeeting::get();
        const QStringList alone = RealMeetingProcessing::alone(model);
        const double own = test::wordErrorRate(meeting.words(), alone.join(QLatin1Char(' ')));
        const QStringList aloneWords = test::normalisedWords(alone.join(QLatin1Char(' ')));
        const Windows windows = windowsOf(meeting.mixed);

        test::TestHome home;
        RealMeetingProcessing processing(model);
        QElapsedTimer timer;
        timer.start();
        const RealMeetingProcessing::Outcome recorded = processing.recorded();
        const double recordedSeconds = double(timer.restart()) / 1000;
        const RealMeetingProcessing::Outcome imported = processing.imported();
        const double importedSeconds = double(timer.elapsed()) / 1000;

        state.counters["own_wer"] = own;
        state.counters["own_cer"] = test::characterErrorRate(meeting.words(), alone.join(QLatin1Char(' ')));
        state.counters["windows"] = double(windows.pieces.size());
        const Tokens real = tokensOf(model, windows);
        state.counters["tokens_per_30s"] = real.per30s;
        state.counters["text_tokens_per_segment"] = real.perSegment;
        state.counters["fixture_tokens_per_30s"] =
            tokensOf(test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper"), windows).per30s;
        report(state, "recorded", recorded, own, aloneWords, windows.edges, recordedSeconds);
        report(state, "imported", imported, own, aloneWords, windows.edges, importedSeconds);
    }
}

void talkSeams(benchmark::State& state, const QString& name) {
    for (auto _ : state) {
        const QString model = test::realModel(name);
        const int seconds = qEnvironmentVariableIsSet("SORVEL_BENCH_TALK_SECONDS") ? qEnvironmentVariableIntValue("SORVEL_BENCH_TALK_SECONDS") : 600;
        const test::OneVoiceTalk& talk = test::OneVoiceTalk::get(seconds);
        const Windows windows = windowsOf(talk.path);
        test::WordsAroundCuts::Timed said;
        for (const test::OneVoiceTalk::Line& line : talk.lines) {
            const QStringList words = test::normalisedWords(line.text);
            for (qsizetype i = 0; i < words.size(); ++i)
                said.add(words[i], line.start + (double(i) + 0.5) / double(words.size()) * (line.end - line.start));
        }
        const int threads = std::max(1, qEnvironmentVariableIntValue("SORVEL_BENCH_THREADS"));
        const auto alone = whisper::WhisperRecognizer::create(model, "en", threads);
        QStringList aloneWords;
        std::size_t withSpeech = 0;
        for (const std::vector<float>& piece : windows.pieces) {
            if (!whisper::VoiceActivityChunker().holdsSpeech(piece)) continue;
            ++withSpeech;
            aloneWords += test::normalisedWords(alone->decode(piece).text);
        }
        const auto recognizer = whisper::WhisperRecognizer::create(model, "en", threads);
        const whisper::LocalWhisperTokenizer tokenizer(whisper::WhisperTokenizerFile::load(model));
        QElapsedTimer timer;
        timer.start();
        const whisper::TranscriptionResult result =
            whisper::WhisperBatchTranscription::run(talk.path, *recognizer, &tokenizer, whisper::WhisperDecodingOptions{}, {}, {});
        const double elapsed = double(timer.elapsed()) / 1000;
        test::WordsAroundCuts::Timed record;
        for (const whisper::TranscriptionSegment& segment : result.segments)
            for (const whisper::TranscriptionWord& word : segment.words) record.add(word.text, (word.startTime + word.endTime) / 2);
        const test::WordsAroundCuts around = test::WordsAroundCuts::of(said, aloneWords, record, windows.edges, nearEdge);
        state.counters["windows"] = double(withSpeech);
        state.counters["encoder_passes"] = double(recognizer->encoderPasses());
        state.counters["passes_per_window"] = double(recognizer->encoderPasses()) / double(std::max<std::size_t>(withSpeech, 1));
        state.counters["words_said"] = double(said.words.size());
        state.counters["record_errors"] = around.recordErrors;
        state.counters["windows_alone_errors"] = around.aloneErrors;
        state.counters["cut_lost"] = double(around.lost.size());
        state.counters["cut_doubled"] = double(around.doubled.size());
        state.counters["seconds"] = elapsed;
        std::cout << name.toStdString() << ": lost around cuts: " << around.lost.join(", ").toStdString()
                  << "; doubled: " << around.doubled.join(", ").toStdString() << "\n";
    }
}

// tiny and base, fp32 and int8; small when SORVEL_BENCH_WHISPER_SMALL=1 (and fetched).
const bool registered = [] {
    QStringList names{QStringLiteral("whisper-tiny"), QStringLiteral("whisper-tiny-int8"), QStringLiteral("whisper-base"),
                      QStringLiteral("whisper-base-int8")};
    if (qEnvironmentVariable("SORVEL_BENCH_WHISPER_SMALL") == QStringLiteral("1"))
        names += {QStringLiteral("whisper-small"), QStringLiteral("whisper-small-int8")};
    for (const QString& name : names)
        benchmark::RegisterBenchmark(("MeetingAccuracy/" + name).toStdString().c_str(),
                                     [name](benchmark::State& state) { meetingAccuracy(state, name); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    for (const QString& name : names)
        benchmark::RegisterBenchmark(("TalkSeams/" + name).toStdString().c_str(),
                                     [name](benchmark::State& state) { talkSeams(state, name); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    return true;
}();

} // namespace
