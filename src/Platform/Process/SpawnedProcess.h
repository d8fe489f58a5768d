#pragma once

#include "ProcessExit.h"
#include "UniqueFd.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;

namespace sorvel::platform {

// A child program talked to over two pipes: its standard input and output, whose other ends no
// one but the child holds (every descriptor of ours is close-on-exec, so a later child of this
// process, QProcess's included, never keeps a pipe open). Its standard error is /dev/null. The
// child is watched and reaped through a pidfd, on this object's thread: nothing else of the
// application's children is ever waited for, and signals can never reach a process that took
// over its id.
class SpawnedProcess : public QObject {
public:
    struct Started {
        std::unique_ptr<SpawnedProcess> process;
        // Our ends: the write end of the child's standard input, the read end of its output.
        UniqueFd input;
        UniqueFd output;
    };

    // Starts the program. Call it from the thread that outlives the child (the main thread): a
    // child that asks for a death signal gets it when the thread that started it ends. SIGPIPE
    // is set back to its default action and no signal is blocked in the child, while this
    // process ignores SIGPIPE from now on, so a write to a child that has gone fails with EPIPE.
    // Throws ForeignError with the errno of the step that failed (an exec failure included).
    // The child gets this process's environment with the "NAME=value" entries given here set.
    static Started spawn(const QString& executable, const QStringList& arguments,
                         const QStringList& environment = {});

    // Kills and reaps a child that is still running: nothing is left behind as a zombie.
    ~SpawnedProcess() override;

    [[nodiscard]] pid_t pid() const { return m_pid; }
    // Until the end has been reaped.
    [[nodiscard]] bool isRunning() const { return !m_exit; }
    [[nodiscard]] const std::optional<ProcessExit>& exit() const { return m_exit; }
    // Sends a signal to the child through its pidfd; false once it has been reaped, or on failure.
    bool signal(int number);

    // Called once, on this object's thread, when the child's end has been reaped.
    std::function<void(const ProcessExit&)> onExit;

private:
    SpawnedProcess(pid_t pid, UniqueFd pidfd);
    void reap();

    pid_t m_pid;
    UniqueFd m_pidfd;
    QSocketNotifier* m_watch;
    std::optional<ProcessExit> m_exit;
};

} // namespace sorvel::platform
