#pragma once

#include "SorvelProto/Transcription/TranscriptionHelperConnection.h"

#include <QStringList>
#include <optional>
#include <stop_token>

namespace sorvel::proto {

// What starts transcription workers.
struct TranscriptionHelperClient {
    // Starts one worker, on the main thread. Throws CancellationError when the stop is asked for
    // (a worker already started is stopped first) and TranscriptionSupervisionError::
    // workerUnavailable when there is no worker to start or it cannot be started.
    std::function<QCoro::Task<TranscriptionHelperConnection>(std::stop_token)> launch;

    // Workers of the executable (none: the one the application ships), with these arguments, a
    // grace between SIGTERM and SIGKILL slept through the given sleep, and the journal writer of
    // their exit lines.
    static TranscriptionHelperClient live(std::optional<QString> executableURL, QStringList arguments,
                                          double terminationGrace, std::function<void(const QString&)> trace,
                                          std::function<QCoro::Task<>(double)> sleep);
};

} // namespace sorvel::proto
