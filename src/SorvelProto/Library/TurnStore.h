#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/Library/StoredLines.h"
#include "SorvelProto/Library/Turn.h"

#include <QByteArray>
#include <QHash>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace sorvel::proto {

class JsonWriter;

// The transcript lines of every record. Lines read from the library file stay in the file's UTF-8
// until a caller asks for them as turns; what the start-up passes, the lists and the saves need
// of them (each voice's label and shown name, the speaking shares, the change fingerprint, the
// stored form) is answered from the stored form itself. Every change to a record's lines goes
// through here, and each that may change their digest raises the record's revision. Main
// thread, except a Frozen copy.
class TurnStore {
public:
    // One voice of a record, as its first line shows it; voices in the order they first speak.
    struct VoiceLines {
        Voice voice;
        QString label;
        std::optional<QUuid> person;
    };
    // The person and the shown name a voice's lines are to carry.
    using Binding = std::pair<std::optional<QUuid>, QString>;
    // Stored lines with what the restore worked out of them.
    struct Stored;
    // What one record's lines are, whichever form they are in; kept to put them back later.
    struct Entry {
        // The turns, once decoded or set.
        QList<Turn> lines;
        // Until then, the lines as read, and per stored voice the binding a restamp gave it.
        std::shared_ptr<const Stored> stored;
        QList<std::optional<Binding>> stamps;
        // Raised by every change that may change the lines' digest; never reused.
        quint64 revision = 0;
    };

    // The lines of every record at one moment, for a save on another thread: reading it never
    // decodes, and no later change of the store reaches it.
    class Frozen {
    public:
        // The "turns" array of the record as the file keeps it.
        void write(int item, JsonWriter& writer) const;
        [[nodiscard]] QList<LibraryStore::SavedTurn> savedTurns(int item) const;
        // The record's revision at that moment (0: no lines).
        [[nodiscard]] quint64 revision(int item) const {
            const auto found = m_entries.constFind(item);
            return found == m_entries.cend() ? 0 : found->revision;
        }

    private:
        friend class TurnStore;
        QHash<int, Entry> m_entries;
    };

    TurnStore();
    ~TurnStore();

    [[nodiscard]] bool contains(int item) const;
    // The record's lines, read from the stored form on first use; nothing for an unknown record.
    [[nodiscard]] const QList<Turn>* find(int item) const;
    // The same, to change them: the record's revision rises.
    [[nodiscard]] QList<Turn>* edit(int item);
    [[nodiscard]] QList<Turn> value(int item) const;
    void insert(int item, QList<Turn> lines);
    // The entry of a record's lines as the file held them (settled), with the label the restore
    // gave each voice, by voice id, and a revision reserveRevisions gave out. Safe on any thread,
    // so a large library's entries are made a few at once.
    [[nodiscard]] static Entry storedEntry(StoredLines lines, const std::vector<std::pair<int, QString>>& labels,
                                           quint64 revision);
    // That many revisions never given out before; the first of them.
    quint64 reserveRevisions(qsizetype count);
    void insertEntry(int item, Entry entry);
    std::optional<QList<Turn>> take(int item);
    void remove(int item);
    void reserve(qsizetype size);
    [[nodiscard]] QList<int> keys() const;
    // The record's lines in whatever form they are, and putting such an entry back.
    [[nodiscard]] std::optional<Entry> entry(int item) const;
    void putBack(int item, const std::optional<Entry>& entry);

    [[nodiscard]] quint64 revision(int item) const;
    // The lines' texts in order, from whichever form they are in: stored lines stay undecoded.
    // Nothing for an unknown record.
    [[nodiscard]] std::optional<QStringList> texts(int item) const;
    // One line's text; empty past the end.
    [[nodiscard]] QString text(int item, qsizetype line) const;
    [[nodiscard]] bool isStored(int item) const;
    [[nodiscard]] qsizetype lineCount(int item) const;
    [[nodiscard]] QList<VoiceLines> voices(int item) const;
    // The speaking shares of the lines, by Library::shares' rule; nothing for an unknown record.
    [[nodiscard]] std::optional<QList<Share>> shares(int item) const;
    // Library::shares' rule over turns, and over an entry in either form.
    [[nodiscard]] static QList<Share> shares(const QList<Turn>& turns);
    [[nodiscard]] static QList<Share> entryShares(const Entry& entry);
    // Gives every line the person and shown name binding gives its voice (from the voice id and
    // the line's label); true when any line changed.
    bool restamp(int item, const std::function<Binding(int voice, const QString& label)>& binding);
    // Whether any line's shown name passes test.
    [[nodiscard]] bool anyShownName(int item, const std::function<bool(const QString&)>& test) const;
    // A digest of every line's voice id, shown name, time and text, in order: what a record's
    // change fingerprint takes of its lines. An empty entry stands for a record without lines.
    [[nodiscard]] static QByteArray print(const Entry& entry);

    [[nodiscard]] Frozen freeze() const;

    // Per voice (voice and weight, in the order voices first speak): each voice's share of the
    // weight, heaviest first, with fresh ids.
    static QList<Share> sharesOf(const std::vector<std::pair<Voice, double>>& weights);

private:
    Entry* decoded(int item) const;

    mutable QHash<int, Entry> m_entries;
    quint64 m_revisions = 0;
};

} // namespace sorvel::proto
