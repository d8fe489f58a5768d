#pragma once

#include "SorvelProto/Link/Envelope.h"
#include "SorvelProto/Link/HandshakeGuard.h"
#include "SorvelProto/Link/PairedPhones.h"
#include "SorvelProto/Link/RefusalJournal.h"
#include "SorvelProto/Library/Snapshot.h"
#include "SorvelStorage/Clock.h"

#include <QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QTcpSocket;

namespace sorvel::platform {
class LocalListener;
struct OwnNetworks;
class PskServerContext;
class ServicePublisher;
class TlsStream;
} // namespace sorvel::platform

namespace sorvel::proto {

struct Item;
class ImportQueue;
class Library;

// The computer's side of the phone link: a TLS listener published on the local network that
// serves one request per connection (an upload, a link, a pull, a sync). It listens only while
// the publication stands, and only on local-network addresses to peers from local networks.
class Link : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(State state READ state NOTIFY stateChanged)
    // The reason of the failed state: Avahi's or the system's own text.
    Q_PROPERTY(QString failure READ failure NOTIFY stateChanged)
    // The name the computer is visible under while listening.
    Q_PROPERTY(QString publishedName READ publishedName NOTIFY stateChanged)
    // One line about the last audio or link received since launch; empty when none.
    Q_PROPERTY(QString last READ last NOTIFY lastChanged)
    Q_PROPERTY(int received READ received NOTIFY receivedChanged)
    // Connections past their handshake and being served now.
    Q_PROPERTY(int receiving READ receiving NOTIFY receivingChanged)
    Q_PROPERTY(QString code READ code NOTIFY codeChanged)
    Q_PROPERTY(bool isOn READ isOn WRITE setIsOn NOTIFY isOnChanged)
public:
    enum class State { off, listening, failed };
    Q_ENUM(State)

    // What the service reaches beyond itself.
    struct Seams {
        Clock clock;
        // Publishes the listener; made anew by every start.
        std::function<std::unique_ptr<platform::ServicePublisher>()> publisher;
        // The computer's own name; empty when the system gives none.
        std::function<QString()> computerName;
        // Where uploads land.
        std::function<QString()> importedFolder;
        // The queue uploads and links go to.
        std::function<ImportQueue&()> queue;
        // The library pulls and syncs read and merge into, and the notes sent with its records.
        std::function<Library&()> library;
        std::function<std::optional<QString>(int)> note;
        // The local-network addresses to listen on, asked again as the network changes.
        std::function<QList<QHostAddress>()> addresses;
        // The addresses a host of a link from the phone stands for; none when it does not resolve.
        std::function<QCoro::Task<QList<QHostAddress>>(QString host)> resolve;
        // Whether a link's answers, its redirects followed, stay outside this computer and its
        // networks (LinkTrail::staysOutside).
        std::function<QCoro::Task<bool>(QUrl link)> follow;
        static Seams live();
    };

    // Connections served at once, past their handshake.
    static constexpr int maxConnections = 8;
    // Handshakes under way at once: past them, a new connection pushes out a stall, or a hello
    // under way when the newcomer showed the key; never a paired phone or one that showed the key.
    // Of those, the source holding the most of them and the one silent longest give way first,
    // so stalled handshakes cannot keep a phone out, a phone's hello that comes in two pieces is
    // kept until the handshake's own time limit, and no source takes another's only place.
    static constexpr int maxHandshakes = 8;
    // Connections one source may hold at once, so a stranger cannot fill every place.
    static constexpr int maxPerSource = 4;
    // The phone addresses remembered as paired with the current code, kept on disk across starts.
    static constexpr int maxPaired = PairedPhones::most;
    static constexpr std::chrono::seconds handshakeTime{5};
    static constexpr std::chrono::seconds idleTime{60};

    static Link& shared();
    static Link* create(QQmlEngine*, QJSEngine*);
    explicit Link(Seams seams, QObject* parent = nullptr);
    ~Link() override;

    [[nodiscard]] State state() const { return m_state; }
    [[nodiscard]] const QString& failure() const { return m_failure; }
    [[nodiscard]] const QString& publishedName() const { return m_publishedName; }
    [[nodiscard]] const QString& last() const { return m_last; }
    [[nodiscard]] int received() const { return m_received; }
    [[nodiscard]] int receiving() const { return m_receiving; }
    // The stored code when it is six digits from 2 to 9; otherwise a new one, stored first.
    [[nodiscard]] QString code();
    [[nodiscard]] bool isOn() const;
    void setIsOn(bool on);

    // (Re)starts the listener with the current code.
    Q_INVOKABLE void start();
    Q_INVOKABLE void newCode();
    // The computer's sync state: its records, graves and theme.
    [[nodiscard]] SorvelLink::Snapshot snapshot() const;
    [[nodiscard]] SorvelLink::Record record(const Item& item) const;

    // The port published by the latest start, listened on only while listening; 0 when none.
    [[nodiscard]] quint16 port() const;
    // The text for the settings' state line.
    [[nodiscard]] static QString stateLine(State state, const QString& failure, const QString& name);

Q_SIGNALS:
    void stateChanged();
    void lastChanged();
    void receivedChanged();
    void receivingChanged();
    void codeChanged();
    void isOnChanged();

private:
    struct Connection;
    void stop();
    void setState(State state, const QString& failure = {});
    void portTaken(const QList<QHostAddress>& addresses, quint16 from, const QString& failure);
    void accept(QTcpSocket* socket);
    // Whether every place for a served connection is taken; said once a burst.
    bool full();
    // What a handshake under way has shown: nothing but a stall, a hello it has begun, or the key
    // (or it comes from a paired phone).
    enum class Worth { stall, hello, key };
    static Worth worth(const Connection& connection);
    // Past the places for handshakes: whether one of less worth than the newcomer gave way to it.
    bool makeRoom(const Connection& newcomer);
    const platform::OwnNetworks& ownNetworks();
    void refuse(const QHostAddress& peer);
    void remember(const QHostAddress& peer);
    void ended(Connection& connection);
    QCoro::Task<> serve(std::shared_ptr<Connection> connection);
    QCoro::Task<> watch(std::shared_ptr<Connection> connection);
    QCoro::Task<> receive(platform::TlsStream& stream, Connection& connection);
    QCoro::Task<QByteArray> read(platform::TlsStream& stream, Connection& connection, qint64 count);
    QCoro::Task<> upload(platform::TlsStream& stream, Connection& connection, SorvelLink::Envelope envelope);
    QCoro::Task<> takeLink(platform::TlsStream& stream, SorvelLink::Envelope envelope);
    QCoro::Task<> answer(platform::TlsStream& stream, SorvelLink::Envelope envelope);
    QCoro::Task<> reconcile(platform::TlsStream& stream, Connection& connection,
                            SorvelLink::Envelope envelope);
    QCoro::Task<> send(platform::TlsStream& stream, QByteArray json);
    void setReceiving(int receiving);

    Seams m_seams;
    std::unique_ptr<platform::LocalListener> m_listener;
    std::unique_ptr<platform::ServicePublisher> m_publisher;
    std::shared_ptr<platform::PskServerContext> m_context;
    HandshakeGuard m_guard;
    RefusalJournal m_refusals;
    // This computer's networks, read again at most once a second while connections come.
    std::unique_ptr<platform::OwnNetworks> m_own;
    std::chrono::steady_clock::time_point m_ownRead;
    // Counts what every handshake last heard from its peer, so the silent longest is known.
    quint64 m_heard = 0;
    State m_state = State::off;
    QString m_failure;
    QString m_publishedName;
    QString m_last;
    int m_received = 0;
    int m_receiving = 0;
    // Connections accepted and not yet ended, handshakes included, by source.
    QHash<QString, int> m_openFrom;
    // Handshakes under way, oldest first.
    QList<std::shared_ptr<Connection>> m_handshaking;
    // Where phones completed a handshake with the current code, the latest last.
    PairedPhones m_paired;
    bool m_refusing = false;
    QSet<QString> m_crowded;
    // Peers outside the local networks already journalled since the start.
    QSet<QString> m_strangers;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace sorvel::proto
