/*
 * Applies edits to the recorded items, their transcript lines, speaker bindings and summaries, and
 * saves after each change. An edit that moves lines between voices works on a copy of the list,
 * stores it whole, restamps it, raises the transcript revision and refreshes the shares before
 * saving. Renames, speaker bindings and line moves also register an undo that holds the earlier
 * state by value and finds the item again by id. Text typed into a line or a summary, and the
 * clearing of all speaker tables, register none.
 */
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/ProtoData.h"

#include <QTimer>

namespace sorvel::proto {

QList<Share> Library::shares(const QList<Turn>& turns) {
    return TurnStore::shares(turns);
}

// Returns false when nothing changes: a blank title, an unknown item, or a title equal to the
// present one after trimming. The trimmed title is what gets stored.
bool Library::rename(int item, const QString& title) {
    const QString cut = title.trimmed();
    if (cut.isEmpty()) return false;
    const int row = indexOf(item);
    if (row < 0) return false;
    const QString previous = m_recorded.at(row).title;
    if (previous == cut) return false;
    Item updated = m_recorded.at(row);
    updated.title = cut;
    updated.origin = std::nullopt;
    updated.inMemory = true;
    replaceRecordAt(row, std::move(updated));
    persistQuietly();
    registerUndo(QStringLiteral("переименование записи"), [item, previous](Library& library) {
        // The row is looked up again by id, since records may have shifted or gone by the time the
        // undo runs.
        const int at = library.indexOf(item);
        if (at < 0) return;
        Item reverted = library.m_recorded.at(at);
        reverted.title = previous;
        library.replaceRecordAt(at, std::move(reverted));
        library.persistQuietly();
    });
    return true;
}

// Maps line ids to voice ids and returns how many lines really moved. Zero means that nothing was
// stored, saved or registered for undo.
int Library::retag(const QHash<QUuid, int>& targets, int item) {
    const QList<Turn>* found = m_turnsByItem.find(item);
    if (targets.isEmpty() || !found) return 0;
    const QList<Turn> before = *found;
    // Voices already speaking in this item, each with the label of its first line. A target
    // outside this set is skipped, so retagging cannot bring in a new voice.
    QHash<int, std::pair<Voice, QString>> voices;
    for (const Turn& turn : before)
        if (!voices.contains(turn.voice.id)) voices.insert(turn.voice.id, {turn.voice, turn.label});
    QList<Turn> lines = before;
    int moved = 0;
    for (Turn& line : lines) {
        const auto target = targets.constFind(line.id);
        // If three lines are targeted, one already with its voice and one sent to an unknown
        // voice, only the third moves and the result is 1.
        if (target == targets.cend() || *target == line.voice.id || !voices.contains(*target)) continue;
        const auto& [voice, label] = voices[*target];
        // A moved line gets a fresh id while its text and time stay. It still carries the old
        // person here, so the restamp has to follow the insert.
        line = Turn{freshID(), voice, label, line.person, line.text, line.time};
        ++moved;
    }
    if (moved == 0) return 0;
    m_turnsByItem.insert(item, lines);
    restamp(item);
    raiseTranscriptRevision();
    refreshShares(item);
    persistQuietly();
    registerUndo(QStringLiteral("перенос реплик"),
                 [item, before](Library& library) { library.restoreLines(item, before); });
    return moved;
}

// Shared undo step for retag and move. It puts the whole earlier list back, old line ids included,
// and then tells the hook, if one is set, that the item's lines were replaced.
void Library::restoreLines(int item, const QList<Turn>& lines) {
    m_turnsByItem.insert(item, lines);
    raiseTranscriptRevision();
    refreshShares(item);
    persistQuietly();
    if (const auto& replaced = LibraryHooks::shared().linesReplaced) replaced(item);
}

// An empty person removes the voice's binding. Asking for the binding already in place does
// nothing, so it adds no undo step.
void Library::setSpeaker(const std::optional<QUuid>& person, int voice, int item) {
    // For an item without a table this is an empty one, and undo then stores that empty table.
    const SpeakerTable before = m_speakersByItem.value(item);
    if (speakerPerson(voice, item) == person) return;
    if (!person) {
        if (const auto table = m_speakersByItem.find(item); table != m_speakersByItem.end())
            table->erase(voice);
    } else {
        m_speakersByItem[item][voice] = *person;
    }
    // The turns carry the new names before the revision tells anyone to read them.
    restamp(item);
    raiseTranscriptRevision();
    persistQuietly();
    registerUndo(QStringLiteral("назначение спикера"), [item, before](Library& library) {
        library.m_speakersByItem.insert(item, before);
        library.restamp(item);
        library.raiseTranscriptRevision();
        library.persistQuietly();
    });
    if (person)
        if (const auto& note = LibraryHooks::shared().noteHandName) {
            // Runs from the event loop after this call has returned. The hook and its arguments
            // are captured by value, and passing this as context drops the call if the library is
            // destroyed first. Removing a binding or undoing one sends no note.
            QTimer::singleShot(0, this, [note, item, voice, person = *person] { note(item, voice, person); });
        }
}

// Changes only the text of a summary that already exists; an item without one is left alone.
void Library::editSummary(const QString& text, int item) {
    const auto found = m_summaryByItem.find(item);
    if (found == m_summaryByItem.end()) return;
    found->text = text;
    persistQuietly();
}

// Replaces the item's whole summary. An empty digest is ignored, so it cannot wipe one already
// stored. Unlike the edits around it, this saves through persistThrowing.
void Library::storeSummary(const SorvelLink::Digest& digest, int item) {
    if (digest.isEmpty()) return;
    m_summaryByItem.insert(item, digest);
    persistThrowing();
}

// Finds the voices bound to the person across all items, as pairs of item id and voice. A voice
// bound in the table but with no line in its item is left out, because there is no line to take
// the Voice from.
QList<std::pair<int, Voice>> Library::clusters(const QUuid& person) const {
    QList<std::pair<int, Voice>> result;
    for (const Item& record : items()) {
        const auto table = m_speakersByItem.constFind(record.id);
        if (table == m_speakersByItem.cend()) continue;
        // Each voice as its first line shows it; the introduction's lines are not in the store.
        QList<TurnStore::VoiceLines> voices = m_turnsByItem.voices(record.id);
        if (!m_turnsByItem.contains(record.id))
            for (const Turn& line : turns(record.id))
                if (std::none_of(voices.cbegin(), voices.cend(), [&](const TurnStore::VoiceLines& known) {
                        return known.voice.id == line.voice.id;
                    }))
                    voices.append({line.voice, line.label, line.person});
        for (const auto& [voice, bound] : *table) {
            if (bound != person) continue;
            const auto first =
                std::find_if(voices.cbegin(), voices.cend(),
                             [voice = voice](const auto& known) { return known.voice.id == voice; });
            if (first != voices.cend()) result.append({record.id, first->voice});
        }
    }
    return result;
}

void Library::clearSpeakerTables() {
    // Looks inside the tables, because erasing a binding or undoing one can leave an empty table
    // behind; those alone are no reason to raise the revision and save.
    const bool anyBinding = std::any_of(m_speakersByItem.cbegin(), m_speakersByItem.cend(),
                                        [](const SpeakerTable& table) { return !table.empty(); });
    if (!anyBinding) return;
    m_speakersByItem.clear();
    raiseTranscriptRevision();
    restampAll();
    persistQuietly();
}

// Saves through persistSoon, and neither raises the transcript revision nor registers an undo.
// Unchanged text returns early.
void Library::updateTurn(int item, const QUuid& turn, const QString& text) {
    const QList<Turn>* found = m_turnsByItem.find(item);
    if (!found) return;
    const auto line =
        std::find_if(found->cbegin(), found->cend(), [&](const Turn& t) { return t.id == turn; });
    if (line == found->cend() || line->text == text) return;
    // Kept as an index because the iterator belongs to the list as read, and opening it for
    // writing may detach it from that data.
    const qsizetype at = line - found->cbegin();
    // The line keeps its id: editing looks its lines up by id across keystrokes, an undo and a revert.
    (*m_turnsByItem.edit(item))[at].text = text;
    persistSoon();
}

// Gives all lines of the first voice to the second. Merging voice 2 into voice 1 rewrites the
// lines of 2 and drops the binding of 2, while the binding of 1 stays and holds for the joined
// lines.
void Library::merge(const Voice& voice, const Voice& into, int item) {
    if (voice.id == into.id) return;
    const QList<Turn>* found = m_turnsByItem.find(item);
    if (!found) return;
    // Both the lines and the bindings are copied before the change, since the merge alters both
    // and undo must put them back together.
    const QList<Turn> beforeLines = *found;
    const SpeakerTable beforeTable = m_speakersByItem.value(item);
    const auto first = std::find_if(beforeLines.cbegin(), beforeLines.cend(),
                                    [&](const Turn& turn) { return turn.voice.id == into.id; });
    // The label comes from the target's first line, so the joined lines read like its own; a
    // target with no lines yet lends its name.
    const QString label = first != beforeLines.cend() ? first->label : into.name;
    QList<Turn> lines = beforeLines;
    for (Turn& line : lines)
        if (line.voice.id == voice.id) line = Turn{freshID(), into, label, line.person, line.text, line.time};
    m_turnsByItem.insert(item, lines);
    if (const auto table = m_speakersByItem.find(item); table != m_speakersByItem.end())
        table->erase(voice.id);
    restamp(item);
    raiseTranscriptRevision();
    refreshShares(item);
    persistQuietly();
    Trace::write(Trace::Kind::action, QStringLiteral("спикеры: «%1» слит с «%2»").arg(voice.name, into.name));
    registerUndo(QStringLiteral("объединение спикеров"), [item, beforeLines, beforeTable](Library& library) {
        library.m_turnsByItem.insert(item, beforeLines);
        library.m_speakersByItem.insert(item, beforeTable);
        library.restamp(item);
        library.raiseTranscriptRevision();
        library.refreshShares(item);
        library.persistQuietly();
    });
}

// Gives a single line to another voice. Unlike retag, it accepts a voice that has no lines in the
// item yet, such as one made by newVoice.
void Library::move(const QUuid& turn, const Voice& to, int item) {
    const QList<Turn>* found = m_turnsByItem.find(item);
    if (!found) return;
    const QList<Turn> before = *found;
    const auto line =
        std::find_if(before.cbegin(), before.cend(), [&](const Turn& t) { return t.id == turn; });
    if (line == before.cend() || line->voice.id == to.id) return;
    const auto first =
        std::find_if(before.cbegin(), before.cend(), [&](const Turn& t) { return t.voice.id == to.id; });
    const QString label = first != before.cend() ? first->label : to.name;
    const QString time = line->time;
    QList<Turn> lines = before;
    // The iterator points into the untouched copy, so its offset gives the same line in the list
    // being changed.
    lines[line - before.cbegin()] = Turn{freshID(), to, label, line->person, line->text, line->time};
    m_turnsByItem.insert(item, lines);
    restamp(item);
    raiseTranscriptRevision();
    refreshShares(item);
    persistQuietly();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("спикеры: реплика на %1 отдана «%2»").arg(time, to.name));
    registerUndo(QStringLiteral("перенос реплики"),
                 [item, before](Library& library) { library.restoreLines(item, before); });
}

// Only builds the voice; nothing is stored until a line is given to it.
Voice Library::newVoice(int item, const std::optional<QString>& name) const {
    const qsizetype lines = m_turnsByItem.lineCount(item);
    int id = 1;
    if (lines > 0) {
        const QList<TurnStore::VoiceLines> voices = m_turnsByItem.voices(item);
        int largest = voices.front().voice.id;
        for (const TurnStore::VoiceLines& voice : voices)
            largest = std::max(largest, voice.voice.id);
        // One past the largest id rather than the number of voices, because merging leaves gaps:
        // with voices 1 and 3 the new id is 4, where counting would give 3 again. An item without
        // lines starts at 1.
        id = largest + 1;
    }
    static constexpr double opacities[] = {1.0, 0.72, 0.5, 0.34, 0.26};
    const double opacity = opacities[std::min<qsizetype>(lines, 4)];
    return {id, name.value_or(QStringLiteral("Спикер %1").arg(id)), Voice::shade(opacity)};
}

} // namespace sorvel::proto
