#include "XvfbDisplay.h"

#include "EventLoop.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>
#include <unistd.h>

namespace sorvel::test {

namespace {

bool displayTaken(int number) {
    return QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)) ||
           QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(number));
}

// The lock file holds the pid of the server that won the number.
bool lockHeldBy(int number, qint64 pid) {
    QFile lock(QStringLiteral("/tmp/.X%1-lock").arg(number));
    return lock.open(QIODevice::ReadOnly) && lock.readAll().trimmed().toLongLong() == pid;
}

} // namespace

// Tries free display numbers in turn: another test may take one between the look and the start,
// and that server then refuses its lock and ends, so the next number is tried. The socket alone
// proves nothing then (it is the winner's), so the number counts as ours only by its lock.
XvfbDisplay::XvfbDisplay(int width, int height)
    : m_width(width)
    , m_height(height) {
    const QString screen = QStringLiteral("%1x%2x24").arg(width).arg(height);
    for (int number = 90 + int(::getpid() % 50); number < 400; ++number) {
        if (displayTaken(number)) continue;
        const QString display = QStringLiteral(":%1").arg(number);
        auto server = std::make_unique<ChildProcess>(
            QStringLiteral("Xvfb"),
            QStringList{display, QStringLiteral("-screen"), QStringLiteral("0"), screen,
                        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-noreset")});
        server->start();
        const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
        const qint64 pid = server->pid();
        waitUntil([&] { return (QFileInfo::exists(socket) && lockHeldBy(number, pid)) || !server->isRunning(); },
                  std::chrono::seconds(10));
        if (server->isRunning() && QFileInfo::exists(socket) && lockHeldBy(number, pid)) {
            m_display = display;
            m_server = std::move(server);
            return;
        }
    }
    throw std::runtime_error("no free X display for Xvfb");
}

XvfbDisplay::~XvfbDisplay() = default;

} // namespace sorvel::test
