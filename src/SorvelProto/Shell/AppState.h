#pragma once

#include <QObject>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The application state as the record feed and its strip use it: which record is being renamed
// in place, the add screen's mode, and the shell's opening and navigation. The shell owns the
// one instance and fills the two operations; until it does they only write the journal.
// Main thread only.
class AppState : public QObject {
    Q_OBJECT

public:
    enum class AddMode { idle, recording, processing };
    enum class Filter { all, recordings, notes, favourites };
    enum class Route { add, library, tasks, chats, settings, admin };

    static AppState& shared();
    explicit AppState(QObject* parent = nullptr);

    // The record whose title is being edited in place.
    [[nodiscard]] std::optional<int> renamingID() const { return m_renamingID; }
    void setRenamingID(std::optional<int> id);
    [[nodiscard]] AddMode addMode() const { return m_addMode; }
    void setAddMode(AddMode mode);

    // Selects the record under the filter and shows it in the library.
    void openItem(int item, Filter filter);
    void show(Route route);

    // What the shell does for the two operations.
    std::function<void(int item, Filter filter)> onOpenItem;
    std::function<void(Route route)> onShow;

    static QString routeName(Route route);

Q_SIGNALS:
    void renamingIDChanged();
    void addModeChanged();

private:
    std::optional<int> m_renamingID;
    AddMode m_addMode = AddMode::idle;
};

} // namespace sorvel::proto
