/*
 * Keeps each record's transcript lines in a hash, either as the file's UTF-8 with a summary per
 * voice or as decoded turns. storedEntry() builds the first form, and find(), edit() and take()
 * move a record to the second through decoded(). Digest, shares, names and saving branch on
 * Entry::stored and have to agree across both forms. Names and persons given to stored lines wait
 * as one stamp per voice and are merged in on decoding. Revisions come from one rising counter,
 * which decoding leaves alone.
 */
#include "SorvelProto/Library/TurnStore.h"

#include "SorvelProto/Library/Fingerprint.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/JsonWriter.h"

#include <algorithm>

namespace sorvel::proto {

// Filled by storedEntry() and held as a pointer to const from then on, so copies of an entry can
// share it, a Frozen on another thread included. Names given later therefore go to Entry::stamps,
// not in here.
struct TurnStore::Stored {
    struct VoiceInfo {
        int id = 0;
        QString label;
        // Encoded once per voice, so that print() and Frozen::write() need not convert the label
        // again for every line.
        QByteArray labelUtf8;
        QColor firstColor;
        QColor lastColor;
        double lastShade = 0;
        std::optional<QUuid> firstPerson;
        // Every line of the voice carries firstPerson.
        bool onePerson = true;
        double weight = 0;
    };

    StoredLines lines;
    std::vector<VoiceInfo> voices;
    // Per line, its voice's index in voices.
    std::vector<std::uint32_t> voiceOf;
};

namespace {

// The opacity written for a line: the load rebuilds the voice's colour from it.
double writtenShade(int voice) {
    switch (voice) {
    case 0:
        return 1.0;
    case 100:
        return 0.72;
    case 101:
        return 0.5;
    case 102:
        return 0.34;
    // 103 shares its value with the unknown voice, and 101 with the default, so the opacity alone
    // does not tell voices apart; the savers pass the voice id beside it.
    case 103:
    case Voice::unknownID:
        return 0.26;
    default:
        return 0.5;
    }
}

// Parts the fields that print() feeds to the digest; another separator would change the digest of
// every record with lines.
constexpr std::string_view middleDot = "\u00B7";

} // namespace

TurnStore::TurnStore() = default;
TurnStore::~TurnStore() = default;

bool TurnStore::contains(int item) const {
    return m_entries.contains(item);
}

TurnStore::Entry* TurnStore::decoded(int item) const {
    // Changes go through a non-const look-up, so a Frozen copy sharing the entries keeps its own.
    const auto found = m_entries.find(item);
    if (found == m_entries.end()) return nullptr;
    Entry& entry = *found;
    if (!entry.stored) return &entry;
    const Stored& stored = *entry.stored;
    QList<Turn> lines;
    lines.reserve(qsizetype(stored.lines.size()));
    for (std::size_t i = 0; i < stored.lines.size(); ++i) {
        const StoredLines::Line& line = stored.lines[i];
        const std::uint32_t index = stored.voiceOf[i];
        const Stored::VoiceInfo& voice = stored.voices[index];
        const std::optional<Binding>& stamp = entry.stamps[qsizetype(index)];
        // A stamp replaces the name and the person only. The label stays the one given at the
        // restore, because restamp() hands it to its binding again after decoding.
        lines.append({freshID(),
                      Voice{voice.id, stamp ? stamp->second : voice.label, Voice::shade(line.shade)},
                      voice.label, stamp ? stamp->first : stored.lines.person(i), textOf(line.text),
                      textOf(line.time)});
    }
    // The reference stored points into entry.stored, so the turns must be complete before the
    // reset. The stamps go too, as their indices mean nothing without the stored voices. The
    // revision stays: names, times and texts are the same as before.
    entry.lines = std::move(lines);
    entry.stored.reset();
    entry.stamps.clear();
    return &entry;
}

const QList<Turn>* TurnStore::find(int item) const {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return nullptr;
    if (!found->stored) return &found->lines;
    // The pointer leads into the hash, so it holds only until the store next changes; look the
    // record up again after an insert or a removal.
    return &decoded(item)->lines;
}

QList<Turn>* TurnStore::edit(int item) {
    Entry* entry = decoded(item);
    if (!entry) return nullptr;
    // The revision rises when the pointer is handed out, not when a line changes. Call this anew
    // for each round of changes: the look-up is also what parts the hash from a Frozen taken in
    // between.
    entry->revision = ++m_revisions;
    return &entry->lines;
}

QList<Turn> TurnStore::value(int item) const {
    const QList<Turn>* lines = find(item);
    return lines ? *lines : QList<Turn>();
}

void TurnStore::insert(int item, QList<Turn> lines) {
    // QHash::emplace replaces the value of a key already present, so this also overwrites a
    // record's earlier lines, under a new revision.
    m_entries.emplace(item, Entry{std::move(lines), nullptr, {}, ++m_revisions});
}

TurnStore::Entry TurnStore::storedEntry(StoredLines lines, const std::vector<std::pair<int, QString>>& labels,
                                        quint64 revision) {
    auto stored = std::make_shared<Stored>();
    stored->voiceOf.reserve(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const StoredLines::Line& line = lines[i];
        const std::optional<QUuid> person = lines.person(i);
        std::uint32_t index = 0;
        // Voices are entered at their first line, so their indices follow the order in which they
        // first speak. voices() and the ties in sharesOf() rely on that order.
        while (index < stored->voices.size() && stored->voices[index].id != line.voiceID)
            ++index;
        if (index == stored->voices.size()) {
            Stored::VoiceInfo voice;
            voice.id = line.voiceID;
            // When an id is listed twice the last label wins; a voice that is not listed keeps an
            // empty label.
            for (const auto& [id, label] : labels)
                if (id == line.voiceID) voice.label = label;
            voice.labelUtf8 = voice.label.toUtf8();
            voice.firstColor = Voice::shade(line.shade);
            voice.firstPerson = person;
            stored->voices.push_back(std::move(voice));
        }
        Stored::VoiceInfo& voice = stored->voices[index];
        voice.lastShade = line.shade;
        voice.onePerson = voice.onePerson && person == voice.firstPerson;
        // The character counts are filled in by the builder's settle(), so the lines have to be
        // settled before they come here, or the weights stay 0 and the record shows no shares.
        voice.weight += line.characters;
        stored->voiceOf.push_back(index);
    }
    for (Stored::VoiceInfo& voice : stored->voices)
        voice.lastColor = Voice::shade(voice.lastShade);
    stored->lines = std::move(lines);
    // One empty stamp per voice: the other methods index stamps by voice without checking, so the
    // two lists must keep equal length.
    return Entry{{}, stored, QList<std::optional<Binding>>(qsizetype(stored->voices.size())), revision};
}

quint64 TurnStore::reserveRevisions(qsizetype count) {
    // With the counter at 5 and a count of 3 this returns 6 and moves the counter to 8, so 6, 7
    // and 8 are the caller's and the next change gets 9. A count of 0 or less reserves nothing.
    const quint64 first = m_revisions + 1;
    m_revisions += quint64(std::max<qsizetype>(count, 0));
    return first;
}

void TurnStore::insertEntry(int item, Entry entry) {
    m_entries.emplace(item, std::move(entry));
}

std::optional<QList<Turn>> TurnStore::take(int item) {
    Entry* entry = decoded(item);
    if (!entry) return std::nullopt;
    // Moved out before remove(), which destroys the entry that the pointer leads to.
    std::optional<QList<Turn>> lines(std::move(entry->lines));
    remove(item);
    return lines;
}

void TurnStore::remove(int item) {
    m_entries.remove(item);
}

void TurnStore::reserve(qsizetype size) {
    m_entries.reserve(size);
}

QList<int> TurnStore::keys() const {
    return m_entries.keys();
}

std::optional<TurnStore::Entry> TurnStore::entry(int item) const {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return std::nullopt;
    // Copying an entry shares its turns and its stored form rather than duplicating them, so
    // keeping one for putBack() is cheap.
    return *found;
}

void TurnStore::putBack(int item, const std::optional<Entry>& entry) {
    // The entry keeps its revision: it stands for these very lines.
    if (entry)
        m_entries.insert(item, *entry);
    else
        remove(item);
}

quint64 TurnStore::revision(int item) const {
    const auto found = m_entries.constFind(item);
    return found == m_entries.cend() ? 0 : found->revision;
}

std::optional<QStringList> TurnStore::texts(int item) const {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return std::nullopt;
    QStringList result;
    if (const auto& stored = found->stored) {
        result.reserve(qsizetype(stored->lines.size()));
        for (const StoredLines::Line& line : stored->lines)
            result.append(textOf(line.text));
    } else {
        result.reserve(found->lines.size());
        for (const Turn& line : found->lines)
            result.append(line.text);
    }
    return result;
}

QString TurnStore::text(int item, qsizetype line) const {
    const auto found = m_entries.constFind(item);
    // A negative index must be turned away here: the decoded branch below tests only the upper
    // end, and -1 would pass it.
    if (found == m_entries.cend() || line < 0) return {};
    if (const auto& stored = found->stored)
        return std::size_t(line) < stored->lines.size() ? textOf(stored->lines[std::size_t(line)].text) : QString();
    return line < found->lines.size() ? found->lines[line].text : QString();
}

bool TurnStore::isStored(int item) const {
    const auto found = m_entries.constFind(item);
    return found != m_entries.cend() && found->stored;
}

qsizetype TurnStore::lineCount(int item) const {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return 0;
    return found->stored ? qsizetype(found->stored->lines.size()) : found->lines.size();
}

QList<TurnStore::VoiceLines> TurnStore::voices(int item) const {
    QList<VoiceLines> result;
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return result;
    if (const auto& stored = found->stored) {
        for (std::size_t k = 0; k < stored->voices.size(); ++k) {
            const Stored::VoiceInfo& voice = stored->voices[k];
            const std::optional<Binding>& stamp = found->stamps[qsizetype(k)];
            result.append({Voice{voice.id, stamp ? stamp->second : voice.label, voice.firstColor},
                           voice.label, stamp ? stamp->first : voice.firstPerson});
        }
        return result;
    }
    // Only a voice's first line counts here, which matches the firstColor and firstPerson that the
    // stored branch answers with.
    for (const Turn& line : found->lines)
        if (std::none_of(result.cbegin(), result.cend(),
                         [&](const VoiceLines& known) { return known.voice.id == line.voice.id; }))
            result.append({line.voice, line.label, line.person});
    return result;
}

QList<Share> TurnStore::sharesOf(const std::vector<std::pair<Voice, double>>& weights) {
    double total = 0;
    for (const auto& [voice, weight] : weights)
        total += weight;
    // A record whose texts are all empty has no shares; this also keeps the division below from
    // dividing by zero.
    if (weights.empty() || total <= 0) return {};
    std::vector<std::pair<Voice, double>> sorted = weights;
    // Stable, so voices of equal weight stay in the order they first speak. Weights of 10, 30 and
    // 10 come out as 0.6, 0.2 and 0.2, with the first speaker ahead of the third.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    QList<Share> result;
    result.reserve(qsizetype(sorted.size()));
    for (const auto& [voice, weight] : sorted)
        result.append({freshID(), voice, weight / total});
    return result;
}

std::optional<QList<Share>> TurnStore::shares(int item) const {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return std::nullopt;
    return entryShares(*found);
}

QList<Share> TurnStore::entryShares(const Entry& entry) {
    if (const auto& stored = entry.stored) {
        // A voice's share shows the voice of its last line, as the rule over turns does.
        std::vector<std::pair<Voice, double>> weights;
        weights.reserve(stored->voices.size());
        for (std::size_t k = 0; k < stored->voices.size(); ++k) {
            const Stored::VoiceInfo& voice = stored->voices[k];
            const std::optional<Binding>& stamp = entry.stamps[qsizetype(k)];
            weights.emplace_back(Voice{voice.id, stamp ? stamp->second : voice.label, voice.lastColor},
                                 voice.weight);
        }
        return sharesOf(weights);
    }
    return shares(entry.lines);
}

QList<Share> TurnStore::shares(const QList<Turn>& turns) {
    // Per voice, its characters and the voice of its last line.
    std::vector<std::pair<Voice, double>> weights;
    for (const Turn& turn : turns) {
        const double characters = Graphemes::count(turn.text);
        const auto known = std::find_if(weights.begin(), weights.end(),
                                        [&](const auto& entry) { return entry.first.id == turn.voice.id; });
        if (known == weights.end()) {
            weights.emplace_back(turn.voice, characters);
        } else {
            // The voice is overwritten by each later line while its place in the list stays that
            // of its first line, so name and colour come from the last line and ties still follow
            // the first.
            known->first = turn.voice;
            known->second += characters;
        }
    }
    return sharesOf(weights);
}

bool TurnStore::restamp(int item, const std::function<Binding(int voice, const QString& label)>& binding) {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return false;
    // A change of persons alone leaves the digest as it was, and so the revision.
    bool renamed = false;
    if (const auto stored = found->stored) {
        // Lines still as read: every line of a voice shares its label, so the binding is the voice's.
        QList<std::optional<Binding>> stamps = found->stamps;
        bool changed = false;
        for (std::size_t k = 0; k < stored->voices.size(); ++k) {
            const Stored::VoiceInfo& voice = stored->voices[k];
            // Asked once per voice here but once per line for decoded turns, so the answer should
            // depend on the id and the label alone.
            Binding wanted = binding(voice.id, voice.label);
            const std::optional<Binding>& stamp = std::as_const(stamps)[qsizetype(k)];
            const QString& shown = stamp ? stamp->second : voice.label;
            // Without a stamp the persons are those of the single lines. If a voice's lines carry
            // persons A and B and A is wanted, firstPerson matches but the second line does not;
            // onePerson being false forces the stamp.
            const bool same =
                shown == wanted.second &&
                (stamp ? stamp->first == wanted.first : voice.onePerson && voice.firstPerson == wanted.first);
            if (same) continue;
            // Has to come before the assignment below, since shown may refer to the very name that
            // it replaces.
            renamed = renamed || shown != wanted.second;
            stamps[qsizetype(k)] = std::move(wanted);
            changed = true;
        }
        if (!changed) return false;
        // The non-const look-up separates the hash from any Frozen copy, so it waits until a
        // change is certain; up to here the new stamps were built in a copy.
        Entry& entry = *m_entries.find(item);
        entry.stamps = std::move(stamps);
        if (renamed) entry.revision = ++m_revisions;
        return true;
    }
    QList<Turn> lines = found->lines;
    bool changed = false;
    for (Turn& line : lines) {
        auto [bound, name] = binding(line.voice.id, line.label);
        if (line.person == bound && line.voice.name == name) continue;
        // Compared before name is moved into the new voice below; afterwards it would no longer
        // hold the wanted name.
        renamed = renamed || line.voice.name != name;
        // The same line under another name: it keeps its id, so views keep its row.
        line = Turn{line.id,   Voice{line.voice.id, std::move(name), line.voice.color},
                    line.label, bound,
                    line.text,  line.time};
        changed = true;
    }
    if (!changed) return false;
    Entry& entry = *m_entries.find(item);
    entry.lines = std::move(lines);
    if (renamed) entry.revision = ++m_revisions;
    return true;
}

QByteArray TurnStore::print(const Entry& entry) {
    Fingerprint print;
    // Both branches must feed the same fields in the same order, or merely opening a record would
    // change its digest while its revision stood still. Persons, labels and colours are left out.
    if (const auto& stored = entry.stored) {
        for (std::size_t i = 0; i < stored->lines.size(); ++i) {
            const StoredLines::Line& line = stored->lines[i];
            const std::uint32_t index = stored->voiceOf[i];
            print << '\n' << line.voiceID << middleDot;
            if (const std::optional<Binding>& stamp = entry.stamps[qsizetype(index)])
                print << QStringView(stamp->second);
            else
                print << std::string_view(stored->voices[index].labelUtf8);
            print << middleDot << line.time << middleDot << line.text;
        }
    } else {
        for (const Turn& line : entry.lines)
            print << '\n'
                  << line.voice.id << middleDot << QStringView(line.voice.name) << middleDot
                  << QStringView(line.time) << middleDot << QStringView(line.text);
    }
    return print.digest();
}

bool TurnStore::anyShownName(int item, const std::function<bool(const QString&)>& test) const {
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return false;
    if (const auto& stored = found->stored) {
        for (std::size_t k = 0; k < stored->voices.size(); ++k) {
            const std::optional<Binding>& stamp = found->stamps[qsizetype(k)];
            // One test per voice is enough, as the lines of a stored voice share one shown name
            // and each stored voice has at least one line.
            if (test(stamp ? stamp->second : stored->voices[k].label)) return true;
        }
        return false;
    }
    return std::any_of(found->lines.cbegin(), found->lines.cend(),
                       [&](const Turn& line) { return test(line.voice.name); });
}

TurnStore::Frozen TurnStore::freeze() const {
    Frozen frozen;
    // Copying a QHash only shares its table under an atomic reference count. The cost falls on the
    // store's next non-const access, which copies the table and leaves this one as it was.
    frozen.m_entries = m_entries;
    return frozen;
}

void TurnStore::Frozen::write(int item, JsonWriter& writer) const {
    writer.beginArray();
    const auto found = m_entries.constFind(item);
    if (found != m_entries.cend()) {
        if (const auto& stored = found->stored) {
            for (std::size_t i = 0; i < stored->lines.size(); ++i) {
                const StoredLines::Line& line = stored->lines[i];
                // Stamps are not consulted: a line is saved under its label, so a name given by
                // restamp() does not reach the array. A record without an entry is written as an
                // empty array.
                const Stored::VoiceInfo& voice = stored->voices[stored->voiceOf[i]];
                LibraryStore::writeTurn(writer, std::nullopt, writtenShade(line.voiceID), line.text,
                                        line.time, line.voiceID, std::string_view(voice.labelUtf8));
            }
        } else {
            for (const Turn& line : found->lines)
                LibraryStore::writeTurn(writer, std::nullopt, writtenShade(line.voice.id), line.text,
                                        line.time, line.voice.id, line.label);
        }
    }
    writer.endArray();
}

QList<LibraryStore::SavedTurn> TurnStore::Frozen::savedTurns(int item) const {
    QList<LibraryStore::SavedTurn> turns;
    const auto found = m_entries.constFind(item);
    if (found == m_entries.cend()) return turns;
    if (const auto& stored = found->stored) {
        for (std::size_t i = 0; i < stored->lines.size(); ++i) {
            const StoredLines::Line& line = stored->lines[i];
            // The same values as write() gives, label and opacity by voice id included, only as Qt
            // strings; a change to one belongs in the other too.
            turns.append({line.voiceID, stored->voices[stored->voiceOf[i]].label, std::nullopt,
                          writtenShade(line.voiceID), textOf(line.text), textOf(line.time)});
        }
        return turns;
    }
    for (const Turn& line : found->lines)
        turns.append(
            {line.voice.id, line.label, std::nullopt, writtenShade(line.voice.id), line.text, line.time});
    return turns;
}

} // namespace sorvel::proto
