#pragma once

#include "SorvelProto/Transcription/BatchTranscriptionPreparationPhase.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeFailure.h"
#include "SorvelProto/Transcription/ModelPreparationReport.h"
#include "SorvelProto/Transcription/SessionInputCloser.h"
#include "SorvelProto/Transcription/TranscriptionHelperClient.h"
#include "SorvelProto/Transcription/TranscriptionRecordingPin.h"
#include "SorvelProto/Transcription/TranscriptionSessionEnd.h"
#include "SorvelProto/Transcription/TranscriptionSessionLimits.h"
#include "SorvelProto/Transcription/TranscriptionSupervisorClock.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelWhisper/TranscriptionResult.h"

#include <QObject>
#include <deque>
#include <exception>
#include <optional>
#include <stop_token>

namespace sorvel::proto {

// The application's owner of the transcription worker: at most one worker session and one
// request at a time. It starts a worker on demand and prepares the meeting model in it,
// verifies a running one, transcribes files in it, keeps it for the recording that holds the
// pin, watches every request against its stage's deadline and ends sessions. Lives on the main
// thread; its operations interleave at their awaits and look at the state again after each.
class TranscriptionSessionSupervisor : public QObject {
public:
    using PhaseHandler = std::function<void(const BatchTranscriptionPreparationPhase&)>;
    using Progress = std::function<void(double)>;

    // Fixed at construction; every callback is called on the main thread.
    struct Collaborators {
        TranscriptionHelperClient client;
        // Takes the exclusive batch hold on the in-process recognizer before a worker starts.
        std::function<QCoro::Task<>()> acquireRuntime;
        // Gives it back after a failed launch and at every session end.
        std::function<void()> releaseRuntime;
        TranscriptionSupervisorClock clock;
        TranscriptionSessionLimits limits;
        // The length of an audio file in seconds, or nothing.
        std::function<QCoro::Task<std::optional<double>>(QString)> audioDuration;
        std::function<void(const QString&)> traceSink;
        // Told once per preparation stage when the preparation is slow, with the seconds so far.
        std::function<void(double)> slowPreparation;
        std::function<void(const ModelPreparationReport&)> preparationReport;
        std::function<void(const TranscriptionSessionEnd&)> sessionEnded;
        // After each worker event has been handled.
        std::function<void()> eventHandled;
        // The language each transcription asks for, read as it starts (none: detected).
        std::function<std::optional<QString>()> language;
    };

    explicit TranscriptionSessionSupervisor(Collaborators collaborators, QObject* parent = nullptr);
    ~TranscriptionSessionSupervisor() override;

    // Makes sure a worker has the model loaded: verifies a prepared one, else starts a worker and
    // prepares the model (cold: no preparation ever completed on this system). Nothing on
    // success. Never throws.
    QCoro::Task<std::optional<BatchTranscriptionRuntimeFailure>> prepare(bool cold, PhaseHandler phase);
    // Holds the prepared worker for one recording. Throws BatchTranscriptionRuntimeFailure
    // (notReady, or runtimeBusy of batchTranscription).
    TranscriptionRecordingPin reserveRecording();
    void releaseRecording(const TranscriptionRecordingPin& pin);
    // Transcribes a file in the prepared worker; never starts one. Throws WhisperError::runtimeBusy
    // (batchTranscription) when another request runs or the pin held is not this one,
    // BatchTranscriptionRuntimeFailure::notReady without a usable session, and the request's
    // TranscriptionSupervisionError. A stop asks the worker to cancel the request.
    QCoro::Task<whisper::TranscriptionResult> transcribe(QString audioPath,
                                                         std::optional<TranscriptionRecordingPin> pin,
                                                         Progress progress, std::stop_token stop = {});
    // Ends the current session gracefully.
    QCoro::Task<> shutdown();

    // Readable from any thread.
    [[nodiscard]] SessionInputCloser& inputCloser() { return m_inputCloser; }
    // A session exists that is prepared and takes new work.
    [[nodiscard]] bool hasPreparedSession() const;
    [[nodiscard]] const std::optional<TranscriptionRecordingPin>& heldPin() const { return m_pin; }
    // A recording holds the worker, or a request or a launch is under way: transcribe refuses
    // any other caller until it ends.
    [[nodiscard]] bool busy() const { return m_pin.has_value() || m_request.has_value() || m_launching; }

    // "stalled_first_progress", "exited", "shutdown", "protocol_violation" …
    static QString endName(const TranscriptionSessionEnd& end);
    // Each capital becomes an underscore and its small letter.
    static QString snakeCase(const QString& word);
    static QCoro::Task<std::optional<double>> liveAudioDuration(QString audioPath);
    // The journal line and the diagnostics warning of a slow preparation (main thread).
    static void reportSlowPreparation(double seconds);
    // Stops a worker through its connection and returns its end.
    static QCoro::Task<TranscriptionWorkerExit> terminate(TranscriptionHelperConnection connection);
    // The worker's own end within the grace, else its end once terminated.
    static QCoro::Task<TranscriptionWorkerExit> waitForExit(TranscriptionHelperConnection connection,
                                                            double grace,
                                                            std::function<QCoro::Task<>(double)> sleep);

private:
    enum class Kind { transcription, preparation, verification };
    enum class Stage {
        launched,
        provisioning,
        preparation,
        verification,
        firstProgress,
        decoding,
        finalization
    };
    enum class FailureCase { interrupted, protocolViolation, cancelled };

    struct Outcome {
        enum class Case { transcription, failure, prepared };
        Case kind = Case::prepared;
        whisper::TranscriptionResult result;
        std::exception_ptr failure;
    };
    // Where a request's one outcome is left for its caller.
    struct Waiter {
        std::optional<Outcome> outcome;
        async::Event done;
    };
    struct Request {
        QUuid id;
        Kind kind = Kind::preparation;
        std::optional<TranscriptionRecordingPin> pin;
        std::shared_ptr<Waiter> waiter;
        Progress progress;
        PhaseHandler phaseHandler;
        double startedAt = 0;
        double audioDuration = 0;
        Stage stage = Stage::launched;
        double stageStartedAt = 0;
        double preparationStartedAt = 0;
        double lastGrowthAt = 0;
        double lastProgress = -1;
        int lastLoggedBucket = -1;
        bool reportedSlowPreparation = false;
        std::optional<double> cancelDeadline;
        bool cold = false;
        bool downloaded = false;
    };
    struct Session {
        QUuid id;
        TranscriptionHelperConnection connection;
        double startedAt = 0;
        bool prepared = false;
        std::optional<TranscriptionSessionEnd> requestedEnd;
        bool leaving = false;
        std::shared_ptr<TranscriptionClockTicks> watchdog;
    };

    // Sessions and requests.
    QCoro::Task<std::optional<BatchTranscriptionRuntimeFailure>> launchAndPrepare(bool cold,
                                                                                  PhaseHandler phase);
    void startSession(const TranscriptionHelperConnection& connection);
    QCoro::Task<Outcome> startRequest(Kind kind, std::optional<TranscriptionRecordingPin> pin,
                                      whisper::BatchSessionCommand::Operation operation, double audioDuration,
                                      Progress progress, PhaseHandler phase, bool cold, std::stop_token stop);
    void admit(const std::optional<TranscriptionRecordingPin>& pin) const;
    void deliverPreparationReport(const Outcome& outcome, bool cold);
    [[nodiscard]] ModelPreparationReport fallbackReport(const QString& kind, bool cold) const;
    static std::optional<BatchTranscriptionRuntimeFailure> preparationResult(const Outcome& outcome);
    static BatchTranscriptionRuntimeFailure acquisitionFailure(std::exception_ptr error);

    // Worker events and completion.
    QCoro::Task<> readEvents(std::shared_ptr<TranscriptionHelperEvents> events, QUuid sessionID);
    QCoro::Task<> handle(whisper::BatchSessionEvent event, QUuid sessionID);
    // False when the phase does not fit the request: a protocol violation.
    bool handlePhase(const whisper::BatchTranscriptionPhase& phase, double now);
    void handleDecoding(double progress, double now);
    bool finish(const whisper::BatchTranscriptionTerminal& terminal, QUuid sessionID, double now);
    void complete(const QUuid& requestID, Outcome outcome);
    [[nodiscard]] ModelPreparationReport endOfPreparation(const Request& request,
                                                          const Outcome& outcome) const;
    [[nodiscard]] QString failureKind(std::exception_ptr error) const;
    void markLeaving(const QUuid& sessionID);
    QCoro::Task<> outputEnded(QUuid sessionID, bool malformed);
    void endSession(const QUuid& sessionID, const TranscriptionWorkerExit& exit);
    QCoro::Task<> retireSession();

    // Deadlines, cancellation and ends.
    QCoro::Task<> watch(std::shared_ptr<TranscriptionClockTicks> ticks, QUuid sessionID);
    QCoro::Task<> tick(double now, QUuid sessionID);
    QCoro::Task<> stall(QUuid requestID, whisper::TranscriptionStallStage stage, QUuid sessionID, double now);
    void cancelRequest(const QUuid& requestID);
    QCoro::Task<> abort(QUuid sessionID, TranscriptionSessionEnd reason, std::exception_ptr requestError);
    [[nodiscard]] double preparationDeadline(const Request& request) const;
    static whisper::TranscriptionStallStage stallStage(Stage stage);

    [[nodiscard]] bool isSession(const QUuid& sessionID) const {
        return m_session && m_session->id == sessionID;
    }
    static std::exception_ptr failureOf(Kind kind, FailureCase failure);
    static QString kindWord(Kind kind);
    static Outcome failed(std::exception_ptr error) { return {Outcome::Case::failure, {}, std::move(error)}; }
    void trace(const QString& line) const;

    Collaborators m_c;
    SessionInputCloser m_inputCloser;
    std::optional<Session> m_session;
    bool m_launching = false;
    std::optional<Request> m_request;
    std::optional<TranscriptionRecordingPin> m_pin;
    std::deque<QUuid> m_closedRequestIDs;
    double m_lastNow = 0;
    std::optional<ModelPreparationReport> m_preparationEnd;
};

} // namespace sorvel::proto
