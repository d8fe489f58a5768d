/*
 * Runs an external program in a process group of its own and resumes the awaiting caller when it
 * has ended or could not start. Signal handlers gather output and outcome in a shared record and
 * set its event, on which run waits. Overflow, deadline and stop only note their reason and ask
 * endGroup to end the group; the wait still lasts until the process reports its end. sweepOrphans
 * looks for the owner mark that run puts into the environment.
 */
#include "Processing/ToolProcess.h"

#include "Platform/Process/ChildStarts.h"
#include "LocalModel/LlamaServerOwner.h"
#include "SorvelStorage/Async/Event.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTimer>
#include <csignal>
#include <memory>
#include <sys/prctl.h>
#include <unistd.h>

namespace sorvel::proto::ToolProcess {
namespace {

// Shared ownership lets the signal handlers and the stop callback hold it alongside the coroutine.
struct Shared {
    async::Event ended;
    QByteArray output;
    // Counted apart from output, which stays empty when onOutput takes the chunks.
    qint64 outputSize = 0;
    bool ending = false;
    Outcome outcome;
};

// The whole group: the program and whatever it started (yt-dlp runs ffmpeg itself).
void endGroup(QProcess& process, Shared& shared) {
    // Only the first request sends signals; a stop after a deadline adds its flag to the outcome
    // and nothing more.
    if (shared.ending || process.state() == QProcess::NotRunning) return;
    shared.ending = true;
    const qint64 pid = process.processId();
    // A negative pid addresses the group, whose number is the child's pid because the child calls
    // setpgid(0, 0). With pid 0 this would signal the program's own group.
    if (pid > 0) ::kill(-pid_t(pid), SIGTERM);
    QPointer<QProcess> guarded(&process);
    // Two seconds to end in order, then SIGKILL. With the process as context, the timer does not
    // fire once that object is destroyed.
    QTimer::singleShot(2000, &process, [guarded, pid] {
        if (guarded && guarded->state() != QProcess::NotRunning && pid > 0) ::kill(-pid_t(pid), SIGKILL);
    });
}

} // namespace

QCoro::Task<Run> run(QString program, QStringList arguments, Options options) {
    auto shared = std::make_shared<Shared>();
    auto process = std::make_unique<QProcess>();
    process->setProgram(program);
    process->setArguments(arguments);
    process->setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    LlamaServerOwner::markInto(environment, ownerVariable);
    // Runs after the owner mark is set, so the caller's function can override the mark too.
    if (options.environment) options.environment(environment);
    process->setProcessEnvironment(environment);
    // This runs in the child before the program is executed. The parent's pid is captured
    // beforehand, as getpid would give the child's own there.
    process->setChildProcessModifier([parent = ::getpid()] {
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // A parent that ended before the request was made.
        if (::getppid() != parent) ::_exit(127);
        // Nothing runs from an install tree being exchanged.
        if (platform::ChildStarts::blocked()) ::_exit(127);
    });
    QProcess* raw = process.get();
    const auto readOutput = [raw, shared, &options] {
        const QByteArray chunk = raw->readAllStandardOutput();
        if (chunk.isEmpty()) return;
        shared->outputSize += chunk.size();
        // A negative cap means no limit. With a cap of 100, chunks of 60 and 50 make 110: the
        // second is dropped and the first is kept.
        if (options.outputCap >= 0 && shared->outputSize > options.outputCap) {
            shared->outcome.overflowed = true;
            endGroup(*raw, *shared);
            return;
        }
        if (options.onOutput)
            options.onOutput(chunk);
        else
            shared->output += chunk;
    };
    const auto readError = [raw, &options] {
        const QByteArray chunk = raw->readAllStandardError();
        if (!chunk.isEmpty() && options.onError) options.onError(chunk);
    };
    QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, readOutput);
    QObject::connect(raw, &QProcess::readyReadStandardError, raw, readError);
    QObject::connect(raw, &QProcess::finished, raw, [shared, readOutput, readError](int code, QProcess::ExitStatus status) {
        // Output can still be buffered when the process ends, so it is drained before the event
        // wakes the coroutine.
        readOutput();
        readError();
        shared->outcome.exitCode = code;
        shared->outcome.crashed = shared->outcome.crashed || status == QProcess::CrashExit;
        shared->ended.set();
    });
    QObject::connect(raw, &QProcess::errorOccurred, raw, [shared, raw](QProcess::ProcessError error) {
        // A program that fails to start emits no finished signal, so the event has to be set here.
        if (error != QProcess::FailedToStart) return;
        shared->outcome.startError = raw->errorString();
        shared->ended.set();
    });

    std::unique_ptr<QTimer> deadline;
    if (options.deadline) {
        deadline = std::make_unique<QTimer>();
        deadline->setSingleShot(true);
        QObject::connect(deadline.get(), &QTimer::timeout, raw, [raw, shared] {
            shared->outcome.timedOut = true;
            endGroup(*raw, *shared);
        });
    }
    std::optional<std::stop_callback<std::function<void()>>> onStop;
    if (platform::ChildStarts::blocked()) {
        process->disconnect();
        co_return Run{Outcome{.startError = QStringLiteral("SORVEL заменяется новой версией — программа не запущена")}, {}};
    }
    process->start();
    if (deadline) deadline->start(*options.deadline);
    // Built after start because a stop already requested runs the callback at once, and endGroup
    // ignores a process that is not running.
    onStop.emplace(options.stop, std::function<void()>([raw, shared] {
                       shared->outcome.stopped = true;
                       // The stop may come from another thread: the process belongs to this one.
                       QMetaObject::invokeMethod(raw, [raw, shared] { endGroup(*raw, *shared); }, Qt::QueuedConnection);
                   }));
    co_await shared->ended;
    // Waits for a callback running on another thread, so the outcome is no longer written when it
    // is read below.
    onStop.reset();
    // A program may answer SIGTERM with a normal exit and code 0; a run that was ended still
    // counts as crashed.
    if (shared->ending) shared->outcome.crashed = true;
    Run result{shared->outcome, std::move(shared->output)};
    // The process object is gone before the caller resumes; it ended already.
    process->disconnect();
    co_return result;
}

int sweepOrphans() {
    return LlamaServerOwner::sweep(ownerVariable);
}

std::optional<QString> locate(const QStringList& candidates, const QString& name) {
    // The first executable file in the given order wins, and the search path is consulted only
    // when none fits.
    for (const QString& candidate : candidates) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) return info.absoluteFilePath();
    }
    const QString found = QStandardPaths::findExecutable(name);
    if (found.isEmpty()) return std::nullopt;
    return found;
}

} // namespace sorvel::proto::ToolProcess
