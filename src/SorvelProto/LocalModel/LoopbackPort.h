#pragma once

#include <QList>
#include <QtGlobal>
#include <sys/types.h>

namespace sorvel::proto {

// What the kernel says of a TCP port on 127.0.0.1, so that a server we start is never confused
// with another program that already listens there.
namespace LoopbackPort {

// Nothing listens on or holds the port at 127.0.0.1 now: a socket of ours could bind it.
bool isFree(quint16 port);
// The inodes of every listening socket that a connection to 127.0.0.1 at the port can reach
// (bound to 127.0.0.1 or to any address, over IPv4 or IPv6).
QList<quint64> listeners(quint16 port);
// Every such listener belongs to the process, and there is at least one.
bool isServedBy(pid_t pid, quint16 port);

} // namespace LoopbackPort
} // namespace sorvel::proto
