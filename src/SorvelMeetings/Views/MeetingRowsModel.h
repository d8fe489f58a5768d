#pragma once

#include "SorvelMeetings/MeetingListItem.h"

#include <QAbstractListModel>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::meetings {

// The list's visible rows. A new list is applied as removals, moves and insertions by meeting id,
// so the view's add, remove and displaced transitions run for exactly the rows that changed.
class MeetingRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by MeetingsShellModel")
public:
    struct Row {
        MeetingListItem meeting;
        QString statusTitle;
        QString statusTone;
        bool isPulsing = false;
        bool canOpenDetail = true;
        QStringList metaItems;
        bool isTranscriptExportDisabled = false;
        bool isSummaryExportDisabled = false;
        friend bool operator==(const Row&, const Row&) = default;
    };
    enum Role {
        MeetingIDRole = Qt::UserRole + 1,
        TitleRole,
        StatusTitleRole,
        StatusToneRole,
        IsPulsingRole,
        CanOpenDetailRole,
        MetaItemsRole,
        TranscriptExportDisabledRole,
        SummaryExportDisabledRole,
    };

    using QAbstractListModel::QAbstractListModel;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

    void apply(std::vector<Row> rows);
    [[nodiscard]] const std::vector<Row>& rows() const { return m_rows; }
    Q_INVOKABLE [[nodiscard]] QStringList ids() const;

private:
    std::vector<Row> m_rows;
};

} // namespace sorvel::meetings
