#pragma once

#include "Platform/Process/SpawnedProcess.h"
#include "SorvelProto/Transcription/TranscriptionHelperConnection.h"
#include "SorvelStorage/Async/Event.h"

#include <QStringList>
#include <optional>
#include <stop_token>

namespace sorvel::proto {

// One started worker: its process, its marker file and the record of its end. Lives on the main
// thread, held by its connection and, until its end has been processed, by itself.
class LiveTranscriptionHelperProcess {
public:
    using Trace = std::function<void(const QString&)>;
    using Sleep = std::function<QCoro::Task<>(double)>;

    // Starts the executable (none: the one the application ships) with two pipes, records its
    // marker and starts reading its output. Main thread.
    static QCoro::Task<TranscriptionHelperConnection> launch(std::optional<QString> executableURL,
                                                             QStringList arguments, double terminationGrace,
                                                             Trace trace, Sleep sleep, std::stop_token stop);

private:
    LiveTranscriptionHelperProcess(std::unique_ptr<platform::SpawnedProcess> process, double terminationGrace,
                                   Trace trace, Sleep sleep);

    void attachMarker(std::optional<QString> marker);
    void processTerminated(const platform::ProcessExit& end);
    static QCoro::Task<TranscriptionWorkerExit>
    waitForExit(std::shared_ptr<LiveTranscriptionHelperProcess> self);
    static QCoro::Task<TranscriptionWorkerExit>
    terminate(std::shared_ptr<LiveTranscriptionHelperProcess> self);

    std::unique_ptr<platform::SpawnedProcess> m_process;
    double m_terminationGrace;
    Trace m_trace;
    Sleep m_sleep;
    std::optional<QString> m_markerURL;
    std::optional<TranscriptionWorkerExit> m_exit;
    // Set once the end is recorded, the marker deleted and the exit line written.
    async::Event m_exited;
    std::shared_ptr<LiveTranscriptionHelperProcess> m_keepAlive;
};

} // namespace sorvel::proto
