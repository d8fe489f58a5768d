#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

class NotesState;

// What the note editor shows beside the open note's text: the meta line, the meeting badge, the
// star, the actions menu and whether each of its entries can run, and the actions themselves.
// It holds nothing of its own: everything is read from the notes state, the reading voice and
// the automatic title. Main thread.
class NoteEditorState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The open note's name; empty without a note of the tree.
    Q_PROPERTY(QString name READ name NOTIFY changed)
    Q_PROPERTY(bool hasNote READ hasNote NOTIFY changed)
    // "ЗАМЕТКА", "ЗАМЕТКА · УДАЛЯЮ…" or "ЗАМЕТКА · <edited> · <size>".
    Q_PROPERTY(QString meta READ meta NOTIFY changed)
    // The open note lies directly in "Meetings" or "Imports".
    Q_PROPERTY(bool fromMeeting READ fromMeeting NOTIFY changed)
    Q_PROPERTY(bool favourite READ favourite NOTIFY changed)
    // The open note, or a folder holding it, is on its way to the Trash.
    Q_PROPERTY(bool deleting READ deleting NOTIFY changed)
    // A note is being titled by the local model.
    Q_PROPERTY(bool titling READ titling NOTIFY changed)
    // [{action, title, icon, shortcut, destructive, enabled}], ten entries in menu order.
    Q_PROPERTY(QVariantList menu READ menuList NOTIFY changed)
    // The memory answers for notes; until it does, the chip's slot stays empty.
    Q_PROPERTY(bool memoryAvailable READ memoryAvailable CONSTANT)
    // "note:" + the open note's path, "note:none" without one.
    Q_PROPERTY(QString memoryKey READ memoryKey NOTIFY changed)
    // What the failure bar says while a conflict waits and the error line is empty.
    Q_PROPERTY(QString conflictText READ conflictText CONSTANT)

public:
    // What the menu's enabled states depend on.
    struct Facts {
        bool hasNote = false;
        QString text;
        bool deleting = false;
        // The voice reads this note (or prepares to).
        bool readingNote = false;
        bool titling = false;
    };
    struct Entry {
        QString action;
        QString title;
        QString icon;
        QString shortcut;
        bool destructive = false;
        bool enabled = true;

        friend bool operator==(const Entry&, const Entry&) = default;
    };
    static QList<Entry> menu(const Facts& facts, const QString& findShortcut);
    static QString meta(bool hasNode, bool deleting, const QString& edited, qint64 bytes);

    explicit NoteEditorState(QObject* parent = nullptr);
    NoteEditorState(NotesState& notes, QObject* parent);

    [[nodiscard]] QString name() const;
    [[nodiscard]] bool hasNote() const;
    [[nodiscard]] QString meta() const;
    [[nodiscard]] bool fromMeeting() const;
    [[nodiscard]] bool favourite() const;
    [[nodiscard]] bool deleting() const;
    [[nodiscard]] bool titling() const;
    [[nodiscard]] Facts facts() const;
    [[nodiscard]] QVariantList menuList() const;
    [[nodiscard]] bool memoryAvailable() const;
    [[nodiscard]] QString memoryKey() const;
    [[nodiscard]] static QString conflictText();

    // Runs a menu entry by its action name; a disabled entry does nothing.
    Q_INVOKABLE void choose(const QString& action);
    // The wand: a title for the open note from its text by the local model.
    Q_INVOKABLE void autoTitle();
    // The note's text on the clipboard as it is, with a notice; an empty note is said so.
    Q_INVOKABLE void copyText();
    // The footer bar's play button: stops any reading, else reads the note.
    Q_INVOKABLE void toggleReading();

Q_SIGNALS:
    void changed();

private:
    QPointer<NotesState> m_notes;
};

} // namespace sorvel::proto
