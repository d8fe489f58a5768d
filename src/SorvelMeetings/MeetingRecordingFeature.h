/*
 * Declares a reducer whose data lives in one State value and whose outside work goes through
 * client members. reduce() gets an action, changes the State in place and returns an Effect; the
 * outcome of that effect comes back as a further action. The predicates of State combine status
 * with failedStep, activeRecording and stoppedRecording, so code that moves status has to keep
 * those fields in step. CancelID gives each kind of running work its own identity. Private helpers
 * either take State& to change it now, or take values that an effect can carry with it.
 */
#pragma once

#include "MeetingBackendClient.h"
#include "MeetingDetail.h"
#include "MeetingDiarizedTranscriptImport.h"
#include "MeetingLocalDiarizerClient.h"
#include "MeetingLocalTranscriberClient.h"
#include "MeetingNativeRecorderClient.h"
#include "MeetingRecordingAction.h"
#include "MeetingRecordingFilesClient.h"
#include "MeetingTranscriptAudioLocator.h"
#include "MeetingTranscriptImportDTO.h"
#include "MeetingTranscriptionGateClient.h"
#include "MeetingTranscriptionRuntimeClient.h"
#include "MeetingVaultClient.h"

#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelMeetings/Store/Effect.h"
#include "SorvelMeetings/Store/StoreFields.h"
#include "SorvelRecorder/RecordableApplicationsClient.h"

#include <QDateTime>
#include <QTimeZone>
#include <functional>

namespace sorvel::meetings {

// One meeting from its setup through recording, the draft on the server, local transcription,
// speaker separation and the note to the import. The reducer is the only writer of the state;
// every client call runs in an effect that answers with an action.
struct MeetingRecordingFeature {
    using Action = MeetingRecordingActions::Action;

    // A plain value that can be copied and compared. The default member initializers are the
    // starting point of a run, because freshState() returns a default-constructed State: changing
    // a default here also changes what a reset brings back.
    struct State {
        MeetingRecordingStatus status = MeetingRecordingStatus::idle;
        // Also meaningful under failed: a value there makes canStop() true and makes the widget
        // offer stop instead of a retry. The widget's running timer is computed from its start and
        // pause times.
        std::optional<recorder::RecordingSessionMetadata> activeRecording;
        // Kept after a failure so that the transcription can be retried.
        std::optional<recorder::RecordingSessionMetadata> stoppedRecording;
        std::optional<MeetingDraftResponse> draftResponse;
        std::optional<MeetingImportResponse> importResponse;
        std::optional<MeetingTranscriptImportDTO> transcript;
        std::optional<MeetingRecordingError> error;
        // Tells failures apart where status alone says only failed. canRetryTranscription() needs
        // it to be transcription, so a value left over from an earlier failure would change what
        // is offered.
        std::optional<MeetingRecordingFailedStep> failedStep;
        // Empty means that nothing is known yet, which the widget treats as not ready.
        std::optional<whisper::WhisperRuntimeReadiness> runtimeReadiness;
        // Independent of status: the model can be prepared while the run is idle, completed or
        // failed, and the widget then shows its resting row as preparing.
        bool isPreparingRuntime = false;
        // Distinguishes a repeated transcription from the first one; both have the status
        // transcribing, and the widget only changes its title.
        bool isRetryingTranscription = false;
        // A fraction, not a percentage: the widget multiplies it by 100, so 0.25 reads as 25%.
        // Without a value the diarizing row shows its text with no number.
        std::optional<double> diarizationProgress;
        recorder::RecordingAudioSources audioSources = recorder::RecordingAudioSources::preset();
        std::vector<recorder::RecordableApplication> recordableApplications;
        bool isLoadingApplications = false;
        bool didLoadApplications = false;
        bool wantsApplicationSource = false;
        QString meetingTitleInput;
        std::optional<QString> selectedGraphID;
        std::optional<QString> draftTitle;
        std::optional<QString> draftGraphID;
        // Starts as allowed, so the quota does not hold back a recording until some other gate
        // value is stored here.
        MeetingRecordingSourceQuotaGate sourceQuotaGate = MeetingRecordingSourceQuotaGate::allowed();
        std::optional<QString> sourceQuotaNoticeMessage;

        // All three conditions are needed. A run that failed at the draft step still may have its
        // stoppedRecording, yet gives false, since its transcription is not what failed.
        [[nodiscard]] bool canRetryTranscription() const {
            return status == MeetingRecordingStatus::failed && failedStep == MeetingRecordingFailedStep::transcription &&
                   stoppedRecording.has_value();
        }
        // True in the three resting statuses. Failed counts even while activeRecording is set, so
        // this and canStop() can be true together.
        [[nodiscard]] bool canEditRecordingSetup() const {
            return status == MeetingRecordingStatus::idle || status == MeetingRecordingStatus::completed ||
                   status == MeetingRecordingStatus::failed;
        }
        // A recorder that failed to pause or stop may still be capturing: it can be stopped.
        [[nodiscard]] bool canStop() const {
            // Stopping is left out, so a stop already under way does not allow a second one. For
            // failed the recording must still be there: failed without activeRecording gives
            // false.
            return status == MeetingRecordingStatus::recording || status == MeetingRecordingStatus::paused ||
                   (status == MeetingRecordingStatus::failed && activeRecording.has_value());
        }
        // Answers for the quota alone. Model readiness and status are separate conditions that a
        // caller has to test itself.
        [[nodiscard]] bool canStartRecordingBySourceQuota() const { return sourceQuotaGate.canStartRecording(); }
        [[nodiscard]] std::optional<QString> sourceQuotaBlockMessage() const { return sourceQuotaGate.message(); }

        // Compares every member, including new ones, without further work; a member whose type has
        // no equality would make this operator deleted.
        friend bool operator==(const State&, const State&) = default;
        // Pairs each member with its name, in declaration order. Unlike the defaulted equality,
        // this list does not grow by itself: a new member of State has to be added here by hand,
        // and a renamed one needs its string changed too.
        static auto fields() {
            return std::make_tuple(store::field("status", &State::status),
                                   store::field("activeRecording", &State::activeRecording),
                                   store::field("stoppedRecording", &State::stoppedRecording),
                                   store::field("draftResponse", &State::draftResponse),
                                   store::field("importResponse", &State::importResponse),
                                   store::field("transcript", &State::transcript),
                                   store::field("error", &State::error),
                                   store::field("failedStep", &State::failedStep),
                                   store::field("runtimeReadiness", &State::runtimeReadiness),
                                   store::field("isPreparingRuntime", &State::isPreparingRuntime),
                                   store::field("isRetryingTranscription", &State::isRetryingTranscription),
                                   store::field("diarizationProgress", &State::diarizationProgress),
                                   store::field("audioSources", &State::audioSources),
                                   store::field("recordableApplications", &State::recordableApplications),
                                   store::field("isLoadingApplications", &State::isLoadingApplications),
                                   store::field("didLoadApplications", &State::didLoadApplications),
                                   store::field("wantsApplicationSource", &State::wantsApplicationSource),
                                   store::field("meetingTitleInput", &State::meetingTitleInput),
                                   store::field("selectedGraphID", &State::selectedGraphID),
                                   store::field("draftTitle", &State::draftTitle),
                                   store::field("draftGraphID", &State::draftGraphID),
                                   store::field("sourceQuotaGate", &State::sourceQuotaGate),
                                   store::field("sourceQuotaNoticeMessage", &State::sourceQuotaNoticeMessage));
        }
    };

// Makes an empty tag type. Two values of the same tag are equal, so two CancelID variants are
// equal exactly when they hold the same tag: the identity names the kind of work, not one
// particular run of it. The macro leaves out the final semicolon, which each use supplies.
#define SORVEL_RECORDING_CANCEL(Name) \
    struct Name { \
        friend bool operator==(const Name&, const Name&) = default; \
    }
    // Each tag must also be listed in the CancelID variant below, or it cannot be used as an
    // identity.
    SORVEL_RECORDING_CANCEL(RuntimeReadiness);
    SORVEL_RECORDING_CANCEL(RuntimePreparation);
    SORVEL_RECORDING_CANCEL(RecorderStart);
    SORVEL_RECORDING_CANCEL(RecorderPause);
    SORVEL_RECORDING_CANCEL(RecorderResume);
    SORVEL_RECORDING_CANCEL(RecorderStop);
    SORVEL_RECORDING_CANCEL(CreateDraft);
    SORVEL_RECORDING_CANCEL(Transcription);
    SORVEL_RECORDING_CANCEL(Diarization);
    SORVEL_RECORDING_CANCEL(ImportMeeting);
    SORVEL_RECORDING_CANCEL(VaultNote);
    SORVEL_RECORDING_CANCEL(ReportTranscriptionError);
    // Separate from RecorderStop: the two never compare equal, so an operation on one identity
    // does not match the work filed under the other.
    SORVEL_RECORDING_CANCEL(SessionEndRecorderStop);
#undef SORVEL_RECORDING_CANCEL
    using CancelID = std::variant<RuntimeReadiness, RuntimePreparation, RecorderStart, RecorderPause, RecorderResume,
                                  RecorderStop, CreateDraft, Transcription, Diarization, ImportMeeting, VaultNote,
                                  ReportTranscriptionError, SessionEndRecorderStop>;
    using Effect = store::Effect<Action, CancelID>;

    // The struct has no constructor and is an aggregate, so positional initialization follows the
    // order of these members. Moving one changes the meaning of such an initializer.
    MeetingNativeRecorderClient recorder;
    recorder::RecordableApplicationsClient applications;
    MeetingTranscriptAudioLocator transcriptAudio;
    MeetingLocalTranscriberClient transcriber;
    MeetingLocalDiarizerClient diarizer;
    MeetingTranscriptionGateClient transcriptionGate;
    MeetingTranscriptionRuntimeClient transcriptionRuntime;
    MeetingBackendClient backend;
    MeetingRecordingFilesClient files;
    MeetingVaultClient vault;
    // Has no default, unlike timeZone: calling it when it was left empty throws
    // std::bad_function_call. Taking the time from here rather than from the system clock lets a
    // test fix it.
    std::function<QDateTime()> now;
    diagnostics::DiagnosticsClient diagnostics;
    // The zone of the default title; the system's unless a test pins one.
    std::function<QTimeZone()> timeZone = [] { return QTimeZone::systemTimeZone(); };

    // Const, so nothing about a run can be remembered in the feature itself; whatever the next
    // action needs has to be in State or in the action.
    Effect reduce(State& state, const Action& action) const;

    // The state the flow starts from and returns to when the host's session ends.
    static State freshState() { return {}; }
    // The identity and position of the run for its diagnostics events.
    static diagnostics::DiagnosticsMetadata baseMetadata(const State& state);
    // A 402 whose body names the free limit becomes the source-limit error; anything else nothing.
    static std::optional<MeetingRecordingError> sourceLimitReachedError(const MeetingRecordingError& error);
    // The readiness shown while the model is being prepared.
    static whisper::WhisperRuntimeReadiness initialPreparingReadiness(
        const std::optional<whisper::WhisperRuntimeReadiness>& readiness);
    // The speaker-attributed import, or the plain one when there are no speakers or mapping fails
    // (the failure then left in `failure` for the caller to report). Pure, so any thread: for a
    // long meeting it takes longer than a frame, and the reducer has an effect build it.
    static MeetingDiarizedTranscriptImport buildDiarizedImport(
        const MeetingTranscriptImportDTO& transcript, const std::vector<MeetingDiarizationSegment>& speakerSegments,
        const std::optional<QString>& ownerSpeaker, std::exception_ptr& failure);

private:
    // Each of the three returns an optional, in which an empty result differs from an Effect that
    // does nothing. The caller has to test it before taking the effect.
    std::optional<Effect> reduceSetup(State& state, const Action& action) const;
    std::optional<Effect> reduceRecording(State& state, const Action& action) const;
    std::optional<Effect> reduceProcessing(State& state, const Action& action) const;

    // Takes the state because it may change it before the effect runs; the three helpers after it
    // get no access to State.
    Effect prepareRuntime(State& state) const;
    Effect loadRuntimeReadiness() const;
    Effect loadRecordableApplications() const;
    Effect startRecorder(recorder::RecordingAudioSources sources) const;
    Effect recorderTransition(int which) const;
    // The request and the session are passed by value, here and in the helpers around it, so that
    // an effect can own them instead of pointing into a State that later actions change.
    Effect createMeetingDraft(MeetingDraftRequest request, recorder::RecordingSessionMetadata session) const;
    Effect transcribe(recorder::RecordingSessionMetadata session) const;
    // Takes the finished transcription along with the session. The elapsed time is passed on as a
    // plain number through buildImportOffThread and startImport, so no State field is needed for
    // it.
    Effect diarize(recorder::RecordingSessionMetadata session, whisper::TranscriptionResult result,
                   qint64 elapsedMilliseconds) const;
    Effect buildImportOffThread(MeetingTranscriptImportDTO transcript,
                                std::vector<MeetingDiarizationSegment> speakerSegments,
                                std::optional<QString> ownerSpeaker, qint64 elapsedMilliseconds) const;
    // Runs with the state at hand, hence the references instead of copies. Note the two
    // neighbouring bools, mapped and then ownerDetected: swapping them still compiles.
    Effect startImport(State& state, const MeetingDiarizedTranscriptImport& diarized,
                       const MeetingTranscriptImportDTO& transcript, bool mapped, bool ownerDetected,
                       qint64 elapsedMilliseconds) const;
    Effect writeMeetingVaultNote(MeetingDetail detail) const;
    Effect importMeeting(MeetingImportRequest request) const;
    Effect stopRecorderAfterSessionEnded() const;
    Effect sendTranscriptionErrorReport(MeetingImportID importID, std::optional<qint64> durationSeconds,
                                        MeetingTranscriptionErrorRequest request) const;

    void info(const QString& category, const QString& message, const diagnostics::DiagnosticsMetadata& metadata) const {
        diagnostics.info(category, message, metadata);
    }
    // Reads the state without changing it, and as a member can reach diagnostics.
    void skipped(const State& state, const QString& category, const QString& message) const;
    // Static like clearFailure, so neither can reach the clients or diagnostics through the
    // feature: reporting a failure is left to the caller.
    static void fail(State& state, MeetingRecordingFailedStep step, MeetingRecordingError error);
    static void clearFailure(State& state);
};

} // namespace sorvel::meetings
