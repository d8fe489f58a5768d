#pragma once

#include "Library/RecordProcessingState.h"
#include "Processing/ImportQueueRows.h"
#include "Processing/ProcessingState.h"
#include "Processing/WorkInProgress.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <functional>
#include <optional>
#include <qqmlintegration.h>
#include <stop_token>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class KeepAwake;
class Library;
class VideoLink;

// Every outside material that is to become a transcribed record: audio and video files, video
// links, the phone's recordings. Jobs wait in insertion order and run one at a time; the list
// survives a relaunch in "proto-import-queue.json" (a job that was working comes back waiting,
// linked to the record it had begun; a damaged file keeps the jobs that still read, its copy set
// aside and said once). The add screen's queue block draws it, the record feed's
// strip reads it. Documents never enter it: they become notes. Jobs run back to back are one
// batch: each failure is told as it comes, and the rest once, as the batch ends, so a folder of a
// hundred files leaves one notice for them in the bell, not two for each. Main thread only.
class ImportQueue : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // One row per job for the queue block, the jobs in work first, then the failed ones and the
    // latest shownDoneRows done ones: {id, title, detail, stage, failed, done, icon}.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY jobsChanged)
    // The same rows as a model the block's view follows row by row.
    Q_PROPERTY(QAbstractItemModel* rowModel READ rowModel CONSTANT)
    Q_PROPERTY(int count READ count NOTIFY jobsChanged)
    Q_PROPERTY(int inWork READ inWork NOTIFY jobsChanged)
    // Done and failed jobs: what "очистить" removes.
    Q_PROPERTY(int finished READ finished NOTIFY jobsChanged)
    Q_PROPERTY(int failed READ failed NOTIFY jobsChanged)
    // The queue block's heading count.
    Q_PROPERTY(QString counts READ counts NOTIFY jobsChanged)

public:
    using JobState = WorkInProgress::JobState;

    // The done jobs the block lists, the latest ones; the rest are counted in its heading.
    static constexpr qsizetype shownDoneRows = 10;

    struct Job {
        QUuid id;
        ProcessingIdentity identity;
        // The local file, or the web address of a link job.
        QUrl url;
        QString title;
        JobState state;
        std::optional<QDateTime> startedAt;
        std::optional<int> producedItem;

        [[nodiscard]] bool finished() const {
            return state.kind == JobState::Kind::done || state.kind == JobState::Kind::failed;
        }
        [[nodiscard]] bool isLink() const;
    };

    using Process = std::function<QCoro::Task<>(QUuid id, std::stop_token stop)>;
    using WaitForTranscriber = std::function<QCoro::Task<>(std::stop_token stop)>;

    // What the queue works with; what is left empty is the application's own.
    struct Dependencies {
        // The queue file; empty for the defaults' override or the data folder's.
        QString file;
        bool automaticallyRunRestoredJobs = true;
        std::function<std::optional<int>(const ProcessingIdentity&)> producedItemForIdentity;
        // Replaces the per-job processing.
        Process processJob;
        ProcessingState::Transcribe transcribe;
        // After the meeting model refused a job for another's work (a call holds it, or its
        // transcription runs): waits under a second, or until the model is free, before the job
        // asks again. The default watches BatchTranscriptionRuntime::heldForOtherWork.
        WaitForTranscriber waitForTranscriber;
        // A call's transcription waits for the meeting model or runs: the job lets it go first.
        std::function<bool()> callGoesFirst;
        Library* library = nullptr;
        KeepAwake* keepAwake = nullptr;
        VideoLink* videoLink = nullptr;
        // Where the jobs are shown in the record feed; none for a queue of its own.
        WorkInProgress* feed = nullptr;
    };

    static ImportQueue& shared();
    static ImportQueue* create(QQmlEngine*, QJSEngine*);
    explicit ImportQueue(Dependencies dependencies, QObject* parent = nullptr);
    ~ImportQueue() override;

    // The application's wait for the meeting model after a refusal for another's work.
    static WaitForTranscriber liveWaitForTranscriber();
    static std::function<bool()> liveCallGoesFirst();
    // The queue file in force: "sorvel.proto.import.path" when set, else the data folder's.
    static QString defaultFile();
    [[nodiscard]] const QString& file() const { return m_file; }

    [[nodiscard]] const QList<Job>& jobs() const { return m_jobs; }
    [[nodiscard]] std::optional<Job> job(const QUuid& id) const;
    [[nodiscard]] bool running() const { return m_running; }

    // ---- Intake ----
    // Audio and video become jobs, documents notes, anything else is counted and told.
    Q_INVOKABLE void add(const QStringList& files);
    // A link already known for a video.
    void addLink(const QUrl& url);
    // A recording from the phone; throws when the queue file cannot be written (the job is gone again).
    void addRemote(const QString& file, const QString& uuid, const QString& title);
    // Audio the decoder reads, or video, by its extension.
    static bool canImport(const QString& file);
    // The open panel's patterns of both ("*.m4a", …): the sound files, then the videos.
    static QStringList mediaPatterns();
    // The documents one after another into the notes; told once at the end.
    QCoro::Task<> addDocuments(QStringList files, int skipped);
    // The panels: several files of every accepted kind, or videos only.
    void openPanel();
    void openVideoPanel();

    // ---- The queue ----
    void run();
    void update(const QUuid& id, const std::function<void(Job&)>& change);
    Q_INVOKABLE void cancel(const QString& id);
    void cancel(const QUuid& id);
    Q_INVOKABLE void retry(const QString& id);
    void retry(const QUuid& id);
    Q_INVOKABLE void clearFinished();
    // "ОТКРЫТЬ": the record the job made.
    Q_INVOKABLE void open(const QString& id);
    void persistThrowing() const;

    // ---- Rules ----
    // The queue block's stage text of a state, the minutes counted to now.
    static QString stageText(const JobState& state, const QDateTime& now);
    // The folder holding the file, or the link's host.
    static QString folderText(const Job& job);
    // "файл" / "файла" / "файлов" and the like: one, few, many.
    static QString plural(qint64 count, const QString& one, const QString& few, const QString& many);
    // The downloaded file's name less its extension and a leading "<9+ digits>-".
    static QString linkTitle(const QString& file);
    // "Видео с <host without www.>", "Видео с Ссылка" without a host.
    static QString linkJobTitle(const QUrl& url);
    // A file's record date: its birth time, else its modification time, else now.
    static QDateTime dateOf(const QString& file);
    // "N в работе · M готово", and " · K не вышло" while some failed.
    static QString countsText(int inWork, int done, int failed);

    [[nodiscard]] QVariantList rows() const;
    [[nodiscard]] QAbstractItemModel* rowModel() const { return m_rowModel; }
    [[nodiscard]] int count() const { return int(m_jobs.size()); }
    [[nodiscard]] int inWork() const;
    [[nodiscard]] int finished() const;
    [[nodiscard]] int failed() const;
    [[nodiscard]] QString counts() const;

Q_SIGNALS:
    void jobsChanged();

private:
    void setJobs(QList<Job> jobs);
    [[nodiscard]] QList<ImportQueueRow> rowList() const;
    void persistOrJournal() const;
    void restore();
    // The file did not read whole: a copy of it is kept aside, what read is written back and told.
    void setAsideDamaged(int lost);
    QCoro::Task<> jobTask(QUuid id, std::stop_token stop);
    // The job runs among others of its batch: started after one, or with another waiting.
    [[nodiscard]] bool inBatch(const QUuid& id) const;
    // The batch is over: what its records' own notices did not say, in one notice.
    void tellBatch();
    QCoro::Task<> process(QUuid id, std::stop_token stop);
    void progress(int item, const QUuid& attemptID, double fraction);
    void noteFailure(const QUuid& id, const QString& message);
    Library& library() const;
    KeepAwake& keepAwake() const;
    VideoLink& videoLink() const;

    Dependencies m_dependencies;
    QString m_file;
    // What the file holds since this queue's last write.
    mutable QByteArray m_written;
    QList<Job> m_jobs;
    ImportQueueRows* m_rowModel = new ImportQueueRows(this);
    // Each job's folder as its row names it, looked up once: the rows are made again at every
    // step of every job, and the lookup resolves paths on disk.
    mutable QHash<QUuid, QString> m_folderTexts;
    bool m_running = false;
    std::optional<QUuid> m_currentJobID;
    std::optional<std::stop_source> m_current;
    // The jobs run since the queue last stood idle; those done whose notices waited for the
    // batch's, the last of their records, and the voices without names their records hold.
    struct Batch {
        QList<QUuid> run;
        int held = 0;
        std::optional<int> lastHeld;
        qsizetype newSpeakers = 0;
    };
    Batch m_batch;
    // The queue file did not read at start: it is set aside before the first write.
    bool m_asideDone = true;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sorvel::proto
