// The recording flow's pure rules: raw values, the source quota gate, the default title and the
// diagnostics words.

#include "SorvelMeetings/MeetingDiarizationError.h"
#include "SorvelMeetings/MeetingRecordingDiagnostics.h"
#include "SorvelMeetings/MeetingRecordingError.h"
#include "SorvelMeetings/MeetingRecordingSetupPresentation.h"
#include "SorvelMeetings/MeetingRecordingValues.h"
#include "SorvelMeetings/MeetingRecordingWidgetPresentation.h"

#include "SorvelAPI/APIError.h"
#include "SorvelRecorder/RecorderError.h"
#include "SorvelWhisper/WhisperError.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace sorvel::meetings {
namespace {

using Gate = MeetingRecordingSourceQuotaGate;
namespace Diag = MeetingRecordingDiagnostics;

// Reading a raw value back yields an optional, so comparing it directly with a status also fails
// when nothing was recognised. The round trip alone would still pass if two sides changed
// together, which is why two names are also spelled out as literals.
TEST(MeetingRecordingValuesTest, RawValuesAreTheCaseNamesAndOnlyWholeNamesReadBack) {
    for (auto status : MeetingRecordingStatuses::allCases) {
        EXPECT_EQ(MeetingRecordingStatuses::fromRawValue(MeetingRecordingStatuses::rawValue(status)), status);
    }
    EXPECT_EQ(MeetingRecordingStatuses::rawValue(MeetingRecordingStatus::checkingTranscriptionRuntime),
              "checkingTranscriptionRuntime");
    EXPECT_EQ(MeetingRecordingStatuses::rawValue(MeetingRecordingStatus::creatingDraft), "creatingDraft");
    // Matching is exact: a different capital, a mere prefix and a trailing space are all refused
    // instead of being trimmed or folded to a near case.
    for (const char* bad : {"CheckingTranscriptionRuntime", "checking", "", "idle "}) {
        EXPECT_FALSE(MeetingRecordingStatuses::fromRawValue(QString::fromLatin1(bad))) << bad;
    }
    // The words are written by hand rather than derived from the enum, so renaming a case without
    // keeping its raw value breaks this table.
    const std::pair<MeetingRecordingFailedStep, const char*> steps[] = {
        {MeetingRecordingFailedStep::transcriptionRuntime, "transcriptionRuntime"},
        {MeetingRecordingFailedStep::recorder, "recorder"},
        {MeetingRecordingFailedStep::recordingFile, "recordingFile"},
        {MeetingRecordingFailedStep::transcription, "transcription"},
        {MeetingRecordingFailedStep::draft, "draft"},
        {MeetingRecordingFailedStep::importing, "importing"},
    };
    // Both directions are checked against the same literal. A changed spelling therefore fails
    // even if writing and reading still agree with each other.
    for (auto [step, raw] : steps) {
        EXPECT_EQ(MeetingRecordingFailedSteps::rawValue(step), QString::fromLatin1(raw));
        EXPECT_EQ(MeetingRecordingFailedSteps::fromRawValue(QString::fromLatin1(raw)), step);
    }
    EXPECT_FALSE(MeetingRecordingFailedSteps::fromRawValue("Draft"));
}

// The gate blocks once used reaches the limit: 4 of 5 passes, 5 of 5 does not. Usage above the
// limit keeps its real counts, so 7 of 5 becomes blocked(7, 5) and is not clamped. A missing limit
// means unlimited, even at 99 used, whereas a limit of zero is a real limit and blocks with
// nothing used.
TEST(MeetingRecordingValuesTest, TheGateFollowsTheUsageAndSaysWhyItRefuses) {
    struct Case {
        qint64 used;
        std::optional<qint64> limit;
        Gate expected;
    };
    const Case cases[] = {
        {4, 5, Gate::allowed()},     {5, 5, Gate::blocked(5, 5)}, {7, 5, Gate::blocked(7, 5)},
        {99, std::nullopt, Gate::allowed()}, {0, 0, Gate::blocked(0, 0)},
    };
    for (const auto& c : cases) {
        api::ImportPlanUsage usage;
        usage.sourcesUsed = c.used;
        usage.sourcesLimit = c.limit;
        EXPECT_EQ(Gate::loaded(usage), c.expected) << c.used;
    }

    EXPECT_TRUE(Gate::allowed().canStartRecording());
    // Not knowing the quota counts as a refusal: while usage is loading or cannot be read,
    // recording may not start. Of the four gate states, just the allowed one opens it.
    EXPECT_FALSE(Gate::loading().canStartRecording());
    EXPECT_FALSE(Gate::blocked(5, 5).canStartRecording());
    EXPECT_FALSE(Gate::unavailable("x").canStartRecording());

    // No message is expressed as an empty optional, so a caller can tell "nothing to say" from a
    // state that carries text.
    EXPECT_EQ(Gate::allowed().message(), std::nullopt);
    EXPECT_EQ(Gate::unavailable("").message(), QString());
    EXPECT_EQ(Gate::loading().message(), "Проверяю лимит источников. Подожди немного.");
    EXPECT_EQ(Gate::blocked(5, 5).message(),
              "Лимит источников исчерпан: 5/5 источников. Освободи место, чтобы записывать новые встречи.");
    // This wording is the one without counts. Looking for the digit 5 guards against the counted
    // 5/5 text being returned here.
    EXPECT_FALSE(MeetingRecordingTexts::sourceLimitReachedMessage().contains(QLatin1Char('5')));
    // Equality takes in the payload as well as the state, so a changed limit or a changed reason
    // makes two gates different.
    EXPECT_NE(Gate::blocked(5, 5), Gate::blocked(5, 6));
    EXPECT_NE(Gate::unavailable("a"), Gate::unavailable("b"));
}

// The instant is 09:07 in Moscow (UTC+3), which is 15:07 in Tokyo (UTC+9). The title must come
// from the zone passed in; using the machine's own zone would make the result depend on where the
// test runs.
TEST(MeetingRecordingSetupPresentationTest, TheTypedTitleWinsOverTheDateInTheGivenZone) {
    const QDateTime instant(QDate(2026, 3, 5), QTime(9, 7), QTimeZone("Europe/Moscow"));
    const QTimeZone moscow("Europe/Moscow");
    const QTimeZone tokyo("Asia/Tokyo");
    EXPECT_EQ(MeetingRecordingSetupPresentation::defaultTitle(instant, moscow), "Встреча 05.03 09:07");
    EXPECT_EQ(MeetingRecordingSetupPresentation::defaultTitle(instant, tokyo), "Встреча 05.03 15:07");
    // Whitespace is stripped from both ends before the title is judged, so input made of blanks
    // falls back to the date title. Inner spacing is the user's own and survives: the double space
    // in the last row stays.
    const std::pair<const char*, const char*> cases[] = {
        {"  Планёрка \n", "Планёрка"},
        {"", "Встреча 05.03 09:07"},
        {"   \t", "Встреча 05.03 09:07"},
        {"Два  пробела", "Два  пробела"},
    };
    // The inputs and expectations hold Cyrillic in UTF-8, so they are decoded with fromUtf8;
    // fromLatin1 would turn each byte into its own character.
    for (auto [input, expected] : cases) {
        EXPECT_EQ(MeetingRecordingSetupPresentation::effectiveTitle(QString::fromUtf8(input), instant, moscow),
                  QString::fromUtf8(expected))
            << input;
    }
}

// Taking the error by value as its concrete type matters: make_exception_ptr stores the static
// type it is given, and a base class parameter would slice the error and hide its family from the
// diagnostics.
template <typename E> std::exception_ptr thrown(E error) { return std::make_exception_ptr(std::move(error)); }

// The kind names the outermost error family and the code names the case within it. A wrapped error
// is not unwrapped: http500 thrown directly gives api and http_500, but inside
// MeetingRecordingError it gives meeting_recording and api. Recorder codes keep camelCase while
// the other families use snake_case. Free text carried by an error does not reach the code, as the
// 402 and source limit rows show. A foreign exception and a null pointer both end as unexpected;
// null has to be handled before any rethrow, since std::rethrow_exception requires a non-null
// pointer.
TEST(MeetingRecordingDiagnosticsTest, EveryErrorFamilyHasItsKindAndCode) {
    // Shared by the direct and the wrapped rows, so the difference between their codes comes from
    // the wrapping alone.
    const auto http500 = api::APIError::httpStatus(500, 0, std::nullopt);
    struct Case {
        std::exception_ptr error;
        const char* kind;
        const char* code;
    };
    const Case cases[] = {
        {thrown(http500), "api", "http_500"},
        {thrown(api::APIError::httpStatus(402, 3, QStringLiteral("x"))), "api", "http_402"},
        {thrown(api::APIError::decoding("d")), "api", "decoding"},
        {thrown(api::APIError::transport("t")), "api", "transport"},
        {thrown(api::APIError::invalidResponse()), "api", "invalid_response"},
        {thrown(api::APIError::missingAccessToken()), "api", "missing_access_token"},
        {thrown(api::APIError::refreshFailed()), "api", "refresh_failed"},
        {thrown(api::APIError::unauthorized()), "api", "unauthorized"},
        {thrown(recorder::RecorderError(recorder::RecorderError::Case::captureStopUnconfirmed)), "recorder",
         "captureStopUnconfirmed"},
        {thrown(recorder::RecorderError(recorder::RecorderError::Case::noAudioSourceSelected, "why")), "recorder",
         "noAudioSourceSelected"},
        {thrown(whisper::WhisperError::modelDownloadFailed("m", "r")), "whisper", "model_download_failed"},
        {thrown(whisper::WhisperError::modelUnsupportedOnDevice("m", "d")), "whisper", "model_unsupported_on_device"},
        {thrown(whisper::WhisperError::modelMirrorPlatformUnavailable("p", "s")), "whisper",
         "model_mirror_platform_unavailable"},
        {thrown(whisper::WhisperError::chunkLost()), "whisper", "chunk_lost"},
        {thrown(whisper::WhisperError::cancelled()), "whisper", "cancelled"},
        {thrown(MeetingDiarizationError::emptySegments()), "diarization", "diarization_empty_segments"},
        {thrown(MeetingDiarizationError::unavailable("r")), "diarization", "diarization_unavailable"},
        {thrown(MeetingRecordingError::api(http500)), "meeting_recording", "api"},
        {thrown(MeetingRecordingError::transcriptionRuntime(whisper::WhisperError::chunkLost())),
         "meeting_recording", "transcription_runtime"},
        {thrown(MeetingRecordingError::recorder(recorder::RecorderError::Case::notRecording)), "meeting_recording",
         "recorder"},
        {thrown(MeetingRecordingError::recordingFileMissing("s")), "meeting_recording", "recording_file_missing"},
        {thrown(MeetingRecordingError::sourceLimitReached("любой текст")), "meeting_recording",
         "free_sources_limit_reached"},
        {thrown(MeetingRecordingError::unexpected("u")), "meeting_recording", "unexpected"},
        {thrown(std::runtime_error("plain")), "unexpected", "unexpected"},
        {nullptr, "unexpected", "unexpected"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Diag::recordingErrorKind(c.error), QString::fromLatin1(c.kind)) << c.code;
        EXPECT_EQ(Diag::recordingErrorCode(c.error), QString::fromLatin1(c.code)) << c.code;
    }
}

// The word depends on which state is held and not on its details: a download reads the same with a
// known fraction and with none.
TEST(MeetingRecordingDiagnosticsTest, RuntimeStatesAndElapsedTimeHaveTheirWords) {
    using S = whisper::WhisperRuntimeState;
    const std::pair<S, const char*> cases[] = {
        {S{S::Unavailable{"r"}}, "unavailable"},
        {S{S::ModelMissing{"m", "p"}}, "model_missing"},
        {S{S::ModelInvalid{"m", "r"}}, "model_invalid"},
        {S{S::Unloaded{"m"}}, "unloaded"},
        {S{S::Downloading{"m", 0.5}}, "downloading"},
        {S{S::Downloading{"m", std::nullopt}}, "downloading"},
        {S{S::Downloaded{"m"}}, "downloaded"},
        {S{S::Loading{"m", 0.1}}, "loading"},
        {S{S::Ready{"m"}}, "ready"},
        {S{S::Failed{whisper::WhisperError::chunkLost()}}, "failed"},
    };
    for (const auto& [state, word] : cases) EXPECT_EQ(Diag::runtimeStateName(state), QString::fromLatin1(word));

    // A start one hour in the future would give a negative duration; the result is held at 0, so a
    // log line never shows negative time.
    const auto now = std::chrono::steady_clock::now();
    EXPECT_EQ(Diag::logElapsedMilliseconds(now + std::chrono::hours(1)), "0");
    bool ok = false;
    // The start lies 1999.6 ms back, which in whole milliseconds is at least 1999. Only a lower
    // bound can be checked, because more time passes between reading the clock and the call. The
    // conversion flag proves the text is a bare number: a unit suffix would make toLongLong fail
    // and return 0.
    const qint64 elapsed = Diag::logElapsedMilliseconds(now - std::chrono::microseconds(1999600)).toLongLong(&ok);
    EXPECT_TRUE(ok);
    EXPECT_GE(elapsed, 1999);
}

} // namespace
} // namespace sorvel::meetings

namespace sorvel::meetings {
namespace {

using Presentation = MeetingRecordingWidgetPresentation;
using WState = MeetingRecordingFeature::State;
using Tone = MeetingRecordingStripButton::Tone;
using ActionKind = MeetingRecordingWidgetPrimaryAction::Kind;

// A fixed present moment in UTC. Presentation::make receives the time as an argument, so the timer
// expectations below are exact and need no waiting.
const QDateTime widgetNow(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc());

// Describes a recording relative to widgetNow. The paused argument is the seconds of pauses
// already finished, while pauseSecondsAgo marks a pause still open; without it pauseStartedAt
// stays unset, meaning no pause is running.
recorder::RecordingSessionMetadata recordingStarted(qint64 secondsAgo, double paused = 0,
                                                    std::optional<qint64> pauseSecondsAgo = std::nullopt) {
    recorder::RecordingSessionMetadata metadata;
    metadata.id = recorder::RecordingSessionID{QStringLiteral("s1")};
    metadata.startedAt = widgetNow.addSecs(-secondsAgo);
    metadata.accumulatedPausedDuration = paused;
    if (pauseSecondsAgo) metadata.pauseStartedAt = widgetNow.addSecs(-*pauseSecondsAgo);
    return metadata;
}

// Wraps a bare state alternative in the readiness the feature state stores, so table rows need to
// name just the runtime state that matters to them.
whisper::WhisperRuntimeReadiness widgetReadiness(whisper::WhisperRuntimeState::Value value) {
    return {whisper::WhisperRuntimeConfiguration(QStringLiteral("tiny"), QStringLiteral("/m"), false),
            whisper::WhisperRuntimeState{std::move(value)}};
}

TEST(MeetingRecordingWidgetPresentationTest, TheTimerCountsTheRecordingWithoutItsPauses) {
    // Minutes are padded to two digits, and hours appear, unpadded, from 3600 seconds on. Hours do
    // not wrap into days: 360000 seconds is 100 hours. A negative count, as after a clock step
    // backwards, shows as zero.
    const std::pair<qint64, const char*> texts[] = {{3599, "59:59"}, {3600, "1:00:00"}, {36000, "10:00:00"},
                                                    {360000, "100:00:00"}, {-5, "00:00"}, {65, "01:05"}};
    for (auto [seconds, text] : texts) EXPECT_EQ(Presentation::formatElapsedSeconds(seconds), text) << seconds;

    WState state;
    state.status = MeetingRecordingStatus::recording;
    // Started 75 seconds ago with 15 seconds of finished pauses: 75 - 15 = 60, shown as 01:00.
    state.activeRecording = recordingStarted(75, 15);
    EXPECT_EQ(Presentation::make(state, widgetNow).timerText, "01:00");
    state.status = MeetingRecordingStatus::paused;
    // The open pause is subtracted too: 75 - 15 - 10 = 50. Thirty seconds later the sum is 105 -
    // 15 - 40, again 50, so the timer stands still while paused.
    state.activeRecording = recordingStarted(75, 15, 10);
    EXPECT_EQ(Presentation::make(state, widgetNow).timerText, "00:50");
    EXPECT_EQ(Presentation::make(state, widgetNow.addSecs(30)).timerText, "00:50");

    state.status = MeetingRecordingStatus::stopping;
    // The stopped recording spans 125 seconds and wins over the active one still in the state,
    // which would give 00:50. Its own stop time is used, not the present, which would give 200
    // seconds or 03:20.
    auto stopped = recordingStarted(200);
    stopped.stoppedAt = stopped.startedAt.addSecs(125);
    state.stoppedRecording = stopped;
    EXPECT_EQ(Presentation::make(state, widgetNow).timerText, "02:05");
    // Without a stopped recording, the timer falls back to the active one, so it does not drop to
    // zero while stopping is under way. The failed status keeps that time as well, and shows zero
    // only once neither recording is left.
    state.stoppedRecording.reset();
    state.activeRecording = recordingStarted(30);
    EXPECT_EQ(Presentation::make(state, widgetNow).timerText, "00:30");
    state.status = MeetingRecordingStatus::failed;
    EXPECT_EQ(Presentation::make(state, widgetNow).timerText, "00:30");
    state.activeRecording.reset();
    EXPECT_EQ(Presentation::make(state, widgetNow).timerText, "00:00");
    // These two statuses ignore a recording left in the state. It is set on purpose here: 30
    // seconds would show if the status were not looked at first.
    for (auto status : {MeetingRecordingStatus::idle, MeetingRecordingStatus::completed}) {
        state.status = status;
        state.activeRecording = recordingStarted(30);
        const auto p = Presentation::make(state, widgetNow);
        EXPECT_EQ(p.timerText, "00:00");
        EXPECT_EQ(p.timerAccessibilityLabel, "Длительность записи 00:00");
    }
}

TEST(MeetingRecordingWidgetPresentationTest, EveryStatusHasItsTextsAndButtons) {
    using S = whisper::WhisperRuntimeState;
    // Captured by reference in the rows below, so it has to be declared before the table and
    // outlive it.
    const auto ready = widgetReadiness(S::Ready{"tiny"});
    // One row is a change applied to a default state plus what the widget must then show. An empty
    // pause means that neither a pause action nor a pause button exists.
    struct Case {
        const char* name;
        std::function<void(WState&)> arrange;
        const char* title;
        const char* subtitle;
        ActionKind main;
        const char* mainTitle;
        const char* icon;
        Tone tone;
        bool busy;
        std::optional<ActionKind> pause;
    };
    // Builds a failure that can be retried: the failed step is transcription and a stopped
    // recording is at hand.
    auto failedTranscription = [](WState& s) {
        s.status = MeetingRecordingStatus::failed;
        s.failedStep = MeetingRecordingFailedStep::transcription;
        s.stoppedRecording = recordingStarted(10);
    };
    // Read the rows as an order of precedence. When idle, a closed gate replaces the runtime hint
    // and keeps the start action in a muted tone, and preparing the runtime replaces the main
    // action with none. After a failure, the main action depends on what is left: an active
    // recording offers stop, a retryable transcription offers retry, otherwise the gate and the
    // runtime decide between start and prepare.
    const std::vector<Case> cases = {
        {"idle ready", [&](WState& s) { s.runtimeReadiness = ready; }, "Запись встречи", "Готово к записи",
         ActionKind::start, "Начать", "record", Tone::accent, false, {}},
        {"idle downloading", [](WState& s) { s.runtimeReadiness = widgetReadiness(S::Downloading{"tiny", 0.129}); },
         "Запись встречи", "Модель скачивается: 12%", ActionKind::prepareRuntime, "Подготовить", "download",
         Tone::accent, false, {}},
        {"idle nothing known", [](WState&) {}, "Запись встречи", "Подготовь локальную модель",
         ActionKind::prepareRuntime, "Подготовить", "download", Tone::accent, false, {}},
        {"idle preparing", [](WState& s) { s.isPreparingRuntime = true; }, "Запись встречи", "Готовлю локальную модель",
         ActionKind::none, "Готовлю модель", "download", Tone::accent, true, {}},
        {"idle blocked", [](WState& s) { s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::blocked(5, 5); },
         "Запись встречи",
         "Лимит источников исчерпан: 5/5 источников. Освободи место, чтобы записывать новые встречи.",
         ActionKind::start, "Начать", "download", Tone::secondary, false, {}},
        {"checking", [](WState& s) { s.status = MeetingRecordingStatus::checkingTranscriptionRuntime; },
         "Проверяю запись", "Проверяю модель перед стартом", ActionKind::none, "Проверяю модель", "record", Tone::ink,
         true, {}},
        {"recording", [](WState& s) { s.status = MeetingRecordingStatus::recording; }, "Идёт запись",
         "Микрофон и системный звук", ActionKind::stop, "Завершить", "", Tone::ink, false, ActionKind::pause},
        {"paused", [](WState& s) { s.status = MeetingRecordingStatus::paused; }, "Запись на паузе",
         "Нажми play, чтобы продолжить", ActionKind::stop, "Завершить", "", Tone::ink, false, ActionKind::resume},
        {"stopping", [](WState& s) { s.status = MeetingRecordingStatus::stopping; }, "Останавливаю запись",
         "Собираю аудиодорожки", ActionKind::none, "Останавливаю", "", Tone::ink, true, {}},
        {"transcribing retry", [](WState& s) {
             s.status = MeetingRecordingStatus::transcribing;
             // The retry flag changes the title alone; the subtitle still describes the ordinary
             // local transcription.
             s.isRetryingTranscription = true;
         }, "Повторяю расшифровку", "Распознаю речь локально на этом компьютере", ActionKind::none, "Расшифровываю",
         "spark", Tone::ink, false, {}},
        {"diarizing", [](WState& s) {
             s.status = MeetingRecordingStatus::diarizing;
             // 0.125 is exact in binary, so this is precisely 12.5 percent and shows as 13. The
             // model download row above differs: 0.129 shows as 12, cut down and not rounded.
             s.diarizationProgress = 0.125;
         }, "Определяю спикеров", "Загрузка модели 13%", ActionKind::none, "Определяю", "spark", Tone::ink, false, {}},
        {"creating draft", [](WState& s) { s.status = MeetingRecordingStatus::creatingDraft; }, "Создаю черновик",
         "Регистрирую встречу на backend", ActionKind::none, "Создаю draft", "cloud", Tone::ink, false, {}},
        {"importing", [](WState& s) { s.status = MeetingRecordingStatus::importing; }, "Готовлю проверку",
         "Отправляю transcript и спикеров", ActionKind::none, "Готовлю", "cloud", Tone::ink, false, {}},
        {"completed", [&](WState& s) {
             s.status = MeetingRecordingStatus::completed;
             // A ready runtime is what makes start the next step here. In the idle row where
             // nothing is known about the runtime, the action is to prepare it.
             s.runtimeReadiness = ready;
         }, "Готово", "Черновик готов к проверке", ActionKind::start, "Начать", "record", Tone::accent, false, {}},
        {"failed retryable, blocked", [&](WState& s) {
             failedTranscription(s);
             // A full quota stops new recordings, but this one already exists, so retry stays on
             // offer and the subtitle speaks of the retry instead of the limit.
             s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::blocked(5, 5);
         }, "Нужна проверка", "Расшифровку можно повторить", ActionKind::retryTranscription, "Повторить", "undo",
         Tone::accent, false, {}},
        {"failed without an error", [](WState& s) { s.status = MeetingRecordingStatus::failed; }, "Нужна проверка", "Проверь модель распознавания речи и разрешения в настройках",
         ActionKind::prepareRuntime, "Подготовить", "download", Tone::accent, false, {}},
        {"failed with an error", [](WState& s) {
             s.status = MeetingRecordingStatus::failed;
             // With an error present the subtitle is the error's own text; the row before, without
             // one, falls back to the hint about the model and settings.
             s.error = MeetingRecordingError::unexpected({});
         }, "Нужна проверка", "Не удалось записать встречу. Попробуй ещё раз.", ActionKind::prepareRuntime,
         "Подготовить", "download", Tone::accent, false, {}},
        {"failed, loading gate", [](WState& s) {
             s.status = MeetingRecordingStatus::failed;
             // With no error set, the gate's message takes the subtitle, and the main action
             // becomes start in the secondary tone instead of preparing the runtime.
             s.sourceQuotaGate = MeetingRecordingSourceQuotaGate::loading();
         }, "Нужна проверка", "Проверяю лимит источников. Подожди немного.", ActionKind::start, "Начать", "record",
         Tone::secondary, false, {}},
        {"failed while capturing", [](WState& s) {
             s.status = MeetingRecordingStatus::failed;
             s.failedStep = MeetingRecordingFailedStep::recorder;
             // Capture may still be running after the failure, so the user has to be able to end
             // it: stop takes the main button, and no pause is offered.
             s.activeRecording = recordingStarted(30);
         }, "Нужна проверка", "Проверь модель распознавания речи и разрешения в настройках", ActionKind::stop,
         "Завершить", "", Tone::ink, false, {}},
    };
    for (const auto& c : cases) {
        // All rows run through the same checks, so a failure would not say which row it belongs to
        // without this trace.
        SCOPED_TRACE(c.name);
        // A fresh state for each row keeps one row's settings from leaking into the next.
        WState state;
        c.arrange(state);
        const auto p = Presentation::make(state, widgetNow);
        EXPECT_EQ(p.title, QString::fromUtf8(c.title));
        EXPECT_EQ(p.subtitle, QString::fromUtf8(c.subtitle));
        EXPECT_EQ(p.mainAction.kind(), c.main);
        EXPECT_EQ(p.mainAction.title(), QString::fromUtf8(c.mainTitle));
        EXPECT_EQ(p.mainButton.icon, QString::fromLatin1(c.icon));
        EXPECT_EQ(p.mainButton.tone, c.tone);
        EXPECT_EQ(p.mainButton.isBusy, c.busy);
        // Enabled follows from the action kind, not from the tone or the busy flag. Transcribing,
        // for example, is disabled without being busy.
        EXPECT_EQ(p.mainButton.isEnabled, c.main != ActionKind::none);
        EXPECT_EQ(p.mainButton.accessibilityLabel, p.mainAction.accessibilityLabel());
        EXPECT_FALSE(p.mainButton.isActive);
        EXPECT_EQ(p.mainAction.action().has_value(), c.main != ActionKind::none);
        // These two assert rather than expect because the block below dereferences both optionals.
        // The action and its button must appear together.
        ASSERT_EQ(p.pauseAction.has_value(), c.pause.has_value());
        ASSERT_EQ(p.pauseButton.has_value(), c.pause.has_value());
        // The spoken label is rebuilt from the parts in reading order, with the pause title last
        // and only when a pause action exists.
        QStringList parts{p.title, p.subtitle, p.timerAccessibilityLabel, p.mainAction.title()};
        if (c.pause) {
            EXPECT_EQ(p.pauseAction->kind(), *c.pause);
            EXPECT_EQ(p.pauseButton->icon, *c.pause == ActionKind::resume ? "play" : "pause");
            EXPECT_EQ(p.pauseButton->tone, Tone::secondary);
            parts << p.pauseAction->title();
        }
        EXPECT_EQ(p.accessibilityLabel, parts.join(". "));
    }
    WState recording;
    recording.status = MeetingRecordingStatus::recording;
    const auto p = Presentation::make(recording, widgetNow);
    // The loop computes its expected label from the presentation itself, so this literal pins the
    // actual sentence, including the order and the ". " separator.
    EXPECT_EQ(p.accessibilityLabel,
              "Идёт запись. Микрофон и системный звук. Длительность записи 00:00. Завершить. Пауза");
    // Ties the button to behaviour: the kind checked above is a label, while this is the action
    // the feature receives.
    EXPECT_EQ(p.mainAction.action(), MeetingRecordingFeature::Action(MeetingRecordingActions::Stop{}));
    // The variant map is read by string keys. A missing key gives an invalid value whose text is
    // empty, so renaming glyph or icon fails here although the C++ fields still compile.
    EXPECT_EQ(p.mainButton.toVariant().value("glyph").toString(), "stopSquare");
    EXPECT_EQ(p.pauseButton->toVariant().value("icon").toString(), "pause");
}

} // namespace
} // namespace sorvel::meetings
