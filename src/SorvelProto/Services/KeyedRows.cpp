#include "Services/KeyedRows.h"

#include <QHash>
#include <algorithm>

namespace sorvel::proto {

QList<int> KeyedRows::leaving(const QStringList& before, const QStringList& after) {
    QHash<QString, int> place;
    for (int i = 0; i < after.size(); ++i)
        place.insert(after[i], i);
    // The longest run of kept rows already in the new order, by patience sorting of their new places.
    QList<int> kept;
    QList<int> tails;
    QList<int> tailAt;
    QList<int> previous;
    for (int i = 0; i < before.size(); ++i) {
        const auto found = place.constFind(before[i]);
        if (found == place.cend()) continue;
        const int k = int(kept.size());
        kept.append(i);
        const auto at = std::lower_bound(tails.begin(), tails.end(), *found);
        const int length = int(at - tails.begin());
        if (at == tails.end()) {
            tails.append(*found);
            tailAt.append(k);
        } else {
            *at = *found;
            tailAt[length] = k;
        }
        previous.append(length > 0 ? tailAt[length - 1] : -1);
    }
    QList<bool> stays(before.size(), false);
    for (int k = tailAt.isEmpty() ? -1 : tailAt.last(); k >= 0; k = previous[k])
        stays[kept[k]] = true;
    QList<int> out;
    for (int i = int(before.size()) - 1; i >= 0; --i)
        if (!stays[i]) out.append(i);
    return out;
}

} // namespace sorvel::proto
