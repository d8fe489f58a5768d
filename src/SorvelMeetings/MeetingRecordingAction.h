/*
 * Defines the messages of the recording flow as small comparable value types and gathers them in
 * the Action variant. Two macros, undefined again before the variant, generate the types with no
 * field or one; those with more are written out. Outcome types carry the whole result of an
 * effect, with costly work such as cleaning a transcript or mapping speakers already done. A new
 * type must also be listed in the variant, or no Action can hold it.
 */
#pragma once

#include "MeetingDiarizationSegment.h"
#include "MeetingDiarizedTranscriptImport.h"
#include "MeetingDraftResponse.h"
#include "MeetingImportResponse.h"
#include "MeetingRecordingError.h"
#include "MeetingRecordingValues.h"
#include "MeetingTranscriptImportDTO.h"

#include "SorvelRecorder/RecordableApplication.h"
#include "SorvelRecorder/RecordingAudioSources.h"
#include "SorvelRecorder/RecordingSessionMetadata.h"
#include "SorvelWhisper/TranscriptionResult.h"
#include "SorvelWhisper/WhisperRuntimeReadiness.h"

#include <optional>
#include <variant>
#include <vector>

// What the recording flow is told: by the host, by the screen (named for what the user asked)
// and by its effects (named for the outcome).
namespace sorvel::meetings::MeetingRecordingActions {

// The defaulted comparison makes two values of one tag equal, and the variant's own comparison
// needs it from every alternative. The closing semicolon is left to the place of use.
#define SORVEL_RECORDING_TAG(Name) \
    struct Name { \
        friend bool operator==(const Name&, const Name&) = default; \
    }
// The third argument becomes the member's name. A type with a comma outside parentheses, such as a
// map's, would be split into two macro arguments and needs an alias or a written-out struct.
#define SORVEL_RECORDING_ONE(Name, Type, field) \
    struct Name { \
        Type field; \
        friend bool operator==(const Name&, const Name&) = default; \
    }

SORVEL_RECORDING_TAG(ApplicationLaunched);
SORVEL_RECORDING_TAG(SessionEnded);
SORVEL_RECORDING_TAG(RecordViewAppeared);
SORVEL_RECORDING_TAG(ResetRecordingSetup);
SORVEL_RECORDING_ONE(MeetingTitleChanged, QString, title);
SORVEL_RECORDING_ONE(RecordingGraphSelected, std::optional<QString>, graphID);
SORVEL_RECORDING_ONE(AudioSourcesChanged, recorder::RecordingAudioSources, sources);
SORVEL_RECORDING_TAG(ApplicationSourceRequested);
SORVEL_RECORDING_TAG(RecordableApplicationsRequested);
SORVEL_RECORDING_ONE(RecordableApplicationsLoaded, std::vector<recorder::RecordableApplication>, applications);
SORVEL_RECORDING_TAG(PrepareTranscriptionRuntimeTapped);
// The answer of loadRuntimeReadiness, which only looks; the three types after it come from
// prepareRuntime.
SORVEL_RECORDING_ONE(RuntimeReadinessLoaded, whisper::WhisperRuntimeReadiness, readiness);
// Sent for stream elements that are not ready yet. A ready one is held back, since the success
// action reports the state from a fresh reading.
SORVEL_RECORDING_ONE(RuntimePreparationProgressed, whisper::WhisperRuntimeReadiness, readiness);
SORVEL_RECORDING_ONE(RuntimePreparationSucceeded, whisper::WhisperRuntimeReadiness, readiness);
SORVEL_RECORDING_ONE(RuntimePreparationFailed, MeetingRecordingError, error);
SORVEL_RECORDING_TAG(Start);
SORVEL_RECORDING_ONE(RecorderStartSucceeded, recorder::RecordingSessionMetadata, metadata);
SORVEL_RECORDING_ONE(RecorderStartFailed, MeetingRecordingError, error);
// Takes the place of RecorderStartFailed when the transcription gate refuses; the recorder has not
// been called by then.
SORVEL_RECORDING_ONE(TranscriptionGateFailed, MeetingRecordingError, error);
SORVEL_RECORDING_TAG(Pause);
SORVEL_RECORDING_ONE(RecorderPauseSucceeded, recorder::RecordingSessionMetadata, metadata);
SORVEL_RECORDING_ONE(RecorderPauseFailed, MeetingRecordingError, error);
SORVEL_RECORDING_TAG(Resume);
SORVEL_RECORDING_ONE(RecorderResumeSucceeded, recorder::RecordingSessionMetadata, metadata);
SORVEL_RECORDING_ONE(RecorderResumeFailed, MeetingRecordingError, error);
SORVEL_RECORDING_TAG(Stop);
// Comes from the stop transition only: the stop made after a session's end sends no action at all.
SORVEL_RECORDING_ONE(RecorderStopSucceeded, recorder::RecordingSessionMetadata, metadata);
SORVEL_RECORDING_ONE(RecorderStopFailed, MeetingRecordingError, error);

struct TranscriptionCompleted {
    whisper::TranscriptionResult result;
    // The difference of two readings of the feature's clock around the transcription, never below
    // 0.
    qint64 elapsedMilliseconds = 0;
    // The result read for the import, made off the store's thread: a long meeting's text takes
    // longer than a frame to clean.
    MeetingTranscriptImportDTO transcript;
    friend bool operator==(const TranscriptionCompleted&, const TranscriptionCompleted&) = default;
};

// Also the answer when the mixed audio cannot be resolved, as both steps share one catch.
SORVEL_RECORDING_ONE(TranscriptionFailed, MeetingRecordingError, error);
// Absent while the separation cannot tell.
SORVEL_RECORDING_ONE(DiarizationProgressed, std::optional<double>, fraction);

// Sent as well when the separation was skipped or failed; the segments are then empty and the
// owner absent, so a handler needs no error path for speakers.
struct DiarizationCompleted {
    whisper::TranscriptionResult result;
    std::vector<MeetingDiarizationSegment> speakerSegments;
    // Absent too when the session has no separate tracks or the loudness lead is too small.
    std::optional<QString> ownerSpeaker;
    // The transcription's time, carried through to the import.
    qint64 elapsedMilliseconds = 0;
    friend bool operator==(const DiarizationCompleted&, const DiarizationCompleted&) = default;
};

// The speaker-attributed import, built off the store's thread from the transcript and the speakers
// of DiarizationCompleted (the plain one when mapping failed).
struct DiarizedImportBuilt {
    MeetingDiarizedTranscriptImport diarized;
    // The transcript that went into the build, passed on unchanged beside its mapped form.
    MeetingTranscriptImportDTO transcript;
    // Tells that an owner label was given to the build, not that the mapping used it, so it can be
    // true after a failed mapping.
    bool ownerDetected = false;
    qint64 elapsedMilliseconds = 0;
    friend bool operator==(const DiarizedImportBuilt&, const DiarizedImportBuilt&) = default;
};

SORVEL_RECORDING_ONE(DraftCompleted, MeetingDraftResponse, response);
SORVEL_RECORDING_ONE(DraftFailed, MeetingRecordingError, error);
SORVEL_RECORDING_ONE(ImportCompleted, MeetingImportResponse, response);
SORVEL_RECORDING_ONE(ImportFailed, MeetingRecordingError, error);
SORVEL_RECORDING_TAG(RetryTranscription);
SORVEL_RECORDING_ONE(SourceQuotaGateChanged, MeetingRecordingSourceQuotaGate, gate);
SORVEL_RECORDING_TAG(SourceQuotaBlockedStartTapped);
SORVEL_RECORDING_TAG(SourceQuotaNoticeDismissed);

#undef SORVEL_RECORDING_TAG
#undef SORVEL_RECORDING_ONE

using Action = std::variant<
    ApplicationLaunched, SessionEnded, RecordViewAppeared, ResetRecordingSetup, MeetingTitleChanged,
    RecordingGraphSelected, AudioSourcesChanged, ApplicationSourceRequested, RecordableApplicationsRequested,
    RecordableApplicationsLoaded, PrepareTranscriptionRuntimeTapped, RuntimeReadinessLoaded,
    RuntimePreparationProgressed, RuntimePreparationSucceeded, RuntimePreparationFailed, Start,
    RecorderStartSucceeded, RecorderStartFailed, TranscriptionGateFailed, Pause, RecorderPauseSucceeded,
    RecorderPauseFailed, Resume, RecorderResumeSucceeded, RecorderResumeFailed, Stop, RecorderStopSucceeded,
    RecorderStopFailed, TranscriptionCompleted, TranscriptionFailed, DiarizationProgressed, DiarizationCompleted,
    DiarizedImportBuilt, DraftCompleted, DraftFailed, ImportCompleted, ImportFailed, RetryTranscription, SourceQuotaGateChanged,
    SourceQuotaBlockedStartTapped, SourceQuotaNoticeDismissed>;

} // namespace sorvel::meetings::MeetingRecordingActions
