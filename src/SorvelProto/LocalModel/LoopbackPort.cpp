#include "SorvelProto/LocalModel/LoopbackPort.h"

#include "Platform/Process/ProcessInfo.h"

#include <QByteArray>
#include <QFile>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sorvel::proto::LoopbackPort {
namespace {

constexpr const char* listenState = "0A";

// /proc/net/tcp writes an IPv4 address as the hexadecimal of the 32-bit word in memory order.
QByteArray ipv4Hex(quint32 hostOrder) {
    return QByteArray::number(quint32(htonl(hostOrder)), 16).rightJustified(8, '0').toUpper();
}

// Addresses of tcp6 through which 127.0.0.1 is reached: any, and the mapped form of 127.0.0.1.
bool reachesLoopback6(const QByteArray& address) {
    static const QByteArray any(32, '0');
    static const QByteArray mapped = "0000000000000000" + ipv4Hex(0xFFFF) + ipv4Hex(INADDR_LOOPBACK);
    return address == any || address == mapped;
}

void collect(const char* table, quint16 port, bool six, QList<quint64>& inodes) {
    QFile file{QString::fromLatin1(table)};
    // Read whole: /proc files report no size, so a line reader would see their end at once.
    if (!file.open(QIODevice::ReadOnly)) return;
    const QList<QByteArray> lines = file.readAll().split('\n');
    const QByteArray portHex = QByteArray::number(port, 16).rightJustified(4, '0').toUpper();
    const QByteArray loopback = ipv4Hex(INADDR_LOOPBACK);
    const QByteArray any = ipv4Hex(INADDR_ANY);
    // After the column titles: sl local_address rem_address st tx_queue:rx_queue tr:tm->when
    // retrnsmt uid timeout inode.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines[i].simplified().split(' ');
        if (fields.size() < 10 || fields[3] != listenState) continue;
        const QList<QByteArray> local = fields[1].split(':');
        if (local.size() != 2 || local[1] != portHex) continue;
        const bool reaches = six ? reachesLoopback6(local[0]) : (local[0] == loopback || local[0] == any);
        bool ok = false;
        const quint64 inode = fields[9].toULongLong(&ok);
        if (reaches && ok) inodes.append(inode);
    }
}

} // namespace

bool isFree(quint16 port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // As the server binds: connections of an earlier server that linger closing do not hold the
    // port, a listener does.
    const int reuse = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && listeners(port).isEmpty();
}

QList<quint64> listeners(quint16 port) {
    QList<quint64> inodes;
    collect("/proc/net/tcp", port, false, inodes);
    collect("/proc/net/tcp6", port, true, inodes);
    return inodes;
}

bool isServedBy(pid_t pid, quint16 port) {
    const QList<quint64> listening = listeners(port);
    if (listening.isEmpty()) return false;
    const QList<quint64> held = platform::ProcessInfo::socketInodes(pid);
    for (quint64 inode : listening)
        if (!held.contains(inode)) return false;
    return true;
}

} // namespace sorvel::proto::LoopbackPort
