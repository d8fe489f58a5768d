#include "KilledWriter.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <stdexcept>

namespace sorvel::test {
namespace {

bool holdsOneOf(const QString& folder, const QString& mark) {
    for (const QString& name : temporariesIn(folder))
        if (name.contains(mark)) return true;
    return false;
}

} // namespace

char stateOf(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && close + 2 < line.size() ? line[close + 2] : 0;
}

QStringList temporariesIn(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("*.tmp-*")}, QDir::Files | QDir::Hidden | QDir::System);
}

QStringList killMidWrite(ChildProcess& child, const QString& folder, std::chrono::milliseconds timeout) {
    child.start();
    const qint64 pid = child.pid();
    const QString mark = QStringLiteral(".tmp-") + QString::number(pid);
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (!child.isRunning() || child.process().waitForFinished(0))
            throw std::runtime_error(child.describe().toStdString() + " ended before it was killed: " +
                                     child.process().readAllStandardError().toStdString());
        if (!holdsOneOf(folder, mark)) {
            QThread::usleep(200);
            continue;
        }
        ::kill(pid_t(pid), SIGSTOP);
        while (stateOf(pid) != 'T' && std::chrono::steady_clock::now() < deadline)
            QThread::usleep(100);
        if (holdsOneOf(folder, mark)) {
            ::kill(pid_t(pid), SIGKILL);
            child.process().waitForFinished(10000);
            return temporariesIn(folder);
        }
        ::kill(pid_t(pid), SIGCONT);
    }
    child.stop();
    throw std::runtime_error("no temporary of " + child.describe().toStdString() + " seen in " +
                             folder.toStdString());
}

} // namespace sorvel::test
