/*
 * Takes records out of the library, puts them back, and merges a snapshot from the phone into the
 * list. Removal gathers a record's scattered per-item values into one Removed, which restore
 * spreads back over the same maps. A merge applies the snapshot's graves first, then matches each
 * record by uuid or by date and duration, and overwrites the local copy when the phone's is newer.
 * After the list is sorted and saved, a detached coroutine binds the phone's voice names to
 * people. These paths share the maps keyed by item id, so a value added to one of them usually
 * needs a place in the others.
 */
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelStorage/Async/Detach.h"

#include <ctime>

namespace sorvel::proto {

namespace {

template <typename Map, typename Key>
std::optional<typename Map::mapped_type> takeEntry(Map& map, const Key& key) {
    // The value is moved out before the erase, which invalidates the iterator. A missing key gives
    // nullopt, so the caller can tell "had none" from an empty value.
    const auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    std::optional<typename Map::mapped_type> value(std::move(*it));
    map.erase(it);
    return value;
}

double phoneShade(int voice) {
    static constexpr double opacities[] = {1.0, 0.72, 0.5, 0.34, 0.26};
    // Numbers past either end take the nearest shade: voice 7 reads index 4 and gives 0.26, voice
    // -1 gives 1.0.
    return opacities[std::clamp(voice, 0, 4)];
}

} // namespace

// Returns nullopt and changes nothing when the id is not in the list. Otherwise the result holds
// what restore needs to put the record back at its row.
std::optional<Library::Removed> Library::remove(int item) {
    const int row = indexOf(item);
    if (row < 0) return std::nullopt;
    Removed removed;
    removed.item = m_recorded.at(row);
    removed.index = row;
    removed.turns = m_turnsByItem.take(item);
    removed.dropped = takeEntry(m_droppedByItem, item);
    // Copied rather than taken, because setAudio below does the clearing and still finds the entry
    // in place.
    if (const auto it = m_audioByItem.constFind(item); it != m_audioByItem.cend()) removed.audio = *it;
    removed.processingIdentity = takeEntry(m_processingIdentityByItem, item);
    removed.processing = takeEntry(m_processingByItem, item);
    removed.pendingMarks = takeEntry(m_pendingMarksByItem, item);
    removed.pendingShots = takeEntry(m_pendingShotsByItem, item);
    removed.summary = takeEntry(m_summaryByItem, item);
    // The grave needs the uuid, so this must run before m_uuidByItem loses the entry. Without a
    // grave, the next snapshot holding the record would bring it back.
    if (const auto uuid = this->uuid(item)) m_graves[*uuid] = now();
    removeRecordAt(row);
    setAudio(std::nullopt, item, true);
    // Both identities are dropped from the reverse index, or a lookup would lead to an item that
    // is gone.
    if (removed.processingIdentity) m_itemByProcessingIdentity.remove(*removed.processingIdentity);
    if (removed.processing) m_itemByProcessingIdentity.remove(removed.processing->identity);
    m_uuidByItem.remove(item);
    m_madeOnByItem.remove(item);
    m_changedByItem.remove(item);
    m_lastWritten.remove(item);
    m_forgottenSinceOutgoing.insert(item);
    persistQuietly();
    return removed;
}

void Library::restore(const Removed& removed) {
    const int id = removed.item.id;
    // The list may have shrunk since the removal: index 5 in a list of 3 goes in at 3, the end.
    insertRecord(std::min(removed.index, int(m_recorded.size())), removed.item);
    if (removed.turns) m_turnsByItem.insert(id, *removed.turns);
    if (removed.dropped) m_droppedByItem.insert(id, *removed.dropped);
    setAudio(removed.audio, id, true);
    if (removed.processingIdentity) {
        m_processingIdentityByItem.insert(id, *removed.processingIdentity);
        indexIdentity(*removed.processingIdentity, id);
    }
    if (removed.processing) {
        m_processingByItem.insert(id, *removed.processing);
        indexIdentity(removed.processing->identity, id);
    }
    if (removed.pendingMarks) m_pendingMarksByItem.insert(id, *removed.pendingMarks);
    if (removed.pendingShots) m_pendingShotsByItem.insert(id, *removed.pendingShots);
    if (removed.summary) m_summaryByItem.insert(id, *removed.summary);
    persistQuietly();
}

// Finds a local record that is the phone's record under another uuid, and links the two. If some
// local record already has this uuid there is nothing to look for.
std::optional<int> Library::twin(const SorvelLink::Record& record, const QSet<QString>& snapshotIdentities) {
    for (const Item& local : std::as_const(m_recorded))
        if (m_uuidByItem.value(local.id) == record.uuid) return std::nullopt;
    for (const Item& local : std::as_const(m_recorded)) {
        // A record already linked to an identity the phone still holds is that record's, not a
        // twin: taking it would flip its identity at every sync.
        if (const auto linked = uuid(local.id); linked && snapshotIdentities.contains(*linked)) continue;
        // Durations must be equal and dates less than a second apart: 999 ms still matches, 1000
        // ms does not.
        if (std::abs(local.date.msecsTo(record.date)) >= 1000 || local.duration != record.duration) continue;
        // From here on the record is found by uuid, without this comparison.
        m_uuidByItem.insert(local.id, record.uuid);
        Trace::write(Trace::Kind::state,
                     QStringLiteral("связка: узнал свою запись по дню и длительности - %1").arg(local.id));
        return local.id;
    }
    return std::nullopt;
}

// The item must already be in the list, since its row is used unchecked. An absent or empty
// summary or note leaves the local one alone.
void Library::apply(const SorvelLink::Record& record, int item) {
    QList<Turn> lines;
    lines.reserve(record.turns.size());
    for (const SorvelLink::Record::Turn& turn : record.turns)
        lines.append({freshID(), Voice{turn.voiceID, turn.voiceName, Voice::shade(phoneShade(turn.voiceID))},
                      turn.voiceName, std::nullopt, turn.text, turn.time});
    m_changedByItem.insert(item, record.changedAt);
    if (record.summary && !record.summary->isEmpty()) m_summaryByItem.insert(item, *record.summary);
    if (record.note && !record.note->isEmpty())
        if (const auto& setNote = LibraryHooks::shared().setRecordNote) setNote(*record.note, item);
    if (!m_madeOnByItem.contains(item) && record.madeOn) m_madeOnByItem.insert(item, *record.madeOn);
    const int row = indexOf(item);
    Item updated = m_recorded.at(row);
    updated.date = record.date;
    updated.title = record.title;
    updated.when = timeOfDay(record.date);
    updated.duration = record.duration;
    // Shares are computed before the lines are moved into the store on the next line.
    updated.shares = shares(lines);
    m_turnsByItem.insert(item, std::move(lines));
    replaceRecordAt(row, std::move(updated));
    if (const auto& replaced = LibraryHooks::shared().linesReplaced) replaced(item);
}

void Library::absorb(const SorvelLink::Snapshot& snapshot) {
    // The zone as it is now, for the times of day of every record taken over.
    tzset();
    for (const SorvelLink::Grave& grave : snapshot.graves) {
        const auto local = m_graves.find(grave.uuid);
        // Of two graves for one uuid the later time is kept.
        if (local == m_graves.end() || local->second < grave.at) m_graves[grave.uuid] = grave.at;
        for (const Item& record : std::as_const(m_recorded)) {
            if (m_uuidByItem.value(record.id) != grave.uuid) continue;
            // A tie goes to the deletion: a record changed at 10:00 falls to a grave of 10:00, one
            // changed at 10:01 stays. The loop must end after remove, which alters the list being
            // walked.
            if (changed(record.id) <= grave.at) remove(record.id);
            break;
        }
    }
    // Collected in full before matching, so that twin can pass over local records that belong to a
    // later entry of the snapshot.
    QSet<QString> identities;
    for (const SorvelLink::Record& record : snapshot.records)
        identities.insert(record.uuid);
    for (const SorvelLink::Record& record : snapshot.records) {
        if (const auto grave = m_graves.find(record.uuid);
            grave != m_graves.end() && grave->second >= record.changedAt)
            continue;
        std::optional<int> local;
        for (const Item& item : std::as_const(m_recorded))
            if (m_uuidByItem.value(item.id) == record.uuid) {
                local = item.id;
                break;
            }
        if (!local) local = twin(record, identities);
        if (!local) {
            const int id = m_nextID++;
            m_uuidByItem.insert(id, record.uuid);
            m_madeOnByItem.insert(id, record.madeOn.value_or(QStringLiteral("phone")));
            Item item = newRecord(id, ItemKind::recording, record.date, record.title, record.duration);
            // Inserted before apply, which looks the row up by id.
            insertRecord(int(m_recorded.size()), std::move(item));
            apply(record, id);
            continue;
        }
        // Strictly newer, so equal times keep the local version and a repeated snapshot does not
        // rewrite it.
        if (changed(*local) < record.changedAt) apply(record, *local);
    }
    QList<Item> sorted = m_recorded;
    // Newest first; records of equal date keep their order.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Item& a, const Item& b) { return a.date > b.date; });
    resetRecorded(std::move(sorted));
    persistQuietly();
    async::detach(learnNamed(snapshot.records), QStringLiteral("библиотека: имена голосов с телефона"), this);
}

// Records come by value because the coroutine outlives the call that started it. The library may
// be destroyed during an await, so self is checked again before members are touched.
QCoro::Task<> Library::learnNamed(QList<SorvelLink::Record> records) {
    QPointer<Library> self(this);
    const PeopleDirectory people = LibraryHooks::shared().people;
    for (const SorvelLink::Record& record : records) {
        if (!self) co_return;
        QSet<int> handled;
        for (const SorvelLink::Record::Turn& turn : record.turns) {
            if (!self) co_return;
            std::optional<int> item;
            // Looked up anew for each turn, as the list can change while an earlier voice is
            // awaited.
            for (const Item& local : std::as_const(self->m_recorded))
                if (self->m_uuidByItem.value(local.id) == record.uuid) {
                    item = local.id;
                    break;
                }
            if (!item) break;
            if (handled.contains(turn.voiceID)) continue;
            // Marked before the name is checked, so a voice's first turn decides: if that one is
            // unnamed, later turns of the voice are skipped.
            handled.insert(turn.voiceID);
            if (turn.voiceName.isEmpty() || Voice::isSeparationLabel(turn.voiceName)) continue;
            // A voice already bound to a person keeps that person, whatever name the phone sends.
            if (self->speakerPerson(turn.voiceID, *item)) continue;
            const QList<TurnStore::VoiceLines> voices = self->m_turnsByItem.voices(*item);
            const auto line =
                std::find_if(voices.cbegin(), voices.cend(), [&](const TurnStore::VoiceLines& local) {
                    return local.voice.id == turn.voiceID;
                });
            if (line == voices.cend() || !people.ensureByVoice) continue;
            auto ensuring = people.ensureByVoice(turn.voiceName, line->voice, *item);
            const std::optional<Person> person = co_await ensuring;
            if (!self || !person) continue;
            self->setSpeaker(person->id, turn.voiceID, *item);
        }
    }
    if (const auto& learn = LibraryHooks::shared().learnVoicesFromNamed) {
        auto learning = learn();
        co_await learning;
    }
}

} // namespace sorvel::proto
