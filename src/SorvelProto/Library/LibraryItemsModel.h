#pragma once

#include <QAbstractListModel>
#include <QPointer>

namespace sorvel::proto {

class Library;
struct Item;

// The library's items (its records, then the introduction unless hidden) as a list model that
// moves single rows as records come, go and change, so a list of thousands never rebuilds.
class LibraryItemsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        IdRole = Qt::UserRole + 1,
        KindRole,
        DateRole,
        TitleRole,
        ShortTitleRole,
        WhenRole,
        DurationRole,
        BadgeRole,
        ProgressRole,
        FavouriteRole,
        VoiceCountRole,
        SharesRole,
    };

    explicit LibraryItemsModel(Library& library, QObject* parent = nullptr);

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] QHash<int, QByteArray> roleNames() const override;
    // The record of a row, or nothing past the end.
    [[nodiscard]] const Item* itemAt(int row) const;

private:
    [[nodiscard]] int introductionRows() const;

    QPointer<Library> m_library;
    bool m_introductionShown = false;
};

} // namespace sorvel::proto
