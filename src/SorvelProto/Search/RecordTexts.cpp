#include "Search/RecordTexts.h"

#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Search/SearchText.h"

#include <algorithm>

namespace sorvel::proto {

namespace {

void addPairs(const QString& key, RecordTexts::Pairs& pairs) {
    for (qsizetype i = 0; i + 1 < key.size(); ++i) {
        const quint32 hash = (quint32(key[i].unicode()) * 0x9E3779B1u) ^ (quint32(key[i + 1].unicode()) * 0x85EBCA77u);
        const quint32 bit = hash >> 20;
        pairs[bit >> 6] |= quint64(1) << (bit & 63);
    }
}

bool holdsPairs(const RecordTexts::Pairs& text, const RecordTexts::Pairs& query) {
    for (std::size_t i = 0; i < text.size(); ++i)
        if ((text[i] & query[i]) != query[i]) return false;
    return true;
}

} // namespace

RecordTexts::Query RecordTexts::query(const QString& text) {
    Query result;
    const QString key = SearchText::key(text);
    result.key = SearchText::packed(key);
    addPairs(key, result.pairs);
    return result;
}

void RecordTexts::fill(Entry& entry, const QStringList& texts) {
    entry.lines.clear();
    entry.starts.clear();
    entry.pairs = {};
    entry.starts.reserve(std::size_t(texts.size()));
    for (const QString& text : texts) {
        entry.starts.push_back(quint32(entry.lines.size()));
        // Pairs per line: a match never runs across two lines.
        const QString key = SearchText::key(text);
        addPairs(key, entry.pairs);
        entry.lines += SearchText::packed(key);
    }
    entry.lines.squeeze();
}

RecordTexts::Entry& RecordTexts::entry(const Item& item, const Library& library) {
    Entry& entry = m_entries[item.id];
    entry.seen = m_pass;
    const bool fresh = !entry.ready;
    entry.ready = true;
    if (fresh || entry.title != item.title) {
        entry.title = item.title;
        entry.titleKey = SearchText::packed(SearchText::key(item.title));
    }
    const quint64 revision = library.linesRevision(item.id);
    const bool own = revision != 0;
    if (fresh || entry.own != own || entry.revision != revision) {
        entry.own = own;
        entry.revision = revision;
        if (const auto texts = library.lineTexts(item.id)) {
            fill(entry, *texts);
        } else if (const auto sample = ProtoData::transcripts().constFind(item.id);
                   sample != ProtoData::transcripts().cend()) {
            fill(entry, *sample);
        } else {
            fill(entry, {});
        }
    }
    return entry;
}

RecordTexts::Match RecordTexts::match(const Item& item, const Library& library, const Query& query) {
    Match result;
    const QByteArrayView key(query.key);
    if (key.isEmpty()) return result;
    const Entry& prepared = entry(item, library);
    result.title = SearchText::containsKey(prepared.titleKey, key);
    if (!holdsPairs(prepared.pairs, query.pairs)) return result;
    const QByteArrayView lines(prepared.lines);
    qsizetype from = 0;
    while ((from = SearchText::findKey(lines, key, from)) >= 0) {
        // The line the match starts in; a match running into the next line is no match.
        const auto next = std::upper_bound(prepared.starts.cbegin(), prepared.starts.cend(), quint32(from));
        const std::size_t line = std::size_t(next - prepared.starts.cbegin()) - 1;
        const qsizetype end = next == prepared.starts.cend() ? lines.size() : qsizetype(*next);
        if (from + key.size() <= end) {
            if (prepared.own)
                result.line = library.lineText(item.id, qsizetype(line));
            else
                result.line = ProtoData::transcripts().value(item.id).value(qsizetype(line));
            break;
        }
        from = end;
    }
    return result;
}

void RecordTexts::prune() {
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it->seen == m_pass ? std::next(it) : m_entries.erase(it);
    ++m_pass;
}

std::size_t RecordTexts::bytes() const {
    std::size_t total = 0;
    for (const Entry& entry : m_entries)
        total += std::size_t(entry.lines.capacity() + entry.titleKey.capacity()) +
                 entry.starts.capacity() * sizeof(quint32) + sizeof(Entry);
    return total;
}

} // namespace sorvel::proto
