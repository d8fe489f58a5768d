/*
 * Checks the steps that shape a reading: text is cut into pieces by weight, long silences are
 * shortened, and the voice's pitch is lowered. The cutting is a pure function run over a table.
 * The trimmer and the aligner keep state between calls, so their tests feed one object several
 * chunks in order and count the samples that come out. The signals are sines made here, which lets
 * lengths be compared exactly and the pitch be measured within a few hertz.
 */
#include "SorvelSpeech/SpeechError.h"
#include "SorvelSpeech/SpeechPitchAligner.h"
#include "SorvelSpeech/SpeechSilenceTrimmer.h"
#include "SorvelSpeech/SpeechTextSplitter.h"
#include "support/MonitorRecorder.h"

#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

namespace {

using sorvel::speech::SpeechPitchAligner;
using sorvel::speech::SpeechSilenceTrimmer;
namespace Splitter = sorvel::speech::SpeechTextSplitter;

struct SplitCase {
    // Becomes part of the test's name, so it must be unique in the table and hold only ASCII
    // letters, digits and underscores.
    const char* name;
    QString text;
    // The most a piece may weigh, the limit itself included: "Раз. Два." weighs 9, stays whole at
    // 9 and is cut at 8. A single word over the budget is kept whole, which is why a budget of 0
    // gives one word a piece.
    int budget;
    QStringList pieces;
};

// GoogleTest finds this by the argument's type and shows the case's name in a failure instead of
// the struct's raw bytes.
void PrintTo(const SplitCase& each, std::ostream* out) {
    *out << each.name;
}

class SplitterTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitterTable, CutsByWeight) {
    EXPECT_EQ(Splitter::pieces(GetParam().text, GetParam().budget), GetParam().pieces);
}

INSTANTIATE_TEST_SUITE_P(
    Pieces, SplitterTable,
    ::testing::Values(
        SplitCase{"clausesAtBudget40",
                  "Итак, первое: бюджет утверждён; второе — сроки сдвигаются на неделю, а третье пока обсуждаем.",
                  40,
                  {"Итак, первое: бюджет утверждён; второе —", "сроки сдвигаются на неделю,",
                   "а третье пока обсуждаем."}},
        SplitCase{"linesJoinAtBudget150", "Привет! Как дела?\nВсё хорошо.", 150, {"Привет! Как дела?\nВсё хорошо."}},
        SplitCase{"wordsAtBudget10", "Привет! Как дела?\nВсё хорошо.", 10, {"Привет!", "Как дела?", "Всё", "хорошо."}},
        SplitCase{"everyWordAtBudget0", "Привет, мир. Да!", 0, {"Привет,", "мир.", "Да!"}},
        SplitCase{"decimalInsideSentence", "Цена 1.5 рубля. Дальше.", 10, {"Цена", "1.5", "рубля.", "Дальше."}},
        SplitCase{"abbreviationInsideWord", "Это т.е. пример. Конец", 16, {"Это т.е. пример.", "Конец"}},
        SplitCase{"terminatorsTogether", "Что?! Да.", 5, {"Что?!", "Да."}},
        SplitCase{"noBlankAfterTerminator", "Привет!Как дела?", 150, {"Привет!Как дела?"}},
        SplitCase{"ellipsisBeforeBlank", "Ну\u2026 ладно", 3, {"Ну\u2026", "ладно"}},
        SplitCase{"blankLinesCollapse", "Раз.\n\n\n  \nДва.", 150, {"Раз.\nДва."}},
        SplitCase{"mergeReachingBudgetExactly", "Раз. Два.", 9, {"Раз. Два."}},
        SplitCase{"oneOverBudgetStartsNew", "Раз. Два.", 8, {"Раз.", "Два."}},
        SplitCase{"heavyWordStaysWhole", "Превысокомногорассмотрительствующий", 10,
                  {"Превысокомногорассмотрительствующий"}},
        SplitCase{"onlyBlanks", " \t\n \n", 150, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// For "12:30" that is four digits at 7 and a colon at 1, 29 in all. Blanks weigh 1 too: "В 2024
// году" is 1 + 1 + 28 + 1 + 4 = 35.
TEST(SpeechTextSplitter, DigitsWeighSeven) {
    EXPECT_EQ(Splitter::weight(u"12:30"), 29);
    EXPECT_EQ(Splitter::weight(u"В 2024 году"), 35);
    // One grapheme with a combining mark is one character.
    EXPECT_EQ(Splitter::weight(u"е\u0301ж"), 2);
    // A fraction sign weighs as much as a digit, though it is not one of 0 to 9.
    EXPECT_EQ(Splitter::weight(u"½"), 7);
}

// The amplitude is the peak, so the RMS is about 0.7 of it. The phase starts at zero on each call:
// two tones pushed one after the other do not join into one smooth sine.
std::vector<float> tone(int count, float amplitude, double frequency = 440, double rate = 24000) {
    std::vector<float> out(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        out[size_t(i)] = amplitude * float(std::sin(2 * std::numbers::pi * frequency * i / rate));
    return out;
}

TEST(SpeechSilenceTrimmer, KeepsAtMostTheLongestPause) {
    SpeechSilenceTrimmer trimmer(24000, 0.6);
    EXPECT_EQ(trimmer.subframe(), 240);
    // A window is 10 ms, 240 samples at 24000 Hz, so 0.6 s holds 60 of them. Of the 200 silent
    // windows pushed next, 60 pass, which is 14400 samples, and 140 are dropped.
    EXPECT_EQ(trimmer.maximumSilentSubframes(), 60);
    // Two seconds of digital silence come out as 600 ms.
    EXPECT_EQ(trimmer.trim(std::vector<float>(48000, 0.0f)).size(), 14400u);
    // The run goes on across calls until a loud window ends it.
    EXPECT_EQ(trimmer.trim(std::vector<float>(2400, 0.0f)).size(), 0u);
    EXPECT_EQ(trimmer.trim(tone(240, 0.5f)).size(), 240u);
    // The loud window has renewed the allowance: 100 silent windows go in and 60 come out again.
    EXPECT_EQ(trimmer.trim(std::vector<float>(24000, 0.0f)).size(), 14400u);
}

TEST(SpeechSilenceTrimmer, CarriesAnIncompleteWindow) {
    SpeechSilenceTrimmer trimmer(24000, 0.6);
    // Shorter than 10 ms: nothing yet.
    EXPECT_TRUE(trimmer.trim(tone(100, 0.5f)).empty());
    // With 150 more, one window of 240 goes out and 10 wait.
    const std::vector<float> out = trimmer.trim(tone(150, 0.5f));
    EXPECT_EQ(out.size(), 240u);
    // What is short of a window stays inside until it is asked for, and is handed out once. A
    // caller that skips this at the end of the text loses the last samples.
    EXPECT_EQ(trimmer.takeRemainder().size(), 10u);
    EXPECT_TRUE(trimmer.takeRemainder().empty());
}

TEST(SpeechSilenceTrimmer, QuietSoundBelowTheLineCountsAsSilence) {
    SpeechSilenceTrimmer trimmer(22050, 0.6);
    // 10 ms at 22050 Hz would be 220.5 samples; the window is rounded down. The inputs below are
    // whole multiples of 220, so no remainder blurs the counts.
    EXPECT_EQ(trimmer.subframe(), 220);
    // An RMS of 0.007 (a sine of amplitude 0.01) is silent; 0.05 is not.
    EXPECT_EQ(trimmer.trim(tone(22000 * 2, 0.01f, 440, 22050)).size(), size_t(60 * 220));
    EXPECT_EQ(trimmer.trim(tone(2200, 0.05f, 440, 22050)).size(), 2200u);
}

// Tries 200 to 600 Hz in steps of 1 Hz and returns the strongest. The frequency is rescaled
// because strength() reckons at 48000 Hz: 349 Hz in samples at 22050 Hz is asked for as about 760
// Hz. Input with no strength anywhere gives 0.
double dominant(const std::vector<float>& samples, double rate) {
    double best = 0;
    double bestStrength = 0;
    for (double f = 200; f <= 600; f += 1) {
        const double strength =
            sorvel::test::MonitorRecorder::strength(samples.data(), samples.size(), f * 48000 / rate);
        if (strength > bestStrength) {
            bestStrength = strength;
            best = f;
        }
    }
    return best;
}

TEST(SpeechPitchAligner, ShiftsFourSemitonesDownInStepWithTheInput) {
    constexpr double rate = 22050;
    SpeechPitchAligner aligner(rate, -400);
    EXPECT_GT(aligner.latencyFrames(), SpeechPitchAligner::block);
    // Nothing comes out while the input is within the held-back latency.
    EXPECT_TRUE(aligner.push(tone(int(aligner.latencyFrames()), 0.5f, 440, rate)).empty());
    std::vector<float> out;
    const std::vector<float> input = tone(int(rate * 2), 0.5f, 440, rate);
    for (size_t at = 0; at < input.size(); at += 1000) {
        const std::vector<float> chunk(input.begin() + std::ptrdiff_t(at),
                                       input.begin() + std::ptrdiff_t(std::min(input.size(), at + 1000)));
        const std::vector<float> part = aligner.push(chunk);
        out.insert(out.end(), part.begin(), part.end());
    }
    EXPECT_FALSE(out.empty());
    // The output may never run ahead of the input less the latency; only flush() brings out the
    // frames held back, so the lengths can match only after it.
    EXPECT_LE((long long)out.size(), aligner.pushed() - aligner.latencyFrames());
    const std::vector<float> tail = aligner.flush();
    out.insert(out.end(), tail.begin(), tail.end());
    aligner.shutdown();
    // Sample for sample as long as what went in.
    EXPECT_EQ((long long)out.size(), aligner.pushed());
    // 440 Hz four semitones down is 349 Hz.
    const std::vector<float> middle(out.begin() + 8000, out.begin() + 30000);
    // The frames from 8000 to 30000 leave out the start and the tail, where the signal's edges
    // would blur the measure.
    EXPECT_NEAR(dominant(middle, rate), 440 * std::pow(2.0, -1.0 / 3.0), 4);
}

// The refusal comes from the constructor as a SpeechError, whose text for the user joins the
// general sentence and the particular reason.
TEST(SpeechPitchAligner, RefusesARateItCannotWorkAt) {
    try {
        SpeechPitchAligner aligner(0, -400);
        FAIL() << "made an aligner at 0 Hz";
    } catch (const sorvel::speech::SpeechError& error) {
        EXPECT_EQ(error.userText(), "Не удалось озвучить ответ. Не удалось настроить обработку звука.");
    }
}

} // namespace
