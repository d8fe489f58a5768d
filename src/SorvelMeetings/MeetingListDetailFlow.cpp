// The open meeting: its detail, the review card (title, graph, speaker names) and the three
// review operations. A late result touches the open meeting only when it is that meeting's.

#include "MeetingDetailPresentation.h"
#include "MeetingListFeature.h"
#include "MeetingStatusPresentation.h"

#include <QSet>

namespace sorvel::meetings {

using namespace MeetingListActions;
using Effect = MeetingListFeature::Effect;
using Send = store::Send<MeetingListFeature::Action>;
using Metadata = diagnostics::DiagnosticsMetadata;

namespace {

// For log metadata, where a missing status is written out instead of leaving the key away.
QString statusOrUnknown(const MeetingDetail& detail) {
    return detail.status.value_or(QStringLiteral("unknown"));
}

QString boolText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Opening a meeting or going back also closes the delete confirmation and forgets its target.
void resetReviewAndDelete(MeetingListFeature::State& state) {
    MeetingListFeature::resetReview(state);
    state.isDeleteConfirmationPresented = false;
    state.deleteConfirmationText.clear();
    state.isDeletingMeeting = false;
    state.deleteTargetID.reset();
    state.deleteTargetDetail.reset();
    state.deleteError.reset();
}

// Text the user has typed outlives a reload: with "Budget" typed and "Call" from the server, the
// input stays "Budget". Finalizing and resetReview lower the flag, after which the server's title
// is taken again.
void hydrateDetailTitle(const MeetingDetail& detail, MeetingListFeature::State& state) {
    if (!state.isDetailTitleDirty) state.detailTitleInput = detail.title;
}

// One server call of the review, with its three events and its two result actions.
template <typename Call, typename Success, typename Failure>
Effect reviewCall(const diagnostics::DiagnosticsClient& diagnostics, const store::Clock& clock, QString area,
                  QString what, Metadata started, Call call, Success success, Failure failure) {
    // The capture by value also copies the clients that came in by reference. The coroutine runs
    // on after reviewCall has returned, when references to its parameters could no longer be used.
    return Effect::run([=](Send send, std::stop_token) -> QCoro::Task<> {
        const auto start = clock.now();
        const auto elapsed = [&] { return MeetingListFeature::elapsedMilliseconds(clock, start); };
        // A copy without the keys that describe the request, so the result events do not repeat
        // them as if they described the answer. The rename puts speaker_count back, counted from
        // the returned detail.
        Metadata base = started;
        diagnostics.info(area + QStringLiteral(".started"), what + QStringLiteral(" started."), started);
        base.remove(QStringLiteral("speaker_count"));
        base.remove(QStringLiteral("has_graph_id"));
        base.remove(QStringLiteral("graph_selection_mode"));
        try {
            // The call is made inside the try block, so an exception thrown while the request is
            // being set up ends in the same failure action as one from the awaited reply.
            auto calling = call();
            MeetingDetail detail = co_await std::move(calling);
            Metadata metadata = base;
            metadata.insert(QStringLiteral("duration_ms"), elapsed());
            // Has to read the detail before it is moved into the action below.
            metadata.insert(success.metadata(detail));
            diagnostics.info(area + QStringLiteral(".succeeded"), what + QStringLiteral(" succeeded."), metadata);
            send(success.action(std::move(detail)));
        } catch (...) {
            const auto error = std::current_exception();
            Metadata metadata = base;
            metadata.insert(QStringLiteral("duration_ms"), elapsed());
            // The metadata is completed by a lambda that runs at once, adding the error's kind and
            // code to the keys and duration gathered so far.
            diagnostics.error(area + QStringLiteral(".failed"), what + QStringLiteral(" failed."),
                              [&] {
                                  metadata.insert(QStringLiteral("error_kind"), meetingListErrorKind(error));
                                  metadata.insert(QStringLiteral("error_code"), meetingListErrorCode(error));
                                  return metadata;
                              }());
            send(failure(MeetingListLoadError::map(error)));
        }
    });
}

// Pairs the two things reviewCall needs on success: make consumes the detail and yields the
// action, describe just reads it for the log. Both are template parameters, so lambdas and plain
// functions fit alike.
template <typename Make, typename Describe>
struct SuccessOf {
    Make make;
    Describe describe;
    auto action(MeetingDetail detail) const { return make(std::move(detail)); }
    Metadata metadata(const MeetingDetail& detail) const { return describe(detail); }
};
// Deduces both types from the arguments, since the type of a lambda cannot be written out by the
// caller.
template <typename Make, typename Describe>
SuccessOf<Make, Describe> successOf(Make make, Describe describe) {
    return {std::move(make), std::move(describe)};
}

// Shared by the summary, memory and finalize calls as their describe part; a speaker rename logs a
// count instead.
Metadata withStatus(const MeetingDetail& detail) {
    return {{QStringLiteral("status"), statusOrUnknown(detail)}};
}

} // namespace

// Returns the review card to its starting state for another meeting or none. It cancels no running
// call; the success branches therefore check whether their meeting is still open before they fill
// in names or switch the tab.
void MeetingListFeature::resetReview(State& state) {
    state.detailTab = MeetingDetailTab::transcript;
    state.selectedGraphID.reset();
    state.isAutoGraphSelected = false;
    state.speakerNames.clear();
    // Emptying this set also disarms a late rename failure, which restores a name just when its
    // speaker is still listed here.
    state.savingSpeakerRenameIDs.clear();
    state.speakerRenameError.reset();
    state.prepareSummaryError.reset();
    state.saveToMemoryError.reset();
    state.finalizeMeetingError.reset();
    state.isPreparingSummary = false;
    state.isSavingToMemory = false;
    state.isFinalizingMeeting = false;
    // The input and its dirty flag are reset together. With the flag left up, the title of the
    // next meeting would not be put into the field.
    state.detailTitleInput.clear();
    state.isDetailTitleDirty = false;
    state.isGraphSelectionDirty = false;
}

// The ID under which the server's review calls know the meeting. The explicit import ID wins, then
// the job's, then the meeting's own: a detail m1 with job j3 and no import ID gives j3, and
// without the job it gives m1.
MeetingImportID MeetingListFeature::reviewFlowImportID(const MeetingDetail& detail) {
    if (detail.importID) return *detail.importID;
    if (detail.importJob) return MeetingImportID(detail.importJob->id);
    return MeetingImportID(detail.id.rawValue);
}

// The first title that is not blank, trimmed: " Plan " gives "Plan", a blank input with the title
// "Call " gives "Call", and two blanks give MeetingDetail::untitled. The request is thus not left
// with an empty title from blank input.
QString MeetingListFeature::finalizedMeetingTitle(const QString& input, const MeetingDetail& detail) {
    if (!input.trimmed().isEmpty()) return input.trimmed();
    if (!detail.title.trimmed().isEmpty()) return detail.title.trimmed();
    return MeetingDetail::untitled;
}

// Builds the full speaker list from three sources: the detail, the saved transcript, then the
// names typed by the user. With S1 in the detail, S1 and S2 in the transcript and names for S1 and
// S3, the result is S1, S2, S3, where S1 has its typed name.
std::vector<MeetingSpeakerImportDTO> MeetingListFeature::speakerUpdatePayload(const MeetingDetail& detail,
                                                                              const QMap<QString, QString>& names) {
    std::vector<MeetingSpeakerImportDTO> speakers;
    QSet<QString> used;
    const auto add = [&](const QString& label, const QString& name, std::optional<QString> initials) {
        // Labels are compared after trimming and the first one wins, so " S1" and "S1" make one
        // entry. An empty label cannot be addressed and is dropped.
        if (label.isEmpty() || used.contains(label)) return;
        used.insert(label);
        // A blank name is replaced by the label, so each entry sent has a name.
        speakers.push_back({label, name.isEmpty() ? label : name, std::move(initials)});
    };
    // This source comes first because it alone brings initials; a speaker added earlier from the
    // transcript would lose them. The typed name is looked up under the untrimmed ID and overrides
    // the stored one.
    for (const auto& speaker : detail.speakers)
        add(speaker.id.trimmed(), names.value(speaker.id, speaker.name).trimmed(), speaker.initials);
    // Adds speakers who occur in the transcript text but are missing from the detail's list.
    const auto turns = MeetingDetailPresentation::parseSavedTranscript(detail.transcript);
    for (const auto& speaker : MeetingDetailPresentation::collectSpeakers(turns, names))
        add(speaker.id.trimmed(), names.value(speaker.id, speaker.name).trimmed(), std::nullopt);
    // Adds typed names whose speaker neither source knows, so a rename is not lost from the
    // request.
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) add(it.key().trimmed(), it.value().trimmed(), std::nullopt);
    return speakers;
}

// Serves both opening a meeting and the retry. It leaves state alone and reports through
// MeetingDetailLoaded or MeetingDetailFailed, so the caller must set isDetailLoading itself.
Effect MeetingListFeature::loadMeetingDetail(MeetingID id) const {
    return Effect::run([backend = backend, diagnostics = diagnostics, clock = clock, id](Send send,
                                                                                         std::stop_token) -> QCoro::Task<> {
               const auto start = clock.now();
               const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
               diagnostics.info(QStringLiteral("meeting.detail.started"), QStringLiteral("Meeting detail load started."),
                                {{QStringLiteral("meeting_id"), id.rawValue}});
               try {
                   auto fetching = backend.meetingDetail(id);
                   MeetingDetail detail = co_await std::move(fetching);
                   // The log gets the sizes of the transcript and lists, not their text. They are
                   // read here because the detail is moved away when it is sent.
                   diagnostics.info(QStringLiteral("meeting.detail.succeeded"), QStringLiteral("Meeting detail load succeeded."),
                                    {{QStringLiteral("duration_ms"), elapsed()},
                                     {QStringLiteral("meeting_id"), id.rawValue},
                                     {QStringLiteral("transcript_length"), QString::number(detail.transcript.size())},
                                     {QStringLiteral("speaker_count"), QString::number(detail.speakers.size())},
                                     {QStringLiteral("task_count"), QString::number(detail.tasks.size())}});
                   send(MeetingDetailLoaded{std::move(detail)});
               } catch (...) {
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("meeting.detail.failed"), QStringLiteral("Meeting detail load failed."),
                                     withError({{QStringLiteral("duration_ms"), elapsed()},
                                                {QStringLiteral("meeting_id"), id.rawValue}},
                                               error));
                   send(MeetingDetailFailed{MeetingListLoadError::map(error)});
               }
           })
        .cancellable(Detail{});
}

// Handles the open meeting and its review. As in the deletion and export reducer, std::nullopt
// tells the caller that the action is not one of these, while Effect::none() means it was handled.
std::optional<Effect> MeetingListFeature::reduceDetail(State& state, const Action& action) const {
    // Logs the reason and starts nothing. The branches use it before they change state, so a
    // refused action leaves everything as it was.
    const auto detailSkipped = [&](const QString& category, const QString& message, const QString& reason) {
        skipped(category, message, reason);
        return Effect::none();
    };
    if (const auto* tapped = std::get_if<MeetingTapped>(&action)) {
        const auto row = std::find_if(state.meetings.begin(), state.meetings.end(),
                                      [&](const MeetingListItem& item) { return item.id == tapped->id; });
        if (row == state.meetings.end())
            return detailSkipped(QStringLiteral("meeting.detail.skipped"), QStringLiteral("Meeting detail load skipped."),
                                 QStringLiteral("missing_list_item"));
        // A meeting that is still being processed is not opened. The check precedes the
        // assignments below, so a meeting that was open stays open.
        if (MeetingStatusPresentation::isProcessingStatus(row->status))
            return detailSkipped(QStringLiteral("meeting.detail.skipped"), QStringLiteral("Meeting detail load skipped."),
                                 QStringLiteral("meeting_processing"));
        // The old detail is dropped along with the change of ID, so the previous meeting's text
        // does not stand under the new one while the load runs. The row is copied, since the list
        // may change later.
        state.selectedMeetingID = tapped->id;
        state.selectedMeeting = *row;
        state.detail.reset();
        state.isDetailLoading = true;
        state.detailError.reset();
        resetReviewAndDelete(state);
        // Graphs are loaded with the first meeting opened and again on a later opening as long as
        // the list is empty. Raising the flag here keeps a second tap from starting a parallel
        // load.
        if (state.graphs.empty() && !state.areGraphsLoading) {
            state.areGraphsLoading = true;
            state.graphLoadError.reset();
            return Effect::merge({loadMeetingDetail(tapped->id), loadGraphs()});
        }
        return loadMeetingDetail(tapped->id);
    }
    if (std::holds_alternative<BackToListTapped>(action)) {
        state.selectedMeetingID.reset();
        state.selectedMeeting.reset();
        state.detail.reset();
        state.isDetailLoading = false;
        state.detailError.reset();
        resetReviewAndDelete(state);
        // Just the detail load is cancelled. A rename, summary, save or finalize under way
        // continues, and its reply can still update the meeting list.
        return Effect::cancel(Detail{});
    }
    if (std::holds_alternative<DetailRetryTapped>(action)) {
        if (!state.selectedMeetingID)
            return detailSkipped(QStringLiteral("meeting.detail.skipped"), QStringLiteral("Meeting detail load skipped."),
                                 QStringLiteral("missing_selected_meeting"));
        // Unlike a tap on the row, a retry does not reset the review, so the typed title and the
        // chosen tab remain.
        state.isDetailLoading = true;
        state.detailError.reset();
        return loadMeetingDetail(*state.selectedMeetingID);
    }
    if (const auto* loaded = std::get_if<MeetingDetailLoaded>(&action)) {
        // The detail load runs under one id and is cancelled on every change of the open
        // meeting, so this is the open meeting's.
        state.detail = loaded->detail;
        state.isDetailLoading = false;
        state.detailError.reset();
        // The fields of the review card are filled from the loaded detail. The title goes in
        // unless the user has already typed one while the load was running.
        hydrateDetailGraph(loaded->detail, state);
        hydrateDetailTitle(loaded->detail, state);
        hydrateSpeakerNames(loaded->detail, state);
        return Effect::none();
    }
    if (const auto* failed = std::get_if<MeetingDetailFailed>(&action)) {
        // state.detail is not touched: after a tap on a row it is already empty, and after a retry
        // it keeps what it held.
        state.isDetailLoading = false;
        state.detailError = failed->error;
        return Effect::none();
    }
    if (const auto* selected = std::get_if<DetailTabSelected>(&action)) {
        state.detailTab = selected->tab;
        return Effect::none();
    }
    if (const auto* selected = std::get_if<GraphSelected>(&action)) {
        state.selectedGraphID = selected->graphID;
        // Choosing no graph means the automatic choice: an empty graphID sets this flag, a given
        // one clears it. Finalizing reads it to decide between the two modes.
        state.isAutoGraphSelected = !selected->graphID.has_value();
        // Errors of all three operations are cleared, since a new choice can remove their cause;
        // saving to memory, for one, fails when no graph is set.
        state.prepareSummaryError.reset();
        state.saveToMemoryError.reset();
        state.finalizeMeetingError.reset();
        state.isGraphSelectionDirty = true;
        return Effect::none();
    }
    if (const auto* changed = std::get_if<DetailTitleChanged>(&action)) {
        state.detailTitleInput = changed->text;
        // An earlier finalize error is dropped because the title is part of that request. Summary
        // and memory errors stay, as neither request sends the title.
        state.finalizeMeetingError.reset();
        state.isDetailTitleDirty = true;
        return Effect::none();
    }
    if (const auto* renamed = std::get_if<SpeakerRenamed>(&action)) {
        if (!state.detail)
            return detailSkipped(QStringLiteral("meeting.speaker_rename.skipped"), QStringLiteral("Speaker rename skipped."),
                                 QStringLiteral("missing_detail"));
        // The new name is shown at once and saved afterwards. The name it replaces travels with
        // the request, so that a failure can put it back.
        const QString name = renamed->name.trimmed();
        // Empty means there was no typed name, which differs from an empty one: on failure the
        // entry is then removed instead of being set to an empty string.
        std::optional<QString> previousName;
        if (state.speakerNames.contains(renamed->speakerID)) previousName = state.speakerNames.value(renamed->speakerID);
        // A blank name, or one equal to the speaker's ID, withdraws the typed name. Renaming S1 to
        // "" removes the entry, and the request then sends the name the detail has for S1.
        if (name.isEmpty() || name == renamed->speakerID)
            state.speakerNames.remove(renamed->speakerID);
        else
            state.speakerNames.insert(renamed->speakerID, name);
        // Marks this speaker's save as running. The effect's ID also holds the speaker, so renames
        // of different speakers are tracked separately.
        state.savingSpeakerRenameIDs.insert(renamed->speakerID);
        state.speakerRenameError.reset();
        const MeetingID meetingID = state.detail->id;
        // The request carries every known speaker and not just the renamed one. The first field,
        // the graph, is left empty because a rename does not concern it.
        const MeetingUpdateRequest request{std::nullopt, speakerUpdatePayload(*state.detail, state.speakerNames)};
        const QString speakerID = renamed->speakerID;
        return reviewCall(
                   diagnostics, clock, QStringLiteral("meeting.speaker_rename"), QStringLiteral("Meeting speaker rename save"),
                   {{QStringLiteral("meeting_id"), meetingID.rawValue},
                    {QStringLiteral("speaker_id"), speakerID},
                    {QStringLiteral("speaker_count"), QString::number(request.speakers->size())}},
                   [backend = backend, meetingID, request] { return backend.updateMeeting(meetingID, request); },
                   successOf([speakerID](MeetingDetail detail) -> Action { return SpeakerRenameSaved{speakerID, std::move(detail)}; },
                             [](const MeetingDetail& detail) {
                                 // Counts the speakers in the server's answer, which may differ
                                 // from the number sent.
                                 return Metadata{{QStringLiteral("speaker_count"), QString::number(detail.speakers.size())}};
                             }),
                   [speakerID, previousName](MeetingListLoadError error) -> Action {
                       return SpeakerRenameFailed{speakerID, previousName, std::move(error)};
                   })
            .cancellable(SpeakerRename{speakerID});
    }
    if (const auto* saved = std::get_if<SpeakerRenameSaved>(&action)) {
        state.savingSpeakerRenameIDs.remove(saved->speakerID);
        state.speakerRenameError.reset();
        // Asked before upsertSyncedMeeting changes state, so the answer describes the moment the
        // reply arrived.
        const bool isOpen = isOpenMeeting(saved->detail, saved->detail.id, state);
        upsertSyncedMeeting(saved->detail, saved->detail.id, state);
        // The names in state belong to the open meeting, so the reply for another one must not
        // overwrite them.
        if (isOpen) hydrateSpeakerNames(saved->detail, state);
        return Effect::none();
    }
    if (const auto* failed = std::get_if<SpeakerRenameFailed>(&action)) {
        // Renames run against the open meeting and the map is the open meeting's; one of a
        // meeting closed since has nothing left to restore.
        const bool wasSaving = state.savingSpeakerRenameIDs.remove(failed->speakerID);
        // Undoes the early change: if S1 went from "Ann" to "Anna", "Ann" returns; if it had no
        // typed name, the entry goes.
        if (wasSaving) {
            if (failed->previousName)
                state.speakerNames.insert(failed->speakerID, *failed->previousName);
            else
                state.speakerNames.remove(failed->speakerID);
        }
        state.speakerRenameError = failed->error;
        return Effect::none();
    }
    if (std::holds_alternative<PrepareSummaryTapped>(action)) {
        if (state.isPreparingSummary)
            return detailSkipped(QStringLiteral("meeting.prepare_summary.skipped"),
                                 QStringLiteral("Meeting summary preparation skipped."), QStringLiteral("already_preparing"));
        if (!state.detail)
            return detailSkipped(QStringLiteral("meeting.prepare_summary.skipped"),
                                 QStringLiteral("Meeting summary preparation skipped."), QStringLiteral("missing_detail"));
        const MeetingDetail& detail = *state.detail;
        // The user's choice comes before the graph of the import job. Neither has to exist: a
        // summary can be prepared without a graph, in contrast to saving to memory.
        const std::optional<QString> graphID =
            state.selectedGraphID ? state.selectedGraphID : (detail.importJob ? detail.importJob->graphID : std::nullopt);
        state.isPreparingSummary = true;
        state.prepareSummaryError.reset();
        state.saveToMemoryError.reset();
        const MeetingID meetingID = detail.id;
        // Two IDs are needed: the update addresses the meeting, the preparation its import.
        const MeetingImportID importID = reviewFlowImportID(detail);
        const MeetingUpdateRequest request{graphID, speakerUpdatePayload(detail, state.speakerNames)};
        return reviewCall(
                   diagnostics, clock, QStringLiteral("meeting.prepare_summary"), QStringLiteral("Meeting summary preparation"),
                   {{QStringLiteral("meeting_id"), meetingID.rawValue},
                    {QStringLiteral("import_id"), importID.rawValue},
                    {QStringLiteral("speaker_count"), QString::number(request.speakers->size())},
                    {QStringLiteral("has_graph_id"), boolText(graphID.has_value())}},
                   [backend = backend, meetingID, importID, request]() -> QCoro::Task<MeetingDetail> {
                       // The names and graph first, so the summary uses them.
                       auto updating = backend.updateMeeting(meetingID, request);
                       (void)co_await std::move(updating);
                       // Not reached if the update throws. The exception passes to reviewCall, so
                       // both steps report as one operation with one duration and one failure
                       // action.
                       auto preparing = backend.prepareMeetingSummary(importID);
                       co_return co_await std::move(preparing);
                   },
                   successOf([](MeetingDetail detail) -> Action { return PrepareSummarySucceeded{std::move(detail)}; }, &withStatus),
                   [](MeetingListLoadError error) -> Action { return PrepareSummaryFailed{std::move(error)}; })
            .cancellable(PrepareSummary{});
    }
    if (const auto* succeeded = std::get_if<PrepareSummarySucceeded>(&action)) {
        state.isPreparingSummary = false;
        state.prepareSummaryError.reset();
        // Decides whether the names and the tab may change; the list entry is updated either way,
        // so a summary finished after the user has left is not lost.
        const bool isOpen = isOpenMeeting(succeeded->detail, succeeded->detail.id, state);
        upsertSyncedMeeting(succeeded->detail, succeeded->detail.id, state);
        if (isOpen) {
            hydrateSpeakerNames(succeeded->detail, state);
            state.detailTab = MeetingDetailTab::summary;
        }
        return Effect::none();
    }
    if (const auto* failed = std::get_if<PrepareSummaryFailed>(&action)) {
        // Lowering the flag allows another try. The names and the graph choice stay as the user
        // left them.
        state.isPreparingSummary = false;
        state.prepareSummaryError = failed->error;
        return Effect::none();
    }
    if (std::holds_alternative<SaveToMemoryTapped>(action)) {
        if (state.isSavingToMemory)
            return detailSkipped(QStringLiteral("meeting.save_to_memory.skipped"),
                                 QStringLiteral("Meeting save to memory skipped."), QStringLiteral("already_saving"));
        if (!state.detail)
            return detailSkipped(QStringLiteral("meeting.save_to_memory.skipped"),
                                 QStringLiteral("Meeting save to memory skipped."), QStringLiteral("missing_detail"));
        const MeetingDetail& detail = *state.detail;
        const std::optional<QString> graphID =
            state.selectedGraphID ? state.selectedGraphID : (detail.importJob ? detail.importJob->graphID : std::nullopt);
        // A graph is required here. A missing or blank one becomes an error in state without a
        // server call, and isSavingToMemory is not yet raised, so the user can choose a graph and
        // tap again.
        if (!graphID || graphID->trimmed().isEmpty()) {
            state.saveToMemoryError = MeetingListLoadError::unexpected(missingGraphMessage);
            return Effect::none();
        }
        state.isSavingToMemory = true;
        state.saveToMemoryError.reset();
        state.prepareSummaryError.reset();
        const MeetingImportID importID = reviewFlowImportID(detail);
        // Sent without outer spaces: " g1 " goes out as "g1".
        const MeetingSaveToMemoryRequest request{graphID->trimmed()};
        return reviewCall(
                   diagnostics, clock, QStringLiteral("meeting.save_to_memory"), QStringLiteral("Meeting save to memory"),
                   {{QStringLiteral("import_id"), importID.rawValue}, {QStringLiteral("has_graph_id"), boolText(true)}},
                   [backend = backend, importID, request] { return backend.saveMeetingToMemory(importID, request); },
                   successOf([](MeetingDetail detail) -> Action { return SaveToMemorySucceeded{std::move(detail)}; }, &withStatus),
                   [](MeetingListLoadError error) -> Action { return SaveToMemoryFailed{std::move(error)}; })
            .cancellable(SaveToMemory{});
    }
    if (const auto* succeeded = std::get_if<SaveToMemorySucceeded>(&action)) {
        state.isSavingToMemory = false;
        state.saveToMemoryError.reset();
        const bool isOpen = isOpenMeeting(succeeded->detail, succeeded->detail.id, state);
        upsertSyncedMeeting(succeeded->detail, succeeded->detail.id, state);
        if (isOpen) hydrateSpeakerNames(succeeded->detail, state);
        // The note is written even if the user has moved to another meeting, because it belongs to
        // the saved meeting and not to the open one.
        return writeVaultNote(succeeded->detail);
    }
    if (const auto* failed = std::get_if<SaveToMemoryFailed>(&action)) {
        state.isSavingToMemory = false;
        state.saveToMemoryError = failed->error;
        return Effect::none();
    }
    if (std::holds_alternative<FinalizeMeetingTapped>(action)) {
        if (state.isFinalizingMeeting)
            return detailSkipped(QStringLiteral("meeting.finalize.skipped"), QStringLiteral("Meeting finalize skipped."),
                                 QStringLiteral("already_finalizing"));
        if (!state.detail)
            return detailSkipped(QStringLiteral("meeting.finalize.skipped"), QStringLiteral("Meeting finalize skipped."),
                                 QStringLiteral("missing_detail"));
        const MeetingDetail& detail = *state.detail;
        MeetingFinalizeRequest request;
        request.title = finalizedMeetingTitle(state.detailTitleInput, detail);
        // Automatic in three cases: the user chose it, nothing was chosen, or the chosen ID is
        // blank. An ID of two spaces thus counts as no choice and is not sent.
        const bool automatic = state.isAutoGraphSelected || !state.selectedGraphID || state.selectedGraphID->trimmed().isEmpty();
        if (automatic) {
            // In this mode graphID stays unset and the mode is expressed by the text and both
            // flags. The other branch sends the trimmed ID and leaves the flags at their defaults.
            request.graphSelectionMode = QStringLiteral("auto");
            request.autoGraph = true;
            request.autoSelectGraph = true;
        } else {
            request.graphID = state.selectedGraphID->trimmed();
            request.graphSelectionMode = QStringLiteral("selected");
        }
        // Names go out with this request, so no separate update comes first as it does for the
        // summary.
        request.speakers = speakerUpdatePayload(detail, state.speakerNames);
        state.isFinalizingMeeting = true;
        state.finalizeMeetingError.reset();
        state.prepareSummaryError.reset();
        state.saveToMemoryError.reset();
        const MeetingImportID importID = reviewFlowImportID(detail);
        return reviewCall(
                   diagnostics, clock, QStringLiteral("meeting.finalize"), QStringLiteral("Meeting finalize"),
                   {{QStringLiteral("import_id"), importID.rawValue},
                    {QStringLiteral("graph_selection_mode"), request.graphSelectionMode.value_or(QStringLiteral("none"))},
                    {QStringLiteral("has_graph_id"), boolText(request.graphID.has_value())},
                    {QStringLiteral("speaker_count"), QString::number(request.speakers ? request.speakers->size() : 0)}},
                   [backend = backend, importID, request] { return backend.finalizeMeeting(importID, request); },
                   successOf([](MeetingDetail detail) -> Action { return FinalizeMeetingSucceeded{std::move(detail)}; }, &withStatus),
                   [](MeetingListLoadError error) -> Action { return FinalizeMeetingFailed{std::move(error)}; })
            .cancellable(FinalizeMeeting{});
    }
    if (const auto* succeeded = std::get_if<FinalizeMeetingSucceeded>(&action)) {
        state.isFinalizingMeeting = false;
        state.finalizeMeetingError.reset();
        const bool isOpen = isOpenMeeting(succeeded->detail, succeeded->detail.id, state);
        // The server now holds the title and the graph, so the user's edits no longer need
        // protection. The flags must fall before hydrateDetailTitle below, which would otherwise
        // keep the typed text: after typing " Plan" and getting "Plan" back, the field shows
        // "Plan".
        if (isOpen) {
            state.isDetailTitleDirty = false;
            state.isGraphSelectionDirty = false;
        }
        upsertSyncedMeeting(succeeded->detail, succeeded->detail.id, state);
        if (isOpen) {
            hydrateDetailTitle(succeeded->detail, state);
            hydrateSpeakerNames(succeeded->detail, state);
            // The finished meeting opens on its summary, provided it is still the open one.
            state.detailTab = MeetingDetailTab::summary;
        }
        // Written for a closed meeting too. A failure to write comes back as its own action and
        // does not undo the finalizing.
        return writeVaultNote(succeeded->detail);
    }
    if (const auto* failed = std::get_if<FinalizeMeetingFailed>(&action)) {
        // Both dirty flags stay up, so a reload before the next attempt does not replace the typed
        // title.
        state.isFinalizingMeeting = false;
        state.finalizeMeetingError = failed->error;
        return Effect::none();
    }
    return std::nullopt;
}

} // namespace sorvel::meetings
