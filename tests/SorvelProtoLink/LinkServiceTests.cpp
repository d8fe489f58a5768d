// The link service on 127.0.0.1 against the phone double, in a temporary home with the real
// import queue and library: the secure channel and its guards, and the four conversations; and
// in network namespaces of its own, the local networks it listens on and hears.

#include "../SorvelProto/JournalFiles.h"
#include "Flood.h"
#include "HeldPublisher.h"
#include "NetworkNamespaces.h"
#include "PhoneClient.h"
#include "Platform/Link/ServicePublisher.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Link/Link.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelProto/Link/PairingCode.h"
#include "SorvelProto/Link/PhoneText.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Services/Preferences.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/AnsweringServer.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QTimer>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace sorvel::proto {
namespace {

using namespace std::chrono_literals;
using phone::PhoneConnection;
using phone::PhoneOptions;
namespace L = SorvelLink;

// Visible at once under the name it was given.
class InstantPublisher final : public platform::ServicePublisher {
public:
    void publish(const QString& name, quint16) override {
        QTimer::singleShot(0, this, [this, name] { Q_EMIT established(name); });
    }
    void withdraw() override {}
};

// Visible at once, keeping every port it was asked to publish and, once the link has heard of
// it, every port whose publication stood.
class PortsPublisher final : public platform::ServicePublisher {
public:
    PortsPublisher(QList<quint16>& ports, QList<quint16>& standing)
        : m_ports(ports)
        , m_standing(standing) {}
    void publish(const QString& name, quint16 port) override {
        m_ports.append(port);
        QTimer::singleShot(0, this, [this, name, port] {
            Q_EMIT established(name);
            m_standing.append(port);
        });
    }
    void withdraw() override {}

private:
    QList<quint16>& m_ports;
    QList<quint16>& m_standing;
};

using test::HeldPublisher;
using Side = test::NetworkNamespaces::Side;

// The system's resolver, but for the example names, which would need a DNS server this machine
// does not have.
QCoro::Task<QList<QHostAddress>> resolveHere(QString host) {
    if (host == u"example.com" || host == u"www.example.com")
        co_return QList<QHostAddress>{QHostAddress(QStringLiteral("93.184.215.14"))};
    auto resolving = Link::Seams::live().resolve(host);
    QList<QHostAddress> addresses = co_await std::move(resolving);
    co_return addresses;
}

// Where a phone connects from and to.
struct Where {
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 0; // 0: the fixture's link
    std::function<void()> enter; // run first on the phone's thread
};

// A pull of every record, the phone's simplest request.
QByteArray pullAll(PhoneConnection& c) {
    L::Envelope request{L::version, QStringLiteral("call.m4a"), 0, QDateTime::currentDateTimeUtc(), QStringLiteral("Звонок"),
                        QStringLiteral("Пиксель"), L::Kind::pull, {}, {}};
    c.sendFrame(L::write(request));
    return c.receiveFrame();
}

// A TCP connection from the address to the port on 127.0.0.1, connected, that has begun a TLS
// record and says no more (the link is handed a connection once its first bytes are there).
std::unique_ptr<QTcpSocket> connectFrom(const QString& address, quint16 port) {
    auto socket = std::make_unique<QTcpSocket>();
    EXPECT_TRUE(socket->bind(QHostAddress(address))) << address.toStdString();
    socket->connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(socket->waitForConnected(5000)) << address.toStdString();
    socket->write("\x16");
    socket->flush();
    return socket;
}

// Whether a TCP connection to the port is refused outright (nothing listens there).
bool refusedAt(quint16 port) {
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    test::waitUntil([&] {
        return probe.state() == QAbstractSocket::ConnectedState || probe.error() != QAbstractSocket::UnknownSocketError;
    });
    return probe.error() == QAbstractSocket::ConnectionRefusedError;
}

// What one phone conversation ended with.
struct Outcome {
    std::optional<QByteArray> answer;
    std::string error;
    int version = 0;
    int cipher = 0;
};

class LinkServiceTest : public test::HomeTest {
protected:
    LinkServiceTest() {
        ImportQueue::Dependencies parts;
        parts.file = home.path() + QStringLiteral("/queue.json");
        parts.library = &library;
        parts.keepAwake = &keeper;
        parts.processJob = [](QUuid, std::stop_token) -> QCoro::Task<> { co_return; };
        queue = std::make_unique<ImportQueue>(std::move(parts));
        startLink(seams());
    }
    ~LinkServiceTest() override {
        if (!link) return;
        EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
        link.reset();
    }

    // Listening on 127.0.0.1 alone, published at once.
    Link::Seams seams() {
        Link::Seams seams;
        seams.clock = clock.clock();
        seams.publisher = [] { return std::make_unique<InstantPublisher>(); };
        seams.computerName = [] { return QStringLiteral("Рабочий"); };
        seams.importedFolder = [this] { return imported(); };
        seams.queue = [this]() -> ImportQueue& { return *queue; };
        seams.library = [this]() -> Library& { return library; };
        seams.note = [](int) { return std::optional<QString>(); };
        seams.addresses = [] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
        seams.resolve = resolveHere;
        // The answers of the links these tests send would be asked of the internet; where they
        // lead is tried in the network namespaces below.
        seams.follow = [](QUrl) -> QCoro::Task<bool> { co_return true; };
        return seams;
    }
    // A link of its own (a fresh guard), switched on, and listening unless told otherwise.
    void startLink(Link::Seams seams, bool listening = true) {
        link.reset();
        link = std::make_unique<Link>(std::move(seams));
        link->setIsOn(true);
        if (listening) {
            EXPECT_TRUE(test::waitUntil([&] { return link->state() == Link::State::listening; }));
        }
    }

    // A link of its own on the computer's side of the namespaces, on that side's real local-network
    // addresses; this thread stays on that side while the returned guard lives.
    [[nodiscard]] test::NetworkNamespaces::Inside startOnTheComputer(const test::NetworkNamespaces& nets,
                                                                     Link::Seams seams) {
        link.reset();
        auto inside = nets.enter(Side::computer);
        seams.addresses = Link::Seams::live().addresses;
        startLink(std::move(seams));
        return inside;
    }

    [[nodiscard]] QString imported() const { return home.dataHome() + QStringLiteral("/Imported"); }
    [[nodiscard]] QStringList importedFiles() const {
        return QDir(imported()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    [[nodiscard]] QStringList journal() const {
        return test::withoutTimes(test::readLines(Trace::filePath()));
    }
    // The journal's last line holding the text; empty when none does.
    [[nodiscard]] QString lastLine(const QString& text) const {
        const QStringList lines = journal().filter(text);
        return lines.isEmpty() ? QString() : lines.constLast();
    }

    // Runs the phone's side on a thread of its own while this thread serves.
    Outcome phone(const std::function<QByteArray(PhoneConnection&)>& talk, PhoneOptions options = {},
                  const Where& where = {}) {
        if (options.code.isEmpty()) options.code = link->code();
        Outcome outcome;
        std::atomic_bool done = false;
        const quint16 port = where.port ? where.port : link->port();
        std::thread thread([&] {
            try {
                if (where.enter) where.enter();
                PhoneConnection connection(where.host, port, options);
                outcome.version = connection.protocolVersion();
                outcome.cipher = connection.cipherId();
                outcome.answer = talk(connection);
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            done = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return done.load(); }, 30s));
        thread.join();
        // The service's own end of the conversation.
        EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
        test::spin(20ms);
        return outcome;
    }

    static L::Envelope envelope(L::Kind kind, const QString& title = QStringLiteral("Звонок")) {
        return {L::version, QStringLiteral("call.m4a"), 0,    QDateTime::currentDateTimeUtc(),
                title,      QStringLiteral("Пиксель"),  kind, {},
                {}};
    }

    Outcome upload(const QString& name, qint64 bytes, qint64 sent, const std::optional<QString>& uuid = {}) {
        return phone([&](PhoneConnection& c) {
            L::Envelope request = envelope(L::Kind::audio);
            request.name = name;
            request.bytes = bytes;
            request.uuid = uuid;
            c.sendFrame(L::write(request));
            QByteArray audio(sent, 'a');
            for (qint64 i = 0; i < sent; ++i)
                audio[i] = char(i % 251);
            c.send(audio);
            if (sent < bytes) return QByteArray("cut");
            return c.receiveFrame();
        });
    }

    // An hour ahead of the library's own clock, so clamped phone times still lie after its stamps.
    test::ManualClock clock{QDateTime::currentDateTimeUtc().addSecs(3600)};
    KeepAwake keeper{QDBusConnection(QStringLiteral("no bus"))};
    Library library;
    std::unique_ptr<ImportQueue> queue;
    std::unique_ptr<Link> link;
};

TEST_F(LinkServiceTest, OnlyThePairedCodeGetsThroughTheHandshake) {
    EXPECT_EQ(Link::stateLine(link->state(), link->failure(), link->publishedName()),
              QStringLiteral("Виден в сети как «Рабочий»"));
    QString wrong = link->code();
    wrong[0] = wrong[0] == u'2' ? u'3' : u'2';
    struct Case {
        const char* what;
        PhoneOptions options;
        bool through;
    };
    const Case cases[] = {
        {"the paired code", {link->code(), PhoneOptions::Tls::phone, {}}, true},
        {"the code with a space", {link->code().insert(3, u' '), PhoneOptions::Tls::phone, {}}, true},
        {"another code", {wrong, PhoneOptions::Tls::phone, {}}, false},
        {"another identity", {link->code(), PhoneOptions::Tls::phone, "stranger"}, false},
        {"TLS 1.2 with the same key", {link->code(), PhoneOptions::Tls::tls12Only, {}}, false},
        {"no key at all", {link->code(), PhoneOptions::Tls::noPsk, {}}, false},
    };
    for (const Case& c : cases) {
        const Outcome outcome = phone(
            [&](PhoneConnection& connection) {
                L::Envelope request = envelope(L::Kind::link, QStringLiteral("https://example.com/v"));
                connection.sendFrame(L::write(request));
                return connection.receiveFrame();
            },
            c.options);
        EXPECT_EQ(outcome.answer.has_value(), c.through) << c.what << ": " << outcome.error;
        if (c.through) {
            EXPECT_EQ(outcome.version, TLS1_3_VERSION) << c.what;
            EXPECT_EQ(outcome.cipher, 0x1301) << c.what;
            EXPECT_EQ(*outcome.answer, QByteArray(R"({"accepted":true})"));
        }
    }
    // Two links got through; nothing of the refused ones reached the queue.
    EXPECT_EQ(queue->jobs().size(), 2);
    EXPECT_EQ(journal().filter(QStringLiteral("связка: приём не удался - ")).size(), 4);
}

TEST_F(LinkServiceTest, TheCodeIsKeptPrivateAndABadStoredOneIsReplaced) {
    const QString settings = UserDefaults::standard()->fileName();
    const auto mode = [&] {
        struct stat info {};
        ::stat(QFile::encodeName(settings).constData(), &info);
        return info.st_mode & 0777;
    };
    EXPECT_EQ(mode(), 0600u);
    Preferences::setFlag(QStringLiteral("sorvel.proto.sounds"), false);
    EXPECT_EQ(mode(), 0600u) << "a later write keeps it";

    for (const char* stored : {"abcdef", "123456", "2345"}) {
        auto defaults = UserDefaults::standard();
        defaults->setValue(QStringLiteral("sorvel.proto.link.code"), QString::fromUtf8(stored));
        UserDefaults::sync(*defaults);
        defaults.reset();
        const QString code = link->code();
        EXPECT_TRUE(L::isCode(code)) << stored;
        EXPECT_EQ(link->code(), code) << "made once, then kept";
    }
}

TEST_F(LinkServiceTest, FailedHandshakesCloseTheDoorForAMinuteAndIdleOnesAreCut) {
    QString wrong = link->code();
    wrong[5] = wrong[5] == u'2' ? u'3' : u'2';
    const auto pull = [](PhoneConnection& c) {
        c.sendFrame(L::write(envelope(L::Kind::pull)));
        return c.receiveFrame();
    };
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(phone(pull, {wrong, {}, {}}).answer);
    EXPECT_EQ(
        journal()
            .filter(QStringLiteral("связка: слишком много неудачных попыток связи - приём закрыт на 60 с"))
            .size(),
        1);
    EXPECT_FALSE(phone(pull).answer) << "even the right code waits out the block";
    clock.advance(61s);
    EXPECT_TRUE(phone(pull).answer);

    // A connection that begins a record and says no more is cut when the handshake's 5 s are up,
    // and counts as no transfer meanwhile.
    QTcpSocket idle;
    idle.connectToHost(QHostAddress::LocalHost, link->port());
    ASSERT_TRUE(idle.waitForConnected(5000));
    idle.write("\x16");
    idle.flush();
    const int sleeping = clock.pendingSleeps();
    ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() > sleeping; }));
    EXPECT_EQ(link->receiving(), 0);
    clock.advance(4s);
    test::spin(50ms);
    EXPECT_EQ(idle.state(), QAbstractSocket::ConnectedState);
    clock.advance(1s);
    EXPECT_TRUE(test::waitUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(journal().filter(QStringLiteral("связка: приём не удался - рукопожатие не завершилось за 5 с")).size(), 1);
}

TEST_F(LinkServiceTest, EightHandshakesAtOnceTheOldestGivingWayAndEightPhonesStalledPastItCutAfterAMinute) {
    // From addresses of their own, as one address holds at most four places.
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < Link::maxHandshakes + 2; ++i) {
        const int sleeping = clock.pendingSleeps();
        idle.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(i + 1), link->port()));
        // Taken in before the next one comes.
        if (i < Link::maxHandshakes) ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() > sleeping; }));
    }
    const auto cut = [&] {
        return std::count_if(idle.cbegin(), idle.cend(),
                             [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
    };
    EXPECT_TRUE(test::waitUntil([&] { return cut() == 2; })) << cut();
    EXPECT_EQ(idle[0]->state(), QAbstractSocket::UnconnectedState) << "the oldest gave way";
    EXPECT_EQ(idle[1]->state(), QAbstractSocket::UnconnectedState);
    EXPECT_EQ(idle.back()->state(), QAbstractSocket::ConnectedState) << "the newest holds its place";
    EXPECT_EQ(journal()
                  .filter(QStringLiteral("связка: рукопожатий не закончено 8 - самое давнее прервано ради нового"))
                  .size(),
              1);
    EXPECT_TRUE(journal().filter(QStringLiteral("связка: приём не удался")).isEmpty())
        << "a connection that gave way is no failure of its address";
    clock.advance(Link::handshakeTime);
    EXPECT_TRUE(test::waitUntil([&] { return cut() == qsizetype(idle.size()); }));
    // Handshakes that ran out of time count as failed ones.
    clock.advance(61s);

    // Past the handshake, a phone that sends nothing holds a transfer until a minute without a
    // byte has passed; eight of them take every place.
    std::atomic_int done = 0;
    std::atomic_int cutOff = 0;
    const quint16 port = link->port();
    const QString code = link->code();
    std::vector<std::thread> phones;
    for (int i = 0; i < Link::maxConnections; ++i)
        phones.emplace_back([&, i] {
            try {
                PhoneConnection connection(QStringLiteral("127.0.0.1"), port,
                                           {code, {}, {}, QStringLiteral("127.0.1.%1").arg(i + 1)});
                connection.receiveFrame();
            } catch (const std::exception&) {
                ++cutOff;
            }
            ++done;
        });
    EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == Link::maxConnections; }));
    const auto ninth = connectFrom(QStringLiteral("127.0.2.1"), link->port());
    EXPECT_TRUE(test::waitUntil([&] { return ninth->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(journal().filter(QStringLiteral("связка: лишнее соединение отклонено - открыто 8")).size(), 1);
    clock.advance(59s);
    test::spin(50ms);
    EXPECT_EQ(done.load(), 0);
    clock.advance(2s);
    EXPECT_TRUE(test::waitUntil([&] { return done.load() == Link::maxConnections; }));
    for (std::thread& phone : phones)
        phone.join();
    EXPECT_EQ(cutOff.load(), Link::maxConnections);
    EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
}

TEST_F(LinkServiceTest, UploadsLandInImportedUnderFreeNamesAndQueue) {
    const Outcome first = upload(QStringLiteral("call.m4a"), 200'000, 200'000, QStringLiteral("PHONE-1"));
    ASSERT_TRUE(first.answer) << first.error;
    EXPECT_EQ(*first.answer, QByteArray(R"({"accepted":true})"));
    EXPECT_EQ(importedFiles(), QStringList{QStringLiteral("call.m4a")});
    EXPECT_EQ(QFileInfo(imported() + QStringLiteral("/call.m4a")).size(), 200'000);
    ASSERT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(queue->jobs().front().title, QStringLiteral("Звонок"));
    EXPECT_EQ(link->received(), 1);
    EXPECT_EQ(link->last(), QStringLiteral("Звонок · с телефона «Пиксель»"));
    EXPECT_EQ(journal().filter(QStringLiteral("связка: принял «Звонок» с телефона «Пиксель»")).size(), 1);

    ASSERT_TRUE(upload(QStringLiteral("call.m4a"), 10, 10).answer);
    ASSERT_TRUE(upload(QStringLiteral("call.m4a"), 10, 10).answer);
    EXPECT_EQ(importedFiles(), (QStringList{QStringLiteral("call 2.m4a"), QStringLiteral("call 3.m4a"),
                                            QStringLiteral("call.m4a")}));
    EXPECT_EQ(queue->jobs().size(), 3);
    EXPECT_EQ(link->received(), 3);
}

TEST_F(LinkServiceTest, BadNamesEmptyAndCutUploadsLeaveNothing) {
    struct Case {
        QString name;
        qint64 bytes;
        qint64 sent;
        const char* line;
    };
    const Case cases[] = {
        {QStringLiteral("../call.m4a"), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral("a\u0001b.m4a"), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral("call\u202Em4a.exe"), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral(".."), 10, 10, "Заголовок посылки не разобран"},
        {QString(256, u'a'), 10, 10, "Заголовок посылки не разобран"},
        {QStringLiteral("call.m4a"), 0, 0, "Заголовок посылки не разобран"},
        {QStringLiteral("call.m4a"), qint64(1) << 60, 0, "На диске не хватает места для записи"},
        {QStringLiteral("call.m4a"), 200'000, 70'000, "Связь оборвалась"},
    };
    for (const Case& c : cases) {
        const qsizetype before = journal().filter(QStringLiteral("связка: приём не удался - ")).size();
        const Outcome outcome = upload(c.name, c.bytes, c.sent);
        EXPECT_TRUE(!outcome.answer || *outcome.answer == "cut") << c.line;
        EXPECT_TRUE(test::waitUntil([&] {
            return journal().filter(QStringLiteral("связка: приём не удался - ")).size() == before + 1;
        })) << c.line;
        EXPECT_TRUE(journal()
                        .filter(QStringLiteral("связка: приём не удался - "))
                        .constLast()
                        .endsWith(QString::fromUtf8(c.line)))
            << journal().constLast().toStdString();
        EXPECT_EQ(importedFiles(), QStringList()) << c.name.toStdString();
    }
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(link->received(), 0);
    EXPECT_EQ(link->last(), QString());
}

TEST_F(LinkServiceTest, LinksNeedExactlyHttpOrHttps) {
    struct Case {
        const char* title;
        bool taken;
    };
    const Case cases[] = {
        {"https://www.example.com/watch?v=1", true},
        {"http://example.com/v", true},
        {"httpx://example.com/v", false},
        {"HTTP://example.com/v", false},
        {"ftp://example.com/v", false},
        {"просто слова", false},
        {"https://", false},
    };
    int taken = 0;
    for (const Case& c : cases) {
        const Outcome outcome = phone([&](PhoneConnection& connection) {
            connection.sendFrame(L::write(envelope(L::Kind::link, QString::fromUtf8(c.title))));
            return connection.receiveFrame();
        });
        EXPECT_EQ(outcome.answer.has_value(), c.taken) << c.title;
        taken += c.taken;
        EXPECT_EQ(queue->jobs().size(), taken) << c.title;
    }
    EXPECT_TRUE(queue->jobs().front().isLink());
    EXPECT_EQ(link->last(), QStringLiteral("ссылка с телефона «Пиксель»"));
    EXPECT_EQ(link->received(), 0);
}

L::Record phoneRecord(const QString& uuid, const QDateTime& date, const QDateTime& changedAt) {
    L::Record record;
    record.uuid = uuid;
    record.changedAt = changedAt;
    record.title = QStringLiteral("С телефона ") + uuid;
    record.date = date;
    record.duration = QStringLiteral("01:00");
    record.turns = {{0, QStringLiteral("Ты"), QStringLiteral("Привет"), QStringLiteral("00:00")}};
    return record;
}

TEST_F(LinkServiceTest, PullsAnswerRecordsAndSyncsMergeWithClampedTimes) {
    const QDateTime march(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    library.absorb({{phoneRecord(QStringLiteral("A"), march, march),
                     phoneRecord(QStringLiteral("B"), march.addDays(2), march)},
                    {},
                    {},
                    {}});

    const auto pull = [&](std::optional<QDateTime> since) {
        return phone([&](PhoneConnection& c) {
            L::Envelope request = envelope(L::Kind::pull);
            request.since = since;
            c.sendFrame(L::write(request));
            return c.receiveFrame();
        });
    };
    const Outcome all = pull(std::nullopt);
    ASSERT_TRUE(all.answer) << all.error;
    const QList<L::Record> records = L::readRecords(*all.answer);
    QStringList uuids;
    for (const L::Record& r : records)
        uuids.append(r.uuid);
    EXPECT_TRUE(uuids.contains(QStringLiteral("A")) && uuids.contains(QStringLiteral("B")))
        << uuids.join(u',').toStdString();
    for (const L::Record& r : records) {
        EXPECT_TRUE(r.id && r.id->startsWith(QStringLiteral("linux:")));
        EXPECT_FALSE(r.madeOn);
    }
    const Outcome later = pull(march);
    ASSERT_TRUE(later.answer);
    const QList<L::Record> after = L::readRecords(*later.answer);
    EXPECT_FALSE(std::any_of(after.cbegin(), after.cend(), [](const L::Record& r) { return r.uuid == u"A"; }))
        << "a record dated exactly at since is not sent";

    // A grave removes A; a record from a phone whose clock runs years ahead is clamped to now.
    const QDateTime farFuture(QDate(2090, 1, 1), QTime(0, 0), Qt::UTC);
    L::Snapshot offered{{phoneRecord(QStringLiteral("C"), march.addDays(5), farFuture)},
                        {{QStringLiteral("A"), farFuture}},
                        std::nullopt,
                        std::nullopt};
    const Outcome synced = phone([&](PhoneConnection& c) {
        c.sendFrame(L::write(envelope(L::Kind::sync)));
        c.sendFrame(L::write(offered));
        return c.receiveFrame();
    });
    ASSERT_TRUE(synced.answer) << synced.error;
    const L::Snapshot answer = L::readSnapshot(*synced.answer);
    QStringList answered;
    for (const L::Record& r : answer.records) {
        answered.append(r.uuid);
        if (r.uuid == u"C") EXPECT_LE(r.changedAt, clock.now().addSecs(1));
    }
    EXPECT_TRUE(answered.contains(QStringLiteral("C")));
    EXPECT_FALSE(answered.contains(QStringLiteral("A")));
    EXPECT_TRUE(std::any_of(answer.graves.cbegin(), answer.graves.cend(), [&](const L::Grave& g) {
        return g.uuid == u"A" && g.at <= clock.now().addSecs(1);
    }));
    EXPECT_FALSE(answer.summaryKey);
    ASSERT_TRUE(answer.look);
    EXPECT_EQ(journal().filter(QStringLiteral("связка: свёл с телефоном «Пиксель» - принял 1, отдал")).size(),
              1);
}

TEST_F(LinkServiceTest, BadFramesAndOtherVersionsAreRefusedWithTheirReason) {
    struct Case {
        QByteArray bytes;
        const char* line;
    };
    QByteArray v2 = L::write(envelope(L::Kind::pull));
    v2.replace("\"version\":1", "\"version\":2");
    const Case cases[] = {
        {QByteArray::fromHex("00000000"), "Заголовок посылки не разобран"},
        {QByteArray::fromHex("0000fa00"), "Заголовок посылки не разобран"},
        {L::frame(v2), "Телефон другой версии - обнови приложение"},
    };
    for (const Case& c : cases) {
        const qsizetype before = journal().filter(QStringLiteral("связка: приём не удался - ")).size();
        EXPECT_FALSE(phone([&](PhoneConnection& connection) {
                         connection.send(c.bytes);
                         return connection.receiveFrame();
                     }).answer);
        const QStringList failures = journal().filter(QStringLiteral("связка: приём не удался - "));
        ASSERT_EQ(failures.size(), before + 1) << c.line;
        EXPECT_TRUE(failures.constLast().endsWith(QString::fromUtf8(c.line)))
            << failures.constLast().toStdString();
    }
}

TEST_F(LinkServiceTest, NothingIsHeardWhileThePublicationDoesNotStand) {
    HeldPublisher* held = nullptr;
    Link::Seams publishedWhenTold = seams();
    publishedWhenTold.publisher = [&] {
        auto publisher = std::make_unique<HeldPublisher>();
        held = publisher.get();
        return publisher;
    };
    startLink(std::move(publishedWhenTold), false);
    ASSERT_TRUE(held);
    // The port is chosen and published, but nothing answers on it until the publication stands,
    // and nothing after it falls.
    const quint16 port = link->port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(link->state(), Link::State::off);
    EXPECT_TRUE(refusedAt(port)) << "before the publication";
    held->establish();
    EXPECT_EQ(link->state(), Link::State::listening);
    EXPECT_TRUE(phone(pullAll).answer);
    held->fail(QStringLiteral("Daemon connection failed"));
    EXPECT_EQ(Link::stateLine(link->state(), link->failure(), link->publishedName()),
              QStringLiteral("Daemon connection failed"));
    EXPECT_TRUE(refusedAt(port)) << "after the publication failed";
    // The daemon back: the same port is heard again.
    held->establish();
    EXPECT_EQ(link->state(), Link::State::listening);
    EXPECT_EQ(link->port(), port);
    EXPECT_TRUE(phone(pullAll).answer);

    // With the real publisher and no Avahi on the system bus, the link says it failed, and means it.
    test::DBusBusFixture buses(test::DBusBusFixture::Buses::sessionAndSystem);
    Link::Seams withoutAvahi = seams();
    withoutAvahi.publisher = Link::Seams::live().publisher;
    startLink(std::move(withoutAvahi), false);
    ASSERT_TRUE(test::waitUntil([&] { return link->state() == Link::State::failed; }));
    EXPECT_EQ(link->failure(), QStringLiteral("Daemon not running"));
    EXPECT_EQ(journal().filter(QStringLiteral("связка: не слушается - Daemon not running")).size(), 1);
    ASSERT_NE(link->port(), 0);
    EXPECT_TRUE(refusedAt(link->port()));
    EXPECT_FALSE(phone(pullAll).answer);
    link.reset();
}

TEST_F(LinkServiceTest, StrangersShutOutOnlyThemselvesUnlessTheyTryCodes) {
    QString wrong = link->code();
    wrong[2] = wrong[2] == u'2' ? u'3' : u'2';
    const auto junk = [&](const QString& from) {
        const auto socket = connectFrom(from, link->port());
        socket->write("GET / HTTP/1.1\r\nHost: computer\r\n\r\n");
        EXPECT_TRUE(test::waitUntil([&] { return socket->state() == QAbstractSocket::UnconnectedState; }));
    };
    const auto stranger = [&](PhoneOptions options) {
        return [&, options](const QString& from) mutable {
            options.source = from;
            EXPECT_FALSE(phone(pullAll, options).answer);
        };
    };
    struct Case {
        const char* what;
        std::function<void(const QString& from)> attempt;
        bool shutOut;
    };
    const Case cases[] = {
        {"junk bytes instead of TLS", junk, false},
        {"another identity", stranger({link->code(), PhoneOptions::Tls::phone, "stranger", {}}), false},
        {"TLS 1.2", stranger({link->code(), PhoneOptions::Tls::tls12Only, {}, {}}), false},
        {"the link's identity with another code", stranger({wrong, PhoneOptions::Tls::phone, {}, {}}), true},
    };
    for (const Case& c : cases) {
        // A link that never paired, as at the first start.
        link.reset();
        QFile::remove(PairedPhones::path());
        startLink(seams());
        const QString code = link->code();
        // Twenty failures within the minute, five from each of four addresses.
        for (int round = 0; round < HandshakeGuard::perSource; ++round)
            for (int source = 2; source < 6; ++source)
                c.attempt(QStringLiteral("127.0.0.%1").arg(source));
        const Outcome real = phone(pullAll, {code, {}, {}, QStringLiteral("127.0.0.1")});
        EXPECT_EQ(!real.answer, c.shutOut) << c.what << ": " << real.error;
        EXPECT_FALSE(phone(pullAll, {code, {}, {}, QStringLiteral("127.0.0.2")}).answer)
            << c.what << ": the stranger's own address waits out its block";
    }

    // Stalls count against their own address too: four at a time, each cut when its 10 s are up.
    startLink(seams());
    for (int round = 0; round < HandshakeGuard::perSource; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> stalls;
        for (int source = 2; source < 6; ++source)
            stalls.push_back(connectFrom(QStringLiteral("127.0.0.%1").arg(source), link->port()));
        const int sleeping = clock.pendingSleeps();
        ASSERT_TRUE(test::waitUntil([&] { return clock.pendingSleeps() >= sleeping + 4; }));
        clock.advance(Link::handshakeTime);
        EXPECT_TRUE(test::waitUntil([&] {
            return std::all_of(stalls.cbegin(), stalls.cend(),
                               [](const auto& s) { return s->state() == QAbstractSocket::UnconnectedState; });
        }));
    }
    EXPECT_TRUE(phone(pullAll).answer) << "stalls from four addresses do not shut the phone out";

    // One address holds at most four places: eight stalls from it leave the phone room.
    std::vector<std::unique_ptr<QTcpSocket>> crowd;
    for (int i = 0; i < Link::maxConnections; ++i)
        crowd.push_back(connectFrom(QStringLiteral("127.0.0.9"), link->port()));
    EXPECT_TRUE(test::waitUntil([&] {
        return std::count_if(crowd.cbegin(), crowd.cend(), [](const auto& s) {
                   return s->state() == QAbstractSocket::UnconnectedState;
               }) == Link::maxConnections - Link::maxPerSource;
    }));
    EXPECT_TRUE(phone(pullAll).answer) << "eight stalls from one address do not shut the phone out";
    EXPECT_EQ(journal().filter(QStringLiteral("связка: лишнее соединение с 127.0.0.9 отклонено - открыто 4")).size(), 1);
}

TEST_F(LinkServiceTest, APairedPhoneStillPullsThroughThirtyAddressesOfStalledHandshakes) {
    ASSERT_TRUE(phone(pullAll).answer) << "the phone pairs";
    // Thirty addresses each hold one connection that begins a ClientHello and says no more, and
    // come again as soon as they are cut. Their handshakes never run out of time meanwhile.
    constexpr int sources = 30;
    std::vector<std::unique_ptr<QTcpSocket>> stalls(sources);
    int stalled = 0;
    const auto stall = [&](int i) {
        stalls[i] = std::make_unique<QTcpSocket>();
        ASSERT_TRUE(stalls[i]->bind(QHostAddress(QStringLiteral("127.0.3.%1").arg(i + 1))));
        stalls[i]->connectToHost(QHostAddress::LocalHost, link->port());
        stalls[i]->write(QByteArray::fromHex("160301"));
        ++stalled;
    };
    for (int i = 0; i < sources; ++i)
        stall(i);
    QTimer again;
    QObject::connect(&again, &QTimer::timeout, [&] {
        for (int i = 0; i < sources; ++i)
            if (stalls[i]->state() == QAbstractSocket::UnconnectedState) stall(i);
    });
    again.start(20);
    ASSERT_TRUE(test::waitUntil([&] { return stalled >= 3 * sources; })) << "the flood runs";

    for (int pull = 0; pull < 10; ++pull) {
        const Outcome outcome = phone(pullAll);
        EXPECT_TRUE(outcome.answer) << "pull " << pull << ": " << outcome.error;
    }
    again.stop();
    EXPECT_GT(stalled, 3 * sources);
    EXPECT_EQ(journal()
                  .filter(QStringLiteral("связка: рукопожатий не закончено 8 - самое давнее прервано ради нового"))
                  .size(),
              1)
        << "said once for the whole flood";
    EXPECT_TRUE(journal().filter(QStringLiteral("связка: лишнее соединение отклонено")).isEmpty());
}

TEST_F(LinkServiceTest, WrongCodesFromAnywhereHoldBackStrangersButNotAPairedPhone) {
    ASSERT_TRUE(phone(pullAll).answer) << "the phone pairs";
    const QString code = link->code();
    QString wrong = code;
    wrong[4] = wrong[4] == u'2' ? u'3' : u'2';
    // One wrong key after another, five from each of four addresses within the minute.
    for (int round = 0; round < HandshakeGuard::perSource; ++round)
        for (int source = 2; source < 6; ++source)
            EXPECT_FALSE(phone(pullAll, {wrong, {}, {}, QStringLiteral("127.0.0.%1").arg(source)}).answer);
    ASSERT_FALSE(
        journal().filter(QStringLiteral("связка: слишком много неудачных попыток связи - приём закрыт на 60 с")).isEmpty());

    for (int pull = 0; pull < 3; ++pull) {
        const Outcome outcome = phone(pullAll);
        EXPECT_TRUE(outcome.answer) << "the paired phone, pull " << pull << ": " << outcome.error;
    }
    EXPECT_FALSE(phone(pullAll, {code, {}, {}, QStringLiteral("127.0.0.7")}).answer)
        << "an address that never paired waits out the block, right code or not";

    // A new code unpairs every phone: until the block ends, the phone's address is a stranger's.
    link->newCode();
    ASSERT_TRUE(test::waitUntil([&] { return link->state() == Link::State::listening; }));
    EXPECT_FALSE(phone(pullAll).answer);
    clock.advance(61s);
    EXPECT_TRUE(phone(pullAll).answer);
    EXPECT_TRUE(phone(pullAll, {link->code(), {}, {}, QStringLiteral("127.0.0.7")}).answer);
}

TEST_F(LinkServiceTest, LinksIntoThisComputerOrItsNetworksAreRefusedAndThePhoneIsTold) {
    const QString internal = QStringLiteral("Ссылка ведёт во внутреннюю сеть - с телефона такие не принимаются");
    const QString unknown = QStringLiteral("Адрес ссылки не найден");
    struct Case {
        const char* title;
        const QString& reason;
    };
    const Case cases[] = {
        {"http://127.0.0.1:8080/video", internal},
        {"http://localhost/video", internal},
        {"http://[::1]/video", internal},
        {"http://[::ffff:127.0.0.1]/video", internal},
        {"http://2130706433/video", internal},
        {"http://0.0.0.0/video", internal},
        {"http://10.1.2.3/video", internal},
        {"http://172.16.0.1/video", internal},
        {"http://192.168.1.1/video", internal},
        {"http://169.254.169.254/latest/meta-data/", internal},
        {"http://100.64.0.1/video", internal},
        {"http://224.0.0.1/video", internal},
        {"http://[fe80::1]/video", internal},
        {"http://[fd00::1]/video", internal},
        {"http://[ff02::1]/video", internal},
        {"https://nowhere.invalid/video", unknown},
    };
    for (const Case& c : cases) {
        const Outcome outcome = phone([&](PhoneConnection& connection) {
            connection.sendFrame(L::write(envelope(L::Kind::link, QString::fromUtf8(c.title))));
            return connection.receiveFrame();
        });
        ASSERT_TRUE(outcome.answer) << c.title << ": " << outcome.error;
        const L::Receipt receipt = L::readReceipt(*outcome.answer);
        EXPECT_FALSE(receipt.accepted) << c.title;
        EXPECT_EQ(receipt.reason, c.reason) << c.title;
        EXPECT_TRUE(lastLine(QStringLiteral("связка: приём не удался - ")).endsWith(c.reason)) << c.title;
    }
    // Nothing was queued, so nothing was fetched.
    EXPECT_TRUE(queue->jobs().isEmpty());
    EXPECT_EQ(link->last(), QString());

    const Outcome outside = phone([&](PhoneConnection& connection) {
        connection.sendFrame(L::write(envelope(L::Kind::link, QStringLiteral("https://203.0.113.10/video"))));
        return connection.receiveFrame();
    });
    ASSERT_TRUE(outside.answer) << outside.error;
    EXPECT_EQ(*outside.answer, QByteArray(R"({"accepted":true})"));
    EXPECT_EQ(queue->jobs().size(), 1);
}

TEST_F(LinkServiceTest, PhoneTextLosesItsControlsOnTheWayToTitlesTheJournalAndTheView) {
    // Controls, separators, and every kind of format character: the bidirectional marks (LRM,
    // RLM, the Arabic letter mark) turn text around as the overrides do; the soft hyphen and a
    // language tag beyond the first plane hide in it.
    const char32_t controls[] = {U'\n',     U'\u0085', U'\u2028', U'\u202A', U'\u202B',    U'\u202C',
                                 U'\u202D', U'\u202E', U'\u2066', U'\u2067', U'\u2068',    U'\u2069',
                                 U'\u200E', U'\u200F', U'\u061C', U'\u00AD', U'\U000E0001'};
    int n = 0;
    for (const char32_t control : controls) {
        const QString mark = QString::fromUcs4(&control, 1);
        const QString hex = QString::number(int(control), 16);
        const Outcome outcome = phone([&](PhoneConnection& c) {
            L::Envelope request = envelope(L::Kind::audio, QStringLiteral("Звонок") + mark + QStringLiteral("exe.m4a"));
            request.from = QStringLiteral("Пик") + mark + QStringLiteral("сель");
            request.bytes = 4;
            request.uuid = QStringLiteral("PHONE-%1").arg(++n);
            c.sendFrame(L::write(request));
            c.send("abcd");
            return c.receiveFrame();
        });
        ASSERT_TRUE(outcome.answer) << hex.toStdString() << ": " << outcome.error;
        ASSERT_FALSE(queue->jobs().isEmpty());
        EXPECT_EQ(queue->jobs().constLast().title, QStringLiteral("Звонок exe.m4a")) << hex.toStdString();
        EXPECT_EQ(link->last(), QStringLiteral("Звонок exe.m4a · с телефона «Пик сель»")) << hex.toStdString();
        EXPECT_TRUE(lastLine(QStringLiteral("связка: принял "))
                        .endsWith(QStringLiteral("связка: принял «Звонок exe.m4a» с телефона «Пик сель»")))
            << hex.toStdString();
    }

    // A record's title from a sync, too, its turns, its summary and its note (whose lines
    // stay): what the library holds, it shows. Fault mended: a turn kept U+202E.
    const QDateTime march(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
    L::Record record = phoneRecord(QStringLiteral("T"), march, march);
    record.title = QStringLiteral("Итоги\u202Eдога\u2069");
    record.duration = QStringLiteral("01:\u202E00");
    record.madeOn = QStringLiteral("Пик\u17B4сель");
    record.turns = {{1, QStringLiteral("Ан\u202Eна"), QStringLiteral("Сдаём\u202Eв пятницу"), QStringLiteral("00:0\u20661")}};
    L::Digest digest;
    digest.text = QStringLiteral("Итог\u202E:\n\tсдаём\u2028в пятницу");
    digest.points = {QStringLiteral("Пункт\u180B")};
    digest.decisions = {QStringLiteral("Реш\u202Eение")};
    digest.tasks = {QStringLiteral("Сдать\uFFF0 отчёт")};
    digest.added = {QStringLiteral("Новое\u2066")};
    digest.done = {QStringLiteral("Сде\u200Bлано")};
    digest.due = {{QStringLiteral("Сдать\uFFF0 отчёт"), march.addDays(4)}};
    record.summary = digest;
    record.note = QStringLiteral("Заметка\u202E\nвторая строка\u0085третья");
    std::optional<QString> note;
    LibraryHooks::shared().setRecordNote = [&](const QString& text, int) { note = text; };
    const auto unhooked = qScopeGuard([] { LibraryHooks::shared().setRecordNote = {}; });
    const Outcome synced = phone([&](PhoneConnection& c) {
        c.sendFrame(L::write(envelope(L::Kind::sync)));
        c.sendFrame(L::write(L::Snapshot{{record}, {}, std::nullopt, std::nullopt}));
        return c.receiveFrame();
    });
    ASSERT_TRUE(synced.answer) << synced.error;
    const QList<Item> items = library.syncableRecorded();
    const auto found = std::find_if(items.cbegin(), items.cend(),
                                    [](const Item& item) { return item.title == QStringLiteral("Итоги дога "); });
    ASSERT_NE(found, items.cend());
    const QList<Turn> turns = library.turns(found->id);
    ASSERT_EQ(turns.size(), 1);
    EXPECT_EQ(turns[0].voice.name, QStringLiteral("Ан на"));
    EXPECT_EQ(turns[0].text, QStringLiteral("Сдаём в пятницу"));
    EXPECT_EQ(turns[0].time, QStringLiteral("00:0 1"));
    EXPECT_EQ(found->duration, QStringLiteral("01: 00"));
    EXPECT_EQ(library.madeOn(found->id), QStringLiteral("Пик сель"));
    const std::optional<L::Digest> summary = library.summary(found->id);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text, QStringLiteral("Итог :\n\tсдаём в пятницу"));
    EXPECT_EQ(summary->points, QStringList{QStringLiteral("Пункт ")});
    EXPECT_EQ(summary->decisions, QStringList{QStringLiteral("Реш ение")});
    EXPECT_EQ(summary->tasks, QStringList{QStringLiteral("Сдать  отчёт")});
    EXPECT_EQ(summary->added, QStringList{QStringLiteral("Новое ")});
    EXPECT_EQ(summary->done, QStringList{QStringLiteral("Сде лано")});
    EXPECT_EQ(summary->due, (std::map<QString, QDateTime>{{QStringLiteral("Сдать  отчёт"), march.addDays(4)}}));
    EXPECT_EQ(note, QStringLiteral("Заметка \nвторая строка третья"));
}

TEST_F(LinkServiceTest, OnlyLocalNetworksAreListenedOnAndHeard) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    // The computer has a private and a public address on its end; the peer, a private one and
    // one from a documentation range, which counts as public.
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/24", "dev", here});
    nets.ip(Side::computer, {"addr", "add", "198.51.100.1/24", "dev", here});
    nets.ip(Side::computer, {"route", "add", "203.0.113.0/24", "dev", here});
    nets.ip(Side::peer, {"addr", "add", "10.77.0.2/24", "dev", there});
    nets.ip(Side::peer, {"addr", "add", "203.0.113.5/24", "dev", there});
    nets.ip(Side::peer, {"route", "add", "198.51.100.0/24", "dev", there});

    const auto inside = startOnTheComputer(nets, seams());
    const QString code = link->code();
    const auto fromPeer = [&](const QString& from, const QString& to) {
        return phone(pullAll, {code, {}, {}, from}, {to, link->port(), nets.joiner(Side::peer)});
    };

    struct Case {
        const char* from;
        const char* to;
        const char* error; // empty: served
    };
    const Case cases[] = {
        {"10.77.0.2", "10.77.0.1", ""},
        // Reset at accept: the computer never says a word of TLS to it.
        {"203.0.113.5", "10.77.0.1", "handshake failed"},
        // Nothing listens on the computer's public address.
        {"10.77.0.2", "198.51.100.1", "connection refused"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = fromPeer(QString::fromUtf8(c.from), QString::fromUtf8(c.to));
        const std::string expected = c.error;
        EXPECT_EQ(outcome.answer.has_value(), expected.empty()) << c.from << " → " << c.to;
        EXPECT_EQ(outcome.error.substr(0, expected.size()), expected) << c.from << " → " << c.to;
    }
    EXPECT_EQ(journal().filter(QStringLiteral("связка: соединение не из локальной сети отклонено - 203.0.113.5")).size(),
              1);
    EXPECT_TRUE(journal().filter(QStringLiteral("связка: приём не удался")).isEmpty())
        << "no handshake was even tried";

    // A network joined after the start (the Wi-Fi coming up) is listened on once it is there.
    nets.ip(Side::computer, {"addr", "add", "192.168.77.1/24", "dev", here});
    nets.ip(Side::peer, {"addr", "add", "192.168.77.2/24", "dev", there});
    bool served = false;
    for (int attempt = 0; attempt < 100 && !served; ++attempt) {
        served = fromPeer(QStringLiteral("192.168.77.2"), QStringLiteral("192.168.77.1")).answer.has_value();
        if (!served) test::spin(100ms);
    }
    EXPECT_TRUE(served);
    EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
    link.reset();
}

// Fault mended: a program of this computer bound the link's port with IP_FREEBIND on an address
// before the address came up; the link could not bind there and said nothing, and the publication
// kept sending the phone to that port, where the program got its ClientHello. Now the link says
// so, moves to a port free on every address and publishes that one: the phone reaches the link
// on each network, the program nothing.
TEST_F(LinkServiceTest, APortTakenOnAnAddressBeforeItComesUpMovesTheLinkAndItsPublication) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/24", "dev", here});
    nets.ip(Side::peer, {"addr", "add", "10.77.0.2/24", "dev", there});

    QList<quint16> published;
    Link::Seams recorded = seams();
    QList<quint16> standing;
    recorded.publisher = [&] { return std::make_unique<PortsPublisher>(published, standing); };
    const auto inside = startOnTheComputer(nets, std::move(recorded));
    const quint16 first = link->port();
    ASSERT_EQ(published, QList<quint16>{first});

    // The other program, on the computer's side, on an address the computer does not have yet.
    const int squatter = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(squatter, 0);
    const int on = 1;
    ASSERT_EQ(::setsockopt(squatter, IPPROTO_IP, IP_FREEBIND, &on, sizeof on), 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(first);
    ::inet_pton(AF_INET, "192.168.77.1", &at.sin_addr);
    ASSERT_EQ(::bind(squatter, reinterpret_cast<sockaddr*>(&at), sizeof at), 0) << std::strerror(errno);
    ASSERT_EQ(::listen(squatter, 16), 0);

    // The Wi-Fi comes up.
    nets.ip(Side::computer, {"addr", "add", "192.168.77.1/24", "dev", here});
    nets.ip(Side::peer, {"addr", "add", "192.168.77.2/24", "dev", there});
    // Listening again once the new port's publication stands, not before.
    ASSERT_TRUE(test::waitUntil([&] {
        return published.size() == 2 && standing.size() == 2 && link->state() == Link::State::listening &&
               link->port() == published.last();
    })) << journal().join('\n').toStdString();
    const quint16 moved = link->port();
    EXPECT_NE(moved, first);
    EXPECT_EQ(journal()
                  .filter(QStringLiteral("ОТКАЗ · связка: порт %1 на 192.168.77.1 занят другой программой - "
                                         "перехожу на порт %2")
                              .arg(first)
                              .arg(moved))
                  .size(),
              1)
        << journal().join('\n').toStdString();

    const QString code = link->code();
    for (const auto& [from, to] :
         {std::pair{"192.168.77.2", "192.168.77.1"}, std::pair{"10.77.0.2", "10.77.0.1"}}) {
        const Outcome outcome = phone(pullAll, {code, {}, {}, QString::fromUtf8(from)},
                                      {QString::fromUtf8(to), published.last(), nets.joiner(Side::peer)});
        EXPECT_TRUE(outcome.answer) << from << " → " << to << ": " << outcome.error;
    }
    EXPECT_LT(::accept(squatter, nullptr, nullptr), 0) << "the program heard from nobody";
    ::close(squatter);
    link.reset();
}

// A /64 beyond a router is one party's: its addresses count as one source. On the computer's own
// link every machine shares the /64 (and fe80::/64), so there each address counts as itself.
TEST_F(LinkServiceTest, AnIPv6NetworkBeyondARouterCountsAsOneSourceAnAddressOnTheLinkAsItself) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    nets.ip(Side::computer, {"addr", "add", "fd77::1/64", "dev", here, "nodad"});
    nets.ip(Side::computer, {"route", "add", "fd78::/48", "via", "fd77::2"});
    for (int i = 2; i <= 8; ++i)
        nets.ip(Side::peer, {"addr", "add", QStringLiteral("fd77::%1/64").arg(i), "dev", there, "nodad"});
    for (int i = 2; i <= 8; ++i)
        nets.ip(Side::peer, {"addr", "add", QStringLiteral("fd78::%1/64").arg(i), "dev", there, "nodad"});
    nets.ip(Side::peer, {"addr", "add", "fd78:0:0:1::2/64", "dev", there, "nodad"});

    const auto inside = startOnTheComputer(nets, seams());
    const QString code = link->code();
    QString wrong = code;
    wrong[1] = wrong[1] == u'2' ? u'3' : u'2';
    const auto fromPeer = [&](const QString& from, const QString& withCode) {
        return phone(pullAll, {withCode, {}, {}, from}, {QStringLiteral("fd77::1"), link->port(), nets.joiner(Side::peer)});
    };
    const QString blocked = QStringLiteral("связка: слишком много неудачных попыток связи - приём закрыт на 60 с");

    ASSERT_TRUE(fromPeer(QStringLiteral("fd78::8"), code).answer) << "a phone pairs from the network";
    // Five addresses of one /64 beyond the router, one wrong key each: one source's five failures.
    for (int i = 2; i <= 6; ++i)
        EXPECT_FALSE(fromPeer(QStringLiteral("fd78::%1").arg(i), wrong).answer);
    EXPECT_EQ(journal().filter(blocked).size(), 1);
    EXPECT_FALSE(fromPeer(QStringLiteral("fd78::7"), code).answer) << "another address of the blocked /64";
    EXPECT_TRUE(fromPeer(QStringLiteral("fd78:0:0:1::2"), code).answer) << "another /64";
    EXPECT_TRUE(fromPeer(QStringLiteral("fd78::8"), code).answer) << "the paired phone in the blocked /64";

    // On the link: five wrong keys from one address block that address alone.
    for (int round = 0; round < HandshakeGuard::perSource; ++round)
        EXPECT_FALSE(fromPeer(QStringLiteral("fd77::3"), wrong).answer);
    EXPECT_EQ(journal().filter(blocked).size(), 2);
    EXPECT_FALSE(fromPeer(QStringLiteral("fd77::3"), code).answer) << "the blocked address waits";
    EXPECT_TRUE(fromPeer(QStringLiteral("fd77::4"), code).answer) << "its neighbour on the link does not";
    link.reset();
}

TEST_F(LinkServiceTest, LinksToThisComputerItsNeighboursOrRedirectedIntoItAreRefusedAndNothingReachesThem) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    // The computer has a private address and two public ones (documentation ranges count as
    // public); the peer is a neighbour on its public /24 and the router to a public host beyond.
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/24", "dev", here});
    nets.ip(Side::computer, {"addr", "add", "198.51.100.1/24", "dev", here});
    nets.ip(Side::computer, {"addr", "add", "2001:db8:77::1/64", "dev", here, "nodad"});
    nets.ip(Side::computer, {"route", "add", "203.0.113.0/24", "via", "10.77.0.2"});
    nets.ip(Side::peer, {"addr", "add", "10.77.0.2/24", "dev", there});
    nets.ip(Side::peer, {"addr", "add", "198.51.100.7/24", "dev", there});
    nets.ip(Side::peer, {"addr", "add", "203.0.113.5/24", "dev", there});

    Link::Seams onTheComputer = seams();
    onTheComputer.follow = Link::Seams::live().follow;
    onTheComputer.resolve = [](QString host) -> QCoro::Task<QList<QHostAddress>> {
        if (host == u"sorvel-computer.example")
            co_return QList<QHostAddress>{QHostAddress(QStringLiteral("198.51.100.1")),
                                          QHostAddress(QStringLiteral("2001:db8:77::1"))};
        auto resolving = Link::Seams::live().resolve(host);
        QList<QHostAddress> addresses = co_await std::move(resolving);
        co_return addresses;
    };
    const auto inside = startOnTheComputer(nets, std::move(onTheComputer));
    const auto plain = [](const QByteArray&) { return test::AnsweringServer::ok("video"); };
    // On every address of the computer, loopback included.
    test::AnsweringServer own(QHostAddress::Any, plain);
    std::unique_ptr<test::AnsweringServer> neighbour;
    std::unique_ptr<test::AnsweringServer> beyond;
    {
        const auto onThePeer = nets.enter(Side::peer);
        neighbour = std::make_unique<test::AnsweringServer>(QHostAddress(QStringLiteral("198.51.100.7")), plain);
        beyond = std::make_unique<test::AnsweringServer>(
            QHostAddress(QStringLiteral("203.0.113.5")), [&](const QByteArray& head) {
                const QByteArray path = test::AnsweringServer::path(head);
                if (path == "/to-loopback")
                    return test::AnsweringServer::redirect(own.url(QStringLiteral("127.0.0.1"), QStringLiteral("/v")));
                if (path == "/to-itself")
                    return test::AnsweringServer::redirect(own.url(QStringLiteral("198.51.100.1"), QStringLiteral("/v")));
                return test::AnsweringServer::ok("video");
            });
    }
    const auto send = [&](const QUrl& address) {
        return phone(
            [&](PhoneConnection& connection) {
                connection.sendFrame(L::write(envelope(L::Kind::link, address.toString())));
                return connection.receiveFrame();
            },
            {link->code(), {}, {}, QStringLiteral("10.77.0.2")},
            {QStringLiteral("10.77.0.1"), link->port(), nets.joiner(Side::peer)});
    };

    const QString internal = QStringLiteral("Ссылка ведёт во внутреннюю сеть - с телефона такие не принимаются");
    const QUrl refused[] = {
        own.url(QStringLiteral("198.51.100.1"), QStringLiteral("/v")),
        own.url(QStringLiteral("2001:db8:77::1"), QStringLiteral("/v")),
        own.url(QStringLiteral("sorvel-computer.example"), QStringLiteral("/v")),
        neighbour->url(QStringLiteral("198.51.100.7"), QStringLiteral("/v")),
        beyond->url(QStringLiteral("203.0.113.5"), QStringLiteral("/to-loopback")),
        beyond->url(QStringLiteral("203.0.113.5"), QStringLiteral("/to-itself")),
    };
    for (const QUrl& address : refused) {
        const Outcome outcome = send(address);
        ASSERT_TRUE(outcome.answer) << address.toString().toStdString() << ": " << outcome.error;
        const L::Receipt receipt = L::readReceipt(*outcome.answer);
        EXPECT_FALSE(receipt.accepted) << address.toString().toStdString();
        EXPECT_EQ(receipt.reason, internal) << address.toString().toStdString();
        EXPECT_TRUE(lastLine(QStringLiteral("связка: приём не удался - ")).endsWith(internal))
            << address.toString().toStdString();
    }
    EXPECT_EQ(own.connections(), 0) << "nothing reached the computer's own server";
    EXPECT_EQ(neighbour->connections(), 0);
    EXPECT_EQ(beyond->connections(), 2) << "only the redirects themselves were asked";
    EXPECT_TRUE(queue->jobs().isEmpty());

    // A link whose answers stay outside is taken.
    const Outcome outside = send(beyond->url(QStringLiteral("203.0.113.5"), QStringLiteral("/video")));
    ASSERT_TRUE(outside.answer) << outside.error;
    EXPECT_EQ(*outside.answer, QByteArray(R"({"accepted":true})"));
    EXPECT_EQ(queue->jobs().size(), 1);
    EXPECT_EQ(own.connections(), 0);
    link.reset();
}

// The phone's pulls, unpaired, through each flood that kept a first pairing out, over a link that
// holds every packet 20 ms each way and on the real clock, so a handshake takes as long as a
// phone's over Wi-Fi and the flood's stalls run out as they would. Each flood meets a link of its
// own; each pull comes from an address that never paired. Fault mended: a phone whose hello came
// in two segments 300 ms apart was pushed out by a stalling or trickling crowd before its second
// came, as the connection silent longest, and ended with "unexpected eof". A crowd of hellos cut
// halfway keeps the places a hello under way is given, but not from a phone that shows the key.
TEST_F(LinkServiceTest, AnUnpairedPhonePullsThroughEachFloodBehindADelayedLink) {
    test::NetworkNamespaces nets(20ms);
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    const QString scope = u'%' + there;
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/16", "dev", here});
    nets.ip(Side::computer, {"addr", "add", "fd77::1/64", "dev", here, "nodad"});
    nets.ip(Side::computer, {"addr", "add", "fe80::1/64", "dev", here, "nodad"});
    QStringList ipv4Stalls;
    for (int i = 1; i <= 30; ++i)
        ipv4Stalls.append(QStringLiteral("10.77.1.%1").arg(i));
    QStringList networkStalls;
    for (int i = 0; i < 256; ++i)
        networkStalls.append(QStringLiteral("fd77::a:%1").arg(i, 0, 16));
    const auto phones = [](int from, int count) {
        QStringList addresses;
        for (int i = from; i < from + count; ++i)
            addresses.append(QStringLiteral("10.77.0.%1").arg(i));
        return addresses;
    };
    const QStringList peerAddresses = ipv4Stalls + phones(100, 3) + phones(110, 5) + phones(120, 5) + phones(130, 3);
    for (const QString& address : std::as_const(peerAddresses))
        nets.ip(Side::peer, {"addr", "add", address + QStringLiteral("/16"), "dev", there});
    for (const QString& address :
         networkStalls + QStringList{"fd77::100", "fd77::101", "fd77::102", "fe80::66", "fe80::100", "fe80::101", "fe80::102"})
        nets.ip(Side::peer, {"addr", "add", address + QStringLiteral("/64"), "dev", there, "nodad"});

    const auto inside = nets.enter(Side::computer);
    struct Case {
        const char* what;
        QStringList stalls;
        // Junk connections one after another before the pulls, from that address.
        int junk;
        QString junkFrom;
        QStringList phones;
        QString to;
        // The phone's hello in two segments this far apart.
        std::chrono::milliseconds gap{0};
        test::StallOptions crowd{};
    };
    // A stranger's hello cut in half: a hello under way, which keeps its place from other
    // strangers, though not from a phone that shows the key.
    const QByteArray halfAHello = phone::PhoneConnection::hello({QStringLiteral("999999"), {}, {}, {}}).left(150);
    const Case cases[] = {
        {"30 stalling IPv4 addresses", ipv4Stalls, 0, {}, phones(100, 3), "10.77.0.1"},
        {"30 stalling IPv4 addresses, a hello in two pieces", ipv4Stalls, 0, {}, phones(110, 5), "10.77.0.1", 300ms},
        {"30 trickling IPv4 addresses, a hello in two pieces", ipv4Stalls, 0, {}, phones(120, 5), "10.77.0.1", 300ms,
         {.trickle = 50ms}},
        {"30 IPv4 addresses stalling halfway through a hello", ipv4Stalls, 0, {}, phones(130, 3), "10.77.0.1", 0ms,
         {.first = halfAHello}},
        {"256 stalling addresses of the network's /64", networkStalls, 0, {}, {"fd77::100", "fd77::101", "fd77::102"},
         "fd77::1"},
        {"6 link-local junk connections", {}, 6, "fe80::66" + scope,
         {"fe80::100" + scope, "fe80::101" + scope, "fe80::102" + scope}, "fe80::1" + scope},
    };
    for (const Case& c : cases) {
        link.reset();
        Link::Seams onTheComputer = seams();
        onTheComputer.clock = Clock::monotonic();
        onTheComputer.addresses = Link::Seams::live().addresses;
        startLink(std::move(onTheComputer));
        const quint16 port = link->port();
        const QString code = link->code();

        std::unique_ptr<test::Stalls> stalls;
        if (!c.stalls.isEmpty()) {
            stalls = std::make_unique<test::Stalls>(nets.joiner(Side::peer), c.stalls, c.to, port, c.crowd);
            // Past the eight places, newcomers push out what they can.
            ASSERT_TRUE(test::waitUntil([&] { return stalls->made() >= 2 * c.stalls.size() || !stalls->running(); }, 30s))
                << c.what << ": " << stalls->made();
            ASSERT_TRUE(stalls->running()) << c.what << ": " << stalls->failure().toStdString();
        }
        if (c.junk > 0) {
            const QString blocked = QStringLiteral("связка: слишком много неудачных попыток связи - приём закрыт");
            const qsizetype before = journal().filter(blocked).size();
            std::atomic_int ended = 0;
            std::thread junk([&] {
                nets.joiner(Side::peer)();
                for (int i = 0; i < c.junk; ++i)
                    ended += test::sendJunk(c.junkFrom, c.to, port);
            });
            EXPECT_TRUE(test::waitUntil([&] { return ended.load() == c.junk; }, 60s)) << c.what;
            junk.join();
            EXPECT_EQ(journal().filter(blocked).size(), before + 1) << c.what << ": the junk's own address is shut out";
        }
        int pulled = 0;
        for (const QString& from : c.phones) {
            const Outcome outcome = phone(pullAll, {code, {}, {}, from, c.gap}, {c.to, port, nets.joiner(Side::peer)});
            EXPECT_TRUE(outcome.answer) << c.what << ", from " << from.toStdString() << ": " << outcome.error;
            pulled += outcome.answer.has_value();
        }
        EXPECT_EQ(pulled, c.phones.size()) << c.what << ": " << pulled << " of " << c.phones.size() << " pulls";
        if (stalls) {
            EXPECT_TRUE(stalls->running()) << c.what << ": the flood lasted through the pulls";
            EXPECT_GT(stalls->cut(), 0) << c.what << ": the flood was pushed out as it came";
            stalls.reset();
        }
        EXPECT_TRUE(test::waitUntil([&] { return link->receiving() == 0; }));
        link.reset();
    }
}

// Faults mended: after "ip route add local 198.18.7.0/24 dev lo" every address of the prefix is this
// computer's, though no interface carries one; a link there reached the computer's own server. So
// did, over IPv6, a link to a prefix a policy rule sends to a table of its own whose route is
// `local`; over IPv4 the kernel answers such a connection with no way back, yet the link was taken.
TEST_F(LinkServiceTest, ALinkToAnAddressThisComputerRoutesToItselfIsRefusedAndNothingReachesIt) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/24", "dev", here});
    nets.ip(Side::computer, {"route", "add", "203.0.113.0/24", "via", "10.77.0.2"});
    // In the local table (where ip puts a local route), in the main one, and for IPv6.
    nets.ip(Side::computer, {"route", "add", "local", "198.18.7.0/24", "dev", "lo"});
    nets.ip(Side::computer, {"route", "add", "local", "192.0.2.0/24", "dev", "lo", "table", "main"});
    nets.ip(Side::computer, {"-6", "route", "add", "local", "2001:db8:99::/64", "dev", "lo"});
    // Through policy rules to tables of their own, as a transparent proxy's rules look.
    nets.ip(Side::computer, {"-6", "rule", "add", "to", "2001:db8:77::/64", "lookup", "103"});
    nets.ip(Side::computer, {"-6", "route", "add", "local", "default", "dev", "lo", "table", "103"});
    nets.ip(Side::computer, {"rule", "add", "to", "198.18.9.0/24", "lookup", "104"});
    nets.ip(Side::computer, {"route", "add", "local", "default", "dev", "lo", "table", "104"});
    nets.ip(Side::peer, {"addr", "add", "10.77.0.2/24", "dev", there});
    nets.ip(Side::peer, {"addr", "add", "203.0.113.5/24", "dev", there});

    Link::Seams onTheComputer = seams();
    onTheComputer.follow = Link::Seams::live().follow;
    onTheComputer.resolve = Link::Seams::live().resolve;
    const auto inside = startOnTheComputer(nets, std::move(onTheComputer));
    const auto plain = [](const QByteArray&) { return test::AnsweringServer::ok("video"); };
    // On every address of the computer, those of its local routes included.
    test::AnsweringServer own(QHostAddress::Any, plain);
    std::unique_ptr<test::AnsweringServer> beyond;
    {
        const auto onThePeer = nets.enter(Side::peer);
        beyond = std::make_unique<test::AnsweringServer>(QHostAddress(QStringLiteral("203.0.113.5")), [&](const QByteArray& head) {
            const QByteArray path = test::AnsweringServer::path(head);
            return test::AnsweringServer::redirect(
                own.url(QString::fromLatin1(path == "/to-a-rule" ? "2001:db8:77::5" : "198.18.7.1"), QStringLiteral("/v")));
        });
    }
    const QString internal = QStringLiteral("Ссылка ведёт во внутреннюю сеть - с телефона такие не принимаются");
    const QUrl refused[] = {
        own.url(QStringLiteral("198.18.7.1"), QStringLiteral("/v")),
        own.url(QStringLiteral("198.18.7.200"), QStringLiteral("/v")),
        own.url(QStringLiteral("192.0.2.9"), QStringLiteral("/v")),
        own.url(QStringLiteral("2001:db8:99::5"), QStringLiteral("/v")),
        own.url(QStringLiteral("2001:db8:77::5"), QStringLiteral("/v")),
        own.url(QStringLiteral("198.18.9.4"), QStringLiteral("/v")),
        beyond->url(QStringLiteral("203.0.113.5"), QStringLiteral("/to-a-local-route")),
        beyond->url(QStringLiteral("203.0.113.5"), QStringLiteral("/to-a-rule")),
    };
    for (const QUrl& address : refused) {
        const Outcome outcome = phone(
            [&](PhoneConnection& connection) {
                connection.sendFrame(L::write(envelope(L::Kind::link, address.toString())));
                return connection.receiveFrame();
            },
            {link->code(), {}, {}, QStringLiteral("10.77.0.2")},
            {QStringLiteral("10.77.0.1"), link->port(), nets.joiner(Side::peer)});
        ASSERT_TRUE(outcome.answer) << address.toString().toStdString() << ": " << outcome.error;
        const L::Receipt receipt = L::readReceipt(*outcome.answer);
        EXPECT_FALSE(receipt.accepted) << address.toString().toStdString();
        EXPECT_EQ(receipt.reason, internal) << address.toString().toStdString();
    }
    EXPECT_EQ(own.connections(), 0) << "nothing reached the computer's own server";
    EXPECT_EQ(beyond->connections(), 2) << "only the redirects themselves were asked";
    EXPECT_TRUE(queue->jobs().isEmpty());
    link.reset();
}

// Fault mended: a new source for every connection wrote a journal line each, and half an hour of
// it pushed every earlier line out of the journal. Refusals are now summed per minute.
TEST_F(LinkServiceTest, RefusalsOfFreshSourcesAreSummedPerMinuteInTheJournal) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    // Each connection from a /64 of its own beyond a router: a source of its own.
    constexpr int sources = 300;
    nets.ip(Side::computer, {"addr", "add", "fd77::1/64", "dev", here, "nodad"});
    nets.ip(Side::computer, {"route", "add", "fd79::/32", "via", "fd77::2"});
    nets.ip(Side::peer, {"addr", "add", "fd77::2/64", "dev", there, "nodad"});
    for (int i = 0; i < sources; ++i)
        nets.ip(Side::peer, {"addr", "add", QStringLiteral("fd79:0:%1::2/64").arg(i, 0, 16), "dev", there, "nodad"});

    const auto inside = startOnTheComputer(nets, seams());
    const quint16 port = link->port();
    std::atomic_int ended = 0;
    std::thread junk([&] {
        nets.joiner(Side::peer)();
        for (int i = 0; i < sources; ++i)
            ended += test::sendJunk(QStringLiteral("fd79:0:%1::2").arg(i, 0, 16), QStringLiteral("fd77::1"), port);
    });
    EXPECT_TRUE(test::waitUntil([&] { return ended.load() == sources; }, 120s));
    junk.join();
    const QString failed = QStringLiteral("связка: приём не удался - ");
    const QString summed = QStringLiteral("связка: приём не удался - ещё %1 за минуту, поодиночке не записаны");
    EXPECT_TRUE(test::waitUntil([&] { return journal().filter(failed).size() == 10; }));
    EXPECT_EQ(journal().filter(failed).size(), 10) << "the first ten of the minute, one by one";
    clock.advance(61s);
    EXPECT_TRUE(test::waitUntil([&] { return !journal().filter(summed.arg(sources - 10)).isEmpty(); }))
        << journal().filter(failed).join('\n').toStdString();

    // The next minute begins anew.
    std::thread again([&] {
        nets.joiner(Side::peer)();
        test::sendJunk(QStringLiteral("fd79:0:0::2"), QStringLiteral("fd77::1"), port);
    });
    again.join();
    EXPECT_TRUE(test::waitUntil([&] { return journal().filter(failed).size() == 12; }));
    link.reset();
}

// Fault mended: a crowd that came and went (a dozen fresh addresses a round, held 100 ms, gone
// 100 ms) wrote the pushing-out line again each round, and summed lines said their kind twice.
// Now it is written once a minute, the rest summed, and every line names its kind once.
TEST_F(LinkServiceTest, ACrowdThatComesAndGoesIsJournalledOnceAMinuteAndEveryLineNamesItsKindOnce) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    nets.ip(Side::computer, {"addr", "add", "fd77::1/64", "dev", nets.device(Side::computer), "nodad"});
    constexpr int rounds = 10;
    constexpr int perRound = 12;
    QList<QStringList> crowd(rounds);
    for (int round = 0; round < rounds; ++round)
        for (int i = 0; i < perRound; ++i) {
            // Addresses of the computer's own /64: each a source of its own.
            crowd[round].append(QStringLiteral("fd77::b:%1:%2").arg(round).arg(i));
            nets.ip(Side::peer, {"addr", "add", crowd[round].constLast() + QStringLiteral("/64"), "dev",
                                 nets.device(Side::peer), "nodad"});
        }

    const auto inside = startOnTheComputer(nets, seams());
    const quint16 port = link->port();
    std::atomic_int made = -1;
    std::thread comings([&] {
        nets.joiner(Side::peer)();
        made = test::comeAndGo(crowd, QStringLiteral("fd77::1"), port, 100ms, 100ms);
    });
    EXPECT_TRUE(test::waitUntil([&] { return made.load() >= 0; }, 60s));
    comings.join();
    ASSERT_EQ(made.load(), rounds * perRound) << "every round came whole";
    // The crowd's last handshakes have failed as it went.
    EXPECT_TRUE(test::waitUntil([&] { return journal().filter(QStringLiteral("связка: приём не удался")).size() >= 10; }));

    const QString pushed = QStringLiteral("связка: рукопожатий не закончено 8 - самое давнее прервано ради нового");
    EXPECT_EQ(journal().filter(pushed).size(), 1) << "once for the minute's " << rounds << " rounds";
    clock.advance(61s);
    const QRegularExpression summed(QStringLiteral(
        "связка: рукопожатия прерваны ради новых соединений - ещё [1-9][0-9]* за минуту, поодиночке не записаны$"));
    EXPECT_TRUE(test::waitUntil([&] { return !journal().filter(summed).isEmpty(); }))
        << journal().join(u'\n').toStdString();
    for (const QString& line : journal())
        EXPECT_LE(line.count(QStringLiteral("связка: ")), 1) << line.toStdString();
    link.reset();
}

// A restart does not unpair: the paired phones are kept on disk (0600, by one atomic replace,
// with a mark of the code), and a temporary a killed save left is swept at the start.
TEST_F(LinkServiceTest, APhonePairedBeforeARestartKeepsItsWayInThroughWrongCodesFromAnywhere) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    const QString here = nets.device(Side::computer);
    const QString there = nets.device(Side::peer);
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/24", "dev", here});
    for (int i = 2; i <= 7; ++i)
        nets.ip(Side::peer, {"addr", "add", QStringLiteral("10.77.0.%1/24").arg(i), "dev", there});
    const auto inside = startOnTheComputer(nets, seams());
    // SORVEL starts again, on the same side.
    const auto restart = [&] {
        link.reset();
        Link::Seams again = seams();
        again.addresses = Link::Seams::live().addresses;
        startLink(std::move(again));
    };
    const QString code = link->code();
    QString wrong = code;
    wrong[3] = wrong[3] == u'2' ? u'3' : u'2';
    const auto fromPeer = [&](const QString& from, const QString& withCode) {
        return phone(pullAll, {withCode, {}, {}, from}, {QStringLiteral("10.77.0.1"), link->port(), nets.joiner(Side::peer)});
    };
    ASSERT_TRUE(fromPeer(QStringLiteral("10.77.0.2"), code).answer) << "the phone pairs";

    const QString stored = PairedPhones::path();
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(stored).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const QFileInfo file(stored);
    const QString leftover =
        file.path() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".tmp-4194305-killed");
    QFile left(leftover);
    ASSERT_TRUE(left.open(QIODevice::WriteOnly));
    left.write("{\"code\":");
    left.close();

    restart();
    EXPECT_FALSE(QFile::exists(leftover)) << "a killed save's temporary is swept";
    for (int round = 0; round < HandshakeGuard::perSource; ++round)
        for (int source = 3; source <= 6; ++source)
            EXPECT_FALSE(fromPeer(QStringLiteral("10.77.0.%1").arg(source), wrong).answer);
    EXPECT_FALSE(journal().filter(QStringLiteral("связка: слишком много неудачных попыток связи - приём закрыт на 60 с")).isEmpty());
    EXPECT_TRUE(fromPeer(QStringLiteral("10.77.0.2"), code).answer) << "paired before the restart";
    EXPECT_FALSE(fromPeer(QStringLiteral("10.77.0.7"), code).answer) << "never paired: waits out the block";

    // A new code forgets the pairing, on disk too.
    link->newCode();
    ASSERT_TRUE(test::waitUntil([&] { return link->state() == Link::State::listening; }));
    restart();
    for (int round = 0; round < HandshakeGuard::perSource; ++round)
        for (int source = 3; source <= 6; ++source)
            EXPECT_FALSE(fromPeer(QStringLiteral("10.77.0.%1").arg(source), wrong).answer);
    EXPECT_FALSE(fromPeer(QStringLiteral("10.77.0.2"), link->code()).answer) << "paired with the old code only";
    link.reset();
}

// Characters that draw nothing leave titles, the phone's name and the journal from a phone on the
// network by one rule, Unicode's default-ignorable code points (unassigned ones too) and the blanks
// beside them: a title keeps a space for each, a file name holding one is refused. A variation
// selector after what it varies (an emoji) is kept. Fault mended: the Khmer inherent vowels, the
// Mongolian variation selectors, the Khitan filler and unassigned default-ignorables stayed, and an
// upload named with one was stored under that name.
TEST_F(LinkServiceTest, InvisibleCharactersLeavePhoneTextAndRefuseUploadNames) {
    test::NetworkNamespaces nets;
    if (!nets.ready()) GTEST_SKIP() << nets.why().toStdString();
    nets.ip(Side::computer, {"addr", "add", "10.77.0.1/24", "dev", nets.device(Side::computer)});
    nets.ip(Side::peer, {"addr", "add", "10.77.0.2/24", "dev", nets.device(Side::peer)});
    const auto inside = startOnTheComputer(nets, seams());
    int n = 0;
    const auto send = [&](const QString& name, const QString& title, const QString& from) {
        return phone(
            [&](PhoneConnection& c) {
                L::Envelope request = envelope(L::Kind::audio, title);
                request.name = name;
                request.from = from;
                request.bytes = 4;
                request.uuid = QStringLiteral("PHONE-%1").arg(++n);
                c.sendFrame(L::write(request));
                c.send("abcd");
                return c.receiveFrame();
            },
            {link->code(), {}, {}, QStringLiteral("10.77.0.2")},
            {QStringLiteral("10.77.0.1"), link->port(), nets.joiner(Side::peer)});
    };
    struct Case {
        char32_t c;
        const char* what;
    };
    const Case invisible[] = {
        {0x3164, "Hangul filler"},
        {0x115F, "Hangul choseong filler"},
        {0x1160, "Hangul jungseong filler"},
        {0xFFA0, "halfwidth Hangul filler"},
        {0x034F, "combining grapheme joiner"},
        {0x17B4, "Khmer vowel inherent AQ"},
        {0x17B5, "Khmer vowel inherent AA"},
        {0x180B, "Mongolian free variation selector one"},
        {0x180C, "Mongolian free variation selector two"},
        {0x180D, "Mongolian free variation selector three"},
        {0x180F, "Mongolian free variation selector four"},
        {0xFE0F, "variation selector alone"},
        {0xFE00, "variation selector alone"},
        {0xE0100, "variation selector supplement alone"},
        {0x2800, "Braille pattern blank"},
        {0x16FE4, "Khitan small script filler"},
        {0x2065, "unassigned, default-ignorable"},
        {0xFFF0, "unassigned, default-ignorable"},
        {0xE0080, "unassigned, default-ignorable"},
        {0xE01F0, "unassigned, default-ignorable"},
    };
    for (const Case& c : invisible) {
        const QString mark = QString::fromUcs4(&c.c, 1);
        const std::string what = QString::number(int(c.c), 16).toStdString() + " (" + c.what + ")";
        EXPECT_FALSE(send(QStringLiteral("na") + mark + QStringLiteral("me.m4a"), QStringLiteral("Звонок"),
                          QStringLiteral("Пиксель"))
                         .answer)
            << what;
        const Outcome titled = send(QStringLiteral("call.m4a"), QStringLiteral("Зво") + mark + QStringLiteral("нок"),
                                    QStringLiteral("Пик") + mark + QStringLiteral("сель"));
        ASSERT_TRUE(titled.answer) << what << ": " << titled.error;
        ASSERT_FALSE(queue->jobs().isEmpty());
        EXPECT_EQ(queue->jobs().constLast().title, QStringLiteral("Зво нок")) << what;
        EXPECT_EQ(link->last(), QStringLiteral("Зво нок · с телефона «Пик сель»")) << what;
        EXPECT_TRUE(lastLine(QStringLiteral("связка: принял "))
                        .endsWith(QStringLiteral("связка: принял «Зво нок» с телефона «Пик сель»")))
            << what;
        // Alone at the start, too.
        EXPECT_EQ(L::plain(mark + QStringLiteral("Звонок")), QStringLiteral(" Звонок")) << what;
    }
    EXPECT_TRUE(importedFiles().filter(QStringLiteral("na")).isEmpty()) << importedFiles().join(u'|').toStdString();
    const QString heart = QStringLiteral("Звонок \u2764\uFE0F");
    const Outcome kept = send(QStringLiteral("call \u2764\uFE0F.m4a"), heart, QStringLiteral("Пиксель"));
    ASSERT_TRUE(kept.answer) << kept.error;
    EXPECT_EQ(queue->jobs().constLast().title, heart);
    EXPECT_TRUE(importedFiles().contains(QStringLiteral("call \u2764\uFE0F.m4a")));
    link.reset();
}

} // namespace
} // namespace sorvel::proto
