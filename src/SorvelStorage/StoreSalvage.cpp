#include "StoreSalvage.h"

#include "AtomicFile.h"
#include "JsonCodec.h"
#include "JsonScanner.h"
#include "SorvelError.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <string>
#include <algorithm>

namespace sorvel::StoreSalvage {
namespace {

enum class Kind { member, element };

// Where each line that begins at the indent or further out starts, and whether it begins an
// entry (a key, or a value), is damage standing where an entry would begin, or (further out)
// ends the entries before it.
struct Line {
    std::size_t at;
    bool entry;
    bool damaged = false;
};

std::vector<Line> lines(std::string_view text, int indent, Kind kind) {
    std::vector<Line> out;
    for (std::size_t feed = text.find('\n'); feed != std::string_view::npos;
         feed = text.find('\n', feed + 1)) {
        std::size_t at = feed + 1;
        while (at < text.size() && text[at] == ' ' && at - feed - 1 < std::size_t(indent) + 1)
            ++at;
        if (at >= text.size() || json::isSpace(text[at])) continue;
        const std::size_t spaces = at - feed - 1;
        if (spaces > std::size_t(indent)) continue;
        const char first = text[at];
        // A bracket at the entries' own indent closes the value of the entry above it.
        if (spaces == std::size_t(indent) && (first == '}' || first == ']')) continue;
        const bool entry = spaces == std::size_t(indent) && (kind == Kind::element || first == '"');
        out.push_back({at, entry, spaces == std::size_t(indent) && !entry});
    }
    return out;
}

Found salvage(QByteArrayView bytes, int indent, Kind kind) {
    Found found;
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    const std::vector<Line> starts = lines(text, indent, kind);
    // An entry is parsed inside brackets of its own: one level more than its value.
    json::Scanner scan(text, json::maximumDepth - 1);
    for (std::size_t n = 0; n < starts.size(); ++n) {
        if (starts[n].damaged) ++found.lost;
        if (!starts[n].entry) continue;
        const std::size_t from = starts[n].at;
        const std::size_t end = n + 1 < starts.size() ? starts[n + 1].at : text.size();
        scan.moveTo(from);
        bool whole = (kind == Kind::element || scan.key()) && scan.value(end);
        const std::size_t valueEnd = scan.at();
        if (whole) {
            scan.space();
            // A value at the very end of the bytes may be cut (a number, a word): only a line
            // after it, or what closes it, shows it whole.
            whole = (scan.at() >= end && end < text.size()) || scan.is(',') || scan.is('}') || scan.is(']');
        }
        std::optional<QJsonValue> parsed;
        if (whole) {
            const QByteArrayView alone = bytes.sliced(qsizetype(from), qsizetype(valueEnd - from));
            if (kind == Kind::element)
                parsed = json::tryParseQt(alone);
            else
                parsed = json::tryParseQt(QByteArray("{").append(alone).append('}'));
        }
        if (!parsed) {
            ++found.lost;
            continue;
        }
        if (kind == Kind::element) {
            found.elements.append(*parsed);
            found.lostBefore.append(found.lost);
            continue;
        }
        const QJsonObject object = parsed->toObject();
        if (object.size() != 1) {
            ++found.lost;
            continue;
        }
        found.members.append({object.begin().key(), object.begin().value(), found.lost});
    }
    return found;
}

} // namespace

Found members(QByteArrayView bytes, int indent) {
    return salvage(bytes, indent, Kind::member);
}

Found elements(QByteArrayView bytes, int indent) {
    return salvage(bytes, indent, Kind::element);
}

QByteArrayView section(QByteArrayView bytes, int indent, const QString& key) {
    const QByteArray head = '\n' + QByteArray(indent, ' ') + '"' + key.toUtf8() + '"';
    const qsizetype at = bytes.indexOf(head);
    if (at < 0) return {};
    const qsizetype from = at + 1;
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    for (const Line& line : lines(text.substr(std::size_t(from)), indent, Kind::member))
        return bytes.sliced(from, qsizetype(line.at));
    return bytes.sliced(from);
}

namespace {

// After a comma, the entry before it must have ended in a text's closing quotation mark: the same
// comma and quotation mark inside a text ("Отдел [2],") stand after other bytes, or after an
// escaped quotation mark.
bool afterAText(std::string_view bytes, std::size_t at) {
    if (at < 1 || bytes[at - 1] != ',') return true;
    if (at < 2 || bytes[at - 2] != '"') return false;
    std::size_t slashes = 0;
    while (at - 2 > slashes && bytes[at - 3 - slashes] == '\\') ++slashes;
    return slashes % 2 == 0;
}

} // namespace

bool beginsKey(std::string_view bytes, std::size_t at) {
    if (!afterAText(bytes, at)) return false;
    json::Scanner scan(bytes);
    scan.moveTo(at);
    return scan.key().has_value();
}

bool beginsText(std::string_view bytes, std::size_t at) {
    if (!afterAText(bytes, at)) return false;
    json::Scanner scan(bytes);
    scan.moveTo(at);
    if (!scan.is('"') || !scan.value()) return false;
    scan.space();
    return scan.atEnd() || scan.is(',') || scan.is(']');
}

namespace {

// The entries of the list or object at `from`, each found whole or counted lost.
Entries entries(std::string_view text, std::size_t from, const Mark& mark, Kind kind) {
    Entries kept;
    if (from >= text.size() || text[from] != (kind == Kind::member ? '{' : '[')) return kept;
    const char close = kind == Kind::member ? '}' : ']';
    json::Scanner scan(text);
    scan.moveTo(from + 1);
    // The next mark after where the scan stands, found once per mark so the work stays linear.
    std::size_t next = 0;
    std::size_t searched = 0;
    const auto nextEntry = [&](std::size_t after) {
        if (next > after) return next;
        std::size_t found = std::max(searched, after > mark.offset ? after - mark.offset : 0);
        while (true) {
            found = text.find(mark.text, found);
            if (found == std::string_view::npos) {
                searched = text.size();
                return next = text.size();
            }
            searched = found + 1;
            const std::size_t at = found + mark.offset;
            if (at > after && at < text.size() && (!mark.fits || mark.fits(text, at))) return next = at;
            found = searched;
        }
    };
    while (true) {
        scan.space();
        if (scan.atEnd() || scan.is(close)) break;
        const std::size_t begin = scan.at();
        const std::size_t limit = nextEntry(begin);
        if ((kind == Kind::element || scan.key()) && scan.value(limit)) {
            const std::size_t end = scan.at();
            scan.space();
            if (scan.is(',') || scan.is(close) || scan.atEnd()) {
                // A number the bytes end in may have been cut; a bracketed value or a text is whole.
                if (!scan.atEnd() || std::string_view("}]\"").find(text[end - 1]) != std::string_view::npos) {
                    kept.whole.push_back(text.substr(begin, end - begin));
                    kept.lostBefore.push_back(kept.lost);
                } else
                    ++kept.lost;
                if (!scan.is(',')) break;
                scan.moveTo(scan.at() + 1);
                continue;
            }
        }
        ++kept.lost;
        if (limit >= text.size()) break;
        scan.moveTo(limit);
    }
    return kept;
}

Read read(QByteArrayView bytes, const Mark& mark, Kind kind) {
    Read out;
    if (const std::optional<nlohmann::json> document = json::tryParse(bytes);
        document && (kind == Kind::member ? document->is_object() : document->is_array())) {
        for (auto it = document->begin(); it != document->end(); ++it)
            out.entries.push_back(kind == Kind::member ? nlohmann::json{{it.key(), *it}} : *it);
        return out;
    }
    out.whole = false;
    const std::string_view text(bytes.data(), std::size_t(bytes.size()));
    std::size_t from = 0;
    while (from < text.size() && json::isSpace(text[from]))
        ++from;
    const Entries found = entries(text, from, mark, kind);
    out.lost = found.lost;
    for (const std::string_view entry : found.whole) {
        const QByteArray alone = kind == Kind::member
                                     ? QByteArray("{").append(entry.data(), qsizetype(entry.size())).append('}')
                                     : QByteArray(entry.data(), qsizetype(entry.size()));
        if (std::optional<nlohmann::json> value = json::tryParse(alone))
            out.entries.push_back(std::move(*value));
        else
            ++out.lost;
    }
    return out;
}

} // namespace

Entries arrayEntries(std::string_view text, std::size_t from, const Mark& mark) {
    return entries(text, from, mark, Kind::element);
}

Entries arrayEntries(std::string_view text, std::size_t from, std::string_view entryStart, std::size_t offset) {
    return entries(text, from, Mark{entryStart, offset}, Kind::element);
}

Entries objectMembers(std::string_view text, std::size_t from, const Mark& mark) {
    return entries(text, from, mark, Kind::member);
}

Read list(QByteArrayView bytes, const Mark& mark) {
    return read(bytes, mark, Kind::element);
}

Read map(QByteArrayView bytes, const Mark& mark) {
    return read(bytes, mark, Kind::member);
}

std::size_t memberValue(std::string_view text, std::string_view key) {
    std::string needle;
    needle.reserve(key.size() + 2);
    needle.append(1, '"').append(key).append(1, '"');
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        std::size_t after = at + needle.size();
        while (after < text.size() && json::isSpace(text[after]))
            ++after;
        if (after >= text.size() || text[after] != ':') continue;
        ++after;
        while (after < text.size() && json::isSpace(text[after]))
            ++after;
        return after;
    }
    return std::string_view::npos;
}

std::optional<QString> keepAside(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) return std::nullopt;
    try {
        return AtomicFile::keepAside(path, info.completeBaseName() + QStringLiteral(".broken-"),
                                     QString::number(QDateTime::currentSecsSinceEpoch()),
                                     info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix());
    } catch (const SorvelError&) {
        return std::nullopt;
    }
}

} // namespace sorvel::StoreSalvage
