#pragma once

#include "Services/StoreDamage.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class Library;

// The one free-text note of each record: kept by record id, saved to "proto-record-notes.json"
// in the data folder 0.6 s after the last change and mirrored 0.9 s after it into a Markdown
// file of its own in the notes folder. A notes file that failed to read at start is never written
// over in this run. Main thread only.
//
// The mirrored file is the person's too: other programs edit it. The store remembers the digest
// of what it last wrote into it or read from it, and before every write and every read-back it
// reads the file whole. A file as the store left it is written; an outside edit in UTF-8 while the
// note stayed as it was is taken in as the note; any other change (both sides changed, or the
// file is no UTF-8 text) is a conflict: the file is left as it is until the person chooses, and
// whichever version the person keeps, the other one stays in a file beside it.
//
// A note's first file is named in the notes file ("pending") before it is made, so a kill between
// the two leaves a name the next start finishes or takes as the note's own; a damaged notes file
// is kept aside by a second name, and every entry that still reads is taken over and said once.
//
// The mirrored file is followed: renamed or moved inside the notes folder by another program (or
// the notes screen), it is found again by what it held at the last sync and written there; deleted
// there, it is not made again under the old name (the note stays, and the window says so once a
// run). A record renamed renames its note's file with it while the file still bears the name it
// was given after the record.
//
// What is typed is kept at once, before the save 0.6 s later: each change goes as it is made into
// a journal of edits beside the notes file ("proto-record-notes.typed", one line per change: the
// record, a digest of the note before it, and what it replaced where), appended without a wait
// for the disk, and emptied once a save holds it. A start takes in what the journal holds beyond
// the notes file: each edit applies only to the note it was made on, so one the save already
// holds is never made twice. The start then writes at once every note its file lags behind (a
// kill before the mirror's wait was over), so the notes folder holds what was typed before any
// view reads it.
class RecordNotes : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    static constexpr auto fileName = "proto-record-notes.json";
    static constexpr auto typedFileName = "proto-record-notes.typed";

    // What the store reaches beyond its files: the notes root, the notes folder's reload, the
    // window's notice and the word about a damaged notes file.
    struct Surroundings {
        vault::VaultLocationStore location;
        std::function<void()> reloadNotes;
        std::function<void(const QString&)> showNotice;
        std::function<void(const StoreDamage::Damage&)> tellDamage;
    };

    // A mirrored file the store does not write over until the person chooses.
    struct Conflict {
        QString file;
        // The file holds UTF-8 text (both sides changed); else it is no text the note could hold.
        bool readable = true;

        friend bool operator==(const Conflict&, const Conflict&) = default;
    };

    static RecordNotes& shared();
    static RecordNotes* create(QQmlEngine*, QJSEngine*);
    // A store over this library, restoring from the file now.
    RecordNotes(Library& library, Surroundings around, QObject* parent = nullptr);

    [[nodiscard]] const QHash<qint64, QString>& byItem() const { return m_byItem; }
    Q_INVOKABLE QString note(int item) const { return m_byItem.value(item); }
    [[nodiscard]] std::optional<QString> fileOf(qint64 item) const;
    [[nodiscard]] bool readBroken() const { return m_readBroken; }
    [[nodiscard]] int revision() const { return m_revision; }

    // Stores the text as typed, or clears the note when it is blank; saves and mirrors soon.
    Q_INVOKABLE void set(const QString& text, int item);
    // Drops the note and saves at once; its mirrored file stays as it is, for an undo to write into.
    void forget(int item);
    // Reads the mirrored file back when it changed since the store last wrote or read it.
    Q_INVOKABLE void refresh(int item);
    [[nodiscard]] std::optional<Conflict> conflict(qint64 item) const;
    // The other program's version stays: its text becomes the note, what was typed here kept
    // beside it; or, when it is no text, the file is left as it is and the note goes at once into
    // a new file of its own. Nothing is written into the file.
    Q_INVOKABLE void keepTheirs(int item);
    // The note goes into the file, the other program's version kept beside it byte for byte.
    Q_INVOKABLE void keepMine(int item);
    // Saves and mirrors what waits now, as the application quits.
    void flush();

    // The notes file's form: indented, members sorted, "/" as it is. "synced" holds the SHA-256
    // (hex) of what each mirrored file held when the store last wrote or read it; "pending" the
    // path a record's first file is being made at.
    static QByteArray encode(const QHash<qint64, QString>& notes, const QHash<qint64, QString>& files,
                             const QHash<qint64, QString>& synced = {}, const QHash<qint64, QString>& pending = {});
    // The title of the window's word about a damaged notes file.
    static QString damageTitle();
    // The journal of edits beside the notes file.
    static QString typedPath();

Q_SIGNALS:
    void changed();
    // The record's conflict came, changed or went.
    void conflictChanged(qint64 item);
    // The note was replaced by its file's text: a tab showing it shows it anew.
    void replacedFromFile(qint64 item);
    // The record's mirrored file came, or the record no longer mirrors into it.
    void fileChanged(qint64 item);

private:
    void restore();
    // Takes over what still reads of a damaged notes file, keeping the file aside first.
    void salvage(const QString& path, const QByteArray& bytes);
    // Takes each note whose entry was lost but whose mirrored file still holds text from that
    // file; how many.
    int readBackLost();
    // Ends each first mirror a kill cut short: the pending file made, or taken as the note's.
    void finishPending();
    // The notes file as it stands, whole, salvaged or refused.
    void restoreStore();
    // A change as typed, into the journal of edits at once.
    void keepTyped(qint64 item, const QString& before, const QString& after);
    // What the journal of edits holds beyond the notes file, taken in and queued for the mirror;
    // the journal emptied.
    void takeInTyped();
    // Queues each mirror a kill cut short: a note saved since its file was last written, or saved
    // before its first file was made.
    void queueUnmirrored();
    void emptyTyped();
    void sweepNotesRoot() const;
    // The name a first file is about to be made under, saved before it is made.
    void claim(qint64 item, const QString& file);
    // The file made for the record is its mirrored file from now on.
    void adopt(qint64 item, const QString& file, const QString& digest);
    void persistSoon();
    void persist();
    void mirrorSoon(qint64 item);
    void mirrorPending();
    void mirror(qint64 item);
    // The recorded file when it still is a note file of the current notes root.
    [[nodiscard]] std::optional<QString> mirrorFile(qint64 item, const QString& root) const;
    // The recorded file gone from where it was in the notes root: when a file there holds what it
    // held at the last sync (renamed or moved), that file, recorded from now on; else none, and the
    // file is taken for deleted there.
    std::optional<QString> follow(qint64 item, const QString& root);
    // The recorded file was deleted from the notes root: nothing is made in its place.
    [[nodiscard]] bool deletedThere(qint64 item, const QString& root) const;
    // The record took this title: its note's file follows while it bears the name given after the
    // title before.
    void followTitle(qint64 item, const QString& title);
    [[nodiscard]] QString notesRoot() const;
    void setNote(qint64 item, std::optional<QString> text);

    // How a mirrored file's bytes stand against the last sync and the note.
    enum class Verdict { unchanged, alike, takeIn, conflict };
    struct Look {
        Verdict verdict;
        QString digest;
        std::optional<QString> text;
    };
    [[nodiscard]] Look look(qint64 item, const QByteArray& bytes) const;
    // Writes the note into its file unless the file changed since the last sync.
    void writeInto(qint64 item, const QString& file);
    // The file holds this now, as the store knows it.
    void settle(qint64 item, const QString& digest);
    void takeIn(qint64 item, const QString& text, const QString& digest);
    void raise(qint64 item, Conflict conflict);
    void settleConflict(qint64 item);
    void notice(const QString& text) const;
    // The note may go into its file: it holds text, or the person emptied it in this run.
    [[nodiscard]] bool mayWrite(qint64 item, const QString& text) const;

    Library& m_library;
    Surroundings m_around;
    QHash<qint64, QString> m_byItem;
    QHash<qint64, QString> m_fileByItem;
    // SHA-256 (hex) of what each mirrored file held when the store last wrote or read it.
    QHash<qint64, QString> m_synced;
    QHash<qint64, QString> m_pending;
    QHash<qint64, Conflict> m_conflicts;
    QSet<qint64> m_mirrorPending;
    // Notes the person emptied in this run: only these may empty their files.
    QSet<qint64> m_emptied;
    // Notes whose file was deleted from the notes root, as found in this run.
    QSet<qint64> m_deleted;
    // The title each mirrored record had when its file was last named or looked at.
    QHash<qint64, QString> m_titles;
    QTimer m_saveTimer;
    QTimer m_mirrorTimer;
    bool m_readBroken = false;
    int m_revision = 0;
    // Lines the journal of edits holds that no save holds yet.
    int m_typed = 0;
};

} // namespace sorvel::proto
