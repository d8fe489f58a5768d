#include "Processing/ImportQueueRows.h"

#include <QHash>
#include <algorithm>

namespace sorvel::proto {
namespace {

// Which of the kept rows stay where they are: the longest run of them already in the new order.
// Every other row is taken out and put in at its new place, so a job that finishes moves alone.
QList<bool> staying(const QList<int>& newPlaces) {
    QList<int> tails;
    QList<int> tailAt;
    QList<int> before(newPlaces.size(), -1);
    for (int i = 0; i < newPlaces.size(); ++i) {
        const int place = newPlaces[i];
        const auto found = std::lower_bound(tails.begin(), tails.end(), place);
        const int length = int(found - tails.begin());
        if (found == tails.end()) {
            tails.append(place);
            tailAt.append(i);
        } else {
            *found = place;
            tailAt[length] = i;
        }
        before[i] = length > 0 ? tailAt[length - 1] : -1;
    }
    QList<bool> stays(newPlaces.size(), false);
    for (int i = tailAt.isEmpty() ? -1 : tailAt.last(); i >= 0; i = before[i])
        stays[i] = true;
    return stays;
}

} // namespace

int ImportQueueRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ImportQueueRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size() || role != EntryRole) return {};
    return entry(m_rows.at(index.row()));
}

QHash<int, QByteArray> ImportQueueRows::roleNames() const {
    return {{EntryRole, "entry"}};
}

QVariantMap ImportQueueRows::entry(const ImportQueueRow& row) {
    return {{QStringLiteral("id"), row.id},         {QStringLiteral("title"), row.title},
            {QStringLiteral("detail"), row.detail}, {QStringLiteral("stage"), row.stage},
            {QStringLiteral("failed"), row.failed}, {QStringLiteral("done"), row.done},
            {QStringLiteral("icon"), row.icon}};
}

void ImportQueueRows::update(const QList<ImportQueueRow>& rows) {
    QHash<QString, int> wanted;
    for (int i = 0; i < rows.size(); ++i)
        wanted.insert(rows[i].id, i);
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (!wanted.contains(m_rows[i].id)) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    QList<int> places;
    for (const ImportQueueRow& row : m_rows)
        places.append(wanted.value(row.id));
    const QList<bool> stays = staying(places);
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (!stays[i]) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    // What is left is in the new order: the rest goes in at its place, the kept rows change in place.
    for (int i = 0; i < rows.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].id == rows[i].id) {
            if (!(m_rows[i] == rows[i])) {
                m_rows[i] = rows[i];
                Q_EMIT dataChanged(index(i), index(i), {EntryRole});
            }
            continue;
        }
        beginInsertRows({}, i, i);
        m_rows.insert(i, rows[i]);
        endInsertRows();
    }
}

} // namespace sorvel::proto
