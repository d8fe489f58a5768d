/*
 * Declares a reducer over one State value that covers the meetings list, the open detail,
 * deletion, text export and live sync. An action enters through reduce, which may change State and
 * returns an Effect; the effect's outcome comes back as another action. Effects are labelled with
 * CancelID values, which are told apart by type and, for two of them, by the id they carry. The
 * clients and the clock are members of the feature, while everything that changes over time sits
 * in State. Static helpers change State directly and return no effect, so they can be combined
 * within one step.
 */
#pragma once

#include "MeetingBackendClient.h"
#include "MeetingDetail.h"
#include "MeetingGraph.h"
#include "MeetingListAction.h"
#include "MeetingLocalRecordingFileClient.h"
#include "MeetingSyncClient.h"
#include "MeetingTextExportClient.h"
#include "MeetingVaultClient.h"
#include "MeetingListItem.h"
#include "MeetingListLoadError.h"
#include "MeetingListValues.h"
#include "MeetingTextExport.h"

#include "SorvelAPI/SyncChange.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelMeetings/Store/Clock.h"
#include "SorvelMeetings/Store/Effect.h"
#include "SorvelMeetings/Store/StoreFields.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <variant>
#include <vector>

namespace sorvel::meetings {

// The meetings list and its open meeting: loading, the detail and its review, deletion, text
// export, the meeting note and the live sync with the server. The reducer is the only writer of
// the state; every client call runs in an effect that answers with an action.
struct MeetingListFeature {
    using Action = MeetingListActions::Action;
    // A plain value with defaults for a feature that has loaded nothing and has no meeting open.
    // Operation flags and their errors are separate members, so code that ends an operation must
    // set both.
    struct State {
        // Order matters: upsertSyncedMeeting puts unknown meetings first and leaves known ones
        // where they stand. A row's id may be the raw id of an import until the finished meeting
        // replaces it.
        std::vector<MeetingListItem> meetings;
        bool isLoading = false;
        bool hasLoaded = false;
        std::optional<MeetingListLoadError> loadError;
        bool isPollingProcessingMeetings = false;
        std::optional<QString> syncUserID;
        // An empty optional means no cursor at all, which is distinct from a cursor holding an
        // empty string.
        std::optional<QString> syncCursor;
        bool isSyncActive = false;
        qint64 syncFailureCount = 0;
        // The sync effect builders have no State parameter, so they are handed a generation by
        // value instead of reading it here.
        std::uint64_t syncGeneration = 0;
        bool isSyncSessionActive = false;
        std::optional<std::uint64_t> syncRecoveryListGeneration;
        // The id the meeting was opened under, which upsertSyncedMeeting leaves alone. It can
        // therefore still be "i7" after detail has arrived with id "m3", so compare through
        // isOpenMeeting rather than by plain equality with detail.id.
        std::optional<MeetingID> selectedMeetingID;
        // The list row of the open meeting, held as a copy so that erasing or replacing elements
        // of meetings cannot leave it dangling. upsertSyncedMeeting sets it together with detail
        // to keep both in agreement.
        std::optional<MeetingListItem> selectedMeeting;
        // Can be empty while a meeting is selected, for example while it loads, so check it before
        // use even when selectedMeetingID is set.
        std::optional<MeetingDetail> detail;
        bool isDetailLoading = false;
        std::optional<MeetingListLoadError> detailError;
        MeetingDetailTab detailTab = MeetingDetailTab::transcript;
        std::vector<MeetingGraph> graphs;
        bool areGraphsLoading = false;
        std::optional<MeetingListLoadError> graphLoadError;
        // Read together with isAutoGraphSelected: hydrateDetailGraph sets that flag exactly when
        // it leaves this empty.
        std::optional<QString> selectedGraphID;
        bool isAutoGraphSelected = false;
        // The editable text, separate from detail->title. Until isDetailTitleDirty is set, each
        // upsert of the open meeting overwrites it with the server's title.
        QString detailTitleInput;
        bool isDetailTitleDirty = false;
        // While true, hydrateDetailGraph returns at once and leaves both graph selection members
        // as they are.
        bool isGraphSelectionDirty = false;
        // Keyed by speaker id. hydrateSpeakerNames leaves out speakers without a usable name, so a
        // missing key means the id has to serve as the label.
        QMap<QString, QString> speakerNames;
        // A set rather than a flag, so that renames of several speakers can be tracked at the same
        // time.
        QSet<QString> savingSpeakerRenameIDs;
        std::optional<MeetingListLoadError> speakerRenameError;
        bool isPreparingSummary = false;
        std::optional<MeetingListLoadError> prepareSummaryError;
        bool isSavingToMemory = false;
        std::optional<MeetingListLoadError> saveToMemoryError;
        bool isFinalizingMeeting = false;
        std::optional<MeetingListLoadError> finalizeMeetingError;
        bool isDeleteConfirmationPresented = false;
        QString deleteConfirmationText;
        // clearDetailSelection does not touch this flag, deleteError or
        // localRecordingDeleteWarning, so they outlast the meeting being closed, whereas the
        // confirmation and the target are reset with it.
        bool isDeletingMeeting = false;
        std::optional<MeetingID> deleteTargetID;
        // A copy of its own, independent of detail, so a later change to the open detail does not
        // alter what was targeted.
        std::optional<MeetingDetail> deleteTargetDetail;
        std::optional<MeetingListLoadError> deleteError;
        std::optional<MeetingLocalRecordingDeleteWarning> localRecordingDeleteWarning;
        std::optional<MeetingTextExportRequest> rowTextExportRequest;
        std::optional<MeetingTextExportPayload> pendingTextExport;
        std::optional<MeetingListLoadError> rowTextExportError;
        // Keyed by the detail's own meeting id, not by an import id. It needs a std::hash for
        // MeetingID, and a row whose detail has not been seen by upsertSyncedMeeting may have no
        // entry.
        std::unordered_map<MeetingID, MeetingTextExportAvailability> rowTextExportAvailability;
        std::optional<MeetingTextExportOperation> textExportOperation;
        std::uint64_t nextTextExportOperationID = 0;
        std::optional<MeetingTextExportPayload> textExportRetryPayload;
        std::optional<MeetingTextExportError> textExportError;
        std::optional<QString> textExportSavedFilename;
        std::optional<LocalRecordingMeetingRefresh> localRecordingRefresh;
        std::optional<QString> vaultNoteError;

        // Compares every member, so each new member's type needs its own operator==. The order of
        // entries in the unordered map does not affect the result.
        friend bool operator==(const State&, const State&) = default;
        // Pairs each member with its name as a string. The list is kept by hand: a new State
        // member takes part in operator== by itself, but users of fields() see it only once it is
        // added here.
        static auto fields() {
            return std::make_tuple(
                store::field("meetings", &State::meetings),
                store::field("isLoading", &State::isLoading),
                store::field("hasLoaded", &State::hasLoaded),
                store::field("loadError", &State::loadError),
                store::field("isPollingProcessingMeetings", &State::isPollingProcessingMeetings),
                store::field("syncUserID", &State::syncUserID),
                store::field("syncCursor", &State::syncCursor),
                store::field("isSyncActive", &State::isSyncActive),
                store::field("syncFailureCount", &State::syncFailureCount),
                store::field("syncGeneration", &State::syncGeneration),
                store::field("isSyncSessionActive", &State::isSyncSessionActive),
                store::field("syncRecoveryListGeneration", &State::syncRecoveryListGeneration),
                store::field("selectedMeetingID", &State::selectedMeetingID),
                store::field("selectedMeeting", &State::selectedMeeting),
                store::field("detail", &State::detail),
                store::field("isDetailLoading", &State::isDetailLoading),
                store::field("detailError", &State::detailError),
                store::field("detailTab", &State::detailTab),
                store::field("graphs", &State::graphs),
                store::field("areGraphsLoading", &State::areGraphsLoading),
                store::field("graphLoadError", &State::graphLoadError),
                store::field("selectedGraphID", &State::selectedGraphID),
                store::field("isAutoGraphSelected", &State::isAutoGraphSelected),
                store::field("detailTitleInput", &State::detailTitleInput),
                store::field("isDetailTitleDirty", &State::isDetailTitleDirty),
                store::field("isGraphSelectionDirty", &State::isGraphSelectionDirty),
                store::field("speakerNames", &State::speakerNames),
                store::field("savingSpeakerRenameIDs", &State::savingSpeakerRenameIDs),
                store::field("speakerRenameError", &State::speakerRenameError),
                store::field("isPreparingSummary", &State::isPreparingSummary),
                store::field("prepareSummaryError", &State::prepareSummaryError),
                store::field("isSavingToMemory", &State::isSavingToMemory),
                store::field("saveToMemoryError", &State::saveToMemoryError),
                store::field("isFinalizingMeeting", &State::isFinalizingMeeting),
                store::field("finalizeMeetingError", &State::finalizeMeetingError),
                store::field("isDeleteConfirmationPresented", &State::isDeleteConfirmationPresented),
                store::field("deleteConfirmationText", &State::deleteConfirmationText),
                store::field("isDeletingMeeting", &State::isDeletingMeeting),
                store::field("deleteTargetID", &State::deleteTargetID),
                store::field("deleteTargetDetail", &State::deleteTargetDetail),
                store::field("deleteError", &State::deleteError),
                store::field("localRecordingDeleteWarning", &State::localRecordingDeleteWarning),
                store::field("rowTextExportRequest", &State::rowTextExportRequest),
                store::field("pendingTextExport", &State::pendingTextExport),
                store::field("rowTextExportError", &State::rowTextExportError),
                store::field("rowTextExportAvailability", &State::rowTextExportAvailability),
                store::field("textExportOperation", &State::textExportOperation),
                store::field("nextTextExportOperationID", &State::nextTextExportOperationID),
                store::field("textExportRetryPayload", &State::textExportRetryPayload),
                store::field("textExportError", &State::textExportError),
                store::field("textExportSavedFilename", &State::textExportSavedFilename),
                store::field("localRecordingRefresh", &State::localRecordingRefresh),
                store::field("vaultNoteError", &State::vaultNoteError));
        }
    };

    // Carries the meeting id so that work on different meetings has different cancel ids: the
    // value for "m3" does not equal the one for "m4".
    struct SyncedMeeting {
        MeetingID id;
        friend bool operator==(const SyncedMeeting&, const SyncedMeeting&) = default;
    };
    // Carries the speaker id, so that one speaker's rename can be told apart from another's that
    // is still running.
    struct SpeakerRename {
        QString speakerID;
        friend bool operator==(const SpeakerRename&, const SpeakerRename&) = default;
    };
// Makes an empty type whose values all compare equal, so only the type itself identifies the work.
// The macro ends without a semicolon; each use supplies it.
#define SORVEL_MEETING_LIST_TAG(Name) \
    struct Name { \
        friend bool operator==(const Name&, const Name&) = default; \
    }
    // A new tag must also be listed in the CancelID variant below, or it cannot be used as a
    // cancel id. Each one needs a distinct type because comparing two variants looks first at
    // which alternative they hold.
    SORVEL_MEETING_LIST_TAG(LoadMeetings);
    SORVEL_MEETING_LIST_TAG(LoadGraphs);
    SORVEL_MEETING_LIST_TAG(ProcessingPolling);
    SORVEL_MEETING_LIST_TAG(SyncSession);
    SORVEL_MEETING_LIST_TAG(LoadSyncUser);
    SORVEL_MEETING_LIST_TAG(SyncBackfill);
    SORVEL_MEETING_LIST_TAG(SyncStream);
    SORVEL_MEETING_LIST_TAG(SyncReconnect);
    SORVEL_MEETING_LIST_TAG(LocalRecordingRefresh);
    SORVEL_MEETING_LIST_TAG(Detail);
    SORVEL_MEETING_LIST_TAG(RowTextExport);
    SORVEL_MEETING_LIST_TAG(TextExport);
    SORVEL_MEETING_LIST_TAG(PrepareSummary);
    SORVEL_MEETING_LIST_TAG(SaveToMemory);
    SORVEL_MEETING_LIST_TAG(FinalizeMeeting);
    SORVEL_MEETING_LIST_TAG(VaultNote);
#undef SORVEL_MEETING_LIST_TAG
    using CancelID = std::variant<SyncedMeeting, SpeakerRename, LoadMeetings, LoadGraphs, ProcessingPolling,
                                  SyncSession, LoadSyncUser, SyncBackfill, SyncStream, SyncReconnect,
                                  LocalRecordingRefresh, Detail, RowTextExport, TextExport, PrepareSummary,
                                  SaveToMemory, FinalizeMeeting, VaultNote>;

    using Effect = store::Effect<Action, CancelID>;

    // The clients are held by value and reduce is const, so handling an action cannot reassign
    // them.
    MeetingBackendClient backend;
    MeetingSyncClient sync;
    MeetingLocalRecordingFileClient localRecordingFiles;
    MeetingVaultClient vault;
    MeetingTextExportClient textExport;
    diagnostics::DiagnosticsClient diagnostics;
    // Time comes from this member, so a caller can substitute another clock for the live one and
    // control the delays.
    store::Clock clock;

    // Only the clock has a default; every client has to be given explicitly.
    MeetingListFeature(MeetingBackendClient backend, MeetingSyncClient sync,
                       MeetingLocalRecordingFileClient localRecordingFiles, MeetingVaultClient vault,
                       MeetingTextExportClient textExport, diagnostics::DiagnosticsClient diagnostics,
                       store::Clock clock = store::Clock::live());

    // Changes State through the reference and hands back the work still to be done. Being const,
    // it can keep nothing in the feature between calls; whatever must be remembered belongs in
    // State.
    Effect reduce(State& state, const Action& action) const;

    // localRecordingRefreshEffect takes its delay as an argument, so the choice between this and
    // the longer delay is made by its caller.
    static constexpr std::chrono::milliseconds firstRefreshDelay{700};
    static constexpr std::chrono::milliseconds laterRefreshDelay{3000};
    // Has the same type as that effect's attempt parameter, so the two compare without a
    // conversion.
    static constexpr qint64 lastRefreshAttempt = 6;
    static constexpr std::chrono::milliseconds reconnectDelay{3000};
    // Signed like syncFailureCount, which avoids a mixed signed and unsigned comparison.
    static constexpr qint64 recoveryFailureThreshold = 3;
    static constexpr std::chrono::milliseconds syncedDetailDelay{350};
    // A QString cannot be constexpr here, so this is built during static initialisation; another
    // global's initialiser must not rely on it being ready. The word is lower case, and QString's
    // == is case sensitive.
    static inline const QString deleteConfirmationWord = QStringLiteral("удалить");
    static inline const QString missingGraphMessage = QStringLiteral("Выбери граф памяти перед сохранением встречи.");

    // The server has finished with the meeting: it has a status and none of its statuses is a
    // processing one.
    static bool isTerminalMeetingDetail(const MeetingDetail& detail);
    // The two ids are distinct types, so the compiler rejects arguments given in the wrong order
    // unless a conversion exists between them.
    static bool matches(const MeetingDetail& detail, const MeetingID& meetingID, const MeetingImportID& importID);
    static bool shouldCancelLocalRecordingRefresh(const MeetingDetail& detail, const MeetingID& requestedID,
                                                  const State& state);
    // Every speaker the detail and its transcript know and every name the user gave, each once.
    static std::vector<MeetingSpeakerImportDTO> speakerUpdatePayload(const MeetingDetail& detail,
                                                                     const QMap<QString, QString>& names);
    // Returns a plain id although detail.importID may be empty, so callers have nothing to unwrap.
    static MeetingImportID reviewFlowImportID(const MeetingDetail& detail);
    static QString finalizedMeetingTitle(const QString& input, const MeetingDetail& detail);

    // Closes the open meeting and everything typed into it; nothing else changes.
    static void clearDetailSelection(State& state);
    // Unless the user picked a graph: the import job's graph, automatic when there is none.
    static void hydrateDetailGraph(const MeetingDetail& detail, State& state);
    // The detail's speaker names, trimmed, leaving out blank names and names equal to the id.
    static void hydrateSpeakerNames(const MeetingDetail& detail, State& state);

    // Takes the meeting out under every id it may stand under and closes it when it is open.
    static void removeSyncedMeeting(const MeetingID& id, State& state);
    // Replaces the first row the detail matches, or puts a new row first; refreshes the open
    // detail only when it is this meeting.
    static void upsertSyncedMeeting(const MeetingDetail& detail, const MeetingID& requestedID, State& state);

    // Whether a change of the sync feed is about meetings.
    static bool isMeetingChange(const api::SyncChange& change);
    // Whole milliseconds since start, 0 when negative, as the events write them.
    static QString elapsedMilliseconds(const store::Clock& clock, std::chrono::milliseconds start);
    // The detail's review state as a newly opened meeting has it (tab, graph, names, title,
    // review operations).
    static void resetReview(State& state);
    // No export in flight and no result of one shown.
    static void clearTextExport(State& state);

private:
    // The optional gives each group one more answer than a bare Effect: nullopt remains distinct
    // from an effect that does nothing.
    std::optional<Effect> reduceLoading(State& state, const Action& action) const;
    std::optional<Effect> reduceDetail(State& state, const Action& action) const;
    std::optional<Effect> reduceDeleteAndExport(State& state, const Action& action) const;
    std::optional<Effect> reduceSync(State& state, const Action& action) const;

    // Takes no State, so it cannot record that loading began; its caller has to do that, and the
    // result must come back as an action. The generation is optional because a load need not
    // belong to a sync.
    Effect loadMeetings(std::optional<std::uint64_t> syncGeneration) const;
    // The second half of a load: it gets State by reference and may return follow-up work, which
    // the caller must pass on rather than drop.
    Effect applyLoadedMeetings(std::vector<MeetingListItem> meetings, State& state) const;
    Effect loadGraphs() const;
    // Arguments are taken by value because the effect can run after this call has returned, when a
    // reference into State might no longer hold.
    Effect localRecordingRefreshEffect(MeetingID id, qint64 attempt, std::chrono::milliseconds delay) const;
    Effect loadMeetingDetail(MeetingID id) const;
    // Owns its copy of the detail, so closing or refreshing the open meeting does not change what
    // this effect works with.
    Effect writeVaultNote(MeetingDetail detail) const;
    // The generation and operation id are passed in beside State, so the caller must settle both
    // before the call.
    Effect beginTextExport(MeetingTextExportPayload payload, std::uint64_t generation, std::uint64_t operationID,
                           State& state) const;
    // Handles a whole batch and returns a single Effect, so the work for several changes has to be
    // combined into one.
    Effect applySyncChanges(const std::vector<api::SyncChange>& changes, State& state) const;
    // The cursor is a copy of the position at the time of the call; later changes to syncCursor do
    // not reach an effect that has already been built.
    Effect runSyncBackfill(std::optional<QString> cursor, std::uint64_t generation) const;
    Effect listenSyncStream(std::optional<QString> cursor, std::uint64_t generation) const;
    Effect scheduleSyncReconnect(std::uint64_t generation) const;
    Effect fetchSyncedMeeting(MeetingID id, std::uint64_t generation) const;
    // Unlike the effect builders above that only receive a generation, this one also gets State
    // and can update the sync members in the same step.
    Effect syncFailed(std::uint64_t generation, State& state) const;
    // Returns nothing, so storing the cursor adds no effect for the caller to run.
    void storeSyncCursor(const QString& cursor, State& state) const;

    // Takes neither State nor an action and returns no effect, so calling it leaves the outcome of
    // the step unchanged.
    void skipped(const QString& category, const QString& message, const QString& reason) const;
    // The error's kind and code keys added to the metadata.
    static diagnostics::DiagnosticsMetadata withError(diagnostics::DiagnosticsMetadata metadata, std::exception_ptr error);
};

// The open detail when it belongs to the id (as meeting, import, or import job).
std::optional<MeetingDetail> reusableDetail(const MeetingID& id, const MeetingListFeature::State& state);
// Every raw id one meeting may stand under in the list.
QSet<QString> meetingIDsToRemove(const MeetingID& selectedID, const std::optional<MeetingDetail>& detail);
// Whether the detail is the one open now (the guard of every late result).
bool isOpenMeeting(const MeetingDetail& detail, const MeetingID& requestedID, const MeetingListFeature::State& state);

} // namespace sorvel::meetings
