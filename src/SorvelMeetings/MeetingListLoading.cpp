// The meetings list's loading: the list, the memory graphs, and following a meeting that a local
// recording has just created until the server has finished with it.

#include "MeetingDetailPresentation.h"
#include "MeetingListFeature.h"
#include "MeetingStatusPresentation.h"
#include "MeetingVaultNote.h"

namespace sorvel::meetings {

using namespace MeetingListActions;
using Effect = MeetingListFeature::Effect;
using Send = store::Send<MeetingListFeature::Action>;
using Metadata = diagnostics::DiagnosticsMetadata;

// The effects below copy the clients and the clock they need instead of capturing this, because
// they go on running after reduce has returned.
MeetingListFeature::MeetingListFeature(MeetingBackendClient backend, MeetingSyncClient sync,
                                       MeetingLocalRecordingFileClient localRecordingFiles, MeetingVaultClient vault,
                                       MeetingTextExportClient textExport, diagnostics::DiagnosticsClient diagnostics,
                                       store::Clock clock)
    : backend(std::move(backend)),
      sync(std::move(sync)),
      localRecordingFiles(std::move(localRecordingFiles)),
      vault(std::move(vault)),
      textExport(std::move(textExport)),
      diagnostics(std::move(diagnostics)),
      clock(std::move(clock)) {}

// Offers the action to each partial reducer in turn, and the first one that returns an effect ends
// the search. An empty optional means "not mine", while Effect::none() means "handled, nothing to
// run", so a partial reducer that mixes them up would either hide an action from the later ones or
// let it be handled twice.
MeetingListFeature::Effect MeetingListFeature::reduce(State& state, const Action& action) const {
    if (auto effect = reduceLoading(state, action)) return *effect;
    if (auto effect = reduceDetail(state, action)) return *effect;
    if (auto effect = reduceDeleteAndExport(state, action)) return *effect;
    if (auto effect = reduceSync(state, action)) return *effect;
    return {};
}

// Logs why an action led to no work. The cause goes into the metadata, so the message can stay the
// same for each reason.
void MeetingListFeature::skipped(const QString& category, const QString& message, const QString& reason) const {
    diagnostics.info(category, message, {{QStringLiteral("reason"), reason}});
}

// Held at zero in case the clock has moved back: a start of 5000 and a present time of 4800 give
// "0", not "-200". It is static, as the effects call it without an instance.
QString MeetingListFeature::elapsedMilliseconds(const store::Clock& clock, std::chrono::milliseconds start) {
    return QString::number(std::max<qint64>(0, (clock.now() - start).count()));
}

// Works on its own copy of the metadata, so a caller can pass a shared base and use it again
// afterwards.
Metadata MeetingListFeature::withError(Metadata metadata, std::exception_ptr error) {
    metadata.insert(QStringLiteral("error_kind"), meetingListErrorKind(error));
    metadata.insert(QStringLiteral("error_code"), meetingListErrorCode(error));
    return metadata;
}

// Looks at the meeting's status together with its import job's status and stage, and one value
// that is still processing outweighs the rest. With a finished meeting status and a job stage
// still processing the result is false, so following goes on.
bool MeetingListFeature::isTerminalMeetingDetail(const MeetingDetail& detail) {
    std::vector<std::optional<QString>> statuses{detail.status};
    if (detail.importJob) {
        statuses.push_back(detail.importJob->status);
        statuses.push_back(detail.importJob->stage);
    }
    bool any = false;
    for (const auto& status : statuses) {
        // Blank values say nothing either way. When all of them are blank, any stays false and the
        // detail counts as unfinished.
        if (!status || status->trimmed().isEmpty()) continue;
        any = true;
        if (MeetingStatusPresentation::isProcessingStatus(status->trimmed())) return false;
    }
    return any;
}

// Compares by meeting id and by import id, because a recording may be known by its import id alone
// until the server reports a meeting id. The two id types differ, so crossing from one to the
// other goes through rawValue.
bool MeetingListFeature::matches(const MeetingDetail& detail, const MeetingID& meetingID, const MeetingImportID& importID) {
    return detail.id == meetingID || detail.id.rawValue == importID.rawValue ||
           (detail.importID && *detail.importID == importID) ||
           (detail.importJob && detail.importJob->meetingID && *detail.importJob->meetingID == meetingID) ||
           (detail.importJob && detail.importJob->id == importID.rawValue);
}

// True when a detail that was loaded for another reason already shows the followed recording as
// finished, so asking again would bring nothing new. With no recording being followed it is false.
bool MeetingListFeature::shouldCancelLocalRecordingRefresh(const MeetingDetail& detail, const MeetingID& requestedID,
                                                           const State& state) {
    if (!state.localRecordingRefresh) return false;
    const auto& refresh = *state.localRecordingRefresh;
    // The detail may have been requested under either id. The ids inside the answer are tried
    // last, for a request made under some other id.
    if (requestedID == refresh.meetingID || requestedID.rawValue == refresh.importID.rawValue ||
        matches(detail, refresh.meetingID, refresh.importID))
        return isTerminalMeetingDetail(detail);
    return false;
}

// Loads the list for two callers. Without a generation the result returns as MeetingsLoaded or
// MeetingsFailed; with one, say 3, it returns as SyncMeetingsLoaded or SyncMeetingsFailed carrying
// that 3, so the handler can tell which sync run it belongs to.
Effect MeetingListFeature::loadMeetings(std::optional<std::uint64_t> syncGeneration) const {
    auto effect = Effect::run([backend = backend, diagnostics = diagnostics, clock = clock, syncGeneration](Send send, std::stop_token stop) -> QCoro::Task<> {
        const auto start = clock.now();
        diagnostics.info(QStringLiteral("meetings.list.started"), QStringLiteral("Meetings list load started."));
        try {
            auto listing = backend.listMeetings();
            MeetingListResponse response = co_await std::move(listing);
            // A cancelled load must not overwrite newer state, so its answer is dropped before
            // anything is logged or sent.
            if (stop.stop_requested()) co_return;
            diagnostics.info(QStringLiteral("meetings.list.succeeded"), QStringLiteral("Meetings list load succeeded."),
                             {{QStringLiteral("duration_ms"), elapsedMilliseconds(clock, start)},
                              {QStringLiteral("item_count"), QString::number(response.items.size())},
                              {QStringLiteral("status"), QStringLiteral("succeeded")}});
            if (syncGeneration)
                send(SyncMeetingsLoaded{*syncGeneration, std::move(response.items)});
            else
                send(MeetingsLoaded{std::move(response.items)});
        } catch (...) {
            // Cancelling can itself surface as an exception. After a stop request it is neither
            // logged as a failure nor shown as one.
            if (stop.stop_requested()) co_return;
            const auto error = std::current_exception();
            diagnostics.error(QStringLiteral("meetings.list.failed"), QStringLiteral("Meetings list load failed."),
                              withError({{QStringLiteral("duration_ms"),
                                          elapsedMilliseconds(clock, start)}},
                                        error));
            if (syncGeneration)
                send(SyncMeetingsFailed{*syncGeneration, MeetingListLoadError::map(error)});
            else
                send(MeetingsFailed{MeetingListLoadError::map(error)});
        }
    });
    effect = effect.cancellable(LoadMeetings{});
    // A load made for a sync also carries the session's id, so cancelling the session reaches it
    // as well as cancelling list loads does.
    if (syncGeneration) effect = effect.cancellable(SyncSession{}, false);
    return effect;
}

// Takes a fresh list as the whole truth: the rows are replaced, not merged, and the flags and
// error of earlier loads are cleared. It also ends the following of a local recording once the new
// rows show that the recording is finished.
Effect MeetingListFeature::applyLoadedMeetings(std::vector<MeetingListItem> meetings, State& state) const {
    state.meetings = std::move(meetings);
    state.isLoading = false;
    state.hasLoaded = true;
    state.loadError.reset();
    // The flag is cleared together with the cancel of ProcessingPolling below; changing one
    // without the other would leave the state claiming polling that no longer runs.
    state.isPollingProcessingMeetings = false;
    state.rowTextExportAvailability.clear();
    std::vector<Effect> effects{Effect::cancel(ProcessingPolling{})};
    if (state.localRecordingRefresh) {
        const auto& refresh = *state.localRecordingRefresh;
        // The row may be listed under the meeting id, under the import id used as its own id, or
        // with the import id in its separate field.
        const auto row = std::find_if(state.meetings.begin(), state.meetings.end(), [&](const MeetingListItem& item) {
            return item.id == refresh.meetingID || item.id.rawValue == refresh.importID.rawValue ||
                   (item.importID && *item.importID == refresh.importID);
        });
        // A row with no status, or a blank one, proves nothing, so following goes on until a real
        // status that is not processing appears.
        if (row != state.meetings.end() && row->status && !row->status->trimmed().isEmpty() &&
            !MeetingStatusPresentation::isProcessingStatus(row->status)) {
            // The name refresh refers into this optional, so it must not be read after the reset.
            state.localRecordingRefresh.reset();
            effects.push_back(Effect::cancel(LocalRecordingRefresh{}));
        }
    }
    return Effect::merge(std::move(effects));
}

// Loads the graphs in the same way as the list: one start entry in the log, then exactly one of
// GraphsLoaded and GraphsFailed, or neither if the load was cancelled meanwhile.
Effect MeetingListFeature::loadGraphs() const {
    return Effect::run([backend = backend, diagnostics = diagnostics, clock = clock](Send send,
                                                                                     std::stop_token stop) -> QCoro::Task<> {
               const auto start = clock.now();
               const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
               diagnostics.info(QStringLiteral("meeting.graphs.started"), QStringLiteral("Meeting graph list load started."));
               try {
                   auto listing = backend.listGraphs();
                   MeetingGraphListResponse response = co_await std::move(listing);
                   if (stop.stop_requested()) co_return;
                   diagnostics.info(QStringLiteral("meeting.graphs.succeeded"),
                                    QStringLiteral("Meeting graph list load succeeded."),
                                    {{QStringLiteral("duration_ms"), elapsed()},
                                     {QStringLiteral("item_count"), QString::number(response.items.size())}});
                   send(GraphsLoaded{std::move(response.items)});
               } catch (...) {
                   if (stop.stop_requested()) co_return;
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("meeting.graphs.failed"), QStringLiteral("Meeting graph list load failed."),
                                     withError({{QStringLiteral("duration_ms"), elapsed()}}, error));
                   send(GraphsFailed{MeetingListLoadError::map(error)});
               }
           })
        .cancellable(LoadGraphs{});
}

// Makes one delayed request for the followed meeting. It never repeats by itself: the reducer
// reads the result and starts the next attempt, which keeps the decision to stop in one place.
Effect MeetingListFeature::localRecordingRefreshEffect(MeetingID id, qint64 attempt, std::chrono::milliseconds delay) const {
    return Effect::run([backend = backend, diagnostics = diagnostics, clock = clock, id, attempt,
                        delay](Send send, std::stop_token stop) -> QCoro::Task<> {
               auto waiting = clock.sleep(delay, stop);
               // A false result means the wait was cut short, so the effect ends with no request
               // and no action.
               if (!co_await std::move(waiting)) co_return;
               const auto start = clock.now();
               const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
               const Metadata base{{QStringLiteral("meeting_id"), id.rawValue},
                                   {QStringLiteral("attempt"), QString::number(attempt)}};
               diagnostics.info(QStringLiteral("meetings.local_recording_refresh.started"),
                                QStringLiteral("Local recording meeting detail refresh started."), base);
               try {
                   auto fetching = backend.meetingDetail(id);
                   MeetingDetail detail = co_await std::move(fetching);
                   Metadata metadata = base;
                   metadata.insert(QStringLiteral("duration_ms"), elapsed());
                   diagnostics.info(QStringLiteral("meetings.local_recording_refresh.succeeded"),
                                    QStringLiteral("Local recording meeting detail refresh succeeded."), metadata);
                   // The requested id and the attempt number travel with the result, because by
                   // now the state may be following something else.
                   send(LocalRecordingDetailLoaded{id, attempt, std::move(detail)});
               } catch (...) {
                   const auto error = std::current_exception();
                   Metadata metadata = base;
                   metadata.insert(QStringLiteral("duration_ms"), elapsed());
                   diagnostics.error(QStringLiteral("meetings.local_recording_refresh.failed"),
                                     QStringLiteral("Local recording meeting detail refresh failed."),
                                     withError(metadata, error));
                   send(LocalRecordingDetailFailed{id, attempt, MeetingListLoadError::map(error)});
               }
           })
        .cancellable(LocalRecordingRefresh{});
}

// Handles the list, graph and local recording actions. State is changed here at once, while the
// effects report back later through further actions.
std::optional<Effect> MeetingListFeature::reduceLoading(State& state, const Action& action) const {
    const auto startLoad = [&] {
        // Set before the effect starts, so a second appearance or refresh during the load is
        // skipped.
        state.isLoading = true;
        state.loadError.reset();
        return loadMeetings(std::nullopt);
    };
    if (std::holds_alternative<ViewAppeared>(action)) {
        // Appearing loads the list once. A failed load also sets hasLoaded, so after an error
        // showing the view again does nothing and a refresh is needed to retry.
        if (state.hasLoaded || state.isLoading) {
            skipped(QStringLiteral("meetings.list.skipped"), QStringLiteral("Meetings list load skipped."),
                    state.isLoading ? QStringLiteral("already_loading") : QStringLiteral("already_loaded"));
            return Effect::none();
        }
        return startLoad();
    }
    if (std::holds_alternative<RefreshTapped>(action)) {
        if (state.isLoading) {
            skipped(QStringLiteral("meetings.list.skipped"), QStringLiteral("Meetings list load skipped."),
                    QStringLiteral("already_loading"));
            return Effect::none();
        }
        return startLoad();
    }
    if (const auto* loaded = std::get_if<MeetingsLoaded>(&action)) return applyLoadedMeetings(loaded->meetings, state);
    if (const auto* failed = std::get_if<MeetingsFailed>(&action)) {
        state.isLoading = false;
        state.hasLoaded = true;
        // The rows from an earlier load stay in place, so a failed refresh puts an error beside
        // the old list instead of emptying it.
        state.loadError = failed->error;
        return Effect::none();
    }
    if (std::holds_alternative<ProcessingPollTick>(action)) {
        state.isPollingProcessingMeetings = false;
        return Effect::cancel(ProcessingPolling{});
    }
    if (std::holds_alternative<RecordSetupAppeared>(action)) {
        // There is no loaded flag for graphs: an empty list stands for "not loaded". After a
        // failure or an empty answer the next appearance therefore asks again.
        if (!state.graphs.empty() || state.areGraphsLoading) {
            skipped(QStringLiteral("meeting.graphs.skipped"), QStringLiteral("Meeting graph list load skipped."),
                    state.areGraphsLoading ? QStringLiteral("already_loading") : QStringLiteral("already_loaded"));
            return Effect::none();
        }
        state.areGraphsLoading = true;
        state.graphLoadError.reset();
        return loadGraphs();
    }
    if (const auto* loaded = std::get_if<GraphsLoaded>(&action)) {
        state.graphs = loaded->graphs;
        state.areGraphsLoading = false;
        state.graphLoadError.reset();
        return Effect::none();
    }
    if (const auto* failed = std::get_if<GraphsFailed>(&action)) {
        state.areGraphsLoading = false;
        state.graphLoadError = failed->error;
        return Effect::none();
    }
    // Opens the new recording at once with a provisional row, before the server has described it,
    // and starts following it.
    if (const auto* completed = std::get_if<LocalRecordingImportCompleted>(&action)) {
        // Without a meeting id the import id takes its place: import "imp-7" is selected and
        // requested as meeting "imp-7" until an answer names the real one.
        const MeetingID id = completed->meetingID.value_or(MeetingID(completed->importID.rawValue));
        state.selectedMeetingID = id;
        // The values are given by position, so they must keep the field order of MeetingListItem:
        // id, import id, title, status, started and created times.
        state.selectedMeeting = MeetingListItem{id, completed->importID, MeetingDetail::untitled,
                                                QStringLiteral("needs_review"), std::nullopt, std::nullopt};
        state.detail.reset();
        state.isDetailLoading = true;
        state.detailError.reset();
        resetReview(state);
        state.isAutoGraphSelected = true;
        diagnostics.info(QStringLiteral("meetings.local_recording_refresh.requested"),
                         QStringLiteral("Local recording meeting refresh requested."),
                         {{QStringLiteral("meeting_id"), id.rawValue}, {QStringLiteral("import_id"), completed->importID.rawValue}});
        // The stored number counts finished attempts, and the effect gets the number of the one it
        // makes. So 0 is stored while attempt 1 waits, and after attempt 3 answers 3 is stored
        // while attempt 4 waits.
        state.localRecordingRefresh = LocalRecordingMeetingRefresh{id, completed->importID, 0};
        return localRecordingRefreshEffect(id, 1, firstRefreshDelay);
    }
    if (const auto* loaded = std::get_if<LocalRecordingDetailLoaded>(&action)) {
        const auto& refresh = state.localRecordingRefresh;
        // An answer is used only while a recording is followed and either the request was for its
        // current id or the detail names it by one of its ids. A late answer for an earlier
        // recording would otherwise be taken as progress on this one.
        if (!refresh || (loaded->id != refresh->meetingID && !matches(loaded->detail, refresh->meetingID, refresh->importID))) {
            diagnostics.info(QStringLiteral("meetings.local_recording_refresh.ignored"),
                             QStringLiteral("Local recording meeting refresh result ignored."),
                             {{QStringLiteral("meeting_id"), loaded->id.rawValue}, {QStringLiteral("reason"), QStringLiteral("stale_target")}});
            return Effect::none();
        }
        // Copied now, because refresh refers into the state, which the next call may change.
        const MeetingImportID importID = refresh->importID;
        // Comes before the checks for the end, so the last answer also reaches the state, whether
        // it is final or the attempts have run out.
        upsertSyncedMeeting(loaded->detail, loaded->id, state);
        // Following moves to the meeting id as soon as the import job reports one, so the next
        // request asks for the meeting and no longer for the import.
        const MeetingID next = loaded->detail.importJob && loaded->detail.importJob->meetingID
                                   ? *loaded->detail.importJob->meetingID
                                   : loaded->detail.id;
        const Metadata metadata{{QStringLiteral("meeting_id"), loaded->id.rawValue},
                                {QStringLiteral("attempt"), QString::number(loaded->attempt)}};
        if (isTerminalMeetingDetail(loaded->detail)) {
            diagnostics.info(QStringLiteral("meetings.local_recording_refresh.completed"),
                             QStringLiteral("Local recording meeting refresh reached terminal status."), metadata);
            state.localRecordingRefresh.reset();
            // A note is written only for a finished detail that has content. The cancel names just
            // the refresh, so it does not touch the write merged with it.
            if (MeetingVaultNote::hasContent(loaded->detail))
                return Effect::merge({Effect::cancel(LocalRecordingRefresh{}), writeVaultNote(loaded->detail)});
            return Effect::cancel(LocalRecordingRefresh{});
        }
        // Bounds the following of a meeting that stays in processing. The attempt numbered
        // lastRefreshAttempt is still made and used, but no further one starts.
        if (loaded->attempt >= lastRefreshAttempt) {
            diagnostics.warning(QStringLiteral("meetings.local_recording_refresh.exhausted"),
                                QStringLiteral("Local recording meeting refresh reached max attempts."), metadata);
            state.localRecordingRefresh.reset();
            return Effect::cancel(LocalRecordingRefresh{});
        }
        // Only the meeting id may move on; the import id stays, so later answers can still be
        // matched by it.
        state.localRecordingRefresh = LocalRecordingMeetingRefresh{next, importID, loaded->attempt};
        return localRecordingRefreshEffect(next, loaded->attempt + 1, laterRefreshDelay);
    }
    if (const auto* failed = std::get_if<LocalRecordingDetailFailed>(&action)) {
        const auto& refresh = state.localRecordingRefresh;
        // A failure brings no detail to match, so the requested id alone decides whether it
        // concerns the followed recording.
        if (!refresh || (failed->id != refresh->meetingID && failed->id.rawValue != refresh->importID.rawValue))
            return Effect::none();
        // Not-found ends the following at once, as does a failure of the last attempt. Another
        // error is retried under the same id: if attempt 2 fails with HTTP 500 and is below the
        // limit, attempt 3 follows after laterRefreshDelay.
        if (!failed->error.isNotFound() && failed->attempt < lastRefreshAttempt) {
            state.localRecordingRefresh = LocalRecordingMeetingRefresh{refresh->meetingID, refresh->importID, failed->attempt};
            return localRecordingRefreshEffect(failed->id, failed->attempt + 1, laterRefreshDelay);
        }
        // withError takes an exception pointer, so the stored error is wrapped in
        // MeetingListLoadFailure to be described like a caught one.
        diagnostics.warning(QStringLiteral("meetings.local_recording_refresh.cancelled"),
                            QStringLiteral("Local recording meeting refresh cancelled after failure."),
                            withError({{QStringLiteral("meeting_id"), failed->id.rawValue},
                                       {QStringLiteral("attempt"), QString::number(failed->attempt)}},
                                      std::make_exception_ptr(MeetingListLoadFailure(failed->error))));
        state.localRecordingRefresh.reset();
        return Effect::cancel(LocalRecordingRefresh{});
    }
    // Leaves the action to the next partial reducer; Effect::none() here would stop the search.
    return std::nullopt;
}

} // namespace sorvel::meetings
