#pragma once

#include "Library/Item.h"

#include <QByteArray>
#include <QHash>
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
    struct Match {
        bool title = false;
        // The first transcript line holding the query, as written.
        std::optional<QString> line;
    };

    // Which pairs of neighbouring characters a text holds, hashed into 4096 bits: a record whose
    // lines lack a pair of the query cannot hold it, and most records are passed over unread.
    using Pairs = std::array<quint64, 64>;
    struct Query {
        // SearchText::packed key of the query.
        QByteArray key;
        Pairs pairs{};
    };
    static Query query(const QString& text);

    Match match(const Item& item, const Library& library, const Query& query);
    // Forgets entries of records not matched since the last call.
    void prune();

    // Bytes held by the prepared texts.
    [[nodiscard]] std::size_t bytes() const;

private:
    struct Entry {
        QString title;
        QByteArray titleKey;
        bool own = false;
        quint64 revision = 0;
        // The lines' keys, one after another, and where each begins.
        QByteArray lines;
        std::vector<quint32> starts;
        Pairs pairs{};
        quint64 seen = 0;
        bool ready = false;
    };

    Entry& entry(const Item& item, const Library& library);
    static void fill(Entry& entry, const QStringList& texts);

    QHash<int, Entry> m_entries;
    quint64 m_pass = 1;
};

} // namespace sorvel::proto
