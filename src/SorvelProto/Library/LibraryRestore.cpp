#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/LibraryWriter.h"

#include <ctime>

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
    restoreItems(loaded.items, loaded.lines, interrupted);
    if (m_mintedUUIDs || interrupted) {
        m_mintedUUIDs = false;
        persistQuietly();
    }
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
    QList<Item> records;
    records.reserve(order.size());
    m_turnsByItem.reserve(order.size());
    m_uuidByItem.reserve(order.size());
    m_madeOnByItem.reserve(order.size());
    m_changedByItem.reserve(order.size());
    m_lastWritten.reserve(order.size());
    m_audioByItem.reserve(order.size());
    m_speakersByItem.reserve(order.size());
    KnownLabels known;
    for (const qsizetype index : order) {
        const LibraryStore::SavedItem* saved = &savedItems[index];
        const StoredLines& lines = savedLines[index];
        const int id = saved->id;
        // The lines stay as the file has them.
        m_turnsByItem.insertStored(id, lines, labelsOf(lines, known));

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
        if (table.empty() && lines.hasPersons())
            for (std::size_t i = 0; i < lines.size(); ++i)
                if (const auto person = lines.person(i)) table[lines[i].voiceID] = *person;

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
            saved->date, saved->title, saved->caption ? *saved->caption : length(saved->duration));
        record.shares = m_turnsByItem.shares(id).value_or(QList<Share>());
        record.badge = state ? badge(*state) : ItemBadge::none();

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
            m_uuidByItem.insert(id, upperCaseUuid(freshID()));
            m_mintedUUIDs = true;
        }
        if (saved->madeOn) m_madeOnByItem.insert(id, *saved->madeOn);
        m_changedByItem.insert(id, saved->changedAt.value_or(saved->date));
        if (saved->summary) m_summaryByItem.insert(id, *saved->summary);
        // The record as saved: a state marked interrupted above dates a change at the next write.
        Written read = written(record);
        read.state = saved->processing;
        read.generation = ++m_writtenGenerations;
        m_lastWritten.emplace(id, std::move(read));
        if (!saved->dropped.isEmpty()) {
            QList<DroppedSegment> drops;
            for (const LibraryStore::SavedDrop& drop : saved->dropped)
                drops.append({drop.start, drop.end, drop.text, reasonFrom(drop.reason, drop.count)});
            m_droppedByItem.insert(id, std::move(drops));
        }
        m_nextID = std::max(m_nextID, id + 1);
        records.append(std::move(record));
    }
    m_recorded = std::move(records);
    m_rowsKnown = false;
}

void Library::startUpPasses() {
    adoptNamesIntoTables();
    restampAll();
}

void Library::adoptNamesIntoTables() {
    const PeopleDirectory& people = LibraryHooks::shared().people;
    if (!people.personNamed || !people.add) return;
    int count = 0;
    for (const int item : m_turnsByItem.keys()) {
        for (const TurnStore::VoiceLines& voice : m_turnsByItem.voices(item)) {
            if (speakerPerson(voice.voice.id, item)) continue;
            const QString label = voice.label.trimmed();
            if (label.isEmpty() || Voice::isSeparationLabel(label)) continue;
            const std::optional<Person> found = people.personNamed(label);
            const Person person = found ? *found : people.add(label);
            m_speakersByItem[item][voice.voice.id] = person.id;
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
