#pragma once

#include "SorvelProto/Transcription/TranscriptionHelperEvents.h"
#include "SorvelProto/Transcription/TranscriptionWorkerExit.h"
#include "SorvelWhisper/BatchSessionCommand.h"

#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

namespace sorvel::proto {

// One started worker as the supervisor sees it. Copies share the worker.
struct TranscriptionHelperConnection {
    qint32 processIdentifier = 0;
    // The worker's output, one event per line (main thread).
    std::shared_ptr<TranscriptionHelperEvents> events;
    // Writes one command line; throws TranscriptionSupervisionError::interrupted when the input
    // is closed or the worker has gone. Any thread.
    std::function<void(const whisper::BatchSessionCommand&)> send;
    // Closes the worker's standard input; later calls do nothing. Any thread.
    std::function<void()> closeInput;
    // The worker's end, however long it takes; never fails (main thread).
    std::function<QCoro::Task<TranscriptionWorkerExit>()> waitForExit;
    // Closes the input, asks the worker to end (SIGTERM), kills it after the termination grace
    // and returns its end; never fails (main thread).
    std::function<QCoro::Task<TranscriptionWorkerExit>()> terminate;
};

} // namespace sorvel::proto
