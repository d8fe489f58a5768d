#pragma once

#include "ChildProcess.h"
#include "ScopedEnvironment.h"

#include <QDBusConnection>
#include <QTemporaryDir>
#include <memory>

namespace sorvel::test {

// Private D-Bus daemons for one test: a session bus, and on request a second bus standing in for
// the system bus (both with an allow-all policy and no service activation). Sets
// DBUS_SESSION_BUS_ADDRESS (and DBUS_SYSTEM_BUS_ADDRESS) for this process and its children.
//
// QDBusConnection::sessionBus()/systemBus() read the address once per process and keep that
// connection, so a second test in the same process would still talk to the first, dead bus.
// Code under test therefore takes the QDBusConnection to use (defaulting to sessionBus() or
// systemBus()), and tests pass session()/system() from here: connections of their own, made
// with QDBusConnection::connectToBus and closed at teardown.
class DBusBusFixture {
public:
    enum class Buses { session, sessionAndSystem };

    explicit DBusBusFixture(Buses buses = Buses::session);
    ~DBusBusFixture();
    DBusBusFixture(const DBusBusFixture&) = delete;
    DBusBusFixture& operator=(const DBusBusFixture&) = delete;

    [[nodiscard]] QString sessionAddress() const { return m_sessionAddress; }
    [[nodiscard]] QString systemAddress() const { return m_systemAddress; }
    // Connections to the private buses (each call gives the same connection).
    [[nodiscard]] QDBusConnection session() const;
    [[nodiscard]] QDBusConnection system() const;
    // A further, separate connection to a bus: a second client, e.g. the side that serves a name.
    [[nodiscard]] QDBusConnection connect(const QString& address, const QString& label) const;

private:
    QString startBus(const QString& label, std::unique_ptr<ChildProcess>& daemon);

    QTemporaryDir m_dir;
    ScopedEnvironment m_environment;
    std::unique_ptr<ChildProcess> m_sessionDaemon;
    std::unique_ptr<ChildProcess> m_systemDaemon;
    QString m_sessionAddress;
    QString m_systemAddress;
    QString m_prefix;
    mutable QStringList m_connections;
};

} // namespace sorvel::test
