/*
 * Decides what the lane shows and where movement in it lands, through free functions that keep no
 * state, so each answer depends on the arguments alone. slice puts each record to keeps, which
 * leaves favourites to isFavourite, the same reading that toggled starts from. current and step
 * then work by id on the visible list they are given.
 */
#include "RootState/LaneRules.h"

#include <algorithm>

namespace sorvel::proto::LaneRules {

QString searchText(const QString& query) {
    qsizetype from = 0;
    qsizetype to = query.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(query[from]))
        ++from;
    while (to > from && blank(query[to - 1]))
        --to;
    return query.mid(from, to - from);
}

bool isFavourite(const Item& item, const QSet<int>& marks) {
    // Tested first, so +id wins should a set hold both +id and -id.
    if (marks.contains(item.id)) return true;
    return item.favourite && !marks.contains(-item.id);
}

// For a flagged record 7 with marks {7}, removing the plus mark alone leaves it a favourite by its
// flag, so {} is followed by {-7}. Without the flag {} is enough. The way back gives two states,
// here {} and {7}.
QList<QSet<int>> toggled(const Item& item, QSet<int> marks) {
    QList<QSet<int>> states;
    if (isFavourite(item, marks)) {
        marks.remove(item.id);
        states.append(marks);
        if (item.favourite) {
            marks.insert(-item.id);
            states.append(marks);
        }
    } else {
        marks.remove(-item.id);
        states.append(marks);
        marks.insert(item.id);
        states.append(marks);
    }
    return states;
}

bool keeps(const Item& item, Filter filter, const QSet<int>& marks) {
    switch (filter) {
    case Filter::all:
        return true;
    case Filter::recordings:
        return item.kind != ItemKind::note;
    case Filter::notes:
        return item.kind == ItemKind::note;
    case Filter::favourites:
        return isFavourite(item, marks);
    }
    return false;
}

QList<Item> slice(const QList<Item>& items, Filter filter, const QSet<int>& marks) {
    QList<Item> kept;
    for (const Item& item : items)
        if (keeps(item, filter, marks)) kept.append(item);
    return kept;
}

std::optional<Item> current(const QList<Item>& visible, int selected) {
    for (const Item& item : visible)
        if (item.id == selected) return item;
    if (visible.isEmpty()) return std::nullopt;
    return visible.first();
}

Step step(const QList<Item>& visible, qsizetype notes, int selected, std::optional<qsizetype> currentNote,
          int delta) {
    qsizetype found = -1;
    for (qsizetype i = 0; i < visible.size(); ++i)
        if (visible[i].id == selected) {
            found = i;
            break;
        }
    if (notes == 0) {
        if (visible.isEmpty()) return {};
        // With nothing selected the step enters at the first record, whatever delta says.
        if (found < 0) return {Step::Target::record, 0, true};
        const qsizetype target = std::clamp<qsizetype>(found + delta, 0, visible.size() - 1);
        if (target == found) return {};
        return {Step::Target::record, target, true};
    }
    // Positions count records first, then notes. With 3 records and 2 notes, the first note is
    // position 3, and delta -1 lands on record 2. The upper bound cannot go below 0 here, because
    // notes is not 0.
    qsizetype position = std::max<qsizetype>(found, 0);
    if (currentNote) position = visible.size() + *currentNote;
    const qsizetype target = std::clamp<qsizetype>(position + delta, 0, visible.size() + notes - 1);
    // At either end the place is still returned, only without sound, whereas the branch without
    // notes answers nowhere.
    const bool sound = target != position;
    if (target < visible.size()) return {Step::Target::record, target, sound};
    return {Step::Target::note, target - visible.size(), sound};
}

} // namespace sorvel::proto::LaneRules
