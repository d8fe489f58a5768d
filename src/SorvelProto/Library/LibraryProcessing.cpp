/*
 * Takes a recording from its first appearance to finished or failed processing, in in-memory maps
 * keyed by item id and in the library's saved copy. The ...Change methods check their input, edit
 * the maps at once and return a Change whose undo reverses those edits; the coroutines and their
 * ...Now twins pass that undo along with the write. An empty undo means there is no write left to
 * request. Because other changes can land while a write is awaited, undo steps compare the current
 * value with what they set before restoring. An attempt begins, moves through its phases under one
 * attempt ID, and ends in completion or failure; a call with another attempt's ID throws stale.
 */
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "SorvelWhisper/WhisperError.h"

#include <set>

namespace sorvel::proto {

namespace {

// The set both sorts and drops repeats, so {5, 2, 5} becomes {2, 5}.
QList<int> uniqueAscending(const QList<int>& marks) {
    const std::set<int> sorted(marks.cbegin(), marks.cend());
    return {sorted.cbegin(), sorted.cend()};
}

// Repeating transcribing or finalizing is allowed so that progress can be reported within the
// phase; pending can't repeat and can't jump straight to finalizing. Failed is a dead end here: a
// retry gets out of it because beginChange and reprocessingChange insert a fresh state directly,
// without asking this function.
bool phaseChangeAllowed(ProcessingPhase from, ProcessingPhase to) {
    using P = ProcessingPhase;
    switch (from) {
    case P::pending:
        return to == P::transcribing || to == P::failed;
    case P::transcribing:
        return to == P::transcribing || to == P::finalizing || to == P::failed;
    case P::finalizing:
        return to == P::finalizing || to == P::failed;
    case P::failed:
        return false;
    }
    // Reached only when from holds a value that none of the cases names.
    return false;
}

// Unlike value(), this keeps a missing key apart from a key that holds an empty value. The undo
// steps depend on that difference: a missing entry has to be removed again, not stored as empty.
template <typename Map, typename Key>
std::optional<typename Map::mapped_type> entryOf(const Map& map, const Key& key) {
    const auto it = map.constFind(key);
    if (it == map.cend()) return std::nullopt;
    return *it;
}

// The reverse of entryOf: nullopt means the key was absent before, so it is removed.
template <typename Map, typename Key, typename Value>
void putBack(Map& map, const Key& key, const std::optional<Value>& value) {
    if (value)
        map.insert(key, *value);
    else
        map.remove(key);
}

// Puts the entry back where it still holds what the change set: a later change of it stands.
template <typename Map, typename Key, typename Value>
void putBackIfStill(Map& map, const Key& key, const std::optional<Value>& set,
                    const std::optional<Value>& previous) {
    if (entryOf(map, key) == set) putBack(map, key, previous);
}

} // namespace

// Tries three cases in order: audio for a remote record known by its uuid but not yet indexed, an
// identity already indexed, and a new record. The order matters, because the last case would
// create a second row for a recording the library already has.
Library::Change Library::beginChange(const ProcessingIdentity& identity, const QString& title,
                                     const QDateTime& date, double duration, const QString& audio,
                                     const QString& madeOn, const QList<int>& marks, const Shots& shots) {
    // Phone audio for a record that came from the phone without it: attach, nothing to process.
    if (identity.kind == ProcessingIdentity::Kind::remoteRecord &&
        !m_itemByProcessingIdentity.contains(identity)) {
        // The loop ends at the first record whose stored uuid equals the identity's text. An
        // identity or audio the record already has is kept; the index entry is set either way, so
        // the next call with this identity takes the branch below instead of scanning.
        for (const Item& record : std::as_const(m_recorded)) {
            if (m_uuidByItem.value(record.id) != identity.text) continue;
            const int id = record.id;
            const bool identified = processingIdentity(id).has_value();
            const bool hadAudio = m_audioByItem.contains(id);
            if (!identified) m_processingIdentityByItem.insert(id, identity);
            indexIdentity(identity, id);
            if (!hadAudio) setAudio(audio, id, true);
            // Each of the three edits is reversed separately, and only if this call made it and it
            // still stands. Audio replaced since then is therefore left alone.
            return {[this, id, identity, identified, hadAudio, audio] {
                        if (indexOf(id) < 0) return;
                        if (!identified && processingIdentity(id) == identity)
                            m_processingIdentityByItem.remove(id);
                        if (m_itemByProcessingIdentity.value(identity, -1) == id)
                            m_itemByProcessingIdentity.remove(identity);
                        if (!hadAudio && entryOf(m_audioByItem, id) == audio)
                            setAudio(std::nullopt, id, true);
                    },
                    id};
        }
    }

    // An indexed item without a processing state has nothing running or failed, so a repeated call
    // returns its id with an empty undo and changes nothing, not even the audio.
    if (const auto existing = itemID(identity)) {
        const int id = *existing;
        const auto previousState = processingState(id);
        if (!previousState) return {{}, id};
        const auto previousAudio = entryOf(m_audioByItem, id);
        const auto previousMarks = entryOf(m_pendingMarksByItem, id);
        const auto previousShots = entryOf(m_pendingShotsByItem, id);
        const int row = indexOf(id);
        const ItemBadge previousBadge = row >= 0 ? m_recorded.at(row).badge : ItemBadge::none();
        setAudio(audio, id, true);
        // Stays empty unless the last attempt had failed. An attempt still under way keeps its
        // state and attempt ID, so its later reports are still accepted; only its audio and
        // waiting marks or shots are replaced.
        std::optional<RecordProcessingState> fresh;
        if (previousState->phase == ProcessingPhase::failed) {
            fresh = RecordProcessingState::fresh(identity, now());
            m_processingByItem.insert(id, *fresh);
            if (row >= 0) setBadge(row, badge(*fresh));
        }
        // An empty list means none were given, so what already waits is kept. A non-empty one
        // replaces it and is not merged: with {3} waiting, {9, 4, 9} leaves {4, 9}.
        const auto newMarks = marks.isEmpty() ? previousMarks : std::optional(uniqueAscending(marks));
        const auto newShots = shots.empty() ? previousShots : std::optional(shots);
        if (!marks.isEmpty()) m_pendingMarksByItem.insert(id, *newMarks);
        if (!shots.empty()) m_pendingShotsByItem.insert(id, *newShots);
        return {[=, this] {
                    // Skips the undo when a row that existed at the time has since been removed.
                    // If there was no row to begin with, the maps are still restored.
                    if (row >= 0 && indexOf(id) < 0) return;
                    if (entryOf(m_audioByItem, id) == std::optional(audio)) setAudio(previousAudio, id, true);
                    // If the new attempt has already moved on, its state differs from fresh and is
                    // not thrown back to the failed one.
                    if (fresh && processingState(id) == fresh) {
                        m_processingByItem.insert(id, *previousState);
                        putBackBadge(id, badge(*fresh), previousBadge);
                    }
                    putBackIfStill(m_pendingMarksByItem, id, newMarks, previousMarks);
                    putBackIfStill(m_pendingShotsByItem, id, newShots, previousShots);
                },
                id};
    }

    // With m_nextID at 7 the record gets 7 and the counter moves to 8. The undo sets it back to 7
    // only if it is still 8; once another record has taken 8, the number 7 stays unused.
    const int id = m_nextID++;
    Item record = newRecord(id, ItemKind::recording, date, title, length(duration));
    record.badge = ItemBadge::working(-1);
    // Before the row goes in: the lists draw where it was made from its first appearance.
    m_madeOnByItem.insert(id, madeOn);
    insertRecord(0, std::move(record));
    m_turnsByItem.insert(id, {});
    m_droppedByItem.insert(id, {});
    setAudio(audio, id, true);
    m_processingIdentityByItem.insert(id, identity);
    m_processingByItem.insert(id, RecordProcessingState::fresh(identity, now()));
    // From here on itemID finds the record, so a second call with the same identity updates it
    // instead of adding another.
    indexIdentity(identity, id);
    if (!marks.isEmpty()) m_pendingMarksByItem.insert(id, uniqueAscending(marks));
    if (!shots.empty()) m_pendingShotsByItem.insert(id, shots);
    if (identity.kind == ProcessingIdentity::Kind::remoteRecord) m_uuidByItem.insert(id, identity.text);
    return {[this, id, identity] {
                // A record removed meanwhile is its removal's now, and its undo may bring it back.
                if (indexOf(id) < 0) return;
                // The row is looked up again after each removal, since removing one shifts those
                // behind it; the loop ends when no row carries the id.
                for (int row = indexOf(id); row >= 0; row = indexOf(id))
                    removeRecordAt(row);
                m_turnsByItem.remove(id);
                m_droppedByItem.remove(id);
                setAudio(std::nullopt, id, true);
                m_processingIdentityByItem.remove(id);
                m_processingByItem.remove(id);
                // The index may point to another record by now, and then the entry belongs to that
                // one. The -1 stands for a missing entry and matches no id found here.
                if (m_itemByProcessingIdentity.value(identity, -1) == id)
                    m_itemByProcessingIdentity.remove(identity);
                m_pendingMarksByItem.remove(id);
                m_pendingShotsByItem.remove(id);
                m_madeOnByItem.remove(id);
                m_uuidByItem.remove(id);
                m_changedByItem.remove(id);
                m_lastWritten.remove(id);
                // The id goes back only while no later record took the next one.
                if (m_nextID == id + 1) m_nextID = id;
            },
            id};
}

// A QCoro task starts running when called, so the maps are already changed when the caller
// receives it. After the suspension only the local id is used, because the reference parameters
// may no longer be alive by then.
QCoro::Task<int> Library::beginProcessing(const ProcessingIdentity& identity, const QString& title,
                                          const QDateTime& date, double duration, const QString& audio,
                                          const QString& madeOn, const QList<int>& marks,
                                          const Shots& shots) {
    Change change = beginChange(identity, title, date, duration, audio, madeOn, marks, shots);
    const int id = change.item;
    if (change.undo) {
        auto writing = persistAwaited(std::move(change.undo));
        co_await writing;
    }
    co_return id;
}

// The same change for a caller that can't suspend: persistUndoing has returned before the id is
// handed back.
int Library::beginProcessingNow(const ProcessingIdentity& identity, const QString& title,
                                const QDateTime& date, double duration, const QString& audio,
                                const QString& madeOn, const QList<int>& marks, const Shots& shots) {
    const Change change = beginChange(identity, title, date, duration, audio, madeOn, marks, shots);
    if (change.undo) persistUndoing(change.undo);
    return change.item;
}

// All checks come before the first edit, so a throw leaves the maps untouched. Both the stored
// state and the new one must carry attemptID: if attempt A failed and B replaced it, a late report
// from A throws stale instead of overwriting B.
Library::Change Library::phaseChange(const RecordProcessingState& state, int item, const QUuid& attemptID) {
    const auto stored = processingState(item);
    const int row = indexOf(item);
    if (!stored || state.identity != stored->identity || stored->attemptID != attemptID ||
        state.attemptID != attemptID || !phaseChangeAllowed(stored->phase, state.phase) || row < 0)
        throw ProcessingAttemptError::stale();
    const ItemBadge previousBadge = m_recorded.at(row).badge;
    m_processingByItem.insert(item, state);
    setBadge(row, badge(state));
    // Progress within a phase, ten times a file, is written off the main thread and coalesced: a
    // write that fails keeps it in memory for the next, and says so in the window. A change of
    // phase is written before the step goes on.
    if (state.phase == stored->phase) {
        // The empty undo tells the callers that this write is already requested and there is
        // nothing to wait for.
        persistQuietly();
        return {{}, item};
    }
    // Compares the whole state, not just the phase: after a move to finalizing, one progress
    // report within finalizing is enough to make this undo leave the state alone.
    return {[this, item, state, previous = *stored, previousBadge] {
                if (indexOf(item) < 0 || processingState(item) != state) return;
                m_processingByItem.insert(item, previous);
                putBackBadge(item, badge(state), previousBadge);
            },
            item};
}

QCoro::Task<> Library::updateProcessing(const RecordProcessingState& state, int item,
                                        const QUuid& attemptID) {
    Change change = phaseChange(state, item, attemptID);
    if (!change.undo) co_return;
    auto writing = persistAwaited(std::move(change.undo));
    co_await writing;
}

void Library::updateProcessingNow(const RecordProcessingState& state, int item, const QUuid& attemptID) {
    const Change change = phaseChange(state, item, attemptID);
    if (change.undo) persistUndoing(change.undo);
}

// Passing dropped, even as an empty list, says that the filter emptied the result; nullopt says
// the failure had another cause.
Library::Change Library::failChange(ProcessingFailure failure, int item, const QUuid& attemptID,
                                    const std::optional<QList<DroppedSegment>>& dropped) {
    const auto stored = processingState(item);
    if (!stored || stored->attemptID != attemptID) throw ProcessingAttemptError::stale();
    const auto previousDropped = entryOf(m_droppedByItem, item);
    // A record that already has lines, as when it is processed again, keeps them and the dropped
    // segments that belong to them. The new segments are stored only where there are no lines.
    const bool hasTurns = m_turnsByItem.lineCount(item) > 0;
    const bool drops = dropped && !hasTurns;
    if (drops) m_droppedByItem.insert(item, *dropped);
    RecordProcessingState failed = *stored;
    failed.phase = ProcessingPhase::failed;
    failed.progress = std::nullopt;
    failed.failure = failure;
    failed.updatedAt = now();
    failed.emptiedByFilter = dropped ? std::optional<bool>(true) : std::nullopt;
    Change change;
    try {
        // Failing always changes the phase, since failed to failed is refused, so phaseChange
        // either throws or returns a real undo. That is why the callers below don't test it for
        // empty.
        change = phaseChange(failed, item, attemptID);
    } catch (...) {
        // The dropped segments were replaced before phaseChange ran its checks, so a refusal has
        // to restore them for the call to leave no trace.
        putBack(m_droppedByItem, item, previousDropped);
        throw;
    }
    return {[this, item, drops, dropped, previousDropped, undo = std::move(change.undo)] {
                if (undo) undo();
                if (drops && indexOf(item) >= 0)
                    putBackIfStill(m_droppedByItem, item, dropped, previousDropped);
            },
            item};
}

QCoro::Task<> Library::failProcessing(ProcessingFailure failure, int item, const QUuid& attemptID,
                                      const std::optional<QList<DroppedSegment>>& dropped) {
    Change change = failChange(failure, item, attemptID, dropped);
    auto writing = persistAwaited(std::move(change.undo));
    co_await writing;
    // Not reached if the awaited write throws.
    raiseTranscriptRevision();
}

void Library::failProcessingNow(ProcessingFailure failure, int item, const QUuid& attemptID,
                                const std::optional<QList<DroppedSegment>>& dropped) {
    persistUndoing(failChange(failure, item, attemptID, dropped).undo);
    raiseTranscriptRevision();
}

// Without audio there is nothing to write. The undo restores the old audio only while the item
// still has none, so audio set during the write wins.
QCoro::Task<> Library::dropAudio(int item) {
    const auto previous = entryOf(m_audioByItem, item);
    if (!previous) co_return;
    setAudio(std::nullopt, item, true);
    auto writing = persistAwaited([this, item, previous] {
        if (indexOf(item) >= 0 && !m_audioByItem.contains(item)) setAudio(previous, item, true);
    });
    co_await writing;
}

// Accepts only an attempt in the finalizing phase; one still pending or transcribing throws stale,
// before anything is changed.
Library::Change Library::completeChange(int item, const QUuid& attemptID, const QList<Turn>& turns,
                                        const QList<DroppedSegment>& dropped) {
    const auto stored = processingState(item);
    const int row = indexOf(item);
    if (!stored || stored->attemptID != attemptID || stored->phase != ProcessingPhase::finalizing || row < 0)
        throw ProcessingAttemptError::stale();
    const auto previousTurns = m_turnsByItem.entry(item);
    const auto previousDropped = entryOf(m_droppedByItem, item);
    const int previousRevision = m_transcriptRevision;
    const Item previousRecord = m_recorded.at(row);
    m_turnsByItem.insert(item, turns);
    // Taken after the insert as a mark of these exact lines: the undo compares this number, and
    // any later edit of the lines that changes it keeps them from being overwritten.
    const quint64 lines = m_turnsByItem.revision(item);
    m_droppedByItem.insert(item, dropped);
    // The absence of a state is what marks the record as done: beginChange then ignores repeats,
    // and reprocessingChange allows a new attempt.
    m_processingByItem.remove(item);
    raiseTranscriptRevision();
    const int raised = m_transcriptRevision;
    Item updated = previousRecord;
    updated.shares = shares(turns);
    updated.badge = ItemBadge::none();
    const QList<Share> newShares = updated.shares;
    replaceRecordAt(row, std::move(updated));
    return {[=, this, state = *stored] {
                const int at = indexOf(item);
                if (at < 0) return;
                if (m_turnsByItem.revision(item) == lines) m_turnsByItem.putBack(item, previousTurns);
                putBackIfStill(m_droppedByItem, item, std::optional(dropped), previousDropped);
                // Another attempt begun meanwhile keeps its own state.
                if (!m_processingByItem.contains(item)) m_processingByItem.insert(item, state);
                // The old number can return only if nothing else raised the revision meanwhile.
                // Otherwise it is raised once more, so that the restored lines also count as a
                // change.
                if (m_transcriptRevision == raised)
                    setTranscriptRevision(previousRevision);
                else
                    raiseTranscriptRevision();
                // Starts from the record as it is now and restores just the shares and the badge,
                // so other fields edited during the write survive.
                Item record = m_recorded.at(at);
                if (record.shares == newShares) record.shares = previousRecord.shares;
                if (record.badge == ItemBadge::none()) record.badge = previousRecord.badge;
                replaceRecordAt(at, std::move(record));
            },
            item, stored->identity};
}

QCoro::Task<> Library::completeProcessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                                          const QList<DroppedSegment>& dropped) {
    Change change = completeChange(item, attemptID, turns, dropped);
    // Copied before the await because the index is cleaned up after it. completeChange fills ended
    // whenever it returns, so the dereference holds.
    const ProcessingIdentity ended = *change.ended;
    auto writing = persistAwaited(std::move(change.undo));
    co_await writing;
    // An identity used just for this attempt leaves the index, while the one that
    // processingIdentity reports for the item stays and still recognises a repeated delivery.
    // Waiting until the write is over keeps an undone attempt findable by its identity.
    if (processingIdentity(item) != ended) m_itemByProcessingIdentity.remove(ended);
    if (const auto& replaced = LibraryHooks::shared().linesReplaced) replaced(item);
}

// Starts a new attempt on an existing row, which may be finished or failed. An attempt in any
// other phase throws runtimeBusy, so two never run on one item. The old lines stay in place until
// completeChange replaces them.
Library::Change Library::reprocessingChange(int item, const ProcessingIdentity& identity) {
    const int row = indexOf(item);
    if (row < 0) return {{}, item};
    const auto previousState = processingState(item);
    if (previousState && previousState->phase != ProcessingPhase::failed)
        throw whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::batchTranscription);
    // The identity may already point to another item; the undo gives it back to that one, or
    // removes the entry if there was none.
    const auto previousIndex = itemID(identity);
    const ItemBadge previousBadge = m_recorded.at(row).badge;
    const RecordProcessingState fresh = RecordProcessingState::fresh(identity, now());
    m_processingByItem.insert(item, fresh);
    indexIdentity(identity, item);
    setBadge(row, ItemBadge::working(-1));
    return {[this, item, identity, fresh, previousState, previousIndex, previousBadge] {
                if (indexOf(item) < 0) return;
                if (m_itemByProcessingIdentity.value(identity, -1) == item)
                    putBack(m_itemByProcessingIdentity, identity, previousIndex);
                // The index has been restored by this point even if the attempt has moved on; only
                // the state and the badge depend on the fresh state still standing.
                if (processingState(item) != fresh) return;
                putBack(m_processingByItem, item, previousState);
                putBackBadge(item, ItemBadge::working(-1), previousBadge);
            },
            item};
}

QCoro::Task<> Library::beginReprocessing(int item, const ProcessingIdentity& identity) {
    Change change = reprocessingChange(item, identity);
    if (!change.undo) co_return;
    auto writing = persistAwaited(std::move(change.undo));
    co_await writing;
}

void Library::beginReprocessingNow(int item, const ProcessingIdentity& identity) {
    const Change change = reprocessingChange(item, identity);
    if (change.undo) persistUndoing(change.undo);
}

QCoro::Task<> Library::completeReprocessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                                            const QList<DroppedSegment>& dropped) {
    // Read before completion overwrites the lines. This copy serves the user's own undo,
    // registered once the write has succeeded, and is separate from the undo that goes with the
    // write. A record that had no lines registers nothing.
    const QList<Turn> before = m_turnsByItem.value(item);
    auto completing = completeProcessing(item, attemptID, turns, dropped);
    co_await completing;
    if (before.isEmpty()) co_return;
    registerUndo(QStringLiteral("замену расшифровки"),
                 [item, before](Library& library) { library.restoreLines(item, before); });
}

// Hands waiting marks and shots to the stores whose hooks are set. A kind without a hook reads as
// nullopt here, so its entry is neither removed nor touched by the undo.
Library::Change Library::attachmentsChange(int item) {
    const auto& hooks = LibraryHooks::shared();
    // A store that does not exist yet leaves what waits for it pending in the library.
    const bool takesMarks = bool(hooks.attachMarks);
    const bool takesShots = bool(hooks.attachShots);
    if (!takesMarks && !takesShots) return {{}, item};
    const auto marks = takesMarks ? entryOf(m_pendingMarksByItem, item) : std::nullopt;
    const auto shots = takesShots ? entryOf(m_pendingShotsByItem, item) : std::nullopt;
    // Called even when nothing waits, with an empty list. In that case the library itself doesn't
    // change, and the check below returns without asking for a write.
    if (takesMarks) hooks.attachMarks(marks.value_or(QList<int>()), item);
    if (takesShots) hooks.attachShots(shots.value_or(Shots()), item);
    if ((!marks || marks->isEmpty()) && (!shots || shots->empty())) return {{}, item};
    // Removed only after both hooks have returned, so if one throws, the entries still wait.
    if (takesMarks) m_pendingMarksByItem.remove(item);
    if (takesShots) m_pendingShotsByItem.remove(item);
    // Puts back the waiting entries without calling the hooks, so a later commit hands the same
    // marks and shots over again.
    return {[this, item, marks, shots] {
                if (indexOf(item) < 0) return;
                // Marks or shots that came to wait meanwhile stay.
                if (marks && !m_pendingMarksByItem.contains(item)) m_pendingMarksByItem.insert(item, *marks);
                if (shots && !m_pendingShotsByItem.contains(item)) m_pendingShotsByItem.insert(item, *shots);
            },
            item};
}

QCoro::Task<> Library::commitPendingAttachments(int item) {
    Change change = attachmentsChange(item);
    if (!change.undo) co_return;
    auto writing = persistAwaited(std::move(change.undo));
    co_await writing;
}

void Library::commitPendingAttachmentsNow(int item) {
    const Change change = attachmentsChange(item);
    if (change.undo) persistUndoing(change.undo);
}

// The badge counterpart of putBackIfStill. The row is looked up by id because rows may have moved
// since the change, and a record that is gone is skipped.
void Library::putBackBadge(int item, const ItemBadge& set, const ItemBadge& previous) {
    const int row = indexOf(item);
    if (row >= 0 && m_recorded.at(row).badge == set) setBadge(row, previous);
}

} // namespace sorvel::proto
