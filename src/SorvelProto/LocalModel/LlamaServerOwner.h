#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace sorvel::proto {

// The mark every llama-server we start carries in its environment: which running application
// started it. A server whose application is gone is an orphan; one without the mark is never
// ours, whatever it is called.
namespace LlamaServerOwner {

inline constexpr const char* variable = "SORVEL_LLAMA_SERVER_OWNER";
// Beside the mark: the data folder of the application that started the process. An application
// sweeps only the orphans of its own data folder, which every instance of one user shares; another
// flavour, or a test in a home of its own, keeps to its own. A process of an older version, started
// without it, is anyone's to sweep.
inline constexpr const char* folderVariable = "SORVEL_OWNER_DATA";

// "<pid>:<start time>:<executable file name>" of the application.
struct Mark {
    qint32 pid = 0;
    quint64 startTime = 0;
    QString executable;

    [[nodiscard]] QByteArray encoded() const;
    // Nothing when the value is not a mark.
    static std::optional<Mark> decode(const QByteArray& value);
    // The running process's own mark.
    static Mark ofThisProcess();

    friend bool operator==(const Mark&, const Mark&) = default;
};

// This process's mark under `name` and its data folder, into the environment of a child it starts.
void markInto(QProcessEnvironment& environment, const char* name = variable);
// The mark in the environment the process was started with; the import tools carry theirs under
// a variable of their own.
std::optional<Mark> markOf(pid_t pid, const char* name = variable);
// The marked application runs: the same process id, start time and executable name. The start
// time tells the application from a later process that was given its id.
bool isRunning(const Mark& owner);
// Sends SIGTERM to every process of this user and of this data folder whose mark names an
// application that no longer runs; returns how many were signalled. Never fails.
int sweep(const char* name = variable);

} // namespace LlamaServerOwner
} // namespace sorvel::proto
