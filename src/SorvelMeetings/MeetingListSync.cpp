// The live sync of the meetings list with the server: the user and its cursor, backfill pages,
// the change stream, reconnects, recovery loads and the end of a session.

#include "MeetingDetailPresentation.h"
#include "MeetingListFeature.h"

#include <QUrl>

namespace sorvel::meetings {

using namespace MeetingListActions;
using Effect = MeetingListFeature::Effect;
using Send = store::Send<MeetingListFeature::Action>;
using Metadata = diagnostics::DiagnosticsMetadata;

namespace {

// Becomes the decoding error raised when the user response has no usable id, since a stored cursor
// is looked up by user.
const QString missingUserText =
    QStringLiteral("/api/auth/me did not include a user id for meeting sync cursor storage.");
// The error text given to a stream that ended without throwing, so that a normal end takes the
// same reconnect path as a failure.
const QString streamEndText = QStringLiteral("Meeting sync stream finished.");

// An id that is to reach a request path: refused when empty, "." or "..", or carrying a control
// character (the endpoints escape the rest).
bool isUsableEntityID(const QString& id) {
    // "." and ".." are path steps in a URL, so as ids they would point the request at another
    // resource.
    if (id.isEmpty() || id == u"." || id == u"..") return false;
    return std::none_of(id.begin(), id.end(), [](QChar c) { return c.category() == QChar::Other_Control || c.isNull(); });
}



} // namespace

// Moves the cursor in the state and, when possible, in lasting storage. An empty cursor is
// ignored, so the last known position survives a page or change that brings none. Storage is keyed
// by backend namespace and user id. Until the user is known, or when no storeCursor function is
// set, the cursor lives in the state only.
void MeetingListFeature::storeSyncCursor(const QString& cursor, State& state) const {
    if (cursor.isEmpty()) return;
    state.syncCursor = cursor;
    if (state.syncUserID && sync.storeCursor) sync.storeCursor(sync.backendNamespace, *state.syncUserID, cursor);
}

// Applies removals at once and turns creations and updates into detail fetches, because a change
// names a meeting but does not carry its contents. For example, "updated m1, updated m1, deleted
// m2" removes m2 and fetches m1 once. If m3 is created and then deleted in one batch, its fetch
// still goes out, and a not-found answer is then handled as a removal.
Effect MeetingListFeature::applySyncChanges(const std::vector<api::SyncChange>& changes, State& state) const {
    std::vector<MeetingID> toFetch;
    bool refreshDeleted = false;
    for (const api::SyncChange& change : changes) {
        if (!isMeetingChange(change)) continue;
        // A bad id skips this one change and not the batch, so the other changes still apply. The
        // log entry gives the reason and type but leaves the id out.
        if (!isUsableEntityID(change.entityID)) {
            diagnostics.info(QStringLiteral("meetings.sync.change.skipped"), QStringLiteral("Meeting sync change skipped."),
                             {{QStringLiteral("reason"), QStringLiteral("invalid_entity_id")},
                              {QStringLiteral("change_type"), change.type}});
            continue;
        }
        const MeetingID id(change.entityID);
        if (change.type == u"meeting.deleted") {
            // The pending refresh may know its meeting by the meeting id or by the import id, so a
            // deletion matching either one ends it. The two ids have different types, hence the
            // comparison of raw values.
            if (state.localRecordingRefresh && (state.localRecordingRefresh->meetingID == id ||
                                                state.localRecordingRefresh->importID.rawValue == id.rawValue))
                refreshDeleted = true;
            removeSyncedMeeting(id, state);
        } else if (change.type == u"meeting.created" || change.type == u"meeting.updated") {
            // Keeps the first position of each id and drops repeats, so one batch starts at most
            // one fetch per meeting.
            if (std::find(toFetch.begin(), toFetch.end(), id) == toFetch.end()) toFetch.push_back(id);
        }
    }
    std::vector<Effect> effects;
    for (const MeetingID& id : toFetch) effects.push_back(fetchSyncedMeeting(id, state.syncGeneration));
    // The state entry and the running effect are dropped together. Clearing only the state would
    // leave the refresh running for a meeting that is gone.
    if (refreshDeleted) {
        state.localRecordingRefresh.reset();
        effects.push_back(Effect::cancel(LocalRecordingRefresh{}));
    }
    return Effect::merge(std::move(effects));
}

// Loads one meeting's detail after a delay and reports the result as an action tagged with the
// session's generation. The reducer uses that tag to drop results that belong to an earlier
// session.
Effect MeetingListFeature::fetchSyncedMeeting(MeetingID id, std::uint64_t generation) const {
    return Effect::run([backend = backend, diagnostics = diagnostics, clock = clock, id,
                        generation](Send send, std::stop_token stop) -> QCoro::Task<> {
               auto waiting = clock.sleep(syncedDetailDelay, stop);
               // A sleep that returns false or a stop requested meanwhile ends the run before any
               // request is made, with no action sent.
               if (!co_await std::move(waiting) || stop.stop_requested()) co_return;
               // Taken after the sleep, so the logged duration covers the request and not the
               // delay before it.
               const auto start = clock.now();
               const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
               diagnostics.info(QStringLiteral("meetings.sync.detail.started"), QStringLiteral("Synced meeting detail load started."),
                                {{QStringLiteral("meeting_id"), id.rawValue}});
               try {
                   auto fetching = backend.meetingDetail(id);
                   MeetingDetail detail = co_await std::move(fetching);
                   // Cancellation may come while the request is in flight. Checking again after
                   // the await keeps a cancelled load from being logged as a success or delivered.
                   if (stop.stop_requested()) co_return;
                   diagnostics.info(QStringLiteral("meetings.sync.detail.succeeded"),
                                    QStringLiteral("Synced meeting detail load succeeded."),
                                    {{QStringLiteral("duration_ms"), elapsed()}, {QStringLiteral("meeting_id"), id.rawValue}});
                   send(SyncedMeetingDetailLoaded{generation, id, std::move(detail)});
               } catch (...) {
                   // An exception that surfaces after a stop is a side effect of the cancellation,
                   // so it is neither logged nor sent as a failure.
                   if (stop.stop_requested()) co_return;
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("meetings.sync.detail.failed"), QStringLiteral("Synced meeting detail load failed."),
                                     withError({{QStringLiteral("duration_ms"), elapsed()}, {QStringLiteral("meeting_id"), id.rawValue}},
                                               error));
                   send(SyncedMeetingDetailFailed{generation, id, MeetingListLoadError::map(error)});
               }
           })
        .cancellable(SyncedMeeting{id})
        .cancellable(SyncSession{}, false);
}

// Loads a single page of changes after the given cursor. It does not loop: the reducer stores the
// page's cursor and starts this again while the page says there is more, so each page is applied
// before the next one is requested. No cursor means the request is made without a starting
// position.
Effect MeetingListFeature::runSyncBackfill(std::optional<QString> cursor, std::uint64_t generation) const {
    return Effect::run([sync = sync, diagnostics = diagnostics, clock = clock, cursor,
                        generation](Send send, std::stop_token stop) -> QCoro::Task<> {
               const auto start = clock.now();
               const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
               diagnostics.info(QStringLiteral("meetings.sync.backfill.started"), QStringLiteral("Meeting sync backfill started."));
               try {
                   auto loading = sync.loadBackfill(cursor);
                   api::SyncPage page = co_await std::move(loading);
                   if (stop.stop_requested()) co_return;
                   diagnostics.info(QStringLiteral("meetings.sync.backfill.succeeded"), QStringLiteral("Meeting sync backfill succeeded."),
                                    {{QStringLiteral("duration_ms"), elapsed()},
                                     {QStringLiteral("change_count"), QString::number(page.changes.size())},
                                     {QStringLiteral("has_more"), page.hasMore ? QStringLiteral("true") : QStringLiteral("false")}});
                   send(SyncBackfillLoaded{generation, std::move(page)});
               } catch (...) {
                   // Without this check a cancelled page could reach syncFailed and count towards
                   // the recovery threshold.
                   if (stop.stop_requested()) co_return;
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("meetings.sync.backfill.failed"), QStringLiteral("Meeting sync backfill failed."),
                                     withError({{QStringLiteral("duration_ms"), elapsed()}}, error));
                   send(SyncBackfillFailed{generation, MeetingListLoadError::map(error)});
               }
           })
        .cancellable(SyncBackfill{})
        .cancellable(SyncSession{}, false);
}

// Listens for live changes from the given cursor and sends each one as its own action. The loop
// has three ways out: a stop, which sends nothing, an end of the stream, and an exception. The
// last two both send SyncStreamFailed, which leads to a reconnect.
Effect MeetingListFeature::listenSyncStream(std::optional<QString> cursor, std::uint64_t generation) const {
    return Effect::run([sync = sync, diagnostics = diagnostics, clock = clock, cursor,
                        generation](Send send, std::stop_token stop) -> QCoro::Task<> {
               const auto start = clock.now();
               const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
               diagnostics.info(QStringLiteral("meetings.sync.stream.started"), QStringLiteral("Meeting sync stream started."));
               try {
                   // Subscribing happens inside the try block, so an exception thrown here is
                   // reported in the same way as one from a later read.
                   api::SyncChangeStream stream = sync.subscribe(cursor);
                   while (true) {
                       auto reading = stream.next();
                       std::optional<api::SyncChange> change = co_await std::move(reading);
                       // A stopped stream is left as soon as it yields; its deliveries were dropped anyway.
                       if (stop.stop_requested()) co_return;
                       // An empty optional marks the end of the stream. The code after the loop
                       // logs it as a warning, not an error, but still reports it as a failure to
                       // the reducer.
                       if (!change) break;
                       send(SyncChangeReceived{generation, std::move(*change)});
                   }
                   diagnostics.warning(QStringLiteral("meetings.sync.stream.finished"),
                                       QStringLiteral("Meeting sync stream finished and will reconnect."),
                                       {{QStringLiteral("duration_ms"), elapsed()}});
                   send(SyncStreamFailed{generation, MeetingListLoadError::unexpected(streamEndText)});
               } catch (...) {
                   if (stop.stop_requested()) co_return;
                   const auto error = std::current_exception();
                   diagnostics.error(QStringLiteral("meetings.sync.stream.failed"), QStringLiteral("Meeting sync stream failed."),
                                     withError({{QStringLiteral("duration_ms"), elapsed()}}, error));
                   send(SyncStreamFailed{generation, MeetingListLoadError::map(error)});
               }
           })
        .cancellable(SyncStream{})
        .cancellable(SyncSession{}, false);
}

// Waits for the reconnect delay and then asks for a reconnect. The work restarts in the reducer
// and not here, because only the reducer can read the cursor as it stands after the wait.
Effect MeetingListFeature::scheduleSyncReconnect(std::uint64_t generation) const {
    return Effect::run([clock = clock, generation](Send send, std::stop_token stop) -> QCoro::Task<> {
               auto waiting = clock.sleep(reconnectDelay, stop);
               // An interrupted sleep means the reconnect was cancelled, so no request may follow.
               if (!co_await std::move(waiting)) co_return;
               send(SyncReconnectRequested{generation});
           })
        .cancellable(SyncReconnect{})
        .cancellable(SyncSession{}, false);
}

// Handles a failed backfill, stream or user load. A reconnect is scheduled in each case; from the
// threshold on, the whole list is loaded as well. With a threshold of 3, for example, failures 1
// and 2 only reconnect and failure 3 adds the list load. The count is not reset here, so later
// failures start another load until some sync result succeeds.
Effect MeetingListFeature::syncFailed(std::uint64_t generation, State& state) const {
    ++state.syncFailureCount;
    // A list load that is already running is not doubled. The failure still counts, so the next
    // one after that load ends can start a recovery.
    if (state.syncFailureCount < recoveryFailureThreshold || state.isLoading) return scheduleSyncReconnect(generation);
    state.isLoading = true;
    state.loadError.reset();
    // Marks the loading flag as owned by sync recovery. A new sign-in reads this mark to know that
    // it has to clear the flag itself.
    state.syncRecoveryListGeneration = generation;
    return Effect::merge({scheduleSyncReconnect(generation), loadMeetings(generation)});
}

// Reduces the sync actions and returns an effect for the ones it handles, Effect::none() included.
// The two session actions come first because they carry no generation: they are what changes it.
// The usual path is sign-in, user and stored cursor, then backfill and stream side by side, with
// failures leading back through a delayed reconnect.
std::optional<Effect> MeetingListFeature::reduceSync(State& state, const Action& action) const {
    if (std::holds_alternative<SyncAuthenticated>(action)) {
        clearTextExport(state);
        // With sync turned off, a sign-in still clears and cancels text exports, but the
        // generation and the sync state stay as they were.
        if (!sync.isEnabled) return Effect::merge({Effect::cancel(RowTextExport{}), Effect::cancel(TextExport{})});
        // The recovery load belongs to the old generation, so its answer will be dropped once the
        // number moves on. Nothing else would then end its loading state, so it is cleared here.
        // An ordinary list load has no mark and keeps its flag.
        if (state.syncRecoveryListGeneration) {
            state.isLoading = false;
            state.loadError.reset();
            state.syncRecoveryListGeneration.reset();
        }
        // Results still on their way from the previous session carry the old number and fail the
        // check in current. Cancelling alone would not cover an action that was already sent.
        ++state.syncGeneration;
        state.isSyncSessionActive = true;
        state.syncUserID.reset();
        state.syncCursor.reset();
        state.isSyncActive = false;
        state.syncFailureCount = 0;
        const std::uint64_t generation = state.syncGeneration;
        auto loadUser = Effect::run([sync = sync, diagnostics = diagnostics, clock = clock,
                                     generation](Send send, std::stop_token stop) -> QCoro::Task<> {
                            const auto start = clock.now();
                            const auto elapsed = [&] { return elapsedMilliseconds(clock, start); };
                            diagnostics.info(QStringLiteral("meetings.sync.user.started"), QStringLiteral("Meeting sync user load started."));
                            try {
                                auto loading = sync.loadCurrentUser();
                                api::AuthMeResponseDTO user = co_await std::move(loading);
                                if (stop.stop_requested()) co_return;
                                // Surrounding spaces are removed before the id becomes a storage
                                // key, so " u1 " and "u1" share one cursor. A missing or blank id
                                // throws into the catch below and is reported like a failed
                                // request.
                                const QString userID = user.id.value_or(QString()).trimmed();
                                if (userID.isEmpty()) throw api::APIError::decoding(missingUserText);
                                // Loading a stored cursor is optional. Without the function, sync
                                // starts with no cursor.
                                std::optional<QString> cursor = sync.loadCursor ? sync.loadCursor(sync.backendNamespace, userID) : std::nullopt;
                                if (stop.stop_requested()) co_return;
                                diagnostics.info(QStringLiteral("meetings.sync.user.succeeded"),
                                                 QStringLiteral("Meeting sync user load succeeded."),
                                                 {{QStringLiteral("duration_ms"), elapsed()}});
                                send(SyncUserLoaded{generation, userID, std::move(cursor)});
                            } catch (...) {
                                if (stop.stop_requested()) co_return;
                                const auto error = std::current_exception();
                                diagnostics.error(QStringLiteral("meetings.sync.user.failed"), QStringLiteral("Meeting sync user load failed."),
                                                  withError({{QStringLiteral("duration_ms"), elapsed()}}, error));
                                // A failed user load is sent as a failed backfill, so it shares
                                // the failure count, the reconnect delay and the recovery load.
                                send(SyncBackfillFailed{generation, MeetingListLoadError::map(error)});
                            }
                        })
                            .cancellable(LoadSyncUser{})
                            .cancellable(SyncSession{}, false);
        // The order matters: loadUser carries the SyncSession id itself, so the cancel has to come
        // first. Merged with it, the cancel could stop the load that it is meant to make room for.
        return Effect::concatenate(
            {Effect::merge({Effect::cancel(SyncSession{}), Effect::cancel(RowTextExport{}), Effect::cancel(TextExport{})}),
             loadUser});
    }
    if (std::holds_alternative<SessionEnded>(action)) {
        std::vector<CancelID> ids{LoadMeetings{},  LoadGraphs{},   ProcessingPolling{},     SyncSession{},
                                  LoadSyncUser{},  SyncBackfill{}, SyncStream{},            SyncReconnect{},
                                  LocalRecordingRefresh{}, Detail{}, RowTextExport{}, TextExport{},
                                  PrepareSummary{}, SaveToMemory{}, FinalizeMeeting{}};
        // The ids tied to single rows and speaker labels have to be gathered before the state is
        // reset, since the reset empties both lists. A fetch for a meeting that has no row yet is
        // still reached through SyncSession.
        for (const auto& row : state.meetings) ids.push_back(SyncedMeeting{row.id});
        for (const auto& label : state.savingSpeakerRenameIDs) ids.push_back(SpeakerRename{label});
        // The generation must survive the reset. If it is 4, the fresh state gets 5, and late
        // results tagged 4 stay unmatched. Starting the count over could let a later session reuse
        // a number that old results still carry.
        const std::uint64_t generation = state.syncGeneration + 1;
        state = State{};
        state.syncGeneration = generation;
        return Effect::cancel(std::move(ids));
    }

    // Everything below carries a generation and applies only to the current session.
    const auto current = [&](std::uint64_t generation) {
        return state.isSyncSessionActive && generation == state.syncGeneration;
    };
    if (const auto* loaded = std::get_if<SyncUserLoaded>(&action)) {
        if (!current(loaded->generation)) return Effect::none();
        state.syncUserID = loaded->userID;
        state.syncCursor = loaded->storedCursor;
        state.isSyncActive = true;
        state.syncFailureCount = 0;
        // Both start from the same stored cursor: the backfill catches up page by page while the
        // stream is already listening for new changes.
        return Effect::merge({runSyncBackfill(loaded->storedCursor, loaded->generation),
                              listenSyncStream(loaded->storedCursor, loaded->generation)});
    }
    if (const auto* loaded = std::get_if<SyncBackfillLoaded>(&action)) {
        if (!current(loaded->generation)) return Effect::none();
        // Has to be read before storeSyncCursor overwrites it; afterwards the page's cursor would
        // be compared with itself and each page with more to come would look stuck.
        const std::optional<QString> before = state.syncCursor;
        state.syncFailureCount = 0;
        storeSyncCursor(loaded->page.cursor, state);
        Effect changes = applySyncChanges(loaded->page.changes, state);
        if (!loaded->page.hasMore) return changes;
        // A page that says there is more but moves the cursor nowhere would be asked for again
        // and again: it counts as a failed backfill.
        if (loaded->page.cursor.isEmpty() || loaded->page.cursor == before.value_or(QString())) {
            diagnostics.error(QStringLiteral("meetings.sync.backfill.failed"), QStringLiteral("Meeting sync backfill failed."),
                              {{QStringLiteral("duration_ms"), QStringLiteral("0")},
                               {QStringLiteral("error_kind"), QStringLiteral("invalid_response")},
                               {QStringLiteral("error_code"), QStringLiteral("cursor_not_advanced")}});
            // The changes on the stuck page are still applied; only the request for another page
            // is replaced by the failure handling.
            return Effect::merge({changes, syncFailed(loaded->generation, state)});
        }
        return Effect::merge({changes, runSyncBackfill(state.syncCursor, loaded->generation)});
    }
    if (const auto* received = std::get_if<SyncChangeReceived>(&action)) {
        if (!current(received->generation)) return Effect::none();
        // One received change proves that the connection works, so earlier failures no longer
        // count towards a recovery load.
        state.syncFailureCount = 0;
        storeSyncCursor(received->change.cursor, state);
        return applySyncChanges({received->change}, state);
    }
    if (const auto* failed = std::get_if<SyncBackfillFailed>(&action)) {
        if (!current(failed->generation)) return Effect::none();
        return syncFailed(failed->generation, state);
    }
    if (const auto* failed = std::get_if<SyncStreamFailed>(&action)) {
        if (!current(failed->generation)) return Effect::none();
        // Only a stream failure clears this flag. A failed backfill leaves it alone, because the
        // stream may still be running.
        state.isSyncActive = false;
        return syncFailed(failed->generation, state);
    }
    if (const auto* requested = std::get_if<SyncReconnectRequested>(&action)) {
        // A reconnect may come due after the session has changed, so it is checked like any other
        // result before it starts new work.
        if (!sync.isEnabled || !current(requested->generation)) return Effect::none();
        state.isSyncActive = true;
        // Resumes from the cursor in the state, which may have moved since the session began, so
        // changes already received are not asked for from the start again.
        return Effect::merge({runSyncBackfill(state.syncCursor, requested->generation),
                              listenSyncStream(state.syncCursor, requested->generation)});
    }
    if (const auto* loaded = std::get_if<SyncedMeetingDetailLoaded>(&action)) {
        if (!current(loaded->generation)) return Effect::none();
        upsertSyncedMeeting(loaded->detail, loaded->id, state);
        // The synced detail can make the pending refresh of a local recording needless. The
        // refresh is then cleared from the state and cancelled in one step.
        if (shouldCancelLocalRecordingRefresh(loaded->detail, loaded->id, state)) {
            state.localRecordingRefresh.reset();
            return Effect::cancel(LocalRecordingRefresh{});
        }
        return Effect::none();
    }
    if (const auto* failed = std::get_if<SyncedMeetingDetailFailed>(&action)) {
        if (!current(failed->generation)) return Effect::none();
        // Not found means the meeting no longer exists on the server, so its row goes. Other
        // errors leave the list as it is, and they do not add to syncFailureCount or schedule a
        // retry here.
        if (failed->error.isNotFound()) removeSyncedMeeting(failed->id, state);
        return Effect::none();
    }
    if (const auto* loaded = std::get_if<SyncMeetingsLoaded>(&action)) {
        if (!current(loaded->generation)) return Effect::none();
        // The recovery load has finished, so its mark is removed before the rows are applied. A
        // later sign-in then leaves the loading flag alone.
        state.syncRecoveryListGeneration.reset();
        return applyLoadedMeetings(loaded->meetings, state);
    }
    if (const auto* failed = std::get_if<SyncMeetingsFailed>(&action)) {
        if (!current(failed->generation)) return Effect::none();
        state.syncRecoveryListGeneration.reset();
        state.isLoading = false;
        // A failed load also counts as loaded: the first attempt is over, and loadError tells the
        // outcome.
        state.hasLoaded = true;
        state.loadError = failed->error;
        return Effect::none();
    }
    // Tells the caller that this is not a sync action. It differs from Effect::none(), which means
    // the action was handled and needs no further work.
    return std::nullopt;
}

} // namespace sorvel::meetings
