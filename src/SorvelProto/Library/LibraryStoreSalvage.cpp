#include "SorvelProto/Library/LibraryStoreReading.h"

#include <vector>

// A library file that is no whole document any more (cut short by a full disk, bytes in it
// overwritten) still holds whole records: they are found by matching brackets outside texts,
// without reading values, and only what then parses and reads as a record is kept. Nothing is
// guessed: a record is whole or it is left out.
//
// The work stays linear in the file whatever the damage: a record is looked for only up to where
// the next one begins, nesting is bounded, and each byte is looked at a fixed number of times.

namespace sorvel::proto::LibraryStore {

namespace {

// Deeper than any record of this application nests, shallow enough that a document made of
// kept records parses.
constexpr std::size_t deepest = 256;

// Where a record of the list begins in the file as this application writes it: "{" on a line of
// its own, four spaces in. Nested values stand further in, and a raw line feed is never inside a
// text, so this is found only there.
constexpr std::string_view recordStart = "\n    {";

class Scanner {
public:
    explicit Scanner(std::string_view text)
        : m_text(text) {}

    [[nodiscard]] std::size_t at() const { return m_at; }
    void moveTo(std::size_t at) { m_at = at; }
    [[nodiscard]] bool atEnd() const { return m_at >= m_text.size(); }
    [[nodiscard]] bool is(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }

    void space() {
        while (m_at < m_text.size() && isJsonSpace(m_text[m_at]))
            ++m_at;
    }
    // Moves past the value that starts here and ends before `end`; false when it does not, when
    // its brackets do not match or when it nests past deepest.
    bool value(std::size_t end = std::string_view::npos) {
        const std::size_t limit = std::min(end, m_text.size());
        if (m_at >= limit) return false;
        const char first = m_text[m_at];
        if (first == '"') return text(limit);
        if (first != '{' && first != '[') {
            // A number, true, false or null: whether it is one the parse of the kept bytes says.
            const std::size_t from = m_at;
            while (m_at < limit && !isJsonSpace(m_text[m_at]) &&
                   std::string_view(",:[]{}\"").find(m_text[m_at]) == std::string_view::npos)
                ++m_at;
            return m_at > from;
        }
        m_closers.clear();
        while (m_at < limit) {
            const char c = m_text[m_at];
            if (c == '"') {
                if (!text(limit)) return false;
                continue;
            }
            ++m_at;
            if (c == '{' || c == '[') {
                if (m_closers.size() == deepest) return false;
                m_closers.push_back(c == '{' ? '}' : ']');
            } else if (c == '}' || c == ']') {
                if (m_closers.back() != c) return false;
                m_closers.pop_back();
                if (m_closers.empty()) return true;
            }
        }
        return false;
    }
    // Moves past a key and its colon; the key's bytes as written.
    std::optional<std::string_view> key() {
        space();
        if (!is('"')) return std::nullopt;
        const std::size_t from = m_at + 1;
        if (!text(m_text.size())) return std::nullopt;
        const std::string_view name = m_text.substr(from, m_at - 1 - from);
        space();
        if (!is(':')) return std::nullopt;
        ++m_at;
        space();
        return name;
    }
    // Where the next record begins after `from`, or the end.
    [[nodiscard]] std::size_t nextRecord(std::size_t from) const {
        const std::size_t found = m_text.find(recordStart, from);
        return found == std::string_view::npos ? m_text.size() : found + recordStart.size() - 1;
    }

private:
    bool text(std::size_t limit) {
        ++m_at;
        while (m_at < limit) {
            const char c = m_text[m_at];
            if (c == '"') {
                ++m_at;
                return true;
            }
            m_at += c == '\\' ? 2 : 1;
        }
        m_at = std::min(m_at, limit);
        return false;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
    std::vector<char> m_closers;
};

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
        const std::size_t next = scan.nextRecord(from + 1);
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
            const std::size_t after = scan.nextRecord(junk + 1);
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
