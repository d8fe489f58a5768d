#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>

namespace sorvel::proto {

// What one row of the queue block shows.
struct ImportQueueRow {
    QString id;
    QString title;
    QString detail;
    QString stage;
    bool failed = false;
    bool done = false;
    QString icon;

    friend bool operator==(const ImportQueueRow&, const ImportQueueRow&) = default;
};

// The queue block's rows keyed by job id. A change of the queue removes, inserts and changes
// only the rows it touches, so a job's step redraws its own row, not the whole batch's.
class ImportQueueRows : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { EntryRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    [[nodiscard]] const QList<ImportQueueRow>& rows() const { return m_rows; }
    void update(const QList<ImportQueueRow>& rows);
    // A row as the view reads it: {id, title, detail, stage, failed, done, icon}.
    [[nodiscard]] static QVariantMap entry(const ImportQueueRow& row);

private:
    QList<ImportQueueRow> m_rows;
};

} // namespace sorvel::proto
