#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/PackedSpeech.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperChunkRecognition.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"
#include "SorvelWhisper/WhisperWindowSeams.h"
#include "SameTranscription.h"
#include "SpeechFiles.h"
#include "support/BuildTree.h"
#include "support/TestHome.h"

#include <QFile>
#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace sorvel;
using namespace sorvel::whisper;
using sorvel::test::SpeechFiles;

// Named, so that its helpers stay apart from those of the other files compiled in one unit.
namespace speech_only {
namespace {

constexpr std::size_t rate = 16000;
constexpr std::size_t window = WhisperBatchTranscription::windowLength;

QString fixtureFolder() {
    return test::sourceDirectory() + QStringLiteral("/tests/fixtures/models/whisper");
}

const WhisperRecognizer& fixtureRecognizer() {
    static const auto recognizer = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"));
    return *recognizer;
}

const LocalWhisperTokenizer& fixtureTokenizer() {
    static const LocalWhisperTokenizer tokenizer(WhisperTokenizerFile::load(fixtureFolder()));
    return tokenizer;
}

// 16 kHz mono 16-bit PCM.
void writeWav(const QString& path, const std::vector<float>& samples) {
    QByteArray data;
    for (const float sample : samples) {
        const auto value = qint16(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
        data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
    }
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray file = "RIFF" + u32(quint32(36 + data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) +
                      u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) + data;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(file);
}

// Square waves of 2 s with pauses of 0.3 s between them.
std::vector<float> burstsWithShortPauses(std::size_t seconds) {
    std::vector<float> samples(seconds * rate);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = i % 36800 < 32000 ? ((i / 8) % 2 ? 0.3f : -0.3f) : 0.0f;
    return samples;
}

std::vector<float> tone(std::size_t count) {
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i)
        samples[i] = (i / 8) % 2 ? 0.3f : -0.3f;
    return samples;
}

std::vector<float> join(std::initializer_list<std::vector<float>> parts) {
    std::vector<float> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::vector<float> slice(const std::vector<float>& samples, double from, double to) {
    return {samples.begin() + std::ptrdiff_t(from * rate), samples.begin() + std::ptrdiff_t(to * rate)};
}

// Every chunk decoded, silent ones too, and joined at their cuts: what the transcription did before
// it skipped them.
TranscriptionResult everyChunkDecoded(const std::vector<float>& samples) {
    const auto chunks = WhisperBatchTranscription::chunk(samples);
    WhisperChunkRecognition recognition(fixtureRecognizer());
    std::vector<AudioChunk> pieces;
    std::vector<std::vector<WhisperChunkResult>> results;
    for (const AudioChunk& chunk : chunks)
        for (const auto& piece : recognition.recognise(samples, chunk)) {
            pieces.push_back(piece.chunk);
            results.push_back({WhisperChunkResult::from(piece.output, &fixtureTokenizer(),
                                                        double(piece.chunk.length) / rate, true)});
        }
    TranscriptionResult result = WhisperBatchTranscription::assemble(pieces, results, samples.size());
    std::vector<WhisperWindowSeams::Cut> cuts;
    for (std::size_t k = 1; k < chunks.size(); ++k)
        cuts.push_back({double(chunks[k].seekOffset) / rate, double(chunks[k].seekOffset) / rate});
    WhisperWindowSeams::joinWordsCutInTwo(result, cuts);
    return result;
}

bool inside(double time, const AudioChunk& chunk) {
    return time >= double(chunk.seekOffset) / rate - 1e-9 &&
           time <= double(chunk.seekOffset + chunk.length) / rate + 1e-9;
}

} // namespace

TEST(ChunkPackingTest, ChunksArePackedCloseToTheWindowAtPauses) {
    const auto samples = burstsWithShortPauses(120);
    const auto chunks = WhisperBatchTranscription::chunk(samples);
    // 120 s in windows of 29.5 s: five passes at the least, and five it takes.
    ASSERT_EQ(chunks.size(), 5u);
    std::size_t end = 0;
    for (const AudioChunk& chunk : chunks) {
        EXPECT_EQ(chunk.seekOffset, end);
        EXPECT_LE(chunk.length, window);
        end = chunk.seekOffset + chunk.length;
        if (end < samples.size()) EXPECT_EQ(samples[end], 0.0f) << "cut in sound at " << end;
    }
    EXPECT_EQ(end, samples.size());
}

TEST(ChunkPackingTest, ALongSilenceBecomesChunksOfItsOwnThatHoldNoSpeech) {
    const auto samples = join({tone(10 * rate), std::vector<float>(40 * rate, 0.0f), tone(10 * rate)});
    const auto chunks = WhisperBatchTranscription::chunk(samples);
    const VoiceActivityChunker chunker;
    std::vector<AudioChunk> speech;
    for (const AudioChunk& chunk : chunks)
        if (chunker.holdsSpeech(std::span(samples).subspan(chunk.seekOffset, chunk.length)))
            speech.push_back(chunk);
    // A second of the silence stays beside the sound on each side.
    EXPECT_EQ(speech, (std::vector<AudioChunk>{{0, 11 * rate}, {49 * rate, 11 * rate}}));
    EXPECT_EQ(chunks.front().seekOffset, 0u);
    EXPECT_EQ(chunks.back().seekOffset + chunks.back().length, samples.size());
    for (const AudioChunk& chunk : chunks)
        EXPECT_LE(chunk.length, window);
}

TEST(ChunkPackingTest, PausesAreLeftOutOnlyWhereThatSavesAWindowWithSpeech) {
    const auto silence = [](double seconds) { return std::vector<float>(std::size_t(seconds * rate), 0.0f); };
    const auto sound = [](double seconds) { return tone(std::size_t(seconds * rate)); };
    struct Case {
        const char* name;
        std::vector<float> samples;
        bool packed;
    };
    const Case cases[] = {
        {"two lines 40 s apart share a window", join({sound(10), silence(40), sound(10)}), true},
        {"two lines 15 s apart share a window", join({sound(10), silence(15), sound(10)}), true},
        {"two long lines take two windows either way", join({sound(20), silence(5), sound(20)}), false},
        {"within one window", join({sound(5), silence(20), sound(3)}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PackedSpeech packing = WhisperBatchTranscription::packingOf(c.samples);
        EXPECT_EQ(!packing.cutsNothing(c.samples.size()), c.packed);
        EXPECT_FALSE(packing.stretches().empty());
    }
    // Nobody spoke: nothing to decode.
    EXPECT_TRUE(WhisperBatchTranscription::packingOf(silence(60)).stretches().empty());
}

// A file longer than a window loses its long silences before the encoder: the speech on either
// side of one shares a window, nothing is said in the silence, and every word keeps its place on
// the recording's clock.
TEST(SpeechOnlyDecodingTest, ALongSilenceIsCutOutAndTheSpeechKeepsItsWordsAndTimes) {
    const test::TestHome home;
    const auto meeting = AudioDecoder::decode(SpeechFiles::meeting().path);
    const auto samples =
        join({slice(meeting, 0, 12), std::vector<float>(40 * rate, 0.0f), slice(meeting, 20, 32)});
    const QString path = home.path() + QStringLiteral("/pauses.wav");
    writeWav(path, samples);
    const auto decoded = AudioDecoder::decode(path);
    const PackedSpeech packing = PackedSpeech::of(decoded);
    ASSERT_GE(packing.stretches().size(), 2u);
    // The cut over the 40 s of silence, on the recording's clock.
    double cutStart = 0;
    double cutEnd = 0;
    for (std::size_t i = 0; i + 1 < packing.stretches().size(); ++i) {
        const auto& before = packing.stretches()[i];
        const double from = double(before.recordingStart + before.length) / rate;
        const double to = double(packing.stretches()[i + 1].recordingStart) / rate;
        if (from <= 13.0 && to >= 51.0) std::tie(cutStart, cutEnd) = std::pair(from, to);
    }
    ASSERT_LT(cutStart, cutEnd) << "the silence was not cut";
    // Both sides of it fill one window: one pass where there were two.
    ASSERT_LE(packing.length(), window);
    const auto inCut = [&](double start, double end) { return end > cutStart + 1e-9 && start < cutEnd - 1e-9; };

    const TranscriptionResult skipping = WhisperBatchTranscription::run(
        path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {});
    const TranscriptionResult full = everyChunkDecoded(decoded);

    // The pass over every chunk says something over the silence, for the hallucination filter to
    // remove; the packed pass says nothing there, not even a word.
    const auto saidInSilence = [&](const TranscriptionResult& result) {
        std::size_t said = 0;
        for (const auto& segment : result.segments) {
            said += inCut(segment.startTime, segment.endTime);
            for (const auto& word : segment.words)
                said += inCut(word.startTime, word.endTime);
        }
        for (const auto& span : result.emptySpans)
            said += inCut(span.start, span.end);
        return said;
    };
    EXPECT_GT(saidInSilence(full), 0u);
    EXPECT_EQ(saidInSilence(skipping), 0u);

    // The words are those of the packed samples decoded as they are, each moved by the silence cut
    // before it: 20 ms token times make any slip of the map show.
    const auto packed = packing.samples(decoded);
    WhisperChunkRecognition recognition(fixtureRecognizer());
    const auto onTheRecording = [&](double packedTime, bool isEnd) {
        for (const auto& stretch : packing.stretches()) {
            const double from = double(stretch.packedStart) / rate;
            const double to = from + double(stretch.length) / rate;
            if (packedTime >= from && (packedTime < to || (isEnd && packedTime <= to)))
                return double(stretch.recordingStart) / rate + (packedTime - from);
        }
        return -1.0;
    };
    std::vector<TranscriptionWord> expected;
    std::vector<bool> overAJoin;
    for (const auto& piece : recognition.recognise(packed, {0, packed.size()})) {
        const double offset = double(piece.chunk.seekOffset) / rate;
        const double duration = double(piece.chunk.length) / rate;
        const WhisperChunkResult plain = WhisperChunkResult::from(piece.output, &fixtureTokenizer(), duration, true);
        for (const auto& segment : plain.segments)
            for (const auto& word : segment.words) {
                const double start = offset + std::clamp(word.start, 0.0, duration);
                const double end = offset + std::clamp(word.end, 0.0, duration);
                expected.push_back({word.text, onTheRecording(start, false), onTheRecording(end, true)});
                const double length = expected.back().endTime - expected.back().startTime;
                overAJoin.push_back(std::abs(length - (end - start)) > 1e-6);
            }
    }
    std::vector<TranscriptionWord> got;
    for (const auto& segment : skipping.segments)
        got.insert(got.end(), segment.words.begin(), segment.words.end());
    ASSERT_FALSE(expected.empty());
    ASSERT_EQ(got.size(), expected.size());
    std::size_t afterTheCut = 0;
    for (std::size_t w = 0; w < got.size(); ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(got[w].text, expected[w].text);
        // A word over a join is moved to one side of it; the others land exactly.
        if (overAJoin[w]) continue;
        EXPECT_NEAR(got[w].startTime, expected[w].startTime, 1e-6);
        EXPECT_NEAR(got[w].endTime, expected[w].endTime, 1e-6);
        afterTheCut += got[w].startTime >= cutEnd;
    }
    EXPECT_GT(afterTheCut, 0u);
    // The second stretch of speech keeps its place after the silence.
    EXPECT_GT(skipping.segments.back().startTime, 51.0);
}

// With no chunk to skip, the speech-only pass is the pass over every chunk: the same transcript,
// byte for byte, from the same engine in the same process.
TEST(SpeechOnlyDecodingTest, ARecordingWithoutSilenceKeepsItsTranscriptByteForByte) {
    const test::TestHome home;
    // The meeting over a steady hum: no frame is quiet enough to count as a pause.
    auto samples = AudioDecoder::decode(SpeechFiles::meeting().path);
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.8f * samples[i] + 0.1f * float(std::sin(2 * M_PI * 220.0 * double(i) / rate));
    const QString path = home.path() + QStringLiteral("/hum.wav");
    writeWav(path, samples);
    const auto decoded = AudioDecoder::decode(path);
    const auto activity = EnergyVoiceActivityDetector().voiceActivity(decoded);
    ASSERT_EQ(std::count(activity.begin(), activity.end(), false), 0);
    const auto chunks = WhisperBatchTranscription::chunk(decoded);
    ASSERT_GE(chunks.size(), 3u);
    const VoiceActivityChunker chunker;
    for (const AudioChunk& chunk : chunks)
        ASSERT_TRUE(chunker.holdsSpeech(std::span(decoded).subspan(chunk.seekOffset, chunk.length)))
            << "chunk at " << chunk.seekOffset;

    const TranscriptionResult skipping = WhisperBatchTranscription::run(
        path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {});
    const TranscriptionResult full = everyChunkDecoded(decoded);
    // Something of every chunk is there to lose: the comparison below is not one of two empty results.
    for (const AudioChunk& chunk : chunks)
        EXPECT_TRUE(std::any_of(full.segments.begin(), full.segments.end(),
                                [&](const TranscriptionSegment& s) {
                                    return !s.words.empty() && inside(s.startTime, chunk) &&
                                           inside(s.endTime, chunk);
                                }))
            << "nothing said in the chunk at " << chunk.seekOffset;
    EXPECT_EQ(nlohmann::json(skipping).dump(1), nlohmann::json(full).dump(1));
}

// Before each later chunk with sound the runtime may hand over the same model with another thread
// count; the file is decoded on it from there, to the same result.
TEST(SpeechOnlyDecodingTest, ThreadsAreRecountedBetweenChunksWithSound) {
    const auto& speech = SpeechFiles::meeting();
    const TranscriptionResult plain = WhisperBatchTranscription::run(
        speech.path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {});
    std::vector<std::size_t> asked;
    std::vector<int> countsSeen;
    const TranscriptionResult regauged = WhisperBatchTranscription::run(
        speech.path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {},
        [&](const WhisperRecognizer& current, std::size_t left) -> std::shared_ptr<const WhisperRecognizer> {
            asked.push_back(left);
            countsSeen.push_back(current.threadCount());
            if (asked.size() > 1) return nullptr;
            return WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 2);
        });
    // Three chunks: asked before the second and the third, with what is left including it.
    EXPECT_EQ(asked, (std::vector<std::size_t>{2, 1}));
    EXPECT_EQ(countsSeen, (std::vector<int>{1, 2}));
    test::expectSameTranscription(regauged, plain);
}

// The padding asked for reaches the engine: a window padded by a second is encoded from other
// frames than with the engine's ten seconds.
TEST(SpeechOnlyDecodingTest, ThePaddingReachesTheEngine) {
    auto samples = AudioDecoder::decode(SpeechFiles::meeting().path);
    samples.resize(10 * rate);
    const auto engine = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 1);
    const auto second = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 1, 100);
    EXPECT_EQ(engine->tailPadding(), WhisperRecognizer::enginePadding);
    EXPECT_EQ(second->tailPadding(), 100);
    const RecognizerOutput padded = engine->decode(samples);
    const RecognizerOutput short_ = second->decode(samples);
    EXPECT_FALSE(short_.tokens.empty());
    EXPECT_NE(padded.text, short_.text);
    EXPECT_EQ(WhisperLocalTranscriber::tailPaddingFor(SpeechEngine::liveWhisper), WhisperRecognizer::captionPadding);
    EXPECT_EQ(WhisperLocalTranscriber::tailPaddingFor(SpeechEngine::batchWhisper), WhisperRecognizer::enginePadding);
}

} // namespace speech_only
