/*
 * Pins down the speech module's user texts, journal texts, failure codes and small calculations as
 * exact values. The tests build errors and states directly and compare what their text, equality
 * and mapping functions return, so a changed word or code shows up here. Most are tables of input
 * and expected result walked by one loop. The fixture-based tests take a home folder from
 * HomeTest, because journal text depends on where home is.
 */
#include "SorvelModelMirror/ModelMirrorError.h"
#include "SorvelSpeech/LocalSpeechSynthesizer.h"
#include "SorvelSpeech/SpeechEngineError.h"
#include "SorvelSpeech/SpeechError.h"
#include "SorvelSpeech/SpeechPreparationNotice.h"
#include "SorvelSpeech/SpeechRuntimeState.h"
#include "SorvelSpeech/TTSMirror.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace {

using namespace sorvel::speech;
using sorvel::mirror::ModelMirrorError;
using Kind = SpeechPreparationNotice::PreparationFailureKind;

// The path given to modelMissing must not reach the user: both modelMissing cases expect the same
// text. The details of the other two failures are appended after a fixed sentence and a space.
TEST(SpeechError, UserTexts) {
    const std::pair<SpeechError, QString> cases[] = {
        {SpeechError::modelMissing("/home/someone/models"),
         "Голосовая модель ещё не скачана. Включи озвучку и дождись загрузки."},
        {SpeechError::modelMissing(""), "Голосовая модель ещё не скачана. Включи озвучку и дождись загрузки."},
        {SpeechError::preparationFailed("Модель не скачалась."),
         "Не удалось подготовить голосовую модель. Модель не скачалась."},
        {SpeechError::preparationFailed(""), "Не удалось подготовить голосовую модель. "},
        {SpeechError::synthesisFailed("Не удалось включить воспроизведение."),
         "Не удалось озвучить ответ. Не удалось включить воспроизведение."},
        {SpeechError::nothingToSpeak(), "В ответе нет текста, который можно прочитать вслух."},
    };
    for (const auto& [error, text] : cases) EXPECT_EQ(error.userText(), text);
}

// Checks the mapping in both directions, so a kind written out by rawValue can be read back by
// preparationFailureKind.
TEST(SpeechPreparationNotice, FailureKindsByMachineCode) {
    const std::pair<Kind, QString> kinds[] = {
        {Kind::download, "download"}, {Kind::modelFiles, "model_files"}, {Kind::modelLoad, "model_load"}, {Kind::other, "other"}};
    for (const auto& [kind, raw] : kinds) {
        EXPECT_EQ(rawValue(kind), raw);
        EXPECT_EQ(preparationFailureKind(raw), kind);
    }
    // The code is "model_files" with an underscore; the enumerator's own spelling is refused with
    // nullopt instead of falling back to Kind::other.
    EXPECT_EQ(preparationFailureKind("modelFiles"), std::nullopt);
    EXPECT_EQ(preparationFailureKind(""), std::nullopt);
}

TEST(SpeechRuntimeState, ReadinessAndEquality) {
    using S = SpeechRuntimeState;
    EXPECT_TRUE(S{S::Ready{}}.isReady());
    EXPECT_FALSE(S{S::Failed{SpeechError::nothingToSpeak()}}.isReady());
    EXPECT_FALSE(S{S::Downloaded{}}.isReady());
    // Progress that is not known differs from progress of zero, so the two states must not compare
    // equal.
    EXPECT_NE(S{S::Downloading{std::nullopt}}, S{S::Downloading{0.0}});
    EXPECT_EQ(S{S::Loading{std::nullopt}}, S{S::Loading{std::nullopt}});
    // The outer optional tells whether the state has a preparation to show, the inner one whether
    // its fraction is known. Downloading at 0.5 fills both, while Ready leaves the outer one
    // empty.
    EXPECT_EQ(S{S::Downloading{0.5}}.preparation(), std::optional<std::optional<double>>(0.5));
    EXPECT_EQ(S{S::Ready{}}.preparation(), std::nullopt);
}

TEST(TTSMirrorError, UserAndJournalTexts) {
    using E = TTSMirror::MirrorError;
    struct Case {
        E error;
        QString user;
        QString journal;
    };
    // Each error carries two texts. For wrapped mirror errors the journal text is compared with
    // the wrapped error's own traceDescription, so its wording can change without touching this
    // table. A wrong checksum and a broken archive share one user text and differ only in the
    // journal.
    const Case cases[] = {
        {E::incompleteModel("tokens.txt"), "Голосовая модель приехала не целиком.",
         "в архиве нет компонента tokens.txt нужного варианта"},
        {E::incompleteTokenizer(), "Голосовая модель приехала не целиком.", "в архиве нет espeak-ng-data"},
        {E::notReady(), "Зеркало пока не отдаёт голосовую модель.", "в манифесте нет ролей model и tokenizer"},
        {E::mirror(ModelMirrorError::checksumMismatch("model", "aa", "bb")), "Голосовая модель скачалась повреждённой.",
         ModelMirrorError::checksumMismatch("model", "aa", "bb").traceDescription()},
        {E::mirror(ModelMirrorError::archiveBroken("model", "x")), "Голосовая модель скачалась повреждённой.",
         ModelMirrorError::archiveBroken("model", "x").traceDescription()},
        {E::mirror(ModelMirrorError::notEnoughSpace(10, 1)), "Не хватает места на диске для голосовой модели.",
         ModelMirrorError::notEnoughSpace(10, 1).traceDescription()},
        {E::mirror(ModelMirrorError::badResponse(404)), "Зеркало не отдало голосовую модель.",
         ModelMirrorError::badResponse(404).traceDescription()},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(each.error.userText(), each.user);
        EXPECT_EQ(each.error.traceDescription(), each.journal);
    }
}

class SynthesizerStatics : public sorvel::test::HomeTest {};

TEST_F(SynthesizerStatics, LoadFailureKinds) {
    using K = SpeechEngineError::Kind;
    // Only a missing model and an invalid configuration count as trouble with the model files. An
    // exception of a foreign type, such as std::runtime_error, must end as Kind::other and not
    // escape from the mapping.
    const std::pair<std::exception_ptr, Kind> cases[] = {
        {std::make_exception_ptr(SpeechEngineError(K::modelNotFound, "")), Kind::modelFiles},
        {std::make_exception_ptr(SpeechEngineError(K::invalidConfiguration, "")), Kind::modelFiles},
        {std::make_exception_ptr(SpeechEngineError(K::modelLoadingFailed, "")), Kind::modelLoad},
        {std::make_exception_ptr(SpeechEngineError(K::generationFailed, "")), Kind::other},
        {std::make_exception_ptr(SpeechEngineError(K::tokenizerUnavailable, "")), Kind::other},
        {std::make_exception_ptr(SpeechEngineError(K::audioOutputFailed, "")), Kind::other},
        {std::make_exception_ptr(SpeechEngineError(K::emptyText, "")), Kind::other},
        {std::make_exception_ptr(std::runtime_error("other")), Kind::other},
    };
    for (const auto& [error, kind] : cases) EXPECT_EQ(LocalSpeechSynthesizer::loadFailureKind(error), kind);
}

// Home becomes "~" both in the module's own error and in a plain std::runtime_error, wherever the
// path stands in the message. A mirror error yields its journal text, not its user text.
TEST_F(SynthesizerStatics, JournalDetailShortensTheHomeFolder) {
    const QString file = home.path() + "/Documents/huggingface/models/a/b/model.onnx";
    EXPECT_EQ(LocalSpeechSynthesizer::journalDetail(std::make_exception_ptr(
                  SpeechEngineError(SpeechEngineError::Kind::modelNotFound, "Нет файла голоса: " + file + "."))),
              "Нет файла голоса: ~/Documents/huggingface/models/a/b/model.onnx.");
    EXPECT_EQ(LocalSpeechSynthesizer::journalDetail(std::make_exception_ptr(TTSMirror::MirrorError::notReady())),
              "в манифесте нет ролей model и tokenizer");
    EXPECT_EQ(LocalSpeechSynthesizer::journalDetail(std::make_exception_ptr(std::runtime_error("broke at " +
                                                                                               home.path().toStdString()))),
              "broke at ~");
}

// Fixes the edges of the result: 0.01 is lifted to 0.1, and 9.0 with 3.0 gives 3.0. A zero second
// argument must also give the finite 3.0, so it cannot be left to a bare division.
TEST(LocalSpeechSynthesizer, PreRollFollowsTheFirstChunksSpeed) {
    EXPECT_DOUBLE_EQ(LocalSpeechSynthesizer::requiredBuffer(0.01, 2.0), 0.1);
    EXPECT_DOUBLE_EQ(LocalSpeechSynthesizer::requiredBuffer(0.8, 4.0), 0.8);
    EXPECT_DOUBLE_EQ(LocalSpeechSynthesizer::requiredBuffer(9.0, 3.0), 3.0);
    EXPECT_DOUBLE_EQ(LocalSpeechSynthesizer::requiredBuffer(1.0, 0.0), 3.0);
}

} // namespace
