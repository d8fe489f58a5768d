#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace sorvel::proto {

// The mark every llama-server we start carries in its environment: which running application
// started it. A server whose application is gone is an orphan; one without the mark is never
// ours, whatever it is called.
namespace LlamaServerOwner {

inline constexpr const char* variable = "SORVEL_LLAMA_SERVER_OWNER";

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

// The mark in the environment the process was started with; the import tools carry theirs under
// a variable of their own.
std::optional<Mark> markOf(pid_t pid, const char* name = variable);
// The marked application runs: the same process id, start time and executable name. The start
// time tells the application from a later process that was given its id.
bool isRunning(const Mark& owner);
// Sends SIGTERM to every process of this user whose mark names an application that no longer
// runs; returns how many were signalled. Never fails.
int sweep(const char* name = variable);

} // namespace LlamaServerOwner
} // namespace sorvel::proto
