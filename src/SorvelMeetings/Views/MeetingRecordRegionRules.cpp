/*
 * Turns a pointer to the recording state into what the record region shows and into the action or
 * sources that a user's choice sends. The functions keep nothing between calls and change nothing
 * in the state, so results depend on the arguments alone. A null state is accepted throughout and
 * gives neutral cards, empty application lists or no action. The two cards are built in layers,
 * defaults first and then overrides from the state, so the order of the assignments decides which
 * value wins. Tiles carry a choice string that choiceSources later turns back into audio sources,
 * so both sides must use the same words.
 */
#include "MeetingRecordRegionRules.h"

#include <cmath>

namespace sorvel::meetings::MeetingRecordRegionRules {

namespace {

using recorder::RecordingAudioSources;
using Scope = RecordingAudioSources::SystemAudioScope;
using Status = MeetingRecordingStatus;
using whisper::WhisperRuntimeState;

// The statuses in which no recording or processing is under way, so a new start may be offered.
// recordingCard and toggleRecording share this test, which keeps the look of the button and the
// effect of a press on the same set of statuses.
bool isIdleLike(Status status) {
    return status == Status::idle || status == Status::completed || status == Status::failed;
}

// A readiness that was never reported counts as not ready, so the main button stays unusable until
// the runtime has been checked.
bool modelIsReady(const RecordingState& state) {
    return state.runtimeReadiness && state.runtimeReadiness->state.isReady();
}

SourceIcon applicationIcon(const QString& bundleIdentifier) {
    return {QStringLiteral("application"), bundleIdentifier};
}

// Rounds half away from zero, so 0.125 becomes 12.5 and then "13%". The integer cast keeps
// decimals and exponents out of the text. The range is not limited here; that is up to the
// callers.
QString percentOf(double fraction) {
    return QString::number(qint64(std::round(fraction * 100))) + QLatin1Char('%');
}

// Keeps an absent value absent, because the progress bar reads that as indeterminate rather than
// as zero. NaN needs its own test: it compares false with everything, so std::min would hand it
// through. For example -0.1 gives 0.0 and 1.2 gives 1.0.
std::optional<double> clamped(std::optional<double> progress) {
    if (!progress) return std::nullopt;
    if (std::isnan(*progress) || *progress < 0) return 0.0;
    return std::min(*progress, 1.0);
}

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later; the empty string after it covers only values outside the listed ones.
QString statusTitle(const RecordingState& state) {
    switch (state.status) {
    case Status::idle: return QStringLiteral("Начать запись");
    case Status::checkingTranscriptionRuntime: return QStringLiteral("Проверяю модель");
    case Status::recording: return QStringLiteral("Идёт запись");
    case Status::paused: return QStringLiteral("Запись на паузе");
    case Status::stopping: return QStringLiteral("Останавливаю запись");
    case Status::transcribing: return QStringLiteral("Расшифровываю встречу");
    case Status::diarizing:
        if (!state.diarizationProgress) return QStringLiteral("Определяю спикеров");
        // The literal ends in a space because the percentage is appended directly: a progress of
        // 0.4 reads "Определяю спикеров 40%".
        return QStringLiteral("Определяю спикеров ") + diarizationProgressPercent(state.diarizationProgress);
    case Status::creatingDraft: return QStringLiteral("Создаю черновик");
    case Status::importing: return QStringLiteral("Готовлю к проверке");
    case Status::completed: return QStringLiteral("Черновик готов");
    case Status::failed: return QStringLiteral("Процесс остановлен");
    }
    return {};
}

// Serves both the card without a state and the idle status, so the two read the same.
const QString idleMessage =
    QStringLiteral("Перед стартом нужна готовая локальная модель и разрешения системы на микрофон и системный звук.");
const QString failedFallback = QStringLiteral("Не удалось выполнить запись встречи.");

// An error without a description still gets a sentence, so neither the card's message nor its
// error banner comes out blank.
QString errorText(const MeetingRecordingError& error) {
    const QString description = error.errorDescription();
    return description.isEmpty() ? failedFallback : description;
}

// The quota message replaces the usual text only in the three statuses from which a recording can
// start; while work is running it is ignored. In the failed status it also goes before the error,
// whose text still reaches the user through errorMessage in recordingCard.
QString statusMessage(const RecordingState& state) {
    const std::optional<QString> gate = state.sourceQuotaBlockMessage();
    switch (state.status) {
    case Status::idle: return gate.value_or(idleMessage);
    case Status::checkingTranscriptionRuntime:
        return QStringLiteral("Проверяю готовность локальной модели перед стартом записи.");
    case Status::recording:
        return QStringLiteral(
            "Захватываю микрофон и системный звук. Нажми кнопку ещё раз, чтобы остановить запись.");
    case Status::paused:
        return QStringLiteral(
            "Запись приостановлена. В компактном виджете можно продолжить или завершить запись.");
    case Status::stopping: return QStringLiteral("Завершаю аудиозахват и собираю дорожки в файл для расшифровки.");
    case Status::transcribing:
        return QStringLiteral("Локальная модель расшифровывает смешанную аудиодорожку на устройстве.");
    case Status::diarizing:
        return QStringLiteral(
            "Локально загружаю модель диаризации и сопоставляю фрагменты транскрипта с голосами.");
    case Status::creatingDraft: return QStringLiteral("Готовлю draft встречи на backend.");
    case Status::importing:
        return QStringLiteral("Отправляю расшифровку и спикеров на backend, чтобы открыть экран подтверждения.");
    case Status::completed:
        return gate.value_or(QStringLiteral(
            "Расшифровка сохранена как черновик. Открою встречу для проверки title, графа и спикеров."));
    case Status::failed:
        if (gate) return *gate;
        if (!state.error) return QStringLiteral("Проверь статус модели распознавания речи и разрешения в настройках.");
        return errorText(*state.error);
    }
    return {};
}

// Filled by position in readinessLook, so the order of the fields matters. A branch that gives
// only title and message leaves the bar hidden; one that adds true without a fraction shows an
// indeterminate bar.
struct ReadinessLook {
    QString title;
    QString message;
    bool showsProgress = false;
    std::optional<double> fraction;
};

const QString unavailableTitle = QStringLiteral("Локальная модель недоступна");
const QString loadingTitle = QStringLiteral("Локальная модель загружается");
const QString loadingMessage =
    QStringLiteral("Локальная модель загружается в память. Запись станет доступна после готовности.");

// Picks the texts by the alternative the variant holds. The final else takes every alternative not
// named above it and reads value.error, so a new alternative without such a member stops the
// build, while one that has it would be shown as an unavailable model.
ReadinessLook readinessLook(const WhisperRuntimeState& runtime) {
    return std::visit(
        [](const auto& value) -> ReadinessLook {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, WhisperRuntimeState::Unavailable>) {
                return {unavailableTitle, value.reason};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::ModelMissing>) {
                return {unavailableTitle, QStringLiteral("Локальная модель не найдена: ") + value.expectedPath};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::ModelInvalid>) {
                return {unavailableTitle, QStringLiteral("Локальная модель не прошла проверку: ") + value.reason};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::Unloaded>) {
                return {loadingTitle,
                        QStringLiteral("Локальная модель найдена и загружается в память. Запись станет доступна "
                                       "после готовности."),
                        true};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::Downloading>) {
                // The text and the bar limit the same progress separately but to the same range: a
                // reported 1.07 reads "100%" and fills the bar to 1.0. Without a progress the
                // sentence drops the number and the bar is indeterminate.
                const QString message =
                    value.progress ? QStringLiteral("Локальная модель скачивается: ") +
                                         runtimeProgressPercent(*value.progress) +
                                         QStringLiteral(". Старт записи заблокирован до готовности.")
                                   : QStringLiteral("Локальная модель скачивается. Старт записи заблокирован до готовности.");
                return {QStringLiteral("Скачиваю локальную модель"), message, true, clamped(value.progress)};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::Downloaded>) {
                return {loadingTitle, loadingMessage, true};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::Loading>) {
                const QString message = value.progress
                                            ? QStringLiteral("Локальная модель загружается в память: ") +
                                                  runtimeProgressPercent(*value.progress) +
                                                  QStringLiteral(". Запись станет доступна после готовности.")
                                            : loadingMessage;
                return {loadingTitle, message, true, clamped(value.progress)};
            } else if constexpr (std::is_same_v<T, WhisperRuntimeState::Ready>) {
                return {QStringLiteral("Локальная модель готова"),
                        QStringLiteral("Локальная модель готова к записи и расшифровке.")};
            } else {
                return {unavailableTitle, value.error.errorDescription()};
            }
        },
        runtime.value);
}

} // namespace

bool canEditRecordingSetup(const RecordingState* state) {
    return state && state->canEditRecordingSetup();
}

// The preset stands in for a missing state, which lets the title, icon, hint and tile functions
// read the sources without a null check of their own.
RecordingAudioSources recordingAudioSources(const RecordingState* state) {
    return state ? state->audioSources : RecordingAudioSources::preset();
}

// Gives nothing both for a null state and for an application that is not in the list, for instance
// before the list has loaded. Callers supply their own fallback word.
std::optional<QString> applicationName(const RecordingState* state, const QString& bundleIdentifier) {
    if (!state) return std::nullopt;
    for (const recorder::RecordableApplication& application : state->recordableApplications) {
        if (application.bundleIdentifier == bundleIdentifier) return application.name;
    }
    return std::nullopt;
}

SourceIcon selectedSourceIcon(const RecordingState* state) {
    const Scope scope = recordingAudioSources(state).systemAudio;
    switch (scope.kind) {
    case Scope::Kind::none: return {QStringLiteral("glyph"), QStringLiteral("pause")};
    case Scope::Kind::everything: return {QStringLiteral("symbol"), QStringLiteral("macbook")};
    // The icon carries the identifier rather than the name, so it does not depend on the
    // application being in the loaded list.
    case Scope::Kind::application: return applicationIcon(scope.bundleIdentifier);
    }
    return {};
}

QString selectedSourceTitle(const RecordingState* state) {
    const Scope scope = recordingAudioSources(state).systemAudio;
    switch (scope.kind) {
    case Scope::Kind::none: return QStringLiteral("Без звука компьютера");
    case Scope::Kind::everything: return QStringLiteral("Весь звук компьютера");
    case Scope::Kind::application:
        return applicationName(state, scope.bundleIdentifier).value_or(QStringLiteral("Приложение"));
    }
    return {};
}

QString audioSourceHint(const RecordingState* state) {
    const RecordingAudioSources sources = recordingAudioSources(state);
    const Scope::Kind kind = sources.systemAudio.kind;
    // The loading notice gives way when an application is already chosen, since the hint about
    // that choice holds whether or not the list is being reloaded.
    if (state && state->isLoadingApplications && kind != Scope::Kind::application)
        return QStringLiteral("Смотрю, какие приложения запущены.");
    if (kind == Scope::Kind::none) return QStringLiteral("Пишем только твой голос. Собеседников в записи не будет.");
    if (kind == Scope::Kind::everything) {
        return sources.includesMicrophone
                   ? QStringLiteral("Пишем твой микрофон и весь звук, который играет на компьютере.")
                   : QStringLiteral("Пишем весь звук компьютера, без твоего голоса.");
    }
    // Only the application case is left here. The fallback is in the genitive and lower case
    // because it lands in the middle of a sentence, unlike the one in selectedSourceTitle.
    const QString name =
        applicationName(state, sources.systemAudio.bundleIdentifier).value_or(QStringLiteral("приложения"));
    return sources.includesMicrophone
               ? QStringLiteral("Пишем звук %1 и твой микрофон. В наушниках голоса разделяются точнее.").arg(name)
               : QStringLiteral("Пишем только звук %1, без твоего голоса.").arg(name);
}

MicrophoneSwitch microphoneSwitch(const RecordingState* state) {
    const RecordingAudioSources sources = recordingAudioSources(state);
    const bool silentComputer = sources.systemAudio.kind == Scope::Kind::none;
    return {sources.includesMicrophone, canEditRecordingSetup(state) && !silentComputer, silentComputer ? 0.5 : 1.0,
            silentComputer ? QStringLiteral("Без микрофона записывать будет нечего") : QString(),
            sources.includesMicrophone ? QStringLiteral("Твой голос попадёт в запись")
                                       : QStringLiteral("Твой голос писаться не будет")};
}

// Changes a copy of the current sources, so the chosen system audio survives the write. With
// system audio "none", off returns nothing while on still returns sources. Whether the setup may
// be edited is not checked here; microphoneSwitch reports that through enabled.
std::optional<RecordingAudioSources> microphoneWrite(const RecordingState* state, bool on) {
    if (!state) return std::nullopt;
    RecordingAudioSources sources = state->audioSources;
    if (!on && sources.systemAudio.kind == Scope::Kind::none) return std::nullopt;
    sources.includesMicrophone = on;
    return sources;
}

bool showsRefreshButton(const RecordingState* state) {
    // canEditRecordingSetup is false for a null state, so the pointer is read only when there is
    // one. The order of the two operands matters.
    return canEditRecordingSetup(state) && state->wantsApplicationSource;
}

bool showsPickerCallout(const RecordingState* state, bool privacySettingsAvailable) {
    // didLoadApplications separates a list that came back empty from one that has not been loaded
    // yet; without it the callout would appear before the first load.
    return privacySettingsAvailable && state && state->didLoadApplications && state->recordableApplications.empty();
}

bool showsCardCallout(const RecordingState* state, bool privacySettingsAvailable) {
    // Depends on showsPickerCallout being false for a null state, so it has to stay on the left.
    return showsPickerCallout(state, privacySettingsAvailable) && state->wantsApplicationSource;
}

// Neither tile is selected while an application is the source. Without a state the selection
// follows the preset.
std::vector<PickerTile> fixedTiles(const RecordingState* state) {
    const Scope::Kind kind = recordingAudioSources(state).systemAudio.kind;
    return {{QStringLiteral("Весь звук"), {QStringLiteral("symbol"), QStringLiteral("macbook")},
             kind == Scope::Kind::everything, QStringLiteral("everything"), {}},
            {QStringLiteral("Без звука"), {QStringLiteral("glyph"), QStringLiteral("pause")},
             kind == Scope::Kind::none, QStringLiteral("none"), {}}};
}

// Calls with true and with false split the list in two, and together they hold each listed
// application once. Selection compares identifiers, not names, so applications that share a name
// are told apart.
std::vector<PickerTile> applicationTiles(const RecordingState* state, bool usesAudio) {
    std::vector<PickerTile> tiles;
    if (!state) return tiles;
    const Scope scope = state->audioSources.systemAudio;
    for (const recorder::RecordableApplication& application : state->recordableApplications) {
        if (application.usesAudio != usesAudio) continue;
        tiles.push_back({application.name, applicationIcon(application.bundleIdentifier),
                         scope.kind == Scope::Kind::application && scope.bundleIdentifier == application.bundleIdentifier,
                         QStringLiteral("application"), application.bundleIdentifier});
    }
    return tiles;
}

bool showsPickerLoading(const RecordingState* state) {
    return state && state->isLoadingApplications;
}

// Choosing "none" takes the microphoneOnly() set whole instead of keeping the current microphone
// setting, which might be off and leave nothing to record. The other choices change only the
// system audio: with the microphone off, picking an application leaves it off. A choice that is
// neither "none" nor "application" is treated as everything.
RecordingAudioSources choiceSources(const RecordingState* state, const PickerTile& tile) {
    RecordingAudioSources sources = recordingAudioSources(state);
    if (tile.choice == QLatin1String("none")) return RecordingAudioSources::microphoneOnly();
    sources.systemAudio = tile.choice == QLatin1String("application") ? Scope::application(tile.bundleIdentifier)
                                                                       : Scope::everything();
    return sources;
}

std::vector<ErrorAction> recorderPermissionActions(const MeetingRecordingError& error, bool privacySettingsAvailable) {
    const recorder::RecorderError* recorderError = error.recorderError();
    // All three conditions must hold before the recorder error is read: there are panes to open,
    // the error is of the recorder kind, and it carries a recorder error.
    if (!privacySettingsAvailable || error.kind() != MeetingRecordingError::Case::recorder || !recorderError) return {};
    const ErrorAction microphone{QStringLiteral("Микрофон"), Pane::microphone};
    const ErrorAction screen{QStringLiteral("Экран и системный звук"), Pane::screenCapture};
    switch (recorderError->value()) {
    // The general denial does not say which permission is lacking, so both panes are offered; the
    // specific ones lead to a single pane.
    case recorder::RecorderError::Case::permissionDenied: return {microphone, screen};
    case recorder::RecorderError::Case::microphonePermissionDenied: return {microphone};
    case recorder::RecorderError::Case::systemAudioPermissionDenied: return {screen};
    default: return {};
    }
}

// canUseButton says whether a press is accepted, looksAvailable whether the button looks ready.
// They differ when the source quota is used up: with an idle status and a ready model the first is
// true and the second false, so the press still reaches toggleRecording and yields the quota
// action. In the busy statuses both keep their false default.
RecordingCard recordingCard(const RecordingState* state, bool privacySettingsAvailable) {
    RecordingCard card;
    card.buttonIcon = QStringLiteral("record");
    card.buttonColor = QStringLiteral("ink");
    card.title = QStringLiteral("Начать запись");
    card.message = idleMessage;
    if (!state) return card;

    const Status status = state->status;
    const bool recording = status == Status::recording || status == Status::paused;
    card.buttonIcon = recording ? QStringLiteral("x") : QStringLiteral("record");
    if (recording || status == Status::failed) card.buttonColor = QStringLiteral("accent");
    if (status == Status::completed) card.buttonColor = QStringLiteral("accent2");
    card.canRetryTranscription = state->canRetryTranscription();
    if (recording) {
        card.canUseButton = true;
        card.looksAvailable = true;
    } else if (isIdleLike(status)) {
        // After a failure that can be retried the main button is locked, which leaves the retry as
        // the way forward; a failure without a retry allows a new start once the model is ready.
        card.canUseButton = !(status == Status::failed && card.canRetryTranscription) && modelIsReady(*state);
        card.looksAvailable = card.canUseButton && state->canStartRecordingBySourceQuota();
    }
    card.title = statusTitle(*state);
    card.message = statusMessage(*state);
    card.showsDiarization = status == Status::diarizing;
    // Copied in whatever the status is; showsDiarization alone decides whether the progress
    // belongs on screen.
    card.diarizationFraction = state->diarizationProgress;
    card.diarizationCaption =
        state->diarizationProgress
            ? QStringLiteral("Загрузка модели и определение спикеров: ") +
                  diarizationProgressPercent(state->diarizationProgress)
            : QStringLiteral("Загрузка модели и определение спикеров");
    // The banner follows the error rather than the failed status, so it also appears if the state
    // holds an error in another status.
    if (state->error) {
        card.errorMessage = errorText(*state->error);
        card.errorActions = recorderPermissionActions(*state->error, privacySettingsAvailable);
    }
    return card;
}

// A press while paused stops the recording and does not resume it. In the busy statuses a press
// sends nothing. Model readiness is not tested here; it enters through canUseButton in
// recordingCard.
std::optional<MeetingRecordingFeature::Action> toggleRecording(const RecordingState* state) {
    if (!state) return std::nullopt;
    if (state->status == Status::recording || state->status == Status::paused)
        return MeetingRecordingActions::Stop{};
    if (!isIdleLike(state->status)) return std::nullopt;
    if (state->canStartRecordingBySourceQuota()) return MeetingRecordingActions::Start{};
    // A start blocked by the quota still sends an action of its own, so the store learns of the
    // attempt.
    return MeetingRecordingActions::SourceQuotaBlockedStartTapped{};
}

// Three layers are applied in order: the "not checked" defaults, the look of the reported
// readiness, and last a running preparation. A state without readiness keeps the default texts but
// gains the prepare button; without a state there is no button.
RuntimeCard runtimeCard(const RecordingState* state) {
    RuntimeCard card;
    card.iconName = QStringLiteral("info");
    card.iconColor = QStringLiteral("accent");
    card.title = QStringLiteral("Локальная модель не проверена");
    card.message = QStringLiteral("Готовность локальной модели ещё не проверена.");
    card.prepareLabel = QStringLiteral("Подготовить");
    if (!state) return card;

    card.showsPrepareButton = true;
    if (state->runtimeReadiness) {
        const ReadinessLook look = readinessLook(state->runtimeReadiness->state);
        card.title = look.title;
        card.message = look.message;
        card.showsProgress = look.showsProgress;
        card.progressFraction = look.fraction;
        if (state->runtimeReadiness->state.isReady()) {
            card.iconName = QStringLiteral("check");
            card.iconColor = QStringLiteral("accent2");
            card.showsPrepareButton = false;
        }
    }
    card.prepareEnabled = !state->isPreparingRuntime;
    // Must come after the readiness block to override it. Message, icon and fraction stay as they
    // were: if preparation runs while the model is ready, the card keeps its check icon, takes the
    // new title, shows an indeterminate bar and brings back the button, disabled and labelled
    // "Готовлю".
    if (state->isPreparingRuntime) {
        card.title = QStringLiteral("Готовлю локальную модель");
        card.showsProgress = true;
        card.showsPrepareButton = true;
        card.prepareLabel = QStringLiteral("Готовлю");
    }
    return card;
}

// Limits the value before formatting, with NaN and negatives read as zero: 0.456 gives "46%" and
// 1.3 gives "100%".
QString runtimeProgressPercent(double fraction) {
    if (std::isnan(fraction) || fraction < 0) return QStringLiteral("0%");
    return percentOf(std::min(fraction, 1.0));
}

// Formats the value as it comes, without a limit, so 1.2 would read "120%". An absent fraction
// reads "0%", although the callers here test for absence first and use a text without a number.
QString diarizationProgressPercent(std::optional<double> fraction) {
    return fraction ? percentOf(*fraction) : QStringLiteral("0%");
}

} // namespace sorvel::meetings::MeetingRecordRegionRules
