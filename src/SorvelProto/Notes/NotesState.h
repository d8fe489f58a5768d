#pragma once

#include "Notes/NoteNode.h"
#include "Platform/Files/Trash.h"
#include "SorvelStorage/Clock.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::vault {
class VaultDirectoryWatcher;
struct VaultNode;
} // namespace sorvel::vault

namespace sorvel::proto {

// The notes screen's state over the notes folder, a folder other editors change at any time: the
// tree (top-level folders and notes, every note below a folder listed under it newest first), the
// open note with its editing, saving and outside edits, the favourite marks, find and replace,
// the text index of the global search, and the file operations. Paths are compared standardised;
// an item lies inside a folder when its path begins with the folder's path and "/". Main thread.
class NotesState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int total READ total NOTIFY notesChanged)
    // The file of the note open in the editor; empty for none.
    Q_PROPERTY(QString selected READ selectedText NOTIFY selectedChanged)
    // The open note's text as edited.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    // "HH:mm" of the open note's last save since it was opened; empty before.
    Q_PROPERTY(QString savedAt READ savedAtText NOTIFY savedAtChanged)
    // The screen's error line and the folder watch's own; empty while all is well.
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)
    Q_PROPERTY(QString watchFailure READ watchFailureText NOTIFY watchFailureChanged)
    // The note whose file another program changed while it had unsaved edits; empty for none.
    // The conflict bar is drawn from it, whatever the error line says.
    Q_PROPERTY(QString conflict READ conflictText NOTIFY conflictChanged)
    // Edits of the open note are being saved: the folder is there, the note is in it, it opened,
    // its last save went through and no conflict waits on it.
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // Notes and folders on their way to the Trash.
    Q_PROPERTY(QStringList deletingURLs READ deletingList NOTIFY deletingURLsChanged)
    Q_PROPERTY(QStringList favouritePaths READ favouriteList NOTIFY favouritePathsChanged)
    Q_PROPERTY(bool findOpen READ findOpen WRITE setFindOpen NOTIFY findOpenChanged)
    Q_PROPERTY(QString find READ find WRITE setFind NOTIFY findChanged)
    Q_PROPERTY(QString replace READ replace WRITE setReplace NOTIFY replaceChanged)
    Q_PROPERTY(int matchCount READ matchCount NOTIFY matchCountChanged)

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

    // What the state reaches outside itself; live() is the application's.
    struct Environment {
        vault::VaultLocationStore location;
        // The save time's clock and the wait before the slow-deletion message ("continuous").
        Clock clock;
        // Moves an item to the Trash; run off the main thread.
        std::function<platform::TrashEntry(const QString& path)> trash;
        // Puts a trashed item back and removes its info file.
        std::function<void(const platform::TrashEntry&)> restore;
        // Where the file manager is asked to show items.
        QDBusConnection bus;

        static Environment live();
    };

    // A search stops after the text hit that brings it to this many.
    static constexpr int textHitLimit = 20;
    // Characters either side of a match in an excerpt.
    static constexpr int excerptRadius = 60;
    // Larger files stay out of the index and the search.
    static constexpr qint64 indexFileSizeLimit = 2'000'000;
    // The wait after the last edit before it is saved.
    static constexpr std::chrono::milliseconds saveDelay{700};
    // A move to the Trash taking longer than this says so.
    static constexpr std::chrono::seconds slowDeletion{10};
    static constexpr const char* favouritesKey = "sorvel.proto.favouriteNotes";

    static inline const QString conflictMessage = QStringLiteral(
        "Файл изменили в другом редакторе. Правки не сохраняются, пока не решишь, чью версию оставить.");

    static NotesState& shared();
    // Drops the tree, the open note, the search and the edits not saved yet, and takes the notes
    // folder and the favourites from where they lie now (a new home in tests); the next load()
    // reads the tree.
    void reopen();
    static NotesState* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit NotesState(QObject* parent);
    NotesState(Environment environment, QObject* parent);
    ~NotesState() override;

    // ---- The tree ----
    // The notes folder now in force.
    [[nodiscard]] QString rootURL() const { return m_environment.location.rootURL(); }
    // Reads the tree, expands every top-level folder when none is, keeps the open note or opens
    // the first one, rebuilds the index in the background and (re)starts watching the folder.
    Q_INVOKABLE void load();
    // (Re)starts the folder watch; the watch failure's retry.
    Q_INVOKABLE void startWatching();
    [[nodiscard]] const QList<NoteNode>& nodes() const { return m_nodes; }
    [[nodiscard]] const QHash<QString, QList<NoteNode>>& childrenByFolder() const { return m_children; }
    [[nodiscard]] int total() const;
    [[nodiscard]] QList<NoteNode> folders() const;
    // The top-level notes without a folder, else the folder's notes newest first.
    [[nodiscard]] QList<NoteNode> notes(const std::optional<NoteNode>& folder) const;
    [[nodiscard]] std::optional<NoteNode> node(const std::optional<QString>& url) const;
    // The folder holding the item, none at the top of the notes folder.
    [[nodiscard]] std::optional<QString> folder(const QString& url) const;
    // The path (of the notes folder without one), a leading home folder shown as "~".
    [[nodiscard]] QString path(const std::optional<QString>& url) const;
    Q_INVOKABLE QString pathFor(const QString& url) const;
    [[nodiscard]] QList<NoteNode> allNotes() const;
    [[nodiscard]] const QSet<QString>& expanded() const { return m_expanded; }
    void expand(const QString& folder);
    Q_INVOKABLE void toggle(const QString& url);
    [[nodiscard]] const QSet<QString>& deletingURLs() const { return m_deleting; }
    [[nodiscard]] QStringList deletingList() const { return {m_deleting.cbegin(), m_deleting.cend()}; }
    // True while the item, a folder holding it or an item inside it goes to the Trash.
    [[nodiscard]] bool isDeleting(const std::optional<QString>& url) const;
    Q_INVOKABLE bool isDeletingURL(const QString& url) const { return isDeleting(url); }
    // A dropped path may be moved: an item of the tree.
    Q_INVOKABLE bool canDrop(const QString& url) const { return node(url).has_value(); }
    // What a note's row shows: {url, name, icon, kindText, time, size}; empty for no note of the tree.
    Q_INVOKABLE QVariantMap noteRow(const QString& url) const;
    // The row menu's "Перенести в": {title, folder, enabled} for each top-level folder, then
    // "Без папки" (folder empty); the folder that directly holds the note is disabled.
    Q_INVOKABLE QVariantList moveTargets(const QString& url) const;

    // ---- The open note ----
    [[nodiscard]] const std::optional<QString>& selected() const { return m_selected; }
    [[nodiscard]] QString selectedText() const { return m_selected.value_or(QString()); }
    // Saves the open note, then opens the given one (or none).
    void open(const std::optional<QString>& url);
    Q_INVOKABLE void openNote(const QString& url) { open(url.isEmpty() ? std::nullopt : std::optional(url)); }
    [[nodiscard]] const QString& text() const { return m_text; }
    void setText(const QString& text);
    // After every change of the text: the note is saved 0.7 s after the last one.
    Q_INVOKABLE void edited();
    // Saves now when an edit is pending (on leaving the application, before a move to the Trash).
    void saveIfPending();
    [[nodiscard]] bool canSave() const { return m_canSave; }
    [[nodiscard]] const QString& onDisk() const { return m_onDisk; }
    [[nodiscard]] const std::optional<QString>& savedAt() const { return m_savedAt; }
    [[nodiscard]] QString savedAtText() const { return m_savedAt.value_or(QString()); }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] const std::optional<QString>& watchFailure() const { return m_watchFailure; }
    [[nodiscard]] QString watchFailureText() const { return m_watchFailure.value_or(QString()); }
    [[nodiscard]] std::optional<QString> conflict() const;
    [[nodiscard]] QString conflictText() const { return conflict().value_or(QString()); }
    // The user's text of the conflicted note goes over its file; the other program's version is
    // kept beside it under a name of its own.
    Q_INVOKABLE void keepMine();
    // The other program's version stays and is opened; the user's text is dropped.
    Q_INVOKABLE void keepTheirs();

    // ---- Favourites ----
    [[nodiscard]] const QSet<QString>& favouritePaths() const { return m_favouritePaths; }
    [[nodiscard]] QStringList favouriteList() const { return {m_favouritePaths.cbegin(), m_favouritePaths.cend()}; }
    Q_INVOKABLE void toggleFavourite(const QString& url);
    Q_INVOKABLE bool isFavourite(const QString& url) const;
    // The favourite notes, newest first.
    [[nodiscard]] QList<NoteNode> favourites() const;
    // Those whose name or text holds the trimmed query (case ignored); all for a blank one.
    [[nodiscard]] QList<NoteNode> favourites(const QString& matching) const;
    // Marks on the item, and on everything inside it, follow it to its new place.
    void relocateFavourites(const QString& from, const QString& to);

    // ---- Find and replace in the open note ----
    [[nodiscard]] bool findOpen() const { return m_findOpen; }
    void setFindOpen(bool open);
    [[nodiscard]] const QString& find() const { return m_find; }
    void setFind(const QString& find);
    [[nodiscard]] const QString& replace() const { return m_replace; }
    void setReplace(const QString& replace);
    [[nodiscard]] int matchCount() const { return matchCount(m_text, m_find); }
    Q_INVOKABLE void replaceAll();
    // Non-overlapping exact matches; none for a needle under two characters.
    static int matchCount(const QString& text, const QString& find);

    // ---- The global search ----
    // The notes whose name holds the query (case ignored, canonical forms equal), or else whose
    // text does (case ignored), in tree order, until a text hit brings the list to 20. A text
    // missing from the index is read here and kept. Before the first load the folder is read here.
    QList<Hit> searchable(const QString& query);
    // "…" + the text from 60 characters before the match to 60 after it, line feeds as spaces,
    // trimmed of spaces and tabs, + "…".
    static QString excerpt(const QString& text, qsizetype start, qsizetype length);
    // The notes and index in use, and the index builds finished so far (the first makes it 1).
    [[nodiscard]] const QList<Note>& searchNotes() const { return m_notes; }
    [[nodiscard]] const Index& index() const { return m_index; }
    [[nodiscard]] int loads() const { return m_loads; }
    // The notes of a folder in tree order, and their texts; files that are not UTF-8 text or are
    // larger than the limit are left out of the index. Safe on any thread.
    static QList<Note> readNotes(const QString& root);
    static Index readIndex(const QList<Note>& notes);
    static std::optional<Indexed> indexed(const QString& path);
    // Bytes the index holds.
    [[nodiscard]] std::size_t indexBytes() const;

    // ---- File operations ----
    // A new empty "Без названия" beside the open note (at the top without one), opened.
    Q_INVOKABLE void createNote();
    Q_INVOKABLE void createFolder();
    // The new path, or nothing when nothing was renamed (a failure is in the error line).
    std::optional<QString> rename(const QString& url, const QString& name);
    Q_INVOKABLE void renameItem(const QString& url, const QString& name) { rename(url, name); }
    // Into the folder, or to the top of the notes folder without one; undone with "перенос заметки".
    void move(const QString& url, const std::optional<QString>& folder);
    Q_INVOKABLE void moveItem(const QString& url, const QString& folder) {
        move(url, folder.isEmpty() ? std::nullopt : std::optional(folder));
    }
    // Asks where the open note goes, then moves it.
    Q_INVOKABLE void movePrompt();
    Q_INVOKABLE void duplicate();
    Q_INVOKABLE void saveCopy();
    // To the Trash off the main thread; undone with "удаление заметки".
    Q_INVOKABLE void trash(const QString& url);
    Q_INVOKABLE void chooseRoot();
    // The item (the notes folder without one) selected in the file manager.
    void reveal(const std::optional<QString>& url);
    Q_INVOKABLE void revealItem(const QString& url) { reveal(url.isEmpty() ? std::nullopt : std::optional(url)); }

    // ---- Rules, for the above and for tests ----
    // The path standardised: absolute, "." and ".." removed, no trailing "/"; links kept.
    static QString standardised(const QString& path);
    // The path with the item moved from `from` to `to`: the item itself or a path inside it;
    // nothing for any other path.
    static std::optional<QString> relocated(const QString& path, const QString& from, const QString& to);
    // The path with a leading home folder (followed by "/" or the end) shown as "~".
    static QString tildePath(const QString& path, const QString& home);
    // The slow-deletion message for the item.
    static QString slowDeletionMessage(const QString& url);

Q_SIGNALS:
    void notesChanged();
    void selectedChanged();
    void textChanged();
    void savedAtChanged();
    void failureChanged();
    void watchFailureChanged();
    void conflictChanged();
    void canSaveChanged();
    void deletingURLsChanged();
    void favouritePathsChanged();
    void findOpenChanged();
    void findChanged();
    void replaceChanged();
    void matchCountChanged();
    void expandedChanged();
    // An index build has replaced the index.
    void indexChanged();

private:
    // Which failure the error line holds: a reload clears only a tree or operation failure.
    enum class FailureKind { tree, operation, open, save, conflict };
    // The conflicted note's own state: its file, the user's text, and the text it was based on.
    struct Conflict {
        QString url;
        QString mine;
        QString base;
    };
    struct Deletion;

    void reload();
    void reloadTree();
    // The builder's read, or its error's text.
    bool readTree(QList<vault::VaultNode>& into, QString& error) const;
    void applyTree(const QList<vault::VaultNode>& top);
    // Reads and applies the tree; on a failure the error line says why and the tree stays.
    bool readAndApplyTree();
    void ensureDefaultRoot() const;
    [[nodiscard]] std::optional<QString> missingRootMessage() const;
    [[nodiscard]] std::optional<QString> firstNote() const;
    void buildIndex();
    [[nodiscard]] QString root() const { return rootURL(); }

    void saveNow();
    void keepUnopenedText();
    void watchLeaving();
    void setSelected(const std::optional<QString>& url);
    void setTextValue(const QString& text);
    void setSavedAt(const std::optional<QString>& savedAt);
    void setFailure(const QString& text, FailureKind kind);
    // Clears the error line, or shows the waiting conflict's message.
    void clearFailure();
    // The error line after a load or reload: the missing-folder message, a failure a reload must
    // not hide, or nothing.
    void refreshFailureAfterRead();
    void setWatchFailure(const std::optional<QString>& failure);
    void setConflict(std::optional<Conflict> conflict);
    void refreshCanSave();
    void setExpanded(QSet<QString> expanded);
    void setDeleting(QSet<QString> deleting);
    void setFavouritePaths(QSet<QString> paths);
    // The favourites the settings hold; none when the value is not a list of paths.
    static QSet<QString> storedFavourites();
    void storeFavourites() const;
    // The open note, conflict, favourites and expanded folders follow an item that moved.
    void followMove(const QString& from, const QString& to);

    // A new note in the folder under a free name, opened; a failure goes to the error line.
    void createAndOpen(const QString& folder, const QString& name, const QString& contents,
                       const QString& failurePrefix);
    QCoro::Task<> moving();
    QCoro::Task<> copying();
    QCoro::Task<> choosingRoot();
    QCoro::Task<> trashing(QString url);
    QCoro::Task<> noticeSlowDeletion(QString url, std::shared_ptr<bool> finished);
    void revertTrash(const platform::TrashEntry& entry, const QSet<QString>& marks);

    void notice(const QString& text) const;
    void tap(const char* sound) const;
    void play(const char* sound) const;

    Environment m_environment;
    std::unique_ptr<vault::VaultDirectoryWatcher> m_watcher;
    qint64 m_watchGeneration = 0;

    QList<NoteNode> m_nodes;
    QHash<QString, QList<NoteNode>> m_children;
    std::optional<QString> m_selected;
    QSet<QString> m_deleting;
    QSet<QString> m_favouritePaths;
    bool m_findOpen = false;
    QString m_find;
    QString m_replace;
    int m_matchCount = 0;
    QSet<QString> m_expanded;
    QString m_text;
    std::optional<QString> m_savedAt;
    std::optional<QString> m_failure;
    FailureKind m_failureKind = FailureKind::tree;
    std::optional<QString> m_watchFailure;
    std::optional<Conflict> m_conflict;
    bool m_canSave = false;

    QString m_onDisk;
    // The open note could not be read: it is shown empty and never written.
    bool m_openFailed = false;
    // The open note's last write failed; the next save tries again.
    bool m_saveFailed = false;
    // The delayed save: its timer, and whether an edit asked for it since the last saveIfPending.
    QTimer m_saveTimer;
    bool m_saveTaskSet = false;
    bool m_watchingLeaving = false;

    QList<Note> m_notes;
    Index m_index;
    bool m_read = false;
    int m_loads = 0;
    // Tells an index build from a later one, so an older build finishing late is dropped.
    quint64 m_indexSerial = 0;
};

} // namespace sorvel::proto
