/*
 * Turns parsed JSON values into records and tombstones, throwing a DecodingError at the first
 * fault. readItem and readTurn walk an object's members once in whatever order they come, setting
 * one bit per required key and comparing the mask at the end; the smaller objects, drops and
 * graves, look their keys up by name instead. A record's lines do not end up in the returned
 * SavedItem but go through readTurn into the builder the caller passes, so the two have to be kept
 * together. Keys not known here are passed over without an error.
 */
#include "SorvelProto/Library/LibraryStoreReading.h"

// A record of the library file and its tombstones read back value by value, as strictly as the
// file is written.

namespace sorvel::proto::LibraryStore {

using namespace JsonReading;

namespace {

// Builds the message of a required key left out.
[[noreturn]] void missingKey(const char* key) {
    // The coding path stays empty, so describeFailure shows only the caller's place for the
    // record, and the key itself is named in the description.
    throw DecodingError(DecodingError::Kind::keyNotFound, {},
                        QStringLiteral("No value associated with key \"%1\".").arg(QLatin1String(key)),
                        QLatin1String(key));
}

// The handful of texts nearly every record repeats, shared rather than made anew.
QString repeatedText(Element value, std::string_view key) {
    // QString shares its data between copies, so returning one of these costs no new allocation
    // however many records carry the same text.
    static const QString recording = QStringLiteral("recording"), document = QStringLiteral("document"),
                         computer = QStringLiteral("linux"), mac = QStringLiteral("mac"),
                         phone = QStringLiteral("phone");
    const std::string_view text = utf8(value, key);
    // Comparing sizes first is sound because the known texts are plain ASCII, one byte per
    // character. For "phone", "linux" passes the size test but differs in content, and the loop
    // goes on to the right one; an unlisted text falls through to a string of its own.
    for (const QString* known : {&recording, &document, &computer, &mac, &phone})
        if (text.size() == std::size_t(known->size()) &&
            QLatin1String(text.data(), qsizetype(text.size())) == *known)
            return *known;
    return textOf(text);
}

// One line into the record's stored lines, checked as strictly as every other value.
void readTurn(Element value, StoredLines::Builder& lines) {
    int voiceID = 0;
    // Held as views until the line is complete, so reading a line makes no QString for them here.
    std::string_view voiceName, text, time;
    std::optional<QUuid> person;
    double shade = 0;
    unsigned seen = 0;
    for (const auto field : object(value, "turns")) {
        const std::string_view key = field.key;
        const Element member = field.value;
        // By length first: a library holds a great many lines, each with these keys.
        switch (key.size()) {
        case 4:
            if (named(key, "text")) {
                notNull(member, key);
                text = utf8(member, key);
                seen |= 8;
            } else if (named(key, "time")) {
                notNull(member, key);
                time = utf8(member, key);
                seen |= 16;
            }
            break;
        case 5:
            if (named(key, "shade")) {
                notNull(member, key);
                shade = number(member, key);
                seen |= 4;
            }
            break;
        case 6:
            // Person is the one optional member of a line: null counts as left out, and it has no
            // bit in the mask.
            if (named(key, "person") && !member.is_null()) person = uuid(member, key);
            break;
        case 7:
            if (named(key, "voiceID")) {
                notNull(member, key);
                voiceID = smallInteger(member, key);
                seen |= 1;
            }
            break;
        case 9:
            if (named(key, "voiceName")) {
                notNull(member, key);
                voiceName = utf8(member, key);
                seen |= 2;
            }
            break;
        default:
            break;
        }
    }
    // 31 is all five bits, 1 + 2 + 4 + 8 + 16. The names stand in bit order, which has to match
    // the values set in the switch: a line without "shade" ends at 27, bit 2 is clear, and
    // names[2] is reported.
    if (seen != 31) {
        static constexpr const char* names[] = {"voiceID", "voiceName", "shade", "text", "time"};
        for (int bit = 0; bit < 5; ++bit)
            if (!(seen & (1u << bit))) missingKey(names[bit]);
    }
    lines.add(voiceID, voiceName, person, shade, text, time);
}

SavedDrop readDrop(Element value) {
    const Object drop = object(value, "dropped");
    SavedDrop result;
    result.start = number(required(drop, "start"), "start");
    result.end = number(required(drop, "end"), "end");
    result.text = string(required(drop, "text"), "text");
    result.reason = string(required(drop, "reason"), "reason");
    // Without a count the field stays unset, which writeItem turns back into a missing key.
    if (const auto count = optional(drop, "count")) result.count = smallInteger(*count, "count");
    return result;
}

std::map<QString, QString> readTextMap(Element value, std::string_view key) {
    std::map<QString, QString> result;
    for (const auto field : object(value, key))
        result[QString::fromUtf8(field.key.data(), qsizetype(field.key.size()))] = string(field.value, key);
    return result;
}

std::map<int, QString> readShots(Element value) {
    std::map<int, QString> result;
    for (const auto field : object(value, "pendingShots")) {
        // JSON keys are text, so the second has to be parsed back into a number; one key that is
        // no number fails the whole record rather than just that shot.
        const auto second = decimalKey(field.key);
        if (!second)
            throw DecodingError(DecodingError::Kind::dataCorrupted, {QStringLiteral("pendingShots")},
                                QStringLiteral("Could not parse a dictionary key as Int."));
        result[*second] = string(field.value, "pendingShots");
    }
    return result;
}

} // namespace

// The lines are added to the builder while the members are still being read, and nothing here
// takes them back if a later member throws.
SavedItem readItem(Element value, StoredLines::Builder& lines) {
    SavedItem item;
    unsigned seen = 0;
    for (const auto field : object(value, "items")) {
        const std::string_view key = field.key;
        const Element member = field.value;
        const bool null = member.is_null();
        // The first letter narrows the choice to a few comparisons per key. An empty key is mapped
        // to 0 because reading key[0] of an empty view is undefined; it then lands in the default
        // branch.
        switch (key.empty() ? 0 : key[0]) {
        case 'a':
            if (named(key, "audioPath") && !null) item.audioPath = string(member, key);
            break;
        case 'c':
            if (named(key, "caption") && !null)
                item.caption = string(member, key);
            else if (named(key, "changedAt") && !null)
                item.changedAt = date(member, key);
            break;
        case 'd':
            if (named(key, "date")) {
                notNull(member, key);
                item.date = date(member, key);
                seen |= 4;
            } else if (named(key, "duration")) {
                notNull(member, key);
                item.duration = number(member, key);
                seen |= 8;
            } else if (named(key, "dropped")) {
                notNull(member, key);
                for (const auto drop : array(member, key))
                    item.dropped.append(readDrop(drop));
                seen |= 32;
            }
            break;
        case 'i':
            if (named(key, "id")) {
                notNull(member, key);
                item.id = smallInteger(member, key);
                seen |= 1;
            }
            break;
        case 'k':
            if (named(key, "kind") && !null) item.kind = repeatedText(member, key);
            break;
        case 'm':
            if (named(key, "madeOn") && !null) item.madeOn = repeatedText(member, key);
            break;
        case 'p':
            // All four members under this letter are optional, so a null one is treated as left
            // out before any is looked at.
            if (null) break;
            if (named(key, "processing"))
                item.processing = RecordProcessingState::read(member);
            else if (named(key, "processingIdentity"))
                item.processingIdentity = ProcessingIdentity::read(member);
            else if (named(key, "pendingMarks")) {
                // Filled apart and then assigned, so that an empty array gives a set but empty
                // list, distinct from a missing key, just as writeItem tells them apart.
                QList<int> marks;
                for (const auto mark : array(member, key))
                    marks.append(smallInteger(mark, key));
                item.pendingMarks = std::move(marks);
            } else if (named(key, "pendingShots"))
                item.pendingShots = readShots(member);
            break;
        case 's':
            if (named(key, "summary") && !null)
                item.summary = SorvelLink::Digest::read(member);
            else if (named(key, "speakers") && !null)
                item.speakers = readTextMap(member, key);
            break;
        case 't':
            if (named(key, "title")) {
                notNull(member, key);
                item.title = string(member, key);
                seen |= 2;
            } else if (named(key, "turns")) {
                notNull(member, key);
                const Array turns = array(member, key);
                // The array's size is known before its lines are read, so the builder can make
                // room once.
                lines.reserve(turns.size());
                for (const auto turn : turns)
                    readTurn(turn, lines);
                seen |= 16;
            }
            break;
        case 'u':
            if (named(key, "uuid") && !null) item.uuid = string(member, key);
            break;
        default:
            break;
        }
    }
    // 63 is all six bits. With several keys missing, the lowest bit decides: a record without
    // "date" and "dropped" ends at 27, and only "date" is reported.
    if (seen != 63) {
        static constexpr const char* names[] = {"id", "title", "date", "duration", "turns", "dropped"};
        for (int bit = 0; bit < 6; ++bit)
            if (!(seen & (1u << bit))) missingKey(names[bit]);
    }
    return item;
}

QList<SorvelLink::Grave> readGraves(Element value) {
    QList<SorvelLink::Grave> graves;
    for (const auto element : array(value, "graves")) {
        const Object grave = object(element, "graves");
        // Braces evaluate from left to right, so a fault in "uuid" is reported before one in "at".
        graves.append({string(required(grave, "uuid"), "uuid"), date(required(grave, "at"), "at")});
    }
    return graves;
}

// With "items[3]" as the place and "pendingShots" as the path, the middle reads " at
// items[3].pendingShots: ", between the kind's name and the description.
QString describeFailure(const DecodingError& error, const QString& where) {
    QString text = error.kindName() + QStringLiteral(" at ") + where;
    if (!error.codingPath().isEmpty()) text += QLatin1Char('.') + error.codingPath().join(QLatin1Char('.'));
    return text + QStringLiteral(": ") + error.debugDescription();
}

} // namespace sorvel::proto::LibraryStore
