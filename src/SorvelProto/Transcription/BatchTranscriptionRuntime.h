#pragma once

#include "SorvelProto/Services/Preferences.h"
#include "SorvelProto/Transcription/BatchRuntimeLeaseClient.h"
#include "SorvelProto/Transcription/BatchTranscriptionReservation.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeState.h"
#include "SorvelProto/Transcription/PreparationWarmth.h"
#include "SorvelProto/Transcription/TranscriptionSessionSupervisor.h"

#include <QObject>
#include <memory>
#include <stop_token>
#include <vector>

namespace sorvel::whisper {
class WhisperLocalTranscriber;
}

namespace sorvel::proto {

// The application's one front of the transcription worker for meeting recordings (the user
// calls it the meeting model): its observable readiness, its preparation and verification, the
// warmth of this system, the status texts of the settings and the model card, recording
// reservations and file transcription. Main thread.
class BatchTranscriptionRuntime : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString statusText READ statusText NOTIFY stateChanged)
    // Empty when no preparation runs.
    Q_PROPERTY(QString preparationText READ preparationTextShown NOTIFY stateChanged)
    Q_PROPERTY(qint64 activeTranscriptions READ activeTranscriptions NOTIFY activeTranscriptionsChanged)
    Q_PROPERTY(bool preparingCold READ preparingCold NOTIFY preparingColdChanged)

public:
    // Replaceable parts; what is left as it is makes the application's runtime.
    struct Dependencies {
        std::optional<BatchRuntimeLeaseClient> leaseClient;
        std::optional<TranscriptionHelperClient> helper;
        TranscriptionSupervisorClock clock = TranscriptionSupervisorClock::live();
        TranscriptionSessionLimits limits;
        std::function<QCoro::Task<std::optional<double>>(QString)> audioDuration =
            &TranscriptionSessionSupervisor::liveAudioDuration;
        std::function<void(const QString&)> trace = &journalLine;
        std::function<void(double)> slowPreparation = &TranscriptionSessionSupervisor::reportSlowPreparation;
        std::function<void(const ModelPreparationReport&)> preparationReport = &ModelPreparationReport::live;
        PreparationWarmth warmth = PreparationWarmth::live();
        std::function<void()> eventHandled;
        std::function<std::optional<QString>()> language = &Preferences::transcriptionLanguageCode;
    };

    static constexpr int coldPreparationMinutes = 30;

    explicit BatchTranscriptionRuntime(whisper::WhisperLocalTranscriber& transcriber,
                                       QObject* parent = nullptr);
    BatchTranscriptionRuntime(whisper::WhisperLocalTranscriber& transcriber, Dependencies dependencies,
                              QObject* parent = nullptr);
    ~BatchTranscriptionRuntime() override;
    // Over the dictation engine's recognizer, made on first use.
    static BatchTranscriptionRuntime& shared();

    [[nodiscard]] const BatchTranscriptionRuntimeState& state() const { return m_state; }
    [[nodiscard]] qint64 activeTranscriptions() const { return m_activeTranscriptions; }
    [[nodiscard]] bool preparingCold() const { return m_preparingCold; }
    [[nodiscard]] QString statusText() const;
    [[nodiscard]] std::optional<QString> preparationText() const;

    // Starts a preparation of the meeting model unless one runs.
    void startPreparation();
    // Checks that the prepared model still answers; prepares it when it is not ready.
    void verify();

    // Starts a recording through the caller's action, holding the prepared worker for it first
    // when the model is ready; a recorder that fails to start gets the hold released.
    QCoro::Task<BatchRecordingStartOutcome> startRecording(std::function<QCoro::Task<bool>()> start);
    // Throws BatchTranscriptionRuntimeFailure.
    BatchTranscriptionReservation reserveForRecording();
    // Transcribes a file in the worker, preparing the model first when needed. The reservation,
    // if any, is released at the end whatever the outcome. Progress (0...1) comes on the main
    // thread. A stop cancels the request in the worker, or stops the wait for a preparation.
    // Throws BatchTranscriptionRuntimeFailure, WhisperError::runtimeBusy or
    // TranscriptionSupervisionError.
    QCoro::Task<whisper::TranscriptionResult>
    transcribe(QString file, std::optional<BatchTranscriptionReservation> reservation,
               std::function<void(double)> progress, std::stop_token stop = {});

    // As transcribe, for a call's record, which goes first: a worker that another's work has (a
    // file of the import queue in it) is waited for instead of failing, and while a call's
    // transcription waits or runs, callWaits tells the queue to let it go first.
    QCoro::Task<whisper::TranscriptionResult>
    transcribeFirst(QString file, std::optional<BatchTranscriptionReservation> reservation,
                    std::function<void(double)> progress, std::stop_token stop = {});
    [[nodiscard]] bool callWaits() const { return m_callsFirst > 0; }
    // Another's work has the worker (a recording's reservation, a file in it, a launch): a
    // transcription without that reservation is refused until it ends.
    [[nodiscard]] bool heldForOtherWork() const { return m_supervisor->busy(); }
    // Work keeps the meeting model: it is being prepared, or it is ready and held for a
    // recording, busy with a transcription or being checked.
    [[nodiscard]] bool keepsModelForWork() const;
    // A ready model that no work keeps is let go: its worker is shut down, which frees the speech
    // runtime for another use and returns the state to idle. Otherwise nothing happens.
    QCoro::Task<> letGo();

    // The application's quit hook: the running worker's input is closed, so it finishes and exits.
    void closeWorkerInput();

    [[nodiscard]] TranscriptionSessionSupervisor& supervisor() { return *m_supervisor; }
    // AppState.showNotice, through the shell's transient notice.
    std::function<void(const QString&)> showNotice;

    static QString minutes(int count);
    // "stalled_decoding", "exited_signal_9", "shutdown", "protocol_violation".
    static QString sessionEndName(const TranscriptionSessionEnd& end);
    static void journalLine(const QString& line);

Q_SIGNALS:
    void stateChanged();
    void activeTranscriptionsChanged();
    void preparingColdChanged();
    // What keepsModelForWork answers may have changed.
    void modelUseChanged();

private:
    // One preparation, shared by every caller that waits for it.
    struct Preparation {
        bool finished = false;
        std::vector<std::shared_ptr<async::Event>> waiters;
    };

    void setState(BatchTranscriptionRuntimeState state);
    void setPreparingCold(bool cold);
    void setActiveTranscriptions(qint64 count);
    void setVerifying(bool verifying);
    [[nodiscard]] QString preparationTextShown() const { return preparationText().value_or(QString()); }
    QCoro::Task<> runPreparation(quint64 generation, bool cold, std::shared_ptr<Preparation> preparation);
    void updatePhase(const BatchTranscriptionPreparationPhase& phase, quint64 generation);
    void finishPreparation(quint64 generation, const std::optional<BatchTranscriptionRuntimeFailure>& result);
    QCoro::Task<> runVerification();
    void sessionDidEnd(const TranscriptionSessionEnd& end);
    QCoro::Task<> ensureReady(std::stop_token stop);
    QCoro::Task<> waitForPreparation(std::shared_ptr<Preparation> preparation, std::stop_token stop);
    void trace(const QString& line) const;

    BatchTranscriptionRuntimeState m_state;
    qint64 m_activeTranscriptions = 0;
    bool m_preparingCold = false;
    PreparationWarmth m_warmth;
    std::function<void(const QString&)> m_traceSink;
    std::shared_ptr<HelperLeaseHolder> m_leaseHolder;
    TranscriptionSessionSupervisor* m_supervisor;
    std::shared_ptr<Preparation> m_preparation;
    bool m_verifying = false;
    int m_callsFirst = 0;
    quint64 m_generation = 0;
};

} // namespace sorvel::proto
