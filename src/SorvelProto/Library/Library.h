#pragma once

#include "SorvelProto/Library/Digest.h"
#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/LibraryDamage.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/Library/RecordProcessingState.h"
#include "SorvelProto/Library/Snapshot.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/Library/TurnStore.h"
#include "SorvelStorage/Clock.h"
#include "SorvelWhisper/WhisperDroppedSegment.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sorvel::proto {

// The single owner of every record in memory: the records as lists show them, their transcript
// lines, speaker tables, audio, dropped segments, processing states, pending marks and
// screenshots, summaries, sync identities and deletion tombstones. Every other part reads and
// edits records only through it. It restores itself from the library file when made and writes
// the whole file after every change: edits hand the write to another thread and go on,
// processing phases await it there, and writes whose caller needs their outcome at once wait for
// it. Main thread only.
class Library : public QObject {
    Q_OBJECT
    Q_PROPERTY(int recordedCount READ recordedCount NOTIFY recordedChanged)
    // Raised whenever lines, speaker tables or processing results change.
    Q_PROPERTY(int transcriptRevision READ transcriptRevision NOTIFY transcriptRevisionChanged)
    Q_PROPERTY(int audioRevision READ audioRevision NOTIFY audioRevisionChanged)
    Q_PROPERTY(int demoRevision READ demoRevision NOTIFY demoRevisionChanged)
    Q_PROPERTY(bool introductionHidden READ introductionHidden NOTIFY introductionHiddenChanged)
    // The text of the last failed write; empty after a good one.
    Q_PROPERTY(QString storeFailure READ storeFailureText NOTIFY storeFailureChanged)
    // The read at start found the file damaged; while the previous copy is on offer, until the
    // person has chosen, otherwise for this run.
    Q_PROPERTY(bool damaged READ damaged NOTIFY damageChanged)
    // The previous copy is on offer: giving it back, or going on with what was read.
    Q_PROPERTY(bool repairOffered READ repairOffered NOTIFY damageChanged)
    Q_PROPERTY(QString damageTitle READ damageTitle NOTIFY damageChanged)
    Q_PROPERTY(QString damageDetail READ damageDetail NOTIFY damageChanged)
    // "Прошлая копия от 12 марта, 14:05 · 9 записей"; empty when none is on offer.
    Q_PROPERTY(QString previousCopyOffer READ previousCopyOffer NOTIFY damageChanged)
    Q_PROPERTY(bool canKeepRead READ canKeepRead NOTIFY damageChanged)
    // What «Оставить как есть» gives up, and where those records stay; empty when nothing.
    Q_PROPERTY(QString keepReadCost READ keepReadCost NOTIFY damageChanged)

public:
    using DroppedSegment = whisper::WhisperDroppedSegment;
    using SpeakerTable = std::map<int, QUuid>;
    using Shots = std::map<int, QString>;

    // What a deletion keeps, so that an undo can put the record back.
    struct Removed {
        Item item;
        int index = 0;
        std::optional<QList<Turn>> turns;
        std::optional<QList<DroppedSegment>> dropped;
        std::optional<QString> audio;
        std::optional<ProcessingIdentity> processingIdentity;
        std::optional<RecordProcessingState> processing;
        std::optional<QList<int>> pendingMarks;
        std::optional<Shots> pendingShots;
        // Not in the original token: without it an undone deletion lost the summary.
        std::optional<SorvelLink::Digest> summary;
    };

    // Restores from the library file at once; the start-up passes follow from the event loop.
    // Dates and the deferred save run on the clock.
    explicit Library(Clock clock = Clock::continuous(), QObject* parent = nullptr);
    ~Library() override;

    static Library& shared();

    // ---- Queries (never write, never fail) ----
    // The stored records followed by the introduction record unless it is hidden.
    [[nodiscard]] QList<Item> items() const;
    // The records of items() in its order, without copying them, until visit returns false.
    void visitItems(const std::function<bool(const Item&)>& visit) const;
    [[nodiscard]] int itemCount() const;
    [[nodiscard]] const QList<Item>& recorded() const { return m_recorded; }
    [[nodiscard]] int recordedCount() const { return int(m_recorded.size()); }
    [[nodiscard]] std::optional<Item> item(int id) const;
    [[nodiscard]] QList<Turn> turns(int item) const;
    // The record's own lines, without the introduction's fallback.
    [[nodiscard]] std::optional<QList<Turn>> storedTurns(int item) const;
    // The texts of the record's own lines, without turning stored lines into turns; and one of
    // them. The revision rises with every change of the lines and is 0 for a record without any.
    // lineText and linesRevision only read: the search's helper threads call them while the main
    // thread waits for them, so nothing changes meanwhile.
    [[nodiscard]] std::optional<QStringList> lineTexts(int item) const { return m_turnsByItem.texts(item); }
    [[nodiscard]] QString lineText(int item, qsizetype line) const { return m_turnsByItem.text(item, line); }
    [[nodiscard]] quint64 linesRevision(int item) const { return m_turnsByItem.revision(item); }
    // The audio file's path; for the introduction record the bundled recording.
    [[nodiscard]] std::optional<QString> audio(int item) const;
    [[nodiscard]] QList<DroppedSegment> dropped(int item) const;
    [[nodiscard]] std::optional<SorvelLink::Digest> summary(int item) const;
    [[nodiscard]] SpeakerTable speakerTable(int item) const;
    [[nodiscard]] std::optional<QUuid> speakerPerson(int voice, int item) const;
    [[nodiscard]] std::optional<QString> uuid(int item) const;
    [[nodiscard]] std::optional<QString> madeOn(int item) const;
    [[nodiscard]] std::optional<RecordProcessingState> processingState(int item) const;
    [[nodiscard]] std::optional<ProcessingIdentity> processingIdentity(int item) const;
    [[nodiscard]] std::optional<int> itemID(const ProcessingIdentity& identity) const;
    [[nodiscard]] QList<int> pendingMarks(int item) const;
    [[nodiscard]] Shots pendingShots(int item) const;
    // At least one line's voice carries a name of its own rather than an automatic one.
    [[nodiscard]] bool hasNamedVoices(int item) const;
    [[nodiscard]] int transcriptRevision() const { return m_transcriptRevision; }
    [[nodiscard]] int audioRevision() const { return m_audioRevision; }
    [[nodiscard]] int demoRevision() const { return m_demoRevision; }
    [[nodiscard]] bool introductionHidden() const { return m_introductionHidden; }
    [[nodiscard]] const std::optional<QString>& storeFailure() const { return m_storeFailure; }
    [[nodiscard]] QString storeFailureText() const { return m_storeFailure.value_or(QString()); }
    // The file could not be read at start, or only in part with its previous copy on offer:
    // nothing is written until the person has chosen (or, when nothing of it reads and no copy
    // can be given back, until the next start).
    [[nodiscard]] bool readBroken() const { return m_readBroken; }
    [[nodiscard]] bool damaged() const { return m_damage.has_value(); }
    [[nodiscard]] bool repairOffered() const;
    [[nodiscard]] QString damageTitle() const { return m_damage ? m_damage->title() : QString(); }
    [[nodiscard]] QString damageDetail() const { return m_damage ? m_damage->detail() : QString(); }
    [[nodiscard]] QString previousCopyOffer() const { return m_damage ? m_damage->offer() : QString(); }
    [[nodiscard]] bool canKeepRead() const { return m_previous && m_damage && !m_damage->unreadable; }
    [[nodiscard]] QString keepReadCost() const { return canKeepRead() ? m_damage->keepCost() : QString(); }
    // The audio of records that a damaged file or its previous copy hold and the list does not:
    // recordings that were filed, whatever the list shows now.
    [[nodiscard]] const QStringList& unlistedAudio() const { return m_unlistedAudio; }
    // The records whose processing a quit or a crash cut short: the start found them unfinished
    // and marked them interrupted. Newest first.
    [[nodiscard]] const QList<int>& cutAtStart() const { return m_cutAtStart; }
    // The document the next write would store, with nothing minted: memory as the file sees it.
    [[nodiscard]] LibraryStore::Saved storedForm() const;
    // Blocks until every write asked for so far (the deferred one too) has reached the disk or
    // failed, with its outcome applied. Runs on quit, so the last edits are never lost.
    void flush();
    // Forgets what memory holds and reads the library file of now again, as a new start would: a
    // deferred write is dropped, writes under way end first. For tests, whose shared library
    // outlives each of them while each has a home of its own.
    void reopen();

    // ---- Phone link ----
    // The record's change time, or the distant past.
    [[nodiscard]] QDateTime changed(int item) const;
    [[nodiscard]] QList<SorvelLink::Grave> allGraves() const;
    // Finished records: those without a processing state.
    [[nodiscard]] QList<Item> syncableRecorded() const;
    // Merges the phone's side of a sync: its deletions, new records and newer versions.
    void absorb(const SorvelLink::Snapshot& snapshot);

    // ---- Edits of finished records (each writes at once; a failed write stays in storeFailure) ----
    // True when the record got the new title (not when it is gone, or already so named).
    bool rename(int item, const QString& title);
    // Moves lines (line id → voice id) to other voices of the record; returns how many moved.
    int retag(const QHash<QUuid, int>& voices, int item);
    void setSpeaker(const std::optional<QUuid>& person, int voice, int item);
    void editSummary(const QString& text, int item);
    // The summary engine's store of a digest that is not empty; throws the write's error.
    void storeSummary(const SorvelLink::Digest& digest, int item);
    [[nodiscard]] QList<std::pair<int, Voice>> clusters(const QUuid& person) const;
    void clearSpeakerTables();
    // Replaces one line's text, keeping its id; the write follows 0.6 s after the last such edit.
    void updateTurn(int item, const QUuid& turn, const QString& text);
    void merge(const Voice& voice, const Voice& into, int item);
    void move(const QUuid& turn, const Voice& to, int item);
    [[nodiscard]] Voice newVoice(int item, const std::optional<QString>& name = std::nullopt) const;
    // A text-only record made from pasted or dictated text; returns its id.
    int addText(const QString& text, const std::optional<QString>& title = std::nullopt);
    void hideIntroduction();
    void showIntroduction();
    // Makes the views of the introduction records redraw.
    void raiseDemoRevision();
    // Re-applies every record's speaker table to its lines.
    void restampAll();

    // ---- Removal ----
    std::optional<Removed> remove(int item);
    void restore(const Removed& removed);

    // ---- Processing states (each phase is on disk when its call ends, and a call whose write
    // fails puts back what of its change still holds and throws the write's error; progress
    // within a phase is written off the main thread and stays). The write itself runs on the
    // writing thread: while a call awaits it the main thread goes on. Each reads its arguments
    // before it first waits. ----
    QCoro::Task<int> beginProcessing(const ProcessingIdentity& identity, const QString& title,
                                     const QDateTime& date, double duration, const QString& audio,
                                     const QString& madeOn, const QList<int>& marks, const Shots& shots);
    QCoro::Task<> updateProcessing(const RecordProcessingState& state, int item, const QUuid& attemptID);
    QCoro::Task<> failProcessing(ProcessingFailure failure, int item, const QUuid& attemptID,
                                 const std::optional<QList<DroppedSegment>>& dropped = std::nullopt);
    QCoro::Task<> completeProcessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                                     const QList<DroppedSegment>& dropped);
    QCoro::Task<> beginReprocessing(int item, const ProcessingIdentity& identity);
    QCoro::Task<> completeReprocessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                                       const QList<DroppedSegment>& dropped);
    QCoro::Task<> commitPendingAttachments(int item);
    // The record keeps its transcript without audio (its tracks are about to go); throws the
    // write's error with the audio kept.
    QCoro::Task<> dropAudio(int item);
    // The record's audio file was made where the record names it (a mix made from its tracks
    // after the record was filed): a player showing the record looks at it once more.
    void audioMade(int item);
    // The same, written on the main thread before they return, for callers that cannot wait: a
    // recording's start, a cancel, a retranscription's start, progress.
    int beginProcessingNow(const ProcessingIdentity& identity, const QString& title, const QDateTime& date,
                           double duration, const QString& audio, const QString& madeOn,
                           const QList<int>& marks, const Shots& shots);
    void updateProcessingNow(const RecordProcessingState& state, int item, const QUuid& attemptID);
    void failProcessingNow(ProcessingFailure failure, int item, const QUuid& attemptID,
                           const std::optional<QList<DroppedSegment>>& dropped = std::nullopt);
    void beginReprocessingNow(int item, const ProcessingIdentity& identity);
    void commitPendingAttachmentsNow(int item);

    // ---- A damaged file ----
    // The records of the previous copy join the list (those it already holds stay as read) and
    // the library is written at once; the damaged file stays in its copy beside it.
    Q_INVOKABLE void restorePrevious();
    // The list goes on as it was read, and writes resume.
    Q_INVOKABLE void keepRead();

    // ---- Writing ----
    // Writes the whole library now and waits for it; throws the refusal after an unreadable
    // start or the write's error.
    void persistThrowing();
    // Writes 0.6 s after the last call.
    void persistSoon();

    // ---- Helpers with fixed rules ----
    // "%02d:%02d" under an hour, "%d:%02d:%02d" from an hour, after rounding to whole seconds.
    static QString length(double seconds);
    static double seconds(const QString& caption);
    static ItemBadge badge(const RecordProcessingState& state);
    // Per voice, its characters over all characters, heaviest first.
    static QList<Share> shares(const QList<Turn>& turns);
    // The number at the end of a label: "Собеседник 3" gives 3.
    static std::optional<int> labelNumber(const QString& label);

Q_SIGNALS:
    void recordedChanged();
    // Row-level changes of recorded, so list views move single rows.
    void recordInserted(int row);
    void recordRemoved(int row);
    void recordChanged(int row);
    void recordedReset();
    void transcriptRevisionChanged();
    void audioRevisionChanged();
    void demoRevisionChanged();
    void introductionHiddenChanged();
    void storeFailureChanged();
    void damageChanged();

private:
    struct Contents;
    struct Stamp;
    struct Outgoing;
    struct EncodedRecords;
    // What of a record dates a change, as it was last written or read: title, duration, date,
    // lines, summary, processing identity and state. Its digest is worked out only when the
    // record may have changed.
    struct Written {
        QString title;
        QString duration;
        QDateTime date;
        TurnStore::Entry lines;
        std::optional<SorvelLink::Digest> summary;
        std::optional<ProcessingIdentity> identity;
        std::optional<RecordProcessingState> state;
        mutable std::optional<QByteArray> print;
        // Tells one written state of a record from the next.
        quint64 generation = 0;
    };

    // A saved record made ready to join the library.
    struct Restored;

    void restoreFromFile();
    // Tells of a damaged read (loaded: what of it was read) and offers the previous copy when it
    // gives back records the list lacks.
    void noteDamage(const LibraryStore::Loaded* loaded);
    // The places in the previous copy of the records it would give back: those the list does
    // not hold, and that were not deleted since.
    [[nodiscard]] QList<qsizetype> givenBack(const LibraryStore::Loaded& previous) const;
    void endDamage();
    void restoreItems(const QList<LibraryStore::SavedItem>& saved, const QList<StoredLines>& lines,
                      bool& interrupted);
    // What of a saved record needs nothing of the library's own state; safe on any thread.
    static Restored restored(const LibraryStore::SavedItem& saved, const StoredLines& lines,
                             const std::vector<std::pair<int, QString>>& labels, const QDateTime& stamp,
                             quint64 revision, quint64 generation);
    // True when it named any voice: the library then needs a write.
    bool adoptNamesIntoTables();
    void startUpPasses();
    QCoro::Task<> learnNamed(QList<SorvelLink::Record> records);

    [[nodiscard]] int indexOf(int item) const;
    void insertRecord(int row, Item item);
    void removeRecordAt(int row);
    void replaceRecordAt(int row, Item item);
    void resetRecorded(QList<Item> records);
    void setAudio(const std::optional<QString>& audio, int item, bool notify);
    void refreshShares(int item);
    // Sets each line's shown name and person from the record's speaker table; true when any changed.
    bool restamp(int item);
    // Raised once the lines are as they will stay (restamped too): whoever listens reads them at
    // once, so they must already be the new ones.
    void raiseTranscriptRevision();
    void setTranscriptRevision(int value);
    void setStoreFailure(std::optional<QString> failure);
    // The refusal of every write after an unreadable start.
    void refuseWrite();
    // A write failed for a full disk: the next write goes as soon as there is room for it, which
    // demotes the previous copy and leaves nothing beside the file.
    void writeOnceThereIsRoom();
    // Asks for a write on the writing thread; its outcome lands in storeFailure.
    void persistQuietly();
    // Puts back what one call changed, where it still holds what the call set.
    using Undo = std::function<void()>;
    // The callers awaiting one save of this library.
    struct Joined {
        struct Caller {
            Undo undo;
            std::coroutine_handle<> waiting;
            std::exception_ptr error;
            bool done = false;
        };
        std::vector<std::shared_ptr<Caller>> callers;
    };
    struct SaveAwaiter;
    // A write on the writing thread that its caller awaits: it ends once the state of now is on
    // disk, or with the write's error after undo ran (before any later write took its state).
    // Joins this library's save that has not started, if there is one.
    QCoro::Task<> persistAwaited(Undo undo);
    // Writes at once; on failure runs undo and rethrows.
    void persistUndoing(const Undo& undo);
    // Joins the caller (if any) to this library's save that has not started, asked for now when
    // there is none.
    void requestSave(std::shared_ptr<Joined::Caller> caller);
    // A save's outcome: on failure its callers' undos (newest first), then finishWrite, then
    // each caller resumes, queued.
    void endSave(Joined& joined, const std::vector<Stamp>& stamps, std::exception_ptr error);
    void resumeCallers(Joined& joined, std::exception_ptr error);
    // What a phase call changed in memory; no undo when it has nothing to write.
    struct Change {
        Undo undo;
        int item = 0;
        // The identity of the attempt a completion ended.
        std::optional<ProcessingIdentity> ended;
    };
    Change beginChange(const ProcessingIdentity& identity, const QString& title, const QDateTime& date,
                       double duration, const QString& audio, const QString& madeOn, const QList<int>& marks,
                       const Shots& shots);
    // A change of phase; none for progress within one, which is asked for quietly here.
    Change phaseChange(const RecordProcessingState& state, int item, const QUuid& attemptID);
    Change failChange(ProcessingFailure failure, int item, const QUuid& attemptID,
                      const std::optional<QList<DroppedSegment>>& dropped);
    Change completeChange(int item, const QUuid& attemptID, const QList<Turn>& turns,
                          const QList<DroppedSegment>& dropped);
    Change reprocessingChange(int item, const ProcessingIdentity& identity);
    Change attachmentsChange(int item);
    // Puts the badge back when the record still shows the one set.
    void putBackBadge(int item, const ItemBadge& set, const ItemBadge& previous);
    static QCoro::Task<> deferredSave(QPointer<Library> library, quint64 generation, Clock clock);
    void registerUndo(const QString& title, std::function<void(Library&)> revert);
    void restoreLines(int item, const QList<Turn>& lines);
    void setBadge(int row, const ItemBadge& badge);
    void forgetRecord(int item);
    void indexIdentity(const ProcessingIdentity& identity, int item);
    void apply(const SorvelLink::Record& record, int item);
    std::optional<int> twin(const SorvelLink::Record& record, const QSet<QString>& snapshotIdentities);

    // What the next write stores: the state of now, with identities minted when asked and
    // change dates set for records whose content changed since their last write.
    [[nodiscard]] Outgoing outgoing(bool mint) const;
    // The state of now as a write takes it, before identities and change dates are given.
    [[nodiscard]] Contents contents() const;
    // Encodes every record on the writing thread, storing nothing: the first write after a start
    // then encodes only what changed since, wherever it runs.
    void encodeAhead();
    // The bytes of the file for that state; safe on any thread.
    static QByteArray encode(const Contents& contents, qsizetype expectedSize);
    static std::shared_ptr<EncodedRecords> noEncodedRecords();
    static LibraryStore::SavedItem storedItem(const Item& item, const Contents& contents);
    // After a write: on success what it minted and dated becomes the library's, unless memory
    // changed the same value meanwhile; on failure storeFailure says why.
    void finishWrite(const std::vector<Stamp>& stamps, std::exception_ptr error);
    // The record's state as Written would keep it.
    [[nodiscard]] Written written(const Item& record) const;
    // Whether the record is still exactly as that state; false may still mean equal content.
    [[nodiscard]] bool unchangedSince(const Written& written, const Item& record) const;
    // A digest of what dates a change; equal digests mean nothing new to write.
    static const QByteArray& fingerprint(const Written& written);
    static Item newRecord(int id, ItemKind kind, const QDateTime& date, const QString& title,
                          const QString& duration);
    // "HH:mm" of the date in local time.
    static QString timeOfDay(const QDateTime& date);
    [[nodiscard]] QDateTime now() const;

    Clock m_clock;

    QList<Item> m_recorded;
    // Row by record id, rebuilt after rows move.
    mutable QHash<int, int> m_rows;
    mutable bool m_rowsKnown = false;
    int m_transcriptRevision = 0;
    int m_audioRevision = 0;
    TurnStore m_turnsByItem;
    QHash<int, SpeakerTable> m_speakersByItem;
    QHash<int, QString> m_audioByItem;
    QHash<int, QList<DroppedSegment>> m_droppedByItem;
    QHash<int, ProcessingIdentity> m_processingIdentityByItem;
    QHash<int, RecordProcessingState> m_processingByItem;
    QHash<ProcessingIdentity, int> m_itemByProcessingIdentity;
    QHash<int, QList<int>> m_pendingMarksByItem;
    QHash<int, Shots> m_pendingShotsByItem;
    int m_nextID = 1000;
    std::optional<QString> m_storeFailure;
    QHash<int, QString> m_uuidByItem;
    QHash<int, QString> m_madeOnByItem;
    QHash<int, QDateTime> m_changedByItem;
    std::map<QString, QDateTime> m_graves;
    // Each record as last written or read.
    QHash<int, Written> m_lastWritten;
    quint64 m_writtenGenerations = 0;
    QHash<int, SorvelLink::Digest> m_summaryByItem;
    int m_demoRevision = 0;
    bool m_introductionHidden = false;
    // Raised by every deferred save; a sleeping one that finds another number was replaced.
    quint64 m_persistGeneration = 0;
    bool m_deferredPending = false;
    // The start-up passes are asked for and have not run yet.
    bool m_startUpPending = false;
    bool m_readBroken = false;
    bool m_mintedUUIDs = false;
    QList<int> m_cutAtStart;
    // The load lost records or tombstones, or read a damaged file: the first write leaves the
    // previous copy alone.
    bool m_keepPreviousOnce = false;
    std::optional<LibraryDamage> m_damage;
    // The previous copy on offer, as read at start.
    std::optional<LibraryStore::PreviousCopy> m_previous;
    QStringList m_unlistedAudio;
    // Records removed since the state now being written was taken: that write mints nothing for them.
    QSet<int> m_forgottenSinceOutgoing;
    // The size of the last file written, so the next one is made without growing.
    qsizetype m_writtenSize = 0;
    // After a write the disk had no room for: looks every 2 s whether it has now, and writes then.
    QTimer* m_roomWatch = nullptr;
    // Each record's bytes as the last write encoded them, shared with the writes under way.
    std::shared_ptr<EncodedRecords> m_encoded;
    // The callers of this library's save that has not started yet; none when no save waits.
    std::shared_ptr<Joined> m_waitingSave;
};

} // namespace sorvel::proto
