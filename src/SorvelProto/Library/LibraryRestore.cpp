#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"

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

// Labels of a saved record's voices: the user "Ты", separation labels as saved, and every other
// voice (a person's name once stood there) "Собеседник n", counting on from the largest number.
QHash<int, QString> labelsOf(const QList<LibraryStore::SavedTurn>& turns) {
    QHash<int, QString> labels;
    QList<int> others;
    for (const LibraryStore::SavedTurn& turn : turns) {
        if (labels.contains(turn.voiceID) || others.contains(turn.voiceID)) continue;
        if (turn.voiceID == Voice::meID)
            labels.insert(turn.voiceID, Voice::me().name);
        else if (!turn.voiceName.isEmpty() && Voice::isSeparationLabel(turn.voiceName))
            labels.insert(turn.voiceID, turn.voiceName);
        else
            others.append(turn.voiceID);
    }
    int number = 0;
    for (const QString& label : std::as_const(labels))
        if (const auto n = Library::labelNumber(label)) number = std::max(number, *n);
    for (const int voice : others)
        labels.insert(voice, QStringLiteral("Собеседник %1").arg(++number));
    return labels;
}

} // namespace

void Library::restoreFromFile() {
    LibraryStore::Read read = LibraryStore::load();
    if (std::holds_alternative<LibraryStore::Missing>(read)) return;
    if (const auto* unreadable = std::get_if<LibraryStore::Unreadable>(&read)) {
        m_readBroken = true;
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("библиотека не прочиталась - ") + unreadable->message);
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
        return;
    }
    auto& loaded = std::get<LibraryStore::Loaded>(read);
    m_keepPreviousOnce = loaded.lost > 0 || loaded.gravesLost;
    if (loaded.graves)
        for (const SorvelLink::Grave& grave : *loaded.graves)
            m_graves[grave.uuid] = grave.at;
    bool interrupted = false;
    restoreItems(loaded.items, interrupted);
    if (m_mintedUUIDs || interrupted) {
        m_mintedUUIDs = false;
        persistQuietly();
    }
}

void Library::restoreItems(const QList<LibraryStore::SavedItem>& savedItems, bool& interrupted) {
    QList<const LibraryStore::SavedItem*> order;
    order.reserve(savedItems.size());
    for (const auto& saved : savedItems)
        order.append(&saved);
    std::stable_sort(order.begin(), order.end(),
                     [](const auto* a, const auto* b) { return a->date > b->date; });

    const QDateTime stamp = now();
    QList<Item> records;
    records.reserve(order.size());
    m_turnsByItem.reserve(order.size());
    m_uuidByItem.reserve(order.size());
    m_changedByItem.reserve(order.size());
    m_lastWritten.reserve(order.size());
    for (const LibraryStore::SavedItem* saved : order) {
        const int id = saved->id;
        const QHash<int, QString> labels = labelsOf(saved->turns);
        QList<Turn> lines;
        lines.reserve(saved->turns.size());
        for (const LibraryStore::SavedTurn& turn : saved->turns) {
            const QString& label = labels[turn.voiceID];
            lines.append({freshID(), Voice{turn.voiceID, label, Voice::shade(turn.shade)}, label, turn.person,
                          turn.text, turn.time});
        }

        SpeakerTable table;
        if (saved->speakers)
            for (const auto& [key, value] : *saved->speakers) {
                const QByteArray keyText = key.toUtf8();
                const auto voice =
                    JsonReading::decimalKey(std::string_view(keyText.constData(), keyText.size()));
                const QByteArray valueText = value.toLatin1();
                const auto person =
                    JsonReading::uuidFromText(std::string_view(valueText.constData(), valueText.size()));
                if (voice && person) table[*voice] = *person;
            }
        if (table.empty())
            for (const Turn& line : lines)
                if (line.person) table[line.voice.id] = *line.person;

        std::optional<RecordProcessingState> state = saved->processing;
        if (state && state->phase != ProcessingPhase::failed) {
            state->phase = ProcessingPhase::failed;
            state->failure = ProcessingFailure::interrupted;
            state->progress = std::nullopt;
            state->updatedAt = stamp;
            state->emptiedByFilter = std::nullopt;
            interrupted = true;
        }

        Item record = newRecord(
            id, saved->kind == QStringLiteral("document") ? ItemKind::document : ItemKind::recording,
            saved->date, saved->title, saved->caption.value_or(length(saved->duration)));
        record.shares = shares(lines);
        record.badge = state ? badge(*state) : ItemBadge::none();

        m_lastWritten.insert(id, fingerprintOf(shape(record, lines, saved->summary, saved->processingIdentity,
                                                     saved->processing)));
        records.append(std::move(record));
        m_turnsByItem.insert(id, std::move(lines));
        if (!table.empty()) m_speakersByItem.insert(id, std::move(table));
        if (saved->audioPath) setAudio(*saved->audioPath, id, false);
        if (saved->processingIdentity) {
            m_processingIdentityByItem.insert(id, *saved->processingIdentity);
            indexIdentity(*saved->processingIdentity, id);
        }
        if (state) {
            indexIdentity(state->identity, id);
            m_processingByItem.insert(id, *state);
        }
        if (saved->pendingMarks && !saved->pendingMarks->isEmpty())
            m_pendingMarksByItem.insert(id, *saved->pendingMarks);
        if (saved->pendingShots && !saved->pendingShots->empty())
            m_pendingShotsByItem.insert(id, *saved->pendingShots);
        if (saved->uuid) {
            m_uuidByItem.insert(id, *saved->uuid);
        } else {
            m_uuidByItem.insert(id, freshID().toString(QUuid::WithoutBraces).toUpper());
            m_mintedUUIDs = true;
        }
        if (saved->madeOn) m_madeOnByItem.insert(id, *saved->madeOn);
        m_changedByItem.insert(id, saved->changedAt.value_or(saved->date));
        if (saved->summary) m_summaryByItem.insert(id, *saved->summary);
        if (!saved->dropped.isEmpty()) {
            QList<DroppedSegment> drops;
            for (const LibraryStore::SavedDrop& drop : saved->dropped)
                drops.append({drop.start, drop.end, drop.text, reasonFrom(drop.reason, drop.count)});
            m_droppedByItem.insert(id, std::move(drops));
        }
        m_nextID = std::max(m_nextID, id + 1);
    }
    m_recorded = std::move(records);
}

void Library::startUpPasses() {
    adoptNamesIntoTables();
    restampAll();
}

void Library::adoptNamesIntoTables() {
    const PeopleDirectory& people = LibraryHooks::shared().people;
    if (!people.personNamed || !people.add) return;
    int count = 0;
    for (auto it = m_turnsByItem.cbegin(); it != m_turnsByItem.cend(); ++it) {
        const int item = it.key();
        QSet<int> seen;
        for (const Turn& turn : *it) {
            if (seen.contains(turn.voice.id)) continue;
            seen.insert(turn.voice.id);
            if (speakerPerson(turn.voice.id, item)) continue;
            const QString label = turn.label.trimmed();
            if (label.isEmpty() || Voice::isSeparationLabel(label)) continue;
            const std::optional<Person> found = people.personNamed(label);
            const Person person = found ? *found : people.add(label);
            m_speakersByItem[item][turn.voice.id] = person.id;
            ++count;
        }
    }
    if (count == 0) return;
    raiseTranscriptRevision();
    persistQuietly();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("люди: перенёс из подписей в таблицу спикеров - голосов %1").arg(count));
}

void Library::restampAll() {
    const QList<int> items = m_turnsByItem.keys();
    for (const int item : items)
        restamp(item);
    raiseTranscriptRevision();
}

bool Library::restamp(int item) {
    const auto found = m_turnsByItem.find(item);
    if (found == m_turnsByItem.end()) return false;
    const SpeakerTable table = m_speakersByItem.value(item);
    const auto& person = LibraryHooks::shared().people.person;
    QList<Turn> lines = *found;
    bool changed = false;
    for (Turn& line : lines) {
        std::optional<QUuid> bound;
        QString name = line.label;
        if (const auto entry = table.find(line.voice.id); entry != table.end()) {
            bound = entry->second;
            if (person)
                if (const auto known = person(entry->second)) name = known->name;
        }
        if (line.person == bound && line.voice.name == name) continue;
        line = Turn{freshID(), Voice{line.voice.id, name, line.voice.color}, line.label, bound, line.text,
                    line.time};
        changed = true;
    }
    if (!changed) return false;
    m_turnsByItem.insert(item, std::move(lines));
    refreshShares(item);
    return true;
}

} // namespace sorvel::proto
