// The launch warm-up of both models on a manual clock with the meeting and dictation states of
// the test's making, and the status card's presentation tables.

#include "JournalFiles.h"
#include "SorvelProto/Dictation/ModelWarmup.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Transcription/ModelPreparationReport.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>

namespace sorvel::test {
namespace {

using proto::BatchTranscriptionPreparationPhase;
using proto::BatchTranscriptionRuntimeState;
using proto::ModelPreparationPresentation;
using proto::ModelWarmup;
using proto::NoticeKind;
using Phase = proto::ParakeetState::Phase;

struct Posted {
    NoticeKind kind;
    QString title;
};

class ModelWarmupTest : public HomeTest {
protected:
    ModelWarmupTest() {
        ModelWarmup::Parts parts;
        parts.meetingState = [this] { return meeting; };
        parts.meetingCold = [] { return false; };
        parts.meetingText = [] { return std::optional<QString>(); };
        parts.startMeeting = [this] { ++meetingStarts; };
        parts.dictationPhase = [this] { return dictation; };
        parts.prepareDictation = [this] { ++dictationPreparations; };
        parts.post = [this](NoticeKind kind, const QString& title, const QString&) { posted.push_back({kind, title}); };
        parts.clock = clock.clock();
        warmup = std::make_unique<ModelWarmup>(std::move(parts));
    }
    void seconds(double s) {
        for (int i = 0; i < int(s * 2); ++i) {
            clock.advance(std::chrono::milliseconds(500));
            QCoreApplication::processEvents();
        }
    }
    [[nodiscard]] QStringList journal() const {
        return withoutTimes(readLines(proto::Trace::filePath())).filter(QStringLiteral("модели: "));
    }
    [[nodiscard]] QStringList titles() const {
        QStringList made;
        for (const Posted& p : posted)
            made.append(p.title);
        return made;
    }

    ManualClock clock;
    BatchTranscriptionRuntimeState meeting = BatchTranscriptionRuntimeState::idle();
    Phase dictation;
    int meetingStarts = 0;
    int dictationPreparations = 0;
    std::vector<Posted> posted;
    std::unique_ptr<ModelWarmup> warmup;
};

TEST_F(ModelWarmupTest, AFirstLaunchTellsOfTheDownloadAndThenOfBothModelsReady) {
    warmup->begin();
    EXPECT_EQ(journal(), QStringList{QStringLiteral("действие · модели: качаю в фоне")});
    EXPECT_EQ(meetingStarts, 1);
    EXPECT_EQ(dictationPreparations, 1);
    EXPECT_TRUE(posted.empty()) << "nothing downloads yet at the first look";
    meeting = BatchTranscriptionRuntimeState::preparing(BatchTranscriptionPreparationPhase::provisioning(0.1));
    seconds(1);
    EXPECT_EQ(titles(), QStringList{QStringLiteral("Качаю модели распознавания")});
    EXPECT_EQ(posted[0].kind, NoticeKind::reminder);
    meeting = BatchTranscriptionRuntimeState::ready();
    dictation = {Phase::Kind::ready, {}, {}};
    seconds(2);
    EXPECT_EQ(titles(), (QStringList{QStringLiteral("Качаю модели распознавания"), QStringLiteral("Модели готовы")}));
    EXPECT_EQ(posted[1].kind, NoticeKind::ready);
    EXPECT_EQ(journal().last(), QStringLiteral("состояние · модели: обе готовы"));

    warmup->begin();
    seconds(2);
    EXPECT_EQ(journal().size(), 2) << "a second begin() does nothing";
    EXPECT_EQ(meetingStarts, 1);
}

TEST_F(ModelWarmupTest, ModelsAlreadyInPlaceGetOnlyTheirLines) {
    meeting = BatchTranscriptionRuntimeState::ready();
    dictation = {Phase::Kind::ready, {}, {}};
    warmup->begin();
    seconds(3);
    EXPECT_EQ(journal(), QStringList{QStringLiteral("состояние · модели: обе уже на месте")});
    EXPECT_EQ(meetingStarts + dictationPreparations, 0);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(clock.pendingSleeps(), 0) << "no loop runs";
}

TEST_F(ModelWarmupTest, LoadingWithoutADownloadEndsWithTheLineAloneAndRetryRestartsTheFailed) {
    meeting = BatchTranscriptionRuntimeState::preparing(BatchTranscriptionPreparationPhase::runtimePreparing());
    warmup->begin();
    EXPECT_EQ(meetingStarts, 0) << "a preparing runtime is left alone";
    seconds(12);
    meeting = BatchTranscriptionRuntimeState::ready();
    dictation = {Phase::Kind::ready, {}, {}};
    seconds(1);
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(journal().last(), QStringLiteral("состояние · модели: обе готовы"));

    meeting = BatchTranscriptionRuntimeState::failed(proto::BatchTranscriptionRuntimeFailure::notReady());
    dictation = {Phase::Kind::failed, {}, QStringLiteral("Модель диктовки не скачалась.")};
    warmup->retry();
    EXPECT_EQ(journal().last(), QStringLiteral("действие · модели: повтор загрузки вручную"));
    EXPECT_EQ(meetingStarts, 1);
    EXPECT_EQ(dictationPreparations, 2);
}

TEST(ModelPresentationTest, TheMeetingRowFollowsTheRuntime) {
    using P = BatchTranscriptionPreparationPhase;
    const auto cold = ModelPreparationPresentation::meeting(BatchTranscriptionRuntimeState::preparing(P::runtimePreparing()),
                                                            true, std::nullopt);
    EXPECT_EQ(cold.title, QStringLiteral("Подготовка под этот компьютер"));
    EXPECT_EQ(cold.detail, QStringLiteral("Первый запуск дольше. Запись доступна."));
    EXPECT_TRUE(cold.busy);
    const auto warm = ModelPreparationPresentation::meeting(BatchTranscriptionRuntimeState::preparing(P::runtimePreparing()),
                                                            false, QStringLiteral("Свой текст"));
    EXPECT_EQ(warm.title, QStringLiteral("Загрузка в память"));
    EXPECT_EQ(warm.explanation, QStringLiteral("Свой текст"));
    const auto fetching = ModelPreparationPresentation::meeting(
        BatchTranscriptionRuntimeState::preparing(P::provisioning(1.7)), false, std::nullopt);
    EXPECT_EQ(fetching.title, QStringLiteral("Скачивание модели"));
    EXPECT_EQ(fetching.progress, 1.0);
    const auto ready = ModelPreparationPresentation::meeting(BatchTranscriptionRuntimeState::ready(), false, std::nullopt);
    EXPECT_TRUE(ready.ready);
    EXPECT_EQ(ready.detail, std::nullopt);
    EXPECT_EQ(ready.explanation, QStringLiteral("Модель встреч готова. Запись и расшифровка работают на этом компьютере."));
    const auto failed = ModelPreparationPresentation::meeting(
        BatchTranscriptionRuntimeState::failed(proto::BatchTranscriptionRuntimeFailure::notReady()), false, std::nullopt);
    EXPECT_EQ(failed.title, QStringLiteral("Расшифровка недоступна"));
    EXPECT_TRUE(failed.canRetry);
    EXPECT_FALSE(failed.explanation.isEmpty());
    const auto idle = ModelPreparationPresentation::meeting(BatchTranscriptionRuntimeState::idle(), false, std::nullopt);
    EXPECT_EQ(idle.title, QStringLiteral("Ожидаю подготовки"));
    EXPECT_FALSE(idle.busy || idle.ready || idle.canRetry);
}

TEST(ModelPresentationTest, TheDictationRowAndTheProgressTexts) {
    EXPECT_EQ(ModelPreparationPresentation::dictation({Phase::Kind::unknown, {}, {}}), std::nullopt);
    EXPECT_EQ(ModelPreparationPresentation::dictation({Phase::Kind::ready, {}, {}}), std::nullopt);
    const auto loading = ModelPreparationPresentation::dictation({Phase::Kind::loading, {}, {}});
    ASSERT_TRUE(loading);
    EXPECT_EQ(loading->explanation, QStringLiteral("Подготавливаю уже скачанную модель диктовки на этом компьютере."));
    const auto failed = ModelPreparationPresentation::dictation({Phase::Kind::failed, {}, QStringLiteral("Нет.")});
    EXPECT_EQ(failed->detail, QStringLiteral("Нет."));
    EXPECT_TRUE(failed->canRetry);
    EXPECT_FALSE(failed->ready);
    const auto fetching = ModelPreparationPresentation::dictation({Phase::Kind::downloading, -0.2, {}});
    EXPECT_EQ(fetching->progress, 0.0);
    EXPECT_EQ(ModelPreparationPresentation::dictation({Phase::Kind::downloading, std::nan(""), {}})->progress,
              std::nullopt);
    const struct {
        double progress;
        const char* text;
    } percents[] = {{0, "0%"}, {0.004, "<1%"}, {0.5, "50%"}, {1.0, "100%"}};
    for (const auto& c : percents)
        EXPECT_EQ(ModelPreparationPresentation::percentText(c.progress), QString::fromUtf8(c.text)) << c.text;
}

TEST(PreparationSummaryTest, EachEventReadsAsOneLine) {
    using M = QMap<QString, QString>;
    const struct {
        const char* category;
        M metadata;
        const char* text;
    } cases[] = {
        {"transcription.preparation_ready",
         M{{"version", "1.4.2"}, {"seconds", "42"}, {"cold", "0"}, {"download", "0"}, {"limit_s", "600"}},
         "1.4.2 · модель встреч готова за 42 с · обычный запуск · без скачивания · предел 600 с"},
        {"transcription.preparation_ready",
         M{{"model", "turbo"}, {"load_s", "7"}, {"cold", "1"}, {"download", "1"}},
         "модель встреч готова за ? с · модель turbo · загрузка в память 7 с · первая подготовка на этом компьютере · "
         "со скачиванием"},
        {"transcription.preparation_failed",
         M{{"version", "2.0"}, {"stage", "load"}, {"error_kind", "stalled"}, {"load_s", "1800"}, {"limit_s", "1800"},
           {"cold", "1"}},
         "2.0 · подготовка модели встреч не удалась · этап: загрузка в память · оборвана по пределу времени · "
         "загрузка шла 1800 с · предел 1800 с · первая подготовка на этом компьютере"},
        {"transcription.preparation_failed", M{{"stage", "odd"}, {"error_kind", "new_kind"}, {"seconds", "3"}},
         "подготовка модели встреч не удалась · этап: odd · new_kind · через 3 с"},
        {"transcription.slow_preparation", M{{"version", "2.0"}, {"seconds", "300"}},
         "2.0 · подготовка модели встреч идёт дольше 300 с"},
        {"transcription.preparation_history", M{{"version", "2.0"}, {"error_kind", "journal_unreadable"}},
         "2.0 · историю подготовки модели из журнала прочитать не удалось"},
        {"transcription.preparation_history",
         M{{"version", "2.0"}, {"ready", "5"}, {"stalls_load", "1"}, {"max_s", "610"}, {"stalls_download", "0"},
           {"model_failures", "2"}},
         "до 2.0 на этом компьютере · модель готова 5 раз · оборвана по пределу времени при загрузке 1 (до 610 с) · "
         "при скачивании 0 · модель не подготовилась 2 · прочие обрывы ?"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(proto::ModelPreparationReport::summary(QString::fromUtf8(c.category), c.metadata), QString::fromUtf8(c.text))
            << c.text;
    EXPECT_EQ(proto::ModelPreparationReport::summary(QStringLiteral("dictation.preparation_failed"), {}), std::nullopt);
}

} // namespace
} // namespace sorvel::test
