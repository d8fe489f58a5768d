/*
 * Starts a child with its input and output on pipes and follows it through a pidfd until it is
 * reaped. spawn() prepares pipes, signal settings, arguments and environment, then returns the
 * object together with our two pipe ends. When the pidfd turns readable, reap() collects the
 * status, stores it in m_exit and calls onExit. A set m_exit means the child is gone, and
 * signal(), reap() and the destructor then leave it alone.
 */
#include "SpawnedProcess.h"

#include "ChildStarts.h"
#include "Pidfd.h"
#include "SorvelStorage/SorvelError.h"

#include <QFile>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace sorvel::platform {
namespace {

// Applies to the whole process: a write to a pipe whose reader has gone then returns EPIPE instead
// of ending the program.
void ignoreBrokenPipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

// Ties destroy to the scope, so a throw from check() still frees the actions.
struct FileActions {
    posix_spawn_file_actions_t value;
    FileActions() { posix_spawn_file_actions_init(&value); }
    ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};

struct Attributes {
    posix_spawnattr_t value;
    Attributes() { posix_spawnattr_init(&value); }
    ~Attributes() { posix_spawnattr_destroy(&value); }
};

// Returns the read end, then the write end. Both are close-on-exec, since a copy of a write end in
// some other child would keep the reader from seeing the end of file.
std::pair<UniqueFd, UniqueFd> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) throw ForeignError::fromErrno(errno, QStringLiteral("pipe2"));
    return {UniqueFd(ends[0]), UniqueFd(ends[1])};
}

// The posix_spawn family returns its error number and need not set errno, so the result itself is
// reported.
void check(int result, const char* step) {
    if (result != 0) throw ForeignError::fromErrno(result, QString::fromLatin1(step));
}

// A core dump is also a death by signal. Codes for a stopped or continued child are no end and
// give nothing.
std::optional<ProcessExit> exitOf(const siginfo_t& info) {
    switch (info.si_code) {
    case CLD_EXITED:
        return ProcessExit{ProcessExit::Reason::exited, info.si_status};
    case CLD_KILLED:
    case CLD_DUMPED:
        return ProcessExit{ProcessExit::Reason::signalled, info.si_status};
    default:
        return std::nullopt;
    }
}

} // namespace

SpawnedProcess::Started SpawnedProcess::spawn(const QString& executable, const QStringList& arguments,
                                              const QStringList& environment) {
    // The install tree is being exchanged: nothing starts from it.
    if (ChildStarts::blocked()) throw ForeignError::fromErrno(ECANCELED, executable);
    ignoreBrokenPipe();
    auto [inputRead, inputWrite] = makePipe();
    auto [outputRead, outputWrite] = makePipe();

    // dup2 onto 0 and 1 clears close-on-exec for the child's copies only.
    FileActions actions;
    check(posix_spawn_file_actions_adddup2(&actions.value, inputRead.get(), STDIN_FILENO), "adddup2");
    check(posix_spawn_file_actions_adddup2(&actions.value, outputWrite.get(), STDOUT_FILENO), "adddup2");
    check(posix_spawn_file_actions_addopen(&actions.value, STDERR_FILENO, "/dev/null", O_WRONLY, 0),
          "addopen");

    // An ignored disposition would survive exec; the child needs SIGPIPE's default to end.
    Attributes attributes;
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    // The signal mask survives exec, so without an empty one the child would keep whatever the
    // spawning thread had blocked.
    sigset_t none;
    sigemptyset(&none);
    check(posix_spawnattr_setsigdefault(&attributes.value, &defaults), "setsigdefault");
    check(posix_spawnattr_setsigmask(&attributes.value, &none), "setsigmask");
    check(posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK),
          "setflags");

    const QByteArray path = QFile::encodeName(executable);
    // By convention the first argument is the program itself.
    std::vector<QByteArray> words{path};
    for (const QString& argument : arguments)
        words.push_back(argument.toLocal8Bit());
    // The pointers reach into words, which must stay alive and unchanged until the spawn returns;
    // the same holds for envp and entries.
    std::vector<char*> argv;
    for (QByteArray& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    // Ours first, then the inherited entries whose names ours do not set.
    std::vector<QByteArray> entries;
    for (const QString& entry : environment)
        entries.push_back(entry.toLocal8Bit());
    for (char** inherited = environ; *inherited; ++inherited) {
        const QByteArray entry(*inherited);
        // The name keeps its "=", so our "PATHEXT=x" does not replace an inherited "PATH=/bin".
        const QByteArray name = entry.left(entry.indexOf('=') + 1);
        // Only our own entries at the front are compared, not the inherited ones added behind
        // them.
        const bool replaced = std::any_of(entries.begin(), entries.begin() + environment.size(),
                                          [&](const QByteArray& own) { return own.startsWith(name); });
        if (!replaced) entries.push_back(entry);
    }
    std::vector<char*> envp;
    for (QByteArray& entry : entries)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, path.constData(), &actions.value, &attributes.value, argv.data(), envp.data());
    if (spawned != 0) throw ForeignError::fromErrno(spawned, executable);
    // The child has its own copies. Were ours kept, outputRead would never reach its end, and
    // writing to a dead child would not fail with EPIPE.
    inputRead.reset();
    outputWrite.reset();

    // A child that has already ended is a zombie until reaped, so the pidfd still names it.
    UniqueFd pidfd(Pidfd::open(pid));
    if (!pidfd.isOpen()) {
        // Saved first, as kill and waitid may overwrite errno. A child that cannot be followed is
        // killed and reaped, so it neither runs on nor stays a zombie.
        const int error = errno;
        ::kill(pid, SIGKILL);
        siginfo_t info{};
        ::waitid(P_PID, id_t(pid), &info, WEXITED);
        throw ForeignError::fromErrno(error, QStringLiteral("pidfd_open"));
    }
    return {std::unique_ptr<SpawnedProcess>(new SpawnedProcess(pid, std::move(pidfd))), std::move(inputWrite),
            std::move(outputRead)};
}

SpawnedProcess::SpawnedProcess(pid_t pid, UniqueFd pidfd)
    : m_pid(pid)
    , m_pidfd(std::move(pidfd))
    , m_watch(new QSocketNotifier(m_pidfd.get(), QSocketNotifier::Read, this)) {
    // A pidfd turns readable once its process has ended.
    connect(m_watch, &QSocketNotifier::activated, this, [this] { reap(); });
}

SpawnedProcess::~SpawnedProcess() {
    if (m_exit) return;
    signal(SIGKILL);
    siginfo_t info{};
    // Blocks until the killed child is collected, so no zombie is left; an interrupted wait is
    // repeated.
    while (::waitid(P_PIDFD, id_t(m_pidfd.get()), &info, WEXITED) != 0 && errno == EINTR) {
    }
}

bool SpawnedProcess::signal(int number) {
    // Once reaped, there is no process left to signal.
    if (m_exit) return false;
    return Pidfd::sendSignal(m_pidfd.get(), number) == 0;
}

void SpawnedProcess::reap() {
    if (m_exit) return;
    siginfo_t info{};
    int result;
    while ((result = ::waitid(P_PIDFD, id_t(m_pidfd.get()), &info, WEXITED | WNOHANG)) != 0 &&
           errno == EINTR) {
    }
    std::optional<ProcessExit> exit;
    if (result != 0) {
        // Reaped by someone else's waitpid(-1): the end is known, its status is not.
        exit = ProcessExit{ProcessExit::Reason::exited, -1};
    } else {
        // With WNOHANG, waitid also succeeds when the child has not ended yet and then leaves
        // si_pid at 0; the notifier stays on for a later try.
        if (info.si_pid == 0) return;
        exit = exitOf(info);
        if (!exit) return;
    }
    // The pidfd stays readable after the end, so an enabled notifier would keep firing.
    m_watch->setEnabled(false);
    // Stored before the callback, so a signal() call from within onExit already returns false.
    m_exit = exit;
    if (onExit) onExit(*m_exit);
}

} // namespace sorvel::platform
