/*
 * Deletes library items and keeps the undo stack that brings them back. A note is deleted at once,
 * while an item of another kind waits in m_deletingItem until confirmDelete or cancelDelete
 * empties it. deleteItem gathers what belongs to the record (note, marks, mark notes, session
 * folder) before it removes the record, and hands registerUndo a closure that puts it all back.
 * undo takes the newest step off the stack and runs it.
 */
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Library/ProtoData.h"
#include "Notices/DeleteConfirm.h"
#include "Services/RecordingsFolder.h"
#include "RootState/AppState.h"
#include "Services/ShellHooks.h"
#include "SorvelStorage/SorvelError.h"

namespace sorvel::proto {

namespace {

const QString deletionSound = QStringLiteral("event_delete");

} // namespace

QString AppState::deletingConsequence() const {
    if (!m_deletingItem) return {};
    return DeleteConfirm::consequence(m_library.audio(m_deletingItem->id));
}

void AppState::requestDelete(const Item& item) {
    if (item.kind == ItemKind::note) {
        deleteItem(item, QStringLiteral("удаление заметки"));
        return;
    }
    setDeletingItem(item);
}

void AppState::requestDelete(int id) {
    for (const Item& item : m_library.items())
        if (item.id == id) return requestDelete(item);
}

void AppState::confirmDelete() {
    if (!m_deletingItem) return;
    // Copied before the pending item is cleared, as a reference into the optional would not
    // survive that.
    const Item item = *m_deletingItem;
    setDeletingItem(std::nullopt);
    deleteItem(item, QStringLiteral("удаление записи"));
}

void AppState::cancelDelete() {
    setDeletingItem(std::nullopt);
}

// Moves the selection when the deleted item held it: to the first item the lane still lists under
// the current filter and search, or to 0 when it lists none. Call it after the removal, or the
// deleted item could be picked again.
void AppState::selectFirstIfDeleted(int id) {
    if (m_selected != id) return;
    const QList<Item> visible = items();
    setSelected(visible.isEmpty() ? 0 : visible.first().id);
}

void AppState::deleteItem(const Item& item, const QString& title) {
    Trace::write(Trace::Kind::action, QStringLiteral("удаление: «") + item.title + QStringLiteral("»"));
    const ShellHooks& hooks = ShellHooks::shared();
    // An introduction without stored turns is hidden, not removed, so its undo just shows it
    // again. With stored turns it takes the full path below.
    if (item.id == ProtoData::introductionID && !m_library.storedTurns(item.id)) {
        m_library.hideIntroduction();
        selectFirstIfDeleted(item.id);
        QPointer<Library> library(&m_library);
        registerUndo(title, [library] {
            if (library) library->showIntroduction();
        });
        play(deletionSound);
        return;
    }
    const std::optional<QString> audio = m_library.audio(item.id);
    const std::optional<QString> folder = audio ? RecordingsFolder::sessionFolder(*audio) : std::nullopt;
    // Note and marks are read before they are forgotten, since both the failed removal and the
    // undo step need them.
    const QString note = hooks.recordNote ? hooks.recordNote(item.id) : QString();
    callHook(hooks.forgetRecordNote, item.id);
    const QList<int> marks = hooks.recordMarks ? hooks.recordMarks(item.id) : QList<int>();
    const std::map<int, QString> markNotes =
        hooks.recordMarkNotes ? hooks.recordMarkNotes(item.id) : std::map<int, QString>();
    callHook(hooks.forgetRecordMarks, item.id);
    // The record leaves the library before its folder leaves for the Trash: a record the library
    // does not hold keeps its folder where it is.
    const std::optional<Library::Removed> removed = m_library.remove(item.id);
    // Nothing was removed, so the note and marks just forgotten go back, and no undo step, Trash
    // or sound follows.
    if (!removed) {
        callHook(hooks.setRecordNote, note, item.id);
        callHook(hooks.attachRecordMarks, marks, item.id);
        callHook(hooks.attachRecordMarkNotes, markNotes, item.id);
        return;
    }
    const std::optional<platform::TrashEntry> trashed =
        folder ? RecordingsFolder::trash(*folder) : std::nullopt;
    selectFirstIfDeleted(item.id);
    QPointer<AppState> self(this);
    QPointer<Library> library(&m_library);
    const int id = item.id;
    // The step owns copies of its data and guards both objects with QPointer, because it may run
    // long after this call. A folder that fails to return is logged, and the record, note and
    // marks still come back.
    registerUndo(title, [self, library, trashed, removed = *removed, note, marks, markNotes, id] {
        if (trashed) {
            try {
                platform::Trash::restore(*trashed);
            } catch (const SorvelError& error) {
                Trace::write(Trace::Kind::failure,
                             QStringLiteral("удаление: папка записи не вернулась из Корзины - ") +
                                 error.traceText());
            }
        }
        if (library) library->restore(removed);
        const ShellHooks& hooks = ShellHooks::shared();
        callHook(hooks.setRecordNote, note, id);
        callHook(hooks.attachRecordMarks, marks, id);
        callHook(hooks.attachRecordMarkNotes, markNotes, id);
        if (self && self->m_selected != id) self->setSelected(id);
    });
    play(deletionSound);
}

void AppState::registerUndo(const QString& title, std::function<void()> revert) {
    m_undoStack.append({title, std::move(revert)});
    // The oldest steps go first; dropping one also destroys the data its closure kept.
    while (m_undoStack.size() > undoLimit)
        m_undoStack.removeFirst();
    Q_EMIT undoStackChanged();
}

void AppState::undo() {
    if (m_undoStack.isEmpty()) {
        Trace::write(Trace::Kind::action, QStringLiteral("Ctrl+Z - отменять нечего"));
        return;
    }
    const UndoStep step = m_undoStack.takeLast();
    Q_EMIT undoStackChanged();
    Trace::write(Trace::Kind::action, QStringLiteral("Ctrl+Z: ") + step.title);
    if (step.revert) step.revert();
    tap(QStringLiteral("tap_click"));
    showNotice(QStringLiteral("Отменено: ") + step.title);
}

} // namespace sorvel::proto
