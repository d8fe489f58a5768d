/*
 * Binds the feed's view to one library and one application state. Library signals that add, remove
 * or hide records arrive in itemsMoved(), which recomputes the row limit and then announces the
 * new counts; a change inside one record goes straight to itemsChanged. Counts and texts are
 * worked out from the library on each read, so the signals are what make the view read them again.
 * Renaming is held in the application state, and this class passes it on.
 */
#include "SorvelProto/Records/FeedModel.h"

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Records/FeedRowsModel.h"
#include "SorvelProto/Records/FeedRules.h"
#include "SorvelProto/RootState/AppState.h"

namespace sorvel::proto {

FeedModel::FeedModel(QObject* parent)
    : QObject(parent) {
    setAppState(AppState::shared());
}

FeedModel::~FeedModel() = default;

QObject* FeedModel::libraryObject() const {
    return m_library.data();
}

void FeedModel::setLibraryObject(QObject* library) {
    setLibrary(qobject_cast<Library*>(library));
}

// Swaps the row model and the signal connections together. The previous model stays in a local
// until the function returns, after libraryChanged has let views rebind to the new one.
void FeedModel::setLibrary(Library* library) {
    if (library == m_library) return;
    // Without this a replaced library would go on driving the limit and counter of the new one.
    if (m_library) disconnect(m_library, nullptr, this, nullptr);
    m_library = library;
    // The old rows go only once views have let go of them.
    std::unique_ptr<FeedRowsModel> previous = std::exchange(
        m_rows, library ? std::make_unique<FeedRowsModel>(*library) : std::unique_ptr<FeedRowsModel>());
    if (library) {
        connect(library, &Library::recordedChanged, this, &FeedModel::itemsMoved);
        connect(library, &Library::recordedReset, this, &FeedModel::itemsMoved);
        connect(library, &Library::introductionHiddenChanged, this, &FeedModel::itemsMoved);
        // Nothing else of a record that the counter reads changes in place, save its kind.
        connect(library, &Library::recordChanged, this, &FeedModel::itemsChanged);
    }
    // A new FeedRowsModel starts with a limit of 0, so the limit is set before libraryChanged;
    // views then bind to a model that already has its rows.
    updateLimit();
    Q_EMIT libraryChanged();
    itemsMoved();
}

// Drops the stored connection before following another state. On the first call the handle is
// empty and disconnecting it does nothing.
void FeedModel::setAppState(AppState& state) {
    if (&state == m_appState) return;
    disconnect(m_renamingConnection);
    m_appState = &state;
    m_renamingConnection = connect(&state, &AppState::renamingIDChanged, this, &FeedModel::renamingIDChanged);
    Q_EMIT renamingIDChanged();
}

QAbstractItemModel* FeedModel::rows() const {
    return m_rows.get();
}

int FeedModel::count() const {
    return m_library ? m_library->itemCount() : 0;
}

QString FeedModel::counter() const {
    QList<ItemKind> kinds;
    if (m_library)
        m_library->visitItems([&](const Item& item) {
            kinds.append(item.kind);
            return true;
        });
    return FeedRules::counter(kinds);
}

bool FeedModel::showsExpandControl() const {
    return FeedRules::showsExpandControl(count());
}

QString FeedModel::expandTitle() const {
    return FeedRules::expandTitle(count(), m_expanded);
}

// -1 stands both for no renaming in progress and for a state object that is gone.
int FeedModel::renamingID() const {
    return m_appState ? m_appState->renamingID().value_or(-1) : -1;
}

bool FeedModel::wideLayout(double rowWidth) const {
    return FeedRules::wideLayout(rowWidth);
}

// The limit moves before the signals, so rows and title agree when the view reads them. With 12
// records, expanding raises the limit from 8 to 12 and the title goes from "ПОКАЗАТЬ ЕЩЁ 4" to
// "СВЕРНУТЬ".
void FeedModel::toggleExpanded() {
    m_expanded = !m_expanded;
    updateLimit();
    Q_EMIT expandedChanged();
    Q_EMIT expandTitleChanged();
    tap(QStringLiteral("swipe_left"));
}

// The record is looked up first because its kind picks the filter; an id the library no longer has
// does nothing, not even the sound.
void FeedModel::open(int item) {
    if (!m_library || !m_appState) return;
    const std::optional<Item> record = m_library->item(item);
    if (!record) return;
    m_appState->openItem(item, FeedRules::openFilter(record->kind));
    tap(QStringLiteral("swipe_right"));
}

void FeedModel::startRename(int item) {
    if (m_appState) m_appState->setRenamingID(item);
}

void FeedModel::cancelRename() {
    if (m_appState) m_appState->setRenamingID(std::nullopt);
}

void FeedModel::commitRename(int item, const QString& draft) {
    if (m_library) m_library->rename(item, draft);
    // Cleared before the field goes, so the focus it then loses commits nothing more.
    if (m_appState) m_appState->setRenamingID(std::nullopt);
    tap(QStringLiteral("tap_chirp"));
}

// The limit depends on the count as well as on expanded: in an expanded feed a thirteenth record
// must raise it from 12 to 13, or the last row would be filtered out.
void FeedModel::itemsMoved() {
    updateLimit();
    Q_EMIT itemsChanged();
    Q_EMIT expandTitleChanged();
}

void FeedModel::updateLimit() {
    if (m_rows) m_rows->setLimit(FeedRules::shownCount(count(), m_expanded));
}

void FeedModel::tap(const QString& sound) const {
    if (const auto& play = LibraryHooks::shared().tapSound) play(sound);
}

} // namespace sorvel::proto
