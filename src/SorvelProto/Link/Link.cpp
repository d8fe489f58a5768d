#include "SorvelProto/Link/Link.h"

#include "Detail/RecordNotes.h"
#include "Journal/Trace.h"
#include "Platform/Link/AvahiPublisher.h"
#include "Platform/Link/LocalListener.h"
#include "Platform/Link/LocalNetwork.h"
#include "Platform/Link/PskTls.h"
#include "Processing/ImportQueue.h"
#include "Services/ComputerName.h"
#include "Services/Preferences.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Link/Frame.h"
#include "SorvelProto/Link/LinkError.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelProto/Link/LinkTrail.h"
#include "SorvelProto/Link/PairingCode.h"
#include "SorvelProto/Link/PhoneText.h"
#include "SorvelProto/Link/UploadFile.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QQmlEngine>
#include <QTcpSocket>
#include <QUrl>
#include <tuple>

namespace sorvel::proto {

namespace L = SorvelLink;
using L::plain;
using L::plainLines;
using platform::TlsError;
using platform::TlsStream;

namespace {

const QString onKey = QStringLiteral("sorvel.proto.link.on");
const QString codeKey = QStringLiteral("sorvel.proto.link.code");

QDateTime distantPast() {
    return QDateTime::fromSecsSinceEpoch(-62135596800LL, Qt::UTC);
}

// The kinds of refusal the journal sums per minute.
const QString failedKind = QStringLiteral("связка: приём не удался");
const QString blockedKind = QStringLiteral("связка: слишком много неудачных попыток связи");
const QString crowdedKind = QStringLiteral("связка: лишние соединения с одного источника отклонены");
const QString frequentKind = QStringLiteral("связка: слишком частые соединения с одного источника отклонены");
const QString strangerKind = QStringLiteral("связка: соединения не из локальной сети отклонены");
const QString pushedKind = QStringLiteral("связка: рукопожатия прерваны ради новых соединений");

// A summary from the phone by the same rule: its text keeps its lines, a task keeps its due date.
L::Digest plainDigest(const L::Digest& digest) {
    const auto each = [](const QStringList& lines) {
        QStringList kept;
        for (const QString& line : lines)
            kept.append(plain(line));
        return kept;
    };
    L::Digest plainOne;
    plainOne.text = plainLines(digest.text);
    plainOne.points = each(digest.points);
    plainOne.decisions = each(digest.decisions);
    plainOne.tasks = each(digest.tasks);
    plainOne.added = each(digest.added);
    plainOne.done = each(digest.done);
    for (const auto& [task, due] : digest.due)
        plainOne.due.emplace(plain(task), due);
    return plainOne;
}

QString quoted(const QString& text) {
    return u'«' + text + u'»';
}

QCoro::Task<QList<QHostAddress>> resolveOffThread(QString host) {
    auto resolving = async::offThread([host = std::move(host)] { return platform::resolveHost(host); });
    QList<QHostAddress> addresses = co_await std::move(resolving);
    co_return addresses;
}

} // namespace

struct Link::Connection {
    QPointer<TlsStream> stream;
    QHostAddress peer;
    // Whom the guards count it as.
    QString source;
    // From an address a phone completed a handshake from before.
    bool paired = false;
    QDateTime started;
    QDateTime lastActivity;
    // When its peer last sent a byte, by the link's count.
    quint64 heard = 0;
    bool handshaken = false;
    bool pushedOut = false;
    bool done = false;
};

Link::Seams Link::Seams::live() {
    Seams seams;
    seams.clock = Clock::monotonic();
    seams.publisher = [] {
        return std::make_unique<platform::AvahiPublisher>(
            QByteArray(L::service.data(), qsizetype(L::service.size())));
    };
    seams.computerName = [] { return ComputerName::system(); };
    seams.importedFolder = [] {
        return storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Imported");
    };
    seams.queue = []() -> ImportQueue& { return ImportQueue::shared(); };
    seams.library = []() -> Library& { return Library::shared(); };
    seams.note = [](int item) -> std::optional<QString> {
        const auto& notes = RecordNotes::shared().byItem();
        if (const auto it = notes.constFind(item); it != notes.cend()) return *it;
        return std::nullopt;
    };
    seams.addresses = [] { return platform::localNetworkAddresses(); };
    seams.resolve = resolveOffThread;
    seams.follow = LinkTrail::staysOutside;
    return seams;
}

Link& Link::shared() {
    static Link* link = new Link(Seams::live());
    return *link;
}

Link* Link::create(QQmlEngine*, QJSEngine*) {
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

Link::Link(Seams seams, QObject* parent)
    : QObject(parent)
    , m_seams(std::move(seams))
    , m_refusals(m_seams.clock) {}

Link::~Link() {
    *m_alive = false;
    stop();
}

QString Link::code() {
    if (const auto stored = Preferences::text(codeKey); stored && L::isCode(*stored)) return *stored;
    const QString made = L::newCode();
    auto defaults = UserDefaults::standard();
    defaults->setValue(codeKey, made);
    UserDefaults::sync(*defaults);
    // The code is the link's only secret.
    QFile::setPermissions(defaults->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    defaults.reset();
    // A phone paired with a code before it is paired no more.
    m_paired.forget();
    return made;
}

bool Link::isOn() const {
    return Preferences::flag(onKey, false);
}

void Link::setIsOn(bool on) {
    Preferences::setFlag(onKey, on);
    Q_EMIT isOnChanged();
    if (on) {
        start();
    } else {
        stop();
        setState(State::off);
    }
}

void Link::newCode() {
    auto defaults = UserDefaults::standard();
    defaults->setValue(codeKey, L::newCode());
    UserDefaults::sync(*defaults);
    QFile::setPermissions(defaults->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    defaults.reset();
    // A phone paired with the old code is paired no more.
    m_paired.forget();
    Q_EMIT codeChanged();
    if (isOn()) start();
}

quint16 Link::port() const {
    return m_listener ? m_listener->port() : 0;
}

void Link::stop() {
    m_publisher.reset();
    m_listener.reset();
    m_strangers.clear();
}

void Link::setState(State state, const QString& failure) {
    if (state == m_state && failure == m_failure) return;
    m_state = state;
    m_failure = failure;
    Q_EMIT stateChanged();
}

void Link::start() {
    stop();
    setState(State::off);
    m_paired.load(code());
    m_context = std::make_shared<platform::PskServerContext>(
        L::key(code()), QByteArray(L::keyIdentity.data(), qsizetype(L::keyIdentity.size())));
    // The port is held for the publication, but nobody is heard before it stands.
    auto listener = std::make_unique<platform::LocalListener>(m_seams.addresses);
    if (const auto error = listener->reserve()) {
        setState(State::failed, *error);
        Trace::write(Trace::Kind::failure, QStringLiteral("связка: не поднялась - ") + m_failure);
        return;
    }
    connect(listener.get(), &platform::LocalListener::connected, this, &Link::accept);
    connect(listener.get(), &platform::LocalListener::refused, this, &Link::refuse);
    connect(listener.get(), &platform::LocalListener::portTaken, this, &Link::portTaken);
    m_listener = std::move(listener);

    QString name = m_seams.computerName ? m_seams.computerName().trimmed() : QString();
    if (name.isEmpty()) name = QStringLiteral("Этот компьютер");
    m_publisher = m_seams.publisher();
    platform::ServicePublisher* publisher = m_publisher.get();
    connect(publisher, &platform::ServicePublisher::established, this,
            [this, publisher](const QString& published) {
                if (publisher != m_publisher.get()) return;
                if (const auto error = m_listener->open()) {
                    m_listener->close();
                    setState(State::failed, *error);
                    Trace::write(Trace::Kind::failure, QStringLiteral("связка: не слушается - ") + *error);
                    return;
                }
                m_publishedName = published;
                m_state = State::off;
                setState(State::listening);
            });
    connect(publisher, &platform::ServicePublisher::failed, this, [this, publisher](const QString& reason) {
        if (publisher != m_publisher.get()) return;
        // Not visible, so not heard: the port opens again when the publication comes back.
        m_listener->close();
        if (m_state == State::failed && m_failure == reason) return;
        setState(State::failed, reason);
        Trace::write(Trace::Kind::failure, QStringLiteral("связка: не слушается - ") + reason);
    });
    publisher->publish(name, m_listener->port());
    Trace::write(Trace::Kind::state, QStringLiteral("связка: слушаю сеть под именем ") + quoted(name));
}

void Link::portTaken(const QList<QHostAddress>& addresses, quint16 from, const QString& failure) {
    QStringList where;
    for (const QHostAddress& address : addresses)
        where.append(address.toString());
    const QString taken =
        QStringLiteral("связка: порт %1 на %2 занят другой программой").arg(from).arg(where.join(u','));
    if (!failure.isEmpty()) {
        // Announced, the phone would reach that program: nothing is announced at all.
        m_publisher.reset();
        setState(State::failed, failure);
        Trace::write(Trace::Kind::failure,
                     taken + QStringLiteral(", порта, свободного на всех адресах, нет - не слушаю: ") +
                         failure);
        return;
    }
    Trace::write(Trace::Kind::failure,
                 taken + QStringLiteral(" - перехожу на порт %1").arg(m_listener->port()));
    // The phone learns the new port from the publication; the listener opens once it stands.
    if (m_publisher) m_publisher->publish(m_publishedName, m_listener->port());
}

void Link::accept(QTcpSocket* socket) {
    const QHostAddress peer = platform::plainAddress(socket->peerAddress());
    const bool paired = m_paired.contains(peer);
    // A phone that paired is counted on its own, not with strangers that share its IPv6 network.
    const QString source = paired ? peer.toString() : HandshakeGuard::source(peer, ownNetworks());
    const QDateTime now = m_seams.clock.now();
    const auto shut = [socket] {
        socket->abort();
        socket->deleteLater();
    };
    if (full()) {
        shut();
        return;
    }
    if (m_openFrom.value(source) >= maxPerSource) {
        if (!m_crowded.contains(source))
            m_refusals.write(crowdedKind, QStringLiteral("связка: лишнее соединение с %1 отклонено - открыто %2")
                                              .arg(source)
                                              .arg(maxPerSource));
        if (m_crowded.size() < 256) m_crowded.insert(source);
        shut();
        return;
    }
    if (!m_guard.admits(source, now, paired)) {
        shut();
        return;
    }
    if (!paired && m_guard.tooFrequent(source, now)) {
        if (!m_crowded.contains(source))
            m_refusals.write(frequentKind, QStringLiteral("связка: соединение с %1 отклонено - больше %2 за %3 с")
                                               .arg(source)
                                               .arg(HandshakeGuard::startsPerSource)
                                               .arg(HandshakeGuard::startsWindow));
        if (m_crowded.size() < 256) m_crowded.insert(source);
        shut();
        return;
    }
    if (!paired) m_guard.began(source, now);
    m_crowded.remove(source);
    ++m_openFrom[source];
    auto connection = std::make_shared<Connection>();
    connection->peer = peer;
    connection->source = source;
    connection->paired = paired;
    connection->started = now;
    connection->lastActivity = now;
    // A ClientHello that came with the connection is read now, before the next connection is
    // taken in: a phone's then shows its key, or the hello it has begun, before it is judged.
    socket->waitForReadyRead(0);
    connection->stream = new TlsStream(m_context, socket, this);
    connection->heard = ++m_heard;
    connect(socket, &QTcpSocket::readyRead, connection->stream.data(), [this, connection] { connection->heard = ++m_heard; });
    m_handshaking.append(connection);
    serve(connection);
    if (connection->done || m_handshaking.size() <= maxHandshakes || makeRoom(*connection)) return;
    // No place it may take: it gives way itself, which is no failure of its source.
    m_handshaking.removeOne(connection);
    connection->pushedOut = true;
    if (connection->stream) connection->stream->cut(QStringLiteral("нет места для рукопожатия"));
}

bool Link::full() {
    if (m_receiving < maxConnections) {
        m_refusing = false;
        return false;
    }
    if (!m_refusing)
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("связка: лишнее соединение отклонено - открыто %1").arg(maxConnections));
    m_refusing = true;
    return true;
}

Link::Worth Link::worth(const Connection& connection) {
    if (connection.paired || (connection.stream && connection.stream->keyAccepted())) return Worth::key;
    if (connection.stream && connection.stream->helloBegun()) return Worth::hello;
    return Worth::stall;
}

bool Link::makeRoom(const Connection& newcomer) {
    // What came since the event loop last looked counts before anyone is judged: a phone's
    // ClientHello that came a moment after its connection shows its key now.
    const QList<std::shared_ptr<Connection>> waiting = m_handshaking;
    for (const auto& connection : waiting)
        if (connection.get() != &newcomer && connection->stream && !connection->done) connection->stream->takeIn();
    // Some finished or failed with it: their places are free.
    if (m_handshaking.size() <= maxHandshakes) return true;
    QHash<QString, int> held;
    for (const auto& connection : std::as_const(m_handshaking))
        if (connection.get() != &newcomer) ++held[connection->source];
    const Worth coming = worth(newcomer);
    // A stall gives way to anyone, a hello under way only to a peer that showed the key (it
    // holds the code), a peer that showed the key to nobody; the least worth first, then the
    // source holding the most places, then the peer silent longest.
    const auto rank = [&](const Connection& connection) {
        return std::tuple(int(worth(connection)), -held.value(connection.source), connection.heard);
    };
    auto pushedAt = m_handshaking.end();
    for (auto it = m_handshaking.begin(); it != m_handshaking.end(); ++it) {
        const Worth shown = worth(**it);
        if (it->get() == &newcomer || shown == Worth::key || (shown == Worth::hello && coming != Worth::key))
            continue;
        if (pushedAt == m_handshaking.end() || rank(**it) < rank(**pushedAt)) pushedAt = it;
    }
    if (pushedAt == m_handshaking.end()) return false;
    // A stranger takes no place from a source holding no more places than it does.
    if (coming != Worth::key && held.value(newcomer.source) >= held.value((*pushedAt)->source)) return false;
    const std::shared_ptr<Connection> pushed = *pushedAt;
    m_handshaking.erase(pushedAt);
    pushed->pushedOut = true;
    m_refusals.write(pushedKind,
                     QStringLiteral("связка: рукопожатий не закончено %1 - самое давнее прервано ради нового")
                         .arg(maxHandshakes),
                     1);
    if (pushed->stream) pushed->stream->cut(QStringLiteral("прервано ради нового соединения"));
    return true;
}

void Link::refuse(const QHostAddress& peer) {
    const QString address = peer.toString();
    if (m_strangers.contains(address)) return;
    if (m_strangers.size() < 256) m_strangers.insert(address);
    m_refusals.write(strangerKind, QStringLiteral("связка: соединение не из локальной сети отклонено - ") + address);
}

void Link::ended(Connection& connection) {
    connection.done = true;
    if (const auto it = m_openFrom.find(connection.source); it != m_openFrom.end() && --*it <= 0)
        m_openFrom.erase(it);
    if (connection.stream) connection.stream->deleteLater();
}

QCoro::Task<> Link::watch(std::shared_ptr<Connection> connection) {
    const Clock clock = m_seams.clock;
    for (;;) {
        const QPointer<TlsStream> stream = connection->stream;
        if (!stream || connection->done) co_return;
        const QDateTime deadline = connection->handshaken
                                       ? connection->lastActivity.addSecs(idleTime.count())
                                       : connection->started.addSecs(handshakeTime.count());
        const qint64 left = clock.now().msecsTo(deadline);
        if (left <= 0) {
            stream->cut(connection->handshaken
                            ? QStringLiteral("телефон молчит дольше минуты")
                            : QStringLiteral("рукопожатие не завершилось за %1 с").arg(handshakeTime.count()));
            co_return;
        }
        auto slept = clock.sleep(std::chrono::milliseconds(left));
        co_await std::move(slept);
    }
}

QCoro::Task<> Link::serve(std::shared_ptr<Connection> connection) {
    const std::shared_ptr<bool> alive = m_alive;
    const QPointer<TlsStream> stream = connection->stream;
    const Clock clock = m_seams.clock;
    connect(stream.data(), &TlsStream::woke, stream.data(),
            [connection, clock] { connection->lastActivity = clock.now(); });
    watch(connection);

    std::exception_ptr failure;
    auto kind = HandshakeGuard::Failure::other;
    try {
        auto shaking = stream->handshake();
        co_await std::move(shaking);
    } catch (const TlsError& error) {
        if (error.kind() == TlsError::Kind::wrongKey) kind = HandshakeGuard::Failure::wrongKey;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    m_handshaking.removeOne(connection);
    if (failure) {
        ended(*connection);
        // Pushed out by a crowd of newer connections: no fault of its own source.
        if (connection->pushedOut) co_return;
        m_refusals.write(failedKind, failedKind + QStringLiteral(" - ") + describe(failure));
        if (const int block = m_guard.failed(connection->source, m_seams.clock.now(), kind))
            m_refusals.write(blockedKind, blockedKind + QStringLiteral(" - приём закрыт на %1 с").arg(block));
        co_return;
    }
    remember(connection->peer);
    if (full()) {
        if (stream && stream->socket()) stream->socket()->abort();
        ended(*connection);
        co_return;
    }
    connection->handshaken = true;
    connection->lastActivity = m_seams.clock.now();
    setReceiving(m_receiving + 1);
    try {
        auto served = receive(*stream, *connection);
        co_await std::move(served);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive) co_return;
    if (failure) {
        Trace::write(Trace::Kind::failure, QStringLiteral("связка: приём не удался - ") + describe(failure));
        if (stream && stream->socket()) stream->socket()->abort();
    }
    ended(*connection);
    setReceiving(m_receiving - 1);
}

void Link::remember(const QHostAddress& peer) {
    m_paired.remember(peer);
}

const platform::OwnNetworks& Link::ownNetworks() {
    const auto now = std::chrono::steady_clock::now();
    if (!m_own || now - m_ownRead >= std::chrono::seconds(1)) {
        m_own = std::make_unique<platform::OwnNetworks>(platform::OwnNetworks::now());
        m_ownRead = now;
    }
    return *m_own;
}

void Link::setReceiving(int receiving) {
    if (receiving == m_receiving) return;
    m_receiving = receiving;
    Q_EMIT receivingChanged();
}

QCoro::Task<QByteArray> Link::read(TlsStream& stream, Connection&, qint64 count) {
    try {
        auto reading = stream.readExactly(count);
        QByteArray bytes = co_await std::move(reading);
        co_return bytes;
    } catch (const TlsError& error) {
        if (error.kind() == TlsError::Kind::closed) throw LinkError(LinkError::Kind::closed);
        throw;
    }
}

QCoro::Task<> Link::send(TlsStream& stream, QByteArray json) {
    auto sending = stream.sendFinal(L::frame(json));
    co_await std::move(sending);
}

QCoro::Task<> Link::receive(TlsStream& stream, Connection& connection) {
    auto header = read(stream, connection, 4);
    const QByteArray prefix = co_await std::move(header);
    const auto length = L::length(prefix);
    if (!length || *length < 1 || *length > L::maxEnvelope) throw LinkError(LinkError::Kind::badHeader);
    auto body = read(stream, connection, *length);
    const QByteArray json = co_await std::move(body);
    L::Envelope envelope = L::readEnvelope(json);
    if (envelope.version != L::version) throw LinkError(LinkError::Kind::otherVersion);
    switch (envelope.kind.value_or(L::Kind::audio)) {
    case L::Kind::pull: {
        auto answering = answer(stream, std::move(envelope));
        co_await std::move(answering);
        break;
    }
    case L::Kind::sync: {
        auto reconciling = reconcile(stream, connection, std::move(envelope));
        co_await std::move(reconciling);
        break;
    }
    case L::Kind::link: {
        auto taking = takeLink(stream, std::move(envelope));
        co_await std::move(taking);
        break;
    }
    case L::Kind::audio: {
        auto uploading = upload(stream, connection, std::move(envelope));
        co_await std::move(uploading);
        break;
    }
    }
}

QCoro::Task<> Link::upload(TlsStream& stream, Connection& connection, L::Envelope envelope) {
    const QString folder = m_seams.importedFolder();
    QDir().mkpath(folder);
    const auto name = UploadFile::checkedName(envelope.name);
    if (!name || envelope.bytes <= 0) throw LinkError(LinkError::Kind::badHeader);
    if (envelope.bytes > UploadFile::room(folder)) throw LinkError(LinkError::Kind::noRoom);
    QString target;
    {
        UploadFile file(folder, *name);
        for (qint64 remaining = envelope.bytes; remaining > 0;) {
            auto reading = read(stream, connection, std::min<qint64>(remaining, 65'536));
            const QByteArray piece = co_await std::move(reading);
            file.write(piece);
            remaining -= piece.size();
        }
        target = file.finish();
    }
    ImportQueue& queue = m_seams.queue();
    if (envelope.uuid)
        queue.addRemote(target, *envelope.uuid, plain(envelope.title));
    else
        queue.add({target});
    auto replying = send(stream, L::write(L::Receipt{true, {}}));
    co_await std::move(replying);
    ++m_received;
    Q_EMIT receivedChanged();
    m_last = plain(envelope.title) + QStringLiteral(" · с телефона ") + quoted(plain(envelope.from));
    Q_EMIT lastChanged();
    Trace::write(Trace::Kind::action, QStringLiteral("связка: принял ") + quoted(plain(envelope.title)) +
                                          QStringLiteral(" с телефона ") + quoted(plain(envelope.from)));
}

QCoro::Task<> Link::takeLink(TlsStream& stream, L::Envelope envelope) {
    // By the raw text: QUrl lower-cases the scheme, and "HTTP:" or "httpx:" must not pass.
    const QString& raw = envelope.title;
    const QString scheme = raw.left(raw.indexOf(u':'));
    const QUrl url(raw, QUrl::StrictMode);
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || !url.isValid() ||
        url.host().isEmpty())
        throw LinkError(LinkError::Kind::badHeader);
    // Whoever can talk to the link must not make this computer fetch from itself or its networks:
    // neither where the link names nor where its answers send on. The download itself goes
    // through a proxy that judges each of its connections again.
    const std::shared_ptr<bool> alive = m_alive;
    auto resolving = m_seams.resolve(url.host(QUrl::FullyEncoded));
    const QList<QHostAddress> addresses = co_await std::move(resolving);
    if (!*alive) co_return;
    std::optional<LinkError> refusal;
    const platform::OwnNetworks own = platform::OwnNetworks::now();
    if (addresses.isEmpty())
        refusal = LinkError(LinkError::Kind::unknownHost);
    else if (!std::all_of(addresses.cbegin(), addresses.cend(),
                          [&](const QHostAddress& address) { return platform::mayFetchFrom(address, own); }))
        refusal = LinkError(LinkError::Kind::internalHost);
    if (!refusal) {
        auto following = m_seams.follow(url);
        const bool outside = co_await std::move(following);
        if (!*alive) co_return;
        if (!outside) refusal = LinkError(LinkError::Kind::internalHost);
    }
    if (refusal) {
        // The phone is told why; the journal says it as every failed delivery is said.
        auto replying = send(stream, L::write(L::Receipt{false, refusal->userText()}));
        co_await std::move(replying);
        throw *refusal;
    }
    m_seams.queue().addLink(url);
    auto replying = send(stream, L::write(L::Receipt{true, {}}));
    co_await std::move(replying);
    m_last = QStringLiteral("ссылка с телефона ") + quoted(plain(envelope.from));
    Q_EMIT lastChanged();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("связка: принял ссылку с телефона ") + quoted(plain(envelope.from)));
}

QCoro::Task<> Link::answer(TlsStream& stream, L::Envelope envelope) {
    QList<L::Record> records;
    for (const Item& item : m_seams.library().syncableRecorded())
        if (!envelope.since || item.date > *envelope.since) records.append(record(item));
    auto replying = send(stream, L::write(records));
    co_await std::move(replying);
    Trace::write(Trace::Kind::action,
                 QStringLiteral("связка: отдал %1 записей телефону ").arg(records.size()) +
                     quoted(plain(envelope.from)));
}

QCoro::Task<> Link::reconcile(TlsStream& stream, Connection& connection, L::Envelope envelope) {
    auto header = read(stream, connection, 4);
    const QByteArray prefix = co_await std::move(header);
    const auto length = L::length(prefix);
    if (!length || *length < 1 || *length > L::maxSnapshot) throw LinkError(LinkError::Kind::badHeader);
    auto body = read(stream, connection, *length);
    QByteArray json = co_await std::move(body);
    // Up to 64 MB: read off the main thread, merged on it.
    const std::shared_ptr<bool> alive = m_alive;
    auto parsing = async::offThread([json = std::move(json)] { return L::readSnapshot(json); });
    L::Snapshot received = co_await std::move(parsing);
    if (!*alive) co_return;
    // A phone with its clock ahead would otherwise win every later merge.
    const QDateTime now = m_seams.clock.now();
    for (L::Grave& grave : received.graves)
        grave.at = std::min(grave.at, now);
    // The library shows what it holds: a turn, a summary and a note as much as a title.
    for (L::Record& record : received.records) {
        record.changedAt = std::min(record.changedAt, now);
        record.title = plain(record.title);
        record.duration = plain(record.duration);
        if (record.madeOn) record.madeOn = plain(*record.madeOn);
        if (record.note) record.note = plainLines(*record.note);
        for (L::Record::Turn& turn : record.turns) {
            turn.voiceName = plain(turn.voiceName);
            turn.text = plain(turn.text);
            turn.time = plain(turn.time);
        }
        if (record.summary) record.summary = plainDigest(*record.summary);
    }
    m_seams.library().absorb(received);
    auto replying = send(stream, L::write(snapshot()));
    co_await std::move(replying);
    if (received.look) {
        const QDateTime picked = Preferences::themePickedAt();
        if (!picked.isValid() || received.look->at > picked)
            Preferences::adoptTheme(received.look->theme, received.look->at);
    }
    Trace::write(Trace::Kind::action, QStringLiteral("связка: свёл с телефоном ") +
                                          quoted(plain(envelope.from)) +
                                          QStringLiteral(" - принял %1, отдал %2")
                                              .arg(received.records.size())
                                              .arg(snapshot().records.size()));
}

L::Record Link::record(const Item& item) const {
    const Library& library = m_seams.library();
    const QString own = QStringLiteral("linux:%1").arg(item.id);
    L::Record record;
    record.uuid = library.uuid(item.id).value_or(own);
    record.changedAt = library.changed(item.id);
    record.id = own;
    record.title = item.title;
    record.date = item.date;
    record.duration = item.duration;
    for (const Turn& turn : library.turns(item.id))
        record.turns.append({turn.voice.id, turn.voice.name, turn.text, turn.time});
    record.summary = library.summary(item.id);
    record.note = m_seams.note(item.id);
    return record;
}

L::Snapshot Link::snapshot() const {
    L::Snapshot snapshot;
    const Library& library = m_seams.library();
    for (const Item& item : library.syncableRecorded())
        snapshot.records.append(record(item));
    snapshot.graves = library.allGraves();
    const QDateTime picked = Preferences::themePickedAt();
    snapshot.look = L::Look{Palette::shared().theme().name, picked.isValid() ? picked : distantPast()};
    return snapshot;
}

QString Link::stateLine(State state, const QString& failure, const QString& name) {
    switch (state) {
    case State::off:
        return QStringLiteral("Выключено - этот компьютер не виден в сети");
    case State::listening:
        return QStringLiteral("Виден в сети как «") + name + u'»';
    case State::failed:
        return failure;
    }
    return {};
}

} // namespace sorvel::proto
