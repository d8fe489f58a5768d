/*
 * Drives one meeting recording from setup through capture, draft creation, transcription, speaker
 * separation and import, by changing a State for an incoming action and returning the remaining
 * work as an Effect. An action passes through the setup, recording and processing handlers until
 * one claims it, and the outcomes of effects come back as further actions. The status says how far
 * the run has got, while error and failedStep describe a failure. On stop the recording moves from
 * activeRecording to stoppedRecording, which transcription, diarization and the import's duration
 * then read. The draft must exist before the import, because it supplies the import id.
 */
#include "MeetingRecordingFeature.h"

#include "MeetingDiarizationTranscriptBuilder.h"
#include "MeetingRecordingDiagnostics.h"
#include "MeetingRecordingSetupPresentation.h"
#include "RecordingSessionDuration.h"

#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

#include <cmath>

namespace sorvel::meetings {

using namespace MeetingRecordingActions;
using Effect = MeetingRecordingFeature::Effect;
using Metadata = diagnostics::DiagnosticsMetadata;
using Status = MeetingRecordingStatus;
using Step = MeetingRecordingFailedStep;

namespace {

// Where both maps hold a key, the value from added wins, since insert replaces an existing entry.
// The retry success log relies on this: baseMetadata gives the status as diarizing by then, and
// the added entry turns it into "succeeded". The caller's map is untouched because base is a copy.
Metadata merged(Metadata base, const Metadata& added) {
    for (auto it = added.begin(); it != added.end(); ++it) base.insert(it.key(), it.value());
    return base;
}

// The reason is the status the action met, so a skipped action can be told apart by state in the
// log without a message for each one.
QString reasonOf(const MeetingRecordingFeature::State& state) {
    return QStringLiteral("status_") + MeetingRecordingStatuses::rawValue(state.status);
}

// Characters as the user sees them, not UTF-16 units.
qsizetype perceivedLength(const QString& text) {
    qsizetype count = 0;
    for (auto it = text.begin(); it != text.end(); ++it) {
        // A surrogate pair is two units but one character, so the loop moves on to the second half
        // and counts once for both.
        if (it->isHighSurrogate()) ++it;
        // A high surrogate as the last unit has no partner, and the step above then lands on the
        // end. Without this check the next line would read past the text; such a unit is not
        // counted.
        if (it == text.end()) break;
        // A combining mark belongs to the character before it and adds nothing: "e" followed by
        // U+0301 counts as 1. A surrogate pair arrives here on its low half, whose category is
        // neither of the two marks, so it adds 1.
        if (it->category() != QChar::Mark_NonSpacing && it->category() != QChar::Mark_Enclosing) ++count;
    }
    return count;
}

// Readiness that has not been loaded yet counts as not ready, so Start is blocked until the first
// answer arrives.
bool isReady(const std::optional<whisper::WhisperRuntimeReadiness>& readiness) {
    return readiness && readiness->state.isReady();
}

} // namespace

// Builds the fields shared by the log entries. The flow_id is the recording's id if there is one,
// then the draft's import id, then "pending". It can therefore change within a run: after
// ImportCompleted both recordings are gone and the draft's id takes over.
Metadata MeetingRecordingFeature::baseMetadata(const State& state) {
    Metadata metadata;
    // A stopped recording takes precedence over an active one. The reference binds to the optional
    // inside state, so nothing is copied and it is valid only as long as state is.
    const auto& recording = state.stoppedRecording ? state.stoppedRecording : state.activeRecording;
    if (recording)
        metadata.insert(QStringLiteral("flow_id"), recording->id.rawValue);
    else if (state.draftResponse)
        metadata.insert(QStringLiteral("flow_id"), state.draftResponse->importJob.id);
    else
        metadata.insert(QStringLiteral("flow_id"), QStringLiteral("pending"));
    // The same raw value goes in under two keys. A caller that overrides status through merged
    // leaves step showing where the state machine really stands.
    const QString status = MeetingRecordingStatuses::rawValue(state.status);
    metadata.insert(QStringLiteral("step"), status);
    metadata.insert(QStringLiteral("status"), status);
    if (recording) metadata.insert(QStringLiteral("session_id"), recording->id.rawValue);
    if (state.draftResponse)
        metadata.insert(QStringLiteral("import_id"), state.draftResponse->importJob.id);
    else if (state.importResponse)
        metadata.insert(QStringLiteral("import_id"), state.importResponse->importJob.id);
    // Present only while a failure is held; clearFailure makes it disappear from later entries.
    if (state.failedStep)
        metadata.insert(QStringLiteral("failed_step"), MeetingRecordingFailedSteps::rawValue(*state.failedStep));
    return metadata;
}

// Recognises the plan limit among server errors and turns it into its own case, so that the quota
// gate can close. Status 402 alone is not enough: a 402 whose body holds neither marker gives
// nothing, and the caller then reports the original error.
std::optional<MeetingRecordingError> MeetingRecordingFeature::sourceLimitReachedError(const MeetingRecordingError& error) {
    const auto* apiError = error.apiError();
    // The order matters: apiError is tested for null before its kind and status are read, and the
    // short circuit keeps a recorder or runtime error from being dereferenced as a server error.
    if (error.kind() != MeetingRecordingError::Case::api || !apiError ||
        apiError->kind() != api::APIError::Case::httpStatus || apiError->statusCode() != 402)
        return std::nullopt;
    // A response without a body is treated as empty text, which contains neither marker and so
    // ends as an ordinary failure.
    const QString body = apiError->bodyText().value_or(QString());
    if (body.contains(QLatin1String("free_limit_reached")) || body.contains(QLatin1String("free_sources_limit_reached")))
        return MeetingRecordingError::sourceLimitReached(MeetingRecordingTexts::sourceLimitReachedMessage());
    return std::nullopt;
}

// Chooses the state to assume when preparation begins, from what was last known. For example, a
// download known to be at 0.4 stays at 0.4, a downloaded model becomes loading at 0.0, and a ready
// one stays ready. Whatever model the old state named, the result names the configuration's model.
whisper::WhisperRuntimeReadiness MeetingRecordingFeature::initialPreparingReadiness(
    const std::optional<whisper::WhisperRuntimeReadiness>& readiness) {
    using S = whisper::WhisperRuntimeState;
    auto configuration = readiness ? readiness->configuration
                                   : whisper::WhisperRuntimeConfiguration(
                                         whisper::WhisperRuntimeConfiguration::approvedDefaultModel(),
                                         whisper::WhisperRuntimeConfiguration::defaultModelStorageRootPath(), false);
    const QString model = configuration.model;
    // With nothing known about the model, a download of unknown progress is assumed.
    if (!readiness) return {configuration, S{S::Downloading{model, std::nullopt}}};
    const auto& value = readiness->state.value;
    // Progress already reached is carried over, so the display does not jump back when preparation
    // is requested again.
    if (const auto* downloading = std::get_if<S::Downloading>(&value))
        return {configuration, S{S::Downloading{model, downloading->progress}}};
    // In these states the step ahead is loading rather than downloading, so progress starts again
    // from 0.0.
    if (std::holds_alternative<S::Unloaded>(value) || std::holds_alternative<S::Downloaded>(value) ||
        std::holds_alternative<S::Loading>(value))
        return {configuration, S{S::Loading{model, 0.0}}};
    if (std::holds_alternative<S::Ready>(value)) return {configuration, S{S::Ready{model}}};
    // Any state not handled above is treated like a model that still has to be fetched.
    return {configuration, S{S::Downloading{model, std::nullopt}}};
}

// Returns a usable import in either outcome, so a failed speaker mapping costs the speakers but
// not the transcript. An exception from the builder is not passed on but handed back through
// failure, which lets the caller tell a fallback from a transcript that had no speakers.
MeetingDiarizedTranscriptImport MeetingRecordingFeature::buildDiarizedImport(
    const MeetingTranscriptImportDTO& transcript, const std::vector<MeetingDiarizationSegment>& speakerSegments,
    const std::optional<QString>& ownerSpeaker, std::exception_ptr& failure) {
    // Cleared first, so that an exception left in the caller's variable by an earlier call is not
    // taken for a failure of this one.
    failure = nullptr;
    MeetingDiarizedTranscriptImport plain;
    plain.transcript = transcript.text;
    // The plain result carries text but no segments; startImport then uses the transcript's own
    // segments.
    if (speakerSegments.empty()) return plain;
    try {
        return MeetingDiarizationTranscriptBuilder::build(transcript, speakerSegments, ownerSpeaker);
    } catch (...) {
        // The exception can be captured only inside the handler; after it current_exception would
        // return null.
        failure = std::current_exception();
        return plain;
    }
}

// Records that an action was ignored because of the current status. It changes nothing, so the
// caller still has to return its own empty effect.
void MeetingRecordingFeature::skipped(const State& state, const QString& category, const QString& message) const {
    info(category, message, merged(baseMetadata(state), {{QStringLiteral("reason"), reasonOf(state)}}));
}

// Sets status, error and failedStep together, so a failed status always comes with its cause and
// step when set here. The recordings and the draft are left alone, because a retry or a later stop
// may still need them.
void MeetingRecordingFeature::fail(State& state, Step step, MeetingRecordingError error) {
    state.status = Status::failed;
    state.error = std::move(error);
    state.failedStep = step;
}

// Leaves the status as it is. A caller coming out of a failure has to set the next status itself,
// otherwise the state would say failed without an error.
void MeetingRecordingFeature::clearFailure(State& state) {
    state.error.reset();
    state.failedStep.reset();
}

// Moves the state to importing and returns the vault note followed by the server import. The draft
// must be present, since its import id is read without a check; both callers test for it first.
// The mapped flag says whether speaker mapping was run at all, and only controls the statistics
// log.
Effect MeetingRecordingFeature::startImport(State& state, const MeetingDiarizedTranscriptImport& diarized,
                                            const MeetingTranscriptImportDTO& transcript, bool mapped,
                                            bool ownerDetected, qint64 elapsedMilliseconds) const {
    if (mapped) {
        const auto& stats = diarized.stats;
        info(QStringLiteral("diarization.mapped"), QStringLiteral("Speaker mapping finished."),
             {{QStringLiteral("by_overlap"), QString::number(stats.byOverlap)},
              {QStringLiteral("by_context"), QString::number(stats.byContext)},
              {QStringLiteral("by_nearest_segment"), QString::number(stats.byNearestSegment)},
              {QStringLiteral("unresolved"), QString::number(stats.unresolved)},
              {QStringLiteral("smoothed_flickers"), QString::number(stats.smoothedFlickers)},
              {QStringLiteral("pruned_speakers"), QString::number(stats.prunedSpeakers)},
              {QStringLiteral("turns"), QString::number(stats.turns)},
              {QStringLiteral("owner_detected"), ownerDetected ? QStringLiteral("true") : QStringLiteral("false")}});
    }
    // Segments without speakers are better than none: a plain import, or one whose mapping failed,
    // has no segments of its own and takes the transcript's.
    auto segments = diarized.segments.empty() ? transcript.segments : diarized.segments;
    const auto importID = state.draftResponse->importID();
    MeetingImportRequest request;
    request.importID = importID;
    request.title = state.draftTitle;
    request.transcript = diarized.transcript;
    request.languageCode = transcript.languageCode;
    // Without a stopped recording the duration is left out of the request rather than sent as
    // zero.
    request.durationSeconds = state.stoppedRecording ? durationSeconds(*state.stoppedRecording) : std::nullopt;
    request.graphID = state.draftGraphID;
    request.segments = segments;
    request.metadata = {MeetingImportMetadata::localTranscriptionSource,
                        whisper::WhisperRuntimeConfiguration::approvedDefaultModel(), elapsedMilliseconds};
    request.speakers = diarized.speakers;

    state.status = Status::importing;
    state.diarizationProgress.reset();
    // From here the state holds the text as imported, with the speaker mapping applied, instead of
    // the raw transcription. Moving the segments is allowed only because the request took its copy
    // above.
    state.transcript = MeetingTranscriptImportDTO(diarized.transcript, std::move(segments), transcript.languageCode);
    clearFailure(state);

    MeetingDetail note;
    note.importID = importID;
    note.title = state.draftTitle.value_or(QString());
    note.transcript = diarized.transcript;
    // Registered under the import as a whole too: ending the session while the note is being
    // written must not let the import start afterwards.
    return Effect::concatenate({writeMeetingVaultNote(std::move(note)), importMeeting(std::move(request))})
        .cancellable(ImportMeeting{});
}

// A handler returns nothing when the action is not its own, and an empty effect when it handled
// the action without further work. Mixing the two up would send a handled action on to the next
// handler.
Effect MeetingRecordingFeature::reduce(State& state, const Action& action) const {
    if (auto effect = reduceSetup(state, action)) return *effect;
    if (auto effect = reduceRecording(state, action)) return *effect;
    if (auto effect = reduceProcessing(state, action)) return *effect;
    return Effect::none();
}

// Handles setup, the runtime, the source quota and the end of the session. Edits to the setup are
// dropped silently unless canEditRecordingSetup allows them, so a late change from the view cannot
// alter a run in progress.
std::optional<Effect> MeetingRecordingFeature::reduceSetup(State& state, const Action& action) const {
    if (const auto* changed = std::get_if<MeetingTitleChanged>(&action)) {
        if (state.canEditRecordingSetup()) state.meetingTitleInput = changed->title;
        return Effect::none();
    }
    if (const auto* selected = std::get_if<RecordingGraphSelected>(&action)) {
        if (state.canEditRecordingSetup()) state.selectedGraphID = selected->graphID;
        return Effect::none();
    }
    if (const auto* changed = std::get_if<AudioSourcesChanged>(&action)) {
        if (state.canEditRecordingSetup()) {
            state.audioSources = changed->sources;
            // Follows the new selection in both directions, so choosing another kind of source
            // also withdraws an earlier wish for a single application.
            state.wantsApplicationSource =
                changed->sources.systemAudio.kind == recorder::RecordingAudioSources::SystemAudioScope::Kind::application;
        }
        return Effect::none();
    }
    if (std::holds_alternative<ApplicationSourceRequested>(action)) {
        if (!state.canEditRecordingSetup()) return Effect::none();
        // Noted before an application has been picked: audioSources keeps its old scope until
        // AudioSourcesChanged brings the choice.
        state.wantsApplicationSource = true;
        state.isLoadingApplications = true;
        return loadRecordableApplications();
    }
    if (std::holds_alternative<RecordableApplicationsRequested>(action)) {
        // Unlike the request above, this one gives way to a load that is already running, so
        // repeated requests do not pile up.
        if (!state.canEditRecordingSetup() || state.isLoadingApplications) return Effect::none();
        state.isLoadingApplications = true;
        return loadRecordableApplications();
    }
    if (const auto* loaded = std::get_if<RecordableApplicationsLoaded>(&action)) {
        state.isLoadingApplications = false;
        state.didLoadApplications = true;
        state.recordableApplications = loaded->applications;
        const auto& scope = state.audioSources.systemAudio;
        // A chosen application that is missing from the new list can no longer be captured by that
        // choice, so the scope falls back to all system audio. An empty list has the same effect,
        // since none_of is true for an empty range.
        if (scope.kind == recorder::RecordingAudioSources::SystemAudioScope::Kind::application &&
            std::none_of(loaded->applications.begin(), loaded->applications.end(),
                         [&](const recorder::RecordableApplication& app) {
                             return app.bundleIdentifier == scope.bundleIdentifier;
                         }))
            state.audioSources.systemAudio = recorder::RecordingAudioSources::SystemAudioScope::everything();
        return Effect::none();
    }
    if (std::holds_alternative<ResetRecordingSetup>(action)) {
        if (state.canEditRecordingSetup()) {
            state.meetingTitleInput.clear();
            state.selectedGraphID.reset();
            state.draftTitle.reset();
            state.draftGraphID.reset();
        } else {
            skipped(state, QStringLiteral("recording.setup.skipped"), QStringLiteral("Recording setup reset skipped."));
        }
        return Effect::none();
    }
    if (std::holds_alternative<RecordViewAppeared>(action)) {
        info(QStringLiteral("record_view.appeared"), QStringLiteral("Meeting record view appeared."), baseMetadata(state));
        return loadRuntimeReadiness();
    }
    if (std::holds_alternative<ApplicationLaunched>(action) ||
        std::holds_alternative<PrepareTranscriptionRuntimeTapped>(action))
        return prepareRuntime(state);
    if (const auto* loaded = std::get_if<RuntimeReadinessLoaded>(&action)) {
        state.runtimeReadiness = loaded->readiness;
        return Effect::none();
    }
    if (const auto* progressed = std::get_if<RuntimePreparationProgressed>(&action)) {
        state.runtimeReadiness = progressed->readiness;
        // Progress may itself report the ready state, which ends the preparation without waiting
        // for the success action.
        state.isPreparingRuntime = !progressed->readiness.state.isReady();
        return Effect::none();
    }
    if (const auto* succeeded = std::get_if<RuntimePreparationSucceeded>(&action)) {
        state.runtimeReadiness = succeeded->readiness;
        state.isPreparingRuntime = false;
        // Only a failure of the runtime step is lifted here. A failed recorder, draft or import
        // has another cause and must stay visible although the runtime is now ready.
        if (state.status == Status::failed && state.failedStep == Step::transcriptionRuntime) {
            state.status = Status::idle;
            clearFailure(state);
        }
        return Effect::none();
    }
    if (const auto* failed = std::get_if<RuntimePreparationFailed>(&action)) {
        state.isPreparingRuntime = false;
        fail(state, Step::transcriptionRuntime, failed->error);
        return Effect::none();
    }
    if (const auto* changed = std::get_if<SourceQuotaGateChanged>(&action)) {
        state.sourceQuotaGate = changed->gate;
        if (changed->gate.isAllowed()) {
            state.sourceQuotaNoticeMessage.reset();
            // An open gate also lifts a limit error left by a failed draft or import, whatever its
            // step. Other errors stay, because the quota did not cause them.
            if (state.error && state.error->kind() == MeetingRecordingError::Case::sourceLimitReached) {
                clearFailure(state);
                if (state.status == Status::failed) state.status = Status::idle;
            }
        }
        return Effect::none();
    }
    if (std::holds_alternative<SourceQuotaBlockedStartTapped>(action)) {
        state.sourceQuotaNoticeMessage = state.sourceQuotaGate.message();
        return Effect::none();
    }
    if (std::holds_alternative<SourceQuotaNoticeDismissed>(action)) {
        state.sourceQuotaNoticeMessage.reset();
        return Effect::none();
    }
    if (std::holds_alternative<SessionEnded>(action)) {
        // Must be worked out before the state is replaced, which wipes both the status and the
        // active recording. The last condition covers a failed pause, resume or stop: the status
        // is then failed, but activeRecording is still set and the recorder may be running.
        const bool stopsRecorder = state.status == Status::recording || state.status == Status::paused ||
                                   state.status == Status::stopping || state.activeRecording.has_value();
        state = freshState();
        // Cancels the outstanding work of the old session, so that its results do not arrive as
        // actions on the fresh state.
        std::vector<Effect> effects{Effect::cancel({RuntimeReadiness{}, RuntimePreparation{}, RecorderStart{},
                                                    RecorderPause{}, RecorderResume{}, RecorderStop{}, CreateDraft{},
                                                    Transcription{}, Diarization{}, ImportMeeting{}, VaultNote{},
                                                    ReportTranscriptionError{}})};
        if (stopsRecorder) effects.push_back(stopRecorderAfterSessionEnded());
        return Effect::merge(std::move(effects));
    }
    return std::nullopt;
}

// Handles the recorder from Start to a finished stop. Pause and resume change the status only when
// the recorder confirms them, whereas Start and Stop change it at once.
std::optional<Effect> MeetingRecordingFeature::reduceRecording(State& state, const Action& action) const {
    if (std::holds_alternative<Start>(action)) {
        if (!state.canEditRecordingSetup()) {
            skipped(state, QStringLiteral("recording.start.skipped"), QStringLiteral("Recording start skipped."));
            return Effect::none();
        }
        if (!state.sourceQuotaGate.isAllowed()) {
            state.sourceQuotaNoticeMessage = state.sourceQuotaGate.message();
            info(QStringLiteral("recording.start.blocked"), QStringLiteral("Recording start blocked by source quota."),
                 merged(baseMetadata(state), {{QStringLiteral("reason"), QStringLiteral("source_quota")}}));
            return Effect::none();
        }
        // The runtime is required before capturing, although transcription comes later. Start then
        // launches the preparation but is not remembered: RuntimePreparationSucceeded only updates
        // readiness, so the user has to start again.
        if (!isReady(state.runtimeReadiness)) {
            info(QStringLiteral("recording.start.blocked"),
                 QStringLiteral("Recording start blocked until transcription runtime is ready."),
                 merged(baseMetadata(state), {{QStringLiteral("reason"), QStringLiteral("runtime_not_ready")}}));
            // An existing failure stays on display instead of being replaced by a new preparation;
            // PrepareTranscriptionRuntimeTapped is the explicit way to try again.
            if (state.status == Status::failed) return Effect::none();
            return prepareRuntime(state);
        }
        info(QStringLiteral("recording.start.requested"), QStringLiteral("Recording start requested."),
             baseMetadata(state));
        state.status = Status::checkingTranscriptionRuntime;
        // Clears what the previous run left, so that its recording, draft or transcript cannot
        // slip into this one. The title input and the selected graph stay, because they are read
        // only when the recorder has stopped.
        state.activeRecording.reset();
        state.stoppedRecording.reset();
        state.draftResponse.reset();
        state.importResponse.reset();
        state.transcript.reset();
        state.draftTitle.reset();
        state.draftGraphID.reset();
        clearFailure(state);
        state.isRetryingTranscription = false;
        state.sourceQuotaNoticeMessage.reset();
        state.diarizationProgress.reset();
        return startRecorder(state.audioSources);
    }
    if (const auto* failed = std::get_if<TranscriptionGateFailed>(&action)) {
        fail(state, Step::transcriptionRuntime, failed->error);
        return Effect::none();
    }
    if (const auto* started = std::get_if<RecorderStartSucceeded>(&action)) {
        state.status = Status::recording;
        state.activeRecording = started->metadata;
        state.stoppedRecording.reset();
        clearFailure(state);
        return Effect::none();
    }
    if (std::holds_alternative<Pause>(action)) {
        if (state.status != Status::recording) {
            skipped(state, QStringLiteral("recording.pause.skipped"), QStringLiteral("Recording pause skipped."));
            return Effect::none();
        }
        info(QStringLiteral("recording.pause.requested"), QStringLiteral("Recording pause requested."), baseMetadata(state));
        // The status remains recording until RecorderPauseSucceeded arrives.
        return recorderTransition(0);
    }
    if (const auto* paused = std::get_if<RecorderPauseSucceeded>(&action)) {
        state.status = Status::paused;
        state.activeRecording = paused->metadata;
        clearFailure(state);
        return Effect::none();
    }
    if (std::holds_alternative<Resume>(action)) {
        if (state.status != Status::paused) {
            skipped(state, QStringLiteral("recording.resume.skipped"), QStringLiteral("Recording resume skipped."));
            return Effect::none();
        }
        info(QStringLiteral("recording.resume.requested"), QStringLiteral("Recording resume requested."),
             baseMetadata(state));
        return recorderTransition(1);
    }
    if (const auto* resumed = std::get_if<RecorderResumeSucceeded>(&action)) {
        state.status = Status::recording;
        state.activeRecording = resumed->metadata;
        clearFailure(state);
        return Effect::none();
    }
    if (std::holds_alternative<Stop>(action)) {
        // Also from a failed pause or stop: the recorder may still be capturing.
        if (!state.canStop()) {
            skipped(state, QStringLiteral("recording.stop.skipped"), QStringLiteral("Recording stop skipped."));
            return Effect::none();
        }
        info(QStringLiteral("recording.stop.requested"), QStringLiteral("Recording stop requested."), baseMetadata(state));
        state.status = Status::stopping;
        clearFailure(state);
        return recorderTransition(2);
    }
    // The four failures differ only in their action type, so they are reduced to one pointer and
    // share the handling below. An action holds one alternative, so at most one of the tests
    // matches.
    const MeetingRecordingError* recorderFailure = nullptr;
    if (const auto* f = std::get_if<RecorderStartFailed>(&action)) recorderFailure = &f->error;
    if (const auto* f = std::get_if<RecorderPauseFailed>(&action)) recorderFailure = &f->error;
    if (const auto* f = std::get_if<RecorderResumeFailed>(&action)) recorderFailure = &f->error;
    if (const auto* f = std::get_if<RecorderStopFailed>(&action)) recorderFailure = &f->error;
    if (recorderFailure) {
        // The active recording is kept, which lets SessionEnded still stop a recorder that failed
        // to pause, resume or stop.
        fail(state, Step::recorder, *recorderFailure);
        return Effect::none();
    }
    if (const auto* stopped = std::get_if<RecorderStopSucceeded>(&action)) {
        state.status = Status::creatingDraft;
        state.activeRecording.reset();
        state.stoppedRecording = stopped->metadata;
        clearFailure(state);
        // The title is fixed once, at the moment of stopping, and kept in draftTitle. The draft,
        // the import and the vault note thus carry the same title even if the input changes in
        // between.
        const QString title =
            MeetingRecordingSetupPresentation::effectiveTitle(state.meetingTitleInput, now(), timeZone());
        state.draftTitle = title;
        state.draftGraphID = state.selectedGraphID;
        return createMeetingDraft(MeetingDraftRequest::fromRecording(stopped->metadata, title, state.selectedGraphID),
                                  stopped->metadata);
    }
    return std::nullopt;
}

// Handles everything after the recorder has stopped: draft, transcription with its retry,
// diarization and import.
std::optional<Effect> MeetingRecordingFeature::reduceProcessing(State& state, const Action& action) const {
    static const QString missingDraft = QStringLiteral("Draft import_id is required before meeting import.");
    if (const auto* completed = std::get_if<DraftCompleted>(&action)) {
        // Without a recording there is nothing to transcribe, and the call below would dereference
        // an empty optional.
        if (!state.stoppedRecording) {
            fail(state, Step::recordingFile, MeetingRecordingError::recordingFileMissing(QStringLiteral("unknown")));
            return Effect::none();
        }
        state.status = Status::transcribing;
        state.draftResponse = completed->response;
        clearFailure(state);
        state.diarizationProgress.reset();
        return transcribe(*state.stoppedRecording);
    }
    // Draft and import failures are handled alike and differ only in the step recorded, which
    // stays draft unless the import failed.
    const MeetingRecordingError* serverFailure = nullptr;
    Step serverStep = Step::draft;
    if (const auto* f = std::get_if<DraftFailed>(&action)) serverFailure = &f->error;
    if (const auto* f = std::get_if<ImportFailed>(&action)) {
        serverFailure = &f->error;
        serverStep = Step::importing;
    }
    if (serverFailure) {
        if (auto limit = sourceLimitReachedError(*serverFailure)) {
            QString message = limit->errorDescription();
            if (message.isEmpty()) message = MeetingRecordingTexts::sourceLimitReachedMessage();
            fail(state, serverStep, *limit);
            // Closing the gate makes the next Start stop at the quota check, before anything is
            // recorded. It stays closed until SourceQuotaGateChanged brings another gate.
            state.sourceQuotaGate = MeetingRecordingSourceQuotaGate::unavailable(message);
            state.sourceQuotaNoticeMessage = limit->errorDescription();
        } else {
            fail(state, serverStep, *serverFailure);
        }
        return Effect::none();
    }
    if (const auto* completed = std::get_if<TranscriptionCompleted>(&action)) {
        const MeetingTranscriptImportDTO& transcript = completed->transcript;
        if (!state.draftResponse) {
            fail(state, Step::draft, MeetingRecordingError::unexpected(missingDraft));
            return Effect::none();
        }
        // Read before the flag is cleared below, since the success log depends on it.
        const bool wasRetry = state.isRetryingTranscription;
        state.status = Status::diarizing;
        state.transcript = transcript;
        state.diarizationProgress = 0.0;
        clearFailure(state);
        state.isRetryingTranscription = false;
        if (wasRetry) {
            info(QStringLiteral("retry_transcription.succeeded"), QStringLiteral("Retry transcription succeeded."),
                 merged(baseMetadata(state),
                        {{QStringLiteral("import_id"), state.draftResponse->importJob.id},
                         {QStringLiteral("transcript_length"), QString::number(perceivedLength(transcript.text))},
                         {QStringLiteral("segment_count"), QString::number(transcript.segments.size())},
                         {QStringLiteral("language_code"), transcript.languageCode.value_or(QStringLiteral("unknown"))},
                         {QStringLiteral("status"), QStringLiteral("succeeded")}}));
        }
        // With no recording there is no audio to separate into speakers. An empty speaker list
        // sends the transcript through the same completion handler, which imports it as it is.
        if (!state.stoppedRecording)
            return Effect::send(DiarizationCompleted{completed->result, {}, std::nullopt, completed->elapsedMilliseconds});
        return diarize(*state.stoppedRecording, completed->result, completed->elapsedMilliseconds);
    }
    if (const auto* failed = std::get_if<TranscriptionFailed>(&action)) {
        // Logged before fail runs, so the base fields still show the status in which transcription
        // failed; failed_step is not yet in the state and is therefore added by hand.
        if (state.isRetryingTranscription) {
            diagnostics.error(
                QStringLiteral("retry_transcription.failed"), QStringLiteral("Retry transcription failed."),
                merged(baseMetadata(state),
                       {{QStringLiteral("error_kind"),
                         MeetingRecordingDiagnostics::recordingErrorKind(std::make_exception_ptr(failed->error))},
                        {QStringLiteral("error_code"),
                         MeetingRecordingDiagnostics::recordingErrorCode(std::make_exception_ptr(failed->error))},
                        {QStringLiteral("failed_step"), QStringLiteral("transcription")}}));
        }
        fail(state, Step::transcription, failed->error);
        state.isRetryingTranscription = false;
        state.diarizationProgress.reset();
        // The report is addressed by import id, so without a draft the failure is kept in the
        // state only.
        if (!state.draftResponse) return Effect::none();
        const auto duration = state.stoppedRecording ? durationSeconds(*state.stoppedRecording) : std::nullopt;
        return sendTranscriptionErrorReport(state.draftResponse->importID(), duration,
                                            MeetingTranscriptionErrorRequest::fromFailure(failed->error, duration));
    }
    if (std::holds_alternative<RetryTranscription>(action)) {
        // This check also has to guarantee a stopped recording, because the retry dereferences it
        // below without another test.
        if (!state.canRetryTranscription()) {
            info(QStringLiteral("retry_transcription.skipped"), QStringLiteral("Retry transcription skipped."),
                 merged(baseMetadata(state), {{QStringLiteral("reason"), QStringLiteral("not_retryable")}}));
            return Effect::none();
        }
        info(QStringLiteral("retry_transcription.requested"), QStringLiteral("Retry transcription requested."),
             baseMetadata(state));
        state.status = Status::transcribing;
        clearFailure(state);
        // Results of the earlier attempt go, but the draft and the stopped recording stay: the
        // retry transcribes the same recording and imports under the same id.
        state.transcript.reset();
        state.importResponse.reset();
        state.isRetryingTranscription = true;
        state.diarizationProgress.reset();
        info(QStringLiteral("retry_transcription.started"), QStringLiteral("Retry transcription started."),
             baseMetadata(state));
        return transcribe(*state.stoppedRecording);
    }
    if (const auto* progressed = std::get_if<DiarizationProgressed>(&action)) {
        // A late report is dropped once the status has moved on; otherwise it would bring back the
        // progress that startImport has cleared.
        if (state.status != Status::diarizing) return Effect::none();
        if (!progressed->fraction) {
            state.diarizationProgress.reset();
        } else {
            const double fraction = *progressed->fraction;
            // NaN needs its own case because clamp compares with it in vain and would return it
            // unchanged. Other values are limited: 1.2 becomes 1.0 and -0.1 becomes 0.0.
            state.diarizationProgress = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        }
        return Effect::none();
    }
    if (const auto* completed = std::get_if<DiarizationCompleted>(&action)) {
        // Read when the transcription completed; reading it again would cost a frame or more.
        MeetingTranscriptImportDTO transcript =
            state.transcript ? *state.transcript : MeetingTranscriptImportDTO(completed->result);
        if (!state.draftResponse) {
            fail(state, Step::draft, MeetingRecordingError::unexpected(missingDraft));
            return Effect::none();
        }
        // Without speakers the import is the transcript as it is; mapping a long meeting's
        // speakers takes longer than a frame, so an effect does it.
        if (completed->speakerSegments.empty()) {
            MeetingDiarizedTranscriptImport plain;
            plain.transcript = transcript.text;
            return startImport(state, plain, transcript, false, false, completed->elapsedMilliseconds);
        }
        // The status stays diarizing while the mapping runs, which is what DiarizedImportBuilt
        // checks on arrival.
        return buildImportOffThread(std::move(transcript), completed->speakerSegments, completed->ownerSpeaker,
                                    completed->elapsedMilliseconds);
    }
    if (const auto* built = std::get_if<DiarizedImportBuilt>(&action)) {
        // The mapping ran outside the reducer, so the state may have changed meanwhile. A result
        // that finds another status or no draft is discarded, which also protects the unchecked
        // read of the draft in startImport.
        if (state.status != Status::diarizing || !state.draftResponse) return Effect::none();
        return startImport(state, built->diarized, built->transcript, true, built->ownerDetected,
                           built->elapsedMilliseconds);
    }
    if (const auto* completed = std::get_if<ImportCompleted>(&action)) {
        // Links the import to its recording, and has to happen before stoppedRecording is reset
        // below, as the recording's id would be lost with it.
        if (state.stoppedRecording) transcriptAudio.remember(completed->response.importJob.id, state.stoppedRecording->id);
        state.status = Status::completed;
        state.activeRecording.reset();
        state.stoppedRecording.reset();
        state.importResponse = completed->response;
        clearFailure(state);
        // The next recording starts with an empty setup. After a failure this point is not
        // reached, so the title and graph entered by the user are kept.
        state.meetingTitleInput.clear();
        state.selectedGraphID.reset();
        return Effect::none();
    }
    return std::nullopt;
}

} // namespace sorvel::meetings
