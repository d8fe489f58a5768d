// The record region's rules, by tables: the recording card for every status, the model card for
// every readiness, the audio source card and the picker's tiles, with and without a store.

#include "SorvelMeetings/Views/MeetingRecordRegionRules.h"

#include <gtest/gtest.h>
#include <limits>

namespace sorvel::meetings {
namespace {

namespace Rules = MeetingRecordRegionRules;
using RecState = MeetingRecordingFeature::State;
using Status = MeetingRecordingStatus;
using recorder::RecordableApplication;
using recorder::RecordingAudioSources;
using Scope = RecordingAudioSources::SystemAudioScope;
using whisper::WhisperRuntimeState;
namespace Actions = MeetingRecordingActions;

// Fixes the configuration to the approved default model and one folder, so that two readiness
// values built here differ by their state alone. The state is taken by value and moved in, which
// lets a case pass a temporary.
whisper::WhisperRuntimeReadiness readiness(WhisperRuntimeState::Value value) {
    return {whisper::WhisperRuntimeConfiguration(whisper::WhisperRuntimeConfiguration::approvedDefaultModel(),
                                                 QStringLiteral("/models"), false),
            WhisperRuntimeState{std::move(value)}};
}

// Sets just the status and a ready model and leaves the rest at its defaults: no quota gate, no
// error, no failed step. A difference between two cards built from it therefore comes from the
// status.
RecState readyIn(Status status) {
    RecState state;
    state.status = status;
    state.runtimeReadiness = readiness(WhisperRuntimeState::Ready{QStringLiteral("m")});
    return state;
}

// The action a press sends, by name; "" for none.
QString sent(const RecState* state) {
    // The card is asked first, as a locked button would swallow the press. An empty result thus
    // means either a locked button or a press that maps to no action.
    if (!Rules::recordingCard(state, false).canUseButton) return {};
    const auto action = Rules::toggleRecording(state);
    if (!action) return {};
    if (std::holds_alternative<Actions::Start>(*action)) return QStringLiteral("start");
    if (std::holds_alternative<Actions::Stop>(*action)) return QStringLiteral("stop");
    if (std::holds_alternative<Actions::SourceQuotaBlockedStartTapped>(*action)) return QStringLiteral("blocked");
    // An action of another type gets a name of its own, so it shows up as a mismatch and isn't
    // taken for "no action".
    return QStringLiteral("other");
}

TEST(MeetingRecordRegionRulesTest, RecordingCardWalksEveryStatusWithTheModelReady) {
    // One row per status. The last field is a prefix: the card's message only has to begin with
    // it, so the tail of a longer text can change without touching the table.
    struct Case {
        Status status;
        const char* title;
        const char* icon;
        const char* color;
        bool canUse;
        const char* press;
        const char* messageStart;
    };
    // Idle, completed and failed offer a start, recording and paused offer a stop with the "x"
    // icon, and the steps in between lock the button. The failed row has no failed step set, which
    // is why it may start again; with a retryable transcription the same status locks the button,
    // as the next test shows.
    const Case cases[] = {
        {Status::idle, "Начать запись", "record", "ink", true, "start", "Перед стартом нужна готовая локальная модель и разрешения системы"},
        {Status::checkingTranscriptionRuntime, "Проверяю модель", "record", "ink", false, "", "Проверяю готовность"},
        {Status::recording, "Идёт запись", "x", "accent", true, "stop", "Захватываю микрофон"},
        {Status::paused, "Запись на паузе", "x", "accent", true, "stop", "Запись приостановлена."},
        {Status::stopping, "Останавливаю запись", "record", "ink", false, "", "Завершаю аудиозахват и собираю дорожки в файл для расшифровки."},
        {Status::transcribing, "Расшифровываю встречу", "record", "ink", false, "", "Локальная модель расшифровывает"},
        {Status::diarizing, "Определяю спикеров", "record", "ink", false, "", "Локально загружаю модель диаризации"},
        {Status::creatingDraft, "Создаю черновик", "record", "ink", false, "", "Готовлю draft встречи на backend."},
        {Status::importing, "Готовлю к проверке", "record", "ink", false, "", "Отправляю расшифровку"},
        {Status::completed, "Черновик готов", "record", "accent2", true, "start", "Расшифровка сохранена как черновик."},
        {Status::failed, "Процесс остановлен", "record", "accent", true, "start", "Проверь статус модели распознавания речи"},
    };
    for (const Case& c : cases) {
        const RecState state = readyIn(c.status);
        const Rules::RecordingCard card = Rules::recordingCard(&state, false);
        const QString name = MeetingRecordingStatuses::rawValue(c.status);
        // The texts are UTF-8 literals with Cyrillic letters and need fromUtf8; the icon and
        // colour names below are plain ASCII, so QLatin1String is enough for them.
        EXPECT_EQ(card.title, QString::fromUtf8(c.title)) << name.toStdString();
        EXPECT_EQ(card.buttonIcon, QLatin1String(c.icon)) << name.toStdString();
        EXPECT_EQ(card.buttonColor, QLatin1String(c.color)) << name.toStdString();
        EXPECT_EQ(card.canUseButton, c.canUse) << name.toStdString();
        // With no quota gate in the state, looking available and being usable coincide. They part
        // only when the gate blocks, which the next test covers.
        EXPECT_EQ(card.looksAvailable, c.canUse) << name.toStdString();
        // Locked rows give a null QString here. Qt treats null and empty strings as equal in a
        // comparison, so they match the "" in the table.
        EXPECT_EQ(sent(&state), QLatin1String(c.press)) << name.toStdString();
        EXPECT_TRUE(card.message.startsWith(QString::fromUtf8(c.messageStart))) << card.message.toStdString();
        EXPECT_EQ(card.showsDiarization, c.status == Status::diarizing) << name.toStdString();
        // Holds for the failed row too: the error line comes from the state's error, which readyIn
        // leaves unset, and not from the status.
        EXPECT_FALSE(card.errorMessage) << name.toStdString();
    }
}

TEST(MeetingRecordRegionRulesTest, RecordingCardFollowsTheModelTheGateTheSpeakerStepAndFailures) {
    {   // no store
        // Without a store the card keeps the title of the idle one but is locked and dimmed, and
        // the toggle yields no action instead of reading through the null pointer.
        const Rules::RecordingCard card = Rules::recordingCard(nullptr, true);
        EXPECT_EQ(card.title, QStringLiteral("Начать запись"));
        EXPECT_FALSE(card.canUseButton);
        EXPECT_FALSE(card.looksAvailable);
        EXPECT_FALSE(card.errorMessage);
        EXPECT_FALSE(card.canRetryTranscription);
        EXPECT_FALSE(Rules::toggleRecording(nullptr));
    }
    {   // idle without a readiness yet
        RecState state;
        // The status is idle here as in the first row of the table above; the missing readiness
        // alone locks the button.
        EXPECT_FALSE(Rules::recordingCard(&state, false).canUseButton);
        EXPECT_EQ(sent(&state), QString());
    }
    {   // the gate does not allow: pressable, dimmed, its own message, and the press asks for the notice
        RecState state = readyIn(Status::idle);
        state.sourceQuotaGate = MeetingRecordingSourceQuotaGate::blocked(5, 5);
        const Rules::RecordingCard card = Rules::recordingCard(&state, false);
        // Usable and available differ on purpose here. If the button were locked, the press could
        // not send the action that brings up the notice, and sent() would return an empty string.
        EXPECT_TRUE(card.canUseButton);
        EXPECT_FALSE(card.looksAvailable);
        // The dereference needs the state to have a block message, which the blocked gate of 5 out
        // of 5 set above provides.
        EXPECT_EQ(card.message, *state.sourceQuotaBlockMessage());
        EXPECT_EQ(sent(&state), QStringLiteral("blocked"));
    }
    {   // diarizing: the percent goes half away from zero
        RecState state = readyIn(Status::diarizing);
        // 0.125 is exact in binary, so the product is exactly 12.5 and the rounding rule decides:
        // away from zero gives 13, while rounding half to even would give 12.
        state.diarizationProgress = 0.125;
        Rules::RecordingCard card = Rules::recordingCard(&state, false);
        EXPECT_EQ(card.title, QStringLiteral("Определяю спикеров 13%"));
        EXPECT_EQ(card.diarizationCaption, QStringLiteral("Загрузка модели и определение спикеров: 13%"));
        // No progress value is different from zero progress: the caption loses its percent
        // altogether and the fraction is empty, so the bar has no position to show.
        state.diarizationProgress.reset();
        card = Rules::recordingCard(&state, false);
        EXPECT_EQ(card.diarizationCaption, QStringLiteral("Загрузка модели и определение спикеров"));
        EXPECT_FALSE(card.diarizationFraction);
    }
    {   // a failed transcription that can be retried: the main button waits, the retry leads
        RecState state = readyIn(Status::failed);
        state.failedStep = MeetingRecordingFailedStep::transcription;
        // A recording has to be kept for the retry to have something to transcribe. A
        // default-built one is enough here, as its contents don't matter to the card.
        state.stoppedRecording = recorder::RecordingSessionMetadata{};
        state.error = MeetingRecordingError::unexpected(QStringLiteral("Модель упала."));
        const Rules::RecordingCard card = Rules::recordingCard(&state, false);
        EXPECT_TRUE(card.canRetryTranscription);
        EXPECT_FALSE(card.canUseButton);
        // The error's text serves twice: it replaces the status message and also fills the
        // separate error line.
        EXPECT_EQ(card.message, QStringLiteral("Модель упала."));
        EXPECT_EQ(card.errorMessage, QStringLiteral("Модель упала."));
    }
}

TEST(MeetingRecordRegionRulesTest, PermissionButtonsExistOnlyWhereTheSystemHasSettingsToOpen) {
    using RC = recorder::RecorderError::Case;
    // The titles are a list and not a set, because the order of the buttons is part of what is
    // compared.
    struct Case {
        RC error;
        std::vector<QString> titles;
    };
    // The general denial offers both settings, microphone first; the two specific ones offer just
    // their own. A failed capture is no matter of permission and gets no button.
    const Case cases[] = {
        {RC::permissionDenied, {QStringLiteral("Микрофон"), QStringLiteral("Экран и системный звук")}},
        {RC::microphonePermissionDenied, {QStringLiteral("Микрофон")}},
        {RC::systemAudioPermissionDenied, {QStringLiteral("Экран и системный звук")}},
        {RC::captureFailed, {}},
    };
    for (const Case& c : cases) {
        const auto error = MeetingRecordingError::recorder(c.error);
        std::vector<QString> titles;
        for (const auto& action : Rules::recorderPermissionActions(error, true)) titles.push_back(action.title);
        EXPECT_EQ(titles, c.titles) << int(c.error);
        // With the flag off the list is empty for every row, including those that have titles
        // above.
        EXPECT_TRUE(Rules::recorderPermissionActions(error, false).empty()) << int(c.error);
    }
    // An error that doesn't come from the recorder gets no buttons even with the flag on.
    EXPECT_TRUE(Rules::recorderPermissionActions(MeetingRecordingError::unexpected(QStringLiteral("x")), true).empty());
}

TEST(MeetingRecordRegionRulesTest, ModelCardForEveryReadiness) {
    using S = WhisperRuntimeState;
    // Progress and fraction are separate: a row may show progress without a known fraction, as a
    // download of unknown size does. An empty state stands for a readiness not loaded yet.
    struct Case {
        std::optional<S::Value> state;
        const char* title;
        const char* message;
        bool progress;
        std::optional<double> fraction;
        bool button;
    };
    // The percent is rounded but the fraction is passed on as it is: 0.375 reads as 38% and stays
    // 0.375. Values out of range are clamped in both places, so 1.7 becomes 100% and 1.0, and -0.2
    // becomes 0% and 0.0. The prepare button goes away only once the model is ready.
    const Case cases[] = {
        {std::nullopt, "Локальная модель не проверена", "Готовность локальной модели ещё не проверена.", false, {}, true},
        {S::Unavailable{QStringLiteral("Нет движка.")}, "Локальная модель недоступна", "Нет движка.", false, {}, true},
        {S::ModelMissing{QStringLiteral("large"), QStringLiteral("/m/large")}, "Локальная модель недоступна",
         "Локальная модель не найдена: /m/large", false, {}, true},
        {S::ModelInvalid{QStringLiteral("large"), QStringLiteral("битый файл")}, "Локальная модель недоступна",
         "Локальная модель не прошла проверку: битый файл", false, {}, true},
        {S::Unloaded{QStringLiteral("m")}, "Локальная модель загружается",
         "Локальная модель найдена и загружается в память. Запись станет доступна после готовности.", true, {}, true},
        {S::Downloading{QStringLiteral("m"), 0.375}, "Скачиваю локальную модель",
         "Локальная модель скачивается: 38%. Старт записи заблокирован до готовности.", true, 0.375, true},
        {S::Downloading{QStringLiteral("m"), std::nullopt}, "Скачиваю локальную модель",
         "Локальная модель скачивается. Старт записи заблокирован до готовности.", true, {}, true},
        {S::Downloaded{QStringLiteral("m")}, "Локальная модель загружается",
         "Локальная модель загружается в память. Запись станет доступна после готовности.", true, {}, true},
        {S::Loading{QStringLiteral("m"), 1.7}, "Локальная модель загружается",
         "Локальная модель загружается в память: 100%. Запись станет доступна после готовности.", true, 1.0, true},
        {S::Loading{QStringLiteral("m"), -0.2}, "Локальная модель загружается",
         "Локальная модель загружается в память: 0%. Запись станет доступна после готовности.", true, 0.0, true},
        {S::Ready{QStringLiteral("m")}, "Локальная модель готова", "Локальная модель готова к записи и расшифровке.",
         false, {}, false},
    };
    for (const Case& c : cases) {
        RecState state;
        // An empty row leaves the readiness unset instead of storing some default state, since
        // "not checked" has a title of its own.
        if (c.state) state.runtimeReadiness = readiness(*c.state);
        const Rules::RuntimeCard card = Rules::runtimeCard(&state);
        EXPECT_EQ(card.title, QString::fromUtf8(c.title)) << c.message;
        EXPECT_EQ(card.message, QString::fromUtf8(c.message));
        EXPECT_EQ(card.showsProgress, c.progress) << c.message;
        EXPECT_EQ(card.progressFraction, c.fraction) << c.message;
        EXPECT_EQ(card.showsPrepareButton, c.button) << c.message;
        EXPECT_EQ(card.prepareLabel, QStringLiteral("Подготовить"));
        // The optional is tested before it is dereferenced, as the first row has no state to look
        // into.
        const bool ready = c.state && std::holds_alternative<S::Ready>(*c.state);
        EXPECT_EQ(card.iconName, ready ? QStringLiteral("check") : QStringLiteral("info"));
        EXPECT_EQ(card.iconColor, ready ? QStringLiteral("accent2") : QStringLiteral("accent"));
    }

    RecState failed;
    // Kept out of the table because the expected text is the error's own description, taken from
    // the error and not written out as a literal.
    failed.runtimeReadiness = readiness(S::Failed{whisper::WhisperError::modelLoadFailed(QStringLiteral("m"), QStringLiteral("oom"))});
    EXPECT_EQ(Rules::runtimeCard(&failed).message,
              whisper::WhisperError::modelLoadFailed(QStringLiteral("m"), QStringLiteral("oom")).errorDescription());

    RecState preparing;
    // The preparing flag takes over the title and the button label, while the message still
    // follows the download, hence the 50%. The button stays visible but can't be pressed, so a
    // second preparation isn't started from it.
    preparing.isPreparingRuntime = true;
    preparing.runtimeReadiness = readiness(S::Downloading{QStringLiteral("m"), 0.5});
    const Rules::RuntimeCard busy = Rules::runtimeCard(&preparing);
    EXPECT_EQ(busy.title, QStringLiteral("Готовлю локальную модель"));
    EXPECT_TRUE(busy.message.contains(QStringLiteral("50%")));
    EXPECT_EQ(busy.prepareLabel, QStringLiteral("Готовлю"));
    EXPECT_TRUE(busy.showsPrepareButton);
    EXPECT_FALSE(busy.prepareEnabled);

    // Same title as a state without readiness, but the prepare button is hidden: with no store
    // there is nothing to send the press to.
    const Rules::RuntimeCard none = Rules::runtimeCard(nullptr);
    EXPECT_EQ(none.title, QStringLiteral("Локальная модель не проверена"));
    EXPECT_FALSE(none.showsProgress);
    EXPECT_FALSE(none.showsPrepareButton);

    // NaN fails every ordered comparison, so a plain clamp may let it through; it has to come out
    // as 0%. Half a percent, 0.005, goes up to 1%.
    EXPECT_EQ(Rules::runtimeProgressPercent(std::numeric_limits<double>::quiet_NaN()), QStringLiteral("0%"));
    EXPECT_EQ(Rules::runtimeProgressPercent(0.005), QStringLiteral("1%"));
    // The bare percent falls back to 0% for a missing value, unlike the caption above, which
    // leaves the percent out.
    EXPECT_EQ(Rules::diarizationProgressPercent(std::nullopt), QStringLiteral("0%"));
}

TEST(MeetingRecordRegionRulesTest, AudioSourceTitleIconAndHintByScope) {
    // Two entries share an identifier. The first one found gives the title, so "Второй" must not
    // appear in any row.
    const std::vector<RecordableApplication> listed{{QStringLiteral("firefox"), QStringLiteral("Firefox"), true},
                                                    {QStringLiteral("firefox"), QStringLiteral("Второй"), false}};
    struct Case {
        RecordingAudioSources sources;
        bool loading;
        const char* title;
        const char* iconKind;
        const char* hint;
    };
    // The loading hint replaces the one for the whole sound, but not the one for a chosen
    // application, though both rows are loading. An identifier that isn't listed, "gone", falls
    // back to a general word in the title and in the hint.
    const Case cases[] = {
        {{true, Scope::none()}, false, "Без звука компьютера", "glyph",
         "Пишем только твой голос. Собеседников в записи не будет."},
        {{false, Scope::everything()}, false, "Весь звук компьютера", "symbol",
         "Пишем весь звук компьютера, без твоего голоса."},
        {{true, Scope::everything()}, true, "Весь звук компьютера", "symbol", "Смотрю, какие приложения запущены."},
        {{true, Scope::application(QStringLiteral("firefox"))}, true, "Firefox", "application",
         "Пишем звук Firefox и твой микрофон. В наушниках голоса разделяются точнее."},
        {{false, Scope::application(QStringLiteral("gone"))}, false, "Приложение", "application",
         "Пишем только звук приложения, без твоего голоса."},
    };
    for (const Case& c : cases) {
        RecState state;
        state.audioSources = c.sources;
        state.recordableApplications = listed;
        state.isLoadingApplications = c.loading;
        EXPECT_EQ(Rules::selectedSourceTitle(&state), QString::fromUtf8(c.title));
        EXPECT_EQ(Rules::selectedSourceIcon(&state).kind, QLatin1String(c.iconKind)) << c.title;
        EXPECT_EQ(Rules::audioSourceHint(&state), QString::fromUtf8(c.hint));
    }
    // Without a store the hint describes the microphone together with the whole sound of the
    // computer.
    EXPECT_EQ(Rules::audioSourceHint(nullptr),
              QStringLiteral("Пишем твой микрофон и весь звук, который играет на компьютере."));
}

TEST(MeetingRecordRegionRulesTest, MicrophoneSwitchNeverLeavesNothingToRecord) {
    RecState silent;
    // The microphone is the sole source here, so switching it off would leave an empty recording.
    // The switch is locked and dimmed, and the write is refused as well, so the rule holds even if
    // a press gets through.
    silent.audioSources = RecordingAudioSources::microphoneOnly();
    const Rules::MicrophoneSwitch locked = Rules::microphoneSwitch(&silent);
    EXPECT_FALSE(locked.enabled);
    EXPECT_EQ(locked.opacity, 0.5);
    EXPECT_EQ(locked.tooltip, QStringLiteral("Без микрофона записывать будет нечего"));
    EXPECT_FALSE(Rules::microphoneWrite(&silent, false));

    RecState everything;
    everything.audioSources = {true, Scope::everything()};
    // With system sound present the microphone may go. The write returns a whole new set of
    // sources and must carry the scope over unchanged.
    EXPECT_EQ(Rules::microphoneWrite(&everything, false), (RecordingAudioSources{false, Scope::everything()}));
    everything.audioSources.includesMicrophone = false;
    EXPECT_EQ(Rules::microphoneSwitch(&everything).stateLine, QStringLiteral("Твой голос писаться не будет"));
    // A running recording locks the switch too, but without dimming: half opacity is kept for the
    // case where the microphone is the last source.
    everything.status = Status::recording;
    EXPECT_FALSE(Rules::microphoneSwitch(&everything).enabled);
    EXPECT_EQ(Rules::microphoneSwitch(&everything).opacity, 1.0);
    EXPECT_FALSE(Rules::showsRefreshButton(&everything));

    EXPECT_FALSE(Rules::microphoneSwitch(nullptr).enabled);
    // Even switching on writes nothing without a store, as there are no sources to base the result
    // on.
    EXPECT_FALSE(Rules::microphoneWrite(nullptr, true));
}

TEST(MeetingRecordRegionRulesTest, ScreenCalloutNeedsALoadedEmptyListAndSettingsToOpen) {
    RecState state;
    // The list is loaded and empty, the starting point for both callouts. From here the test
    // changes one condition at a time, so the order of the steps matters.
    state.didLoadApplications = true;
    state.wantsApplicationSource = true;
    EXPECT_FALSE(Rules::showsCardCallout(&state, false));
    EXPECT_FALSE(Rules::showsPickerCallout(&state, false));
    EXPECT_TRUE(Rules::showsCardCallout(&state, true));
    // The card's callout also needs the user to want an application as the source; the picker's
    // doesn't.
    state.wantsApplicationSource = false;
    EXPECT_FALSE(Rules::showsCardCallout(&state, true));
    EXPECT_TRUE(Rules::showsPickerCallout(&state, true));
    // One application is enough to show that the list can be read, and the callout goes, even if
    // that application is silent.
    state.recordableApplications.push_back({QStringLiteral("a"), QStringLiteral("A"), false});
    EXPECT_FALSE(Rules::showsPickerCallout(&state, true));
    state.recordableApplications.clear();
    // The list is empty again but counts as not loaded, so its emptiness proves nothing yet and no
    // callout appears.
    state.didLoadApplications = false;
    EXPECT_FALSE(Rules::showsPickerCallout(&state, true));
    EXPECT_FALSE(Rules::showsPickerCallout(nullptr, true));
}

TEST(MeetingRecordRegionRulesTest, PickerTilesSplitTheApplicationsAndChoicesKeepOrSetTheMicrophone) {
    RecState state;
    // The microphone is off on purpose: with it on, the checks below could not tell a kept setting
    // from one that was set.
    state.audioSources = {false, Scope::application(QStringLiteral("b"))};
    state.recordableApplications = {{QStringLiteral("a"), QStringLiteral("Аудио"), true},
                                    {QStringLiteral("b"), QStringLiteral("Браузер"), true},
                                    {QStringLiteral("c"), QStringLiteral("Чат"), false}};
    const auto fixed = Rules::fixedTiles(&state);
    ASSERT_EQ(fixed.size(), 2u);
    EXPECT_EQ(fixed[0].title, QStringLiteral("Весь звук"));
    EXPECT_EQ(fixed[1].title, QStringLiteral("Без звука"));
    // An application is the chosen scope, so neither of the fixed tiles may look selected.
    EXPECT_FALSE(fixed[0].isSelected || fixed[1].isSelected);

    // The flag picks the applications that are sounding now and keeps their order in the list. "b"
    // is the chosen scope, so the second tile is the selected one.
    const auto sounding = Rules::applicationTiles(&state, true);
    ASSERT_EQ(sounding.size(), 2u);
    EXPECT_EQ(sounding[0].title, QStringLiteral("Аудио"));
    EXPECT_FALSE(sounding[0].isSelected);
    EXPECT_TRUE(sounding[1].isSelected);
    const auto silent = Rules::applicationTiles(&state, false);
    ASSERT_EQ(silent.size(), 1u);
    EXPECT_EQ(silent[0].bundleIdentifier, QStringLiteral("c"));

    // Choosing no computer sound turns the microphone on although it was off, or nothing would be
    // left to record. The two choices after it keep it off.
    EXPECT_EQ(Rules::choiceSources(&state, fixed[1]), RecordingAudioSources::microphoneOnly());
    EXPECT_EQ(Rules::choiceSources(&state, fixed[0]), (RecordingAudioSources{false, Scope::everything()}));
    EXPECT_EQ(Rules::choiceSources(&state, sounding[0]),
              (RecordingAudioSources{false, Scope::application(QStringLiteral("a"))}));

    EXPECT_TRUE(Rules::applicationTiles(nullptr, true).empty());
    // Without a store the fixed tiles still exist, with the whole sound selected, while the list
    // of applications is empty.
    EXPECT_TRUE(Rules::fixedTiles(nullptr)[0].isSelected);
}

} // namespace
} // namespace sorvel::meetings
