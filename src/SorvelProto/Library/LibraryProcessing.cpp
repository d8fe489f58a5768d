#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"
#include "SorvelWhisper/WhisperError.h"

#include <set>

namespace sorvel::proto {

namespace {

QList<int> uniqueAscending(const QList<int>& marks) {
    const std::set<int> sorted(marks.cbegin(), marks.cend());
    return {sorted.cbegin(), sorted.cend()};
}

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
    return false;
}

template <typename Map, typename Key>
std::optional<typename Map::mapped_type> entryOf(const Map& map, const Key& key) {
    const auto it = map.constFind(key);
    if (it == map.cend()) return std::nullopt;
    return *it;
}

template <typename Map, typename Key, typename Value>
void putBack(Map& map, const Key& key, const std::optional<Value>& value) {
    if (value)
        map.insert(key, *value);
    else
        map.remove(key);
}

} // namespace

int Library::beginProcessing(const ProcessingIdentity& identity, const QString& title, const QDateTime& date,
                             double duration, const QString& audio, const QString& madeOn,
                             const QList<int>& marks, const Shots& shots) {
    // Phone audio for a record that came from the phone without it: attach, nothing to process.
    if (identity.kind == ProcessingIdentity::Kind::remoteRecord &&
        !m_itemByProcessingIdentity.contains(identity)) {
        for (const Item& record : std::as_const(m_recorded)) {
            if (m_uuidByItem.value(record.id) != identity.text) continue;
            const int id = record.id;
            const auto previousIdentity = processingIdentity(id);
            const auto previousAudio = entryOf(m_audioByItem, id);
            if (!previousIdentity) m_processingIdentityByItem.insert(id, identity);
            indexIdentity(identity, id);
            if (!previousAudio) setAudio(audio, id, true);
            try {
                persistThrowing();
            } catch (...) {
                putBack(m_processingIdentityByItem, id, previousIdentity);
                m_itemByProcessingIdentity.remove(identity);
                setAudio(previousAudio, id, true);
                throw;
            }
            return id;
        }
    }

    if (const auto existing = itemID(identity)) {
        const int id = *existing;
        const auto previousState = processingState(id);
        if (!previousState) return id;
        const auto previousAudio = entryOf(m_audioByItem, id);
        const auto previousMarks = entryOf(m_pendingMarksByItem, id);
        const auto previousShots = entryOf(m_pendingShotsByItem, id);
        const int row = indexOf(id);
        const std::optional<Item> previousRecord =
            row >= 0 ? std::optional<Item>(m_recorded.at(row)) : std::nullopt;
        setAudio(audio, id, true);
        if (previousState->phase == ProcessingPhase::failed) {
            const RecordProcessingState fresh = RecordProcessingState::fresh(identity, now());
            m_processingByItem.insert(id, fresh);
            if (row >= 0) setBadge(row, badge(fresh));
        }
        if (!marks.isEmpty()) m_pendingMarksByItem.insert(id, uniqueAscending(marks));
        if (!shots.empty()) m_pendingShotsByItem.insert(id, shots);
        try {
            persistThrowing();
        } catch (...) {
            setAudio(previousAudio, id, true);
            m_processingByItem.insert(id, *previousState);
            putBack(m_pendingMarksByItem, id, previousMarks);
            putBack(m_pendingShotsByItem, id, previousShots);
            if (previousRecord) replaceRecordAt(indexOf(id), *previousRecord);
            throw;
        }
        return id;
    }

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
    indexIdentity(identity, id);
    if (!marks.isEmpty()) m_pendingMarksByItem.insert(id, uniqueAscending(marks));
    if (!shots.empty()) m_pendingShotsByItem.insert(id, shots);
    if (identity.kind == ProcessingIdentity::Kind::remoteRecord) m_uuidByItem.insert(id, identity.text);
    try {
        persistThrowing();
    } catch (...) {
        for (int row = indexOf(id); row >= 0; row = indexOf(id))
            removeRecordAt(row);
        m_turnsByItem.remove(id);
        m_droppedByItem.remove(id);
        setAudio(std::nullopt, id, true);
        m_processingIdentityByItem.remove(id);
        m_processingByItem.remove(id);
        m_itemByProcessingIdentity.remove(identity);
        m_pendingMarksByItem.remove(id);
        m_pendingShotsByItem.remove(id);
        m_madeOnByItem.remove(id);
        m_uuidByItem.remove(id);
        m_changedByItem.remove(id);
        m_lastWritten.remove(id);
        m_nextID = id;
        throw;
    }
    return id;
}

void Library::updateProcessing(const RecordProcessingState& state, int item, const QUuid& attemptID) {
    const auto stored = processingState(item);
    const int row = indexOf(item);
    if (!stored || state.identity != stored->identity || stored->attemptID != attemptID ||
        state.attemptID != attemptID || !phaseChangeAllowed(stored->phase, state.phase) || row < 0)
        throw ProcessingAttemptError::stale();
    const Item previousRecord = m_recorded.at(row);
    m_processingByItem.insert(item, state);
    setBadge(row, badge(state));
    // Progress within a phase, ten times a file, is written off the main thread and coalesced: a
    // write that fails keeps it in memory for the next, and says so in the window. A change of
    // phase is written before the step goes on.
    if (state.phase == stored->phase) return persistQuietly();
    try {
        persistThrowing();
    } catch (...) {
        m_processingByItem.insert(item, *stored);
        replaceRecordAt(indexOf(item), previousRecord);
        throw;
    }
}

void Library::failProcessing(ProcessingFailure failure, int item, const QUuid& attemptID,
                             const std::optional<QList<DroppedSegment>>& dropped) {
    const auto stored = processingState(item);
    if (!stored || stored->attemptID != attemptID) throw ProcessingAttemptError::stale();
    const auto previousDropped = entryOf(m_droppedByItem, item);
    const bool hasTurns = m_turnsByItem.lineCount(item) > 0;
    if (dropped && !hasTurns) m_droppedByItem.insert(item, *dropped);
    RecordProcessingState failed = *stored;
    failed.phase = ProcessingPhase::failed;
    failed.progress = std::nullopt;
    failed.failure = failure;
    failed.updatedAt = now();
    failed.emptiedByFilter = dropped ? std::optional<bool>(true) : std::nullopt;
    try {
        updateProcessing(failed, item, attemptID);
    } catch (...) {
        putBack(m_droppedByItem, item, previousDropped);
        throw;
    }
    raiseTranscriptRevision();
}

void Library::dropAudio(int item) {
    const auto previous = entryOf(m_audioByItem, item);
    if (!previous) return;
    setAudio(std::nullopt, item, true);
    try {
        persistThrowing();
    } catch (...) {
        setAudio(previous, item, true);
        throw;
    }
}

void Library::completeProcessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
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
    m_droppedByItem.insert(item, dropped);
    m_processingByItem.remove(item);
    raiseTranscriptRevision();
    Item updated = previousRecord;
    updated.shares = shares(turns);
    updated.badge = ItemBadge::none();
    replaceRecordAt(row, std::move(updated));
    try {
        persistThrowing();
    } catch (...) {
        m_turnsByItem.putBack(item, previousTurns);
        putBack(m_droppedByItem, item, previousDropped);
        m_processingByItem.insert(item, *stored);
        setTranscriptRevision(previousRevision);
        replaceRecordAt(indexOf(item), previousRecord);
        throw;
    }
    if (processingIdentity(item) != stored->identity) m_itemByProcessingIdentity.remove(stored->identity);
    if (const auto& replaced = LibraryHooks::shared().linesReplaced) replaced(item);
}

void Library::beginReprocessing(int item, const ProcessingIdentity& identity) {
    const int row = indexOf(item);
    if (row < 0) return;
    const auto previousState = processingState(item);
    if (previousState && previousState->phase != ProcessingPhase::failed)
        throw whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::batchTranscription);
    const auto previousIndex = itemID(identity);
    const Item previousRecord = m_recorded.at(row);
    const RecordProcessingState fresh = RecordProcessingState::fresh(identity, now());
    m_processingByItem.insert(item, fresh);
    indexIdentity(identity, item);
    setBadge(row, ItemBadge::working(-1));
    try {
        persistThrowing();
    } catch (...) {
        putBack(m_processingByItem, item, previousState);
        putBack(m_itemByProcessingIdentity, identity, previousIndex);
        replaceRecordAt(indexOf(item), previousRecord);
        throw;
    }
}

void Library::completeReprocessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                                   const QList<DroppedSegment>& dropped) {
    const QList<Turn> before = m_turnsByItem.value(item);
    completeProcessing(item, attemptID, turns, dropped);
    if (before.isEmpty()) return;
    registerUndo(QStringLiteral("замену расшифровки"),
                 [item, before](Library& library) { library.restoreLines(item, before); });
}

void Library::commitPendingAttachments(int item) {
    const auto& hooks = LibraryHooks::shared();
    // A store that does not exist yet leaves what waits for it pending in the library.
    const bool takesMarks = bool(hooks.attachMarks);
    const bool takesShots = bool(hooks.attachShots);
    if (!takesMarks && !takesShots) return;
    const auto marks = takesMarks ? entryOf(m_pendingMarksByItem, item) : std::nullopt;
    const auto shots = takesShots ? entryOf(m_pendingShotsByItem, item) : std::nullopt;
    if (takesMarks) hooks.attachMarks(marks.value_or(QList<int>()), item);
    if (takesShots) hooks.attachShots(shots.value_or(Shots()), item);
    if ((!marks || marks->isEmpty()) && (!shots || shots->empty())) return;
    if (takesMarks) m_pendingMarksByItem.remove(item);
    if (takesShots) m_pendingShotsByItem.remove(item);
    try {
        persistThrowing();
    } catch (...) {
        if (takesMarks) putBack(m_pendingMarksByItem, item, marks);
        if (takesShots) putBack(m_pendingShotsByItem, item, shots);
        throw;
    }
}

} // namespace sorvel::proto
