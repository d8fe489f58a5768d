#pragma once

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace sorvel::whisper {

struct WhisperDecodingOptions;

// Whisper's decoding loop over a decoder asked one step at a time, as the engine runs it (the same
// timestamp rules and caps), with what the engine's loop lacks: the log probability of every
// token, the no-speech probability, and a decode that looped or lost its way tried again at a
// higher temperature, drawing among the likeliest tokens.
namespace WhisperDecodeLoop {

struct Vocabulary {
    int32_t eot = 0;
    int32_t noTimestamps = 0;
    int32_t noSpeech = 0;
    // Each text token's bytes, by id; ids past the end (special tokens, timestamps) have none.
    std::vector<QByteArray> texts;
    // By id, the text tokens that open on a lower-case letter (after a space); empty: never asked.
    std::vector<bool> lowerCaseStarts;

    [[nodiscard]] int32_t timestampBegin() const { return noTimestamps + 1; }
    // lowerCaseStarts made from texts.
    void markLowerCaseStarts();
    // The text the tokens spell, timestamps and special tokens left out.
    [[nodiscard]] QByteArray textOf(std::span<const int32_t> tokens) const;
};

// When a decode is tried again, and how.
struct Fallback {
    // Tried in turn while the decode before needs it; one: greedy only.
    std::vector<double> temperatures{0.0};
    // Above 0, a token is drawn among the topK likeliest.
    int topK = 5;
    std::optional<double> compressionRatioThreshold;
    std::optional<double> logProbabilityThreshold;
    std::optional<double> firstTokenLogProbabilityThreshold;
    std::optional<double> noSpeechThreshold;
    // A decode that reads caseless is tried once more with its first word cased (readsCaseless).
    bool casedAgain = false;

    static Fallback of(const WhisperDecodingOptions& options);
    friend bool operator==(const Fallback&, const Fallback&) = default;
};

struct Decoded {
    // The tokens drawn after the start sequence, timestamps among them, the end of text not.
    std::vector<int32_t> tokens;
    // Each token's log probability as drawn, among the tokens the rules left.
    std::vector<float> logProbabilities;
    // The decode drew the end of text (not stopped by a cap); its log probability.
    std::optional<float> endLogProbability;
    // Each step's cross-attention, as the decoder gave it, in the order of tokens.
    std::vector<std::vector<float>> attention;
    double temperature = 0;
    double noSpeechProbability = 0;
    float compressionRatio = 0;
    // Its text's second half's (WhisperTextCompression::endCompressionRatio).
    float endCompressionRatio = 0;
    double averageLogProbability = 0;
    // The first token's, where one was drawn before the end of text.
    std::optional<double> firstLogProbability;
    // Decodes run for the piece at each temperature tried, this one among them.
    int attempts = 0;
    // It read caseless and was decoded once more with its first word cased.
    bool casedAgain = false;
};

// One decoder step: the token at the offset in, the next token's logits and the step's
// cross-attention out; false when the decoder failed.
struct StepOutput {
    std::vector<float> logits;
    std::vector<float> attention;
};
using Step = std::function<bool(int32_t token, int64_t offset, StepOutput& output)>;

// The engine's rules for the logits of the next token after `tokens` (the start sequence first,
// `sampleBegin` long): a timestamp first, at most maxInitialTimestamp steps in (negative: any),
// timestamps in pairs and never back, and a timestamp forced where timestamps together are likelier
// than any text token.
void applyTimestampRules(std::span<float> logits, std::span<const int64_t> tokens, std::size_t sampleBegin,
                         const Vocabulary& vocabulary, int maxInitialTimestamp);

// Whether the decode is written as one run of lower-case words without a mark: at least
// caselessWords of them, no capital and no punctuation («hi john thanks for making time how was
// the trip…»), the style large-v3-turbo falls into on some pieces, and its words with it.
inline constexpr int caselessWords = 8;
bool readsCaseless(const Decoded& decoded, const Vocabulary& vocabulary);

// Whether a decode is to be tried again at the next temperature: it repeats itself, or its first
// token is unlikely, or its tokens are on average, unless the piece is likely silence.
bool needsFallback(const Decoded& decoded, const Fallback& fallback);
inline constexpr double keptTokenShare = 0.75;

// The decode of a piece from the start sequence's logits: `startLogits` are those at its last
// token, `noSpeechProbability` is read at its first. Each temperature in turn while the decode
// before needs a fallback; the first that needs none is the answer, else the likeliest of those
// that did not repeat themselves (else of all). Where the fallback asks, an answer that reads
// caseless is decoded once more at its temperature with its first word's text token opening on
// anything but a lower-case letter, and that one is the answer unless it needs a fallback, reads
// caseless too or ends early (fewer than keptTokenShare of the text tokens). At most `cap` tokens
// (the engine's cap for the piece's length), and none past the text context. Nothing when a step
// failed.
std::optional<Decoded> decode(std::span<const float> startLogits, double noSpeechProbability,
                              std::span<const int64_t> start, int cap, int textContext, const Vocabulary& vocabulary,
                              const Fallback& fallback, const Step& step);

// The no-speech probability from the logits at the start of transcript.
double noSpeechProbabilityOf(std::span<const float> logits, const Vocabulary& vocabulary);

} // namespace WhisperDecodeLoop

} // namespace sorvel::whisper
