#pragma once

#include "SorvelProto/Library/Item.h"
#include "SorvelProto/Library/LibraryStore.h"
#include "SorvelProto/Library/RecordProcessingState.h"
#include "SorvelProto/Library/Turn.h"
#include "SorvelProto/Link/Digest.h"
#include "SorvelProto/Link/Snapshot.h"
#include "SorvelStorage/Clock.h"
#include "SorvelWhisper/WhisperDroppedSegment.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <map>
#include <optional>

namespace sorvel::proto {

// The single owner of every record in memory: the records as lists show them, their transcript
// lines, speaker tables, audio, dropped segments, processing states, pending marks and
// screenshots, summaries, sync identities and deletion tombstones. Every other part reads and
// edits records only through it. It restores itself from the library file when made and writes
// the whole file after every change. Main thread only.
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
    [[nodiscard]] const QList<Item>& recorded() const { return m_recorded; }
    [[nodiscard]] int recordedCount() const { return int(m_recorded.size()); }
    [[nodiscard]] std::optional<Item> item(int id) const;
    [[nodiscard]] QList<Turn> turns(int item) const;
    // The record's own lines, without the introduction's fallback.
    [[nodiscard]] std::optional<QList<Turn>> storedTurns(int item) const;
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
    // The file could not be read at start: nothing is written until the next start.
    [[nodiscard]] bool readBroken() const { return m_readBroken; }
    // The document the next write would store, with nothing minted: memory as the file sees it.
    [[nodiscard]] LibraryStore::Saved storedForm() const;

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
    // Replaces one line's text; the write follows 0.6 s after the last such edit.
    void updateTurn(int item, const QUuid& turn, const QString& text);
    void merge(const Voice& voice, const Voice& into, int item);
    void move(const QUuid& turn, const Voice& to, int item);
    [[nodiscard]] Voice newVoice(int item, const std::optional<QString>& name = std::nullopt) const;
    // A text-only record made from pasted or dictated text; returns its id.
    int addText(const QString& text, const std::optional<QString>& title = std::nullopt);
    void hideIntroduction();
    void showIntroduction();
    // Re-applies every record's speaker table to its lines.
    void restampAll();

    // ---- Removal ----
    std::optional<Removed> remove(int item);
    void restore(const Removed& removed);

    // ---- Processing states (each writes at once and undoes itself in memory when that fails) ----
    int beginProcessing(const ProcessingIdentity& identity, const QString& title, const QDateTime& date,
                        double duration, const QString& audio, const QString& madeOn, const QList<int>& marks,
                        const Shots& shots);
    void updateProcessing(const RecordProcessingState& state, int item, const QUuid& attemptID);
    void failProcessing(ProcessingFailure failure, int item, const QUuid& attemptID,
                        const std::optional<QList<DroppedSegment>>& dropped = std::nullopt);
    void completeProcessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                            const QList<DroppedSegment>& dropped);
    void beginReprocessing(int item, const ProcessingIdentity& identity);
    void completeReprocessing(int item, const QUuid& attemptID, const QList<Turn>& turns,
                              const QList<DroppedSegment>& dropped);
    void commitPendingAttachments(int item);

    // ---- Writing ----
    // Writes the whole library now; throws the refusal after an unreadable start or the write's error.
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
    // A text of everything written for a record; equal texts mean nothing new to write.
    static QString shape(const Item& item, const QList<Turn>& turns,
                         const std::optional<SorvelLink::Digest>& summary,
                         const std::optional<ProcessingIdentity>& identity,
                         const std::optional<RecordProcessingState>& state);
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

private:
    struct Copies;
    struct Fingerprint;

    void restoreFromFile();
    void restoreItems(const QList<LibraryStore::SavedItem>& saved, bool& interrupted);
    void adoptNamesIntoTables();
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
    void raiseTranscriptRevision();
    void setTranscriptRevision(int value);
    void setStoreFailure(std::optional<QString> failure);
    void persistQuietly();
    static QCoro::Task<> deferredSave(QPointer<Library> library, quint64 generation, Clock clock);
    void registerUndo(const QString& title, std::function<void(Library&)> revert);
    void restoreLines(int item, const QList<Turn>& lines);
    void setBadge(int row, const ItemBadge& badge);
    void forgetRecord(int item);
    void indexIdentity(const ProcessingIdentity& identity, int item);
    void apply(const SorvelLink::Record& record, int item);
    std::optional<int> twin(const SorvelLink::Record& record, const QSet<QString>& snapshotIdentities);
    [[nodiscard]] LibraryStore::SavedItem storedItem(const Item& item, Copies& copies, bool mint) const;
    [[nodiscard]] QByteArray fingerprint(int item, const Item& record) const;
    // What lastWritten keeps of a shape: a digest, not the whole text of every line.
    static QByteArray fingerprintOf(const QString& shape);
    static Item newRecord(int id, ItemKind kind, const QDateTime& date, const QString& title,
                          const QString& duration);
    [[nodiscard]] QDateTime now() const;

    Clock m_clock;

    QList<Item> m_recorded;
    int m_transcriptRevision = 0;
    int m_audioRevision = 0;
    QHash<int, QList<Turn>> m_turnsByItem;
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
    // A digest of each record's shape as last written.
    QHash<int, QByteArray> m_lastWritten;
    QHash<int, SorvelLink::Digest> m_summaryByItem;
    int m_demoRevision = 0;
    bool m_introductionHidden = false;
    // Raised by every deferred save; a sleeping one that finds another number was replaced.
    quint64 m_persistGeneration = 0;
    bool m_readBroken = false;
    bool m_mintedUUIDs = false;
    // The load lost records or tombstones: the first write leaves the previous copy alone.
    bool m_keepPreviousOnce = false;
};

} // namespace sorvel::proto
