// The file operations of the notes screen: create, rename, move with its undo, duplicate, save a
// copy, the Trash with its undo, another notes folder, and showing an item in the file manager.

#include "Journal/Trace.h"
#include "Notes/NotesDialogs.h"
#include "Notes/NotesHooks.h"
#include "Notes/NotesState.h"
#include "Services/FileManagerReveal.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultNode.h"

#include <QFileInfo>
#include <QPointer>

namespace sorvel::proto {
namespace {

QString errorText(const SorvelError& error) {
    // The text meant for the user comes first, with the trace text as the fallback for errors that
    // have none.
    return error.userText().isEmpty() ? error.traceText() : error.userText();
}

// The item itself or anything inside it, both paths standardised.
bool atOrInside(const QString& path, const QString& item) {
    // The added slash keeps neighbours with a common beginning apart: "/n/ab/x.md" is not inside
    // "/n/a".
    return path == item || path.startsWith(item + QLatin1Char('/'));
}

// Stands in for a question nobody has filled, so the caller awaits a task either way and sees a
// cancel.
QCoro::Task<std::optional<int>> noMoveAnswer() {
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> noPathAnswer() {
    co_return std::nullopt;
}

} // namespace

QString NotesState::slowDeletionMessage(const QString& url) {
    // The same path always gives the same text; trashing() relies on this to recognise its own
    // message and clear it.
    return QStringLiteral("Система пока не завершила удаление «") +
           vault::withoutLastExtension(vault::lastPathComponent(standardised(url))) +
           QStringLiteral("». Можно продолжать работу с другими заметками.");
}

// Carries the selection, the conflict and the expanded folders over to the new path. The text and
// m_onDisk stay as they are, because a move changes the path and not the contents.
void NotesState::followMove(const QString& from, const QString& to) {
    const QString old = standardised(from);
    const QString moved = standardised(to);
    if (m_selected)
        if (const auto now = relocated(standardised(*m_selected), old, moved)) setSelected(*now);
    if (m_conflict)
        if (const auto now = relocated(standardised(m_conflict->url), old, moved)) m_conflict->url = *now;
    QSet<QString> expanded;
    // Folders outside the moved item keep their entry unchanged.
    for (const QString& folder : std::as_const(m_expanded))
        expanded.insert(relocated(standardised(folder), old, moved).value_or(folder));
    setExpanded(std::move(expanded));
}

void NotesState::createAndOpen(const QString& folder, const QString& name, const QString& contents,
                               const QString& failurePrefix) {
    QString made;
    try {
        made = vault::VaultFileService().createNote(folder, name, contents);
    } catch (const SorvelError& error) {
        setFailure(failurePrefix + errorText(error), FailureKind::operation);
        return;
    }
    // The tree must know the new file before it is opened: refreshCanSave() and saveNow() both
    // look the note up there.
    reload();
    // Opens the path the service returned rather than one put together from the folder and name.
    // The note being left is saved on the way.
    open(vault::vaultNormalized(made));
    tap(NotesHooks::expandSound);
}

// Text typed while no note is open would belong to no file and vanish with the next note opened:
// it becomes a new note at the top of the notes folder, selected with the text as it stands. Not
// through open(), which saves first and so would come back here.
void NotesState::keepUnopenedText() {
    // Spaces and line breaks alone do not make a note.
    if (m_text.trimmed().isEmpty()) return;
    if (const std::optional<QString> missing = missingRootMessage())
        return setFailure(*missing, FailureKind::save);
    QString made;
    try {
        made = vault::VaultFileService().createNote(root(), QStringLiteral("Без названия"), m_text);
    } catch (const SorvelError& error) {
        setFailure(QStringLiteral("Не удалось создать заметку: ") + errorText(error), FailureKind::save);
        return;
    }
    // The new file holds exactly this text, so saveNow() has nothing to write until the text
    // changes.
    m_onDisk = m_text;
    reload();
    setSelected(vault::vaultNormalized(made));
    setSavedAt(m_environment.clock.now().toLocalTime().toString(QStringLiteral("HH:mm")));
    clearFailure();
    refreshCanSave();
}

void NotesState::createNote() {
    // The new note goes into the folder of the selected one, or to the top when nothing is
    // selected or the note lies in no folder.
    const std::optional<QString> inFolder = m_selected ? folder(*m_selected) : std::nullopt;
    createAndOpen(inFolder.value_or(root()), QStringLiteral("Без названия"), QString(),
                  QStringLiteral("Не удалось создать заметку: "));
}

void NotesState::createFolder() {
    try {
        // Made at the top of the notes folder, whatever is selected.
        vault::VaultFileService().createFolder(root(), QStringLiteral("Новая папка"));
    } catch (const SorvelError& error) {
        setFailure(QStringLiteral("Не удалось создать папку: ") + errorText(error), FailureKind::operation);
        return;
    }
    reload();
    tap(NotesHooks::expandSound);
}

std::optional<QString> NotesState::rename(const QString& url, const QString& name) {
    // Nothing is returned when no renaming took place: the item is being deleted, the name is
    // blank or unchanged, or the service failed. Only the last of these sets a failure.
    if (isDeleting(url)) return std::nullopt;
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    if (const auto found = node(url); found && found->name == trimmed) return std::nullopt;
    // A folder holding the open note takes it along: its edit is written under the old name first.
    if (m_selected && atOrInside(standardised(*m_selected), standardised(url))) saveIfPending();
    QString renamed;
    try {
        renamed = vault::vaultNormalized(vault::VaultFileService().rename(url, trimmed));
    } catch (const SorvelError& error) {
        setFailure(QStringLiteral("Не удалось переименовать: ") + errorText(error), FailureKind::operation);
        return std::nullopt;
    }
    relocateFavourites(url, renamed);
    reload();
    followMove(url, renamed);
    // Messages of earlier failures go after a success, but a conflict still waits for its
    // decision.
    if (m_failure && m_failureKind != FailureKind::conflict) clearFailure();
    // Comes last because it looks the selected path up in the tree, and by now both carry the new
    // name.
    refreshCanSave();
    return renamed;
}

void NotesState::move(const QString& url, const std::optional<QString>& folder) {
    if (isDeleting(url) || isDeleting(folder)) return;
    // Only what the tree shows moves: a path dropped from elsewhere is never taken in.
    if (!node(url)) return;
    // No folder means the top of the notes folder.
    const QString target = folder.value_or(root());
    const QString formerParent = QFileInfo(url).path();
    // A drop onto the folder the item is already in ends here, with no sound and no undo entry.
    if (standardised(formerParent) == standardised(target)) return;
    // The pending edit is written while the old path still holds the file; after the move it would
    // be aimed at a path that is gone.
    if (m_selected && atOrInside(standardised(*m_selected), standardised(url))) saveIfPending();
    QString moved;
    try {
        moved = vault::vaultNormalized(vault::VaultFileService().move(url, target));
    } catch (const SorvelError& error) {
        setFailure(QStringLiteral("Не удалось перенести: ") + errorText(error), FailureKind::operation);
        return;
    }
    relocateFavourites(url, moved);
    reload();
    followMove(url, moved);
    expand(target);
    tap(NotesHooks::expandSound);
    refreshCanSave();
    // The undo entry can outlive this object, so it holds a guarded pointer and does nothing once
    // the object has gone.
    const QPointer<NotesState> self(this);
    const auto revert = [self, moved, formerParent] {
        if (!self) return;
        QString back;
        try {
            // Goes on with the path the service returns, and puts marks, tree and selection in
            // step in the same order as the move. It registers no undo of its own.
            back = vault::vaultNormalized(vault::VaultFileService().move(moved, formerParent));
        } catch (const SorvelError& error) {
            self->setFailure(QStringLiteral("Не удалось вернуть заметку: ") + errorText(error), FailureKind::operation);
            return;
        }
        self->relocateFavourites(moved, back);
        self->reload();
        self->followMove(moved, back);
        self->refreshCanSave();
    };
    // Without a registered hook the move stands and simply cannot be undone.
    if (const auto& undo = NotesHooks::shared().registerUndo) undo(QStringLiteral("перенос заметки"), revert);
}

void NotesState::movePrompt() {
    // moving() dereferences the selection without a check, so this test has to stay in front of
    // it.
    if (!m_selected) return;
    async::detach(moving(), QStringLiteral("заметка: перенос в папку"), this);
}

QCoro::Task<> NotesState::moving() {
    const QPointer<NotesState> self(this);
    // Copied before the wait: the selection may change while the dialog is open, and the note
    // asked about is the one to move.
    const QString note = *m_selected;
    QStringList choices{QStringLiteral("Без папки")};
    int selected = 0;
    const std::optional<QString> holding = folder(note);
    const QList<NoteNode> shown = folders();
    // Choice 0 is "Без папки", so a folder's choice is its index plus one: a note held by the
    // third folder (i = 2) starts with choice 3 selected. With no holding folder the selection
    // stays at 0.
    for (qsizetype i = 0; i < shown.size(); ++i) {
        choices.append(shown[i].name);
        if (holding && shown[i].url == *holding && selected == 0) selected = int(i) + 1;
    }
    const std::optional<NoteNode> found = node(note);
    const auto& ask = NotesDialogs::shared().movePrompt;
    auto asking = ask ? ask(found ? found->name : QString(), choices, selected) : noMoveAnswer();
    const std::optional<int> chosen = co_await asking;
    if (!self || !chosen) co_return;
    // The folders as they are now: the tree may have changed while the dialog was open.
    const QList<NoteNode> now = self->folders();
    if (*chosen < 0 || *chosen > now.size()) co_return;
    const std::optional<QString> into = *chosen == 0 ? std::nullopt : std::optional(now[*chosen - 1].url);
    self->move(note, into);
}

void NotesState::duplicate() {
    if (!m_selected) return;
    const vault::VaultFileService service;
    QString text;
    try {
        text = service.readNote(*m_selected);
    } catch (const SorvelError&) {
        // A note that cannot be read ends the command quietly, with no failure shown.
        return;
    }
    const std::optional<NoteNode> found = node(m_selected);
    // A note named "План" is copied as "План копия" into the same folder, and the copy is then
    // opened.
    const QString name = (found ? found->name : QStringLiteral("Заметка")) + QStringLiteral(" копия");
    createAndOpen(QFileInfo(*m_selected).path(), name, text, QStringLiteral("Не удалось продублировать: "));
}

void NotesState::saveCopy() {
    if (!m_selected) return;
    async::detach(copying(), QStringLiteral("заметка: копия"), this);
}

QCoro::Task<> NotesState::copying() {
    const QPointer<NotesState> self(this);
    QString text;
    try {
        // Read before the dialog opens, so the copy holds the note as it was when asked for,
        // whatever is selected or edited during the wait.
        text = vault::VaultFileService().readNote(*m_selected);
    } catch (const SorvelError&) {
        co_return;
    }
    const std::optional<NoteNode> found = node(m_selected);
    const QString proposed = (found ? found->name : QStringLiteral("Заметка")) + QStringLiteral(".md");
    const auto& ask = NotesDialogs::shared().saveCopy;
    auto asking = ask ? ask(proposed) : noPathAnswer();
    const std::optional<QString> chosen = co_await asking;
    // An empty path counts as a cancel, like no answer at all.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    try {
        vault::VaultFileService().writeNote(text, *chosen);
    } catch (const SorvelError& error) {
        self->setFailure(QStringLiteral("Не удалось сохранить: ") + errorText(error), FailureKind::operation);
        co_return;
    }
    self->notice(QStringLiteral("Сохранено: ") + vault::lastPathComponent(*chosen));
}

// ---- The Trash ----

void NotesState::trash(const QString& url) {
    if (isDeleting(url)) return;
    const QString going = standardised(url);
    if (m_selected && atOrInside(standardised(*m_selected), going)) {
        // The save has to come before the path is marked as being deleted, because saveNow()
        // leaves a deleting note alone.
        saveIfPending();
        // An edit that could not be written is never thrown away with its file.
        if (m_text != m_onDisk) return;
    }
    // Nor is the user's text of a conflict waiting for a decision.
    if (m_conflict && atOrInside(standardised(m_conflict->url), going)) return;
    // From here until trashing() ends, isDeleting() turns away a second deletion, a rename, a move
    // and a save of this item.
    QSet<QString> deleting = m_deleting;
    deleting.insert(url);
    setDeleting(std::move(deleting));
    if (m_failure && m_failureKind != FailureKind::conflict) clearFailure();
    async::detach(trashing(url), QStringLiteral("заметка: в Корзину"), this);
}

QCoro::Task<> NotesState::noticeSlowDeletion(QString url, std::shared_ptr<bool> finished) {
    const QPointer<NotesState> self(this);
    auto waiting = m_environment.clock.sleep(slowDeletion);
    co_await waiting;
    // Stays quiet when the deletion has ended in the meantime, or when another message is already
    // on the line, which it would otherwise replace.
    if (!self || *finished || self->m_failure) co_return;
    self->setFailure(slowDeletionMessage(url), FailureKind::operation);
}

QCoro::Task<> NotesState::trashing(QString url) {
    const QPointer<NotesState> self(this);
    const QString going = standardised(url);
    const QString slow = slowDeletionMessage(url);
    // Shared with the slow-deletion notice, which runs alongside and may wake after this coroutine
    // has finished; a plain local would be gone by then.
    auto finished = std::make_shared<bool>(false);
    async::detach(noticeSlowDeletion(url, finished), QStringLiteral("заметка: ожидание Корзины"), this);

    std::optional<platform::TrashEntry> entry;
    QString failed;
    // The work gets its own copies of the trash function and the path, so it does not touch this
    // object from the other thread. Errors come back as text in the pair instead of being thrown
    // across.
    auto moving = async::offThread([trash = m_environment.trash, url]() -> std::pair<std::optional<platform::TrashEntry>, QString> {
        try {
            return {trash(url), QString()};
        } catch (const SorvelError& error) {
            return {std::nullopt, errorText(error)};
        } catch (const std::exception& error) {
            return {std::nullopt, QString::fromUtf8(error.what())};
        }
    });
    std::tie(entry, failed) = co_await moving;
    *finished = true;
    // The file operation itself is over by now; with the state gone there is nothing left to
    // update.
    if (!self) co_return;

    // No entry means the call threw, and its text is shown. An entry with an empty trashed path
    // means nothing was moved, so marks, tree and selection stay as they were.
    if (!entry) {
        self->setFailure(QStringLiteral("Не удалось удалить: ") + failed, FailureKind::operation);
    } else if (entry->trashedPath.isEmpty()) {
        self->setFailure(QStringLiteral("Не удалось переместить заметку в Корзину"), FailureKind::operation);
    } else {
        // The marks of the deleted item, and of everything inside it, are taken out but
        // remembered, so that undoing the deletion can bring them back.
        QSet<QString> removed;
        QSet<QString> kept;
        for (const QString& path : std::as_const(self->m_favouritePaths))
            (atOrInside(path, going) ? removed : kept).insert(path);
        if (!removed.isEmpty()) {
            self->setFavouritePaths(std::move(kept));
            self->storeFavourites();
        }
        self->reload();
        // Checked again after the wait, since the user may have opened another note while the
        // deletion ran; that note then stays open.
        if (self->m_selected && atOrInside(standardised(*self->m_selected), going)) {
            self->m_saveTimer.stop();
            self->m_saveTaskSet = false;
            self->setSelected(std::nullopt);
            // Both are emptied before open(), which saves first. With nothing selected, saveNow()
            // hands the text to keepUnopenedText(), and the deleted note's text would come back as
            // a new note.
            self->m_onDisk.clear();
            self->setTextValue(QString());
            self->open(self->firstNote());
        }
        self->play(NotesHooks::deleteSound);
        const platform::TrashEntry trashed = *entry;
        const auto revert = [self, trashed, removed] {
            if (self) self->revertTrash(trashed, removed);
        };
        if (const auto& undo = NotesHooks::shared().registerUndo) undo(QStringLiteral("удаление заметки"), revert);
    }
    // Reached after success and failure alike, so the item is not left locked. The set is read
    // anew because other deletions may have started or ended during the wait.
    QSet<QString> deleting = self->m_deleting;
    deleting.remove(url);
    self->setDeleting(std::move(deleting));
    // Takes away only its own slow-deletion message; a failure set above has a different text and
    // remains.
    if (self->m_failure == slow) self->clearFailure();
}

void NotesState::revertTrash(const platform::TrashEntry& entry, const QSet<QString>& marks) {
    try {
        m_environment.restore(entry);
    } catch (const SorvelError& error) {
        setFailure(QStringLiteral("Не удалось вернуть из Корзины: ") + errorText(error), FailureKind::operation);
        return;
    }
    QSet<QString> paths = m_favouritePaths;
    // Added to the present marks rather than replacing them, so favourites marked after the
    // deletion survive the undo.
    paths.unite(marks);
    setFavouritePaths(std::move(paths));
    storeFavourites();
    // The tree is read again before opening, so the restored note is found in it and can be saved.
    reload();
    open(vault::vaultNormalized(entry.originalPath));
}

// ---- Another notes folder, and the file manager ----

void NotesState::chooseRoot() {
    async::detach(choosingRoot(), QStringLiteral("заметки: выбор папки"), this);
}

QCoro::Task<> NotesState::choosingRoot() {
    const QPointer<NotesState> self(this);
    const auto& ask = NotesDialogs::shared().chooseRoot;
    auto asking = ask ? ask() : noPathAnswer();
    const std::optional<QString> chosen = co_await asking;
    // A cancel leaves the present folder, selection and pending edit untouched.
    if (!self || !chosen || chosen->isEmpty()) co_return;
    // An edit typed just now belongs to the folder being left.
    self->saveIfPending();
    self->m_environment.location.setRootURL(*chosen);
    // The expanded folders belong to the old location, so the new one starts with none.
    self->setExpanded({});
    self->m_saveTimer.stop();
    self->setSelected(std::nullopt);
    self->load();
    self->tap(NotesHooks::expandSound);
}

void NotesState::reveal(const std::optional<QString>& url) {
    // With no item given, the notes folder itself is shown.
    FileManagerReveal::showFile(url.value_or(root()), m_environment.bus,
                                FileManagerReveal::journalledOnce(QStringLiteral("заметки")));
}

} // namespace sorvel::proto
