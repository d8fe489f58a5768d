#pragma once

#include "SorvelProto/Library/Turn.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppState;
class Library;

// The one state of in-place transcript editing and of find and replace in the open record's
// transcript: the editing mode, the edited text of each changed turn, the search and replacement
// texts, the time of the last settled edit and, per record, each touched turn's text from before
// this run first changed it. Typing and replacing write the library at once; nothing here
// outlives the run. Main thread only.
class TranscriptEdit : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
    Q_PROPERTY(bool findOpen READ findOpen WRITE setFindOpen NOTIFY findOpenChanged)
    Q_PROPERTY(QString find READ find WRITE setFind NOTIFY findChanged)
    Q_PROPERTY(QString replace READ replace WRITE setReplace NOTIFY replaceChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY matchCountChanged)
    // "HH:mm" of the last settled edit of any record; empty for none. A record's own header asks
    // savedAtOf() instead, so it never shows another record's time.
    Q_PROPERTY(QString savedAt READ savedAtText NOTIFY savedAtChanged)
    // Rises with every change of the edited texts, so views asking isEdited() ask again.
    Q_PROPERTY(int editedRevision READ editedRevision NOTIFY editedChanged)

public:
    static TranscriptEdit& shared();
    static TranscriptEdit* create(QQmlEngine*, QJSEngine*);
    // An editor over this library and root state (tests); the shared one uses the shared ones.
    TranscriptEdit(Library& library, AppState& app, QObject* parent = nullptr);

    [[nodiscard]] bool editing() const { return m_editing; }
    void setEditing(bool editing);
    [[nodiscard]] bool findOpen() const { return m_findOpen; }
    void setFindOpen(bool open);
    [[nodiscard]] const QString& find() const { return m_find; }
    void setFind(const QString& text);
    [[nodiscard]] const QString& replace() const { return m_replace; }
    void setReplace(const QString& text);
    // Occurrences of find in the open turns; 0 below two characters.
    [[nodiscard]] int matchCount() const;
    [[nodiscard]] const std::optional<QString>& savedAt() const { return m_savedAt; }
    [[nodiscard]] QString savedAtText() const { return m_savedAt.value_or(QString()); }
    // "HH:mm" of the last settled edit of this record in this run; empty for none.
    Q_INVOKABLE QString savedAtOf(int item) const { return m_savedFor.value(item); }
    [[nodiscard]] const QHash<QUuid, QString>& edited() const { return m_edited; }
    [[nodiscard]] int editedRevision() const { return m_editedRevision; }
    // The one rule for a turn's text: its edit when there is one, else its own text.
    [[nodiscard]] QString text(const Turn& turn) const;

    // Records an edit of one turn, the turn as the library gives it now.
    void update(const Turn& turn, const QString& text);
    // The editing field's change: the edit, then the library's line at once when it holds the
    // record's lines.
    Q_INVOKABLE void type(int item, const QString& turnID, const QString& draft);
    // The editing field took the turn's text onto the screen: the turn is remembered, nothing
    // is edited.
    Q_INVOKABLE void load(int item, const QString& turnID);
    // The text the editing field loads: text(for:) of the record's turn.
    Q_INVOKABLE QString textOf(int item, const QString& turnID) const;
    Q_INVOKABLE bool isEdited(const QString& turnID) const;
    Q_INVOKABLE void replaceAll();
    // Returns the record to its remembered texts and clears every edit.
    Q_INVOKABLE void revert(int item);
    // Back to a new run's state: out of editing, the find bar closed and empty, no edit, no time.
    // For tests, whose shared editor outlives each of them while record ids start again.
    void reset();

Q_SIGNALS:
    void editingChanged();
    void findOpenChanged();
    void findChanged();
    void replaceChanged();
    void matchCountChanged();
    void savedAtChanged();
    void editedChanged();

private:
    [[nodiscard]] AppState& app() const;
    [[nodiscard]] int openRecord() const;
    [[nodiscard]] QList<Turn> turnsOf(int item) const;
    [[nodiscard]] bool inLibrary(int item) const;
    [[nodiscard]] std::optional<Turn> turnOf(int item, const QUuid& id) const;
    void remember(const Turn& turn, int item);
    void edit(int item, const Turn& turn, const QString& text);
    void setEdited(QHash<QUuid, QString> edited);
    // Views that read a turn's text through text() read it again: the library's lines changed
    // under edits that stayed the same.
    void refreshTexts();
    // The undo of one replace-all in the record: the texts and edits from before it, where no
    // typing came since.
    void undoReplace(int item, bool stored, const QHash<QUuid, QString>& snapshot, const QHash<QUuid, QString>& before,
                     const QHash<QUuid, QString>& after);
    void setSavedAt(std::optional<QString> at);
    void stamp(int item);
    void save(int item);

    Library& m_library;
    AppState* m_app = nullptr;
    bool m_editing = false;
    bool m_findOpen = false;
    QString m_find;
    QString m_replace;
    std::optional<QString> m_savedAt;
    QHash<int, QString> m_savedFor;
    int m_settling = 0;
    QHash<QUuid, QString> m_edited;
    int m_editedRevision = 0;
    QHash<int, QHash<QUuid, QString>> m_origins;
    QTimer m_saveTimer;
};

} // namespace sorvel::proto
