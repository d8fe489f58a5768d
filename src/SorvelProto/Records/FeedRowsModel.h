#pragma once

#include "SorvelProto/Library/LibraryItemsModel.h"

#include <QSortFilterProxyModel>

namespace sorvel::proto {

// The library's items as the feed lists them: only the first `limit` rows, each with what its row
// draws (status line, kind label, mark, whether it may be renamed). Rows move singly as records
// come and go, so a collapsed feed builds at most its listed rows however large the library is.
class FeedRowsModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    enum Role {
        SubtitleRole = LibraryItemsModel::SharesRole + 100,
        KindLabelRole,
        MarkKindRole,
        MarkSymbolRole,
        RenamableRole,
    };

    explicit FeedRowsModel(Library& library, QObject* parent = nullptr);

    [[nodiscard]] int limit() const { return m_limit; }
    void setLimit(int limit);
    [[nodiscard]] const Item* itemAt(int row) const;

    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;

protected:
    [[nodiscard]] bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    LibraryItemsModel m_items;
    int m_limit = 0;
};

} // namespace sorvel::proto
