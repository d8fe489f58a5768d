#pragma once

#include "Processing/ProcessingState.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>
#include <optional>

namespace sorvel::proto {

struct Item;
class Reprocessing;

// Transcribes an existing record again from its audio and replaces its lines, the previous ones
// one undo step away: under a new attempt of the record's processing state, through the worker,
// the filter, the speaker bridge and the automatic naming. It does not wait in the processing
// line; the library refuses a record whose processing is unfinished, the runtime a second
// transcription it cannot run. Main thread only.
class Retranscribe {
public:
    struct Dependencies {
        ProcessingState::Transcribe transcribe;
        Library* library = nullptr;
        KeepAwake* keepAwake = nullptr;
        Reprocessing* reprocessing = nullptr;
        std::function<QDateTime()> now;
    };

    Retranscribe();
    explicit Retranscribe(Dependencies dependencies);
    static Retranscribe& shared();

    // True when the retranscription was accepted and its task started; otherwise the user has
    // been told why.
    bool run(const Item& item);

    // The session named after the file's folder, when the recordings folder has its microphone track.
    static std::optional<QString> session(const QString& audio);
    // Rebuilds the session's mixed track when its microphone was recorded with more than two
    // channels and the file is that mixed track. Throws RemixError.
    static QCoro::Task<> remixIfMicrophoneWasDropped(QString session, QString audio);

private:
    struct Task;
    QCoro::Task<> work(Task task);
    QCoro::Task<> storePhase(int item, QUuid attemptID, ProcessingPhase phase, double progress);
    // Marks the attempt failed; a write that fails too leaves it to the next start.
    QCoro::Task<> markFailed(ProcessingFailure kind, int item, QUuid attemptID,
                             std::optional<QList<whisper::WhisperDroppedSegment>> dropped = std::nullopt);
    // A step's error ends the attempt: journalled, recorded, told in a short message. False
    // without an error.
    QCoro::Task<bool> failedAt(Task task, std::exception_ptr error);
    // The attempt is over: the hold on sleep and the record's indicator go.
    void finish(const Task& task);
    void progress(int item, const QUuid& attemptID, double fraction);
    Library& library() const;
    KeepAwake& keepAwake() const;
    Reprocessing& reprocessing() const;

    Dependencies m_dependencies;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~Retranscribe() { *m_alive = false; }
};

} // namespace sorvel::proto
