#include "Notes/NotesState.h"

#include <QJSEngine>

namespace sorvel::proto {

NotesState& NotesState::shared() {
    static NotesState* notes = new NotesState;
    return *notes;
}

NotesState* NotesState::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

QList<NoteNode> NotesState::favourites(const QString& matching) const {
    const QString text = matching.trimmed();
    if (text.isEmpty()) return m_favourites;
    QList<NoteNode> found;
    for (const NoteNode& note : m_favourites)
        if (note.name.contains(text, Qt::CaseInsensitive)) found.append(note);
    return found;
}

void NotesState::open(const std::optional<QString>& url) {
    if (m_selected == url) return;
    m_selected = url;
    Q_EMIT selectedChanged();
}

} // namespace sorvel::proto
