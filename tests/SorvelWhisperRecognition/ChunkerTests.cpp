#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SpeechFiles.h"

#include <gtest/gtest.h>

using sorvel::test::SpeechFiles;
using namespace sorvel::whisper;

namespace {

void expectContiguous(const std::vector<AudioChunk>& chunks, std::size_t total, std::size_t window) {
    ASSERT_FALSE(chunks.empty());
    EXPECT_EQ(chunks.front().seekOffset, 0u);
    for (std::size_t k = 0; k < chunks.size(); ++k) {
        EXPECT_LE(chunks[k].length, window);
        EXPECT_GT(chunks[k].length, 0u);
        if (k + 1 < chunks.size()) {
            EXPECT_EQ(chunks[k].seekOffset + chunks[k].length, chunks[k + 1].seekOffset);
        }
    }
    EXPECT_EQ(chunks.back().seekOffset + chunks.back().length, total);
}

std::vector<float> tone(std::size_t count, float level = 0.3f) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (i / 8) % 2 ? level : -level;
    return samples;
}

} // namespace

TEST(ChunkerTest, SpeechIsCutInTheMiddleOfItsLongPauses) {
    const auto& speech = SpeechFiles::meeting();
    const auto samples = AudioDecoder::decode(speech.path);
    const auto chunks = WhisperBatchTranscription::chunk(samples);
    ASSERT_EQ(chunks.size(), speech.longPauses.size() + 1);
    expectContiguous(chunks, samples.size(), WhisperBatchTranscription::windowLength);
    for (std::size_t k = 0; k + 1 < chunks.size(); ++k) {
        const double cut = double(chunks[k].seekOffset + chunks[k].length) / 16000;
        const auto [pauseStart, pauseEnd] = speech.longPauses[k];
        SCOPED_TRACE(k);
        EXPECT_GT(cut, pauseStart + 0.5);
        EXPECT_LT(cut, pauseEnd - 0.5);
    }
}

TEST(ChunkerTest, WindowEdgesAndAudioWithoutPauses) {
    constexpr std::size_t window = WhisperBatchTranscription::windowLength;
    // At most one window: one chunk, no analysis.
    EXPECT_EQ(WhisperBatchTranscription::chunk(tone(window)), (std::vector<AudioChunk>{{0, window}}));
    // Continuous sound gives full windows and the rest.
    const auto loud = WhisperBatchTranscription::chunk(tone(window + 1));
    EXPECT_EQ(loud, (std::vector<AudioChunk>{{0, window}, {window, 1}}));
    // A pause inside the first second is too close to the start to cut at.
    std::vector<float> early = tone(2 * window);
    std::fill(early.begin() + 4800, early.begin() + 11200, 0.0f);
    EXPECT_EQ(WhisperBatchTranscription::chunk(early).front().length, window);
    // A quiet stretch at 20 s is cut at its middle frame.
    std::vector<float> paused = tone(window + 16000);
    std::fill(paused.begin() + 320000, paused.begin() + 340800, 0.0f);
    const auto chunks = WhisperBatchTranscription::chunk(paused);
    expectContiguous(chunks, paused.size(), window);
    EXPECT_EQ(chunks.front().length, 329600u);
}

TEST(ChunkerTest, SplitPointsKeepTheirMarginAndPreferQuiet) {
    const VoiceActivityChunker chunker;
    constexpr std::size_t margin = 80000;
    const struct {
        std::size_t length;
        std::size_t quietFrom, quietTo; // samples, empty when equal
        std::size_t point;
    } cases[] = {
        {300000, 0, 0, 150000},           // no quiet stretch: the middle
        {300000, 160000, 176000, 168000}, // quiet inside the bounds: its middle
        {300000, 16000, 64000, 150000},   // quiet only within the margin: the middle
        {300000, 64000, 112000, 96000},   // quiet across the margin: the part inside counts
        {120000, 0, 0, 60000},            // too short for both margins: the middle
    };
    for (const auto& c : cases) {
        std::vector<float> piece = tone(c.length);
        std::fill(piece.begin() + std::ptrdiff_t(c.quietFrom), piece.begin() + std::ptrdiff_t(c.quietTo),
                  0.0f);
        EXPECT_EQ(chunker.splitPoint(piece, margin), c.point) << c.length << " " << c.quietFrom;
    }
}
