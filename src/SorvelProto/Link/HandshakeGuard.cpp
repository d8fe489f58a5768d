#include "SorvelProto/Link/HandshakeGuard.h"

#include "Platform/Link/LocalNetwork.h"

namespace sorvel::proto {

bool HandshakeGuard::blocked(const Source& source, const QDateTime& now) {
    return source.blockedUntil.isValid() && now < source.blockedUntil;
}

QString HandshakeGuard::source(const QHostAddress& address) {
    const QHostAddress plain = platform::plainAddress(address);
    if (plain.protocol() != QAbstractSocket::IPv6Protocol) return plain.toString();
    Q_IPV6ADDR bytes = plain.toIPv6Address();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    QHostAddress network(bytes);
    // Link-local networks of two interfaces are two networks.
    network.setScopeId(plain.scopeId());
    return network.toString() + QStringLiteral("/64");
}

bool HandshakeGuard::admits(const QString& source, const QDateTime& now, bool paired) const {
    if (!paired && blocked(m_total, now)) return false;
    const auto it = m_sources.constFind(source);
    return it == m_sources.cend() || !blocked(*it, now);
}

int HandshakeGuard::record(Source& source, int limit, const QDateTime& now) {
    if (source.lastFailure.isValid() && source.lastFailure.secsTo(now) >= 600) source.penalty = 0;
    source.lastFailure = now;
    source.failures.append(now);
    while (!source.failures.isEmpty() && source.failures.front().secsTo(now) >= 60)
        source.failures.removeFirst();
    if (source.failures.size() < limit || blocked(source, now)) return 0;
    source.penalty = source.penalty == 0 ? 60 : source.penalty * 2;
    source.blockedUntil = now.addSecs(source.penalty);
    source.failures.clear();
    return source.penalty;
}

int HandshakeGuard::failed(const QString& source, const QDateTime& now, Failure failure) {
    // Sources quiet for ten minutes are forgotten once there are many of them.
    if (m_sources.size() >= 1024)
        m_sources.removeIf([&](const auto& it) {
            return !blocked(it.value(), now) && it.value().lastFailure.secsTo(now) >= 600;
        });
    const int own = record(m_sources[source], perSource, now);
    const int total = failure == Failure::wrongKey ? record(m_total, inTotal, now) : 0;
    return std::max(own, total);
}

} // namespace sorvel::proto
