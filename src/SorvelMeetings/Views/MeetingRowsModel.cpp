/*
 * Serves the meeting list as a flat Qt list model and brings it in line with a new list through
 * small row changes instead of a model reset. Views read m_rows through rowCount(), data() and
 * roleNames(), while apply() is the one place that changes it. Each change to the vector's length
 * or order sits between the matching begin and end calls, because views keep their own row
 * bookkeeping from those signals.
 */
#include "MeetingRowsModel.h"

#include <QSet>

namespace sorvel::meetings {

int MeetingRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list has no children, so a valid parent has to answer 0; the root is the invalid
    // index.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MeetingRowsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= int(m_rows.size())) return {};
    const Row& row = m_rows[size_t(index.row())];
    switch (role) {
    case MeetingIDRole: return row.meeting.id.rawValue;
    case TitleRole: return row.meeting.title;
    case StatusTitleRole: return row.statusTitle;
    case StatusToneRole: return row.statusTone;
    case IsPulsingRole: return row.isPulsing;
    case CanOpenDetailRole: return row.canOpenDetail;
    case MetaItemsRole: return row.metaItems;
    case TranscriptExportDisabledRole: return row.isTranscriptExportDisabled;
    case SummaryExportDisabledRole: return row.isSummaryExportDisabled;
    default: return {};
    }
}

// These strings are the names QML delegates bind to, so renaming one breaks delegates without a
// compile error. A new role needs an entry here and a case in data().
QHash<int, QByteArray> MeetingRowsModel::roleNames() const {
    return {{MeetingIDRole, "meetingID"},
            {TitleRole, "title"},
            {StatusTitleRole, "statusTitle"},
            {StatusToneRole, "statusTone"},
            {IsPulsingRole, "isPulsing"},
            {CanOpenDetailRole, "canOpenDetail"},
            {MetaItemsRole, "metaItems"},
            {TranscriptExportDisabledRole, "isTranscriptExportDisabled"},
            {SummaryExportDisabledRole, "isSummaryExportDisabled"}};
}

QStringList MeetingRowsModel::ids() const {
    QStringList list;
    for (const auto& row : m_rows) list.append(row.meeting.id.rawValue);
    return list;
}

// Works in two passes: drop the ids that are gone, then settle positions 0, 1, 2 and so on. Old A,
// B, C against new C, A, D: B is removed, C moves from 1 to 0, A is already at 1, and D is
// inserted at 2. Rows are matched by id, so ids need to be unique within a list.
void MeetingRowsModel::apply(std::vector<Row> rows) {
    QSet<QString> wanted;
    for (const auto& row : rows) wanted.insert(row.meeting.id.rawValue);
    // Runs from the back so that an erase does not shift the rows still to be checked.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        if (wanted.contains(m_rows[size_t(i)].meeting.id.rawValue)) continue;
        beginRemoveRows({}, i, i);
        m_rows.erase(m_rows.begin() + i);
        endRemoveRows();
    }
    for (int i = 0; i < int(rows.size()); ++i) {
        const QString& id = rows[size_t(i)].meeting.id.rawValue;
        int found = -1;
        // Rows before i are already settled, so the search starts at i and a hit is never below
        // it.
        for (int j = i; j < int(m_rows.size()); ++j)
            if (m_rows[size_t(j)].meeting.id.rawValue == id) {
                found = j;
                break;
            }
        if (found < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(m_rows.begin() + i, rows[size_t(i)]);
            endInsertRows();
            continue;
        }
        if (found != i) {
            // Since found is greater than i here, i is the right destination both for Qt, which
            // counts it before the move, and for the insert after the erase.
            beginMoveRows({}, found, found, {}, i);
            auto moved = std::move(m_rows[size_t(found)]);
            m_rows.erase(m_rows.begin() + found);
            m_rows.insert(m_rows.begin() + i, std::move(moved));
            endMoveRows();
        }
        // A kept row may carry new content even when its place is unchanged; equal rows emit
        // nothing, so their delegates are left alone.
        if (!(m_rows[size_t(i)] == rows[size_t(i)])) {
            m_rows[size_t(i)] = rows[size_t(i)];
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

} // namespace sorvel::meetings
