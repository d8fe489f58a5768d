/*
 * Checks that the bus fixture gives a test private D-Bus buses, reachable both through Qt
 * connections and by child processes through the environment, and that its buses are gone once it
 * is destroyed. Signals arrive through Qt's event loop, so the first test has to wait for them.
 */
#include "support/ChildProcess.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"

#include <QDBusMessage>
#include <gtest/gtest.h>

namespace {

using sorvel::test::ChildProcess;
using sorvel::test::DBusBusFixture;

// The string-based connect below finds the slot by its signature, which needs Q_OBJECT and the
// .moc include at the end.
class SignalCatcher : public QObject {
    Q_OBJECT
public:
    QStringList received;

public Q_SLOTS:
    void onPing(const QString& text) { received << text; }
};

TEST(DBusBusFixtureTest, SignalSentOnThePrivateSessionBusIsReceived) {
    DBusBusFixture buses;
    EXPECT_EQ(qgetenv("DBUS_SESSION_BUS_ADDRESS"), buses.sessionAddress().toUtf8());

    // A connection separate from the listener's, so the signal has to travel over the bus.
    QDBusConnection sender = buses.connect(buses.sessionAddress(), "sender");
    ASSERT_TRUE(sender.registerService("org.example.SorvelTest"));
    SignalCatcher catcher;
    QDBusConnection listener = buses.session();
    ASSERT_TRUE(listener.connect("org.example.SorvelTest", "/org/example/Test", "org.example.Test", "Ping",
                                 &catcher, SLOT(onPing(QString))));

    QDBusMessage ping = QDBusMessage::createSignal("/org/example/Test", "org.example.Test", "Ping");
    ping << QStringLiteral("привет");
    ASSERT_TRUE(sender.send(ping));
    ASSERT_TRUE(sorvel::test::waitUntil([&] { return !catcher.received.isEmpty(); }));
    EXPECT_EQ(catcher.received, QStringList{"привет"});

    // Children reach the same bus through the environment.
    const QByteArray names =
        ChildProcess::run("dbus-send", {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                        "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
    EXPECT_TRUE(names.contains("org.example.SorvelTest"));
}

TEST(DBusBusFixtureTest, SecondBusStandsInForTheSystemBusAndEverythingEndsAfterwards) {
    // Read before the fixture exists, to compare with what its destructor leaves behind.
    const QByteArray before = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    QString socket;
    {
        DBusBusFixture buses(DBusBusFixture::Buses::sessionAndSystem);
        EXPECT_EQ(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), buses.systemAddress().toUtf8());
        EXPECT_NE(buses.systemAddress(), buses.sessionAddress());
        ASSERT_TRUE(buses.system().registerService("org.freedesktop.login1"));
        const QByteArray names =
            ChildProcess::run("dbus-send", {"--system", "--print-reply", "--dest=org.freedesktop.DBus",
                                            "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
        EXPECT_TRUE(names.contains("org.freedesktop.login1"));
        // Drops the ten characters of "unix:path=", leaving the socket's path. pgrep -f later
        // searches whole command lines for it, after the inner block has destroyed the fixture.
        socket = buses.systemAddress().mid(QStringLiteral("unix:path=").size());
    }
    EXPECT_EQ(qgetenv("DBUS_SYSTEM_BUS_ADDRESS"), before);
    // pgrep answers 1 when no process matches.
    EXPECT_EQ(QProcess::execute("pgrep", {"-f", socket}), 1);
}

} // namespace

#include "DBusBusFixtureTests.moc"
