#pragma once

// python3-dbusmock on a private bus, standing in for the desktop's ScreenSaver and for logind:
// the real wire format over a real socket, with signals sent when the test says.

#include "support/ChildProcess.h"
#include "support/EventLoop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <memory>

namespace sorvel::test {

class DBusMock {
public:
    // A bare mock object serving `name` at `path` with `interface`, or a dbusmock template.
    static std::unique_ptr<DBusMock> object(const QString& busAddress, bool systemBus, const QString& name,
                                            const QString& path, const QString& interface) {
        return std::unique_ptr<DBusMock>(new DBusMock(busAddress, systemBus, name, {name, path, interface}));
    }
    static std::unique_ptr<DBusMock> logind(const QString& busAddress) {
        return std::unique_ptr<DBusMock>(
            new DBusMock(busAddress, true, QStringLiteral("org.freedesktop.login1"),
                         {QStringLiteral("--template"), QStringLiteral("logind")}));
    }

    // Calls a method of the served name (the mock's own interface included).
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      QVariantList args = {}) {
        QDBusMessage message = QDBusMessage::createMethodCall(m_name, path, interface, method);
        message.setArguments(args);
        return m_bus.call(message);
    }
    // Sends a signal from the mock object at `path`.
    void emitSignal(const QString& path, const QString& interface, const QString& name,
                    const QString& signature, const QVariantList& args) {
        QVariantList wrapped;
        for (const QVariant& arg : args)
            wrapped << QVariant::fromValue(QDBusVariant(arg));
        call(path, QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"),
             {interface, name, signature, QVariant::fromValue(wrapped)});
    }
    [[nodiscard]] bool served() const { return m_served; }

private:
    DBusMock(const QString& address, bool systemBus, QString name, QStringList arguments)
        : m_name(std::move(name))
        , m_bus(QDBusConnection::connectToBus(address, QStringLiteral("mock-") + m_name)) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(systemBus ? QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS")
                                     : QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           address);
        // dbusmock is Debian's package for the system's own Python.
        m_process = std::make_unique<ChildProcess>(
            QStringLiteral("/usr/bin/python3"),
            QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock"),
                        systemBus ? QStringLiteral("--system") : QStringLiteral("--session")} +
                arguments,
            environment);
        m_process->start();
        m_served = waitUntil(
            [&] { return m_bus.interface() && m_bus.interface()->isServiceRegistered(m_name).value(); },
            std::chrono::seconds(20));
    }

    QString m_name;
    QDBusConnection m_bus;
    std::unique_ptr<ChildProcess> m_process;
    bool m_served = false;
};

} // namespace sorvel::test
