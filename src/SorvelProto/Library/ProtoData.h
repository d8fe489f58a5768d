#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/ListRows.h"
#include "SorvelProto/Library/Turn.h"

#include <QHash>
#include <QList>
#include <optional>

namespace sorvel::proto {
class Library;
}

namespace sorvel::proto::ProtoData {

// The built-in introduction record: a sample conversation about the product that lists after the
// user's own records until the user hides it. Made once, on first use.
inline constexpr int introductionID = 1;

const QList<Item>& items();
const QList<Turn>& transcript();
// The introduction's voices with their numbers of lines.
const QList<std::pair<Voice, int>>& people();
const QHash<int, QStringList>& transcripts();
const QList<QueueItem>& queue();
// The sample memory chat shown while demo data is on.
const QList<ChatItem>& chats();

// The first line of the record's transcript that holds the query by the global search's rule
// (SearchText); the library's own lines when it has them, else the sample lines. Nothing for an
// empty query.
std::optional<QString> transcriptHits(const Item& item, const QString& query);
std::optional<QString> transcriptHits(const Item& item, const QString& query, const Library& library);

} // namespace sorvel::proto::ProtoData
