#include "SorvelWhisper/WhisperDecodeLoop.h"
#include "SorvelWhisper/WhisperTextCompression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace sorvel::whisper;
using namespace sorvel::whisper::WhisperDecodeLoop;

namespace {

// Five text tokens, the end of text, one other special token, "no timestamps", then 61 timestamps.
constexpr int32_t eot = 5;
constexpr int32_t noTimestamps = 7;
constexpr int32_t begin = noTimestamps + 1;
constexpr int32_t timestampCount = 61;
constexpr int32_t size = begin + timestampCount;
const std::vector<int64_t> start{6, 6, 6};

Vocabulary vocabulary() {
    Vocabulary v;
    v.eot = eot;
    v.noTimestamps = noTimestamps;
    v.noSpeech = 6;
    v.texts = {"a", " b", " c", " d", " e"};
    return v;
}

std::set<int32_t> range(int32_t from, int32_t to) {
    std::set<int32_t> tokens;
    for (int32_t t = from; t < to; ++t)
        tokens.insert(t);
    return tokens;
}

std::set<int32_t> operator+(std::set<int32_t> a, const std::set<int32_t>& b) {
    a.insert(b.begin(), b.end());
    return a;
}

} // namespace

// What may follow a decode so far, as Whisper's timestamp rules have it.
TEST(DecodeLoopTest, TimestampRulesLeaveWhatWhisperAllows) {
    struct Case {
        const char* name;
        std::vector<int64_t> sampled;
        float textLogit;
        std::set<int32_t> allowed;
    };
    const std::set<int32_t> text = range(0, eot) + std::set<int32_t>{eot, 6};
    const std::vector<Case> cases{
        {"first: a timestamp within a second", {}, 0.0F, range(begin, begin + 51)},
        {"after the opening timestamp: text or the end", {begin}, 0.0F, text},
        {"a segment closes: a timestamp not before it, or the end", {begin, 0, begin + 12}, 0.0F,
         range(begin + 12, size) + std::set<int32_t>{eot}},
        {"after a pair: text", {begin, 0, begin + 12, begin + 12}, 0.0F, text},
        {"in text, text likelier than all timestamps together", {begin, 0, begin + 12, begin + 12, 1}, 5.0F,
         text + range(begin + 13, size)},
        {"in text, timestamps together likelier: one is forced", {begin, 0, begin + 12, begin + 12, 1}, 3.0F,
         range(begin + 13, size)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> logits(size, 0.0F);
        std::fill(logits.begin(), logits.begin() + begin, c.textLogit);
        std::vector<int64_t> tokens = start;
        tokens.insert(tokens.end(), c.sampled.begin(), c.sampled.end());
        applyTimestampRules(logits, tokens, start.size(), vocabulary(), c.sampled.empty() ? 50 : -1);
        std::set<int32_t> allowed;
        for (int32_t t = 0; t < size; ++t)
            if (logits[std::size_t(t)] > -std::numeric_limits<float>::infinity()) allowed.insert(t);
        EXPECT_EQ(allowed, c.allowed);
    }
}

// A decode is tried again where it repeats itself or its tokens or first token are unlikely; unlikely
// tokens over what is likely silence are not, and a log probability at its threshold is not past it.
TEST(DecodeLoopTest, AFallbackIsAskedByALoopOrUnlikelyTokensButNotOverSilence) {
    struct Case {
        const char* name;
        float ratio;
        float endRatio; // the text's second half's
        double average;
        std::optional<double> first;
        double noSpeech;
        bool again;
    };
    const std::vector<Case> cases{
        {"clean", 1.5F, 1.4F, -0.3, -0.2, 0.1, false},
        {"repeats itself", 3.0F, 3.0F, -0.2, -0.1, 0.1, true},
        // Fault mended: whisper-tiny wrote «ready, steady, go» twice as «ready» six times after
        // words of its own, 1.6 as a whole.
        {"ends in a loop after words of its own", 1.6F, 2.9F, -0.2, -0.1, 0.1, true},
        {"unlikely tokens", 1.5F, 1.5F, -1.2, -0.5, 0.1, true},
        {"an unlikely first token", 1.5F, 1.5F, -0.5, -2.0, 0.1, true},
        {"nothing drawn before the end", 0.0F, 0.0F, -0.5, std::nullopt, 0.1, false},
        {"unlikely tokens over likely silence", 1.5F, 1.5F, -1.2, -0.5, 0.8, false},
        {"a loop over likely silence", 3.0F, 3.0F, -0.2, -0.1, 0.8, true},
        {"log probabilities at their thresholds", 2.0F, 2.0F, -1.0, -1.5, 0.6, false},
        // The ratio is a float: 2.4F lies above the threshold of 2.4.
        {"the ratio at its float threshold", 2.4F, 1.5F, -0.2, -0.1, 0.1, true},
    };
    const Fallback whispers = Fallback::of(WhisperDecodingOptions{});
    EXPECT_EQ(whispers.temperatures, (std::vector<double>{0.0, 0.2, 0.4}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded decoded;
        decoded.compressionRatio = c.ratio;
        decoded.endCompressionRatio = c.endRatio;
        decoded.averageLogProbability = c.average;
        decoded.firstLogProbability = c.first;
        decoded.noSpeechProbability = c.noSpeech;
        EXPECT_EQ(needsFallback(decoded, whispers), c.again);
        EXPECT_FALSE(needsFallback(decoded, Fallback{}));
    }
}

// What the models wrote: a loop after words of its own shows in the text's second half, and
// repetition said on purpose does not.
TEST(DecodeLoopTest, ALoopAfterWordsOfItsOwnShowsInTheTextsSecondHalf) {
    const struct Case {
        const char* text;
        bool repeats;
    } cases[] = {
        {" Nobody is late. Please say it after me ready. Ready. Ready. Ready. Ready. Ready.", true},
        {" Yes, yes, yes. I know. The password is read red blue red. Again. The deadline is Friday.", false},
        {" The deadline is Friday. Check, check 1, 2, 3. Check, check 1, 2, 3. It is very important", false},
        {" Please say it after me ready, steady, go. Ready, steady, go.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_LT(WhisperTextCompression::compressionRatio(text), 2.4F);
        EXPECT_EQ(WhisperTextCompression::repeatsItself(text, 2.4), c.repeats);
    }
}

// A decoder that says "a b a b …" at every step, the end of text close behind: greedy decoding loops
// to the cap; tried again hotter, the end is drawn, and that decode is the answer. Where every
// temperature loops, the likeliest decode is kept, not the last drawn. The engine's loop is
// followed: every token fed at the next offset, and a first timestamp first.
TEST(DecodeLoopTest, ALoopingDecodeIsTriedAgainHotterUntilOnePasses) {
    float endLogit = 1.8F;
    const auto logitsAfter = [&](int64_t last) {
        std::vector<float> logits(size, -10.0F);
        logits[std::size_t(last == 0 ? 1 : 0)] = 2.0F;
        logits[std::size_t(eot)] = endLogit;
        return logits;
    };
    std::vector<float> startLogits(size, 0.0F);
    startLogits[std::size_t(begin)] = 3.0F;
    int steps = 0;
    std::vector<int64_t> offsets;
    const Step step = [&](int32_t token, int64_t offset, StepOutput& output) {
        ++steps;
        offsets.push_back(offset);
        output.logits = logitsAfter(token);
        output.attention.assign(4, float(token));
        return true;
    };
    constexpr int cap = 40;
    const double noSpeech = noSpeechProbabilityOf(startLogits, vocabulary());
    EXPECT_NEAR(noSpeech, 1.0 / (std::exp(3.0) + size - 1), 1e-9);

    const std::optional<Decoded> greedy = decode(startLogits, noSpeech, start, cap, 448, vocabulary(), {}, step);
    ASSERT_TRUE(greedy);
    EXPECT_EQ(greedy->attempts, 1);
    EXPECT_EQ(greedy->tokens.size(), std::size_t(cap));
    EXPECT_FALSE(greedy->endLogProbability);
    EXPECT_EQ(greedy->tokens.front(), begin);
    EXPECT_NEAR(greedy->logProbabilities.front(), 3.0 - std::log(std::exp(3.0) + 50), 1e-5);
    EXPECT_GT(greedy->compressionRatio, 2.4F);
    ASSERT_EQ(offsets.size(), std::size_t(cap));
    for (std::size_t i = 0; i < offsets.size(); ++i)
        EXPECT_EQ(offsets[i], int64_t(start.size() + i));
    ASSERT_EQ(greedy->attention.size(), greedy->tokens.size());
    EXPECT_EQ(greedy->attention[1], std::vector<float>(4, float(greedy->tokens[1])));

    steps = 0;
    const Fallback whispers = Fallback::of(WhisperDecodingOptions{});
    const std::optional<Decoded> kept = decode(startLogits, noSpeech, start, cap, 448, vocabulary(), whispers, step);
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->attempts, 2);
    EXPECT_DOUBLE_EQ(kept->temperature, whispers.temperatures[std::size_t(kept->attempts - 1)]);
    EXPECT_TRUE(kept->endLogProbability);
    EXPECT_LT(kept->tokens.size(), std::size_t(cap));
    EXPECT_LE(kept->compressionRatio, 2.4F);
    EXPECT_GT(steps, cap);

    endLogit = -10.0F;
    const std::optional<Decoded> looping = decode(startLogits, noSpeech, start, cap, 448, vocabulary(), whispers, step);
    ASSERT_TRUE(looping);
    EXPECT_EQ(looping->attempts, 3);
    EXPECT_EQ(looping->temperature, 0.0);
    EXPECT_EQ(looping->tokens, greedy->tokens);
    endLogit = 1.8F;

    // The text context bounds a decode as the engine's does: its last position is never fed.
    offsets.clear();
    const std::optional<Decoded> bounded = decode(startLogits, noSpeech, start, cap, 10, vocabulary(), {}, step);
    ASSERT_TRUE(bounded);
    EXPECT_EQ(offsets.back(), 8);

    const Step failing = [](int32_t, int64_t, StepOutput&) { return false; };
    EXPECT_FALSE(decode(startLogits, noSpeech, start, cap, 448, vocabulary(), whispers, failing));
}

// large-v3-turbo writes some pieces as one run of lower-case words without a mark, numbers in
// words; its first word cased, it writes the same piece as sentences.
TEST(DecodeLoopTest, AnAnswerInLowerCaseWithoutAMarkIsDecodedAgainWithItsFirstWordCased) {
    struct Case {
        const char* text;
        bool caseless;
    };
    Vocabulary words;
    words.eot = 1000;
    for (const Case& c : {Case{"hi john thanks for making time how was the trip", true},
                          Case{"hi john thanks for making time how was the trip.", false},
                          Case{"So i told them we need to think about it", false},
                          Case{"hi john thanks for making time how", false},
                          Case{"привет как дела у тебя сегодня что нового там", true},
                          Case{"我们明天 见 好 的 再 见 谢 谢", false}}) {
        Decoded d;
        words.texts = {QByteArray(c.text)};
        d.tokens = {0};
        EXPECT_EQ(readsCaseless(d, words), c.caseless) << c.text;
    }

    // Text tokens 0-4, then as vocabulary(): the model's own script after its first word.
    constexpr int32_t hi = 0, there = 1, good = 2, Hi = 3, dot = 4;
    Vocabulary v = vocabulary();
    v.texts = {" hi", " there", " good", " Hi", "."};
    const std::vector<int32_t> lower{hi, there, good, there, good, there, good, there, good};
    std::vector<int32_t> cased{Hi, there, dot, good, there, dot, good, there, good, dot};
    std::vector<int32_t> written;
    const auto logitsFor = [&](std::initializer_list<std::pair<int32_t, float>> given) {
        std::vector<float> logits(size, -10.0F);
        for (const auto& [token, logit] : given) logits[std::size_t(token)] = logit;
        return logits;
    };
    const Step step = [&](int32_t token, int64_t, StepOutput& output) {
        if (token >= begin) {
            written.clear();
            output.logits = logitsFor({{hi, 3.0F}, {Hi, 1.0F}});
        } else {
            written.push_back(token);
            const std::vector<int32_t>& script = written.front() == Hi ? cased : lower;
            output.logits = logitsFor({{written.size() < script.size() ? script[written.size()] : eot, 5.0F}});
        }
        output.attention.assign(4, 0.0F);
        return true;
    };
    const std::vector<float> startLogits = logitsFor({{begin, 3.0F}});
    const auto textOf = [&](const std::optional<Decoded>& d) { return QString::fromUtf8(v.textOf(d->tokens)); };

    // Without the marks, or where the fallback does not ask, the loop never tries.
    Fallback asks;
    asks.casedAgain = true;
    EXPECT_TRUE(Fallback::of(WhisperDecodingOptions{}).casedAgain);
    std::optional<Decoded> plain = decode(startLogits, 0, start, 40, 448, v, asks, step);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->casedAgain);
    EXPECT_EQ(textOf(plain), QStringLiteral(" hi there good there good there good there good"));

    v.markLowerCaseStarts();
    EXPECT_EQ(v.lowerCaseStarts, (std::vector<bool>{true, true, true, false, false}));
    EXPECT_FALSE(decode(startLogits, 0, start, 40, 448, v, {}, step)->casedAgain);
    const std::optional<Decoded> again = decode(startLogits, 0, start, 40, 448, v, asks, step);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->casedAgain);
    EXPECT_EQ(again->attempts, 1);
    EXPECT_EQ(textOf(again), QStringLiteral(" Hi there. good there. good there good."));
    EXPECT_EQ(again->attention.size(), again->tokens.size());

    // A cased decode that stops after its first sentence is not kept.
    cased = {Hi, there, dot};
    const std::optional<Decoded> early = decode(startLogits, 0, start, 40, 448, v, asks, step);
    ASSERT_TRUE(early);
    EXPECT_TRUE(early->casedAgain);
    EXPECT_EQ(textOf(early), textOf(plain));
}
