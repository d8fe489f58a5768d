/*
 * Lists the leading rows of its own LibraryItemsModel by filtering on source row position. Roles
 * below SubtitleRole are forwarded to that model, while the feed's own roles are worked out from
 * the Item through FeedRules on each read. A new limit, or rows coming and going in the source,
 * runs the filter again.
 */
#include "SorvelProto/Records/FeedRowsModel.h"

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Records/FeedRules.h"

namespace sorvel::proto {

namespace {

QString markKindName(FeedRules::Mark::Kind kind) {
    switch (kind) {
    case FeedRules::Mark::Kind::symbol:
        return QStringLiteral("symbol");
    case FeedRules::Mark::Kind::pips:
        return QStringLiteral("pips");
    case FeedRules::Mark::Kind::track:
        return QStringLiteral("track");
    }
    return {};
}

} // namespace

FeedRowsModel::FeedRowsModel(Library& library, QObject* parent)
    : QSortFilterProxyModel(parent)
    , m_items(library) {
    // Must precede the connections below: Qt calls slots in the order they were connected, and
    // this call makes the proxy's own.
    setSourceModel(&m_items);
    // A row coming or going shifts which rows fall under the limit; the proxy's own handling of
    // the change runs first.
    const auto recount = [this] { invalidateRowsFilter(); };
    // With a limit of 8, a row inserted at the top pushes the former eighth to source row 8, which
    // must now drop out.
    connect(&m_items, &QAbstractItemModel::rowsInserted, this, recount);
    connect(&m_items, &QAbstractItemModel::rowsRemoved, this, recount);
    connect(&m_items, &QAbstractItemModel::modelReset, this, recount);
}

void FeedRowsModel::setLimit(int limit) {
    if (limit == m_limit) return;
    m_limit = limit;
    invalidateRowsFilter();
}

// Takes a row of this proxy, not of the source. A row outside the listed ones maps to an invalid
// index and gives null.
const Item* FeedRowsModel::itemAt(int row) const {
    const QModelIndex source = mapToSource(index(row, 0));
    return source.isValid() ? m_items.itemAt(source.row()) : nullptr;
}

// Source rows count from 0, so a limit of 8 passes rows 0 to 7, and the initial limit of 0 passes
// none until setLimit() is called.
bool FeedRowsModel::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
    return sourceRow < m_limit;
}

QVariant FeedRowsModel::data(const QModelIndex& index, int role) const {
    // Relies on the feed's roles being numbered from SubtitleRole upwards, above those of the
    // source model; a role added before it in the enum would be forwarded instead.
    if (role < SubtitleRole) return QSortFilterProxyModel::data(index, role);
    const Item* item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item) return {};
    switch (role) {
    case SubtitleRole:
        // A row without a status line gives an empty string, so the view still receives text.
        return FeedRules::subtitle(item->badge).value_or(QString());
    case KindLabelRole:
        return FeedRules::kindLabel(item->kind);
    case MarkKindRole:
        return markKindName(FeedRules::mark(item->kind, item->shares.size()).kind);
    case MarkSymbolRole:
        return FeedRules::mark(item->kind, item->shares.size()).symbol;
    case RenamableRole:
        return FeedRules::renamable(item->kind);
    default:
        return {};
    }
}

// Adds to the source's names, so delegates can use both sets. A new role needs an entry here as
// well as a case in data().
QHash<int, QByteArray> FeedRowsModel::roleNames() const {
    QHash<int, QByteArray> names = m_items.roleNames();
    names.insert(QHash<int, QByteArray>{{SubtitleRole, "subtitle"},
                                        {KindLabelRole, "kindLabel"},
                                        {MarkKindRole, "markKind"},
                                        {MarkSymbolRole, "markSymbol"},
                                        {RenamableRole, "renamable"}});
    return names;
}

} // namespace sorvel::proto
