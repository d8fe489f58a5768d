#pragma once

#include <QList>
#include <QStringList>

namespace sorvel::proto::KeyedRows {

// How a list model keyed by row follows a new list without a reset: the places in `before` of the
// rows to take out, last first, which are the rows gone from `after` and the fewest of the rest
// that stand out of its order. What stays is then in the new order; every other row of `after`
// goes in at its place, so a row that moves is redrawn alone.
QList<int> leaving(const QStringList& before, const QStringList& after);

// Brings the model's `held` rows to `rows` through its own signals: `remove(i)` and `insert(i)`
// change `held` at i inside their begin/end pair, `change(i)` takes rows[i] over a row of the same
// key and says so. `keyOf` gives a row's key as a string.
template <typename Row, typename KeyOf, typename Remove, typename Insert, typename Change>
void follow(const QList<Row>& held, const QList<Row>& rows, KeyOf keyOf, Remove remove, Insert insert,
            Change change) {
    const auto keys = [&](const QList<Row>& list) {
        QStringList found;
        for (const Row& row : list)
            found.append(keyOf(row));
        return found;
    };
    for (const int i : leaving(keys(held), keys(rows)))
        remove(i);
    for (int i = 0; i < rows.size(); ++i) {
        if (i < held.size() && keyOf(held[i]) == keyOf(rows[i])) {
            if (!(held[i] == rows[i])) change(i);
            continue;
        }
        insert(i);
    }
}

} // namespace sorvel::proto::KeyedRows
