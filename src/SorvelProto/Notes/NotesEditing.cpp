// The open note: opening, the delayed save, saving on leaving, outside edits and their conflict,
// favourite marks, find and replace.

#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "Notes/NotesHooks.h"
#include "Notes/NotesState.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultNode.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <algorithm>

namespace sorvel::proto {
namespace {

QString described(const vault::VaultFileError& error) {
    return error.errorDescription();
}

// The file's text now; nothing when it is gone. Other read failures are thrown.
std::optional<QString> currentText(const QString& path) {
    try {
        return vault::VaultFileService().readNote(path);
    } catch (const vault::VaultFileError& error) {
        if (error.kind() == vault::VaultFileError::Kind::notFound) return std::nullopt;
        throw;
    }
}

// The second argument must already be case-folded; only the text is folded here. An empty one
// matches nothing.
bool containsFolded(const QString& text, const QString& folded) {
    return !folded.isEmpty() && text.toCaseFolded().contains(folded);
}

} // namespace

// ---- Opening ----

void NotesState::open(const std::optional<QString>& url) {
    const QString label =
        QStringLiteral("заметка · открытие ") + (url ? vault::lastPathComponent(*url) : QStringLiteral("пусто"));
    Trace::busy(label, [&] {
        m_saveTimer.stop();
        // Runs while m_selected still names the note being left, so its text goes to its own file.
        // After setSelected() the same call would concern the new note.
        saveNow();
        setSelected(url);
        setSavedAt(std::nullopt);
        m_openFailed = false;
        m_saveFailed = false;
        if (!url) {
            m_onDisk.clear();
            // With no note open the text and m_onDisk are both empty, so nothing is left over for
            // keepUnopenedText() to turn into a note.
            setTextValue(QString());
        } else if (m_conflict && m_conflict->url == *url) {
            // Back to a conflicted note: the user's text, still waiting for the decision.
            m_onDisk = m_conflict->base;
            setTextValue(m_conflict->mine);
            setFailure(conflictMessage, FailureKind::conflict);
        } else {
            try {
                const QString read = vault::VaultFileService().readNote(*url);
                m_onDisk = read;
                setTextValue(read);
                // While another note is in conflict this puts the conflict message back instead of
                // emptying the line.
                clearFailure();
            } catch (const vault::VaultFileError& error) {
                // Shown empty and never saved, so a file that is not text keeps its bytes.
                m_openFailed = true;
                m_onDisk.clear();
                setTextValue(QString());
                setFailure(QStringLiteral("Не удалось открыть файл: ") + described(error), FailureKind::open);
            }
        }
        refreshCanSave();
    });
}

void NotesState::setSelected(const std::optional<QString>& url) {
    if (m_selected == url) return;
    m_selected = url;
    Q_EMIT selectedChanged();
}

// Changes the text only; the delayed save is started by edited().
void NotesState::setText(const QString& text) {
    if (text == m_text) return;
    setTextValue(text);
}

void NotesState::setTextValue(const QString& text) {
    // The conflict keeps its own copy of the user's text, and it follows the editor while that
    // note is selected. This is why open() sets the selection before the text: with a conflict on
    // A, opening B sets B's text when A is no longer selected, and A's copy stays untouched.
    if (m_conflict && m_selected == m_conflict->url) m_conflict->mine = text;
    if (text == m_text) return;
    m_text = text;
    Q_EMIT textChanged();
    const int count = matchCount();
    if (count != m_matchCount) {
        m_matchCount = count;
        Q_EMIT matchCountChanged();
    }
}

void NotesState::setSavedAt(const std::optional<QString>& savedAt) {
    if (m_savedAt == savedAt) return;
    m_savedAt = savedAt;
    Q_EMIT savedAtChanged();
}

// ---- The error line ----

void NotesState::setFailure(const QString& text, FailureKind kind) {
    // The kind is updated even when the text is the same, without a signal, since callers such as
    // rename() and trash() decide by the kind whether the message may be cleared.
    m_failureKind = kind;
    if (m_failure == text) return;
    m_failure = text;
    Q_EMIT failureChanged();
}

void NotesState::clearFailure() {
    // An undecided conflict outlasts other messages: clearing any of them brings its text back. To
    // remove the line for good, drop the conflict first, as keepMine() and keepTheirs() do.
    if (m_conflict) {
        setFailure(conflictMessage, FailureKind::conflict);
        return;
    }
    m_failureKind = FailureKind::tree;
    if (!m_failure) return;
    m_failure.reset();
    Q_EMIT failureChanged();
}

void NotesState::setWatchFailure(const std::optional<QString>& failure) {
    if (m_watchFailure == failure) return;
    m_watchFailure = failure;
    Q_EMIT watchFailureChanged();
}

std::optional<QString> NotesState::conflict() const {
    if (!m_conflict) return std::nullopt;
    return m_conflict->url;
}

void NotesState::setConflict(std::optional<Conflict> conflict) {
    const std::optional<QString> was = this->conflict();
    m_conflict = std::move(conflict);
    // The signal reports a change of the conflicted path only. A new conflict on the same path
    // emits nothing, though canSave is worked out again either way.
    if (this->conflict() != was) Q_EMIT conflictChanged();
    refreshCanSave();
}

void NotesState::refreshCanSave() {
    // The selection is tested first because later terms dereference it. A conflict blocks saving
    // only for its own note, so another note can still be saved meanwhile. Call this again after
    // changing anything it reads, as it does not watch those fields.
    const bool can = m_selected && !m_openFailed && !m_saveFailed && !missingRootMessage() && node(m_selected) &&
                     !(m_conflict && m_conflict->url == *m_selected) && !isDeleting(m_selected);
    if (can == m_canSave) return;
    m_canSave = can;
    Q_EMIT canSaveChanged();
}

// ---- Saving ----

void NotesState::edited() {
    m_saveTimer.start();
    // The flag tells saveIfPending() that an edit is owed to the disk; setting the text alone does
    // not raise it.
    m_saveTaskSet = true;
    watchLeaving();
}

void NotesState::saveNow() {
    // Text typed with no note selected gets a file of its own instead of being dropped.
    if (!m_selected) return keepUnopenedText();
    if (isDeleting(m_selected)) return;
    Trace::busy(QStringLiteral("заметка · сохранение"), [this] {
        const QString url = *m_selected;
        // Only the conflicted note waits for the user; other notes are saved as ever.
        if (m_conflict && m_conflict->url == url) return;
        // The path is looked up in the tree before any writing, so a save does not bring back a
        // note that has left the folder.
        if (!node(url)) {
            setFailure(missingRootMessage().value_or(QStringLiteral("Заметки «") + vault::lastPathComponent(url) +
                                                     QStringLiteral("» больше нет в папке - правки не сохраняются.")),
                       FailureKind::save);
            refreshCanSave();
            return;
        }
        if (m_openFailed) return;
        if (m_text == m_onDisk) return;
        try {
            // The file is read again just before writing to catch an outside edit. With m_onDisk
            // "a", the file now "b" and the editor "c", the conflict keeps "c" as mine and "a" as
            // base, and the file stays "b". A file that has gone gives no text, so it is no
            // conflict and the write goes ahead.
            const std::optional<QString> now = currentText(url);
            if (now && *now != m_onDisk) {
                setConflict(Conflict{url, m_text, m_onDisk});
                setFailure(conflictMessage, FailureKind::conflict);
                return;
            }
            vault::VaultFileService().writeNote(m_text, url);
        } catch (const vault::VaultFileError& error) {
            // Unread or unwritten, the file stays as it was and the edit stays for the next save.
            m_saveFailed = true;
            setFailure(QStringLiteral("Не удалось сохранить: ") + described(error), FailureKind::save);
            refreshCanSave();
            return;
        }
        // The written text becomes the new base for spotting both unsaved edits and outside
        // changes.
        m_onDisk = m_text;
        m_saveFailed = false;
        setSavedAt(m_environment.clock.now().toLocalTime().toString(QStringLiteral("HH:mm")));
        clearFailure();
        refreshCanSave();
    });
}

void NotesState::saveIfPending() {
    if (!m_saveTaskSet) return;
    m_saveTimer.stop();
    // Cleared before saving, so two leaving events in a row, such as losing focus and then
    // quitting, save once unless an edit came between them.
    m_saveTaskSet = false;
    saveNow();
    Trace::write(Trace::Kind::action, QStringLiteral("заметка дописана перед уходом"));
}

void NotesState::watchLeaving() {
    // Called on every edit, but the connections are made once; without the flag each edit would
    // add another pair.
    if (m_watchingLeaving) return;
    m_watchingLeaving = true;
    // An application without a GUI has no state to follow, and then only the quit connection below
    // is made.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state != Qt::ApplicationActive) saveIfPending();
        });
    // The shell turns SIGTERM and SIGHUP into a quit, so a logout passes here too.
    if (QCoreApplication* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &NotesState::saveIfPending);
}

// ---- The conflict ----

void NotesState::keepMine() {
    if (!m_conflict) return;
    // A copy, because setConflict() below destroys the original while the path and text are still
    // needed.
    const Conflict waiting = *m_conflict;
    const vault::VaultFileService service;
    try {
        // The file is read afresh, as it may have changed again since the conflict was found.
        // Their version is put aside before ours is written over it; if either step fails the
        // conflict stays, and the user can decide again.
        const std::optional<QString> theirs = currentText(waiting.url);
        // A file that is gone or still equals the base holds no outside edit worth keeping.
        if (theirs && *theirs != waiting.base) service.keepOutsideVersion(waiting.url, theirs->toUtf8());
    } catch (const vault::VaultFileError& error) {
        setFailure(QStringLiteral("Не удалось сохранить чужую версию рядом: ") + described(error),
                   FailureKind::conflict);
        return;
    }
    try {
        service.writeNote(waiting.mine, waiting.url);
    } catch (const vault::VaultFileError& error) {
        setFailure(QStringLiteral("Не удалось сохранить: ") + described(error), FailureKind::conflict);
        return;
    }
    // Must come before clearFailure(), which would otherwise restore the conflict message.
    setConflict(std::nullopt);
    // The user may have opened another note since; its base and save time are then left alone.
    if (m_selected == waiting.url) {
        m_onDisk = waiting.mine;
        m_saveFailed = false;
        setSavedAt(m_environment.clock.now().toLocalTime().toString(QStringLiteral("HH:mm")));
    }
    clearFailure();
    reload();
    refreshCanSave();
}

void NotesState::keepTheirs() {
    if (!m_conflict) return;
    const QString url = m_conflict->url;
    setConflict(std::nullopt);
    clearFailure();
    // Puts the text back to the base before open(), which saves first. With the conflict gone, the
    // user's version would count as an unsaved edit there; equal to m_onDisk, it gives saveNow()
    // nothing to write, and the outside text is then read from the file.
    if (m_selected == url) setTextValue(m_onDisk);
    open(url);
}

// ---- Favourites ----

void NotesState::setFavouritePaths(QSet<QString> paths) {
    if (paths == m_favouritePaths) return;
    m_favouritePaths = std::move(paths);
    Q_EMIT favouritePathsChanged();
}

void NotesState::storeFavourites() const {
    QStringList paths(m_favouritePaths.cbegin(), m_favouritePaths.cend());
    // A set has no fixed order, so sorting makes equal marks give an equal stored list.
    paths.sort();
    UserDefaults::standard()->setValue(QLatin1String(favouritesKey), paths);
}

void NotesState::toggleFavourite(const QString& url) {
    const std::optional<NoteNode> found = node(url);
    if (!found || found->isFolder) return;
    QSet<QString> paths = m_favouritePaths;
    const QString path = standardised(url);
    // The removal fails when the path was not marked, and that is the case in which it is added.
    if (!paths.remove(path)) paths.insert(path);
    setFavouritePaths(std::move(paths));
    storeFavourites();
    tap(NotesHooks::markSound);
}

bool NotesState::isFavourite(const QString& url) const {
    return m_favouritePaths.contains(standardised(url));
}

void NotesState::relocateFavourites(const QString& from, const QString& to) {
    const QString old = standardised(from);
    const QString moved = standardised(to);
    QSet<QString> paths;
    // Marks inside a moved folder go along with it; a path that relocated() has no answer for is
    // kept as it is.
    for (const QString& path : std::as_const(m_favouritePaths))
        paths.insert(relocated(path, old, moved).value_or(path));
    setFavouritePaths(std::move(paths));
    storeFavourites();
}

QList<NoteNode> NotesState::favourites() const {
    QList<NoteNode> marked;
    // A mark whose note is not in the tree is left out of the list but stays in the set.
    for (const NoteNode& note : allNotes())
        if (m_favouritePaths.contains(standardised(note.url))) marked.append(note);
    // Newest first, undated notes last. Two undated notes compare as equal both ways, so the
    // stable sort keeps them in the order of allNotes().
    std::stable_sort(marked.begin(), marked.end(), [](const NoteNode& a, const NoteNode& b) {
        if (!a.modifiedAt.isValid()) return false;
        if (!b.modifiedAt.isValid()) return true;
        return a.modifiedAt > b.modifiedAt;
    });
    return marked;
}

QList<NoteNode> NotesState::favourites(const QString& matching) const {
    const QString query = matching.trimmed();
    if (query.isEmpty()) return favourites();
    const QString folded = query.toCaseFolded();
    QList<NoteNode> found;
    for (const NoteNode& note : favourites()) {
        // The name is tried first, so a match there needs no look at the text.
        if (containsFolded(note.name, folded)) {
            found.append(note);
            continue;
        }
        QString text;
        // The index's text is preferred, and indexed() is asked only for a note it lacks; with
        // neither, the empty text matches nothing. The call is qualified because the iterator of
        // the same name hides the function here.
        if (const auto indexed = m_index.constFind(note.url); indexed != m_index.cend())
            text = indexed->text;
        else if (const auto read = NotesState::indexed(note.url))
            text = read->text;
        if (containsFolded(text, folded)) found.append(note);
    }
    return found;
}

// ---- Find and replace ----

int NotesState::matchCount(const QString& text, const QString& find) {
    // Less than two graphemes counts as no search. This also keeps an empty string out of the
    // loop, where adding its zero length would never move forward.
    if (Graphemes::count(find) < 2) return 0;
    int count = 0;
    // Matches do not overlap: "aa" in "aaaa" is found at 0 and 2, giving 2, and in "aaa" it gives
    // 1. This is the way QString::replace goes through the text, so the number replaceAll()
    // reports is the number it replaced.
    for (qsizetype at = text.indexOf(find); at >= 0; at = text.indexOf(find, at + find.size()))
        ++count;
    return count;
}

void NotesState::setFindOpen(bool open) {
    if (m_findOpen == open) return;
    m_findOpen = open;
    Q_EMIT findOpenChanged();
}

void NotesState::setFind(const QString& find) {
    if (m_find == find) return;
    m_find = find;
    Q_EMIT findChanged();
    const int count = matchCount();
    if (count != m_matchCount) {
        m_matchCount = count;
        Q_EMIT matchCountChanged();
    }
}

void NotesState::setReplace(const QString& replace) {
    if (m_replace == replace) return;
    m_replace = replace;
    Q_EMIT replaceChanged();
}

void NotesState::replaceAll() {
    // Uses the same count as the search field, so a one-character search replaces nothing even
    // where the text contains it.
    const int count = matchCount();
    if (count == 0) {
        notice(QStringLiteral("«") + m_find + QStringLiteral("» в этой заметке не нашлось"));
        return;
    }
    QString replaced = m_text;
    replaced.replace(m_find, m_replace, Qt::CaseSensitive);
    setTextValue(replaced);
    // Setting the text from code does not start the delayed save, so it is asked for here.
    edited();
    notice(count == 1 ? QStringLiteral("Заменено одно совпадение")
                      : QStringLiteral("Заменено совпадений: ") + QString::number(count));
    tap(NotesHooks::markSound);
}

} // namespace sorvel::proto
