#pragma once

#include "Library/Item.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <vector>

namespace sorvel::proto {

class Library;

// The records' titles and transcript lines in the search's compared form, made once and kept,
// so a search walks plain bytes instead of folding every line again. A record's entry is made
// anew when its title or its lines have changed since (the library's per-record revision says
// so); results are exactly those of ProtoData::transcriptHits. Main thread only.
class RecordTexts {
public:
    // Which pairs of neighbouring characters a text holds, hashed into 4096 bits: a record whose
    // lines lack a pair of the query cannot hold it, and most records are passed over unread.
    using Pairs = std::array<quint64, 64>;
    struct Query {
        // SearchText::packed key of the query.
        QByteArray key;
        Pairs pairs{};
    };
    static Query query(const QString& text);

    struct Hit {
        // Valid while the library is unchanged.
        const Item* item = nullptr;
        bool title = false;
        // The first transcript line holding the query, as written.
        std::optional<QString> line;
    };
    // The records holding the query in their title or a line, in the library's order: the stored
    // records, then the introduction when it is shown. Forgets the entries of records gone.
    std::vector<Hit> search(const Library& library, const Query& query);

    // Bytes held by the prepared texts.
    [[nodiscard]] std::size_t bytes() const;

private:
    struct Entry {
        int id = 0;
        QString title;
        QByteArray titleKey;
        bool own = false;
        quint64 revision = 0;
        // The lines' keys, one after another, and where each begins.
        QByteArray lines;
        std::vector<quint32> starts;
        Pairs pairs{};
        bool made = false;
    };

    // Lines up the entries with the items, keeping those of records still there.
    void align(const std::vector<const Item*>& items);
    static void fill(Entry& entry, const QStringList& texts);
    // The first line holding the key, or -1.
    static qsizetype firstLine(const Entry& entry, const Query& query);

    // In the order of the last search's items.
    std::vector<Entry> m_entries;
};

} // namespace sorvel::proto
