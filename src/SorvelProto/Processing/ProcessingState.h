#pragma once

#include "Processing/WorkInProgress.h"
#include "SorvelStorage/Clock.h"
#include "SorvelWhisper/WhisperDroppedSegment.h"
#include "Transcription/BatchTranscriptionReservation.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QVariant>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <qqmlintegration.h>
#include <stop_token>

class QQmlEngine;
class QJSEngine;

namespace sorvel::whisper {
struct TranscriptionResult;
}

namespace sorvel::proto {

class KeepAwake;
class Library;
class RecordMarks;
class Retranscribe;
enum class ProcessingFailure;
enum class ProcessingPhase;

// Runs at most one task at a time; the next may start once the current one's operation returned.
class ProcessingTaskSerialiser {
public:
    // False when a task is registered. Otherwise runs the operation with the task's stop token,
    // then clears the task and calls the acknowledgement, in that order.
    bool launch(std::function<QCoro::Task<>(std::stop_token)> operation, std::function<void()> onAcknowledged);
    [[nodiscard]] bool hasTask() const { return m_current.has_value(); }
    // Asks the registered task to stop; it ends at its next check.
    void cancel();

private:
    static QCoro::Task<> serialise(ProcessingTaskSerialiser* self, std::shared_ptr<bool> alive,
                                   std::function<QCoro::Task<>(std::stop_token)> operation, std::stop_token stop,
                                   std::function<void()> onAcknowledged);

    std::optional<std::stop_source> m_current;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~ProcessingTaskSerialiser() { *m_alive = false; }
};

// Turns a stopped meeting recording into a transcribed record, one recording at a time: the
// record is made durable at once (with its marks, their captions and its screenshots), then the
// run checks for silence, has the worker transcribe the file, filters the result, separates the
// speakers (from the start of the transcription on, beside it), stores the transcript, names the
// voices and tells the user. Later recordings wait in line, oldest first, each holding its
// reservation. It is the processing screen's model. Main thread only.
class ProcessingState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
    // ProcessStep: 0 saving, 1 transcribing, 2 voices, 3 done.
    Q_PROPERTY(int step READ stepValue NOTIFY stepChanged)
    // Percent of the step; -1 while it runs without a measure.
    Q_PROPERTY(int progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(int told READ told NOTIFY toldChanged)
    // Whole seconds, or undefined without an estimate.
    Q_PROPERTY(QVariant secondsLeft READ secondsLeftValue NOTIFY secondsLeftChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    // The record's id, or undefined.
    Q_PROPERTY(QVariant producedItem READ producedItemValue NOTIFY producedItemChanged)
    Q_PROPERTY(bool hasFailure READ hasFailure NOTIFY failureChanged)
    Q_PROPERTY(QString failure READ failureText NOTIFY failureChanged)
    Q_PROPERTY(bool hasVoicesNote READ hasVoicesNote NOTIFY voicesNoteChanged)
    Q_PROPERTY(QString voicesNote READ voicesNoteText NOTIFY voicesNoteChanged)
    // The filter's removed stretches: {start, end, text, noText}.
    Q_PROPERTY(QVariantList dropped READ droppedRows NOTIFY droppedChanged)
    // Removed stretches of every reason but no text, and those without text.
    Q_PROPERTY(int inventedCount READ inventedCount NOTIFY droppedChanged)
    Q_PROPERTY(int noTextCount READ noTextCount NOTIFY droppedChanged)
    Q_PROPERTY(int waiting READ waiting NOTIFY queueChanged)
    Q_PROPERTY(bool cancelled READ cancelled NOTIFY cancelledChanged)
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged)

public:
    using DroppedSegment = whisper::WhisperDroppedSegment;
    using Shots = std::map<int, QString>;
    using Transcribe = std::function<QCoro::Task<whisper::TranscriptionResult>(
        QString file, std::optional<BatchTranscriptionReservation> reservation, std::function<void(double)> progress,
        std::stop_token stop)>;

    // Replaceable parts; what is left empty is the application's own.
    struct Dependencies {
        Transcribe transcribe;
        Library* library = nullptr;
        RecordMarks* marks = nullptr;
        KeepAwake* keepAwake = nullptr;
        // What a retry of a failed run goes through.
        Retranscribe* retranscribe = nullptr;
        // The saving step's ticks and the pause after a finished run.
        Clock clock = Clock::continuous();
        // Speaker separation runs while the worker transcribes; off, it follows the transcript.
        bool overlapStages = true;
    };

    // One recording waiting for its run.
    struct Waiting {
        QString title;
        QString audio;
        std::optional<QString> session;
        QDateTime startedAt;
        double duration = 0;
        QList<int> marks;
        Shots shots;
        std::optional<BatchTranscriptionReservation> reservation;
    };

    // The application's batch runtime's transcription.
    static Transcribe liveTranscribe();
    explicit ProcessingState(Dependencies dependencies, QObject* parent = nullptr);
    ~ProcessingState() override;
    static ProcessingState& shared();
    static ProcessingState* create(QQmlEngine*, QJSEngine*);

    // A recording has stopped: makes its record durable before returning, then runs it at once
    // or puts it in line. The reservation belongs to processing from here on.
    void start(const QString& title, const std::optional<QString>& audio, const std::optional<QString>& session,
               const QDateTime& startedAt, double duration, const QList<int>& marks,
               const std::map<int, QString>& markNotes, const Shots& shots,
               std::optional<BatchTranscriptionReservation> reservation);
    // A recording is stopping and its files are being closed: unless a run is under way (the
    // recording will wait in line behind it), the screen shows this one being saved, not the
    // last run's end. Nothing starts until start().
    void expect(const QString& title);
    // Stops the current run; the record stays, without a transcript. The line is not touched.
    Q_INVOKABLE void cancel();
    // Transcribes the failed run's record again through retranscription, or starts again the
    // recording whose record could not be made at its start (a full disk), which makes its mix
    // from the tracks; true when its record is in work.
    Q_INVOKABLE bool retryFailed();
    // A run is registered or shown unfinished, or recordings wait.
    [[nodiscard]] bool isBusy() const;

    [[nodiscard]] bool active() const { return m_active; }
    [[nodiscard]] ProcessStep step() const { return m_step; }
    [[nodiscard]] int stepValue() const { return int(m_step); }
    [[nodiscard]] int progress() const { return m_progress; }
    [[nodiscard]] int told() const { return m_told; }
    [[nodiscard]] const std::optional<int>& secondsLeft() const { return m_secondsLeft; }
    [[nodiscard]] QVariant secondsLeftValue() const;
    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const std::optional<int>& producedItem() const { return m_producedItem; }
    [[nodiscard]] QVariant producedItemValue() const;
    [[nodiscard]] const std::optional<QUuid>& producedAttemptID() const { return m_producedAttemptID; }
    [[nodiscard]] const std::optional<QString>& failure() const { return m_failure; }
    [[nodiscard]] bool hasFailure() const { return m_failure.has_value(); }
    [[nodiscard]] QString failureText() const { return m_failure.value_or(QString()); }
    [[nodiscard]] const std::optional<QString>& voicesNote() const { return m_voicesNote; }
    [[nodiscard]] bool hasVoicesNote() const { return m_voicesNote.has_value(); }
    [[nodiscard]] QString voicesNoteText() const { return m_voicesNote.value_or(QString()); }
    [[nodiscard]] const QList<DroppedSegment>& dropped() const { return m_dropped; }
    [[nodiscard]] QVariantList droppedRows() const;
    [[nodiscard]] int inventedCount() const;
    [[nodiscard]] int noTextCount() const;
    [[nodiscard]] const std::deque<Waiting>& queue() const { return m_queue; }
    [[nodiscard]] int waiting() const { return int(m_queue.size()); }
    [[nodiscard]] bool cancelled() const { return m_cancelled; }

    // "реплика", "реплики" or "реплик" for a count.
    static QString turnsWord(qint64 count);
    // Whether the audio holds no sound at all over its whole length, judged off the main thread.
    // The first pass and every retranscription ask the same.
    static QCoro::Task<bool> holdsNoSound(QString audio);
    // What the user is told, and the journal, when a recording holds no sound.
    static QString silentText();
    static void journalSilent();

Q_SIGNALS:
    void activeChanged();
    void stepChanged();
    void progressChanged();
    void toldChanged();
    void secondsLeftChanged();
    void titleChanged();
    void producedItemChanged();
    void failureChanged();
    void voicesNoteChanged();
    void droppedChanged();
    void queueChanged();
    void cancelledChanged();
    void busyChanged();

private:
    // Not default-constructible in public, so QML takes the shared instance through create().
    ProcessingState();
    struct Run;

    QCoro::Task<> run(Run run, std::stop_token stop);
    QCoro::Task<> showStep(ProcessStep step, std::chrono::milliseconds duration, std::optional<int> estimate,
                           std::stop_token stop);
    void report(double fraction, const QUuid& attemptID);
    QCoro::Task<> fail(QString message, ProcessingFailure kind, std::optional<QUuid> attemptID,
                       std::optional<QList<DroppedSegment>> dropped = std::nullopt,
                       std::optional<QString> code = std::nullopt);
    void startNextWaiting();
    // Writes the record's state as the phase with that progress, when it has a state.
    QCoro::Task<> storePhase(int item, QUuid attemptID, ProcessingPhase phase, double progress);
    [[nodiscard]] bool busyToStart() const;
    QCoro::Task<> pause(std::chrono::milliseconds duration, std::stop_token stop);

    void setActive(bool value);
    void setStep(ProcessStep value);
    void setProgress(int value);
    void setTold(int value);
    void setSecondsLeft(std::optional<int> value);
    void setTitle(const QString& value);
    void setProducedItem(std::optional<int> value);
    void setProducedAttemptID(std::optional<QUuid> value);
    void setFailure(std::optional<QString> value);
    void setVoicesNote(std::optional<QString> value);
    void setDropped(QList<DroppedSegment> value);
    void setCancelled(bool value);
    // The fields a run starts from: its title at the saving step, nothing told, failed or dropped.
    void showFresh(const QString& title);
    void announceBusy();
    void showInFeed();

    Library& library() const;
    RecordMarks& marks() const;
    KeepAwake& keepAwake() const;

    Dependencies m_dependencies;
    bool m_active = false;
    ProcessStep m_step = ProcessStep::saving;
    int m_progress = 0;
    int m_told = -1;
    std::optional<int> m_secondsLeft;
    QString m_title = QStringLiteral("Новая запись");
    ProcessingTaskSerialiser m_taskSerialiser;
    std::optional<int> m_producedItem;
    std::optional<QUuid> m_producedAttemptID;
    std::optional<QString> m_failure;
    std::optional<QString> m_voicesNote;
    QList<DroppedSegment> m_dropped;
    std::deque<Waiting> m_queue;
    // The recording whose record the library could not take at its start (a full disk): what a
    // retry starts again with, once there is room.
    std::optional<Waiting> m_unfiled;
    bool m_cancelled = false;
    bool m_lastBusy = false;
    // The recording being started came out of the line.
    bool m_dequeuing = false;
};

} // namespace sorvel::proto
