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
    const qsizetype close = text.lastIndexOf(')');
    if (close < 0) return {};
    return text.mid(close + 1).simplified().split(' ');
}

} // namespace

std::optional<QString> executablePath(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    char buffer[4096];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length < 1 || length >= ssize_t(sizeof buffer)) return std::nullopt;
    QString path = QFile::decodeName(QByteArray(buffer, length));
    static const QString deleted = QStringLiteral(" (deleted)");
    if (path.endsWith(deleted)) path.chop(deleted.size());
    return QDir::cleanPath(path);
}

std::optional<pid_t> parentProcessID(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const int parent = fields.size() > 1 ? fields[1].toInt(&ok) : 0;
    return ok ? std::optional<pid_t>(parent) : std::nullopt;
}

std::optional<quint64> startTime(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    // Field 22 of the whole line; the first after the name is field 3.
    const QList<QByteArray> fields = statFields(pid);
    bool ok = false;
    const quint64 ticks = fields.size() > 19 ? fields[19].toULongLong(&ok) : 0;
    return ok ? std::optional<quint64>(ticks) : std::nullopt;
}

std::optional<uid_t> owner(pid_t pid) {
    if (pid <= 0) return std::nullopt;
    for (const QByteArray& line : procFile(pid, "status").split('\n')) {
        if (!line.startsWith("Uid:")) continue;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        bool ok = false;
        const uint uid = ids.value(0).toUInt(&ok);
        return ok ? std::optional<uid_t>(uid_t(uid)) : std::nullopt;
    }
    return std::nullopt;
}

} // namespace sorvel::platform::ProcessInfo
