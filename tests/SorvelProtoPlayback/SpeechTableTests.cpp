#include "Playback/Speech.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

using sorvel::proto::Speech;
using sorvel::speech::SpeechError;
using State = sorvel::speech::SpeechRuntimeState;

State downloading(std::optional<double> progress) { return State{State::Downloading{progress}}; }
State loading(std::optional<double> progress) { return State{State::Loading{progress}}; }
State ready() { return State{State::Ready{}}; }
State missing() { return State{State::ModelMissing{QStringLiteral("/x")}}; }
State failed() { return State{State::Failed{SpeechError::preparationFailed(QStringLiteral("нет"))}}; }
State downloaded() { return State{State::Downloaded{}}; }

TEST(SpeechTables, ClockRoundsHalvesAwayAndLetsMinutesRun) {
    EXPECT_EQ(Speech::clock(0), "00:00");
    EXPECT_EQ(Speech::clock(59.4), "00:59");
    EXPECT_EQ(Speech::clock(59.5), "01:00");
    EXPECT_EQ(Speech::clock(3600), "60:00");
    EXPECT_EQ(Speech::clock(4000.2), "66:40");
}

TEST(SpeechTables, EstimateIsASecondPerFourteenCharactersAtLeastTwo) {
    EXPECT_DOUBLE_EQ(Speech::estimateFor(QString(6, QLatin1Char('a'))), 2.0);
    EXPECT_DOUBLE_EQ(Speech::estimateFor(QString(70, QLatin1Char('a'))), 5.0);
    EXPECT_DOUBLE_EQ(Speech::estimateFor(QString(140, QChar(0x0436))), 10.0);
    // Characters as a reader counts them: an accented letter of two code points is one.
    QString accented;
    for (int i = 0; i < 70; ++i) accented += QStringLiteral("е\u0301");
    EXPECT_DOUBLE_EQ(Speech::estimateFor(accented), 5.0);
}

TEST(SpeechTables, StatusTextByState) {
    EXPECT_EQ(Speech::statusText(missing()), "Не скачан");
    EXPECT_EQ(Speech::statusText(downloading(std::nullopt)), "Качается");
    EXPECT_EQ(Speech::statusText(downloading(0.426)), "Качается 42%");
    EXPECT_EQ(Speech::statusText(loading(std::nullopt)), "Грузится");
    EXPECT_EQ(Speech::statusText(loading(0.999)), "Грузится 99%");
    EXPECT_EQ(Speech::statusText(failed()), "Ошибка");
    EXPECT_EQ(Speech::statusText(downloaded()), "Скачан, не загружен");
    EXPECT_EQ(Speech::statusText(ready()), "Готов");
    // A progress that is not a number counts as none.
    EXPECT_EQ(Speech::statusText(downloading(std::numeric_limits<double>::quiet_NaN())), "Качается");
    EXPECT_EQ(Speech::statusText(loading(std::numeric_limits<double>::infinity())), "Грузится");
}

TEST(SpeechTables, ModelProgressOnlyWhilePreparing) {
    EXPECT_EQ(Speech::modelProgress(downloading(std::nullopt)), 0);
    EXPECT_EQ(Speech::modelProgress(downloading(0.426)), 42);
    EXPECT_EQ(Speech::modelProgress(loading(1.0)), 100);
    EXPECT_EQ(Speech::modelProgress(downloading(std::numeric_limits<double>::quiet_NaN())), 0);
    EXPECT_EQ(Speech::modelProgress(ready()), std::nullopt);
    EXPECT_EQ(Speech::modelProgress(missing()), std::nullopt);
    EXPECT_EQ(Speech::modelProgress(failed()), std::nullopt);
    EXPECT_EQ(Speech::modelProgress(downloaded()), std::nullopt);
}

TEST(SpeechTables, ButtonTitlesAndTips) {
    const QString download = QStringLiteral("Голос скачивается один раз, около 65 мегабайт");
    EXPECT_EQ(Speech::buttonTitle(ready()), "Прочитать");
    EXPECT_EQ(Speech::buttonTip(ready()), "Прочитать вслух на этом компьютере");
    for (const State& state : {missing(), downloaded(), failed()}) {
        EXPECT_EQ(Speech::buttonTitle(state), "Скачать голос");
        EXPECT_EQ(Speech::buttonTip(state), download);
    }
    EXPECT_EQ(Speech::buttonTitle(downloading(std::nullopt)), "Готовлю голос, 0%");
    EXPECT_EQ(Speech::buttonTitle(downloading(0.426)), "Готовлю голос, 42%");
    EXPECT_EQ(Speech::buttonTitle(loading(0.5)), "Готовлю голос, 50%");
    EXPECT_EQ(Speech::buttonTip(loading(0.5)), download);
}

TEST(SpeechTables, SourcesByName) {
    EXPECT_EQ(Speech::sourceFromName("note"), Speech::Source::note);
    EXPECT_EQ(Speech::sourceFromName("summary"), Speech::Source::summary);
    EXPECT_EQ(Speech::sourceFromName("answer"), Speech::Source::answer);
    EXPECT_EQ(Speech::sourceFromName("transcript"), Speech::Source::transcript);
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
    EXPECT_EQ(configuration.modelRepo.count(QLatin1Char('/')), 1);
}

} // namespace
