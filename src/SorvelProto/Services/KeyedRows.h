#pragma once

#include <QList>
#include <QStringList>

namespace sorvel::proto::KeyedRows {

// How a list model keyed by row follows a new list without a reset: the places in `before` of the
// rows to take out, last first, which are the rows gone from `after` and the fewest of the rest
// that stand out of its order. What stays is then in the new order; every other row of `after`
// goes in at its place, so a row that moves is redrawn alone.
QList<int> leaving(const QStringList& before, const QStringList& after);

} // namespace sorvel::proto::KeyedRows
