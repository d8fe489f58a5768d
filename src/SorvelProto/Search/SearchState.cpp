#include "Search/SearchState.h"

#include <QJSEngine>

namespace sorvel::proto {

SearchState& SearchState::shared() {
    static SearchState* instance = new SearchState;
    return *instance;
}

SearchState* SearchState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void SearchState::setOpen(bool open) {
    if (m_open == open) return;
    m_open = open;
    Q_EMIT openChanged();
}

} // namespace sorvel::proto
