#include "WhisperDecodeLoop.h"

#include "WhisperDecodingOptions.h"
#include "WhisperTextCompression.h"

#include <QString>
#include <QStringView>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace sorvel::whisper::WhisperDecodeLoop {
namespace {

constexpr float negativeInfinity = -std::numeric_limits<float>::infinity();
// The first timestamp lies at most a second into the piece.
constexpr int maxInitialTimestamp = 50;
// Every piece draws from the same sequence: the same audio is written the same way each time.
constexpr std::mt19937::result_type drawSeed = 5489U;

// Over the whole vocabulary at every step: only logits within 30 of the largest are summed, since
// the others together (fewer than 52,000 of them) weigh less than 5e-9 of it.
double logSumExp(std::span<const float> logits) {
    const float most = *std::max_element(logits.begin(), logits.end());
    if (most == negativeInfinity) return -std::numeric_limits<double>::infinity();
    const float floor = most - 30.0F;
    double sum = 0;
    for (const float logit : logits)
        if (logit > floor) sum += double(std::exp(logit - most));
    return double(most) + std::log(sum);
}

// The greedy pick is the engine's: the first of the largest.
int32_t argmax(std::span<const float> logits) {
    return int32_t(std::max_element(logits.begin(), logits.end()) - logits.begin());
}

int32_t draw(std::span<const float> logits, double temperature, int topK, std::mt19937& random) {
    if (temperature <= 0) return argmax(logits);
    std::vector<int32_t> order(logits.size());
    std::iota(order.begin(), order.end(), 0);
    const auto byLogit = [&](int32_t a, int32_t b) { return logits[std::size_t(a)] > logits[std::size_t(b)]; };
    const auto kept = topK > 0 ? std::min<std::size_t>(std::size_t(topK), order.size()) : order.size();
    std::partial_sort(order.begin(), order.begin() + std::ptrdiff_t(kept), order.end(), byLogit);
    order.resize(kept);
    const double most = logits[std::size_t(order.front())];
    std::vector<double> weights;
    for (const int32_t token : order) {
        const float logit = logits[std::size_t(token)];
        weights.push_back(logit == negativeInfinity ? 0.0 : std::exp((double(logit) - most) / temperature));
    }
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    return order[pick(random)];
}

Decoded attempt(std::span<const float> startLogits, std::span<const int64_t> start, int cap, int textContext,
                const Vocabulary& vocabulary, double temperature, int topK, std::mt19937& random, const Step& step,
                bool casedStart, bool& failed) {
    Decoded decoded;
    decoded.temperature = temperature;
    std::vector<int64_t> all(start.begin(), start.end());
    std::vector<float> logits(startLogits.begin(), startLogits.end());
    StepOutput output;
    bool wroteText = false;
    for (int i = 0; i < cap; ++i) {
        applyTimestampRules(logits, all, start.size(), vocabulary, i == 0 ? maxInitialTimestamp : -1);
        if (casedStart && !wroteText)
            for (std::size_t t = 0; t < vocabulary.lowerCaseStarts.size() && t < logits.size(); ++t)
                if (vocabulary.lowerCaseStarts[t]) logits[t] = negativeInfinity;
        const int32_t token = draw(logits, temperature, topK, random);
        wroteText = wroteText || token < vocabulary.eot;
        const auto logProbability = float(double(logits[std::size_t(token)]) - logSumExp(logits));
        if (token == vocabulary.eot) {
            decoded.endLogProbability = logProbability;
            break;
        }
        decoded.tokens.push_back(token);
        decoded.logProbabilities.push_back(logProbability);
        all.push_back(token);
        const auto offset = int64_t(start.size()) + i;
        if (!step(token, offset, output)) {
            failed = true;
            return decoded;
        }
        if (output.logits.size() != logits.size()) {
            failed = true;
            return decoded;
        }
        decoded.attention.push_back(std::move(output.attention));
        // The engine's loop: the last position of the context is never fed.
        if (offset + 1 >= textContext - 1) break;
        logits.swap(output.logits);
    }
    return decoded;
}

void judge(Decoded& decoded, const Vocabulary& vocabulary) {
    const QString text = QString::fromUtf8(vocabulary.textOf(decoded.tokens));
    decoded.compressionRatio = WhisperTextCompression::compressionRatio(text);
    decoded.endCompressionRatio = WhisperTextCompression::endCompressionRatio(text);
    double sum = std::accumulate(decoded.logProbabilities.begin(), decoded.logProbabilities.end(), 0.0);
    if (decoded.endLogProbability) sum += *decoded.endLogProbability;
    decoded.averageLogProbability = sum / double(decoded.tokens.size() + 1);
    // The first token drawn, a timestamp: judged on its own, the first word's would send every
    // piece that opens on an unclear word to the higher temperatures (whisper-tiny's quick
    // exchange, whose first word is always such a one, came back with quotes drawn round its lines).
    if (!decoded.logProbabilities.empty()) decoded.firstLogProbability = decoded.logProbabilities.front();
}

std::size_t textTokens(const Decoded& decoded, const Vocabulary& vocabulary) {
    return std::size_t(std::count_if(decoded.tokens.begin(), decoded.tokens.end(),
                                     [&](int32_t token) { return token < vocabulary.eot; }));
}

} // namespace

void Vocabulary::markLowerCaseStarts() {
    lowerCaseStarts.assign(texts.size(), false);
    for (std::size_t t = 0; t < texts.size() && t < std::size_t(std::max(eot, 0)); ++t) {
        const QString text = QString::fromUtf8(texts[t]).trimmed();
        lowerCaseStarts[t] = !text.isEmpty() && text.front().isLower();
    }
}

bool readsCaseless(const Decoded& decoded, const Vocabulary& vocabulary) {
    const QString text = QString::fromUtf8(vocabulary.textOf(decoded.tokens));
    if (std::any_of(text.begin(), text.end(),
                    [](QChar c) { return c.isUpper() || QStringView(u".,?!;:").contains(c); }))
        return false;
    int words = 0;
    for (const QStringView word : QStringView(text).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLower(); })) ++words;
    return words >= caselessWords;
}

QByteArray Vocabulary::textOf(std::span<const int32_t> tokens) const {
    QByteArray text;
    for (const int32_t token : tokens)
        if (token >= 0 && token < eot && std::size_t(token) < texts.size()) text += texts[std::size_t(token)];
    return text;
}

Fallback Fallback::of(const WhisperDecodingOptions& options) {
    Fallback fallback;
    fallback.temperatures.clear();
    for (int i = 0; i <= std::max(options.temperatureFallbackCount, 0); ++i)
        fallback.temperatures.push_back(options.temperature + options.temperatureIncrementOnFallback * i);
    fallback.topK = options.topK;
    fallback.compressionRatioThreshold = options.compressionRatioThreshold;
    fallback.logProbabilityThreshold = options.logProbThreshold;
    fallback.firstTokenLogProbabilityThreshold = options.firstTokenLogProbThreshold;
    fallback.noSpeechThreshold = options.noSpeechThreshold;
    fallback.casedAgain = true;
    return fallback;
}

void applyTimestampRules(std::span<float> logits, std::span<const int64_t> tokens, std::size_t sampleBegin,
                         const Vocabulary& vocabulary, int maxInitial) {
    const auto size = int64_t(logits.size());
    const int64_t begin = vocabulary.timestampBegin();
    const int64_t eot = vocabulary.eot;
    if (begin >= size || eot >= begin || vocabulary.noTimestamps < 0) return;
    const auto fill = [&](int64_t from, int64_t to) {
        from = std::clamp<int64_t>(from, 0, size);
        to = std::clamp<int64_t>(to, from, size);
        std::fill(logits.begin() + from, logits.begin() + to, negativeInfinity);
    };
    logits[std::size_t(vocabulary.noTimestamps)] = negativeInfinity;

    const std::size_t sampled = tokens.size() > sampleBegin ? tokens.size() - sampleBegin : 0;
    const bool lastWasTimestamp = sampled >= 1 && tokens.back() >= begin;
    // Before two tokens are drawn, the one before the last counts as a timestamp: text follows
    // the first timestamp.
    const bool penultimateWasTimestamp = sampled < 2 || tokens[tokens.size() - 2] >= begin;
    int64_t lastTimestamp = -1;
    for (std::size_t i = sampleBegin; i < tokens.size(); ++i)
        if (tokens[i] >= begin) lastTimestamp = tokens[i];

    const bool first = sampled == 0;
    const bool opened = !first && lastWasTimestamp && penultimateWasTimestamp;
    const bool closing = !first && lastWasTimestamp && !penultimateWasTimestamp;
    const bool inText = !first && !lastWasTimestamp;

    if (first || closing) {
        // A timestamp must come; at a segment's close the text may also end.
        fill(0, eot);
        fill(eot + 1, begin);
        if (first) logits[std::size_t(eot)] = negativeInfinity;
    }
    if (opened) fill(begin, size);
    // Timestamps never go back; a new segment may open where the last one closed.
    if (lastTimestamp >= 0) fill(begin, closing ? lastTimestamp : lastTimestamp + 1);
    if (first && maxInitial >= 0) fill(begin + maxInitial + 1, size);

    if (!inText) return;
    const std::span<const float> timestamps = logits.subspan(std::size_t(begin));
    const float mostTimestamp = *std::max_element(timestamps.begin(), timestamps.end());
    if (mostTimestamp == negativeInfinity) return;
    // The engine's own arithmetic, in floats, so that a close call goes its way.
    float sum = 0.0F;
    for (const float logit : timestamps)
        if (logit > negativeInfinity) sum += std::exp(logit - mostTimestamp);
    const float timestampsTogether = mostTimestamp + std::log(sum);
    const float mostText = *std::max_element(logits.begin(), logits.begin() + begin);
    if (timestampsTogether > mostText) fill(0, begin);
}

// Past the compression threshold as a whole or in its second half: a short text's loop after
// words of its own leaves the whole under it (whisper-tiny's «…say it after me ready. Ready.
// Ready. Ready. Ready. Ready.» for «ready, steady, go» twice, 1.6 as a whole).
namespace {
bool repeats(const Decoded& decoded, const Fallback& fallback) {
    return fallback.compressionRatioThreshold &&
           double(std::max(decoded.compressionRatio, decoded.endCompressionRatio)) > *fallback.compressionRatioThreshold;
}
} // namespace

bool needsFallback(const Decoded& decoded, const Fallback& fallback) {
    const bool unlikely = fallback.logProbabilityThreshold &&
                          decoded.averageLogProbability < *fallback.logProbabilityThreshold;
    bool again = unlikely || repeats(decoded, fallback) ||
                 (fallback.firstTokenLogProbabilityThreshold && decoded.firstLogProbability &&
                  *decoded.firstLogProbability < *fallback.firstTokenLogProbabilityThreshold);
    // Unlikely tokens over what is likely silence: nothing better is to be had.
    if (unlikely && fallback.noSpeechThreshold && decoded.noSpeechProbability > *fallback.noSpeechThreshold)
        again = false;
    return again;
}

std::optional<Decoded> decode(std::span<const float> startLogits, double noSpeechProbability,
                              std::span<const int64_t> start, int cap, int textContext, const Vocabulary& vocabulary,
                              const Fallback& fallback, const Step& step) {
    std::mt19937 random(drawSeed);
    const std::vector<double> temperatures = fallback.temperatures.empty() ? std::vector<double>{0.0}
                                                                           : fallback.temperatures;
    // The likeliest decode so far of those that did not repeat themselves (else of all): the
    // answer when none passes, since a draw at a higher temperature is no better for being the
    // last. Only it and the decode at hand are kept, each with its cross-attention.
    const auto better = [&](const Decoded& d, const Decoded& than) {
        if (repeats(d, fallback) != repeats(than, fallback)) return !repeats(d, fallback);
        return d.averageLogProbability > than.averageLogProbability;
    };
    std::optional<Decoded> best;
    int attempts = 0;
    for (const double temperature : temperatures) {
        bool failed = false;
        Decoded decoded = attempt(startLogits, start, cap, textContext, vocabulary, temperature, fallback.topK, random,
                                  step, false, failed);
        if (failed) return std::nullopt;
        ++attempts;
        decoded.noSpeechProbability = noSpeechProbability;
        judge(decoded, vocabulary);
        if (!needsFallback(decoded, fallback)) {
            if (fallback.casedAgain && !vocabulary.lowerCaseStarts.empty() && readsCaseless(decoded, vocabulary)) {
                Decoded cased = attempt(startLogits, start, cap, textContext, vocabulary, temperature, fallback.topK,
                                        random, step, true, failed);
                if (failed) return std::nullopt;
                cased.noSpeechProbability = noSpeechProbability;
                judge(cased, vocabulary);
                if (!needsFallback(cased, fallback) && !readsCaseless(cased, vocabulary) &&
                    double(textTokens(cased, vocabulary)) >= keptTokenShare * double(textTokens(decoded, vocabulary)))
                    decoded = std::move(cased);
                decoded.casedAgain = true;
            }
            decoded.attempts = attempts;
            return decoded;
        }
        if (!best || better(decoded, *best)) best = std::move(decoded);
    }
    best->attempts = attempts;
    return best;
}

double noSpeechProbabilityOf(std::span<const float> logits, const Vocabulary& vocabulary) {
    if (vocabulary.noSpeech < 0 || std::size_t(vocabulary.noSpeech) >= logits.size()) return 0;
    return std::exp(double(logits[std::size_t(vocabulary.noSpeech)]) - logSumExp(logits));
}

} // namespace sorvel::whisper::WhisperDecodeLoop
