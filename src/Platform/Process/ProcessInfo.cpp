/*
 * Reads facts about a process from its /proc entry, afresh on every call. Nothing is cached or
 * held, so two calls with the same id may describe two different processes if the id was reused in
 * between. parentProcessID() and startTime() go through statField(); the other readers parse their
 * own file or links. A file that cannot be opened reads as empty, which the parsers turn into no
 * value.
 */
#include "ProcessInfo.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <cerrno>
#include <unistd.h>

namespace sorvel::platform::ProcessInfo {
namespace {

QByteArray procFile(pid_t pid, const char* name) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// The fields after the command name, which is in parentheses and may hold anything, ")" too.
QList<QByteArray> statFields(pid_t pid) {
    const QByteArray text = procFile(pid, "stat");
    // For "42 (a) b) S 7" the last parenthesis leaves "S" and "7"; the first one would have cut
    // inside the name.
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return {};
    return text.mid(close + 1).simplified().split(' ');
}

// A numeric field of /proc/<pid>/stat, counted from 1 as proc(5) does; the first after the name is 3.
std::optional<quint64> statField(pid_t pid, int number) {
    if (pid <= 0) return std::nullopt;
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    // Field 4 is index 1 and field 22 index 19. The number must be 3 or more, and a field that is
    // no number, such as the state letter, gives nothing.
    const quint64 value = fields.size() > number - 3 ? fields[number - 3].toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

} // namespace

std::optional<QString> executablePath(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    char buffer[4096];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink() adds no NUL and cuts silently, so a result that fills the buffer may be
    // incomplete and is refused.
    if (length < 1 || length >= ssize_t(sizeof buffer)) return std::nullopt;
    QString path = QFile::decodeName(QByteArray(buffer, length));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return QDir::cleanPath(path);
}

std::optional<pid_t> parentProcessID(pid_t pid) {
    const std::optional<quint64> parent = statField(pid, 4);
    // A parent id of 0, as process 1 has, is returned as a value and not as nothing.
    return parent ? std::optional<pid_t>(pid_t(*parent)) : std::nullopt;
}

std::optional<quint64> startTime(pid_t pid) {
    return statField(pid, 22);
}

std::optional<uid_t> owner(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    for (const QByteArray& line : procFile(pid, "status").split('\n')) {
        if (!line.startsWith("Uid:")) continue;
        // The line holds the real, effective, saved and file system ids in that order; the first
        // is taken.
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = ids.value(0).toUInt(&ok);
        return ok ? std::optional<uid_t>(uid_t(uid)) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<QByteArray> environmentVariable(pid_t pid, const QByteArray& name) {
    if (pid <= 0) return std::nullopt;
    // The "=" keeps a search for "PATH" from matching "PATHEXT=". A variable set to nothing gives
    // an empty value, which differs from no value.
    const QByteArray prefix = name + '=';
    for (const QByteArray& entry : procFile(pid, "environ").split('\0'))
        if (entry.startsWith(prefix)) return entry.mid(prefix.size());
    return std::nullopt;
}

QList<quint64> socketInodes(pid_t pid) {
    QList<quint64> inodes;
    if (pid <= 0) return inodes;
    const QString folder = QStringLiteral("/proc/%1/fd").arg(pid);
    // System is needed because descriptors of sockets lead to neither regular files nor folders.
    for (const QString& fd : QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // Enough for a socket's target, whose inode has at most 20 digits; a longer target belongs
        // to something else and is skipped.
        char buffer[64];
        const QByteArray link = (folder + QLatin1Char('/') + fd).toLocal8Bit();
        const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
        if (length < 1 || length >= ssize_t(sizeof buffer)) continue;
        const QByteArray target(buffer, length);
        // "socket:[<inode>]"
        if (!target.startsWith("socket:[") || !target.endsWith(']')) continue;
        bool ok = false;
        // "socket:[12345]" has 14 characters, so 5 are taken from position 8.
        const quint64 inode = target.mid(8, target.size() - 9).toULongLong(&ok);
        if (ok) inodes.append(inode);
    }
    return inodes;
}

QList<pid_t> all() {
    QList<pid_t> pids;
    for (const QString& name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        // /proc also holds folders such as "sys", which fail the conversion.
        const int pid = name.toInt(&ok);
        if (ok && pid > 0) pids.append(pid_t(pid));
    }
    return pids;
}

} // namespace sorvel::platform::ProcessInfo
