#pragma once

#include "SorvelProto/Library/JsonWriter.h"
#include "SorvelProto/Library/RecordProcessingState.h"
#include "SorvelProto/Library/StoredLines.h"
#include "SorvelProto/Library/Digest.h"
#include "SorvelProto/Library/Snapshot.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <variant>

namespace sorvel::proto::LibraryStore {

// The whole library in one JSON file, "proto-library.json" in the data folder, with the file as it
// was before the latest save beside it and dated copies of damaged files.

struct SavedTurn {
    int voiceID = 0;
    QString voiceName;
    std::optional<QUuid> person;
    double shade = 0;
    QString text;
    QString time;

    friend bool operator==(const SavedTurn&, const SavedTurn&) = default;
};

struct SavedDrop {
    double start = 0;
    double end = 0;
    QString text;
    QString reason;
    std::optional<int> count;

    friend bool operator==(const SavedDrop&, const SavedDrop&) = default;
};

struct SavedItem {
    int id = 0;
    std::optional<QString> uuid;
    std::optional<QString> madeOn;
    std::optional<QDateTime> changedAt;
    QString title;
    QDateTime date;
    double duration = 0;
    std::optional<QString> caption;
    std::optional<QString> kind;
    std::optional<QString> audioPath;
    QList<SavedTurn> turns;
    QList<SavedDrop> dropped;
    std::optional<SorvelLink::Digest> summary;
    // Voice id as decimal text to the person's UUID text.
    std::optional<std::map<QString, QString>> speakers;
    std::optional<ProcessingIdentity> processingIdentity;
    std::optional<RecordProcessingState> processing;
    std::optional<QList<int>> pendingMarks;
    std::optional<std::map<int, QString>> pendingShots;

    friend bool operator==(const SavedItem&, const SavedItem&) = default;
};

struct Saved {
    QList<SavedItem> items;
    std::optional<QList<SorvelLink::Grave>> graves;

    friend bool operator==(const Saved&, const Saved&) = default;
};

// A record the read left out, named as far as what of it reads allows.
struct LostRecord {
    // Its place in the file's list, from 0.
    qsizetype index = 0;
    std::optional<int> id;
    std::optional<QString> title;
    std::optional<QString> audioPath;
    // The file breaks off inside it.
    bool cut = false;
    // Why it could not be read, as the journal says it.
    QString failure;

    friend bool operator==(const LostRecord&, const LostRecord&) = default;
};

// The file was read, wholly or in part.
struct Loaded {
    QList<SavedItem> items;
    // With LoadOptions::linesAsStored: the lines of items[i], whose turns are then left empty.
    QList<StoredLines> lines;
    std::optional<QList<SorvelLink::Grave>> graves;
    // Records that could not be read and were left out, in file order; a broken copy holds them.
    QList<LostRecord> lost;
    // The tombstones could not be read and were left out; a broken copy holds them.
    bool gravesLost = false;
    // The file is no whole document (cut short, or bytes in it damaged): what it holds was read
    // record by record, each record that stands whole before, between or after the damage.
    bool brokenDocument = false;
};
// The file is there but nothing of it can be used; the message says why.
struct Unreadable {
    QString message;
};
struct Missing {};
using Read = std::variant<Missing, Loaded, Unreadable>;

struct LoadOptions {
    // Keep each record's lines in the file's UTF-8 (Loaded::lines) rather than in its turns.
    bool linesAsStored = false;
};

struct SaveOptions {
    // Leave the previous copy as it is: after a load that lost records it may hold the last intact
    // version of them.
    bool keepPrevious = false;
};

// "sorvel.proto.library.path" of the standard defaults when it holds a path (used untrimmed),
// otherwise "proto-library.json" in the data folder.
QString fileURL();
QString previousCopyPath();

// The previous copy as it reads, for giving back a damaged library: when it was written, and
// what it holds.
struct PreviousCopy {
    QDateTime written;
    Loaded loaded;
};
// Reads the previous copy without setting anything aside or changing any file; nothing when it
// is missing or holds no record that reads.
std::optional<PreviousCopy> readPrevious(const LoadOptions& options = {});

// The previous copy written at that time, kept under a name of its own beside the file for good,
// before a save may demote another file in its place: "proto-library.previous-<seconds>.json".
QString previousAsideName(const QDateTime& written);
// Gives the previous copy that name (a second name of the file, or a copy) and returns its path;
// throws ForeignError when it cannot.
QString keepPreviousAside(const QDateTime& written);

// Writes the whole library atomically, after making the current file the previous copy.
// Throws when the folder cannot be made, the document cannot be encoded or the file not written.
void save(const Saved& saved, const SaveOptions& options = {});
// Reads the file, salvaging record by record; damage leaves a byte-identical copy beside it.
Read load(const LoadOptions& options = {});

// The document's bytes, as save writes them.
QByteArray encode(const Saved& saved);
// The same document from records handed over one by one: the graves, then count records, each
// written by item.
void writeDocument(JsonWriter& writer, const std::optional<QList<SorvelLink::Grave>>& graves, qsizetype count,
                   const std::function<void(JsonWriter&, qsizetype)>& item);
// One record; its lines come from turns when given (which writes the "turns" array), otherwise
// from item.turns.
void writeItem(JsonWriter& writer, const SavedItem& item,
               const std::function<void(JsonWriter&)>& turns = nullptr);
// One stored line, in whichever text form the caller holds it.
template <typename Text, typename Name>
void writeTurn(JsonWriter& writer, const std::optional<QUuid>& person, double shade, const Text& text,
               const Text& time, int voiceID, const Name& voiceName) {
    writer.beginObject();
    if (person) {
        writer.key("person");
        writer.uuid(*person);
    }
    writer.key("shade");
    writer.value(shade);
    writer.key("text");
    writer.value(text);
    writer.key("time");
    writer.value(time);
    writer.key("voiceID");
    writer.value(voiceID);
    writer.key("voiceName");
    writer.value(voiceName);
    writer.endObject();
}
// The second half of save, for bytes already encoded: the folder, the previous copy, then the
// atomic write of path.
void store(const QString& path, const QByteArray& bytes, const SaveOptions& options = {});
// How many slices the records of a read are decoded in at once: one for a small library, up to
// four for a large one.
std::size_t parallelSlices(std::size_t records);
// Stored lines as the turns of a saved record.
QList<SavedTurn> savedTurns(const StoredLines& lines);

// The decoding of load over bytes already read: the outcome before any copy is made, and
// whether the bytes hold damage a copy must keep.
struct Decoded {
    Read read;
    bool damaged = false;
};
Decoded decode(const QByteArray& bytes, const LoadOptions& options = {});

} // namespace sorvel::proto::LibraryStore
