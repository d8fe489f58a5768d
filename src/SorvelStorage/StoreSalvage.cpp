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

Entries arrayEntries(std::string_view text, std::size_t from, std::string_view entryStart,
                     std::size_t offset) {
    Entries kept;
    if (from >= text.size() || text[from] != '[') return kept;
    json::Scanner scan(text);
    scan.moveTo(from + 1);
    // The next mark after where the scan stands, found once per mark so the work stays linear.
    std::size_t mark = 0;
    const auto nextEntry = [&](std::size_t after) {
        if (mark <= after) {
            const std::size_t found = text.find(entryStart, after);
            mark = found == std::string_view::npos ? text.size() : found + offset;
            if (mark <= after) mark = after + 1;
        }
        return mark;
    };
    while (true) {
        scan.space();
        if (scan.atEnd() || scan.is(']')) break;
        const std::size_t begin = scan.at();
        const std::size_t next = nextEntry(begin + 1);
        if (scan.value(next)) {
            const std::size_t end = scan.at();
            scan.space();
            if (scan.is(',') || scan.is(']') || scan.atEnd()) {
                // A number the bytes end in may have been cut; a bracketed value or a text is whole.
                if (!scan.atEnd() || std::string_view("{[\"").find(text[begin]) != std::string_view::npos)
                    kept.whole.push_back(text.substr(begin, end - begin));
                else
                    ++kept.lost;
                if (!scan.is(',')) break;
                scan.moveTo(scan.at() + 1);
                continue;
            }
        }
        ++kept.lost;
        if (next >= text.size()) break;
        scan.moveTo(next);
    }
    return kept;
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
