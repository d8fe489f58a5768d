#include "TranscriptEdit.h"

#include <QJSEngine>

namespace sorvel::proto {

TranscriptEdit& TranscriptEdit::shared() {
    static TranscriptEdit* instance = new TranscriptEdit;
    return *instance;
}

TranscriptEdit* TranscriptEdit::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void TranscriptEdit::setFindOpen(bool open) {
    if (m_findOpen == open) return;
    m_findOpen = open;
    Q_EMIT findOpenChanged();
}

void TranscriptEdit::setFind(const QString& text) {
    if (m_find == text) return;
    m_find = text;
    Q_EMIT findChanged();
}

void TranscriptEdit::setReplace(const QString& text) {
    if (m_replace == text) return;
    m_replace = text;
    Q_EMIT replaceChanged();
}

QString TranscriptEdit::text(const Turn& turn) const {
    const auto found = m_edited.constFind(turn.id);
    return found == m_edited.constEnd() ? turn.text : *found;
}

void TranscriptEdit::revert(int) {
    // Nothing is ever edited here, so there is nothing to give back and nothing to journal.
}

} // namespace sorvel::proto
