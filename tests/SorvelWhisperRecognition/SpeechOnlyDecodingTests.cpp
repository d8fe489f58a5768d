#include "SorvelWhisper/AudioDecoder.h"
#include "SorvelWhisper/LocalWhisperTokenizer.h"
#include "SorvelWhisper/WhisperBatchTranscription.h"
#include "SorvelWhisper/WhisperChunkRecognition.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"
#include "SorvelWhisper/WhisperRecognizer.h"
#include "SorvelWhisper/WhisperTokenizerFile.h"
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

// Every chunk decoded, silent ones too: what the transcription did before it skipped them.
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
    return WhisperBatchTranscription::assemble(pieces, results, samples.size());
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

TEST(SpeechOnlyDecodingTest, SilentChunksAreNotDecodedAndTheSpeechKeepsItsWordsAndTimes) {
    const test::TestHome home;
    const auto meeting = AudioDecoder::decode(SpeechFiles::meeting().path);
    const auto samples =
        join({slice(meeting, 0, 12), std::vector<float>(40 * rate, 0.0f), slice(meeting, 20, 32)});
    const QString path = home.path() + QStringLiteral("/pauses.wav");
    writeWav(path, samples);
    const auto decoded = AudioDecoder::decode(path);
    const auto chunks = WhisperBatchTranscription::chunk(decoded);
    const VoiceActivityChunker chunker;
    std::vector<AudioChunk> silent;
    for (const AudioChunk& chunk : chunks)
        if (!chunker.holdsSpeech(std::span(decoded).subspan(chunk.seekOffset, chunk.length)))
            silent.push_back(chunk);
    ASSERT_FALSE(silent.empty());
    const auto inSilence = [&](double start, double end) {
        return std::any_of(silent.begin(), silent.end(),
                           [&](const AudioChunk& c) { return inside(start, c) && inside(end, c); });
    };

    const TranscriptionResult skipping = WhisperBatchTranscription::run(
        path, fixtureRecognizer(), &fixtureTokenizer(), WhisperDecodingOptions{}, {}, {});
    const TranscriptionResult full = everyChunkDecoded(decoded);

    // The full pass says something over the silence, for the hallucination filter to remove.
    const auto saidInSilence = [&](const TranscriptionResult& result) {
        std::size_t said = 0;
        for (const auto& segment : result.segments)
            said += inSilence(segment.startTime, segment.endTime);
        for (const auto& span : result.emptySpans)
            said += inSilence(span.start, span.end);
        return said;
    };
    EXPECT_GT(saidInSilence(full), 0u);
    EXPECT_EQ(saidInSilence(skipping), 0u);

    std::vector<TranscriptionSegment> spoken;
    for (const auto& segment : full.segments)
        if (!inSilence(segment.startTime, segment.endTime)) spoken.push_back(segment);
    ASSERT_EQ(skipping.segments.size(), spoken.size());
    ASSERT_FALSE(spoken.empty());
    // Within one token's time (20 ms) on the recording's clock.
    constexpr double token = 0.02;
    for (std::size_t i = 0; i < spoken.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& got = skipping.segments[i];
        EXPECT_EQ(got.text, spoken[i].text);
        EXPECT_NEAR(got.startTime, spoken[i].startTime, token);
        EXPECT_NEAR(got.endTime, spoken[i].endTime, token);
        ASSERT_EQ(got.words.size(), spoken[i].words.size());
        for (std::size_t w = 0; w < got.words.size(); ++w) {
            EXPECT_EQ(got.words[w].text, spoken[i].words[w].text);
            EXPECT_NEAR(got.words[w].startTime, spoken[i].words[w].startTime, token);
            EXPECT_NEAR(got.words[w].endTime, spoken[i].words[w].endTime, token);
        }
    }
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
    EXPECT_EQ(nlohmann::json(regauged).dump(), nlohmann::json(plain).dump());
}

// The padding asked for reaches the engine: a caption window padded by a second is encoded from
// other frames than with the engine's ten seconds.
TEST(SpeechOnlyDecodingTest, ThePaddingReachesTheEngine) {
    auto samples = AudioDecoder::decode(SpeechFiles::meeting().path);
    samples.resize(10 * rate);
    const auto engine = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 1);
    const auto captions = WhisperRecognizer::create(fixtureFolder(), QStringLiteral("ru"), 1,
                                                    WhisperRecognizer::captionPadding);
    EXPECT_EQ(engine->tailPadding(), WhisperRecognizer::enginePadding);
    EXPECT_EQ(captions->tailPadding(), WhisperRecognizer::captionPadding);
    const RecognizerOutput padded = engine->decode(samples);
    const RecognizerOutput short_ = captions->decode(samples);
    EXPECT_FALSE(short_.tokens.empty());
    EXPECT_NE(padded.text, short_.text);
    EXPECT_EQ(WhisperLocalTranscriber::tailPaddingFor(SpeechEngine::liveWhisper), WhisperRecognizer::captionPadding);
    EXPECT_EQ(WhisperLocalTranscriber::tailPaddingFor(SpeechEngine::batchWhisper), WhisperRecognizer::enginePadding);
}

} // namespace speech_only
