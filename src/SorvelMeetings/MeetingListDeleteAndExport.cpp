// Deleting a meeting (and its local audio file, through the recordings folder's own check), text
// export and the meeting note.

#include "MeetingDetailPresentation.h"
#include "MeetingListFeature.h"

namespace sorvel::meetings {

using namespace MeetingListActions;
using Effect = MeetingListFeature::Effect;
using Send = store::Send<MeetingListFeature::Action>;
using Metadata = diagnostics::DiagnosticsMetadata;
using recorder::RecordingFileDeleteResult;

namespace {

// Advances the counter kept in state and returns the new value, so a counter at 4 hands out 5 and
// stays at 5. The number is stored in textExportOperation and travels with the result, which is
// how a result of an earlier export is told from the current one.
std::uint64_t nextOperationID(MeetingListFeature::State& state) {
    // Unsigned: wraps from the largest value to 0.
    return ++state.nextTextExportOperationID;
}

// Wipes what the last export left to show or to retry. The operation, the pending payload and the
// row request are left alone; callers run this after they have checked that no export is under
// way, so an ignored tap keeps the earlier message.
void clearExportResults(MeetingListFeature::State& state) {
    state.rowTextExportError.reset();
    state.textExportError.reset();
    state.textExportSavedFilename.reset();
    state.textExportRetryPayload.reset();
}

} // namespace

// Forgets the export altogether, the running operation included. With textExportOperation empty, a
// detail or save result that still arrives matches nothing and is dropped. The ID counter is not
// reset: if it were, an old result could carry the same number as a new export.
void MeetingListFeature::clearTextExport(State& state) {
    state.textExportOperation.reset();
    state.pendingTextExport.reset();
    state.rowTextExportRequest.reset();
    state.rowTextExportError.reset();
    state.textExportRetryPayload.reset();
    state.textExportError.reset();
    state.textExportSavedFilename.reset();
}

// Runs after a meeting was saved to memory or finalized. The clients and the detail are copied
// into the lambda, since the work goes on after this method has returned. An outcome that comes
// back is just logged; an exception is logged and also sent as VaultNoteWriteFailed, so state
// hears of a note when writing it threw.
Effect MeetingListFeature::writeVaultNote(MeetingDetail detail) const {
    return Effect::run([vault = vault, diagnostics = diagnostics, detail](Send send, std::stop_token) -> QCoro::Task<> {
               const Metadata metadata{{QStringLiteral("meeting_id"), detail.id.rawValue}};
               try {
                   auto writing = vault.writeNote(detail);
                   const vault::VaultWriteOutcome outcome = co_await std::move(writing);
                   MeetingVaultClient::logOutcome(diagnostics, outcome, metadata);
               } catch (...) {
                   const auto error = std::current_exception();
                   MeetingVaultClient::logFailure(diagnostics, error, metadata);
                   send(VaultNoteWriteFailed{MeetingVaultClient::failureMessage(error)});
               }
           })
        .cancellable(VaultNote{}, false);
}

// The common last step of the four ways to save: a row tap with the detail at hand, a row detail
// that has just loaded, a tap in the open meeting, and a retry. The caller passes the generation
// and ID, so a row export keeps its number: Preparing with ID 5 becomes Saving with ID 5.
Effect MeetingListFeature::beginTextExport(MeetingTextExportPayload payload, std::uint64_t generation,
                                           std::uint64_t operationID, State& state) const {
    // Stored before the effect is returned, because TextExportCompleted is accepted against this
    // value. The payload is kept inside it so that a failed save can offer the same text for a
    // retry.
    state.textExportOperation = MeetingTextExportOperation{MeetingTextExportOperation::Saving{generation, operationID, payload}};
    state.pendingTextExport = payload;
    state.rowTextExportRequest.reset();
    return Effect::run([textExport = textExport, payload, generation, operationID](Send send,
                                                                                   std::stop_token stop) -> QCoro::Task<> {
               // The stop token goes to the save itself. Whatever outcome comes back is sent
               // without a stop check here; the reducer drops it when the operation it names is no
               // longer the current one.
               auto saving = textExport.save(payload, stop);
               MeetingTextExportOutcome outcome = co_await std::move(saving);
               send(TextExportCompleted{generation, operationID, std::move(outcome)});
           })
        .cancellable(TextExport{});
}

// Handles the deletion, export and note actions. Effect::none() means the action was handled and
// starts no work, while std::nullopt means it belongs to none of these groups, so a caller must
// keep the two apart.
std::optional<Effect> MeetingListFeature::reduceDeleteAndExport(State& state, const Action& action) const {
    const auto hasRow = [&](const MeetingID& id) {
        return std::any_of(state.meetings.begin(), state.meetings.end(), [&](const MeetingListItem& row) { return row.id == id; });
    };
    // ---- deletion
    if (const auto* tapped = std::get_if<RowDeleteMenuTapped>(&action)) {
        // Checked before any state changes, so a refused tap leaves an open dialog as it is. If a
        // deletion is running and the row is missing too, the logged reason is already_deleting.
        if (state.isDeletingMeeting || !hasRow(tapped->id)) {
            skipped(QStringLiteral("meeting.row.delete.skipped"), QStringLiteral("Meeting row delete skipped."),
                    state.isDeletingMeeting ? QStringLiteral("already_deleting") : QStringLiteral("missing_list_item"));
            return Effect::none();
        }
        // The target is held apart from the selected meeting, so the confirmation acts on the
        // tapped row whichever meeting is open. The detail may be absent here; confirming looks
        // for it once more.
        state.deleteTargetID = tapped->id;
        state.deleteTargetDetail = reusableDetail(tapped->id, state);
        state.deleteConfirmationText.clear();
        state.isDeleteConfirmationPresented = true;
        state.deleteError.reset();
        return Effect::none();
    }
    if (std::holds_alternative<DeleteMenuTapped>(action)) {
        if (state.isDeletingMeeting) {
            skipped(QStringLiteral("meeting.detail.delete.skipped"), QStringLiteral("Meeting delete skipped."),
                    QStringLiteral("already_deleting"));
            return Effect::none();
        }
        // With no meeting selected the target stays empty and the dialog still opens. Confirming
        // then falls back to the selection of that moment, and is skipped if there is still none.
        state.deleteTargetID = state.selectedMeetingID;
        state.deleteTargetDetail = state.detail;
        state.deleteConfirmationText.clear();
        state.isDeleteConfirmationPresented = true;
        state.deleteError.reset();
        return Effect::none();
    }
    if (const auto* changed = std::get_if<DeleteConfirmationTextChanged>(&action)) {
        state.deleteConfirmationText = changed->text;
        return Effect::none();
    }
    if (std::holds_alternative<DeleteConfirmationCancelled>(action)) {
        // The target goes with the dialog. Left behind, it would take precedence over the selected
        // meeting in a later confirmation that had not set its own.
        state.isDeleteConfirmationPresented = false;
        state.deleteConfirmationText.clear();
        state.deleteTargetID.reset();
        state.deleteTargetDetail.reset();
        return Effect::none();
    }
    if (std::holds_alternative<DeleteConfirmationConfirmed>(action)) {
        const auto skip = [&](const char* reason) {
            skipped(QStringLiteral("meeting.detail.delete.skipped"), QStringLiteral("Meeting delete skipped."),
                    QString::fromLatin1(reason));
            return Effect::none();
        };
        // Outer spaces and letter case of the typed text do not count, so deleteConfirmationWord
        // itself has to be lower case without outer spaces. A mismatch returns before any state
        // change and leaves the dialog open with its text.
        if (state.deleteConfirmationText.trimmed().toLower() != deleteConfirmationWord) return skip("confirmation_mismatch");
        const std::optional<MeetingID> target = state.deleteTargetID ? state.deleteTargetID : state.selectedMeetingID;
        if (!target) return skip("missing_selected_meeting");
        // The detail serves here to find the recording path. Without one the meeting can still be
        // deleted, and no local file is asked for if no path results.
        const std::optional<MeetingDetail> detail =
            state.deleteTargetDetail ? state.deleteTargetDetail : reusableDetail(*target, state);
        const std::optional<QString> path = MeetingDetailPresentation::recordingPath(detail);
        // From here the dialog is closed and isDeletingMeeting turns away further taps on both
        // delete menus. deleteTargetDetail stays in place, because the success branch reads it to
        // work out which rows go.
        state.isDeleteConfirmationPresented = false;
        state.deleteConfirmationText.clear();
        state.isDeletingMeeting = true;
        state.deleteError.reset();
        const MeetingID id = *target;
        return Effect::run([backend = backend, files = localRecordingFiles, diagnostics = diagnostics, clock = clock, id,
                            path](Send send, std::stop_token) -> QCoro::Task<> {
            const auto start = clock.now();
            const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
            diagnostics.info(QStringLiteral("meeting.detail.delete.started"), QStringLiteral("Meeting delete started."),
                             {{QStringLiteral("meeting_id"), id.rawValue},
                              {QStringLiteral("has_local_recording_path"), path ? QStringLiteral("true") : QStringLiteral("false")}});
            try {
                // The server comes first. If it refuses, the local recording has not been touched,
                // so a failed deletion does not cost the user the audio file.
                auto deleting = backend.deleteMeeting(id);
                (void)co_await std::move(deleting);
            } catch (...) {
                const auto error = std::current_exception();
                diagnostics.error(QStringLiteral("meeting.detail.delete.failed"), QStringLiteral("Meeting delete failed."),
                                  withError({{QStringLiteral("duration_ms"), elapsed()}, {QStringLiteral("meeting_id"), id.rawValue}},
                                            error));
                send(MeetingDeleteFailed{MeetingListLoadError::map(error)});
                // Ends the effect here; without it the code below would go on to delete the local
                // file and report success for a meeting the server still has.
                co_return;
            }
            // The path came from the server; only the deletion service decides whether it is a
            // file of the recordings folder.
            std::optional<RecordingFileDeleteResult> result;
            // An empty result from here on means that no file deletion was requested, which is
            // different from one that failed. A path of spaces counts as none; any other is handed
            // over untrimmed.
            if (path && !path->trimmed().isEmpty()) {
                auto removing = files.deleteRecordingFile(*path);
                result = co_await std::move(removing);
            }
            // Built after the file step, so duration_ms covers the server call and the local
            // deletion together.
            const Metadata metadata{{QStringLiteral("duration_ms"), elapsed()},
                                    {QStringLiteral("meeting_id"), id.rawValue},
                                    {QStringLiteral("local_delete_result"),
                                     result ? recorder::rawValue(*result) : QStringLiteral("not_requested")},
                                    {QStringLiteral("status"), QStringLiteral("succeeded")}};
            // No requested file deletion counts as success. A file that could not be removed gives
            // a warning instead of MeetingDeleteFailed, because the meeting itself is already gone
            // from the server.
            if (!result || recorder::isSuccessful(*result))
                diagnostics.info(QStringLiteral("meeting.detail.delete.succeeded"), QStringLiteral("Meeting delete succeeded."),
                                 metadata);
            else
                diagnostics.warning(QStringLiteral("meeting.detail.delete.local_warning"),
                                    QStringLiteral("Meeting was deleted but local recording cleanup needs manual attention."),
                                    metadata);
            // The path is passed on just when a deletion was attempted, so the reducer can name
            // the file in its warning.
            send(MeetingDeleteSucceeded{id, result, result ? path : std::nullopt});
        });
    }
    if (const auto* succeeded = std::get_if<MeetingDeleteSucceeded>(&action)) {
        state.isDeletingMeeting = false;
        state.deleteError.reset();
        if (succeeded->recordingPath && succeeded->localResult && !recorder::isSuccessful(*succeeded->localResult))
            state.localRecordingDeleteWarning = MeetingLocalRecordingDeleteWarning{*succeeded->recordingPath, *succeeded->localResult};
        else
            state.localRecordingDeleteWarning.reset();
        // Looked up before the rows and the selection are cleared below, since both sources live
        // in the state being changed.
        const std::optional<MeetingDetail> detail =
            state.deleteTargetDetail ? state.deleteTargetDetail : reusableDetail(succeeded->id, state);
        const QSet<QString> ids = meetingIDsToRemove(succeeded->id, detail);
        // A row goes when its own ID or its import ID is in the set. With m1 and i7 in it, the row
        // m1 and a row m9 imported as i7 are both removed.
        std::erase_if(state.meetings, [&](const MeetingListItem& row) {
            return ids.contains(row.id.rawValue) || (row.importID && ids.contains(row.importID->rawValue));
        });
        clearDetailSelection(state);
        // The flag is lowered together with cancelling the polling effect, so state does not claim
        // a poll that has been stopped.
        state.isPollingProcessingMeetings = false;
        std::vector<Effect> effects{Effect::cancel(ProcessingPolling{})};
        // The refresh is stopped if either of its two IDs belongs to a removed meeting; a refresh
        // for another meeting carries on.
        if (state.localRecordingRefresh && (ids.contains(state.localRecordingRefresh->meetingID.rawValue) ||
                                            ids.contains(state.localRecordingRefresh->importID.rawValue))) {
            state.localRecordingRefresh.reset();
            effects.push_back(Effect::cancel(LocalRecordingRefresh{}));
        }
        return Effect::merge(std::move(effects));
    }
    // The rows and the selection stay as they were, and clearing the flag lets the user open the
    // dialog again. The error remains until a new attempt or a reset clears it.
    if (const auto* failed = std::get_if<MeetingDeleteFailed>(&action)) {
        state.isDeletingMeeting = false;
        state.deleteError = failed->error;
        return Effect::none();
    }
    // ---- text export
    if (const auto* tapped = std::get_if<RowTextExportTapped>(&action)) {
        // One export runs at a time. An operation in either phase, Preparing or Saving, makes the
        // tap a silent no-op.
        if (state.textExportOperation) return Effect::none();
        if (!hasRow(tapped->id)) {
            skipped(QStringLiteral("meeting.row.export.skipped"), QStringLiteral("Meeting row export skipped."),
                    QStringLiteral("missing_list_item"));
            return Effect::none();
        }
        clearExportResults(state);
        // Availability is remembered per row. A row without an entry is not refused: it goes on
        // and may load its detail. A known row that lacks the wanted kind stops here, without a
        // server call.
        const auto known = state.rowTextExportAvailability.find(tapped->id);
        if (known != state.rowTextExportAvailability.end() && !known->second.isAvailable(tapped->kind)) {
            state.pendingTextExport.reset();
            state.rowTextExportRequest.reset();
            return Effect::none();
        }
        // Taken before the routes part, so the same pair marks the export whether its detail must
        // be fetched first or the save can begin at once.
        const std::uint64_t operationID = nextOperationID(state);
        const std::uint64_t generation = state.syncGeneration;
        const auto detail = reusableDetail(tapped->id, state);
        // No usable detail in state, so the export begins in the Preparing phase and saves after
        // RowTextExportDetailLoaded.
        if (!detail) {
            state.pendingTextExport.reset();
            const MeetingTextExportRequest request{tapped->id, tapped->kind};
            state.rowTextExportRequest = request;
            state.textExportOperation =
                MeetingTextExportOperation{MeetingTextExportOperation::Preparing{generation, operationID, request}};
            // tapped points into the action, which the coroutine may outlive, so the ID and kind
            // are copied out for the lambda.
            const MeetingID id = tapped->id;
            const MeetingTextExportKind kind = tapped->kind;
            return Effect::run([backend = backend, diagnostics = diagnostics, clock = clock, id, kind, generation,
                                operationID](Send send, std::stop_token stop) -> QCoro::Task<> {
                       const auto start = clock.now();
                       const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
                       const Metadata base{{QStringLiteral("meeting_id"), id.rawValue},
                                           {QStringLiteral("export_kind"), MeetingTextExportKinds::rawValue(kind)}};
                       diagnostics.info(QStringLiteral("meeting.row.export_detail.started"),
                                        QStringLiteral("Meeting row export detail load started."), base);
                       try {
                           auto fetching = backend.meetingDetail(id);
                           MeetingDetail detail = co_await std::move(fetching);
                           // Once stopped, the fetched detail is dropped without an event or an
                           // action. The handler below does the same, so an error that follows a
                           // cancellation is not logged as a failed load.
                           if (stop.stop_requested()) co_return;
                           Metadata metadata = base;
                           metadata.insert(QStringLiteral("duration_ms"), elapsed());
                           diagnostics.info(QStringLiteral("meeting.row.export_detail.succeeded"),
                                            QStringLiteral("Meeting row export detail load succeeded."), metadata);
                           send(RowTextExportDetailLoaded{generation, operationID, id, kind, std::move(detail)});
                       } catch (...) {
                           if (stop.stop_requested()) co_return;
                           const auto error = std::current_exception();
                           Metadata metadata = base;
                           metadata.insert(QStringLiteral("duration_ms"), elapsed());
                           diagnostics.error(QStringLiteral("meeting.row.export_detail.failed"),
                                             QStringLiteral("Meeting row export detail load failed."), withError(metadata, error));
                           send(RowTextExportDetailFailed{generation, operationID, MeetingListLoadError::map(error)});
                       }
                   })
                .cancellable(RowTextExport{});
        }
        // Recorded even if this kind turns out to have no text, so that the next tap on the row
        // can be answered from the map.
        state.rowTextExportAvailability[tapped->id] = MeetingTextExport::availability(*detail);
        state.rowTextExportRequest.reset();
        // Without a payload nothing is saved. textExportOperation was empty on entry and has not
        // been set on this route, so there is no operation to take back.
        if (auto payload = MeetingTextExport::payload(tapped->id, tapped->kind, *detail))
            return beginTextExport(std::move(*payload), generation, operationID, state);
        state.pendingTextExport.reset();
        return Effect::none();
    }
    if (const auto* loaded = std::get_if<RowTextExportDetailLoaded>(&action)) {
        // Rebuilds the Preparing value this result must belong to and compares it as a whole:
        // generation, ID, meeting and kind. A result of operation 4 does not match while 5 is
        // preparing, and an empty operation matches nothing.
        const MeetingTextExportOperation expected{MeetingTextExportOperation::Preparing{
            loaded->generation, loaded->operationID, MeetingTextExportRequest{loaded->id, loaded->kind}}};
        if (loaded->generation != state.syncGeneration || state.textExportOperation != expected) return Effect::none();
        state.rowTextExportRequest.reset();
        state.rowTextExportError.reset();
        state.rowTextExportAvailability[loaded->id] = MeetingTextExport::availability(loaded->detail);
        if (auto payload = MeetingTextExport::payload(loaded->id, loaded->kind, loaded->detail))
            return beginTextExport(std::move(*payload), loaded->generation, loaded->operationID, state);
        // The detail has no text of this kind, so the operation ends here. Left set, it would
        // block further exports at their first check.
        state.textExportOperation.reset();
        state.pendingTextExport.reset();
        return Effect::none();
    }
    if (const auto* failed = std::get_if<RowTextExportDetailFailed>(&action)) {
        const auto* preparing = state.textExportOperation
                                    ? std::get_if<MeetingTextExportOperation::Preparing>(&state.textExportOperation->value)
                                    : nullptr;
        // The failure carries no meeting or kind, so it is matched by phase, generation and ID. A
        // late failure cannot end an export that has already moved on to Saving.
        if (failed->generation != state.syncGeneration || !preparing || preparing->generation != failed->generation ||
            preparing->id != failed->operationID)
            return Effect::none();
        state.rowTextExportError = failed->error;
        state.textExportOperation.reset();
        return Effect::none();
    }
    if (const auto* tapped = std::get_if<DetailTextExportTapped>(&action)) {
        // The payload comes with the action, so it is checked against the open meeting: text
        // prepared for a meeting that is no longer selected is not saved, nor is an empty one.
        if (state.textExportOperation || !state.selectedMeetingID || tapped->payload.meetingID != *state.selectedMeetingID ||
            tapped->payload.text.isEmpty())
            return Effect::none();
        const std::uint64_t operationID = nextOperationID(state);
        clearExportResults(state);
        return beginTextExport(tapped->payload, state.syncGeneration, operationID, state);
    }
    if (const auto* completed = std::get_if<TextExportCompleted>(&action)) {
        const auto* saving = state.textExportOperation
                                 ? std::get_if<MeetingTextExportOperation::Saving>(&state.textExportOperation->value)
                                 : nullptr;
        // Accepted for the very save that is running. After clearTextExport or a new sync
        // generation the outcome is ignored, even though the file may have been written.
        if (completed->generation != state.syncGeneration || !saving || saving->generation != completed->generation ||
            saving->id != completed->operationID)
            return Effect::none();
        // Copied before the reset on the next line, because saving points into textExportOperation
        // and dangles once that is emptied.
        const MeetingTextExportPayload payload = saving->payload;
        state.textExportOperation.reset();
        state.pendingTextExport.reset();
        // Exactly one kind of trace remains: a saved filename, or an error with the payload to
        // retry. An outcome that is neither leaves no message and nothing to retry.
        if (const auto* saved = std::get_if<MeetingTextExportOutcome::Saved>(&completed->outcome.value)) {
            state.textExportSavedFilename = saved->filename;
            state.textExportError.reset();
            state.textExportRetryPayload.reset();
        } else if (const auto* failedSave = std::get_if<MeetingTextExportOutcome::Failed>(&completed->outcome.value)) {
            state.textExportSavedFilename.reset();
            state.textExportError = failedSave->error;
            state.textExportRetryPayload = payload;
        } else {
            state.textExportSavedFilename.reset();
            state.textExportError.reset();
            state.textExportRetryPayload.reset();
        }
        return Effect::none();
    }
    if (std::holds_alternative<TextExportRetryTapped>(action)) {
        if (state.textExportOperation || !state.textExportRetryPayload) return Effect::none();
        // Copied out before the stored payload is cleared below. The retry gets a new ID and the
        // current generation, so it counts as an export of its own.
        const MeetingTextExportPayload payload = *state.textExportRetryPayload;
        const std::uint64_t operationID = nextOperationID(state);
        state.textExportError.reset();
        state.textExportSavedFilename.reset();
        state.textExportRetryPayload.reset();
        return beginTextExport(payload, state.syncGeneration, operationID, state);
    }
    if (std::holds_alternative<TextExportViewDisappeared>(action)) {
        // State is cleared as well as the effects cancelled: a result already on its way then
        // finds no operation and changes nothing.
        clearTextExport(state);
        return Effect::merge({Effect::cancel(RowTextExport{}), Effect::cancel(TextExport{})});
    }
    // ---- the note
    if (const auto* failed = std::get_if<VaultNoteWriteFailed>(&action)) {
        // Kept apart from the meeting's own errors: the save to memory or the finalizing that led
        // to the note has already succeeded and stays so.
        state.vaultNoteError = failed->message;
        return Effect::none();
    }
    if (std::holds_alternative<VaultNoteErrorDismissed>(action)) {
        state.vaultNoteError.reset();
        return Effect::none();
    }
    return std::nullopt;
}

} // namespace sorvel::meetings
