#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/ProtoData.h"

#include <QTimer>

namespace sorvel::proto {

QList<Share> Library::shares(const QList<Turn>& turns) {
    if (turns.isEmpty()) return {};
    std::vector<std::pair<int, double>> weights;
    QHash<int, Voice> voices;
    double total = 0;
    for (const Turn& turn : turns) {
        const double characters = Graphemes::count(turn.text);
        const auto it = std::find_if(weights.begin(), weights.end(),
                                     [&](const auto& entry) { return entry.first == turn.voice.id; });
        if (it == weights.end())
            weights.emplace_back(turn.voice.id, characters);
        else
            it->second += characters;
        voices.insert(turn.voice.id, turn.voice);
        total += characters;
    }
    if (total <= 0) return {};
    std::stable_sort(weights.begin(), weights.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<Share> result;
    result.reserve(qsizetype(weights.size()));
    for (const auto& [voice, weight] : weights)
        result.append({freshID(), voices.value(voice), weight / total});
    return result;
}

bool Library::rename(int item, const QString& title) {
    const QString cut = title.trimmed();
    if (cut.isEmpty()) return false;
    const int row = indexOf(item);
    if (row < 0) return false;
    const QString previous = m_recorded[row].title;
    if (previous == cut) return false;
    Item updated = m_recorded[row];
    updated.title = cut;
    updated.origin = std::nullopt;
    updated.inMemory = true;
    replaceRecordAt(row, std::move(updated));
    persistQuietly();
    registerUndo(QStringLiteral("переименование записи"), [item, previous](Library& library) {
        const int at = library.indexOf(item);
        if (at < 0) return;
        Item reverted = library.m_recorded[at];
        reverted.title = previous;
        library.replaceRecordAt(at, std::move(reverted));
        library.persistQuietly();
    });
    return true;
}

int Library::retag(const QHash<QUuid, int>& targets, int item) {
    const auto found = m_turnsByItem.constFind(item);
    if (targets.isEmpty() || found == m_turnsByItem.cend()) return 0;
    const QList<Turn> before = *found;
    QHash<int, std::pair<Voice, QString>> voices;
    for (const Turn& turn : before)
        if (!voices.contains(turn.voice.id)) voices.insert(turn.voice.id, {turn.voice, turn.label});
    QList<Turn> lines = before;
    int moved = 0;
    for (Turn& line : lines) {
        const auto target = targets.constFind(line.id);
        if (target == targets.cend() || *target == line.voice.id || !voices.contains(*target)) continue;
        const auto& [voice, label] = voices[*target];
        line = Turn{freshID(), voice, label, line.person, line.text, line.time};
        ++moved;
    }
    if (moved == 0) return 0;
    m_turnsByItem.insert(item, lines);
    raiseTranscriptRevision();
    restamp(item);
    refreshShares(item);
    persistQuietly();
    registerUndo(QStringLiteral("перенос реплик"),
                 [item, before](Library& library) { library.restoreLines(item, before); });
    return moved;
}

void Library::restoreLines(int item, const QList<Turn>& lines) {
    raiseTranscriptRevision();
    m_turnsByItem.insert(item, lines);
    refreshShares(item);
    persistQuietly();
}

void Library::setSpeaker(const std::optional<QUuid>& person, int voice, int item) {
    const SpeakerTable before = m_speakersByItem.value(item);
    if (speakerPerson(voice, item) == person) return;
    if (!person) {
        if (const auto table = m_speakersByItem.find(item); table != m_speakersByItem.end())
            table->erase(voice);
    } else {
        m_speakersByItem[item][voice] = *person;
    }
    raiseTranscriptRevision();
    restamp(item);
    persistQuietly();
    registerUndo(QStringLiteral("назначение спикера"), [item, before](Library& library) {
        library.m_speakersByItem.insert(item, before);
        library.raiseTranscriptRevision();
        library.restamp(item);
        library.persistQuietly();
    });
    if (person)
        if (const auto& note = LibraryHooks::shared().noteHandName) {
            QTimer::singleShot(0, this, [note, item, voice, person = *person] { note(item, voice, person); });
        }
}

void Library::editSummary(const QString& text, int item) {
    const auto found = m_summaryByItem.find(item);
    if (found == m_summaryByItem.end()) return;
    found->text = text;
    persistQuietly();
}

void Library::storeSummary(const SorvelLink::Digest& digest, int item) {
    if (digest.isEmpty()) return;
    m_summaryByItem.insert(item, digest);
    persistThrowing();
}

QList<std::pair<int, Voice>> Library::clusters(const QUuid& person) const {
    QList<std::pair<int, Voice>> result;
    for (const Item& record : items()) {
        const auto table = m_speakersByItem.constFind(record.id);
        if (table == m_speakersByItem.cend()) continue;
        const QList<Turn> lines = turns(record.id);
        for (const auto& [voice, bound] : *table) {
            if (bound != person) continue;
            const auto line = std::find_if(lines.cbegin(), lines.cend(), [voice = voice](const Turn& turn) {
                return turn.voice.id == voice;
            });
            if (line != lines.cend()) result.append({record.id, line->voice});
        }
    }
    return result;
}

void Library::clearSpeakerTables() {
    const bool anyBinding = std::any_of(m_speakersByItem.cbegin(), m_speakersByItem.cend(),
                                        [](const SpeakerTable& table) { return !table.empty(); });
    if (!anyBinding) return;
    m_speakersByItem.clear();
    raiseTranscriptRevision();
    restampAll();
    persistQuietly();
}

void Library::updateTurn(int item, const QUuid& turn, const QString& text) {
    const auto found = m_turnsByItem.find(item);
    if (found == m_turnsByItem.end()) return;
    const auto line = std::find_if(found->begin(), found->end(), [&](const Turn& t) { return t.id == turn; });
    if (line == found->end() || line->text == text) return;
    *line = Turn{freshID(), line->voice, line->label, line->person, text, line->time};
    persistSoon();
}

void Library::merge(const Voice& voice, const Voice& into, int item) {
    if (voice.id == into.id) return;
    const auto found = m_turnsByItem.constFind(item);
    if (found == m_turnsByItem.cend()) return;
    raiseTranscriptRevision();
    const QList<Turn> beforeLines = *found;
    const SpeakerTable beforeTable = m_speakersByItem.value(item);
    const auto first = std::find_if(beforeLines.cbegin(), beforeLines.cend(),
                                    [&](const Turn& turn) { return turn.voice.id == into.id; });
    const QString label = first != beforeLines.cend() ? first->label : into.name;
    QList<Turn> lines = beforeLines;
    for (Turn& line : lines)
        if (line.voice.id == voice.id) line = Turn{freshID(), into, label, line.person, line.text, line.time};
    m_turnsByItem.insert(item, lines);
    if (const auto table = m_speakersByItem.find(item); table != m_speakersByItem.end())
        table->erase(voice.id);
    restamp(item);
    refreshShares(item);
    persistQuietly();
    Trace::write(Trace::Kind::action, QStringLiteral("спикеры: «%1» слит с «%2»").arg(voice.name, into.name));
    registerUndo(QStringLiteral("объединение спикеров"), [item, beforeLines, beforeTable](Library& library) {
        library.raiseTranscriptRevision();
        library.m_turnsByItem.insert(item, beforeLines);
        library.m_speakersByItem.insert(item, beforeTable);
        library.restamp(item);
        library.refreshShares(item);
        library.persistQuietly();
    });
}

void Library::move(const QUuid& turn, const Voice& to, int item) {
    const auto found = m_turnsByItem.constFind(item);
    if (found == m_turnsByItem.cend()) return;
    const QList<Turn> before = *found;
    const auto line =
        std::find_if(before.cbegin(), before.cend(), [&](const Turn& t) { return t.id == turn; });
    if (line == before.cend() || line->voice.id == to.id) return;
    raiseTranscriptRevision();
    const auto first =
        std::find_if(before.cbegin(), before.cend(), [&](const Turn& t) { return t.voice.id == to.id; });
    const QString label = first != before.cend() ? first->label : to.name;
    const QString time = line->time;
    QList<Turn> lines = before;
    lines[line - before.cbegin()] = Turn{freshID(), to, label, line->person, line->text, line->time};
    m_turnsByItem.insert(item, lines);
    restamp(item);
    refreshShares(item);
    persistQuietly();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("спикеры: реплика на %1 отдана «%2»").arg(time, to.name));
    registerUndo(QStringLiteral("перенос реплики"),
                 [item, before](Library& library) { library.restoreLines(item, before); });
}

Voice Library::newVoice(int item, const std::optional<QString>& name) const {
    const QList<Turn> lines = m_turnsByItem.value(item);
    int id = 1;
    if (!lines.isEmpty()) {
        int largest = lines.front().voice.id;
        for (const Turn& line : lines)
            largest = std::max(largest, line.voice.id);
        id = largest + 1;
    }
    static constexpr double opacities[] = {1.0, 0.72, 0.5, 0.34, 0.26};
    const double opacity = opacities[std::min<qsizetype>(lines.size(), 4)];
    return {id, name.value_or(QStringLiteral("Спикер %1").arg(id)), Voice::shade(opacity)};
}

} // namespace sorvel::proto
