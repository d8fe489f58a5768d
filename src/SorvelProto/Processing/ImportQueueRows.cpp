#include "Processing/ImportQueueRows.h"

#include "Services/KeyedRows.h"

namespace sorvel::proto {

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
    KeyedRows::follow(
        m_rows, rows, [](const ImportQueueRow& row) { return row.id; },
        [this](int i) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        },
        [&](int i) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, rows[i]);
            endInsertRows();
        },
        [&](int i) {
            m_rows[i] = rows[i];
            Q_EMIT dataChanged(index(i), index(i), {EntryRole});
        });
}

} // namespace sorvel::proto
