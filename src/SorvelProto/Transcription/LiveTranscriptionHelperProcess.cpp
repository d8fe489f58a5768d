/*
 * Starts a worker process and turns it into a connection whose closures send commands, close the
 * input, wait for the end or force it. The end arrives through the process's exit callback, which
 * records it once, removes the marker, wakes the waiters and drops the object's reference to
 * itself. Waiting and terminating both finish on that record, so they report the same end however
 * it came about.
 */
#include "SorvelProto/Transcription/LiveTranscriptionHelperProcess.h"

#include "SorvelProto/Transcription/ExitRace.h"
#include "SorvelProto/Transcription/HelperInput.h"
#include "SorvelProto/Transcription/TranscriptionHelperLocation.h"
#include "SorvelProto/Transcription/WorkerProcessRegistry.h"
#include "SorvelWhisper/BatchWorkerParent.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"

#include <QCoreApplication>
#include <QThread>
#include <csignal>
#include <unistd.h>

namespace sorvel::proto {

using whisper::TranscriptionSupervisionError;

LiveTranscriptionHelperProcess::LiveTranscriptionHelperProcess(
    std::unique_ptr<platform::SpawnedProcess> process, double terminationGrace, Trace trace, Sleep sleep)
    : m_process(std::move(process))
    , m_terminationGrace(terminationGrace)
    , m_trace(std::move(trace))
    , m_sleep(std::move(sleep)) {}

QCoro::Task<TranscriptionHelperConnection>
LiveTranscriptionHelperProcess::launch(std::optional<QString> executableURL, QStringList arguments,
                                       double terminationGrace, Trace trace, Sleep sleep,
                                       std::stop_token stop) {
    // The worker's death signal follows the thread that started it.
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Stopping here costs nothing, as no process exists yet. The second check near the end has a
    // running worker to take down first.
    if (stop.stop_requested()) throw whisper::CancellationError();
    const std::optional<QString> executable =
        executableURL ? executableURL : TranscriptionHelperLocation::bundledURL();
    // A missing executable and a failed spawn surface as the same error, so callers handle one
    // case.
    if (!executable) throw TranscriptionSupervisionError::workerUnavailable();

    platform::SpawnedProcess::Started started;
    try {
        // The worker receives this process's pid through its environment.
        started = platform::SpawnedProcess::spawn(
            *executable, arguments,
            {QStringLiteral("%1=%2").arg(QLatin1String(whisper::batchWorkerParentVariable)).arg(::getpid())});
    } catch (...) {
        throw TranscriptionSupervisionError::workerUnavailable();
    }
    // Read before the process is moved into the new object below.
    const qint32 pid = started.process->pid();
    auto input = std::make_shared<HelperInput>(std::move(started.input));
    auto events = TranscriptionHelperEvents::read(std::move(started.output));
    std::shared_ptr<LiveTranscriptionHelperProcess> self(new LiveTranscriptionHelperProcess(
        std::move(started.process), terminationGrace, std::move(trace), std::move(sleep)));
    // A deliberate cycle: the object stays alive while the worker runs even if the connection is
    // dropped. processTerminated breaks it.
    self->m_keepAlive = self;
    LiveTranscriptionHelperProcess* raw = self.get();
    // The callback belongs to m_process, which the object owns, so it takes a raw pointer; a
    // shared one would form a second cycle that processTerminated does not break.
    self->m_process->onExit = [raw, input](const platform::ProcessExit& end) {
        input->discard();
        raw->processTerminated(end);
    };

    std::optional<QString> marker;
    try {
        marker = WorkerProcessRegistry::registerWorker(pid, *executable);
    } catch (...) {
        // The worker runs without a marker.
    }
    // Runs on failure too, with an empty marker.
    self->attachMarker(marker);

    TranscriptionHelperConnection connection{
        pid,
        events,
        [input](const whisper::BatchSessionCommand& command) { input->send(command); },
        [input] { input->close(); },
        [self] { return waitForExit(self); },
        [input, self] {
            input->close();
            return terminate(self);
        },
    };
    // The stop may have come from another thread during the start. The worker is ended and its
    // exit awaited before the throw, so a cancelled launch leaves no process behind.
    if (stop.stop_requested()) {
        connection.closeInput();
        auto stopping = terminate(self);
        co_await stopping;
        throw whisper::CancellationError();
    }
    co_return connection;
}

void LiveTranscriptionHelperProcess::attachMarker(std::optional<QString> marker) {
    // A worker that has already ended may have had its exit processed with no marker to remove, so
    // the marker is deleted here instead of stored.
    if (m_process->isRunning())
        m_markerURL = std::move(marker);
    else
        WorkerProcessRegistry::unregister(marker);
}

void LiveTranscriptionHelperProcess::processTerminated(const platform::ProcessExit& end) {
    // The first recorded end stands; a repeated call changes nothing.
    if (m_exit) return;
    const std::optional<QString> marker = std::exchange(m_markerURL, std::nullopt);
    m_exit = TranscriptionWorkerExit{end.reason == platform::ProcessExit::Reason::exited
                                         ? TranscriptionWorkerExit::Reason::exit
                                         : TranscriptionWorkerExit::Reason::signal,
                                     end.status};
    WorkerProcessRegistry::unregister(marker);
    if (m_trace)
        m_trace(QStringLiteral("worker.exit kind=session reason=%1 code=%2")
                    .arg(m_exit->reasonText())
                    .arg(m_exit->status));
    // Set last, because waitForExit dereferences m_exit as soon as it resumes.
    m_exited.set();
    // Let go of ourselves outside the process watch's own call, which is part of us.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [self = std::move(m_keepAlive)] {}, Qt::QueuedConnection);
}

QCoro::Task<TranscriptionWorkerExit>
LiveTranscriptionHelperProcess::waitForExit(std::shared_ptr<LiveTranscriptionHelperProcess> self) {
    // The by-value self keeps the event alive while the coroutine is suspended on it.
    co_await self->m_exited;
    co_return *self->m_exit;
}

// Asks first, then forces. With a grace of 5, SIGTERM goes out and the exit races a sleep of 5; an
// exit in that time is returned, otherwise SIGKILL follows and the wait has no limit.
QCoro::Task<TranscriptionWorkerExit>
LiveTranscriptionHelperProcess::terminate(std::shared_ptr<LiveTranscriptionHelperProcess> self) {
    if (self->m_exit) co_return *self->m_exit;
    if (self->m_process->isRunning()) self->m_process->signal(SIGTERM);
    auto racing =
        ExitRace::exitWithin([self] { return waitForExit(self); }, self->m_sleep, self->m_terminationGrace);
    const std::optional<TranscriptionWorkerExit> exit = co_await racing;
    if (exit) co_return *exit;
    // Checked again, since the worker may have ended while the race was being settled.
    if (!self->m_exit && self->m_process->isRunning()) self->m_process->signal(SIGKILL);
    auto waiting = waitForExit(self);
    co_return co_await waiting;
}

} // namespace sorvel::proto
