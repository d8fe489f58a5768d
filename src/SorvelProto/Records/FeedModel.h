#pragma once

#include <QAbstractItemModel>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace sorvel::proto {

class AppState;
class FeedRowsModel;
class Library;

// The record feed at the foot of the add screen, as its view binds it: the header's counter, the
// rows to list, the expand control, renaming in place and opening a record. The host gives it the
// shared library; expanded lives as long as the feed. Main thread only.
class FeedModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Library whose items are listed (a Library; QObject for QML's sake).
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY libraryChanged)
    // The listed rows: the first eight while collapsed, all of them otherwise.
    Q_PROPERTY(QAbstractItemModel* rows READ rows NOTIFY libraryChanged)
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    Q_PROPERTY(QString counter READ counter NOTIFY itemsChanged)
    Q_PROPERTY(bool expanded READ expanded NOTIFY expandedChanged)
    Q_PROPERTY(bool showsExpandControl READ showsExpandControl NOTIFY itemsChanged)
    Q_PROPERTY(QString expandTitle READ expandTitle NOTIFY expandTitleChanged)
    // The record being renamed in place, or -1.
    Q_PROPERTY(int renamingID READ renamingID NOTIFY renamingIDChanged)

public:
    explicit FeedModel(QObject* parent = nullptr);
    ~FeedModel() override;

    [[nodiscard]] QObject* libraryObject() const;
    void setLibraryObject(QObject* library);
    void setLibrary(Library* library);
    // The application state it opens records and renames through; the shared one unless set.
    void setAppState(AppState& state);

    [[nodiscard]] QAbstractItemModel* rows() const;
    [[nodiscard]] int count() const;
    [[nodiscard]] QString counter() const;
    [[nodiscard]] bool expanded() const { return m_expanded; }
    [[nodiscard]] bool showsExpandControl() const;
    [[nodiscard]] QString expandTitle() const;
    [[nodiscard]] int renamingID() const;

    // Whether a row of this width takes the wide layout (680 inside its margins).
    Q_INVOKABLE bool wideLayout(double rowWidth) const;
    // Flips between the first eight and all records.
    Q_INVOKABLE void toggleExpanded();
    // Opens the record in the library view, under the notes filter for a note.
    Q_INVOKABLE void open(int item);
    Q_INVOKABLE void startRename(int item);
    Q_INVOKABLE void cancelRename();
    // Saves the typed title (a blank one changes nothing) and ends renaming.
    Q_INVOKABLE void commitRename(int item, const QString& draft);

Q_SIGNALS:
    void libraryChanged();
    void itemsChanged();
    void expandedChanged();
    void expandTitleChanged();
    void renamingIDChanged();

private:
    void itemsMoved();
    void updateLimit();
    void tap(const QString& sound) const;

    QPointer<Library> m_library;
    QPointer<AppState> m_appState;
    std::unique_ptr<FeedRowsModel> m_rows;
    QMetaObject::Connection m_renamingConnection;
    bool m_expanded = false;
};

} // namespace sorvel::proto
