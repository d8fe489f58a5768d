// Publishing the link through Avahi: the publisher's answers to the client's and the entry
// group's reports, then the real client library without a daemon and with one.

#include "Platform/Link/AvahiPublisher.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"

#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <avahi-common/error.h>
#include <gtest/gtest.h>

namespace sorvel::platform {
namespace {

using namespace std::chrono_literals;

// Records the calls; entry points are distinct fake addresses never dereferenced.
class CallsDouble final : public AvahiCalls {
public:
    // Shared with the test because the publisher takes ownership of the double itself: through its
    // own pointer the test can go on reading the calls, clear them and set the next answers.
    struct Log {
        QStringList calls;
        // Answers for the coming addService calls, taken from the front; once the list is empty
        // every add succeeds with 0.
        QList<int> addResults;
    };
    explicit CallsDouble(std::shared_ptr<Log> log)
        : m_log(std::move(log)) {}

    // The log's length goes into the address, so handles differ within one log: the first client
    // is 0x1001, and one made after a cleared log and a "free client" is 0x1002. The error
    // argument is left alone, as creation does not fail here.
    AvahiClient* newClient(AvahiPublisher&, int&) override {
        m_log->calls.append(QStringLiteral("client"));
        return reinterpret_cast<AvahiClient*>(quintptr(0x1000 + m_log->calls.size()));
    }
    void freeClient(AvahiClient*) override { m_log->calls.append(QStringLiteral("free client")); }
    AvahiEntryGroup* newGroup(AvahiClient*, AvahiPublisher&) override {
        m_log->calls.append(QStringLiteral("group"));
        return reinterpret_cast<AvahiEntryGroup*>(quintptr(0x2000 + m_log->calls.size()));
    }
    int addService(AvahiEntryGroup*, const QByteArray& name, quint16 port) override {
        // Logged before the result is taken, so a refused add shows in the calls as well.
        m_log->calls.append(QStringLiteral("add %1 %2").arg(QString::fromUtf8(name)).arg(port));
        return m_log->addResults.isEmpty() ? 0 : m_log->addResults.takeFirst();
    }
    // Success here only means that the group was handed over. Whether the name was established is
    // told by the test through groupChanged.
    int commit(AvahiEntryGroup*) override {
        m_log->calls.append(QStringLiteral("commit"));
        return 0;
    }
    void freeGroup(AvahiEntryGroup*) override { m_log->calls.append(QStringLiteral("free group")); }
    int clientError(AvahiClient*) override { return m_error; }
    // Uses the library's real texts, so the expected messages below are Avahi's own wording.
    QString errorText(int error) override { return QString::fromUtf8(avahi_strerror(error)); }

    // What the client reports as its last error; it gives "Daemon connection failed" in the
    // disconnect step.
    int m_error = AVAHI_ERR_DISCONNECTED;

private:
    std::shared_ptr<Log> m_log;
};

// Equals the first client the double hands out, since that call is the first in the log.
AvahiClient* const someClient = reinterpret_cast<AvahiClient*>(quintptr(0x1001));
AvahiEntryGroup* const someGroup = reinterpret_cast<AvahiEntryGroup*>(quintptr(0x2003));

// Plays Avahi's side by hand: each clientChanged or groupChanged call is a report the library
// would deliver, and the log shows the publisher's answer. The steps build on each other, as the
// name and the state carry over from one to the next.
TEST(AvahiPublisher, RunningCollisionAndDisconnect) {
    auto log = std::make_shared<CallsDouble::Log>();
    AvahiPublisher publisher("_sorvel._tcp", std::make_unique<CallsDouble>(log));
    QStringList established;
    QStringList failed;
    QObject::connect(&publisher, &ServicePublisher::established,
                     [&](const QString& name) { established.append(name); });
    QObject::connect(&publisher, &ServicePublisher::failed,
                     [&](const QString& reason) { failed.append(reason); });

    publisher.publish(QStringLiteral("Рабочий"), 4242);
    // Publishing only makes a client. The group has to wait until the client reports a running
    // daemon.
    EXPECT_EQ(log->calls, QStringList{QStringLiteral("client")});
    // No daemon yet: waiting, told as a failure, nothing published.
    publisher.clientChanged(someClient, AVAHI_CLIENT_CONNECTING);
    // The double's clientError would give the disconnect text, so this message belongs to the
    // connecting state and not to the last error.
    EXPECT_EQ(failed, QStringList{QStringLiteral("Daemon not running")});
    publisher.clientChanged(someClient, AVAHI_CLIENT_S_RUNNING);
    // The first entry is the client made earlier, so it is skipped. The service must be added
    // before the commit, which is what makes Avahi register the group.
    EXPECT_EQ(log->calls.mid(1), (QStringList{QStringLiteral("group"), QStringLiteral("add Рабочий 4242"),
                                              QStringLiteral("commit")}));
    EXPECT_TRUE(established.isEmpty()) << "listening waits for the group's confirmation";
    publisher.groupChanged(someGroup, AVAHI_ENTRY_GROUP_REGISTERING);
    EXPECT_TRUE(established.isEmpty());
    publisher.groupChanged(someGroup, AVAHI_ENTRY_GROUP_ESTABLISHED);
    EXPECT_EQ(established, QStringList{QStringLiteral("Рабочий")});

    // Another computer holds the name: the alternative one is published.
    log->calls.clear();
    publisher.groupChanged(someGroup, AVAHI_ENTRY_GROUP_COLLISION);
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("free group"), QStringLiteral("group"),
                                       QStringLiteral("add Рабочий #2 4242"), QStringLiteral("commit")}));
    publisher.groupChanged(someGroup, AVAHI_ENTRY_GROUP_ESTABLISHED);
    // The name told to listeners is the one really published, not the one first asked for.
    EXPECT_EQ(established.constLast(), QStringLiteral("Рабочий #2"));

    // The daemon goes away: told, and a new client waits for it.
    log->calls.clear();
    publisher.clientChanged(someClient, AVAHI_CLIENT_FAILURE);
    EXPECT_EQ(failed.constLast(), QStringLiteral("Daemon connection failed"));
    ASSERT_TRUE(test::waitUntil([&] { return log->calls.contains(QStringLiteral("client")); }));
    // No "free group" appears: freeing an Avahi client also frees its groups, so a separate call
    // afterwards would touch a group that is gone. The wait leaves room for the new client to come
    // from the event loop.
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("free client"), QStringLiteral("client")}));

    // A collision already at adding takes the alternative name at once.
    log->calls.clear();
    // One refusal is queued. The add of "Рабочий #2" takes it, the list is then empty, and the add
    // of "Рабочий #3" succeeds. The start from #2 shows that the name won earlier outlives the
    // reconnect, and both adds use the same group.
    log->addResults = {AVAHI_ERR_COLLISION};
    publisher.clientChanged(someClient, AVAHI_CLIENT_S_RUNNING);
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("group"), QStringLiteral("add Рабочий #2 4242"),
                                       QStringLiteral("add Рабочий #3 4242"), QStringLiteral("commit")}));

    log->calls.clear();
    publisher.withdraw();
    // The group goes first, while the client it belongs to still exists.
    EXPECT_EQ(log->calls, (QStringList{QStringLiteral("free group"), QStringLiteral("free client")}));
}

TEST(AvahiPublisher, NamesAreCutOnACodePoint) {
    EXPECT_EQ(AvahiPublisher::serviceName(QStringLiteral("Рабочий")), QStringLiteral("Рабочий").toUtf8());
    const QByteArray cut = AvahiPublisher::serviceName(QString(40, u'ж'));
    // A DNS label holds at most 63 bytes. Forty "ж" take 80 bytes in UTF-8, and 31 of them take
    // 62; the 63rd byte would be half a letter, so it is dropped.
    EXPECT_EQ(cut.size(), 62);
    EXPECT_EQ(QString::fromUtf8(cut), QString(31, u'ж'));
    // With one-byte letters the full 63 bytes are used.
    EXPECT_EQ(AvahiPublisher::serviceName(QString(70, u'a')).size(), 63);
}

// The Avahi client reaches the system bus through libdbus, which reads the bus's address at the
// process's first connection: each case with a bus of its own runs in a process of its own.
TEST(AvahiPublisher, WithoutADaemonThePublicationFails) {
    // When this is false the case ends here, before a bus or an Avahi client is made in this
    // process.
    if (!test::inAProcessOfItsOwn()) return;
    // The bus must be up before the publisher exists, because the first connection fixes the
    // address for the rest of the process.
    test::DBusBusFixture buses(test::DBusBusFixture::Buses::sessionAndSystem);
    AvahiPublisher publisher("_sorvel._tcp");
    QStringList established;
    QStringList failed;
    QObject::connect(&publisher, &ServicePublisher::established,
                     [&](const QString& name) { established.append(name); });
    QObject::connect(&publisher, &ServicePublisher::failed,
                     [&](const QString& reason) { failed.append(reason); });
    publisher.publish(QStringLiteral("Рабочий"), 4242);
    ASSERT_TRUE(test::waitUntil([&] { return !failed.isEmpty(); }));
    EXPECT_EQ(failed.front(), QStringLiteral("Daemon not running"));
    // Keeps the event loop running a little longer, so a confirmation arriving after the failure
    // would still be caught.
    test::spin(200ms);
    EXPECT_TRUE(established.isEmpty());
}

// A private avahi-daemon on the private system bus, on the loopback interface only.
TEST(AvahiPublisher, APrivateDaemonPublishesAndThePhoneFindsIt) {
    if (!test::inAProcessOfItsOwn()) return;
    QString daemon;
    try {
        daemon = test::ChildProcess::locate(QStringLiteral("avahi-daemon"));
    } catch (const std::exception&) {
        GTEST_SKIP() << "avahi-daemon is not installed (Debian package avahi-daemon)";
    }
    // The pid file has one fixed place for the whole system, whatever bus or configuration the
    // second daemon is given.
    if (QFile::exists(QStringLiteral("/run/avahi-daemon/pid")))
        GTEST_SKIP() << "an avahi-daemon already runs here; a second one cannot take its pid file";
    test::DBusBusFixture buses(test::DBusBusFixture::Buses::sessionAndSystem);
    QTemporaryDir dir;
    QFile config(dir.path() + QStringLiteral("/avahi-daemon.conf"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                 "[publish]\npublish-hinfo=no\npublish-workstation=no\n");
    // Closing writes out QFile's buffer; the daemon started next could otherwise read an empty or
    // partial configuration.
    config.close();
    // Copied once the private buses are up and given to both the daemon and the phone, so the two
    // run with the same environment.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    test::ChildProcess avahi(daemon,
                             {QStringLiteral("--no-drop-root"), QStringLiteral("--no-chroot"),
                              QStringLiteral("--no-rlimits"), QStringLiteral("-f"), config.fileName()},
                             environment);
    avahi.start();
    // The wait also ends when the daemon exits, so a failed start is noticed without using up the
    // ten seconds. Its name on the bus is the sign that clients can reach it.
    if (!test::waitUntil(
            [&] {
                return !avahi.isRunning() || buses.system().interface()->isServiceRegistered(
                                                 QStringLiteral("org.freedesktop.Avahi"));
            },
            10s) ||
        !avahi.isRunning())
        GTEST_SKIP() << "avahi-daemon did not start here: " << avahi.describe().toStdString();

    AvahiPublisher publisher("_sorvel._tcp");
    QStringList established;
    QObject::connect(&publisher, &ServicePublisher::established,
                     [&](const QString& name) { established.append(name); });
    publisher.publish(QStringLiteral("Рабочий"), 4242);
    // Avahi first probes the network for the name before confirming it, hence the longer limit.
    ASSERT_TRUE(test::waitUntil([&] { return !established.isEmpty(); }, 20s));
    EXPECT_EQ(established.front(), QStringLiteral("Рабочий"));

    QProcess phone;
    phone.setProcessEnvironment(environment);
    bool seen = false;
    // One browse may end before the announcement reaches it, so up to five runs are made and the
    // first one that sees the service is enough.
    for (int attempt = 0; attempt < 5 && !seen; ++attempt) {
        phone.start(test::binaryPath(QStringLiteral("SorvelPhone")), {QStringLiteral("browse")});
        ASSERT_TRUE(phone.waitForStarted());
        ASSERT_TRUE(test::waitUntil([&] { return phone.state() == QProcess::NotRunning; }, 20s));
        // The tab closes the name in the output, so "Рабочий #2" would not pass for "Рабочий".
        seen = QString::fromUtf8(phone.readAllStandardOutput()).contains(QStringLiteral("Рабочий\t"));
    }
    EXPECT_TRUE(seen) << phone.readAllStandardError().toStdString();
    // Withdrawn while the daemon still runs, so the publisher takes its service back itself and
    // does not meet a lost connection.
    publisher.withdraw();
    avahi.stop();
}

} // namespace
} // namespace sorvel::platform
