#include "SorvelProto/Link/HandshakeGuard.h"

#include "Platform/Link/LocalNetwork.h"

namespace sorvel::proto {

namespace {

// Sources remembered at most: past it the quiet ones go, then any that is not blocked.
constexpr qsizetype remembered = 4096;

void dropBefore(QList<QDateTime>& times, const QDateTime& now, int seconds) {
    while (!times.isEmpty() && times.front().secsTo(now) >= seconds)
        times.removeFirst();
}

} // namespace

bool HandshakeGuard::blocked(const Source& source, const QDateTime& now) {
    return source.blockedUntil.isValid() && now < source.blockedUntil;
}

bool HandshakeGuard::forgettable(const Source& source, const QDateTime& now) {
    if (blocked(source, now)) return false;
    if (source.lastFailure.isValid() && source.lastFailure.secsTo(now) < 600) return false;
    return source.starts.isEmpty() || source.starts.back().secsTo(now) >= startsWindow;
}

QString HandshakeGuard::source(const QHostAddress& address, const platform::OwnNetworks& own) {
    const QHostAddress plain = platform::plainAddress(address);
    if (plain.protocol() != QAbstractSocket::IPv6Protocol) return plain.toString();
    Q_IPV6ADDR bytes = plain.toIPv6Address();
    const bool linkLocal = bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
    if (linkLocal || own.covers(plain)) return plain.toString();
    std::fill(std::begin(bytes.c) + 8, std::end(bytes.c), quint8(0));
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool HandshakeGuard::admits(const QString& source, const QDateTime& now, bool paired) const {
    if (!paired && blocked(m_total, now)) return false;
    const auto it = m_sources.constFind(source);
    return it == m_sources.cend() || !blocked(*it, now);
}

bool HandshakeGuard::tooFrequent(const QString& source, const QDateTime& now) const {
    const auto it = m_sources.constFind(source);
    if (it == m_sources.cend()) return false;
    return std::count_if(it->starts.cbegin(), it->starts.cend(), [&](const QDateTime& start) {
               return start.secsTo(now) < startsWindow;
           }) >= startsPerSource;
}

void HandshakeGuard::began(const QString& source, const QDateTime& now) {
    prune(now);
    QList<QDateTime>& starts = m_sources[source].starts;
    dropBefore(starts, now, startsWindow);
    starts.append(now);
    while (starts.size() > startsPerSource)
        starts.removeFirst();
}

void HandshakeGuard::prune(const QDateTime& now) {
    if (m_sources.size() < remembered) return;
    m_sources.removeIf([&](const auto& it) { return forgettable(it.value(), now); });
    // A crowd of fresh addresses: what it began is forgotten before any block is.
    if (m_sources.size() >= remembered)
        m_sources.removeIf([&](const auto& it) { return !blocked(it.value(), now); });
}

int HandshakeGuard::record(Source& source, int limit, const QDateTime& now) {
    if (source.lastFailure.isValid() && source.lastFailure.secsTo(now) >= 600) source.penalty = 0;
    source.lastFailure = now;
    source.failures.append(now);
    dropBefore(source.failures, now, 60);
    if (source.failures.size() < limit || blocked(source, now)) return 0;
    source.penalty = source.penalty == 0 ? 60 : source.penalty * 2;
    source.blockedUntil = now.addSecs(source.penalty);
    source.failures.clear();
    return source.penalty;
}

int HandshakeGuard::failed(const QString& source, const QDateTime& now, Failure failure) {
    prune(now);
    const int own = record(m_sources[source], perSource, now);
    const int total = failure == Failure::wrongKey ? record(m_total, inTotal, now) : 0;
    return std::max(own, total);
}

} // namespace sorvel::proto
