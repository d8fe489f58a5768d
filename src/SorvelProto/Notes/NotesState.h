#pragma once

#include "Notes/NoteNode.h"

#include <QList>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The notes as the main window and the root state read them: their number, the favourite notes
// and the note open in the editor. The notes folder itself comes with the notes screens; until
// then there are no notes and no favourites. Main thread only.
class NotesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int total READ total NOTIFY notesChanged)
    // The file of the note open in the editor; empty for none.
    Q_PROPERTY(QString selected READ selectedText NOTIFY selectedChanged)

public:
    static NotesState& shared();
    static NotesState* create(QQmlEngine*, QJSEngine*);
    explicit NotesState(QObject* parent = nullptr)
        : QObject(parent) {}

    // Loads the notes folder.
    void load() {}
    [[nodiscard]] int total() const { return 0; }
    [[nodiscard]] const QList<NoteNode>& favourites() const { return m_favourites; }
    // The favourite notes whose name or text holds the trimmed text, all of them for an empty one.
    [[nodiscard]] QList<NoteNode> favourites(const QString& matching) const;
    [[nodiscard]] const std::optional<QString>& selected() const { return m_selected; }
    [[nodiscard]] QString selectedText() const { return m_selected.value_or(QString()); }
    // Opens a note in the editor, or closes it for none.
    void open(const std::optional<QString>& url);
    // Creates an untitled note in the current folder and opens it.
    void createNote() {}

Q_SIGNALS:
    void notesChanged();
    void selectedChanged();

private:
    QList<NoteNode> m_favourites;
    std::optional<QString> m_selected;
};

} // namespace sorvel::proto
