#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

namespace sorvel::proto {

// Rations failed handshakes, since the six-digit code is the whole secret: after 5 failures
// within a minute from one address, that address is refused for 60 s; after 20 wrong keys within
// a minute from anywhere, everyone is. Only a wrong key (the link's identity with a binder that
// does not verify) counts towards everyone: junk and stalls close the door to their own address
// alone, so nobody can shut the phone out without guessing codes. Each further block of the same
// source doubles the time. A source quiet for ten minutes starts again at 60 s.
class HandshakeGuard {
public:
    static constexpr int perSource = 5;
    static constexpr int inTotal = 20;

    enum class Failure { wrongKey, other };

    // Whether a connection from the address may try a handshake now.
    [[nodiscard]] bool admits(const QString& address, const QDateTime& now) const;
    // A failed handshake; the length of a block that starts with it, in seconds, or 0.
    int failed(const QString& address, const QDateTime& now, Failure failure);

private:
    struct Source {
        QList<QDateTime> failures;
        QDateTime blockedUntil;
        QDateTime lastFailure;
        int penalty = 0;
    };
    static int record(Source& source, int limit, const QDateTime& now);
    static bool blocked(const Source& source, const QDateTime& now);

    QHash<QString, Source> m_sources;
    Source m_total;
};

} // namespace sorvel::proto
