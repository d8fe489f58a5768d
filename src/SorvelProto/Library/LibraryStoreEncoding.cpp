/*
 * Streams a library into JSON in one pass: encode starts writeDocument, which calls back once per
 * record index, and the callback has writeItem put out that record member by member. The keys of
 * each object spelled out here go out in alphabetical order, held only by the order of the
 * statements, so a new member belongs at its sorted place. An unset optional leaves its key out
 * altogether, while the members readItem requires are written whatever they hold.
 */
#include "SorvelProto/Library/LibraryStore.h"

// The library file's document as save writes it: the tombstones, then each record with its lines.

namespace sorvel::proto::LibraryStore {

// The item callback is called for 0 to count - 1 in order, inside the open "items" array, and has
// to write exactly one complete value each time. Graves that are set but empty still give an empty
// array; only an unset list drops the key.
void writeDocument(JsonWriter& writer, const std::optional<QList<SorvelLink::Grave>>& graves, qsizetype count,
                   const std::function<void(JsonWriter&, qsizetype)>& item) {
    writer.beginObject();
    if (graves) {
        writer.key("graves");
        writer.beginArray();
        for (const SorvelLink::Grave& grave : *graves) {
            writer.beginObject();
            writer.key("at");
            writer.date(grave.at);
            writer.key("uuid");
            writer.value(grave.uuid);
            writer.endObject();
        }
        writer.endArray();
    }
    writer.key("items");
    writer.beginArray();
    for (qsizetype i = 0; i < count; ++i)
        item(writer, i);
    writer.endArray();
    writer.endObject();
}

void writeItem(JsonWriter& writer, const SavedItem& item, const std::function<void(JsonWriter&)>& turns) {
    writer.beginObject();
    if (item.audioPath) {
        writer.key("audioPath");
        writer.value(*item.audioPath);
    }
    if (item.caption) {
        writer.key("caption");
        writer.value(*item.caption);
    }
    if (item.changedAt) {
        writer.key("changedAt");
        writer.date(*item.changedAt);
    }
    writer.key("date");
    writer.date(item.date);
    // Written even when nothing was dropped, because readItem refuses a record without this key.
    writer.key("dropped");
    writer.beginArray();
    for (const SavedDrop& drop : item.dropped) {
        writer.beginObject();
        if (drop.count) {
            writer.key("count");
            writer.value(*drop.count);
        }
        writer.key("end");
        writer.value(drop.end);
        writer.key("reason");
        writer.value(drop.reason);
        writer.key("start");
        writer.value(drop.start);
        writer.key("text");
        writer.value(drop.text);
        writer.endObject();
    }
    writer.endArray();
    writer.key("duration");
    writer.value(item.duration);
    writer.key("id");
    writer.value(item.id);
    if (item.kind) {
        writer.key("kind");
        writer.value(*item.kind);
    }
    if (item.madeOn) {
        writer.key("madeOn");
        writer.value(*item.madeOn);
    }
    if (item.pendingMarks) {
        writer.key("pendingMarks");
        writer.beginArray();
        for (const int mark : *item.pendingMarks)
            writer.value(mark);
        writer.endArray();
    }
    if (item.pendingShots) {
        // Sorted again as text, because the keys become JSON strings: seconds 9, 10 and 100 go out
        // as "10", "100", "9". The map holds pointers into item.pendingShots rather than copies,
        // which is fine as item outlives this block.
        std::map<QString, const QString*> sorted;
        for (const auto& [second, file] : *item.pendingShots)
            sorted[QString::number(second)] = &file;
        writer.key("pendingShots");
        writer.beginObject();
        for (const auto& [second, file] : sorted) {
            writer.key(second);
            writer.value(*file);
        }
        writer.endObject();
    }
    if (item.processing) {
        writer.key("processing");
        item.processing->write(writer);
    }
    if (item.processingIdentity) {
        writer.key("processingIdentity");
        item.processingIdentity->write(writer);
    }
    if (item.speakers) {
        writer.key("speakers");
        writer.beginObject();
        for (const auto& [voice, person] : *item.speakers) {
            writer.key(voice);
            writer.value(person);
        }
        writer.endObject();
    }
    if (item.summary) {
        writer.key("summary");
        item.summary->write(writer);
    }
    writer.key("title");
    writer.value(item.title);
    writer.key("turns");
    // A given callback replaces item.turns entirely and must write the whole value for the key
    // just put out, brackets included.
    if (turns) {
        turns(writer);
    } else {
        writer.beginArray();
        for (const SavedTurn& turn : item.turns)
            writeTurn(writer, turn.person, turn.shade, turn.text, turn.time, turn.voiceID, turn.voiceName);
        writer.endArray();
    }
    if (item.uuid) {
        writer.key("uuid");
        writer.value(*item.uuid);
    }
    writer.endObject();
}

QByteArray encode(const Saved& saved) {
    JsonWriter writer;
    // The count comes from the same list the callback indexes, so every index is in range.
    writeDocument(writer, saved.graves, saved.items.size(),
                  [&](JsonWriter& out, qsizetype i) { writeItem(out, saved.items[i]); });
    return writer.take();
}

} // namespace sorvel::proto::LibraryStore
