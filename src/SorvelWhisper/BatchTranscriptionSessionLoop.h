#pragma once

#include "BatchSessionCommand.h"
#include "BatchSessionLines.h"
#include "BatchSessionOutput.h"
#include "BatchSessionRuntime.h"
#include "SorvelStorage/Async/Event.h"

#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace sorvel::whisper {

// The worker's half of the conversation: reads commands, runs at most one request at a time
// against the runtime and writes its events. Runs on the thread of its event loop.
class BatchTranscriptionSessionLoop {
public:
    // The runtime must outlive the loop.
    BatchTranscriptionSessionLoop(BatchSessionRuntime& runtime, std::shared_ptr<BatchSessionOutput> output);
    ~BatchTranscriptionSessionLoop();
    BatchTranscriptionSessionLoop(const BatchTranscriptionSessionLoop&) = delete;
    BatchTranscriptionSessionLoop& operator=(const BatchTranscriptionSessionLoop&) = delete;

    // Serves the session to its end; the status is always 0. Call once; lines must outlive the loop.
    QCoro::Task<qint32> run(BatchSessionLines& lines);

    // Whether a transcription that failed with this code leaves the session running.
    static bool sessionSurvives(BatchTranscriptionFailureCode code);

private:
    struct Active {
        QUuid requestID;
        std::shared_ptr<std::stop_source> cancel;
        // Drops what the request waits on, so that it notices the cancellation.
        std::function<void()> interrupt;
    };
    QCoro::Task<> readLines(BatchSessionLines& lines, std::shared_ptr<bool> cancelled);
    bool accept(const BatchSessionLine& line);
    void stopSession();
    void cancelActive();
    void startPreparation(const QUuid& requestID);
    void startTranscription(const QUuid& requestID, const BatchSessionCommand::Transcribe& request);
    QCoro::Task<> confirmPreparation(QUuid requestID);
    QCoro::Task<> runPreparation(QUuid requestID, bool announce, std::shared_ptr<std::stop_source> cancel,
                                 std::shared_ptr<std::optional<WhisperRuntimePreparationStream>> stream);
    QCoro::Task<> runTranscription(QUuid requestID, BatchSessionCommand::Transcribe request,
                                   std::shared_ptr<std::stop_source> cancel);
    void failPreparation(const QUuid& requestID, BatchTranscriptionFailureCode code,
                         std::optional<ModelPreparationProblem> problem = std::nullopt);
    void finishPreparation(const QUuid& requestID);
    void finish(const QUuid& requestID, BatchTranscriptionTerminal terminal,
                std::vector<BatchSessionEvent> closingEvents, bool endsSession);
    void resumeStopIfIdle();

    BatchSessionRuntime& m_runtime;
    std::shared_ptr<BatchSessionOutput> m_output;
    bool m_prepared = false;
    bool m_announcedLaunch = false;
    std::optional<Active> m_active;
    bool m_stopping = false;
    // Set once the session stops with no request left running.
    async::Event m_stopped;
    std::shared_ptr<bool> m_readerCancelled = std::make_shared<bool>(false);
};

} // namespace sorvel::whisper
