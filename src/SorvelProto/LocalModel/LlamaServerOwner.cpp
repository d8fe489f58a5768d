#include "SorvelProto/LocalModel/LlamaServerOwner.h"

#include "Platform/Process/ProcessInfo.h"
#include "Platform/Process/ProcessSignal.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QFileInfo>
#include <algorithm>
#include <csignal>
#include <unistd.h>

namespace sorvel::proto::LlamaServerOwner {

namespace ProcessInfo = platform::ProcessInfo;

QByteArray Mark::encoded() const {
    return QByteArray::number(pid) + ':' + QByteArray::number(startTime) + ':' + executable.toUtf8();
}

std::optional<Mark> Mark::decode(const QByteArray& value) {
    const qsizetype first = value.indexOf(':');
    const qsizetype second = first < 0 ? -1 : value.indexOf(':', first + 1);
    if (second < 0) return std::nullopt;
    bool pidOk = false;
    bool startOk = false;
    const QByteArray pidText = value.left(first);
    const QByteArray startText = value.mid(first + 1, second - first - 1);
    Mark mark{pidText.toInt(&pidOk), startText.toULongLong(&startOk),
              QString::fromUtf8(value.mid(second + 1))};
    // Plain decimal only: no sign, blank or leading zero that toInt would let through.
    const auto plain = [](const QByteArray& digits) {
        return !digits.isEmpty() && (digits == "0" || digits.front() != '0') &&
               std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!pidOk || !startOk || !plain(pidText) || !plain(startText) || mark.pid <= 0 ||
        mark.executable.isEmpty())
        return std::nullopt;
    return mark;
}

Mark Mark::ofThisProcess() {
    const pid_t self = ::getpid();
    const std::optional<QString> executable = ProcessInfo::executablePath(self);
    return {qint32(self), ProcessInfo::startTime(self).value_or(0),
            executable ? QFileInfo(*executable).fileName() : QString()};
}

namespace {

QString ownFolder() {
    return storage::SorvelStorage::current().dataDirectory();
}

// Started by an application of another data folder: not ours to judge.
bool othersFolder(pid_t pid, const QString& own) {
    const std::optional<QByteArray> folder = ProcessInfo::environmentVariable(pid, folderVariable);
    return folder && QString::fromUtf8(*folder) != own;
}

} // namespace

void markInto(QProcessEnvironment& environment, const char* name) {
    static const QString mark = QString::fromUtf8(Mark::ofThisProcess().encoded());
    environment.insert(QLatin1String(name), mark);
    environment.insert(QLatin1String(folderVariable), ownFolder());
}

std::optional<Mark> markOf(pid_t pid, const char* name) {
    const std::optional<QByteArray> value = ProcessInfo::environmentVariable(pid, name);
    return value ? Mark::decode(*value) : std::nullopt;
}

bool isRunning(const Mark& owner) {
    const std::optional<quint64> started = ProcessInfo::startTime(owner.pid);
    if (!started || *started != owner.startTime) return false;
    const std::optional<QString> executable = ProcessInfo::executablePath(owner.pid);
    return executable && QFileInfo(*executable).fileName() == owner.executable;
}

int sweep(const char* name) {
    const pid_t self = ::getpid();
    const uid_t user = ::getuid();
    const QString own = ownFolder();
    int ended = 0;
    for (const pid_t pid : ProcessInfo::all()) {
        if (pid == self || ProcessInfo::owner(pid) != user) continue;
        const std::optional<Mark> mark = markOf(pid, name);
        if (!mark || isRunning(*mark) || othersFolder(pid, own)) continue;
        // Held by its pidfd and looked at again, so a process that took the id over is spared.
        if (platform::ProcessSignal::send(pid, SIGTERM, [&] { return markOf(pid, name) == mark; })) ++ended;
    }
    return ended;
}

} // namespace sorvel::proto::LlamaServerOwner
