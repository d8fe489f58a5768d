#pragma once

#include "Notes/NoteNode.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::vault {
class VaultDirectoryWatcher;
}

namespace sorvel::proto {

// The notes as the main window, the root state and the global search read them: their number,
// the favourite notes, the note open in the editor, and the notes folder's notes with a text
// index for the search. The notes screens come later; until then there are no favourites and
// opening a note shows it in the file manager. Main thread only.
class NotesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int total READ total NOTIFY notesChanged)
    // The file of the note open in the editor; empty for none.
    Q_PROPERTY(QString selected READ selectedText NOTIFY selectedChanged)

public:
    // One note the search found.
    struct Hit {
        QString url;
        // The note's name in the tree.
        QString name;
        // The holding folder's name for a match in the name, else an excerpt around the first
        // match in the text.
        QString hit;

        friend bool operator==(const Hit&, const Hit&) = default;
    };
    // One note of the folder, in tree order.
    struct Note {
        QString url;
        QString name;
        // The name of the folder holding it (the notes folder's own for a note at the top).
        QString folder;
        // The name in the form the search compares (SearchText::keyUtf8).
        QByteArray nameKey;
    };
    // A note's text as read, and folded for the search in SearchText::packed form, a byte for
    // most letters. Folding keeps a text's length unless `inPlace` is false.
    struct Indexed {
        QString text;
        QByteArray folded;
        bool inPlace = true;
    };
    using Index = QHash<QString, Indexed>;

    // A search stops after the text hit that brings it to this many.
    static constexpr int textHitLimit = 20;
    // Characters either side of a match in an excerpt.
    static constexpr int excerptRadius = 60;

    static NotesState& shared();
    static NotesState* create(QQmlEngine*, QJSEngine*);
    // The notes folder is the one the location store names at each load.
    // No default: QML would build an instance of its own through it.
    explicit NotesState(QObject* parent);
    ~NotesState() override;

    // Reads the notes folder and its texts off the main thread and starts watching it; each change
    // the watcher reports reads it again. What was read replaces the notes and the index at once.
    void load();
    [[nodiscard]] int total() const { return 0; }
    [[nodiscard]] const QList<NoteNode>& favourites() const { return m_favourites; }
    // The favourite notes whose name or text holds the trimmed text, all of them for an empty one.
    [[nodiscard]] QList<NoteNode> favourites(const QString& matching) const;
    [[nodiscard]] const std::optional<QString>& selected() const { return m_selected; }
    [[nodiscard]] QString selectedText() const { return m_selected.value_or(QString()); }
    // Opens a note in the editor, or closes it for none.
    void open(const std::optional<QString>& url);
    // The folders shown open in the notes tree; the notes screen will draw them.
    [[nodiscard]] const QSet<QString>& expanded() const { return m_expanded; }
    void expand(const QString& folder) { m_expanded.insert(folder); }
    // Creates an untitled note in the current folder and opens it.
    void createNote() {}

    // The notes whose name holds the query (case ignored, canonical forms equal), or else whose
    // text does (case ignored), in tree order, until a text hit brings the list to 20. A text
    // missing from the index is read here and kept. Before the first read has come in, the tree
    // is read here.
    QList<Hit> searchable(const QString& query);
    // "…" + the text from 60 characters before the match to 60 after it, line feeds as spaces,
    // trimmed of spaces and tabs, + "…".
    static QString excerpt(const QString& text, qsizetype start, qsizetype length);
    // The notes and index in use, and the loads finished so far (the first makes it 1).
    [[nodiscard]] const QList<Note>& notes() const { return m_notes; }
    [[nodiscard]] const Index& index() const { return m_index; }
    [[nodiscard]] int loads() const { return m_loads; }
    // The notes of a folder in tree order, and their texts; files that are not UTF-8 text are
    // left out of the index. Safe on any thread.
    static QList<Note> readNotes(const QString& root);
    static Index readIndex(const QList<Note>& notes);
    static std::optional<Indexed> indexed(const QString& path);
    // Bytes the index holds.
    [[nodiscard]] std::size_t indexBytes() const;

    // What opening a note shows until the notes screen takes it: the file in the file manager.
    void setShowNote(std::function<void(const QString& url)> show) { m_showNote = std::move(show); }

Q_SIGNALS:
    void notesChanged();
    void selectedChanged();
    // A read of the notes folder has replaced the notes and the index.
    void indexChanged();

private:
    void watch(const QString& root);
    void reload();

    QList<NoteNode> m_favourites;
    QSet<QString> m_expanded;
    std::optional<QString> m_selected;
    QList<Note> m_notes;
    Index m_index;
    bool m_read = false;
    int m_loads = 0;
    // Tells a read from a later one, so an older read finishing late is dropped.
    quint64 m_readSerial = 0;
    QString m_watchedRoot;
    std::unique_ptr<vault::VaultDirectoryWatcher> m_watcher;
    std::function<void(const QString&)> m_showNote;
};

} // namespace sorvel::proto
