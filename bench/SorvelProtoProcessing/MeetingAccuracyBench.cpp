// How well the processing road writes what real voices said, over a corpus of situations
// (tests/SorvelSpeech/SpokenCorpus.h) on the hub's Whisper models (scripts/real-models bench
// fetches them): per situation and road (a recorded call's two tracks as the recorder leaves them,
// or an imported file, each to the stored record), the record's word error beside the same model
// decoding each line alone (as the voice said it, and cut from the mix with what plays under it)
// and beside faster-whisper on the same weights (long-form, its VAD on and off:
// bench/faster-whisper/run.py); words lost or doubled near the worker's window cuts, the right
// speaker's share of the words' time and the words under the other side's speaker wherever they
// were timed, words written where nobody speaks, and loops. One
// table per model is printed at the end; the meeting also gets the tokens a 30-second window takes.
// Beside them a long talk of one voice (SORVEL_BENCH_TALK_SECONDS, 600 by default) through the file
// transcription the worker runs: its encoder passes against its windows and the words lost or
// doubled around the cuts between windows.
//
//   SORVEL_BENCH_MODELS       models, comma-separated (default whisper-tiny-int8,whisper-small-int8;
//                             whisper-large-v3-turbo-int8 is slow)
//   SORVEL_BENCH_SITUATIONS   situations, comma-separated, or "all" for every one with the 10-minute
//                             talk and the 10-minute meeting (default: every one but those two)
//   SORVEL_BENCH_PEER=0       leaves faster-whisper out
//   SORVEL_BENCH_PEER_BEAM=N  faster-whisper's beam (default its own 5; 1 is greedy, as ours)
//   SORVEL_BENCH_PEER_PREVIOUS=0  faster-whisper decodes each window without the text before it as
//                             its prompt, as ours (default: with it, as its own default)
//   SORVEL_BENCH_JOURNAL=1    prints each road's journal and the worker's words with their times
//
// The lines alone and faster-whisper get the worker's Whisper threads (the cores allowed less the
// diarizer's one: pin the run with taskset). faster-whisper decodes with its defaults (beam 5, and
// sampling when a window fails its checks, so two runs may differ in a word). A line alone has no
// context: on short lines it is no upper bound, and the record can beat it.
#include "FasterWhisperPeer.h"
#include "RealMeetingProcessing.h"
#include "SorvelProto/Detail/TranscriptRules.h"
#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/VoiceActivityChunker.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperJournal.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"
#include "SpokenCorpus.h"
#include "support/BuildTree.h"
#include "support/TestHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <sched.h>

namespace {

using namespace sorvel;
using test::MeetingScore;
using test::RealMeeting;
using test::RealMeetingProcessing;
using test::Situation;

constexpr double rate = whisper::WhisperRecognizer::sampleRate;
// Within this of a window's edge a word counts as at the edge.
constexpr double nearEdge = 2.0;
constexpr double none = std::numeric_limits<double>::quiet_NaN();

// The worker's Whisper threads: the cores this process may use less the diarizer's one.
int whisperThreads() {
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof(cores), &cores) != 0) return 1;
    return std::max(1, CPU_COUNT(&cores) - 1);
}

// The windows the worker decodes the recording in: its speech laid out as the worker lays it, cut
// close to the window at pauses; their edges on the recording's clock.
struct Windows {
    std::vector<std::vector<float>> pieces;
    std::vector<double> edges;
};

Windows windowsOf(const QString& file) {
    const std::vector<float> samples = whisper::AudioDecoder::decode(file);
    const whisper::PackedSpeech packing = whisper::WhisperBatchTranscription::packingOf(samples);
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

QStringList referenceWords(const RealMeeting& meeting) {
    QStringList words;
    for (const RealMeeting::Turn& turn : meeting.turns) words += test::normalisedWords(turn.text);
    return words;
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
    const QStringList reference = referenceWords(meeting);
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

// How often the n words from at follow one another from there.
int repeatsAt(const QStringList& words, qsizetype at, qsizetype n) {
    int repeats = 1;
    while (at + (repeats + 1) * n <= words.size()) {
        bool same = true;
        for (qsizetype i = 0; i < n && same; ++i) same = words[at + repeats * n + i] == words[at + i];
        if (!same) break;
        ++repeats;
    }
    return repeats;
}

// Loops: runs where a word or a phrase follows itself (a word or two three times or more, four words
// or more twice or more) where the reference, about there, holds no phrase of that length said as
// often in a row. Judged by place and length, not by spelling: "1, 2, 3" and "one, two, three"
// are the same run. Gives each run.
QStringList loopsOf(const QStringList& words, const QStringList& reference) {
    // For each word written, the reference word at or after the last one matched before it.
    const test::Alignment alignment = test::align(reference, words);
    std::vector<qsizetype> place(std::size_t(words.size()), 0);
    for (qsizetype r = 0; r < reference.size(); ++r)
        if (const int at = alignment.matched[std::size_t(r)]; at >= 0)
            for (qsizetype w = at; w < words.size(); ++w) place[std::size_t(w)] = r;
    QStringList loops;
    for (qsizetype at = 0; at < words.size();) {
        qsizetype skip = 1;
        for (qsizetype n = 1; n <= 10 && at + 2 * n <= words.size(); ++n) {
            const int repeats = repeatsAt(words, at, n);
            if (repeats < (n < 4 ? 3 : 2)) continue;
            int said = 0;
            const qsizetype near = place[std::size_t(at)];
            for (qsizetype r = std::max<qsizetype>(0, near - 2 * n); r <= near + 2 * n && r + n <= reference.size(); ++r)
                said = std::max(said, repeatsAt(reference, r, n));
            if (repeats <= said) continue;
            loops.append(QStringLiteral("%1 ×%2").arg(words.mid(at, n).join(QLatin1Char(' '))).arg(repeats));
            skip = n * repeats;
            break;
        }
        at += skip;
    }
    return loops;
}

// faster-whisper's text of a file, with its VAD on and off, and its segments' times.
struct PeerText {
    struct Segment {
        double start = 0;
        double end = 0;
        QString text;
    };
    std::map<bool, std::vector<Segment>> byVad;
    QString failure;
    // A run that wrote nothing (music, a fan, keys) has no segments.
    [[nodiscard]] std::vector<Segment> segments(bool vad) const {
        const auto found = byVad.find(vad);
        return found == byVad.end() ? std::vector<Segment>{} : found->second;
    }
    [[nodiscard]] QString text(bool vad) const {
        QStringList texts;
        for (const Segment& segment : segments(vad)) texts.append(segment.text);
        return texts.join(QLatin1Char(' '));
    }
};

bool peerWanted() {
    return qEnvironmentVariable("SORVEL_BENCH_PEER") != QStringLiteral("0");
}

PeerText peerOf(const QString& modelName, const Situation& situation, int threads) {
    PeerText peer;
    if (!peerWanted()) return peer;
    // Our decode is greedy: SORVEL_BENCH_PEER_BEAM=1 shows the peer's search on the same footing.
    bool given = false;
    const int beam = qEnvironmentVariableIntValue("SORVEL_BENCH_PEER_BEAM", &given);
    const bench::FasterWhisperPeer answer =
        bench::fasterWhisper(modelName, situation.meeting.mixed, situation.language, threads, bench::PeerVad::both,
                             situation.name, given && beam > 0 ? beam : 5,
                             qEnvironmentVariable("SORVEL_BENCH_PEER_PREVIOUS") != QStringLiteral("0"));
    peer.failure = answer.failure;
    for (const bench::FasterWhisperRun& run : answer.runs)
        for (const bench::FasterWhisperRun::Segment& segment : run.segments)
            peer.byVad[run.vad].push_back({segment.start, segment.end, segment.text});
    return peer;
}

// Words of the peer's segments whose middle falls where nobody speaks.
int peerQuietWords(const RealMeeting& meeting, const std::vector<PeerText::Segment>& segments) {
    int words = 0;
    for (const PeerText::Segment& segment : segments) {
        const double middle = (segment.start + segment.end) / 2;
        const bool inTurn = std::any_of(meeting.turns.begin(), meeting.turns.end(), [&](const RealMeeting::Turn& turn) {
            return middle >= turn.start - 0.5 && middle <= turn.end + 0.5;
        });
        if (meeting.turns.empty() || !inTurn) words += int(test::normalisedWords(segment.text).size());
    }
    return words;
}

// The encoder passes beyond one a window, where the journal tells them: a decode in this process
// writes them there, while the worker's journal lines stay in the worker (its standard error is
// not read), so there nothing is known of them, not none.
QString decodedAgain(const QStringList& journal, const Windows& windows) {
    static const QRegularExpression again(QStringLiteral("ещё раз в (\\d+) из (\\d+) окон"));
    for (const QString& line : journal)
        if (const QRegularExpressionMatch found = again.match(line); found.hasMatch())
            return QStringLiteral("rests again: %1 of %2 windows").arg(found.captured(1), found.captured(2));
    return QStringLiteral("rests again: not journalled by the worker (~%1 windows)").arg(windows.pieces.size());
}

// One row of a model's table.
struct Row {
    QString situation;
    QString road;
    int referenceWords = 0;
    int written = 0;
    double wer = none;
    double alone = none;
    double aloneInMix = none;
    double peerVad = none;
    double peerNoVad = none;
    int edgeLost = 0;
    int edgeDoubled = 0;
    double rightSpeaker = none;
    int quiet = 0;
    int peerQuietVad = 0;
    int peerQuietNoVad = 0;
    int loops = 0;
    int peerLoops = 0;
    double seconds = 0;
    QString note;
};

// Never destroyed: the tables are printed when the process exits.
std::map<QString, std::vector<Row>>& tables() {
    static auto* rows = new std::map<QString, std::vector<Row>>;
    return *rows;
}

QString figure(double value, int decimals = 3) {
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', decimals);
}

void printTables() {
    for (const auto& [model, rows] : tables()) {
        std::printf("\n%s: the stored record against the model alone and faster-whisper (fw), per situation and road\n",
                    model.toUtf8().constData());
        std::printf("%-22s %-8s %5s %5s %7s %7s %6s %7s %7s %7s %5s %5s %6s %9s %9s %9s %7s\n", "situation", "road", "words",
                    "wrote", "record", "alone", "×alone", "in mix", "fw vad", "fw -vad", "lost", "dbl", "spkr", "quiet",
                    "fw quiet", "loops", "s");
        for (const Row& row : rows) {
            const double ratio = row.alone > 0 ? row.wer / row.alone : none;
            std::printf("%-22s %-8s %5d %5d %7s %7s %6s %7s %7s %7s %5d %5d %6s %9d %4d/%-4d %4d/%-4d %7.1f%s%s\n",
                        row.situation.toUtf8().constData(), row.road.toUtf8().constData(), row.referenceWords, row.written,
                        figure(row.wer).toUtf8().constData(), figure(row.alone).toUtf8().constData(),
                        figure(ratio, 2).toUtf8().constData(), figure(row.aloneInMix).toUtf8().constData(),
                        figure(row.peerVad).toUtf8().constData(),
                        figure(row.peerNoVad).toUtf8().constData(), row.edgeLost, row.edgeDoubled,
                        figure(row.rightSpeaker, 2).toUtf8().constData(), row.quiet, row.peerQuietVad, row.peerQuietNoVad,
                        row.loops, row.peerLoops, row.seconds, row.note.isEmpty() ? "" : "  ", row.note.toUtf8().constData());
        }
        std::printf("words: the reference's; wrote: the record's; record, alone, fw: word error; ×alone: record / alone;\n"
                    "in mix: each line cut from the mix (%.1f s either side) and decoded alone;\n"
                    "lost, dbl: words lost or doubled within %.0f s of a window cut; spkr: right speaker's share of the\n"
                    "words' time; quiet: words written where nobody speaks (fw: VAD on/off); loops: ours and fw's (VAD on)\n",
                    RealMeetingProcessing::lineMargin, nearEdge);
    }
    std::fflush(stdout);
}

QStringList recordWords(const RealMeetingProcessing::Outcome& outcome) {
    QStringList words;
    for (const proto::Turn& turn : outcome.turns) words += test::normalisedWords(turn.text);
    return words;
}

Row judged(benchmark::State& state, const Situation& situation, const QString& road,
           const std::optional<RealMeetingProcessing::Outcome>& outcome, const QStringList& alone, const Windows& windows) {
    const RealMeeting& meeting = situation.meeting;
    Row row;
    row.situation = situation.name;
    row.road = road;
    row.referenceWords = int(referenceWords(meeting).size());
    if (!outcome) {
        row.note = QStringLiteral("no record");
        row.wer = row.referenceWords ? 1 : 0;
        return row;
    }
    const MeetingScore score = RealMeetingProcessing::score(*outcome, meeting);
    const QStringList words = recordWords(*outcome);
    const EdgeWords edge = edgeWords(meeting, words, alone, windows.edges);
    row.written = int(words.size());
    row.wer = row.referenceWords ? score.wordError : none;
    row.edgeLost = edge.lost;
    row.edgeDoubled = edge.doubled;
    if (situation.voices) row.rightSpeaker = score.rightSpeakerShare;
    for (const auto& [kind, quiet] : score.wordsInQuiet) row.quiet += int(quiet.size());
    if (meeting.turns.empty()) row.quiet = row.written;
    const QStringList loops = loopsOf(words, referenceWords(meeting));
    row.loops = int(loops.size());
    row.seconds = outcome->seconds;

    const std::string prefix = road.toStdString() + "_";
    state.counters[prefix + "wer"] = row.wer;
    state.counters[prefix + "cer"] = score.characterError;
    state.counters[prefix + "edge_lost"] = edge.lost;
    state.counters[prefix + "edge_doubled"] = edge.doubled;
    state.counters[prefix + "right_speaker"] = score.rightSpeakerShare;
    state.counters[prefix + "words_in_quiet"] = row.quiet;
    state.counters[prefix + "loops"] = row.loops;
    state.counters[prefix + "filter_dropped"] = double(score.droppedReferenceWords.size());
    double worstDelay = 0;
    for (const std::optional<double>& delay : score.firstWordDelays)
        if (delay) worstDelay = std::max(worstDelay, std::abs(*delay));
    state.counters[prefix + "first_word_worst_s"] = worstDelay;
    // Lines with most of their written words on their side: all of them, and those said over
    // another line.
    const auto overlapped = [&](std::size_t t) {
        const RealMeeting::Turn& turn = meeting.turns[t];
        return std::any_of(meeting.turns.begin(), meeting.turns.end(), [&](const RealMeeting::Turn& other) {
            return &other != &turn && other.start < turn.end && turn.start < other.end;
        });
    };
    QStringList otherSide;
    std::array<std::pair<int, int>, 2> onSide{}; // all lines, overlapped lines
    for (std::size_t t = 0; t < score.turnsOnTheirSide.size(); ++t) {
        const std::optional<bool>& kept = score.turnsOnTheirSide[t];
        if (!kept) continue;
        for (const int kind : {0, 1}) {
            if (kind == 1 && !overlapped(t)) continue;
            onSide[std::size_t(kind)].first += *kept ? 1 : 0;
            ++onSide[std::size_t(kind)].second;
        }
        if (!*kept) otherSide.append(meeting.turns[t].text);
    }
    if (situation.voices) {
        state.counters[prefix + "lines_on_side"] = onSide[0].second ? double(onSide[0].first) / onSide[0].second : none;
        state.counters[prefix + "overlapped_lines_on_side"] =
            onSide[1].second ? double(onSide[1].first) / onSide[1].second : none;
        state.counters[prefix + "words_off_side"] = double(score.wordsOffTheirSide.size());
    }

    std::cout << situation.name.toStdString() << ", " << road.toStdString() << ":";
    for (const auto& [kind, quiet] : score.wordsInQuiet)
        std::cout << " in the " << kind.toStdString() << ": " << quiet.join(' ').toStdString() << ";";
    for (const QString& loop : loops) std::cout << " loop: " << loop.toStdString() << ";";
    if (situation.voices)
        for (const QString& line : otherSide) std::cout << " on the other side: «" << line.toStdString() << "»;";
    if (situation.voices && !score.wordsOffTheirSide.isEmpty())
        std::cout << " words under the other side: " << score.wordsOffTheirSide.join(' ').toStdString() << ";";
    if (!score.droppedReferenceWords.isEmpty())
        std::cout << " in the worker's result, not in the record: " << score.droppedReferenceWords.join(' ').toStdString() << ";";
    for (const whisper::WhisperDroppedSegment& dropped : outcome->dropped)
        if (!dropped.text.isEmpty())
            std::cout << " dropped as «" << proto::TranscriptRules::reasonLabel(dropped.reason).toStdString() << "» at " << dropped.start << "–" << dropped.end
                      << " s: " << dropped.text.trimmed().toStdString() << ";";
    for (const proto::Turn& turn : outcome->turns)
        std::cout << "\n  " << turn.time.toStdString() << " " << turn.voice.name.toStdString() << ": " << turn.text.toStdString();
    std::cout << "\n";
    return row;
}

// A road's journal lines, then the worker's segments with each word's time: where the record's
// words came from, for finding why one went missing.
void printJournal(const QStringList& journal, const std::optional<RealMeetingProcessing::Outcome>& outcome) {
    for (const QString& line : journal) std::cout << "  | " << line.toStdString() << "\n";
    if (!outcome) return;
    for (const whisper::TranscriptionSegment& segment : outcome->result.segments) {
        std::cout << "  # " << segment.startTime << "-" << segment.endTime << " "
                  << segment.track.value_or(QStringLiteral("mix")).toStdString();
        if (segment.averageLogProbability) std::cout << " logp " << *segment.averageLogProbability;
        std::cout << ":";
        for (const whisper::TranscriptionWord& word : segment.words)
            std::cout << " " << word.text.toStdString() << "[" << word.startTime << "-" << word.endTime << "]";
        std::cout << "\n";
    }
}

void situationAccuracy(benchmark::State& state, const QString& modelName, const QString& name) {
    for (auto _ : state) {
        const Situation& situation = test::corpusSituation(name);
        const RealMeeting& meeting = situation.meeting;
        const QString model = test::realModel(modelName);
        const int threads = whisperThreads();
        const QString said = meeting.words();
        const QStringList alone = RealMeetingProcessing::alone(model, meeting, situation.spoken, threads);
        const QString aloneText = alone.join(QLatin1Char(' '));
        const QStringList aloneWords = test::normalisedWords(aloneText);
        const QString inMixText = RealMeetingProcessing::aloneInMix(model, meeting, situation.spoken, threads).join(QLatin1Char(' '));
        const Windows windows = windowsOf(meeting.mixed);
        const PeerText peer = peerOf(modelName, situation, threads);
        const QStringList reference = referenceWords(meeting);

        std::vector<Row> rows;
        {
            test::TestHome home;
            RealMeetingProcessing processing(model);
            processing.setLanguage(situation.language);
            const auto run = [&](const QString& road) {
                std::optional<RealMeetingProcessing::Outcome> outcome;
                QElapsedTimer timer;
                const qsizetype journalled = processing.journal().size();
                timer.start();
                try {
                    outcome = road == QStringLiteral("recorded") ? processing.recorded(meeting) : processing.imported(meeting);
                    outcome->seconds = double(timer.elapsed()) / 1000;
                } catch (const std::runtime_error& error) {
                    std::cout << name.toStdString() << ", " << road.toStdString() << ": " << error.what() << "\n";
                }
                rows.push_back(judged(state, situation, road, outcome, aloneWords, windows));
                rows.back().note += decodedAgain(processing.journal().mid(journalled), windows);
                if (qEnvironmentVariableIsSet("SORVEL_BENCH_JOURNAL"))
                    printJournal(processing.journal().mid(journalled), outcome);
            };
            if (situation.recorded) run(QStringLiteral("recorded"));
            if (situation.imported) run(QStringLiteral("imported"));
        }
        const double aloneError = reference.isEmpty() ? none : test::wordErrorRate(said, aloneText);
        const double inMixError = reference.isEmpty() ? none : test::wordErrorRate(said, inMixText);
        for (Row& row : rows) {
            row.alone = aloneError;
            row.aloneInMix = inMixError;
            if (!peer.byVad.empty() && !reference.isEmpty()) {
                row.peerVad = test::wordErrorRate(said, peer.text(true));
                row.peerNoVad = test::wordErrorRate(said, peer.text(false));
            }
            if (!peer.byVad.empty()) {
                row.peerQuietVad = peerQuietWords(meeting, peer.segments(true));
                row.peerQuietNoVad = peerQuietWords(meeting, peer.segments(false));
                row.peerLoops = int(loopsOf(test::normalisedWords(peer.text(true)), reference).size());
            }
            if (!peer.failure.isEmpty()) row.note += QStringLiteral(" (faster-whisper failed)");
        }
        state.counters["alone_wer"] = aloneError;
        state.counters["alone_in_mix_wer"] = inMixError;
        state.counters["windows"] = double(windows.pieces.size());
        if (!rows.empty()) {
            state.counters["fw_vad_wer"] = rows.front().peerVad;
            state.counters["fw_novad_wer"] = rows.front().peerNoVad;
        }
        std::cout << name.toStdString() << ", each line alone: " << aloneText.toStdString() << "\n";
        std::cout << name.toStdString() << ", each line cut from the mix: " << inMixText.toStdString() << "\n";
        for (const bool vad : {true, false})
            if (peer.byVad.count(vad))
                std::cout << name.toStdString() << ", faster-whisper" << (vad ? " with its VAD: " : " without VAD: ")
                          << peer.text(vad).toStdString() << "\n";
        if (name == QStringLiteral("meeting")) {
            const Tokens real = tokensOf(model, windows);
            state.counters["tokens_per_30s"] = real.per30s;
            state.counters["text_tokens_per_segment"] = real.perSegment;
            state.counters["fixture_tokens_per_30s"] =
                tokensOf(test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper"), windows).per30s;
        }
        auto& table = tables()[modelName];
        table.insert(table.end(), rows.begin(), rows.end());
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
        // In this process the transcription's journal says where the passes beyond one a window went.
        QStringList journal;
        whisper::WhisperJournal::setSink([&journal](const QString& line) { journal.append(line); });
        QElapsedTimer timer;
        timer.start();
        const whisper::TranscriptionResult result =
            whisper::WhisperBatchTranscription::run(talk.path, *recognizer, &tokenizer, whisper::WhisperDecodingOptions{}, {}, {});
        const double elapsed = double(timer.elapsed()) / 1000;
        whisper::WhisperJournal::setSink({});
        for (const QString& line : journal) std::cout << name.toStdString() << " | " << line.toStdString() << "\n";
        test::WordsAroundCuts::Timed record;
        for (const whisper::TranscriptionSegment& segment : result.segments)
            for (const whisper::TranscriptionWord& word : segment.words) record.add(word.text, (word.startTime + word.endTime) / 2);
        const test::WordsAroundCuts around = test::WordsAroundCuts::of(said, aloneWords, record, windows.edges, nearEdge);
        state.counters["windows"] = double(withSpeech);
        state.counters["encoder_passes"] = double(recognizer->encoderPasses());
        // Pieces our decode loop tried again at a higher temperature.
        state.counters["fallbacks"] = double(recognizer->fallbacks());
        state.counters["cased_again"] = double(recognizer->casedAgain());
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

QStringList listed(const char* variable, const QStringList& otherwise) {
    const QString value = qEnvironmentVariable(variable);
    return value.isEmpty() ? otherwise : value.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

const bool registered = [] {
    const QStringList models = listed("SORVEL_BENCH_MODELS", {QStringLiteral("whisper-tiny-int8"), QStringLiteral("whisper-small-int8")});
    QStringList situations = listed("SORVEL_BENCH_SITUATIONS", test::corpusNames());
    if (situations == QStringList{QStringLiteral("all")}) situations = test::corpusNames(true);
    for (const QString& model : models)
        for (const QString& situation : situations)
            benchmark::RegisterBenchmark(("MeetingAccuracy/" + model + "/" + situation).toStdString().c_str(),
                                         [model, situation](benchmark::State& state) { situationAccuracy(state, model, situation); })
                ->Iterations(1)
                ->Unit(benchmark::kSecond)
                ->UseRealTime();
    for (const QString& model : models)
        benchmark::RegisterBenchmark(("TalkSeams/" + model).toStdString().c_str(),
                                     [model](benchmark::State& state) { talkSeams(state, model); })
            ->Iterations(1)
            ->Unit(benchmark::kSecond)
            ->UseRealTime();
    std::atexit(printTables);
    return true;
}();

} // namespace
