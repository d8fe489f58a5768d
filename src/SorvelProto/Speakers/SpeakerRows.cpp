#include "SpeakerRows.h"

#include <QSet>

namespace sorvel::proto {

int SpeakerRows::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SpeakerRows::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const SpeakerRow& row = m_rows.at(index.row());
    switch (role) {
    case VoiceIDRole:
        return row.voice.id;
    case NameRole:
        return row.voice.name;
    case ColorRole:
        return row.voice.color;
    case SubtitleRole:
        return row.subtitle;
    case AutomaticRole:
        return row.automatic;
    case PersonRole:
        return row.person ? row.person->id.toString(QUuid::WithoutBraces) : QString();
    case RoleLineRole:
        return row.roleLine;
    case RememberedRole:
        return row.remembered;
    case MessyRole:
        return row.messy;
    case GuessLineRole:
        return row.guessLine;
    default:
        return {};
    }
}

QHash<int, QByteArray> SpeakerRows::roleNames() const {
    return {{VoiceIDRole, "voiceID"},     {NameRole, "name"},         {ColorRole, "voiceColor"},
            {SubtitleRole, "subtitle"},   {AutomaticRole, "automatic"}, {PersonRole, "person"},
            {RoleLineRole, "roleLine"},   {RememberedRole, "remembered"}, {MessyRole, "messy"},
            {GuessLineRole, "guessLine"}};
}

void SpeakerRows::update(const QList<SpeakerRow>& rows) {
    QSet<int> wanted;
    for (const SpeakerRow& row : rows)
        wanted.insert(row.voice.id);
    for (int i = int(m_rows.size()) - 1; i >= 0; --i)
        if (!wanted.contains(m_rows.at(i).voice.id)) {
            beginRemoveRows({}, i, i);
            m_rows.removeAt(i);
            endRemoveRows();
        }
    for (int i = 0; i < rows.size(); ++i) {
        const SpeakerRow& row = rows.at(i);
        int at = -1;
        for (int j = i; j < m_rows.size(); ++j)
            if (m_rows.at(j).voice.id == row.voice.id) {
                at = j;
                break;
            }
        if (at < 0) {
            beginInsertRows({}, i, i);
            m_rows.insert(i, row);
            endInsertRows();
            continue;
        }
        if (at != i) {
            beginMoveRows({}, at, at, {}, i);
            m_rows.move(at, i);
            endMoveRows();
        }
        if (!(m_rows.at(i) == row)) {
            m_rows[i] = row;
            Q_EMIT dataChanged(index(i), index(i));
        }
    }
}

} // namespace sorvel::proto
