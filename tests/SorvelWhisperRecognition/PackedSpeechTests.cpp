#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace sorvel::whisper;

namespace packed_speech {
namespace {

constexpr std::size_t rate = 16000;
using Edge = PackedSpeech::Edge;

std::size_t at(double seconds) {
    return std::size_t(std::llround(seconds * rate));
}

// Speech at 1–3 s, 10–12.5 s and 25–26 s of the recording: packed at 0–2 s, 2–4.5 s and 4.5–5.5 s.
PackedSpeech threeStretches() {
    return PackedSpeech({{at(1), at(3)}, {at(10), at(12.5)}, {at(25), at(26)}});
}

std::vector<float> tone(double seconds) {
    std::vector<float> samples(at(seconds));
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.3f * float(std::sin(2.0 * M_PI * 440.0 * double(i) / rate));
    return samples;
}

std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

bool onSpeech(const PackedSpeech& packing, double start, double end) {
    for (const auto& stretch : packing.stretches()) {
        const double from = double(stretch.recordingStart) / rate;
        const double to = from + double(stretch.length) / rate;
        if (start >= from - 1e-9 && end <= to + 1e-9) return true;
    }
    return false;
}

WhisperChunkResult::Segment segment(double start, double end, std::vector<WhisperChunkResult::Word> words) {
    WhisperChunkResult::Segment made;
    made.start = start;
    made.end = end;
    for (const auto& word : words)
        made.text += word.text;
    made.words = std::move(words);
    made.compressionRatio = 1.0;
    return made;
}

} // namespace

TEST(PackedSpeechTest, PackedTimesGoBackToTheRecordingsClock) {
    const PackedSpeech packing = threeStretches();
    EXPECT_EQ(packing.stretches(), (std::vector<PackedSpeech::Stretch>{
                                       {at(1), 0, at(2)}, {at(10), at(2), at(2.5)}, {at(25), at(4.5), at(1)}}));
    EXPECT_EQ(packing.length(), at(5.5));
    const struct {
        double packed;
        Edge edge;
        double recording;
        std::size_t stretch;
    } cases[] = {
        {0.5, Edge::start, 1.5, 0},   // inside the first stretch
        {0.0, Edge::start, 1.0, 0},   // its start
        {-1.0, Edge::start, 1.0, 0},  // before everything: the first start
        {1.99, Edge::end, 2.99, 0},   // just before the first join
        {2.0, Edge::end, 3.0, 0},     // the join, as an end: the earlier stretch's end
        {2.0, Edge::start, 10.0, 1},  // the join, as a start: the later stretch's start
        {3.25, Edge::start, 11.25, 1}, // inside the second
        {3.25, Edge::end, 11.25, 1},
        {4.5, Edge::end, 12.5, 1},    // the second join
        {4.5, Edge::start, 25.0, 2},
        {5.5, Edge::end, 26.0, 2},    // the last end
        {5.5, Edge::start, 26.0, 2},
        {9.0, Edge::end, 26.0, 2},    // past everything: the last end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.packed << (c.edge == Edge::start ? " start" : " end"));
        EXPECT_EQ(packing.stretchAt(c.packed, c.edge), c.stretch);
        EXPECT_NEAR(packing.toRecording(c.packed, c.edge), c.recording, 1e-9);
    }
    // Inside a named stretch a time is clamped to it, never carried into the cut beside it.
    EXPECT_NEAR(packing.toRecording(2.4, std::size_t(0)), 3.0, 1e-9);
    EXPECT_NEAR(packing.toRecording(1.6, std::size_t(1)), 10.0, 1e-9);
    // What holds most of a span: the side of the join with more of it.
    EXPECT_EQ(packing.mostOf(1.9, 2.3), 1u);
    EXPECT_EQ(packing.mostOf(1.6, 2.1), 0u);
    EXPECT_EQ(packing.mostOf(1.0, 5.0), 1u);
}

TEST(PackedSpeechTest, LongPausesAreCutWithAMarginAndShortOnesStay) {
    // Speech 0–3 s, a pause of 7 s, speech 10–12 s, a pause of 1.5 s, speech 13.5–15 s, then 25 s
    // of silence.
    const auto samples = join({tone(3), std::vector<float>(at(7), 0.0f), tone(2), std::vector<float>(at(1.5), 0.0f),
                               tone(1.5), std::vector<float>(at(25), 0.0f)});
    const PackedSpeech packing = PackedSpeech::of(samples);
    const double margin = double(PackedSpeech::margin) / rate;
    EXPECT_EQ(packing.stretches(), (std::vector<PackedSpeech::Stretch>{
                                       {0, 0, at(3 + margin)},
                                       {at(10 - margin), at(3 + margin), at(5 + 2 * margin)}}));
    EXPECT_FALSE(packing.cutsNothing(samples.size()));
    const auto packed = packing.samples(samples);
    ASSERT_EQ(packed.size(), packing.length());
    // The packed samples are the recording's own, stretch by stretch.
    EXPECT_EQ(packed[at(1)], samples[at(1)]);
    EXPECT_EQ(packed[at(3 + margin) + at(0.75)], samples[at(10 - margin) + at(0.75)]);
    EXPECT_EQ(packed.back(), samples[at(15 + margin) - 1]);

    EXPECT_TRUE(PackedSpeech::of(std::vector<float>(at(40), 0.0f)).stretches().empty());
    const auto steady = tone(40);
    EXPECT_TRUE(PackedSpeech::of(steady).cutsNothing(steady.size()));
}

// Words and segments decoded from packed samples land on the recording's speech, never in a cut
// pause: a word over a join goes to the side that holds most of it, a segment over a join is
// split there by its words, and one without words stays on the side that holds most of it.
TEST(PackedSpeechTest, NothingIsPlacedInsideACutPause) {
    const PackedSpeech packing = threeStretches();
    // One chunk over all the packed samples, a second chunk starting at 4 s of them.
    const std::vector<AudioChunk> chunks{{0, at(4)}, {at(4), at(1.5)}};
    WhisperChunkResult first{QStringLiteral(" раз два три"), QStringLiteral("ru"), {}};
    first.segments = {
        segment(0.2, 3.0, {{QStringLiteral(" раз"), 0.2, 0.9},
                           {QStringLiteral(" два"), 1.8, 2.3},   // mostly after the join
                           {QStringLiteral(" три"), 2.5, 3.0}}),
    };
    // A decode that failed Whisper's compression check fails in every part of it.
    first.segments[0].compressionRatio = 2.7;
    WhisperChunkResult second{QStringLiteral(" четыре"), QStringLiteral("ru"), {}};
    second.segments = {
        segment(0.1, 1.2, {{QStringLiteral(" четыре"), 0.1, 0.45}, {QStringLiteral(" пять"), 0.6, 1.2}}),
        segment(0.3, 0.6, {}), // no words, most of it before the join at 4.5 s
    };
    second.segments.back().text = QStringLiteral(" шесть");
    const TranscriptionResult result =
        WhisperBatchTranscription::assemble(chunks, {{first}, {second}}, at(30), packing);

    ASSERT_EQ(result.segments.size(), 5u);
    const struct {
        const char* text;
        double start;
        double end;
        std::size_t words;
    } expected[] = {
        {"раз", 1.2, 3.0, 1},        // the first segment up to the first join
        {"два три", 10.0, 11.0, 2},  // and from it, with the word that was mostly there
        {"четыре", 12.1, 12.5, 1},   // the second chunk's first segment before the second join
        {"пять", 25.0, 25.7, 1},
        {"шесть", 12.3, 12.5, 0},
    };
    for (std::size_t i = 0; i < result.segments.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& got = result.segments[i];
        EXPECT_EQ(got.id, qint64(i));
        EXPECT_EQ(got.text, QString::fromUtf8(expected[i].text));
        EXPECT_NEAR(got.startTime, expected[i].start, 1e-9);
        EXPECT_NEAR(got.endTime, expected[i].end, 1e-9);
        EXPECT_EQ(got.words.size(), expected[i].words);
        EXPECT_EQ(got.compressionRatio, i < 2 ? 2.7 : 1.0);
        EXPECT_TRUE(onSpeech(packing, got.startTime, got.endTime)) << got.startTime << "…" << got.endTime;
        for (const auto& word : got.words)
            EXPECT_TRUE(onSpeech(packing, word.startTime, word.endTime))
                << word.text.toStdString() << " " << word.startTime << "…" << word.endTime;
    }
    EXPECT_NEAR(result.segments[1].words.front().startTime, 10.0, 1e-9);
    EXPECT_NEAR(result.segments[1].words.front().endTime, 10.3, 1e-9);
}

} // namespace packed_speech
