/*
 * Defines one small value type per event of the meetings list and joins them in the variant
 * Action, so that one Action holds exactly one event with its data. The type itself says what
 * happened; many events therefore have no fields. Work that can fail mostly reports through a pair
 * of types, one with the result and one with an error. Two Actions are equal when they hold the
 * same type with equal fields. A new event must also be listed in Action, and a std::visit over it
 * must then accept the new type.
 */
#pragma once

#include "MeetingDetail.h"
#include "MeetingGraph.h"
#include "MeetingListItem.h"
#include "MeetingListLoadError.h"
#include "MeetingListValues.h"
#include "MeetingTextExport.h"

#include "SorvelAPI/SyncPage.h"
#include "SorvelRecorder/RecordingFileDeleteResult.h"

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

// What the meetings list is told: by its views (named for what the user did) and by its effects
// (named for the outcome). A `generation` is the sync session an effect started in; an
// `operationID` the text export it belongs to.
namespace sorvel::meetings::MeetingListActions {

// First in Action, so a default-constructed Action holds this event.
struct ViewAppeared {
    friend bool operator==(const ViewAppeared&, const ViewAppeared&) = default;
};

struct RefreshTapped {
    friend bool operator==(const RefreshTapped&, const RefreshTapped&) = default;
};

struct ProcessingPollTick {
    friend bool operator==(const ProcessingPollTick&, const ProcessingPollTick&) = default;
};

struct SyncAuthenticated {
    friend bool operator==(const SyncAuthenticated&, const SyncAuthenticated&) = default;
};

struct SessionEnded {
    friend bool operator==(const SessionEnded&, const SessionEnded&) = default;
};

// Reports the user together with the cursor, so both belong to the same session.
struct SyncUserLoaded {
    // To be taken when the effect starts, not when it ends. An effect begun in session 3 that
    // finishes during session 4 still reports 3, and comparing the numbers shows that it is late.
    std::uint64_t generation = 0;
    QString userID;
    // No value and an empty text are different states and compare unequal.
    std::optional<QString> storedCursor;
    friend bool operator==(const SyncUserLoaded&, const SyncUserLoaded&) = default;
};

struct SyncBackfillLoaded {
    std::uint64_t generation = 0;
    api::SyncPage page;
    friend bool operator==(const SyncBackfillLoaded&, const SyncBackfillLoaded&) = default;
};

struct SyncBackfillFailed {
    std::uint64_t generation = 0;
    // A failure built without a named error still holds one, of the unexpected kind. The other
    // events with a MeetingListLoadError start the same way.
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const SyncBackfillFailed&, const SyncBackfillFailed&) = default;
};

// Brings a single change, where SyncBackfillLoaded brings a page.
struct SyncChangeReceived {
    std::uint64_t generation = 0;
    api::SyncChange change;
    friend bool operator==(const SyncChangeReceived&, const SyncChangeReceived&) = default;
};

// Has the same fields as SyncBackfillFailed; only the type tells a broken stream from a failed
// backfill.
struct SyncStreamFailed {
    std::uint64_t generation = 0;
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const SyncStreamFailed&, const SyncStreamFailed&) = default;
};

// The session is its only data, which lets a request left over from an earlier session be
// recognised.
struct SyncReconnectRequested {
    std::uint64_t generation = 0;
    friend bool operator==(const SyncReconnectRequested&, const SyncReconnectRequested&) = default;
};

struct SyncedMeetingDetailLoaded {
    std::uint64_t generation = 0;
    MeetingID id;
    MeetingDetail detail;
    friend bool operator==(const SyncedMeetingDetailLoaded&, const SyncedMeetingDetailLoaded&) = default;
};

// The id has to travel here because a failure has no detail that could tell which meeting was
// being loaded.
struct SyncedMeetingDetailFailed {
    std::uint64_t generation = 0;
    MeetingID id;
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const SyncedMeetingDetailFailed&, const SyncedMeetingDetailFailed&) = default;
};

// The import is named in every case, the meeting only when its id is known.
// MeetingImportJob::fromAnswer likewise leaves meetingID without a value for a flat answer.
struct LocalRecordingImportCompleted {
    MeetingImportID importID;
    std::optional<MeetingID> meetingID;
    friend bool operator==(const LocalRecordingImportCompleted&, const LocalRecordingImportCompleted&) = default;
};

struct LocalRecordingDetailLoaded {
    MeetingID id;
    // Returned with success and failure alike, so the end of try 1 can be told from the end of try
    // 2 for the same meeting.
    qint64 attempt = 0;
    MeetingDetail detail;
    friend bool operator==(const LocalRecordingDetailLoaded&, const LocalRecordingDetailLoaded&) = default;
};

struct LocalRecordingDetailFailed {
    MeetingID id;
    qint64 attempt = 0;
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const LocalRecordingDetailFailed&, const LocalRecordingDetailFailed&) = default;
};

struct MeetingsLoaded {
    // An empty vector is a successful load with no meetings; a failed load is a MeetingsFailed
    // instead.
    std::vector<MeetingListItem> meetings;
    friend bool operator==(const MeetingsLoaded&, const MeetingsLoaded&) = default;
};

struct MeetingsFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const MeetingsFailed&, const MeetingsFailed&) = default;
};

// The same list as in MeetingsLoaded, but tied to a sync session, so a handler can compare
// generation before using it.
struct SyncMeetingsLoaded {
    std::uint64_t generation = 0;
    std::vector<MeetingListItem> meetings;
    friend bool operator==(const SyncMeetingsLoaded&, const SyncMeetingsLoaded&) = default;
};

struct SyncMeetingsFailed {
    std::uint64_t generation = 0;
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const SyncMeetingsFailed&, const SyncMeetingsFailed&) = default;
};

struct RecordSetupAppeared {
    friend bool operator==(const RecordSetupAppeared&, const RecordSetupAppeared&) = default;
};

// Carries only the id, so the handler has to find or load the rest of the meeting.
struct MeetingTapped {
    MeetingID id;
    friend bool operator==(const MeetingTapped&, const MeetingTapped&) = default;
};

struct BackToListTapped {
    friend bool operator==(const BackToListTapped&, const BackToListTapped&) = default;
};

// Names no meeting; which detail to load again must come from what the handler already knows.
struct DetailRetryTapped {
    friend bool operator==(const DetailRetryTapped&, const DetailRetryTapped&) = default;
};

struct MeetingDetailLoaded {
    MeetingDetail detail;
    friend bool operator==(const MeetingDetailLoaded&, const MeetingDetailLoaded&) = default;
};

// Holds neither id nor session, unlike SyncedMeetingDetailFailed, so the error can only be related
// to the meeting the handler has open.
struct MeetingDetailFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const MeetingDetailFailed&, const MeetingDetailFailed&) = default;
};

struct GraphsLoaded {
    std::vector<MeetingGraph> graphs;
    friend bool operator==(const GraphsLoaded&, const GraphsLoaded&) = default;
};

struct GraphsFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const GraphsFailed&, const GraphsFailed&) = default;
};

struct DetailTabSelected {
    // An event made without a tab selects the transcript.
    MeetingDetailTab tab = MeetingDetailTab::transcript;
    friend bool operator==(const DetailTabSelected&, const DetailTabSelected&) = default;
};

struct GraphSelected {
    // May be without a value, so the event can also express that no graph is chosen.
    std::optional<QString> graphID;
    friend bool operator==(const GraphSelected&, const GraphSelected&) = default;
};

struct DetailTitleChanged {
    QString text;
    friend bool operator==(const DetailTitleChanged&, const DetailTitleChanged&) = default;
};

// Starts a rename that ends in SpeakerRenameSaved or SpeakerRenameFailed; speakerID runs through
// all three and ties the outcome to the speaker.
struct SpeakerRenamed {
    QString speakerID;
    QString name;
    friend bool operator==(const SpeakerRenamed&, const SpeakerRenamed&) = default;
};

struct SpeakerRenameSaved {
    QString speakerID;
    MeetingDetail detail;
    friend bool operator==(const SpeakerRenameSaved&, const SpeakerRenameSaved&) = default;
};

struct SpeakerRenameFailed {
    QString speakerID;
    // Lets the handler put the old name back after a failed save. No value means there is no
    // earlier name to restore, which differs from an empty name.
    std::optional<QString> previousName;
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const SpeakerRenameFailed&, const SpeakerRenameFailed&) = default;
};

struct PrepareSummaryTapped {
    friend bool operator==(const PrepareSummaryTapped&, const PrepareSummaryTapped&) = default;
};

struct PrepareSummarySucceeded {
    // The whole detail comes back, so a handler can replace the one it holds rather than patch it.
    // Saving to memory and finalizing report success in the same form.
    MeetingDetail detail;
    friend bool operator==(const PrepareSummarySucceeded&, const PrepareSummarySucceeded&) = default;
};

struct PrepareSummaryFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const PrepareSummaryFailed&, const PrepareSummaryFailed&) = default;
};

struct SaveToMemoryTapped {
    friend bool operator==(const SaveToMemoryTapped&, const SaveToMemoryTapped&) = default;
};

struct SaveToMemorySucceeded {
    MeetingDetail detail;
    friend bool operator==(const SaveToMemorySucceeded&, const SaveToMemorySucceeded&) = default;
};

struct SaveToMemoryFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const SaveToMemoryFailed&, const SaveToMemoryFailed&) = default;
};

struct FinalizeMeetingTapped {
    friend bool operator==(const FinalizeMeetingTapped&, const FinalizeMeetingTapped&) = default;
};

struct FinalizeMeetingSucceeded {
    MeetingDetail detail;
    friend bool operator==(const FinalizeMeetingSucceeded&, const FinalizeMeetingSucceeded&) = default;
};

struct FinalizeMeetingFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const FinalizeMeetingFailed&, const FinalizeMeetingFailed&) = default;
};

// Carries a plain text instead of a MeetingListLoadError, so handlers cannot treat it like the
// other failures.
struct VaultNoteWriteFailed {
    QString message;
    friend bool operator==(const VaultNoteWriteFailed&, const VaultNoteWriteFailed&) = default;
};

struct VaultNoteErrorDismissed {
    friend bool operator==(const VaultNoteErrorDismissed&, const VaultNoteErrorDismissed&) = default;
};

// Names the meeting and the kind of text but brings no content; that follows in
// RowTextExportDetailLoaded.
struct RowTextExportTapped {
    MeetingID id;
    MeetingTextExportKind kind = MeetingTextExportKind::transcript;
    friend bool operator==(const RowTextExportTapped&, const RowTextExportTapped&) = default;
};

struct RowTextExportDetailLoaded {
    std::uint64_t generation = 0;
    std::uint64_t operationID = 0;
    MeetingID id;
    // Repeated from the tap because the detail alone does not tell which text was asked for.
    MeetingTextExportKind kind = MeetingTextExportKind::transcript;
    MeetingDetail detail;
    friend bool operator==(const RowTextExportDetailLoaded&, const RowTextExportDetailLoaded&) = default;
};

// Without an id or kind, the failure is matched to its export by operationID.
struct RowTextExportDetailFailed {
    std::uint64_t generation = 0;
    std::uint64_t operationID = 0;
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const RowTextExportDetailFailed&, const RowTextExportDetailFailed&) = default;
};

// Already has its payload, so unlike a row export it needs no detail loaded first.
struct DetailTextExportTapped {
    MeetingTextExportPayload payload;
    friend bool operator==(const DetailTextExportTapped&, const DetailTextExportTapped&) = default;
};

// Brings no payload, so what to export again must have been kept from the earlier try.
struct TextExportRetryTapped {
    friend bool operator==(const TextExportRetryTapped&, const TextExportRetryTapped&) = default;
};

struct TextExportCompleted {
    std::uint64_t generation = 0;
    std::uint64_t operationID = 0;
    // Starts as cancelled, so an outcome left unset does not claim a finished export.
    MeetingTextExportOutcome outcome = MeetingTextExportOutcome::cancelled();
    friend bool operator==(const TextExportCompleted&, const TextExportCompleted&) = default;
};

struct TextExportViewDisappeared {
    friend bool operator==(const TextExportViewDisappeared&, const TextExportViewDisappeared&) = default;
};

// A row has to say which meeting it stands for; DeleteMenuTapped has no id and relies on the
// handler's state.
struct RowDeleteMenuTapped {
    MeetingID id;
    friend bool operator==(const RowDeleteMenuTapped&, const RowDeleteMenuTapped&) = default;
};

struct DeleteMenuTapped {
    friend bool operator==(const DeleteMenuTapped&, const DeleteMenuTapped&) = default;
};

struct DeleteConfirmationTextChanged {
    QString text;
    friend bool operator==(const DeleteConfirmationTextChanged&, const DeleteConfirmationTextChanged&) = default;
};

struct DeleteConfirmationCancelled {
    friend bool operator==(const DeleteConfirmationCancelled&, const DeleteConfirmationCancelled&) = default;
};

// Carries neither the typed text nor an id. A handler that checks the text must have kept it from
// DeleteConfirmationTextChanged.
struct DeleteConfirmationConfirmed {
    friend bool operator==(const DeleteConfirmationConfirmed&, const DeleteConfirmationConfirmed&) = default;
};

struct MeetingDeleteSucceeded {
    MeetingID id;
    // Separate from the meeting's own deletion: this event can arrive with a result that still has
    // to be examined, or with none. recordingPath is optional independently, so each needs its own
    // test.
    std::optional<recorder::RecordingFileDeleteResult> localResult;
    std::optional<QString> recordingPath;
    friend bool operator==(const MeetingDeleteSucceeded&, const MeetingDeleteSucceeded&) = default;
};

// Gives no id, while MeetingDeleteSucceeded does, so the handler must remember which deletion was
// under way.
struct MeetingDeleteFailed {
    MeetingListLoadError error = MeetingListLoadError::unexpected({});
    friend bool operator==(const MeetingDeleteFailed&, const MeetingDeleteFailed&) = default;
};

using Action = std::variant<
    ViewAppeared,
    RefreshTapped,
    ProcessingPollTick,
    SyncAuthenticated,
    SessionEnded,
    SyncUserLoaded,
    SyncBackfillLoaded,
    SyncBackfillFailed,
    SyncChangeReceived,
    SyncStreamFailed,
    SyncReconnectRequested,
    SyncedMeetingDetailLoaded,
    SyncedMeetingDetailFailed,
    LocalRecordingImportCompleted,
    LocalRecordingDetailLoaded,
    LocalRecordingDetailFailed,
    MeetingsLoaded,
    MeetingsFailed,
    SyncMeetingsLoaded,
    SyncMeetingsFailed,
    RecordSetupAppeared,
    MeetingTapped,
    BackToListTapped,
    DetailRetryTapped,
    MeetingDetailLoaded,
    MeetingDetailFailed,
    GraphsLoaded,
    GraphsFailed,
    DetailTabSelected,
    GraphSelected,
    DetailTitleChanged,
    SpeakerRenamed,
    SpeakerRenameSaved,
    SpeakerRenameFailed,
    PrepareSummaryTapped,
    PrepareSummarySucceeded,
    PrepareSummaryFailed,
    SaveToMemoryTapped,
    SaveToMemorySucceeded,
    SaveToMemoryFailed,
    FinalizeMeetingTapped,
    FinalizeMeetingSucceeded,
    FinalizeMeetingFailed,
    VaultNoteWriteFailed,
    VaultNoteErrorDismissed,
    RowTextExportTapped,
    RowTextExportDetailLoaded,
    RowTextExportDetailFailed,
    DetailTextExportTapped,
    TextExportRetryTapped,
    TextExportCompleted,
    TextExportViewDisappeared,
    RowDeleteMenuTapped,
    DeleteMenuTapped,
    DeleteConfirmationTextChanged,
    DeleteConfirmationCancelled,
    DeleteConfirmationConfirmed,
    MeetingDeleteSucceeded,
    MeetingDeleteFailed>;

} // namespace sorvel::meetings::MeetingListActions
