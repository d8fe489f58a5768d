// The recording flow's effects: each calls its clients off the reducer and answers with actions.

#include "MeetingOwnerSpeakerDetector.h"
#include "MeetingRecordingDiagnostics.h"
#include "MeetingRecordingFeature.h"
#include "RecordingSessionDuration.h"
#include "SorvelStorage/Async/OffThread.h"


namespace sorvel::meetings {

using namespace MeetingRecordingActions;
using Effect = MeetingRecordingFeature::Effect;
using Send = store::Send<MeetingRecordingFeature::Action>;
using Metadata = diagnostics::DiagnosticsMetadata;
namespace Diag = MeetingRecordingDiagnostics;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Adds the family and the case code of an error to the metadata. Callers pass an empty step where
// the flow goes on without the failed work, as diarize does, so those records carry no
// failed_step.
Metadata withError(Metadata metadata, std::exception_ptr error, const QString& failedStep) {
    metadata.insert(QStringLiteral("error_kind"), Diag::recordingErrorKind(error));
    metadata.insert(QStringLiteral("error_code"), Diag::recordingErrorCode(error));
    if (!failedStep.isEmpty()) metadata.insert(QStringLiteral("failed_step"), failedStep);
    return metadata;
}

// These are wall-clock times, which can run backwards when the clock is set: from 10:00:05 to
// 10:00:03 gives 0 and not -2000.
QString msBetween(const QDateTime& from, const QDateTime& to) {
    return QString::number(std::max<qint64>(0, from.msecsTo(to)));
}

} // namespace

// Starts a preparation unless one is running or the runtime was last known to be ready. The State
// is changed here, before the effect runs, so a second call finds the flag set and does nothing.
// The effect sends progress and then one success or failure, but nothing once stopped. Neither
// this function nor its effect clears isPreparingRuntime; that is left to whoever handles the
// final action or cancels the run.
Effect MeetingRecordingFeature::prepareRuntime(State& state) const {
    if (state.isPreparingRuntime) return Effect::none();
    // A readiness that was never loaded counts as not ready and lets the preparation go on.
    if (state.runtimeReadiness && state.runtimeReadiness->state.isReady()) return Effect::none();
    state.isPreparingRuntime = true;
    state.runtimeReadiness = initialPreparingReadiness(state.runtimeReadiness);
    clearFailure(state);
    // The coroutine gets copies of the clients and reaches neither this object nor the State,
    // which may have changed by the time it resumes. What it learns goes back through actions
    // alone.
    return Effect::run([runtime = transcriptionRuntime, diagnostics = diagnostics](Send send,
                                                                                   std::stop_token stop) -> QCoro::Task<> {
               const auto start = SteadyClock::now();
               diagnostics.info(QStringLiteral("runtime.prepare.started"), QStringLiteral("Runtime prepare started."));
               try {
                   auto stream = runtime.prepare();
                   // Pulls elements until the stream ends with an empty one. The stop check
                   // follows each await, because a request can arrive while the coroutine is
                   // suspended.
                   while (true) {
                       auto reading = stream.next();
                       auto element = co_await std::move(reading);
                       if (stop.stop_requested()) co_return;
                       if (!element) break;
                       // A ready element is not passed on as progress; readiness is announced
                       // once, by the success action after the stream has ended.
                       if (!element->state.isReady()) send(RuntimePreparationProgressed{*element});
                   }
                   // The runtime is asked anew instead of keeping the last element, since the
                   // stream may end without giving one. Success here means that the stream and
                   // this reading did not throw; the state itself is not tested, so a handler has
                   // to look at final.state.
                   auto asking = runtime.readiness();
                   whisper::WhisperRuntimeReadiness final = co_await std::move(asking);
                   if (stop.stop_requested()) co_return;
                   diagnostics.info(QStringLiteral("runtime.prepare.succeeded"), QStringLiteral("Runtime prepare succeeded."),
                                    {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                     {QStringLiteral("runtime_state"), Diag::runtimeStateName(final.state)},
                                     {QStringLiteral("model"), final.configuration.model},
                                     {QStringLiteral("status"), QStringLiteral("succeeded")}});
                   send(RuntimePreparationSucceeded{final});
               } catch (...) {
                   // A cancelled await may end in an exception. That is no failure of the runtime,
                   // so it is neither logged nor sent.
                   if (stop.stop_requested()) co_return;
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("runtime.prepare.failed"), QStringLiteral("Runtime prepare failed."),
                                     withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)}},
                                               error, QStringLiteral("transcription_runtime")));
                   // The log is written from the error as thrown and the action from its mapped
                   // form. The order of roles matters: asked about the mapped error,
                   // recordingErrorKind would answer meeting_recording whatever the source was.
                   send(RuntimePreparationFailed{MeetingRecordingError::map(error)});
               }
           })
        .cancellable(RuntimePreparation{});
}

// Reads the readiness without preparing anything or touching the State, and answers with one
// action. It has no catch and so relies on readiness() not throwing; a runtime that is missing or
// failed is a state in the reading, not an error.
Effect MeetingRecordingFeature::loadRuntimeReadiness() const {
    return Effect::run([runtime = transcriptionRuntime, diagnostics = diagnostics](Send send,
                                                                                   std::stop_token) -> QCoro::Task<> {
               const auto start = SteadyClock::now();
               diagnostics.info(QStringLiteral("runtime.readiness.started"),
                                QStringLiteral("Runtime readiness check started."));
               auto asking = runtime.readiness();
               whisper::WhisperRuntimeReadiness readiness = co_await std::move(asking);
               diagnostics.info(QStringLiteral("runtime.readiness.succeeded"),
                                QStringLiteral("Runtime readiness check succeeded."),
                                {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                 {QStringLiteral("runtime_state"), Diag::runtimeStateName(readiness.state)},
                                 {QStringLiteral("model"), readiness.configuration.model}});
               send(RuntimeReadinessLoaded{readiness});
           })
        .cancellable(RuntimeReadiness{});
}

// Lists the applications that can be recorded. A failed listing is answered with an empty list and
// no log entry, so a handler cannot tell it from a computer with nothing to record, and needs no
// error path.
Effect MeetingRecordingFeature::loadRecordableApplications() const {
    return Effect::run([applications = applications](Send send, std::stop_token) -> QCoro::Task<> {
        std::vector<recorder::RecordableApplication> list;
        try {
            auto listing = applications.available();
            list = co_await std::move(listing);
        } catch (...) {
            list.clear();
        }
        send(RecordableApplicationsLoaded{std::move(list)});
    });
}

// Runs two steps whose failures are kept apart: the transcription gate, then the recorder. A
// refusal by the gate ends the run before the recorder is called, so no recording is begun while
// transcription is not ready. The answer is one action of three: gate failed, start failed or
// start succeeded.
Effect MeetingRecordingFeature::startRecorder(recorder::RecordingAudioSources sources) const {
    return Effect::run([gate = transcriptionGate, recorder = recorder, diagnostics = diagnostics,
                        sources](Send send, std::stop_token) -> QCoro::Task<> {
               try {
                   auto checking = gate.requireReady();
                   co_await std::move(checking);
               } catch (...) {
                   // A refusal is sent without a log entry, because the recorder's own records
                   // begin only after the gate.
                   send(TranscriptionGateFailed{MeetingRecordingError::map(std::current_exception())});
                   co_return;
               }
               // The clock starts after the gate, so duration_ms measures the recorder alone and
               // not a wait for the gate.
               const auto start = SteadyClock::now();
               diagnostics.info(QStringLiteral("recorder.start.started"), QStringLiteral("Recorder start started."));
               try {
                   auto starting = recorder.start(sources);
                   recorder::RecordingSessionMetadata metadata = co_await std::move(starting);
                   diagnostics.info(QStringLiteral("recorder.start.succeeded"), QStringLiteral("Recorder start succeeded."),
                                    {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                     {QStringLiteral("session_id"), metadata.id.rawValue},
                                     {QStringLiteral("recording_state"), metadata.state.rawName()},
                                     {QStringLiteral("status"), QStringLiteral("succeeded")}});
                   // Has to follow the log, as the metadata is moved out here. The stop token is
                   // not consulted: the recorder is already running, and the outcome is handed on
                   // whether or not a stop was asked for.
                   send(RecorderStartSucceeded{std::move(metadata)});
               } catch (...) {
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("recorder.start.failed"), QStringLiteral("Recorder start failed."),
                                     withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)}},
                                               error, QStringLiteral("recorder")));
                   send(RecorderStartFailed{MeetingRecordingError::map(error)});
               }
           })
        .cancellable(RecorderStart{});
}

// 0 pause, 1 resume, 2 stop.
Effect MeetingRecordingFeature::recorderTransition(int which) const {
    // All three transitions take the same course of log, call, log and send; the number picks the
    // words, the client function, the actions and the cancel id. It indexes these arrays
    // unchecked, so it must be 0, 1 or 2, and a fourth transition needs a new entry at each of
    // those places.
    static const char* const verbs[] = {"pause", "resume", "stop"};
    static const char* const titles[] = {"pause", "resume", "stop"};
    const QString verb = QString::fromLatin1(verbs[which]);
    const QString title = QString::fromLatin1(titles[which]);
    // Copies the one function that is needed, so the effect does not hold the client or this
    // object.
    const auto call = which == 0 ? recorder.pause : which == 1 ? recorder.resume : recorder.stop;
    auto effect = Effect::run([call, which, verb, title, diagnostics = diagnostics](Send send,
                                                                                    std::stop_token) -> QCoro::Task<> {
        const auto start = SteadyClock::now();
        // The verb is part of the event names, as in recorder.pause.started or
        // recorder.stop.failed, so changing a word in the array renames events.
        const QString category = QStringLiteral("recorder.") + verb;
        diagnostics.info(category + QStringLiteral(".started"), QStringLiteral("Recorder %1 started.").arg(title));
        try {
            auto calling = call();
            recorder::RecordingSessionMetadata metadata = co_await std::move(calling);
            Metadata values{{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                            {QStringLiteral("session_id"), metadata.id.rawValue},
                            {QStringLiteral("recording_state"), metadata.state.rawName()},
                            {QStringLiteral("status"), QStringLiteral("succeeded")}};
            // Only a stop logs the length of the recording. A length that cannot be told is logged
            // as 0 and reads like a real zero.
            if (which == 2)
                values.insert(QStringLiteral("duration_sec"), QString::number(durationSeconds(metadata).value_or(0)));
            diagnostics.info(category + QStringLiteral(".succeeded"), QStringLiteral("Recorder %1 succeeded.").arg(title),
                             values);
            // The three tests exclude one another, so the metadata is moved at most once.
            if (which == 0) send(RecorderPauseSucceeded{std::move(metadata)});
            if (which == 1) send(RecorderResumeSucceeded{std::move(metadata)});
            if (which == 2) send(RecorderStopSucceeded{std::move(metadata)});
        } catch (...) {
            const auto error = std::current_exception();
            diagnostics.error(category + QStringLiteral(".failed"), QStringLiteral("Recorder %1 failed.").arg(title),
                              withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)}}, error,
                                        QStringLiteral("recorder")));
            // Mapped once and copied into whichever failure action fits the transition.
            auto mapped = MeetingRecordingError::map(error);
            if (which == 0) send(RecorderPauseFailed{mapped});
            if (which == 1) send(RecorderResumeFailed{mapped});
            if (which == 2) send(RecorderStopFailed{mapped});
        }
    });
    // Each transition has its own id, so cancelling a pause or a resume does not reach a stop that
    // is under way.
    if (which == 0) return effect.cancellable(RecorderPause{});
    if (which == 1) return effect.cancellable(RecorderResume{});
    return effect.cancellable(RecorderStop{});
}

// Asks the backend for a draft of the meeting and answers with DraftCompleted or DraftFailed. Only
// the request is sent; the session serves the log, which takes its id and length from it.
Effect MeetingRecordingFeature::createMeetingDraft(MeetingDraftRequest request,
                                                   recorder::RecordingSessionMetadata session) const {
    return Effect::run([backend = backend, diagnostics = diagnostics, request = std::move(request),
                        session = std::move(session)](Send send, std::stop_token) -> QCoro::Task<> {
               const auto start = SteadyClock::now();
               const QString sessionID = session.id.rawValue;
               diagnostics.info(QStringLiteral("draft.create.started"), QStringLiteral("Meeting draft create started."),
                                {{QStringLiteral("session_id"), sessionID},
                                 {QStringLiteral("duration_sec"), QString::number(durationSeconds(session).value_or(0))}});
               try {
                   auto creating = backend.createDraft(request);
                   MeetingDraftResponse response = co_await std::move(creating);
                   // The backend may leave out status and stage. The log then says unknown, while
                   // the response goes into the action as it came.
                   diagnostics.info(QStringLiteral("draft.create.succeeded"), QStringLiteral("Meeting draft create succeeded."),
                                    {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                     {QStringLiteral("session_id"), sessionID},
                                     {QStringLiteral("import_id"), response.importJob.id},
                                     {QStringLiteral("status"), response.importJob.status.value_or(QStringLiteral("unknown"))},
                                     {QStringLiteral("stage"), response.importJob.stage.value_or(QStringLiteral("unknown"))}});
                   send(DraftCompleted{std::move(response)});
               } catch (...) {
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("draft.create.failed"), QStringLiteral("Meeting draft create failed."),
                                     withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                                {QStringLiteral("session_id"), sessionID}},
                                               error, QStringLiteral("draft")));
                   send(DraftFailed{MeetingRecordingError::map(error)});
               }
           })
        .cancellable(CreateDraft{});
}

// Resolves the session's mixed audio, transcribes it, reads the result into its import form and
// sends all of it in one action. The steps share one catch, so a missing file, a failed
// transcription and a failed reading all come out as TranscriptionFailed. Once a stop is
// requested, nothing more is sent.
Effect MeetingRecordingFeature::transcribe(recorder::RecordingSessionMetadata session) const {
    return Effect::run([files = files, transcriber = transcriber, now = now, diagnostics = diagnostics,
                        session = std::move(session)](Send send, std::stop_token stop) -> QCoro::Task<> {
               // Times the whole effect and is used for the resolve and for failures; the
               // transcription has its own start below.
               const auto start = SteadyClock::now();
               const QString sessionID = session.id.rawValue;
               diagnostics.info(QStringLiteral("audio.resolve.started"), QStringLiteral("Mixed audio resolve started."),
                                {{QStringLiteral("session_id"), sessionID}});
               try {
                   const QString path = files.mixedAudioFileURL(session);
                   // An unknown size is logged as 0 and does not hold up the transcription.
                   const QString size = QString::number(files.mixedAudioFileSizeBytes(session).value_or(0));
                   diagnostics.info(QStringLiteral("audio.resolve.succeeded"),
                                    QStringLiteral("Mixed audio resolve succeeded."),
                                    {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                     {QStringLiteral("session_id"), sessionID},
                                     {QStringLiteral("audio_size_bytes"), size},
                                     {QStringLiteral("status"), QStringLiteral("succeeded")}});
                   // Taken from the feature's clock after the file is resolved, so only the
                   // transcription is counted. From 12:00:00.000 to 12:01:30.250 gives 90250, and
                   // a clock set back in between gives 0. This figure, not the steady one, travels
                   // on with the result.
                   const QDateTime t0 = now();
                   diagnostics.info(QStringLiteral("transcription.started"), QStringLiteral("Local transcription started."),
                                    {{QStringLiteral("session_id"), sessionID}, {QStringLiteral("audio_size_bytes"), size}});
                   auto transcribing = transcriber.transcribe(path);
                   whisper::TranscriptionResult result = co_await std::move(transcribing);
                   const qint64 elapsed = std::max<qint64>(0, t0.msecsTo(now()));
                   diagnostics.info(QStringLiteral("transcription.succeeded"), QStringLiteral("Local transcription succeeded."),
                                    {{QStringLiteral("duration_ms"), QString::number(elapsed)},
                                     {QStringLiteral("session_id"), sessionID},
                                     {QStringLiteral("transcript_length"), QString::number(result.text.size())},
                                     {QStringLiteral("segment_count"), QString::number(result.segments.size())},
                                     {QStringLiteral("language_code"), result.languageCode.value_or(QStringLiteral("unknown"))},
                                     {QStringLiteral("status"), QStringLiteral("succeeded")}});
                   // The finished transcription is logged even when the run was cancelled; from
                   // here on a cancelled run saves itself the reading and the send.
                   if (stop.stop_requested()) co_return;
                   // The closure takes a copy of the result, because the original is still needed
                   // for the action and because the work may outlast this frame if the run is
                   // cancelled.
                   auto reading = async::offThread([result] { return MeetingTranscriptImportDTO(result); });
                   MeetingTranscriptImportDTO transcript = co_await std::move(reading);
                   // Checked a second time, since the stop may have come during the reading.
                   if (stop.stop_requested()) co_return;
                   send(TranscriptionCompleted{std::move(result), elapsed, std::move(transcript)});
               } catch (...) {
                   // Keeps a cancelled run from reporting its interruption as a failed
                   // transcription.
                   if (stop.stop_requested()) co_return;
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("transcription.failed"), QStringLiteral("Local transcription failed."),
                                     withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                                {QStringLiteral("session_id"), sessionID}},
                                               error, QStringLiteral("transcription")));
                   send(TranscriptionFailed{MeetingRecordingError::map(error)});
               }
           })
        .cancellable(Transcription{});
}

// Separates the speakers of the mixed audio, then looks for the user among them. Speakers are an
// extra to a transcript that already exists: when the audio cannot be resolved or separated, this
// is logged as skipped, at info level, and DiarizationCompleted is still sent, without segments.
// The result and its elapsed time are only carried through to that action.
Effect MeetingRecordingFeature::diarize(recorder::RecordingSessionMetadata session, whisper::TranscriptionResult result,
                                        qint64 elapsedMilliseconds) const {
    return Effect::run([files = files, diarizer = diarizer, now = now, diagnostics = diagnostics,
                        session = std::move(session), result = std::move(result),
                        elapsedMilliseconds](Send send, std::stop_token stop) -> QCoro::Task<> {
               const auto start = SteadyClock::now();
               const QString sessionID = session.id.rawValue;
               // Ends the effect without speakers unless the run was cancelled. It captures by
               // reference, which holds because it is called only while this frame lives. The
               // result is copied, as the captures of a closure that is not mutable are const.
               auto skip = [&] {
                   if (!stop.stop_requested()) send(DiarizationCompleted{result, {}, std::nullopt, elapsedMilliseconds});
               };
               QString path;
               try {
                   // The path is resolved again although transcribe did so before: the file may
                   // have gone since, and that must not cost the finished transcript. Hence the
                   // separate try, which ends in skip().
                   path = files.mixedAudioFileURL(session);
               } catch (...) {
                   diagnostics.info(QStringLiteral("diarization.skipped"),
                                    QStringLiteral("Mixed audio resolve failed before diarization; importing transcript "
                                                   "without speakers."),
                                    withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                               {QStringLiteral("session_id"), sessionID},
                                               {QStringLiteral("status"), QStringLiteral("skipped")}},
                                              std::current_exception(), {}));
                   skip();
                   co_return;
               }
               const QDateTime t0 = now();
               diagnostics.info(QStringLiteral("diarization.started"), QStringLiteral("Local diarization started."),
                                {{QStringLiteral("session_id"), sessionID}});
               MeetingDiarizationResult diarization;
               try {
                   // Called from any thread; the send is queued to the store.
                   auto progress = [send, stop](std::optional<double> fraction) {
                       // Drops reports that arrive after a cancellation, so that an abandoned run
                       // no longer moves the shown progress.
                       if (!stop.stop_requested()) send(DiarizationProgressed{fraction});
                   };
                   // The token goes along so that a cancellation can reach the separation itself;
                   // transcribe, by contrast, gives its client no token and checks only between
                   // steps.
                   auto separating = diarizer.diarize(path, progress, stop);
                   diarization = co_await std::move(separating);
               } catch (...) {
                   // An interrupted separation that throws is logged here as well, but skip() then
                   // sends nothing.
                   diagnostics.info(QStringLiteral("diarization.skipped"),
                                    QStringLiteral("Local diarization failed; importing transcript without speakers."),
                                    withError({{QStringLiteral("duration_ms"),
                                                msBetween(t0, QDateTime::currentDateTimeUtc())},
                                               {QStringLiteral("session_id"), sessionID},
                                               {QStringLiteral("status"), QStringLiteral("skipped")}},
                                              std::current_exception(), {}));
                   skip();
                   co_return;
               }
               diagnostics.info(QStringLiteral("diarization.succeeded"), QStringLiteral("Local diarization succeeded."),
                                {{QStringLiteral("duration_ms"), msBetween(t0, now())},
                                 {QStringLiteral("session_id"), sessionID},
                                 {QStringLiteral("speaker_segment_count"), QString::number(diarization.segments.size())},
                                 {QStringLiteral("status"), QStringLiteral("succeeded")}});
               // Stops a cancelled run before two whole audio files are read for a result nobody
               // waits for.
               if (stop.stop_requested()) co_return;
               std::optional<QString> owner;
               // Without separate tracks the owner stays empty, and the segments go on with their
               // raw labels.
               if (auto tracks = files.separateTrackURLs(session)) {
                   // Reads both tracks whole: off the store's thread.
                   auto detecting = async::offThread([tracks = *tracks, segments = diarization.segments] {
                       // The first track is taken as the microphone and the second as the system
                       // sound. Swapped, they would turn the sign of every margin and favour the
                       // other speakers over the user.
                       return MeetingOwnerSpeakerDetector::detect(tracks.first, tracks.second, segments);
                   });
                   owner = co_await std::move(detecting);
               }
               // The detection can take a while, so the stop is looked at once more before the
               // answer is sent.
               if (stop.stop_requested()) co_return;
               send(DiarizationCompleted{result, std::move(diarization.segments), std::move(owner), elapsedMilliseconds});
           })
        .cancellable(Diarization{});
}

// Maps the speaker segments and the owner onto the transcript on another thread and answers with
// one DiarizedImportBuilt, even when the mapping failed. It is registered under the same
// Diarization id as diarize, so cancelling that id stops whichever of the two stages is running.
Effect MeetingRecordingFeature::buildImportOffThread(MeetingTranscriptImportDTO transcript,
                                                     std::vector<MeetingDiarizationSegment> speakerSegments,
                                                     std::optional<QString> ownerSpeaker,
                                                     qint64 elapsedMilliseconds) const {
    return Effect::run([diagnostics = diagnostics, transcript = std::move(transcript),
                        speakerSegments = std::move(speakerSegments), ownerSpeaker = std::move(ownerSpeaker),
                        elapsedMilliseconds](Send send, std::stop_token stop) -> QCoro::Task<> {
               // Brings the import and a possible error back together. The mapping reports its
               // failure through the last argument instead of throwing, because a failed mapping
               // still leaves an import to send.
               struct Built {
                   MeetingDiarizedTranscriptImport diarized;
                   std::exception_ptr failure;
               };
               // Owns its inputs: a cancelled run may end this frame before the build is over.
               auto building = async::offThread([transcript, speakerSegments, ownerSpeaker] {
                   Built built;
                   built.diarized = buildDiarizedImport(transcript, speakerSegments, ownerSpeaker, built.failure);
                   return built;
               });
               Built built = co_await std::move(building);
               // Logged before the stop check, so a failed mapping is on record even when the run
               // was cancelled. It is an info entry with status skipped, like the other ways of
               // going on without speakers.
               if (built.failure)
                   diagnostics.info(
                       QStringLiteral("diarization.skipped"),
                       QStringLiteral("Diarization transcript mapping failed; importing transcript without speakers."),
                       {{QStringLiteral("error_kind"), Diag::recordingErrorKind(built.failure)},
                        {QStringLiteral("error_code"), Diag::recordingErrorCode(built.failure)},
                        {QStringLiteral("status"), QStringLiteral("skipped")}});
               if (stop.stop_requested()) co_return;
               // The owner flag is taken from the input and not from the mapping's outcome. The
               // transcript is copied from the closure's const capture, beside the import that was
               // built from it.
               send(DiarizedImportBuilt{std::move(built.diarized), transcript, ownerSpeaker.has_value(),
                                        elapsedMilliseconds});
           })
        .cancellable(Diarization{});
}

// Writes the meeting's note to the vault and sends no action: outcome and failure end in the log.
// The flow can therefore neither wait for the note through an action nor be stopped by its
// failure.
Effect MeetingRecordingFeature::writeMeetingVaultNote(MeetingDetail detail) const {
    return Effect::run([vault = vault, diagnostics = diagnostics, detail = std::move(detail)](
                           Send, std::stop_token) -> QCoro::Task<> {
               // Built ahead of the try so that both branches log the same id; a detail without an
               // import id is logged with an empty one.
               const Metadata ids{{QStringLiteral("import_id"),
                                   detail.importID ? detail.importID->rawValue : QString()}};
               try {
                   auto writing = vault.writeNote(detail);
                   vault::VaultWriteOutcome outcome = co_await std::move(writing);
                   MeetingVaultClient::logOutcome(diagnostics, outcome, ids);
               } catch (...) {
                   MeetingVaultClient::logFailure(diagnostics, std::current_exception(), ids);
               }
           })
        .cancellable(VaultNote{}, false);
}

// Sends the finished import to the backend and answers with ImportCompleted or ImportFailed, or
// with nothing once stopped.
Effect MeetingRecordingFeature::importMeeting(MeetingImportRequest request) const {
    // Registered by the caller, around the note that comes first.
    return Effect::run([backend = backend, diagnostics = diagnostics,
                        request = std::move(request)](Send send, std::stop_token stop) -> QCoro::Task<> {
        const auto start = SteadyClock::now();
        // The log gets lengths and counts but not the transcript's text. Absent speakers and an
        // empty speaker list both show as 0, just as an unknown duration does.
        diagnostics.info(
            QStringLiteral("import.started"), QStringLiteral("Meeting import started."),
            {{QStringLiteral("import_id"), request.importID.rawValue},
             {QStringLiteral("transcript_length"), QString::number(request.transcript.size())},
             {QStringLiteral("segment_count"), QString::number(request.segments.size())},
             {QStringLiteral("speaker_count"), QString::number(request.speakers ? request.speakers->size() : 0)},
             {QStringLiteral("language_code"), request.languageCode.value_or(QStringLiteral("unknown"))},
             {QStringLiteral("duration_sec"), QString::number(request.durationSeconds.value_or(0))}});
        try {
            auto importing = backend.importMeeting(request);
            MeetingImportResponse response = co_await std::move(importing);
            diagnostics.info(QStringLiteral("import.succeeded"), QStringLiteral("Meeting import succeeded."),
                             {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                              {QStringLiteral("import_id"), response.importJob.id},
                              {QStringLiteral("status"), response.importJob.status.value_or(QStringLiteral("unknown"))},
                              {QStringLiteral("stage"), response.importJob.stage.value_or(QStringLiteral("unknown"))},
                              {QStringLiteral("transcript_saved"),
                               response.transcriptSaved.value_or(false) ? QStringLiteral("true") : QStringLiteral("false")}});
            // Follows the log on purpose of the record: the backend has taken the import by now,
            // so it is logged as succeeded even if the cancelled run no longer sends the answer.
            if (stop.stop_requested()) co_return;
            send(ImportCompleted{std::move(response)});
        } catch (...) {
            // An import that throws after a cancellation is neither logged nor sent as a failure.
            if (stop.stop_requested()) co_return;
            const auto error = std::current_exception();
            diagnostics.error(QStringLiteral("import.failed"), QStringLiteral("Meeting import failed."),
                              withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                         {QStringLiteral("import_id"), request.importID.rawValue}},
                                        error, QStringLiteral("importing")));
            send(ImportFailed{MeetingRecordingError::map(error)});
        }
    });
}

// Stops the recorder when a session has ended and sends no action, neither RecorderStopSucceeded
// nor RecorderStopFailed, so no later step can be set off by this stop. It has an id apart from
// RecorderStop, and cancelling an ordinary stop leaves this one running.
Effect MeetingRecordingFeature::stopRecorderAfterSessionEnded() const {
    return Effect::run([recorder = recorder, diagnostics = diagnostics](Send, std::stop_token) -> QCoro::Task<> {
               const auto start = SteadyClock::now();
               try {
                   auto stopping = recorder.stop();
                   // The returned metadata is dropped: the recording is not taken any further from
                   // here. The await is still needed, so that an error of the recorder reaches the
                   // catch and the log.
                   co_await std::move(stopping);
                   diagnostics.info(QStringLiteral("recording.session_end.stop.succeeded"),
                                    QStringLiteral("Recorder stopped after session ended."),
                                    {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                     {QStringLiteral("status"), QStringLiteral("succeeded")}});
               } catch (...) {
                   diagnostics.error(QStringLiteral("recording.session_end.stop.failed"),
                                     QStringLiteral("Recorder stop after session ended failed."),
                                     withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)}},
                                               std::current_exception(), QStringLiteral("recorder")));
               }
           })
        .cancellable(SessionEndRecorderStop{});
}

// Reports a failed transcription to the backend for the given import. The outcome is only logged
// and no action follows, so a report that fails adds no second error to the flow. The duration
// serves the log alone and is not put into the request.
Effect MeetingRecordingFeature::sendTranscriptionErrorReport(MeetingImportID importID,
                                                             std::optional<qint64> durationSeconds,
                                                             MeetingTranscriptionErrorRequest request) const {
    return Effect::run([backend = backend, diagnostics = diagnostics, importID = std::move(importID), durationSeconds,
                        request = std::move(request)](Send, std::stop_token) -> QCoro::Task<> {
               const auto start = SteadyClock::now();
               // A missing duration is logged as 0.
               diagnostics.info(QStringLiteral("transcription_error.report.started"),
                                QStringLiteral("Transcription error report started."),
                                {{QStringLiteral("import_id"), importID.rawValue},
                                 {QStringLiteral("duration_sec"), QString::number(durationSeconds.value_or(0))}});
               try {
                   auto reporting = backend.reportTranscriptionError(importID, request);
                   co_await std::move(reporting);
                   diagnostics.info(QStringLiteral("transcription_error.report.succeeded"),
                                    QStringLiteral("Transcription error report succeeded."),
                                    {{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                     {QStringLiteral("import_id"), importID.rawValue},
                                     {QStringLiteral("status"), QStringLiteral("succeeded")}});
               } catch (...) {
                   // The failed step names the report and not the transcription, which keeps the
                   // two failures apart in the log.
                   diagnostics.error(QStringLiteral("transcription_error.report.failed"),
                                     QStringLiteral("Transcription error report failed."),
                                     withError({{QStringLiteral("duration_ms"), Diag::logElapsedMilliseconds(start)},
                                                {QStringLiteral("import_id"), importID.rawValue}},
                                               std::current_exception(), QStringLiteral("transcription_error_report")));
               }
           })
        .cancellable(ReportTranscriptionError{});
}

} // namespace sorvel::meetings
