/*
 * Turns a recording state and a moment in time into everything the recording widget shows: texts,
 * timer, buttons and the label for assistive technology. make() has rowFor() choose one Row by
 * status, adds the time from elapsedSeconds() and builds the buttons from the row's actions. The
 * resting statuses share restingRow(), where the quota gate outranks the model's preparation and
 * readiness. The clock is not read here, so the same state and time give the same result.
 */
#include "MeetingRecordingWidgetPresentation.h"

#include "RecordingSessionDuration.h"

#include <cmath>

namespace sorvel::meetings {

using WidgetActionKind = MeetingRecordingWidgetPrimaryAction::Kind;
using Status = MeetingRecordingStatus;
using StripTone = MeetingRecordingStripButton::Tone;
using WidgetAction = MeetingRecordingWidgetPrimaryAction;
using RecordingState = MeetingRecordingFeature::State;

// The switch has no default, so a compiler can warn when a new kind is not handled. The return
// after it serves values outside the enum.
QString MeetingRecordingWidgetPrimaryAction::title() const {
    switch (m_kind) {
    case WidgetActionKind::none: return m_noneTitle;
    case WidgetActionKind::prepareRuntime: return QStringLiteral("Подготовить");
    case WidgetActionKind::start: return QStringLiteral("Начать");
    case WidgetActionKind::stop: return QStringLiteral("Завершить");
    case WidgetActionKind::pause: return QStringLiteral("Пауза");
    case WidgetActionKind::resume: return QStringLiteral("Продолжить");
    case WidgetActionKind::retryTranscription: return QStringLiteral("Повторить");
    }
    return m_noneTitle;
}

// Spells out the object of the action, because a screen reader's user hears the button without the
// row around it: the visible "Завершить" becomes "Остановить запись".
QString MeetingRecordingWidgetPrimaryAction::accessibilityLabel() const {
    switch (m_kind) {
    case WidgetActionKind::none: return m_noneTitle;
    case WidgetActionKind::prepareRuntime: return QStringLiteral("Подготовить локальную модель");
    case WidgetActionKind::start: return QStringLiteral("Начать запись");
    case WidgetActionKind::stop: return QStringLiteral("Остановить запись");
    case WidgetActionKind::pause: return QStringLiteral("Поставить запись на паузу");
    case WidgetActionKind::resume: return QStringLiteral("Продолжить запись");
    case WidgetActionKind::retryTranscription: return QStringLiteral("Повторить расшифровку");
    }
    return m_noneTitle;
}

// The action to send to the reducer when the button is used. Kind none has no action, so a caller
// must be ready for an empty result.
std::optional<MeetingRecordingFeature::Action> MeetingRecordingWidgetPrimaryAction::action() const {
    using namespace MeetingRecordingActions;
    switch (m_kind) {
    case WidgetActionKind::none: return std::nullopt;
    case WidgetActionKind::prepareRuntime: return PrepareTranscriptionRuntimeTapped{};
    case WidgetActionKind::start: return Start{};
    case WidgetActionKind::stop: return Stop{};
    case WidgetActionKind::pause: return Pause{};
    case WidgetActionKind::resume: return Resume{};
    case WidgetActionKind::retryTranscription: return RetryTranscription{};
    }
    return std::nullopt;
}

QVariantMap MeetingRecordingStripButton::toVariant() const {
    // Indexed by the numeric value of the tone, so the names must stay in the order of the Tone
    // enum.
    static const char* const tones[] = {"accent", "ink", "secondary"};
    return {{QStringLiteral("glyph"), isStopSquare() ? QStringLiteral("stopSquare") : QStringLiteral("icon")},
            {QStringLiteral("icon"), icon},
            {QStringLiteral("tone"), QString::fromLatin1(tones[int(tone)])},
            {QStringLiteral("isEnabled"), isEnabled},
            {QStringLiteral("isBusy"), isBusy},
            {QStringLiteral("isActive"), isActive},
            {QStringLiteral("accessibilityLabel"), accessibilityLabel}};
}

// Hours appear only when there are some, and without padding: 59 gives 00:59, 3725 gives 1:02:05,
// and a negative count gives 00:00.
QString MeetingRecordingWidgetPresentation::formatElapsedSeconds(qint64 seconds) {
    seconds = std::max<qint64>(0, seconds);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    const QString tail = QStringLiteral("%1:%2").arg(minutes, 2, 10, QLatin1Char('0')).arg(rest, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QString::number(hours) + QLatin1Char(':') + tail : tail;
}

// After the stop the length comes from the finished recording and no longer moves with now. If
// there is none, or it has no duration, the code falls through to the running clock of
// activeRecording.
qint64 MeetingRecordingWidgetPresentation::elapsedSeconds(const RecordingState& state, const QDateTime& now) {
    switch (state.status) {
    case Status::idle:
    case Status::completed: return 0;
    case Status::stopping:
    case Status::transcribing:
    case Status::diarizing:
    case Status::creatingDraft:
    case Status::importing:
    case Status::failed:
        if (state.stoppedRecording) {
            if (auto duration = durationSeconds(*state.stoppedRecording)) return *duration;
        }
        break;
    case Status::checkingTranscriptionRuntime:
    case Status::recording:
    case Status::paused: break;
    }
    if (!state.activeRecording) return 0;
    const auto& recording = *state.activeRecording;
    // Wall time since the start minus finished pauses. Started at 10:00:00 with 30 s of earlier
    // pauses, paused again at 10:05:00 and read at 10:06:00: 360 - 30 - 60 = 270, shown as 04:30.
    // During a pause both the total and the open pause grow, so the timer stands still.
    double t = recording.startedAt.msecsTo(now) / 1000.0 - recording.accumulatedPausedDuration;
    // The lower bound keeps a pause that starts after now, as when the clock was set back, from
    // adding time.
    if (recording.pauseStartedAt) t -= std::max(0.0, recording.pauseStartedAt->msecsTo(now) / 1000.0);
    // Must come before the conversion below: casting NaN or infinity to an integer is undefined.
    if (!std::isfinite(t)) return 0;
    // Rounds down, so a second counts only once it is complete: 59.9 gives 59. Negative results
    // become 0.
    return std::max<qint64>(0, qint64(std::floor(t)));
}

namespace {

// What one status contributes to the widget, before the timer and the buttons are built. The last
// two members have defaults, so most rows leave them out; an absent pause means that there is no
// second button.
struct Row {
    QString title;
    QString subtitle;
    WidgetAction main;
    QString icon;
    StripTone tone;
    bool busy = false;
    std::optional<WidgetAction> pause;
};

// Unknown readiness counts as not ready.
bool isReady(const RecordingState& state) { return state.runtimeReadiness && state.runtimeReadiness->state.isReady(); }

// The first matching reason wins: the quota message, then readiness, then download progress, then
// preparation in general. Only when none applies is the user asked to prepare the model.
QString setupSubtitle(const RecordingState& state) {
    if (auto message = state.sourceQuotaGate.message()) return *message;
    if (isReady(state)) return QStringLiteral("Готово к записи");
    if (state.runtimeReadiness) {
        using S = whisper::WhisperRuntimeState;
        // Truncated, so that 0.999 reads 99% and 100% does not appear before the download is
        // complete. A missing or non-finite progress falls through to the general texts.
        if (const auto* downloading = std::get_if<S::Downloading>(&state.runtimeReadiness->state.value);
            downloading && downloading->progress && std::isfinite(*downloading->progress))
            return QStringLiteral("Модель скачивается: %1%").arg(qint64(std::trunc(*downloading->progress * 100)));
    }
    if (state.isPreparingRuntime) return QStringLiteral("Готовлю локальную модель");
    return QStringLiteral("Подготовь локальную модель");
}

// A possible retry outranks the quota, since it works on a recording that already exists and
// starts no new one. It also hides the error's own description.
QString failureSubtitle(const RecordingState& state) {
    const bool retry = state.canRetryTranscription();
    if (!state.sourceQuotaGate.isAllowed() && !retry)
        return state.sourceQuotaGate.message().value_or(MeetingRecordingTexts::sourceLimitReachedMessage());
    if (retry) return QStringLiteral("Расшифровку можно повторить");
    if (state.error) {
        // An error without a description would leave the line blank, so it falls through to the
        // general hint.
        const QString description = state.error->errorDescription();
        if (!description.isEmpty()) return description;
    }
    return QStringLiteral("Проверь модель распознавания речи и разрешения в настройках");
}

// The four rows idle, completed and failed share once the gate and the runtime are known.
Row restingRow(const RecordingState& state, QString title, QString subtitle, bool busyWhenBlocked) {
    // The order of the checks decides the button: quota first, then preparation, then readiness.
    // busyWhenBlocked matters mostly under a closed gate: idle and completed pass true and still
    // show the model's icon and its preparation there, while failed passes false and shows a plain
    // record icon.
    const bool ready = isReady(state);
    const QString icon = ready ? QStringLiteral("record") : QStringLiteral("download");
    // The action stays start even when the model is not ready, in the secondary tone; the subtitle
    // from the caller carries the reason.
    if (!state.sourceQuotaGate.isAllowed())
        return {title, subtitle, WidgetAction::of(WidgetActionKind::start), busyWhenBlocked ? icon : QStringLiteral("record"), StripTone::secondary,
                busyWhenBlocked && state.isPreparingRuntime};
    // Tested before readiness, so a model being prepared offers no action even if it was reported
    // ready.
    if (state.isPreparingRuntime)
        return {title, subtitle, WidgetAction::none(QStringLiteral("Готовлю модель")),
                busyWhenBlocked ? icon : QStringLiteral("download"), StripTone::accent, true};
    // Preparation and start share one button: it turns from prepareRuntime to start once the model
    // is ready.
    if (ready) return {title, subtitle, WidgetAction::of(WidgetActionKind::start), QStringLiteral("record"), StripTone::accent};
    return {title, subtitle, WidgetAction::of(WidgetActionKind::prepareRuntime), QStringLiteral("download"), StripTone::accent};
}

// One row for each status. The working statuses carry WidgetAction::none with a text of their own,
// so the button names the current step but sends nothing.
Row rowFor(const RecordingState& state) {
    switch (state.status) {
    case Status::idle: return restingRow(state, QStringLiteral("Запись встречи"), setupSubtitle(state), true);
    case Status::completed: {
        QString subtitle = state.sourceQuotaGate.message().value_or(QStringLiteral("Черновик готов к проверке"));
        return restingRow(state, QStringLiteral("Готово"), subtitle, true);
    }
    case Status::checkingTranscriptionRuntime:
        return {QStringLiteral("Проверяю запись"), QStringLiteral("Проверяю модель перед стартом"),
                WidgetAction::none(QStringLiteral("Проверяю модель")), QStringLiteral("record"), StripTone::ink, true};
    case Status::recording:
        return {QStringLiteral("Идёт запись"), QStringLiteral("Микрофон и системный звук"), WidgetAction::of(WidgetActionKind::stop), {},
                StripTone::ink, false, WidgetAction::of(WidgetActionKind::pause)};
    case Status::paused:
        // Stop stays the main action; the pause slot now holds resume.
        return {QStringLiteral("Запись на паузе"), QStringLiteral("Нажми play, чтобы продолжить"), WidgetAction::of(WidgetActionKind::stop),
                {}, StripTone::ink, false, WidgetAction::of(WidgetActionKind::resume)};
    case Status::stopping:
        return {QStringLiteral("Останавливаю запись"), QStringLiteral("Собираю аудиодорожки"),
                WidgetAction::none(QStringLiteral("Останавливаю")), {}, StripTone::ink, true};
    case Status::transcribing:
        // Not marked busy, unlike the checking and stopping rows; the same goes for the diarizing,
        // draft and import rows.
        return {state.isRetryingTranscription ? QStringLiteral("Повторяю расшифровку") : QStringLiteral("Расшифровываю"),
                QStringLiteral("Распознаю речь локально на этом компьютере"),
                WidgetAction::none(QStringLiteral("Расшифровываю")), QStringLiteral("spark"), StripTone::ink};
    case Status::diarizing: {
        QString subtitle = QStringLiteral("Загрузка модели диаризации");
        // Rounded to the nearest number here, so 0.426 reads 43%, whereas the download of the
        // speech model is truncated.
        if (state.diarizationProgress)
            subtitle = QStringLiteral("Загрузка модели %1%").arg(qint64(std::round(*state.diarizationProgress * 100)));
        return {QStringLiteral("Определяю спикеров"), subtitle, WidgetAction::none(QStringLiteral("Определяю")),
                QStringLiteral("spark"), StripTone::ink};
    }
    case Status::creatingDraft:
        return {QStringLiteral("Создаю черновик"), QStringLiteral("Регистрирую встречу на backend"),
                WidgetAction::none(QStringLiteral("Создаю draft")), QStringLiteral("cloud"), StripTone::ink};
    case Status::importing:
        return {QStringLiteral("Готовлю проверку"), QStringLiteral("Отправляю transcript и спикеров"),
                WidgetAction::none(QStringLiteral("Готовлю")), QStringLiteral("cloud"), StripTone::ink};
    case Status::failed: {
        const QString title = QStringLiteral("Нужна проверка");
        // A recorder that failed to pause or stop may still be capturing: offer the stop first.
        if (state.activeRecording)
            return {title, failureSubtitle(state), WidgetAction::of(WidgetActionKind::stop), {}, StripTone::ink};
        // Reached only without an active recording. With neither a stop nor a retry to offer, the
        // row falls back to starting anew or preparing the model.
        if (state.canRetryTranscription())
            return {title, failureSubtitle(state), WidgetAction::of(WidgetActionKind::retryTranscription), QStringLiteral("undo"),
                    StripTone::accent};
        return restingRow(state, title, failureSubtitle(state), false);
    }
    }
    // Reached only by a value outside the enum, which is shown like idle.
    return restingRow(state, QStringLiteral("Запись встречи"), setupSubtitle(state), true);
}

} // namespace

MeetingRecordingWidgetPresentation MeetingRecordingWidgetPresentation::make(const RecordingState& state, const QDateTime& now) {
    const Row row = rowFor(state);
    MeetingRecordingWidgetPresentation p;
    p.title = row.title;
    p.subtitle = row.subtitle;
    // Formatted once and reused in the spoken label, so what is seen and what is read aloud cannot
    // differ.
    p.timerText = formatElapsedSeconds(elapsedSeconds(state, now));
    p.timerAccessibilityLabel = QStringLiteral("Длительность записи ") + p.timerText;
    p.mainAction = row.main;
    p.mainButton = {row.icon, row.tone, row.main.isEnabled(), row.busy, false, row.main.accessibilityLabel()};
    p.pauseAction = row.pause;
    if (row.pause) {
        // The icon follows the kind of action rather than the status: resume shows play, anything
        // else shows pause.
        p.pauseButton = MeetingRecordingStripButton{
            row.pause->kind() == WidgetActionKind::resume ? QStringLiteral("play") : QStringLiteral("pause"), StripTone::secondary,
            row.pause->isEnabled(), false, false, row.pause->accessibilityLabel()};
    }
    // Read as one sentence chain, for example "Идёт запись. Микрофон и системный звук.
    // Длительность записи 04:30. Завершить. Пауза". The second action is added only when there is
    // one.
    QStringList parts{p.title, p.subtitle, p.timerAccessibilityLabel, p.mainAction.title()};
    if (p.pauseAction) parts << p.pauseAction->title();
    p.accessibilityLabel = parts.join(QStringLiteral(". "));
    return p;
}

} // namespace sorvel::meetings
