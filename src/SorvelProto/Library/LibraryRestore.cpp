#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/LibraryWriter.h"

#include <QTimer>

#include <ctime>
#include <functional>
#include <thread>

namespace sorvel::proto {

namespace {

whisper::WhisperDroppedSegment::Reason reasonFrom(const QString& text, std::optional<int> count) {
    using Reason = whisper::WhisperDroppedSegment::Reason;
    if (text == QLatin1String("silence")) return Reason::silence();
    if (text == QLatin1String("knownFiller")) return Reason::knownFiller();
    if (text == QLatin1String("lowConfidence")) return Reason::lowConfidence();
    if (text == QLatin1String("gibberish")) return Reason::gibberish();
    if (text == QLatin1String("noText")) return Reason::noText();
    return Reason::repetition(count.value_or(3));
}

// The speaker labels of a library's lines repeat from record to record: each is made into text
// and judged once.
class KnownLabels {
public:
    const std::pair<QString, bool>& operator[](std::string_view utf8) {
        for (const auto& [bytes, label] : m_known)
            if (bytes == utf8) return label;
        if (m_known.size() >= 64) m_known.clear();
        QString text = textOf(utf8);
        const bool separation = !text.isEmpty() && Voice::isSeparationLabel(text);
        m_known.emplace_back(std::string(utf8), std::pair(std::move(text), separation));
        return m_known.back().second;
    }

private:
    std::vector<std::pair<std::string, std::pair<QString, bool>>> m_known;
};

// Labels of a saved record's voices: the user "Ты", separation labels as saved, and every other
// voice (a person's name once stood there) "Собеседник n", counting on from the largest number.
std::vector<std::pair<int, QString>> labelsOf(const StoredLines& lines, KnownLabels& known) {
    std::vector<std::pair<int, QString>> labels;
    std::vector<int> others;
    const auto seen = [&](int voice) {
        return std::any_of(labels.cbegin(), labels.cend(),
                           [&](const auto& entry) { return entry.first == voice; }) ||
               std::find(others.cbegin(), others.cend(), voice) != others.cend();
    };
    for (const StoredLines::Line& line : lines) {
        if (seen(line.voiceID)) continue;
        if (line.voiceID == Voice::meID) {
            labels.emplace_back(line.voiceID, Voice::me().name);
            continue;
        }
        const auto& [name, separation] = known[lines.name(line.name)];
        if (separation)
            labels.emplace_back(line.voiceID, name);
        else
            others.push_back(line.voiceID);
    }
    int number = 0;
    for (const auto& [voice, label] : labels)
        if (const auto n = Library::labelNumber(label)) number = std::max(number, *n);
    for (const int voice : others)
        labels.emplace_back(voice, QStringLiteral("Собеседник %1").arg(++number));
    return labels;
}

// Runs work(0) … work(count - 1) at once, the first on this thread. Threads of their own rather
// than the shared slice pool: a few long pieces, which measured slower when one waited for a
// pool thread to start.
void runSlices(std::size_t count, const std::function<void(std::size_t)>& work) {
    std::vector<std::jthread> helpers;
    for (std::size_t slice = 1; slice < count; ++slice)
        helpers.emplace_back(work, slice);
    if (count > 0) work(0);
}

} // namespace

void Library::restoreFromFile() {
    // Writes this process asked for come first: the file then holds what they wrote.
    LibraryWriter::shared().settle();
    LibraryStore::Read read = LibraryStore::load({.linesAsStored = true});
    if (std::holds_alternative<LibraryStore::Missing>(read)) return;
    if (const auto* unreadable = std::get_if<LibraryStore::Unreadable>(&read)) {
        m_readBroken = true;
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека не прочиталась - ") + unreadable->message);
        // Told once the event loop runs: this runs while the shared library is being made, and
        // the hooks reach the shell, whose root state asks for that library.
        QTimer::singleShot(0, this, [] {
            const auto& hooks = LibraryHooks::shared();
            if (hooks.showNotice)
                hooks.showNotice(
                    QStringLiteral("Не смог прочитать список записей. Ничего не удаляю и не перезаписываю: "
                                   "файл отложен рядом, копия прошлой версии тоже на месте."));
            if (hooks.postConflict)
                hooks.postConflict(
                    QStringLiteral("Список записей не прочитался"),
                    QStringLiteral("Записи и звук на диске целы. Пока файл не в порядке, я не сохраняю "
                                   "список, чтобы не затереть его. Копия прошлой версии лежит рядом: "
                                   "proto-library.previous.json"),
                    std::nullopt);
        });
        noteDamage(nullptr);
        return;
    }
    auto& loaded = std::get<LibraryStore::Loaded>(read);
    // What the damage hid may be in the previous copy alone.
    m_keepPreviousOnce = !loaded.lost.isEmpty() || loaded.gravesLost || loaded.brokenDocument;
    if (loaded.graves)
        for (const SorvelLink::Grave& grave : *loaded.graves)
            m_graves[grave.uuid] = grave.at;
    bool interrupted = false;
    restoreItems(loaded.items, loaded.lines, interrupted);
    if (loaded.brokenDocument || !loaded.lost.isEmpty()) noteDamage(&loaded);
    if (m_mintedUUIDs || interrupted) {
        m_mintedUUIDs = false;
        persistQuietly();
    }
}

struct Library::Restored {
    const LibraryStore::SavedItem* saved = nullptr;
    TurnStore::Entry lines;
    SpeakerTable table;
    // Marked interrupted when the file left it running.
    std::optional<RecordProcessingState> state;
    bool interrupted = false;
    Item record;
    // Minted when the file has none.
    QString uuid;
    bool minted = false;
    QList<DroppedSegment> drops;
    // Of the record as last written.
    quint64 generation = 0;
};

Library::Restored Library::restored(const LibraryStore::SavedItem& saved, const StoredLines& lines,
                                    const std::vector<std::pair<int, QString>>& labels, const QDateTime& stamp,
                                    quint64 revision, quint64 generation) {
    Restored result;
    result.saved = &saved;
    // The lines stay as the file has them.
    result.lines = TurnStore::storedEntry(lines, labels, revision);

    SpeakerTable& table = result.table;
    if (saved.speakers)
        for (const auto& [key, value] : *saved.speakers) {
            const QByteArray keyText = key.toUtf8();
            const auto voice = JsonReading::decimalKey(std::string_view(keyText.constData(), keyText.size()));
            const QByteArray valueText = value.toLatin1();
            const auto person =
                JsonReading::uuidFromText(std::string_view(valueText.constData(), valueText.size()));
            if (voice && person) table[*voice] = *person;
        }
    if (table.empty() && lines.hasPersons())
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (const auto person = lines.person(i)) table[lines[i].voiceID] = *person;

    std::optional<RecordProcessingState>& state = result.state;
    state = saved.processing;
    if (state && state->phase != ProcessingPhase::failed) {
        state->phase = ProcessingPhase::failed;
        state->failure = ProcessingFailure::interrupted;
        state->progress = std::nullopt;
        state->updatedAt = stamp;
        state->emptiedByFilter = std::nullopt;
        result.interrupted = true;
    }

    Item& record = result.record;
    record = newRecord(saved.id, saved.kind == QStringLiteral("document") ? ItemKind::document : ItemKind::recording,
                       saved.date, saved.title, saved.caption ? *saved.caption : length(saved.duration));
    record.shares = TurnStore::entryShares(result.lines);
    record.badge = state ? badge(*state) : ItemBadge::none();

    if (saved.uuid) {
        result.uuid = *saved.uuid;
    } else {
        result.uuid = upperCaseUuid(freshID());
        result.minted = true;
    }
    for (const LibraryStore::SavedDrop& drop : saved.dropped)
        result.drops.append({drop.start, drop.end, drop.text, reasonFrom(drop.reason, drop.count)});
    result.generation = generation;
    return result;
}

void Library::restoreItems(const QList<LibraryStore::SavedItem>& savedItems,
                           const QList<StoredLines>& savedLines, bool& interrupted) {
    QList<qsizetype> order;
    order.reserve(savedItems.size());
    for (qsizetype i = 0; i < savedItems.size(); ++i)
        order.append(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](qsizetype a, qsizetype b) { return savedItems[a].date > savedItems[b].date; });

    const QDateTime stamp = now();
    // The zone as it is now, for the times of day of every record.
    tzset();
    const qsizetype count = order.size();
    const quint64 firstRevision = m_turnsByItem.reserveRevisions(count);
    const quint64 firstGeneration = m_writtenGenerations + 1;
    m_writtenGenerations += quint64(count);

    // Making the records is most of a large library's start: a few slices of them are made at
    // once, each on a thread of its own with the speaker labels it met.
    const std::size_t sliceCount = LibraryStore::parallelSlices(std::size_t(count));
    std::vector<std::vector<Restored>> slices(sliceCount);
    runSlices(sliceCount, [&](std::size_t slice) {
        const qsizetype from = count * qsizetype(slice) / qsizetype(sliceCount);
        const qsizetype to = count * qsizetype(slice + 1) / qsizetype(sliceCount);
        std::vector<Restored>& made = slices[slice];
        made.reserve(std::size_t(to - from));
        prefault(reinterpret_cast<char*>(made.data()), qsizetype(made.capacity() * sizeof(Restored)));
        KnownLabels known;
        for (qsizetype k = from; k < to; ++k) {
            const qsizetype index = order[k];
            const StoredLines& lines = savedLines[index];
            made.push_back(restored(savedItems[index], lines, labelsOf(lines, known), stamp,
                                    firstRevision + quint64(k), firstGeneration + quint64(k)));
        }
    });

    m_turnsByItem.reserve(count);
    m_uuidByItem.reserve(count);
    m_madeOnByItem.reserve(count);
    m_changedByItem.reserve(count);
    m_lastWritten.reserve(count);
    m_audioByItem.reserve(count);
    m_speakersByItem.reserve(count);
    QList<Item> records;
    records.reserve(count);
    std::vector<int> ids;
    ids.reserve(std::size_t(count));
    for (std::vector<Restored>& made : slices)
        for (Restored& record : made) {
            interrupted = interrupted || record.interrupted;
            if (record.interrupted) m_cutAtStart.append(record.saved->id);
            m_mintedUUIDs = m_mintedUUIDs || record.minted;
            m_nextID = std::max(m_nextID, record.saved->id + 1);
            ids.push_back(record.saved->id);
            records.append(record.record);
        }

    // Each of these fills maps of its own, record by record in list order, so a later record of
    // an id replaces an earlier one in every map as one pass over the records would.
    const auto lines = [&](const Restored& record) {
        const int id = record.saved->id;
        m_turnsByItem.insertEntry(id, record.lines);
        if (!record.table.empty()) m_speakersByItem.insert(id, record.table);
        if (record.saved->audioPath) setAudio(*record.saved->audioPath, id, false);
    };
    const auto processing = [&](const Restored& record) {
        const LibraryStore::SavedItem& saved = *record.saved;
        const int id = saved.id;
        if (saved.processingIdentity) {
            m_processingIdentityByItem.insert(id, *saved.processingIdentity);
            indexIdentity(*saved.processingIdentity, id);
        }
        if (record.state) {
            indexIdentity(record.state->identity, id);
            m_processingByItem.insert(id, *record.state);
        }
        if (saved.pendingMarks && !saved.pendingMarks->isEmpty())
            m_pendingMarksByItem.insert(id, *saved.pendingMarks);
        if (saved.pendingShots && !saved.pendingShots->empty())
            m_pendingShotsByItem.insert(id, *saved.pendingShots);
        if (!record.drops.isEmpty()) m_droppedByItem.insert(id, record.drops);
    };
    const auto identity = [&](const Restored& record) {
        const LibraryStore::SavedItem& saved = *record.saved;
        const int id = saved.id;
        m_uuidByItem.insert(id, record.uuid);
        if (saved.madeOn) m_madeOnByItem.insert(id, *saved.madeOn);
        m_changedByItem.insert(id, saved.changedAt.value_or(saved.date));
        if (saved.summary) m_summaryByItem.insert(id, *saved.summary);
    };
    std::sort(ids.begin(), ids.end());
    if (sliceCount > 1 && std::adjacent_find(ids.cbegin(), ids.cend()) == ids.cend()) {
        // Ids are unique: every map holds only its record's own values, which the record's kept
        // state already took, so the maps are filled at once.
        const auto kept = [&](Restored& record) {
            identity(record);
            // The record as saved: a state marked interrupted dates a change at the next write.
            const LibraryStore::SavedItem& saved = *record.saved;
            m_lastWritten.emplace(saved.id, Written{record.record.title, record.record.duration, record.record.date,
                                                    record.lines, saved.summary, saved.processingIdentity,
                                                    saved.processing, std::nullopt, record.generation});
        };
        const auto each = [&](const auto& fill) {
            for (std::vector<Restored>& made : slices)
                for (Restored& record : made)
                    fill(record);
        };
        runSlices(3, [&](std::size_t fill) {
            if (fill == 0) each(lines);
            if (fill == 1) each(processing);
            if (fill == 2) each(kept);
        });
    } else {
        // A record of an id seen before keeps what the maps then hold.
        for (std::vector<Restored>& made : slices)
            for (Restored& record : made) {
                lines(record);
                processing(record);
                identity(record);
                Written read = written(record.record);
                read.state = record.saved->processing;
                read.generation = record.generation;
                m_lastWritten.emplace(record.saved->id, std::move(read));
            }
    }
    // Records given back after the start join those the list holds, newest first as at a load.
    if (!m_recorded.isEmpty()) {
        records = m_recorded + records;
        std::stable_sort(records.begin(), records.end(),
                         [](const Item& a, const Item& b) { return a.date > b.date; });
    }
    m_recorded = std::move(records);
    m_rowsKnown = false;
}

void Library::startUpPasses() {
    m_startUpPending = false;
    if (adoptNamesIntoTables()) persistQuietly();
    restampAll();
    encodeAhead();
}

bool Library::adoptNamesIntoTables() {
    const PeopleDirectory& people = LibraryHooks::shared().people;
    if (!people.personNamed || !people.add) return false;
    int count = 0;
    for (const int item : m_turnsByItem.keys()) {
        for (const TurnStore::VoiceLines& voice : m_turnsByItem.voices(item)) {
            if (speakerPerson(voice.voice.id, item)) continue;
            // A voice the user hid (a forgotten name hides all of its voices) stays nobody's.
            if (people.hidden && people.hidden(voice.voice.id, item)) continue;
            const QString label = voice.label.trimmed();
            if (label.isEmpty() || Voice::isSeparationLabel(label)) continue;
            const std::optional<Person> found = people.personNamed(label);
            const Person person = found ? *found : people.add(label);
            m_speakersByItem[item][voice.voice.id] = person.id;
            ++count;
        }
    }
    if (count == 0) return false;
    raiseTranscriptRevision();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("люди: перенёс из подписей в таблицу спикеров - голосов %1").arg(count));
    return true;
}

void Library::restampAll() {
    const QList<int> items = m_turnsByItem.keys();
    for (const int item : items)
        restamp(item);
    raiseTranscriptRevision();
}

bool Library::restamp(int item) {
    if (!m_turnsByItem.contains(item)) return false;
    const SpeakerTable table = m_speakersByItem.value(item);
    const auto& person = LibraryHooks::shared().people.person;
    const bool changed =
        m_turnsByItem.restamp(item, [&](int voice, const QString& label) -> TurnStore::Binding {
            const auto entry = table.find(voice);
            if (entry == table.end()) return {std::nullopt, label};
            if (person)
                if (const auto known = person(entry->second)) return {entry->second, known->name};
            return {entry->second, label};
        });
    if (!changed) return false;
    refreshShares(item);
    return true;
}

} // namespace sorvel::proto
