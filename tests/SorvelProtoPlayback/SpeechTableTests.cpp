/*
 * Checks how Speech turns lengths, texts, voice states and names into what the user reads, by
 * calling its static functions directly with no voice model or player running. The small builders
 * at the top make one runtime state each, and the tables pass those states to the status,
 * progress, title and tip functions. The tests share no state, so they can run in any order. The
 * expected Russian texts are literal: changing the wording means changing these tables too.
 */
#include "Playback/Speech.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using sorvel::proto::Speech;
using sorvel::speech::SpeechError;
using VoiceState = sorvel::speech::SpeechRuntimeState;

// Progress is a fraction from 0 to 1; nullopt stands for a stage whose share is not known.
VoiceState voiceDownloading(std::optional<double> progress) { return VoiceState{VoiceState::Downloading{progress}}; }
VoiceState voiceLoading(std::optional<double> progress) { return VoiceState{VoiceState::Loading{progress}}; }
VoiceState voiceReady() { return VoiceState{VoiceState::Ready{}}; }
VoiceState voiceMissing() { return VoiceState{VoiceState::ModelMissing{QStringLiteral("/x")}}; }
VoiceState voiceFailed() { return VoiceState{VoiceState::Failed{SpeechError::preparationFailed(QStringLiteral("нет"))}}; }
VoiceState voiceDownloaded() { return VoiceState{VoiceState::Downloaded{}}; }

TEST(SpeechTables, ClockRoundsHalvesAwayAndLetsMinutesRun) {
    EXPECT_EQ(Speech::clock(0), "00:00");
    EXPECT_EQ(Speech::clock(59.4), "00:59");
    // Rounding comes before the split into minutes: 59.5 becomes 60 whole seconds and carries
    // over. Rounding the seconds alone would show 00:60.
    EXPECT_EQ(Speech::clock(59.5), "01:00");
    EXPECT_EQ(Speech::clock(3600), "60:00");
    // 4000 seconds are 66 minutes and 40 seconds; there is no hours field for the minutes to carry
    // into.
    EXPECT_EQ(Speech::clock(4000.2), "66:40");
}

TEST(SpeechTables, EstimateIsASecondPerFourteenCharactersAtLeastTwo) {
    // 6 / 14 is about 0.43 seconds, so the floor of two applies; 70 / 14 is 5 and clears it.
    EXPECT_DOUBLE_EQ(Speech::estimateFor(QString(6, QLatin1Char('a'))), 2.0);
    EXPECT_DOUBLE_EQ(Speech::estimateFor(QString(70, QLatin1Char('a'))), 5.0);
    EXPECT_DOUBLE_EQ(Speech::estimateFor(QString(140, QChar(0x0436))), 10.0);
    // Characters as a reader counts them: an accented letter of two code points is one.
    QString accented;
    // Seventy letters held in 140 UTF-16 units: counting units would give 10 seconds instead of 5.
    for (int i = 0; i < 70; ++i) accented += QStringLiteral("е\u0301");
    EXPECT_DOUBLE_EQ(Speech::estimateFor(accented), 5.0);
}

TEST(SpeechTables, StatusTextByState) {
    EXPECT_EQ(Speech::statusText(voiceMissing()), "Не скачан");
    EXPECT_EQ(Speech::statusText(voiceDownloading(std::nullopt)), "Качается");
    // The percent is cut, not rounded: 42.6 shows as 42, and 99.9 below as 99, so 100% does not
    // appear early.
    EXPECT_EQ(Speech::statusText(voiceDownloading(0.426)), "Качается 42%");
    EXPECT_EQ(Speech::statusText(voiceLoading(std::nullopt)), "Грузится");
    EXPECT_EQ(Speech::statusText(voiceLoading(0.999)), "Грузится 99%");
    EXPECT_EQ(Speech::statusText(voiceFailed()), "Ошибка");
    EXPECT_EQ(Speech::statusText(voiceDownloaded()), "Скачан, не загружен");
    EXPECT_EQ(Speech::statusText(voiceReady()), "Готов");
    // A progress that is not a number counts as none.
    EXPECT_EQ(Speech::statusText(voiceDownloading(std::numeric_limits<double>::quiet_NaN())), "Качается");
    EXPECT_EQ(Speech::statusText(voiceLoading(std::numeric_limits<double>::infinity())), "Грузится");
}

TEST(SpeechTables, ModelProgressOnlyWhilePreparing) {
    // Zero and nullopt differ here: a preparing voice with unknown progress gives 0, a voice that
    // is not preparing gives no number at all.
    EXPECT_EQ(Speech::modelProgress(voiceDownloading(std::nullopt)), 0);
    EXPECT_EQ(Speech::modelProgress(voiceDownloading(0.426)), 42);
    EXPECT_EQ(Speech::modelProgress(voiceLoading(1.0)), 100);
    EXPECT_EQ(Speech::modelProgress(voiceDownloading(std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ(Speech::modelProgress(voiceReady()), std::nullopt);
    EXPECT_EQ(Speech::modelProgress(voiceMissing()), std::nullopt);
    EXPECT_EQ(Speech::modelProgress(voiceFailed()), std::nullopt);
    EXPECT_EQ(Speech::modelProgress(voiceDownloaded()), std::nullopt);
}

TEST(SpeechTables, ButtonTitlesAndTips) {
    const QString download = QStringLiteral("Голос скачивается один раз, около 65 мегабайт");
    EXPECT_EQ(Speech::buttonTitle(voiceReady()), "Прочитать");
    EXPECT_EQ(Speech::buttonTip(voiceReady()), "Прочитать вслух на этом компьютере");
    for (const VoiceState& state : {voiceMissing(), voiceDownloaded(), voiceFailed()}) {
        EXPECT_EQ(Speech::buttonTitle(state), "Скачать голос");
        EXPECT_EQ(Speech::buttonTip(state), download);
    }
    // With unknown progress the button shows 0%, as modelProgress does, while statusText drops the
    // percent altogether.
    EXPECT_EQ(Speech::buttonTitle(voiceDownloading(std::nullopt)), "Готовлю голос, 0%");
    EXPECT_EQ(Speech::buttonTitle(voiceDownloading(0.426)), "Готовлю голос, 42%");
    EXPECT_EQ(Speech::buttonTitle(voiceLoading(0.5)), "Готовлю голос, 50%");
    EXPECT_EQ(Speech::buttonTip(voiceLoading(0.5)), download);
}

TEST(SpeechTables, SourcesByName) {
    EXPECT_EQ(Speech::sourceFromName("note"), Speech::Source::note);
    EXPECT_EQ(Speech::sourceFromName("summary"), Speech::Source::summary);
    EXPECT_EQ(Speech::sourceFromName("answer"), Speech::Source::answer);
    EXPECT_EQ(Speech::sourceFromName("transcript"), Speech::Source::transcript);
    // Names match the English identifiers only; an unknown one gives nullopt rather than a default
    // source.
    EXPECT_EQ(Speech::sourceFromName("заметка"), std::nullopt);
}

TEST(SpeechTables, TheApplicationsConfiguration) {
    const auto configuration = Speech::applicationConfiguration();
    EXPECT_EQ(configuration.voice, "aiden");
    EXPECT_EQ(configuration.language, "russian");
    EXPECT_EQ(configuration.pieceBudget, 150);
    EXPECT_DOUBLE_EQ(configuration.pitchShiftCents, -400.0);
    EXPECT_DOUBLE_EQ(configuration.maximumPauseSeconds, 0.6);
    EXPECT_EQ(configuration.downloadBase, std::nullopt);
    // Exactly one slash keeps the repository name in two parts.
    EXPECT_EQ(configuration.modelRepo.count(QLatin1Char('/')), 1);
}

} // namespace
