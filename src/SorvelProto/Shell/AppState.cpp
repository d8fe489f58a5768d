/*
 * Holds the small state shared by the feed and the shell, and hands opening and navigation to
 * callbacks. A call goes to the callback if one is set, and otherwise leaves only a journal line.
 * The setters signal after storing, so handlers read the new value.
 */
#include "SorvelProto/Shell/AppState.h"

#include "SorvelProto/Journal/Trace.h"

namespace sorvel::proto {

AppState& AppState::shared() {
    static AppState* state = new AppState;
    return *state;
}

AppState::AppState(QObject* parent)
    : QObject(parent) {}

void AppState::setRenamingID(std::optional<int> id) {
    // Compares optionals, so ending a rename that is not under way stays silent, while moving from
    // record 4 to 9 signals once.
    if (id == m_renamingID) return;
    m_renamingID = id;
    Q_EMIT renamingIDChanged();
}

void AppState::setAddMode(AddMode mode) {
    if (mode == m_addMode) return;
    m_addMode = mode;
    Q_EMIT addModeChanged();
}

void AppState::openItem(int item, Filter filter) {
    // The callback replaces the journal line rather than adding to it.
    if (onOpenItem) return onOpenItem(item, filter);
    Trace::write(Trace::Kind::action, QStringLiteral("открыть запись ") + QString::number(item));
}

void AppState::show(Route route) {
    if (onShow) return onShow(route);
    Trace::write(Trace::Kind::screen, QStringLiteral("переход → ") + routeName(route));
}

QString AppState::routeName(Route route) {
    switch (route) {
    case Route::add:
        return QStringLiteral("add");
    case Route::library:
        return QStringLiteral("library");
    case Route::tasks:
        return QStringLiteral("tasks");
    case Route::chats:
        return QStringLiteral("chats");
    case Route::settings:
        return QStringLiteral("settings");
    case Route::admin:
        return QStringLiteral("admin");
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new route lacks a name.
    return {};
}

} // namespace sorvel::proto
