#include "Search/RecordTexts.h"

#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Library/SearchText.h"
#include "SorvelStorage/Async/Slices.h"

#include <QHash>
#include <algorithm>

namespace sorvel::proto {

namespace {

// Records a helper thread takes at a time: enough to outweigh taking them, few enough to share.
constexpr std::size_t recordsPerPiece = 128;
// Records whose lines are read before they are folded on helpers.
constexpr std::size_t staleBatch = 512;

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
    // Russian and English take a byte a character: the lines' lengths are mostly what it takes.
    qsizetype characters = 0;
    for (const QString& text : texts)
        characters += text.size();
    entry.lines.reserve(characters + 64);
    for (const QString& text : texts) {
        entry.starts.push_back(quint32(entry.lines.size()));
        // Pairs per line: a match never runs across two lines.
        const QString key = SearchText::key(text);
        addPairs(key, entry.pairs);
        SearchText::appendPacked(entry.lines, key);
    }
    entry.lines.squeeze();
}

void RecordTexts::align(const std::vector<const Item*>& items) {
    const bool same = m_entries.size() == items.size() &&
                      std::equal(items.cbegin(), items.cend(), m_entries.cbegin(),
                                 [](const Item* item, const Entry& entry) { return item->id == entry.id; });
    if (same) return;
    // Where each id stood; of equal ids, each entry goes to one item, in order.
    QMultiHash<int, std::size_t> at;
    at.reserve(qsizetype(m_entries.size()));
    for (std::size_t i = m_entries.size(); i-- > 0;)
        at.insert(m_entries[i].id, i);
    std::vector<Entry> aligned(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto found = at.find(items[i]->id);
        if (found != at.end()) {
            aligned[i] = std::move(m_entries[*found]);
            at.erase(found);
        } else {
            aligned[i].id = items[i]->id;
        }
    }
    m_entries = std::move(aligned);
}

qsizetype RecordTexts::firstLine(const Entry& entry, const Query& query) {
    if (!holdsPairs(entry.pairs, query.pairs)) return -1;
    const QByteArrayView key(query.key);
    const QByteArrayView lines(entry.lines);
    qsizetype from = 0;
    while ((from = SearchText::findKey(lines, key, from)) >= 0) {
        // The line the match starts in; a match running into the next line is no match.
        const auto next = std::upper_bound(entry.starts.cbegin(), entry.starts.cend(), quint32(from));
        const qsizetype end = next == entry.starts.cend() ? lines.size() : qsizetype(*next);
        if (from + key.size() <= end) return qsizetype(next - entry.starts.cbegin()) - 1;
        from = end;
    }
    return -1;
}

std::vector<RecordTexts::Hit> RecordTexts::search(const Library& library, const Query& query) {
    std::vector<const Item*> items;
    const QList<Item>& recorded = library.recorded();
    items.reserve(std::size_t(recorded.size() + ProtoData::items().size()));
    for (const Item& item : recorded)
        items.push_back(&item);
    if (!library.introductionHidden())
        for (const Item& item : ProtoData::items())
            items.push_back(&item);
    align(items);

    // What changed since the last search is read on this thread, as the library wants; the
    // folding of it and the walk run on helpers too, while this thread waits with them. The
    // texts read go in batches, so a first search never holds every transcript twice.
    struct Stale {
        Entry* entry;
        QStringList texts;
    };
    std::vector<Stale> stale;
    const auto foldStale = [&stale] {
        async::forEachSlice(stale.size(), 16, [&stale](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i)
                fill(*stale[i].entry, stale[i].texts);
        });
        stale.clear();
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        Entry& entry = m_entries[i];
        const Item& item = *items[i];
        const bool fresh = !entry.made;
        entry.made = true;
        if (fresh || entry.title != item.title) {
            entry.title = item.title;
            entry.titleKey = SearchText::packed(SearchText::key(item.title));
        }
        const quint64 revision = library.linesRevision(item.id);
        const bool own = revision != 0;
        if (!fresh && entry.own == own && entry.revision == revision) continue;
        entry.own = own;
        entry.revision = revision;
        if (auto texts = library.lineTexts(item.id)) {
            stale.push_back({&entry, std::move(*texts)});
        } else if (const auto sample = ProtoData::transcripts().constFind(item.id);
                   sample != ProtoData::transcripts().cend()) {
            stale.push_back({&entry, *sample});
        } else {
            stale.push_back({&entry, {}});
        }
        if (stale.size() == staleBatch) foldStale();
    }
    foldStale();
    std::vector<Hit> hits;
    if (query.key.isEmpty()) return hits;
    // Per item: the title's match, and the first line holding the query as written. The lines
    // are read on the helpers too: the library does not change while this thread waits.
    std::vector<char> titles(items.size(), 0);
    std::vector<std::optional<QString>> lines(items.size());
    async::forEachSlice(items.size(), recordsPerPiece, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const Entry& entry = m_entries[i];
            titles[i] = SearchText::containsKey(entry.titleKey, query.key);
            const qsizetype line = firstLine(entry, query);
            if (line < 0) continue;
            lines[i] = entry.own ? library.lineText(entry.id, line)
                                 : ProtoData::transcripts().value(entry.id).value(line);
        }
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        if (titles[i] || lines[i]) hits.push_back({items[i], bool(titles[i]), std::move(lines[i])});
    return hits;
}

std::size_t RecordTexts::bytes() const {
    std::size_t total = m_entries.capacity() * sizeof(Entry);
    for (const Entry& entry : m_entries)
        total += std::size_t(entry.lines.capacity() + entry.titleKey.capacity()) +
                 entry.starts.capacity() * sizeof(quint32);
    return total;
}

} // namespace sorvel::proto
