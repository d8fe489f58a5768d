#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperChunkRecognition.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperJournal.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperTextCompression.h"
#include "SorvelWhisper/WhisperTranscriptSanitizer.h"
#include "SameTranscription.h"
#include "SpeechFiles.h"
#include "support/BuildTree.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

using namespace sorvel;
using namespace sorvel::whisper;
using sorvel::test::SpeechFiles;

namespace {

QString fixtureFolder() {
    return test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper");
}

const WhisperRecognizer& fixtureRecognizer() {
    static const auto recognizer = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"));
    return *recognizer;
}

// The journal lines written while it lives.
struct JournalLines {
    JournalLines() {
        WhisperJournal::setSink([this](const QString& line) {
            std::lock_guard lock(mutex);
            lines.append(line);
        });
    }
    ~JournalLines() { WhisperJournal::setSink({}); }
    std::mutex mutex;
    QStringList lines;
};

const LocalWhisperTokenizer& fixtureTokenizer() {
    static const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(fixtureFolder()));
    return tokenizer;
}

bool within(const AudioChunk& chunk, double start, double end) {
    const double from = double(chunk.seekOffset) / 16000;
    const double to = from + double(chunk.length) / 16000;
    return start >= from - 1e-9 && end <= to + 1e-9;
}

std::size_t chunkOf(const std::vector<AudioChunk>& chunks, double start, double end) {
    for (std::size_t k = 0; k < chunks.size(); ++k)
        if (within(chunks[k], start, end)) return k;
    ADD_FAILURE() << "no chunk holds " << start << "..." << end;
    return 0;
}

std::vector<float> tone(double seconds, float level) {
    std::vector<float> samples(std::size_t(seconds * 16000));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = level * float(std::sin(2.0 * M_PI * 440.0 * double(i) / 16000));
    return samples;
}

WhisperError errorOf(const std::function<void()>& work) {
    try {
        work();
    } catch (const WhisperError& error) {
        return error;
    }
    ADD_FAILURE() << "no WhisperError";
    return WhisperError::chunkLost();
}

WhisperChunkResult::Segment chunkSegment(double start, double end, const char* text,
                                         std::vector<WhisperChunkResult::Word> words = {}) {
    WhisperChunkResult::Segment segment;
    segment.start = start;
    segment.end = end;
    segment.text = QString::fromUtf8(text);
    segment.words = std::move(words);
    segment.compressionRatio = 1.0;
    return segment;
}

} // namespace

TEST(BatchTranscriptionTest, SpeechBecomesAResultOnTheFileTimeLine) {
    const auto& speech = SpeechFiles::meeting();
    const auto chunks = WhisperBatchTranscription::chunk(AudioDecoder::decode(speech.path));
    ASSERT_EQ(chunks.size(), 3u);
    std::vector<double> progress;
    const TranscriptionResult result = WhisperBatchTranscription::run(
        speech.path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{},
        [&](double fraction) { progress.push_back(fraction); }, {});
    EXPECT_EQ(progress, (std::vector<double>{1.0 / 3, 2.0 / 3, 1.0}));
    EXPECT_EQ(result.languageCode, QStringLiteral("ru"));
    EXPECT_FALSE(result.text.isEmpty());
    ASSERT_FALSE(result.segments.empty());

    std::size_t lastChunk = 0;
    std::size_t withWords = 0;
    for (std::size_t i = 0; i < result.segments.size(); ++i) {
        const TranscriptionSegment& segment = result.segments[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(segment.id, qint64(i));
        EXPECT_LE(segment.startTime, segment.endTime);
        const std::size_t k = chunkOf(chunks, segment.startTime, segment.endTime);
        EXPECT_GE(k, lastChunk);
        lastChunk = k;
        EXPECT_EQ(segment.text, WhisperTranscriptSanitizer::sanitize(segment.text));
        EXPECT_TRUE(segment.compressionRatio.has_value());
        // Our decode loop's figures (the fixture has the step form).
        EXPECT_LT(segment.averageLogProbability.value_or(1), 0);
        EXPECT_TRUE(segment.noSpeechProbability.has_value());
        if (segment.words.empty()) continue;
        ++withWords;
        QString joined;
        double previous = -1;
        for (const TranscriptionWord& word : segment.words) {
            joined += word.text;
            EXPECT_LE(word.startTime, word.endTime);
            EXPECT_GE(word.startTime, previous);
            EXPECT_TRUE(within(chunks[k], word.startTime, word.endTime));
            previous = word.startTime;
        }
        EXPECT_EQ(WhisperTranscriptSanitizer::sanitize(joined), segment.text);
    }
    // Segments of the last chunk lie past the second long pause, so times were moved onto the file.
    EXPECT_EQ(lastChunk, chunks.size() - 1);
    EXPECT_GT(withWords, 0u);
    double previousEnd = 0;
    for (const TranscriptionSpan& span : result.emptySpans) {
        EXPECT_LT(span.start, span.end);
        EXPECT_GT(span.start, previousEnd - 1e-9);
        EXPECT_LE(span.end, speech.duration + 0.01);
        previousEnd = span.end;
    }
}

TEST(BatchTranscriptionTest, TheInt8ModelTranscribesTheSameWay) {
    const QString folder = test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper-int8");
    const auto recognizer = WhisperRecognizer::create(folder, QStringLiteral("ru"));
    const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(folder));
    const TranscriptionResult result = WhisperBatchTranscription::run(
        SpeechFiles::meeting().path, *recognizer, &tokenizer, WhisperDecodingOptions{}, {}, {});
    EXPECT_EQ(result.languageCode, QStringLiteral("ru"));
    ASSERT_FALSE(result.segments.empty());
    EXPECT_GT(result.segments.back().startTime, SpeechFiles::meeting().longPauses.back().second - 1);
    for (const auto& segment : result.segments)
        EXPECT_LE(segment.endTime, SpeechFiles::meeting().duration + 0.01);
}

TEST(TokenCapTest, TheCapFollowsTheEnginesArithmetic) {
    const struct {
        std::size_t samples;
        int textContext;
        int cap;
    } cases[] = {
        {0, 448, 0},        {79, 448, 0},         {2639, 448, 0},   {2640, 448, 1},     {8000, 448, 3},
        {16000, 448, 6},    {48000, 448, 18},     {80000, 448, 30}, {469280, 448, 175}, {472000, 448, 177},
        {480000, 448, 177}, {57600000, 448, 177}, // an hour: the engine hears only its first 29.5 s
        {160000, 64, 32},                         // a short text context caps it at half
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhisperRecognizer::tokenCap(c.samples, c.textContext), c.cap) << c.samples;

    RecognizerOutput output;
    EXPECT_FALSE(WhisperRecognizer::reachesTokenCap(output, 1)) << "nothing said, nothing lost";
    output.tokens.resize(170);
    output.segments.resize(3);
    EXPECT_TRUE(WhisperRecognizer::reachesTokenCap(output, 177));  // 176 seen, the last segment open
    EXPECT_FALSE(WhisperRecognizer::reachesTokenCap(output, 178)); // ended two tokens short
    output.segments.resize(2);
    EXPECT_FALSE(WhisperRecognizer::reachesTokenCap(output, 177));
}

// The tiny model never ends its text by itself, so every piece it decodes runs to the cap.
TEST(TokenCapTest, CappedPiecesAreSplitAtQuietStretchesDownToTheFloor) {
    auto samples = tone(29.5, 0.3f);
    std::fill(samples.begin() + 192000, samples.begin() + 201600, 0.0f); // quiet 12.0-12.6 s
    JournalLines journal;
    WhisperChunkRecognition recognition(fixtureRecognizer());
    const auto pieces = recognition.recognise(samples, {0, samples.size()});
    // The quiet stretch's middle, then the middles of the halves, which have none.
    std::vector<AudioChunk> chunks;
    for (const auto& piece : pieces) {
        chunks.push_back(piece.chunk);
        EXPECT_TRUE(piece.output.reachedTokenCap);
        EXPECT_FALSE(piece.output.tokens.empty());
    }
    EXPECT_EQ(chunks,
              (std::vector<AudioChunk>{{0, 98400}, {98400, 98400}, {196800, 137600}, {334400, 137600}}));
    EXPECT_EQ(recognition.possiblyCut(), chunks);
    EXPECT_TRUE(journal.lines.isEmpty());
    recognition.journal();
    EXPECT_EQ(journal.lines,
              QStringList{"распознавание: речь могла оборваться на пределе токенов движка в 4 из 4 кусков, "
                          "первый 0.0–6.2 с"});

    // Pieces shorter than twice the floor stay whole; a chunk starting later keeps its offsets.
    const struct {
        AudioChunk chunk;
        std::vector<AudioChunk> pieces;
    } floors[] = {
        {{16000, 159999}, {{16000, 159999}}},
        {{16000, 160000}, {{16000, 80000}, {96000, 80000}}},
    };
    for (const auto& c : floors) {
        WhisperChunkRecognition atFloor(fixtureRecognizer());
        std::vector<AudioChunk> got;
        for (const auto& piece : atFloor.recognise(samples, c.chunk))
            got.push_back(piece.chunk);
        EXPECT_EQ(got, c.pieces) << c.chunk.length;
        EXPECT_EQ(atFloor.possiblyCut(), c.pieces);
    }
}

TEST(TokenCapTest, AFileIsJournalledOnceAndKeepsItsTimeLine) {
    JournalLines journal;
    const auto& speech = SpeechFiles::meeting();
    const TranscriptionResult result = WhisperBatchTranscription::run(
        speech.path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {});
    ASSERT_EQ(journal.lines.size(), 1);
    EXPECT_TRUE(journal.lines.front().startsWith("распознавание: речь могла оборваться"))
        << journal.lines.front().toStdString();
    // The tiny model's times reach 3 s at most, so a segment starting later into its chunk comes
    // from a piece split off there, mapped from that piece's own start.
    const auto chunks = WhisperBatchTranscription::chunk(AudioDecoder::decode(speech.path));
    std::size_t fromLaterPieces = 0;
    double previousStart = 0;
    for (const auto& segment : result.segments) {
        const AudioChunk& chunk = chunks[chunkOf(chunks, segment.startTime, segment.endTime)];
        fromLaterPieces += segment.startTime - double(chunk.seekOffset) / 16000 > 4;
        EXPECT_GE(segment.startTime, previousStart);
        previousStart = segment.startTime;
    }
    EXPECT_GT(fromLaterPieces, chunks.size());
}

// A recognizer of two lanes over the fixture model, its encoder's pool of two threads.
const WhisperRecognizer& twoLanes() {
    static const auto recognizer =
        WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 3, WhisperRecognizer::enginePadding, 2);
    return *recognizer;
}

TEST(BatchTranscriptionTest, AStopEndsTheBatchBetweenChunks) {
    ASSERT_EQ(twoLanes().lanes(), 2);
    for (const WhisperRecognizer* recognizer : {&fixtureRecognizer(), &twoLanes()}) {
        SCOPED_TRACE(recognizer->lanes());
        std::stop_source stop;
        int reports = 0;
        EXPECT_THROW(WhisperBatchTranscription::run(
                         SpeechFiles::meeting().path, *recognizer, &fixtureTokenizer(), WhisperDecodingOptions{},
                         [&](double) {
                             ++reports;
                             stop.request_stop();
                         },
                         stop.get_token()),
                     CancellationError);
        // A chunk still in an engine when the stop came ends unreported.
        EXPECT_EQ(reports, 1);
    }
}

// The chunks of a file decode side by side, each lane on an engine of its own over the model's one
// pair of sessions: several at once, the result that of one lane (the same encoder pool, so the
// same numbers), filed in the recording's order, and the progress counted on the calling thread.
TEST(BatchTranscriptionTest, ChunksDecodeSideBySideToTheSameResult) {
    const QString thrice = SpeechFiles::convert(
        QStringLiteral("meeting-thrice.wav"),
        {QStringLiteral("-stream_loop"), QStringLiteral("2"), QStringLiteral("-i"), SpeechFiles::meeting().path});
    const auto oneLane = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 2);
    ASSERT_EQ(oneLane->lanes(), 1);
    ASSERT_EQ(oneLane->encoderThreads(), twoLanes().encoderThreads());
    const auto caller = std::this_thread::get_id();
    std::vector<double> progress;
    bool elsewhere = false;
    const TranscriptionResult sideBySide = WhisperBatchTranscription::run(
        thrice, twoLanes(), &fixtureTokenizer(), WhisperDecodingOptions{},
        [&](double fraction) {
            progress.push_back(fraction);
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
        },
        {});
    const TranscriptionResult alone =
        WhisperBatchTranscription::run(thrice, *oneLane, &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {});

    // Seven chunks or so for two lanes: decodes that never met would be a serial run.
    EXPECT_EQ(twoLanes().mostDecodingAtOnce(), 2);
    EXPECT_EQ(oneLane->mostDecodingAtOnce(), 1);
    EXPECT_FALSE(elsewhere);
    ASSERT_GE(progress.size(), 4u);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    ASSERT_FALSE(alone.segments.empty());
    test::expectSameTranscription(sideBySide, alone);
    EXPECT_GT(sideBySide.segments.back().startTime, 2 * SpeechFiles::meeting().duration);
}

// The alignment gives the first word after music or noise the whole stretch, from where the sound
// before it ended: the word starts no earlier than its segment and lasts no longer than it can be
// said, and a segment whose timestamp went early with it starts with that word. In quick exchanges
// Whisper writes a segment a second, late by most of its line, where the alignment is right: a
// segment that starts after its first word has ended starts with the words as aligned.
TEST(BatchTranscriptionTest, AWordStartsWhereItIsSaidAfterMusicAndInQuickExchanges) {
    struct Case {
        const char* name;
        double segmentStart;
        double firstWord;
        double wordStart;
        double segmentStartAfter;
    };
    // " ба" and " ми" at 9.3 s; " ба" takes at most 0.2 + 0.08 × 2 s to say.
    const std::vector<Case> cases{
        {"both early: the word is as long as it can be said", 0.0, 0.2, 9.3 - 0.36, 9.3 - 0.36},
        {"the segment's time holds: the word starts there", 9.0, 0.2, 9.0, 9.0},
        {"a word as said is left alone", 9.0, 9.1, 9.1, 9.0},
        {"the segment starts after its first word ended: the words keep their times", 9.4, 9.1, 9.1, 9.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecognizerOutput output;
        output.text = QStringLiteral(" ба ми.");
        output.tokens = {{QStringLiteral(" ба"), c.firstWord, 0.1, {}},
                         {QStringLiteral(" ми"), 9.3, 0.2, {}},
                         {QStringLiteral("."), 9.5, 0.1, {}}};
        output.segments = {{c.segmentStart, 9.8 - c.segmentStart, output.text}};
        const WhisperChunkResult result = WhisperChunkResult::from(output, &fixtureTokenizer(), 10.0);
        ASSERT_EQ(result.segments.size(), 1u);
        const auto& words = result.segments[0].words;
        ASSERT_EQ(words.size(), 3u);
        EXPECT_NEAR(words[0].start, c.wordStart, 1e-9);
        EXPECT_NEAR(words[0].end, 9.3, 1e-9);
        EXPECT_NEAR(words[1].start, 9.3, 1e-9);
        EXPECT_NEAR(result.segments[0].start, c.segmentStartAfter, 1e-9);
    }
}

// Whisper checks the compression of a decode's whole text: a loop shared out to short segments
// fails it though no segment alone would, so every segment carries its decode's ratio.
TEST(BatchTranscriptionTest, EverySegmentCarriesItsDecodesCompressionRatio) {
    RecognizerOutput output;
    QString joined;
    for (int i = 0; i < 5; ++i) {
        const QString text = i ? QStringLiteral(" но это не очень много,") : QStringLiteral(" Не очень много,");
        output.segments.push_back({double(i), 1.0, text});
        output.text += text;
        joined += text;
    }
    const WhisperChunkResult result = WhisperChunkResult::from(output, nullptr, 10.0);
    const double decoded = WhisperTextCompression::compressionRatio(joined);
    EXPECT_GT(decoded, 2.4 + 1);
    ASSERT_EQ(result.segments.size(), 5u);
    for (const auto& segment : result.segments) {
        SCOPED_TRACE(segment.text.toStdString());
        EXPECT_LT(WhisperTextCompression::compressionRatio(segment.text), 2.4 - 1);
        EXPECT_EQ(segment.compressionRatio, decoded);
    }
}

// Where both sides of a call speak at once the mix gives way to the tracks only if they write
// no fewer words there and none of their decodes there looped: on large-v3-turbo a track's short
// pieces lost their last words where the mix kept them, and at a tie the mix had garbled a video's
// line that its track wrote clean. Each overlap is judged on its own.
TEST(BatchTranscriptionTest, TheMixGivesWayToTheTracksWhereTheyWriteNoFewerWords) {
    // Words " <text>" a quarter of a second each from `start`, in one segment.
    const auto said = [](double start, const QStringList& texts, double ratio = 1.2) {
        TranscriptionSegment segment;
        segment.startTime = start;
        for (const QString& text : texts) {
            segment.words.push_back({QLatin1Char(' ') + text, start, start + 0.25});
            segment.text += QLatin1Char(' ') + text;
            start += 0.25;
        }
        segment.endTime = start;
        segment.compressionRatio = ratio;
        return segment;
    };
    // The overlap at 10-12 s: the mix writes three words there, the microphone's line `line`.
    const struct {
        const char* name;
        QStringList line;
        double ratio;
        QString text;
    } cases[] = {
        {"the track writes more",
         {"mic1", "mic2", "mic3", "mic4"},
         1.2,
         "before mic1 mic2 mic3 mic4 after elsewhere"},
        {"the track writes as many", {"mic1", "mic2", "mic3"}, 1.2, "before mic1 mic2 mic3 after elsewhere"},
        {"the track writes fewer", {"mic1"}, 1.2, "before mix1 mix2 mix3 after elsewhere"},
        {"the track looped",
         {"la", "la", "la", "la", "la", "la"},
         3.1,
         "before mix1 mix2 mix3 after elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WhisperBatchTranscription::Decoded mix{std::nullopt, {}, {}, {{10, 12}}};
        mix.result.segments = {said(9, {"before"}), said(10.5, {"mix1", "mix2", "mix3"}),
                               said(12.5, {"after"}), said(20.5, {"elsewhere"})};
        // The microphone also wrote a word of the other side's just outside its line: never kept.
        WhisperBatchTranscription::Decoded microphone{QStringLiteral("microphone"), {}, {{10, 12}}, {}};
        microphone.result.segments = {said(10.5, c.line, c.ratio), said(12.6, {"stray"})};
        const TranscriptionResult merged = WhisperBatchTranscription::merge({mix, microphone}, 30);
        EXPECT_EQ(merged.text, c.text);
        for (const TranscriptionSegment& segment : merged.segments)
            EXPECT_EQ(segment.track.has_value(), segment.text.contains(QStringLiteral("mic")) ||
                                                     segment.text.contains(QStringLiteral("la")))
                << segment.text.toStdString();
    }
    // Two overlaps, each to whichever writes more there.
    WhisperBatchTranscription::Decoded mix{std::nullopt, {}, {}, {{10, 12}, {20, 22}}};
    mix.result.segments = {said(10.5, {"mix1"}), said(20.5, {"mix2", "mix3", "mix4"})};
    WhisperBatchTranscription::Decoded system{QStringLiteral("system"), {}, {{10, 12}, {20, 22}}, {}};
    system.result.segments = {said(10.5, {"sys1", "sys2"}), said(20.5, {"sys3"})};
    EXPECT_EQ(WhisperBatchTranscription::merge({mix, system}, 30).text,
              QStringLiteral("sys1 sys2 mix2 mix3 mix4"));
    // Marks are no words: a garbled line in the mix does not outweigh the track's by its full stops.
    WhisperBatchTranscription::Decoded marked{std::nullopt, {}, {}, {{10, 12}}};
    marked.result.segments = {said(10.25, {"mix1", ".", "mix2", ",", "mix3", "."})};
    WhisperBatchTranscription::Decoded clean{QStringLiteral("microphone"), {}, {{10, 12}}, {}};
    clean.result.segments = {said(10.5, {"mic1", "mic2", "mic3", "mic4"})};
    EXPECT_EQ(WhisperBatchTranscription::merge({marked, clean}, 30).text, QStringLiteral("mic1 mic2 mic3 mic4"));

    // A track's segment that holds two of its lines is cut between them, so that what the mix
    // wrote between the two comes between them in time.
    WhisperBatchTranscription::Decoded between{std::nullopt, {}, {}, {{10, 12}, {18, 20}}};
    between.result.segments = {said(14, {"video", "voice"})};
    WhisperBatchTranscription::Decoded both{QStringLiteral("system"), {}, {{10, 12}, {18, 20}}, {}};
    both.result.segments = {said(10.5, {"one", "two"})};
    both.result.segments[0].words[1].startTime = 18.5;
    both.result.segments[0].words[1].endTime = 19;
    both.result.segments[0].endTime = 19;
    const TranscriptionResult cut = WhisperBatchTranscription::merge({between, both}, 30);
    EXPECT_EQ(cut.text, QStringLiteral("one video voice two"));
    ASSERT_EQ(cut.segments.size(), 3u);
    EXPECT_EQ(cut.segments[2].startTime, 18.5);
    EXPECT_EQ(cut.segments[2].track, QStringLiteral("system"));
    // The mix's segment over a place it gave way keeps its words either side, each part in its
    // time.
    WhisperBatchTranscription::Decoded over{std::nullopt, {}, {}, {{10, 12}}};
    over.result.segments = {said(9, {"before"})};
    over.result.segments[0].words.push_back({QStringLiteral(" in"), 11, 11.25});
    over.result.segments[0].words.push_back({QStringLiteral(" after"), 19, 19.25});
    over.result.segments[0].endTime = 19.25;
    WhisperBatchTranscription::Decoded under{QStringLiteral("microphone"), {}, {{10, 12}}, {}};
    under.result.segments = {said(10.5, {"t1", "t2"})};
    EXPECT_EQ(WhisperBatchTranscription::merge({over, under}, 30).text, QStringLiteral("before t1 t2 after"));
    // Where no place lies between its words a segment stays whole, as the model's tag over a
    // long stretch of music does.
    WhisperBatchTranscription::Decoded music{std::nullopt, {}, {}, {{10, 12}}};
    music.result.segments = {said(40, {"[Dramatic"})};
    music.result.segments[0].words.push_back({QStringLiteral(" music]"), 50, 50.25});
    const TranscriptionResult tagged = WhisperBatchTranscription::merge({music, under}, 60);
    ASSERT_EQ(tagged.segments.size(), 2u);
    EXPECT_EQ(tagged.segments[1].words.size(), 2u);
}

// Fault mended: the user's answer to the other side's question, said after a short pause while
// the question was said over the end of the user's line, came out of the microphone's decode in
// one segment with that line, and so before the question. A track's segment is cut at its first
// pause after a line of the other track's, begun within it, has ended.
TEST(BatchTranscriptionTest, AnAnswerToTheOtherSidesLineIsWrittenAfterIt) {
    // Words " <text>" a quarter of a second each from `start`.
    const auto words = [](double start, const QStringList& texts) {
        std::vector<TranscriptionWord> out;
        for (const QString& text : texts) {
            out.push_back({text == QStringLiteral(",") ? text : QLatin1Char(' ') + text, start, start + 0.25});
            start += 0.25;
        }
        return out;
    };
    const auto segment = [](std::vector<TranscriptionWord> words) {
        TranscriptionSegment made;
        for (const TranscriptionWord& word : words)
            made.text += word.text;
        made.startTime = words.front().startTime;
        made.endTime = words.back().endTime;
        made.words = std::move(words);
        made.compressionRatio = 1.2;
        return made;
    };
    const auto joined = [](std::vector<TranscriptionWord> a, const std::vector<TranscriptionWord>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Our line from 1 s, its last word ending at 2.5 s; the part after its pause from `resumed`.
    const auto line = words(1, {"we", "ask", "for", "the", "price", "list"});
    const QStringList answer{"the", "one", "in", "Spain"};
    const struct {
        const char* name;
        std::vector<TranscriptionWord> ours;
        std::vector<TranscriptionWord> theirs;
        const char* text;
    } cases[] = {
        {"an answer after a pause",
         joined(joined(line, words(2.5, {","})), words(3.4, answer)),
         words(1.8, {"which", "list", "is", "it", "now"}),
         "we ask for the price list, which list is it now the one in Spain"},
        {"their line ending in our pause",
         joined(line, words(3.4, answer)),
         words(2, {"which", "list", "is", "it", "now"}),
         "we ask for the price list which list is it now the one in Spain"},
        {"our words going on without a pause",
         joined(line, words(2.55, answer)),
         words(1.5, {"which", "list", "is", "it", "now"}),
         "we ask for the price list the one in Spain which list is it now"},
        {"a word of assent said over ours",
         joined(line, words(3.4, answer)),
         words(1.8, {"yes", "sure"}),
         "we ask for the price list the one in Spain yes sure"},
        {"their line still going on as ours goes on",
         joined(line, words(3.4, answer)),
         words(1.8, {"which", "list", "is", "it", "you", "mean", "now"}),
         "we ask for the price list the one in Spain which list is it you mean now"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The mix writes less where both speak, so each side's words come from its track.
        WhisperBatchTranscription::Decoded mix{std::nullopt, {}, {}, {{0.5, 6}}};
        mix.result.segments = {segment(words(1, {"garbled"}))};
        WhisperBatchTranscription::Decoded microphone{QStringLiteral("microphone"), {}, {{0.5, 6}}, {}};
        microphone.result.segments = {segment(c.ours)};
        WhisperBatchTranscription::Decoded system{QStringLiteral("system"), {}, {{0.5, 6}}, {}};
        system.result.segments = {segment(c.theirs)};
        const TranscriptionResult merged = WhisperBatchTranscription::merge({mix, microphone, system}, 10);
        EXPECT_EQ(merged.text.toStdString(), c.text);
        for (const TranscriptionSegment& each : merged.segments)
            EXPECT_EQ(each.track, each.text.contains(QStringLiteral("Spain")) || each.text.contains(QStringLiteral("we"))
                                      ? std::optional(QStringLiteral("microphone"))
                                      : std::optional(QStringLiteral("system")))
                << each.text.toStdString();
    }
}

// Fault mended: speech at a cut that neither window wrote was heard again from the earlier
// window's last word, and a short line said a second later («How much higher?») was left out
// again: Whisper leaves out a line whose sound starts about a second into what it decodes. The
// gap is heard from 0.3 s before its first word, or from the last word when speech follows it
// at once.
TEST(BatchTranscriptionTest, AGapAtACutIsHeardFromJustBeforeItsFirstWord) {
    constexpr double rate = 16000;
    const auto at = [](double seconds) { return std::size_t(seconds * rate); };
    // A room's quiet, a last word ending at 5.0 s, then the sounds of each case.
    const auto sound = [&](const std::vector<std::pair<double, double>>& words) {
        std::vector<float> samples(at(20));
        for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = 0.001f * float(std::sin(double(i) * 0.37));
        for (auto [from, to] : words) {
            const std::vector<float> word = tone(to - from, 0.2f);
            std::copy(word.begin(), word.end(), samples.begin() + std::ptrdiff_t(at(from)));
        }
        return samples;
    };
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> words;
        std::optional<double> start;
    };
    const std::vector<Case> cases{
        {"a line a second after the last word", {{4.5, 5.0}, {6.0, 6.8}, {7.4, 9.0}}, 5.7},
        {"speech going on from the last word", {{4.5, 5.6}, {7.4, 9.0}}, 5.0},
        {"a line a quarter of a second after it", {{4.5, 5.0}, {5.25, 5.8}, {7.4, 9.0}}, 5.0},
        {"nothing said in the gap", {{4.5, 5.0}, {7.4, 9.0}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<float> samples = sound(c.words);
        // The gap runs from the last word's end to the next written word at 7.4 s, over a cut at 6.0 s.
        const std::optional<std::size_t> start = WhisperBatchTranscription::gapStart(samples, at(5.0), at(5.0), at(7.4), at(6.0));
        ASSERT_EQ(start.has_value(), c.start.has_value());
        if (start) {
            EXPECT_NEAR(double(*start) / rate, *c.start, 0.1);
        }
    }
}

TEST(BatchTranscriptionTest, AssemblyMapsChunkTimesOntoTheFile) {
    const std::vector<AudioChunk> chunks{{0, 960000}, {960000, 480000}};
    WhisperChunkResult first{
        QStringLiteral("<|startoftranscript|>"), QString(), {chunkSegment(1, 2, "<|endoftext|>")}};
    WhisperChunkResult second{QStringLiteral(" Всем привет ."), QStringLiteral("ru"), {}};
    second.segments = {
        chunkSegment(1.5, 3.0, " Всем привет .",
                     {{QStringLiteral(" Всем"), 1.5, 2.0},
                      {QStringLiteral(" привет"), 2.0, 1.9},
                      {QString(), 2.5, 2.6},
                      {QStringLiteral(" ."), INFINITY, INFINITY},
                      {QStringLiteral(" ещё"), -1.0, 40.0}}),
        chunkSegment(-1.0, 45.0, "Дальше."),
        chunkSegment(NAN, -INFINITY, "Конец."),
    };
    const TranscriptionResult result =
        WhisperBatchTranscription::assemble(chunks, {{first}, {second}}, 1440000);
    EXPECT_EQ(result.languageCode, QStringLiteral("ru"));
    EXPECT_EQ(result.text, QStringLiteral("Всем привет."));
    ASSERT_EQ(result.segments.size(), 3u);
    EXPECT_EQ(result.segments[0].id, 0);
    EXPECT_EQ(result.segments[0].text, QStringLiteral("Всем привет."));
    EXPECT_DOUBLE_EQ(result.segments[0].startTime, 61.5);
    EXPECT_DOUBLE_EQ(result.segments[0].endTime, 63.0);
    EXPECT_EQ(result.segments[0].words,
              (std::vector<TranscriptionWord>{{QStringLiteral(" Всем"), 61.5, 62.0},
                                              {QStringLiteral(" ещё"), 60.0, 90.0}}));
    EXPECT_DOUBLE_EQ(result.segments[1].startTime, 60.0);
    EXPECT_DOUBLE_EQ(result.segments[1].endTime, 90.0);
    EXPECT_DOUBLE_EQ(result.segments[2].startTime, 90.0);
    EXPECT_DOUBLE_EQ(result.segments[2].endTime, 60.0);
    EXPECT_EQ(result.emptySpans, (std::vector<TranscriptionSpan>{{1.0, 2.0}}));

    const TranscriptionResult none = WhisperBatchTranscription::assemble({{0, 16000}}, {{first}}, 16000);
    EXPECT_EQ(none.languageCode, std::nullopt);
    EXPECT_TRUE(none.segments.empty());
}

class SampleTranscriptionTest : public test::HomeTest {
protected:
    WhisperModelDownloader neverDownloads{
        [](WhisperRuntimeConfiguration, std::stop_token) -> QCoro::Task<WhisperMirrorDownloadPlan> {
            throw std::runtime_error("no download expected");
        },
        [](WhisperMirrorDownloadPlan, WhisperRuntimeConfiguration, mirror::ModelMirrorProgress,
           std::stop_token) -> QCoro::Task<WhisperMirrorInstall> {
            throw std::runtime_error("no download expected");
        }};
    WhisperLocalTranscriber transcriber{WhisperRuntimeConfiguration(WhisperRuntimeConfiguration::turboModel,
                                                                    home.path() + QStringLiteral("/models"),
                                                                    false, fixtureFolder(), fixtureFolder()),
                                        neverDownloads};
};

TEST_F(SampleTranscriptionTest, BuffersOfAnySizeNeverReachTheEngineUnsafely) {
    for (const std::size_t count : {0u, 1u, 79u, 80u, 1600u})
        EXPECT_EQ(test::runTask(transcriber.transcribe(std::vector<float>(count, 0.0f))), QString()) << count;
    // Silence is judged silent; a steady sound is heard.
    EXPECT_EQ(test::runTask(transcriber.transcribe(std::vector<float>(48000, 0.0005f))), QString());
    EXPECT_FALSE(test::runTask(transcriber.transcribe(tone(3, 0.3f))).isEmpty());
    // Longer than the engine's window: every window is heard.
    EXPECT_FALSE(test::runTask(transcriber.transcribe(tone(40, 0.3f))).isEmpty());
}

TEST_F(SampleTranscriptionTest, SpokenTextKeepsSegmentsAtOrBelowTheThreshold) {
    using Pairs = std::vector<std::pair<QString, float>>;
    EXPECT_EQ(WhisperLocalTranscriber::spokenText(Pairs{{" Да", 0.2f}, {"нет", 0.9f}}, 0.6f),
              QStringLiteral("Да"));
    EXPECT_EQ(WhisperLocalTranscriber::spokenText(Pairs{{" Раз", 0.6f}, {"два .", 0.0f}, {"три", NAN}}, 0.6f),
              QStringLiteral("Раз два."));
}

TEST_F(SampleTranscriptionTest, FilesAreCheckedAndTranscribedThroughTheTranscriber) {
    EXPECT_NO_THROW(WhisperLocalTranscriber::validateAudioFile(
        SpeechFiles::convert(QStringLiteral("short.MP3"),
                             {QStringLiteral("-i"), SpeechFiles::meeting().path, QStringLiteral("-t"),
                              QStringLiteral("4"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                              QStringLiteral("-f"), QStringLiteral("mp3")})));
    const QString midi = home.path() + QStringLiteral("/voice.mid");
    QFile(midi).open(QIODevice::WriteOnly);
    EXPECT_EQ(errorOf([&] { test::runTask(transcriber.transcribe(midi)); }),
              WhisperError::unsupportedAudio(midi));
    EXPECT_EQ(errorOf([&] {
                  test::runTask(transcriber.transcribe(home.path() + QStringLiteral("/none.wav")));
              }).kind(),
              WhisperError::Case::unsupportedAudio);

    const QString notAudio = home.path() + QStringLiteral("/notes.wav");
    QFile text(notAudio);
    text.open(QIODevice::WriteOnly);
    text.write("просто текст");
    text.close();
    // What no decoder can read is the file's fault, not the engine's: the worker keeps its session.
    EXPECT_EQ(errorOf([&] { test::runTask(transcriber.transcribe(notAudio)); }),
              WhisperError::unsupportedAudio(notAudio));

    const QString shortFile = SpeechFiles::convert(
        QStringLiteral("short.m4a"), {QStringLiteral("-i"), SpeechFiles::meeting().path, QStringLiteral("-t"),
                                      QStringLiteral("4"), QStringLiteral("-c:a"), QStringLiteral("aac")});
    std::vector<double> progress;
    const auto result =
        test::runTask(transcriber.transcribe(shortFile, [&](double f) { progress.push_back(f); }));
    EXPECT_EQ(progress, std::vector<double>{1.0});
    EXPECT_EQ(result.languageCode, QStringLiteral("ru"));
    for (const auto& segment : result.segments)
        EXPECT_LE(segment.endTime, 4.01);

    const auto lease = transcriber.reserveBatchRuntime();
    const auto busy = WhisperError::runtimeBusy(WhisperRuntimeActivity::batchTranscription);
    EXPECT_EQ(errorOf([&] { test::runTask(transcriber.transcribe(shortFile)); }), busy);
    EXPECT_EQ(errorOf([&] { test::runTask(transcriber.transcribe(tone(1, 0.3f))); }), busy);
    transcriber.releaseBatchRuntime(lease);
}
