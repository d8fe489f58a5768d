#pragma once

#include "Library/Item.h"
#include "Services/Navigation.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace sorvel::proto {

// The rules behind the lane: which records a filter keeps, which one is current, where a step
// through the list lands and what a favourite is. The root state applies them to the library.
namespace LaneRules {

// The search text as it filters: spaces and tabs off both ends, line breaks kept.
QString searchText(const QString& query);

// A record is a favourite when the user marked it (+id), or when its own flag is set and the user
// did not unmark it (-id).
bool isFavourite(const Item& item, const QSet<int>& marks);
// The marks after a toggle, each state that is stored on the way (one or two).
QList<QSet<int>> toggled(const Item& item, QSet<int> marks);

// Whether the filter keeps the record.
bool keeps(const Item& item, Filter filter, const QSet<int>& marks);
// The records of the filter, in library order.
QList<Item> slice(const QList<Item>& items, Filter filter, const QSet<int>& marks);

// The record shown: the selected one when visible, else the first visible, else none.
std::optional<Item> current(const QList<Item>& visible, int selected);

// Where a step lands: on a record of the visible list, on a favourite note, or nowhere; and
// whether the selection sound plays.
struct Step {
    enum class Target { none, record, note };
    Target target = Target::none;
    qsizetype index = 0;
    bool sound = false;

    friend bool operator==(const Step&, const Step&) = default;
};
// The navigable list is the visible records followed by the favourite notes; the current note,
// when one is shown, is given by its index among them. Movement stops at both ends.
Step step(const QList<Item>& visible, qsizetype notes, int selected, std::optional<qsizetype> currentNote,
          int delta);

} // namespace LaneRules
} // namespace sorvel::proto
