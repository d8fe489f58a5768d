#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Services/Navigation.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::FeedRules {

// Rows listed while the feed is collapsed; the expand control shows from one more record on.
constexpr int collapsedRows = 8;
// The wide row layout needs this much inside the row's margins of 28 on each side.
constexpr double wideLayoutWidth = 680;
constexpr double rowMargin = 28;

// "пусто"; "3 записи"; "3 записи · 2 файла" (notes, documents and links are files).
QString counter(const QList<ItemKind>& kinds);
// How many of the records are listed.
int shownCount(int records, bool expanded);
bool showsExpandControl(int records);
// "СВЕРНУТЬ" while expanded, else "ПОКАЗАТЬ ЕЩЁ <records not listed>".
QString expandTitle(int records, bool expanded);

// The status line of a row, from its badge: "расшифровываю, 42%" and the like, or nothing.
std::optional<QString> subtitle(const ItemBadge& badge);
// "ЗАПИСЬ", "ЗАМЕТКА", "ДОКУМЕНТ", "ССЫЛКА".
QString kindLabel(ItemKind kind);

// What stands in a row's mark slot.
struct Mark {
    enum class Kind { symbol, pips, track };
    Kind kind = Kind::symbol;
    // For a symbol: its name ("waveform", "doc.text", "doc.richtext", "link").
    QString symbol;

    friend bool operator==(const Mark&, const Mark&) = default;
};
Mark mark(ItemKind kind, qsizetype shares);

// Notes open under the notes filter, everything else under recordings.
Filter openFilter(ItemKind kind);
// The context menu offers "Переименовать" for every kind but notes.
bool renamable(ItemKind kind);
// Whether a row of this width takes the wide layout.
bool wideLayout(double rowWidth);

} // namespace sorvel::proto::FeedRules
