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
    const auto ids = [](const QList<ImportQueueRow>& list) {
        QStringList found;
        for (const ImportQueueRow& row : list)
            found.append(row.id);
        return found;
    };
    for (const int i : KeyedRows::leaving(ids(m_rows), ids(rows))) {
        beginRemoveRows({}, i, i);
        m_rows.removeAt(i);
        endRemoveRows();
    }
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
