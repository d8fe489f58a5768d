#include "SorvelProto/Library/LibraryItemsModel.h"

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/ProtoData.h"
#include "SorvelProto/Library/Title.h"

namespace sorvel::proto {

namespace {

QString badgeName(ItemBadge::Kind kind) {
    switch (kind) {
    case ItemBadge::Kind::working:
        return QStringLiteral("working");
    case ItemBadge::Kind::none:
        return QStringLiteral("none");
    case ItemBadge::Kind::finalizing:
        return QStringLiteral("finalizing");
    case ItemBadge::Kind::summary:
        return QStringLiteral("summary");
    case ItemBadge::Kind::failed:
        return QStringLiteral("failed");
    }
    return {};
}

QString kindName(ItemKind kind) {
    switch (kind) {
    case ItemKind::recording:
        return QStringLiteral("recording");
    case ItemKind::note:
        return QStringLiteral("note");
    case ItemKind::document:
        return QStringLiteral("document");
    case ItemKind::link:
        return QStringLiteral("link");
    }
    return {};
}

} // namespace

LibraryItemsModel::LibraryItemsModel(Library& library, QObject* parent)
    : QAbstractListModel(parent)
    , m_library(&library)
    , m_introductionShown(!library.introductionHidden()) {
    connect(&library, &Library::recordInserted, this, [this](int row) {
        beginInsertRows({}, row, row);
        endInsertRows();
    });
    connect(&library, &Library::recordRemoved, this, [this](int row) {
        beginRemoveRows({}, row, row);
        endRemoveRows();
    });
    connect(&library, &Library::recordChanged, this, [this](int row) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at);
    });
    connect(&library, &Library::recordedReset, this, [this] {
        beginResetModel();
        endResetModel();
    });
    connect(&library, &Library::introductionHiddenChanged, this, [this] {
        const bool shown = !m_library->introductionHidden();
        if (shown == m_introductionShown) return;
        const int first = m_library->recordedCount();
        const int last = first + int(ProtoData::items().size()) - 1;
        if (shown) {
            beginInsertRows({}, first, last);
            m_introductionShown = true;
            endInsertRows();
        } else {
            beginRemoveRows({}, first, last);
            m_introductionShown = false;
            endRemoveRows();
        }
    });
}

int LibraryItemsModel::introductionRows() const {
    return m_introductionShown ? int(ProtoData::items().size()) : 0;
}

int LibraryItemsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !m_library) return 0;
    return m_library->recordedCount() + introductionRows();
}

const Item* LibraryItemsModel::itemAt(int row) const {
    if (!m_library || row < 0 || row >= rowCount()) return nullptr;
    const int stored = m_library->recordedCount();
    return row < stored ? &m_library->recorded()[row] : &ProtoData::items()[row - stored];
}

QVariant LibraryItemsModel::data(const QModelIndex& index, int role) const {
    const Item* found = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!found) return {};
    const Item& item = *found;
    switch (role) {
    case IdRole:
        return item.id;
    case KindRole:
        return kindName(item.kind);
    case DateRole:
        return item.date;
    case TitleRole:
    case Qt::DisplayRole:
        return item.title;
    case ShortTitleRole:
        return Title::shortTitle(item.title);
    case WhenRole:
        return item.when;
    case DurationRole:
        return item.duration;
    case BadgeRole:
        return badgeName(item.badge.kind);
    case ProgressRole:
        return item.badge.progress;
    case FavouriteRole:
        return item.favourite;
    case VoiceCountRole:
        return item.voiceCount();
    case SharesRole: {
        QVariantList shares;
        for (const Share& share : item.shares)
            shares.append(QVariantMap{{QStringLiteral("voice"), share.voice.id},
                                      {QStringLiteral("name"), share.voice.name},
                                      {QStringLiteral("color"), share.voice.color},
                                      {QStringLiteral("weight"), share.weight}});
        return shares;
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> LibraryItemsModel::roleNames() const {
    return {{IdRole, "recordId"},
            {KindRole, "kind"},
            {DateRole, "date"},
            {TitleRole, "title"},
            {ShortTitleRole, "shortTitle"},
            {WhenRole, "when"},
            {DurationRole, "duration"},
            {BadgeRole, "badge"},
            {ProgressRole, "progress"},
            {FavouriteRole, "favourite"},
            {VoiceCountRole, "voiceCount"},
            {SharesRole, "shares"}};
}

} // namespace sorvel::proto
