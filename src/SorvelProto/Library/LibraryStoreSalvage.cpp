#include "SorvelProto/Library/LibraryStoreReading.h"
#include "SorvelStorage/JsonScanner.h"

// A library file that is no whole document any more (cut short by a full disk, bytes in it
// overwritten) still holds whole records: the JSON scanner finds them by matching brackets, and
// only what then parses and reads as a record is kept.
//
// The work stays linear in the file whatever the damage: a record is looked for only up to where
// the next one begins.

namespace sorvel::proto::LibraryStore {

namespace {

// Where a record of the list begins in the file as this application writes it: "{" on a line of
// its own, four spaces in. Nested values stand further in, and a raw line feed is never inside a
// text, so this is found only there.
constexpr std::string_view recordStart = "\n    {";

using sorvel::json::Scanner;

// Where the next record begins after `from`, or the end.
std::size_t nextRecord(std::string_view text, std::size_t from) {
    const std::size_t found = text.find(recordStart, from);
    return found == std::string_view::npos ? text.size() : found + recordStart.size() - 1;
}

// The list's records from its "[" on; false when the list does not end as a list ends.
bool readList(Scanner& scan, std::string_view bytes, WholeParts& parts) {
    scan.moveTo(scan.at() + 1);
    qsizetype index = 0;
    // Leaves out what stands from `from` up to the next record as one record; false when no
    // record follows.
    const auto leaveOut = [&](std::size_t from, std::size_t to, QString why, bool cut) {
        if (cut) why = QStringLiteral("the file ends inside this record.");
        parts.lost.append(lostRecord(bytes.substr(from, to - from), index,
                                     QStringLiteral("dataCorrupted at items[%1]: %2").arg(index).arg(why)));
        parts.lost.last().cut = cut;
        ++index;
        scan.moveTo(to);
        return to < bytes.size();
    };
    while (true) {
        scan.space();
        if (scan.atEnd()) return false;
        if (scan.is(']')) {
            scan.moveTo(scan.at() + 1);
            return true;
        }
        const std::size_t from = scan.at();
        const std::size_t next = nextRecord(bytes, from + 1);
        if (!scan.value(next)) {
            // Running out of bytes before the next record is a cut only where no record follows.
            const bool cut = scan.atEnd();
            if (!leaveOut(from, next, QStringLiteral("this record is damaged."), cut)) return false;
            continue;
        }
        parts.records.emplace_back(bytes.substr(from, scan.at() - from), index++);
        scan.space();
        if (scan.is(',')) {
            scan.moveTo(scan.at() + 1);
        } else if (scan.is(']')) {
            scan.moveTo(scan.at() + 1);
            return true;
        } else {
            // Damage after a whole record: what it hides up to the next record is left out
            // when it may have held the start of one.
            const std::size_t junk = scan.at();
            const std::size_t after = nextRecord(bytes, junk + 1);
            if (bytes.substr(junk, after - junk).find('{') != std::string_view::npos) {
                if (!leaveOut(junk, after, QStringLiteral("damaged bytes stand in place of a record."), false))
                    return false;
            } else {
                if (after == bytes.size()) return false;
                scan.moveTo(after);
            }
        }
    }
}

} // namespace

std::optional<WholeParts> wholeParts(std::string_view bytes) {
    Scanner scan(bytes);
    scan.space();
    if (!scan.is('{')) return std::nullopt;
    scan.moveTo(scan.at() + 1);
    WholeParts parts;
    bool listSeen = false;
    while (const auto key = scan.key()) {
        if (*key == "items" && !listSeen) {
            listSeen = true;
            if (!scan.is('[')) return std::nullopt;
            if (!readList(scan, bytes, parts)) break;
        } else {
            const std::size_t from = scan.at();
            if (!scan.value()) break;
            if (*key == "graves" && !parts.graves) parts.graves = bytes.substr(from, scan.at() - from);
        }
        scan.space();
        if (!scan.is(',')) break;
        scan.moveTo(scan.at() + 1);
    }
    if (!listSeen) return std::nullopt;
    return parts;
}

LostRecord lostRecord(std::string_view bytes, qsizetype index, QString failure) {
    LostRecord lost{index, std::nullopt, std::nullopt, std::nullopt, false, std::move(failure)};
    Scanner scan(bytes);
    scan.space();
    if (!scan.is('{')) return lost;
    scan.moveTo(scan.at() + 1);
    simdjson::dom::parser parser;
    while (const auto key = scan.key()) {
        const std::size_t from = scan.at();
        if (!scan.value()) break;
        const std::string_view value = bytes.substr(from, scan.at() - from);
        scan.space();
        // Only a member that is followed by the next, or by the record's end, is whole.
        const bool whole = scan.is(',') || scan.is('}');
        if (!whole) break;
        const bool id = named(*key, "id"), title = named(*key, "title"), audio = named(*key, "audioPath");
        if (id || title || audio) {
            try {
                const JsonReading::Element element =
                    JsonReading::parse(parser, QByteArray(value.data(), qsizetype(value.size())));
                if (id) lost.id = JsonReading::smallInteger(element, *key);
                if (title) lost.title = JsonReading::string(element, *key);
                if (audio) lost.audioPath = JsonReading::string(element, *key);
            } catch (const DecodingError&) {
                // A member of the wrong type names nothing.
            }
        }
        if (!scan.is(',')) break;
        scan.moveTo(scan.at() + 1);
    }
    return lost;
}

} // namespace sorvel::proto::LibraryStore
