/*
 * Builds two named network namespaces, one per side, joined either by a veth pair or, when a delay
 * is asked for, by two taps with a delaying switch and filter between them. The constructor does
 * all the building and turns failures into a reason text, setting the ready flag only after the
 * last step. Threads then move in through a guard that puts them back, or through a callable that
 * leaves them there. The destructor stops the daemons before it deletes the namespaces. Both ends
 * find each other by names derived from the process id.
 */
#include "NetworkNamespaces.h"

#include "support/ChildProcess.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>
#include <csignal>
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
    // setns moves only the calling thread. The result is kept so the descriptor is closed on
    // failure too.
    const int joined = ::setns(fd, CLONE_NEWNET);
    ::close(fd);
    if (joined != 0) throw std::runtime_error("cannot enter the network namespace " + name.toStdString());
}

} // namespace

// A process id of 1234567 gives the prefix sv234567; the modulo caps it at eight characters.
NetworkNamespaces::NetworkNamespaces(std::chrono::milliseconds delay)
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
    if (delay.count() > 0) {
        try {
            ChildProcess::locate(QStringLiteral("vde_switch"));
            ChildProcess::locate(QStringLiteral("wirefilter"));
        } catch (const std::exception&) {
            m_why =
                QStringLiteral("a delayed link needs vde_switch and wirefilter (Debian packages vde-switch, "
                               "vde-wirefilter)");
            return;
        }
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
            // Set after the first add, so the destructor also cleans up when a later step throws.
            m_made = true;
            ip(side,
               {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        }
        // Either branch leaves one device per side, already inside its namespace, for the loop
        // below to bring up.
        if (delay.count() > 0)
            wire(delay);
        else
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

// Daemons go first, because a running process keeps its namespace alive even after the name is
// deleted.
NetworkNamespaces::~NetworkNamespaces() {
    unwire();
    if (!m_made) return;
    for (const Side side : {Side::computer, Side::peer}) {
        // Each side has its own try: a side that was never added must not stop the other's
        // removal, and nothing may escape a destructor.
        try {
            ChildProcess::run(QStringLiteral("ip"),
                              {QStringLiteral("netns"), QStringLiteral("del"), name(side)});
        } catch (const std::exception&) {
        }
    }
}

// The computer's tap belongs to the switch, the peer's to the wirefilter plugged into it; both
// run as daemons in their side's namespace and are ended by their process ids.
void NetworkNamespaces::wire(std::chrono::milliseconds delay) {
    // Stored in the member before any daemon starts, so unwire can find the pid files if a later
    // step throws.
    m_wire = std::make_unique<QTemporaryDir>();
    if (!m_wire->isValid()) throw std::runtime_error("no folder for the switch");
    const QString folder = m_wire->path();
    const auto daemon = [&](Side side, const QString& command) {
        ChildProcess::run(QStringLiteral("ip"),
                          {QStringLiteral("netns"), QStringLiteral("exec"), name(side), QStringLiteral("sh"),
                           QStringLiteral("-c"), command + QStringLiteral(" </dev/null >/dev/null 2>&1")});
    };
    daemon(Side::computer,
           QStringLiteral("vde_switch --daemon --hub --pidfile %1/switch.pid --tap %2 --sock %1/switch")
               .arg(folder, device(Side::computer)));
    // Started second because it connects to the switch's socket. That socket is a path in the file
    // system, so it can be reached from the other network namespace.
    daemon(Side::peer,
           QStringLiteral("wirefilter --daemon --pidfile %1/filter.pid -v %1/switch:tap://%2 -d %3")
               .arg(folder, device(Side::peer))
               .arg(delay.count()));
    // The daemons make their taps once they run.
    for (const Side side : {Side::computer, Side::peer}) {
        bool there = false;
        // A failing ip means the tap is not there yet. The pauses add up to at most 5 seconds per
        // side (100 times 50 ms).
        for (int attempt = 0; attempt < 100 && !there; ++attempt) {
            try {
                ip(side, {QStringLiteral("link"), QStringLiteral("show"), device(side)});
                there = true;
            } catch (const std::exception&) {
                QThread::msleep(50);
            }
        }
        if (!there) throw std::runtime_error("the tap " + device(side).toStdString() + " did not come");
    }
}

void NetworkNamespaces::unwire() {
    if (!m_wire) return;
    // Gone, or ended and waiting for its reaper.
    const auto ended = [](int pid) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) return true;
        const QByteArray line = stat.readAll();
        // The state letter follows the last bracket, since the command name may itself contain
        // brackets. In "412 (wirefilter) Z 1" the bracket is at index 15 and the Z at 17.
        return line.mid(line.lastIndexOf(')') + 2, 1) == "Z";
    };
    // The reverse of the starting order: the filter goes before the switch it is plugged into.
    for (const char* file : {"/filter.pid", "/switch.pid"}) {
        QFile pidFile(m_wire->path() + QLatin1String(file));
        if (!pidFile.open(QIODevice::ReadOnly)) continue;
        const int pid = pidFile.readAll().trimmed().toInt();
        // Unreadable text parses as 0, and kill would then signal this process's own group; 1 is
        // init. The wait below pauses for at most 2 seconds per daemon.
        if (pid <= 1 || ::kill(pid, SIGTERM) != 0) continue;
        // The switch removes its socket as it goes; the folder goes after it.
        for (int waited = 0; waited < 100 && !ended(pid); ++waited)
            QThread::msleep(20);
    }
    m_wire.reset();
}

QString NetworkNamespaces::name(Side side) const {
    return QStringLiteral("sorvel-link-") + m_prefix + (side == Side::computer ? u'c' : u'p');
}

// Linux allows 15 characters for an interface name, so this leaves out the longer text used for
// namespaces: sv234567c against sorvel-link-sv234567c.
QString NetworkNamespaces::device(Side side) const {
    return m_prefix + (side == Side::computer ? u'c' : u'p');
}

void NetworkNamespaces::ip(Side side, const QStringList& arguments) const {
    ChildProcess::run(QStringLiteral("ip"), QStringList{QStringLiteral("-n"), name(side)} + arguments);
}

NetworkNamespaces::Inside::Inside(int original)
    : m_original(original) {}

// The -1 disarms the source, so only one guard restores the namespace and closes the descriptor.
NetworkNamespaces::Inside::Inside(Inside&& other) noexcept
    : m_original(std::exchange(other.m_original, -1)) {}

// Must run on the thread that entered, as setns acts on whichever thread calls it.
NetworkNamespaces::Inside::~Inside() {
    if (m_original < 0) return;
    ::setns(m_original, CLONE_NEWNET);
    ::close(m_original);
}

NetworkNamespaces::Inside NetworkNamespaces::enter(Side side) const {
    // thread-self, not self: threads of one process can be in different namespaces, and self would
    // give the main thread's.
    const int original = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (original < 0) throw std::runtime_error("cannot keep this thread's network namespace");
    // Takes the descriptor before joining, so it is closed if joinNamespace throws.
    Inside inside(original);
    joinNamespace(name(side));
    return inside;
}

std::function<void()> NetworkNamespaces::joiner(Side side) const {
    // Captures the name by value, so the callable may outlive this object, but it throws if the
    // namespace is gone by the time it runs.
    return [name = name(side)] { joinNamespace(name); };
}

} // namespace sorvel::test
