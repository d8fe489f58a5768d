#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>
#include <sys/types.h>

namespace sorvel::platform {

// What the kernel says of a running process (its /proc entry), for telling our own processes
// from others. Every reader gives nothing when the process is gone or cannot be inspected.
namespace ProcessInfo {

// The executable's absolute path, without the " (deleted)" the kernel adds once the file was
// replaced (by an update, say), with "." and ".." cleaned away.
std::optional<QString> executablePath(pid_t pid);
std::optional<pid_t> parentProcessID(pid_t pid);
// Clock ticks after boot at which the process started (field 22 of /proc/<pid>/stat): with the
// id, it names one process for good, as ids are reused.
std::optional<quint64> startTime(pid_t pid);
// The real user id.
std::optional<uid_t> owner(pid_t pid);
// The value a variable had in the environment the process was started with (/proc/<pid>/environ,
// readable only for this user's processes).
std::optional<QByteArray> environmentVariable(pid_t pid, const QByteArray& name);
// The inodes of the sockets the process holds open.
QList<quint64> socketInodes(pid_t pid);
// Every process id /proc lists now.
QList<pid_t> all();

} // namespace ProcessInfo
} // namespace sorvel::platform
