#include "NetworkNamespaces.h"

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <fcntl.h>
#include <sched.h>
#include <stdexcept>
#include <unistd.h>

namespace sorvel::test {

namespace {

void joinNamespace(const QString& name) {
    const int fd =
        ::open(QFile::encodeName(QStringLiteral("/run/netns/") + name).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("no network namespace " + name.toStdString());
    const int joined = ::setns(fd, CLONE_NEWNET);
    ::close(fd);
    if (joined != 0) throw std::runtime_error("cannot enter the network namespace " + name.toStdString());
}

} // namespace

NetworkNamespaces::NetworkNamespaces()
    : m_prefix(QStringLiteral("sv%1").arg(QCoreApplication::applicationPid() % 1000000)) {
    if (::geteuid() != 0) {
        m_why = QStringLiteral("making network namespaces needs root");
        return;
    }
    try {
        ChildProcess::locate(QStringLiteral("ip"));
    } catch (const std::exception&) {
        m_why = QStringLiteral("iproute2's ip is not installed (Debian package iproute2)");
        return;
    }
    try {
        // A namespace left by a crashed test of the same process id goes first.
        for (const Side side : {Side::computer, Side::peer})
            if (QFile::exists(QStringLiteral("/run/netns/") + name(side)))
                ChildProcess::run(QStringLiteral("ip"),
                                  {QStringLiteral("netns"), QStringLiteral("del"), name(side)});
        for (const Side side : {Side::computer, Side::peer}) {
            ChildProcess::run(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("add"), name(side)});
            m_made = true;
            ip(side,
               {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        }
        ChildProcess::run(QStringLiteral("ip"),
                          {QStringLiteral("link"), QStringLiteral("add"), device(Side::computer),
                           QStringLiteral("netns"), name(Side::computer), QStringLiteral("type"),
                           QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"),
                           device(Side::peer), QStringLiteral("netns"), name(Side::peer)});
        for (const Side side : {Side::computer, Side::peer})
            ip(side, {QStringLiteral("link"), QStringLiteral("set"), device(side), QStringLiteral("up")});
        m_ready = true;
    } catch (const std::exception& error) {
        m_why = QStringLiteral("network namespaces cannot be made here: ") + QString::fromUtf8(error.what());
    }
}

NetworkNamespaces::~NetworkNamespaces() {
    if (!m_made) return;
    for (const Side side : {Side::computer, Side::peer}) {
        try {
            ChildProcess::run(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("del"), name(side)});
        } catch (const std::exception&) {
        }
    }
}

QString NetworkNamespaces::name(Side side) const {
    return QStringLiteral("sorvel-link-") + m_prefix + (side == Side::computer ? u'c' : u'p');
}

QString NetworkNamespaces::device(Side side) const {
    return m_prefix + (side == Side::computer ? u'c' : u'p');
}

void NetworkNamespaces::ip(Side side, const QStringList& arguments) const {
    ChildProcess::run(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), name(side)} + arguments);
}

NetworkNamespaces::Inside::Inside(int original)
    : m_original(original) {}

NetworkNamespaces::Inside::Inside(Inside&& other) noexcept
    : m_original(std::exchange(other.m_original, -1)) {}

NetworkNamespaces::Inside::~Inside() {
    if (m_original < 0) return;
    ::setns(m_original, CLONE_NEWNET);
    ::close(m_original);
}

NetworkNamespaces::Inside NetworkNamespaces::enter(Side side) const {
    const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original < 0) throw std::runtime_error("cannot keep this thread's network namespace");
    Inside inside(original);
    joinNamespace(name(side));
    return inside;
}

std::function<void()> NetworkNamespaces::joiner(Side side) const {
    return [name = name(side)] { joinNamespace(name); };
}

} // namespace sorvel::test
