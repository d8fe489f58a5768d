#pragma once

#include <QDateTime>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace sorvel::platform {
struct OwnNetworks;
}

namespace sorvel::proto {

// Rations handshakes, since the six-digit code is the whole secret: after 5 failures within a
// minute from one source, that source is refused for 60 s; after 20 wrong keys within a minute
// from anywhere, every source that never paired is. Only a wrong key (the link's identity with a
// binder that does not verify) counts towards everyone: junk and stalls close the door to their
// own source alone, and a phone that paired before keeps its way in whatever strangers do. Each
// further block of the same source doubles the time. A source quiet for ten minutes starts again
// at 60 s. A source that never paired also begins at most 10 handshakes in 10 s.
class HandshakeGuard {
public:
    static constexpr int perSource = 5;
    static constexpr int inTotal = 20;
    static constexpr int startsPerSource = 10;
    static constexpr int startsWindow = 10;

    enum class Failure { wrongKey, other };

    // Whom an address counts as: an IPv4 address itself; an IPv6 one by its /64, which one party
    // beyond a router holds whole, but itself when it is link-local or on one of this computer's
    // links, where every machine of the network shares the /64.
    [[nodiscard]] static QString source(const QHostAddress& address, const platform::OwnNetworks& own);

    // Whether a connection from the source may try a handshake now; a source that paired before
    // is held back only by its own failures.
    [[nodiscard]] bool admits(const QString& source, const QDateTime& now, bool paired) const;
    // Whether the source has begun as many handshakes as it may within the window.
    [[nodiscard]] bool tooFrequent(const QString& source, const QDateTime& now) const;
    // A handshake the source begins now.
    void began(const QString& source, const QDateTime& now);
    // A failed handshake; the length of a block that starts with it, in seconds, or 0.
    int failed(const QString& source, const QDateTime& now, Failure failure);

private:
    struct Source {
        QList<QDateTime> failures;
        QList<QDateTime> starts;
        QDateTime blockedUntil;
        QDateTime lastFailure;
        int penalty = 0;
    };
    static int record(Source& source, int limit, const QDateTime& now);
    static bool blocked(const Source& source, const QDateTime& now);
    static bool forgettable(const Source& source, const QDateTime& now);
    void prune(const QDateTime& now);

    QHash<QString, Source> m_sources;
    Source m_total;
};

} // namespace sorvel::proto
