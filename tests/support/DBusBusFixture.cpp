#include "DBusBusFixture.h"

#include "ExitCleanup.h"

#include <QDBusError>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <QUuid>
#include <stdexcept>

namespace sorvel::test {
namespace {

QString shortTemplate() {
    QString base = QDir::tempPath();
    if (base.size() > 60) base = QStringLiteral("/tmp");
    return base + QStringLiteral("/sorvel-dbus-XXXXXX");
}

QByteArray configuration(const QString& socket) {
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <keep_umask/>\n"
               "  <listen>unix:path=") +
           socket.toUtf8() +
           QByteArrayLiteral("</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n");
}

} // namespace

DBusBusFixture::DBusBusFixture(Buses buses)
    : m_dir(shortTemplate())
    , m_prefix(QStringLiteral("sorvel-test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    if (!m_dir.isValid()) throw std::runtime_error("D-Bus fixture: cannot make a temporary folder");
    removeAtExit(m_dir.path());
    m_sessionAddress = startBus(QStringLiteral("session"), m_sessionDaemon);
    m_environment.set("DBUS_SESSION_BUS_ADDRESS", m_sessionAddress.toStdString());
    if (buses == Buses::sessionAndSystem) {
        m_systemAddress = startBus(QStringLiteral("system"), m_systemDaemon);
        m_environment.set("DBUS_SYSTEM_BUS_ADDRESS", m_systemAddress.toStdString());
    }
}

DBusBusFixture::~DBusBusFixture() {
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_systemDaemon) m_systemDaemon->stop();
    if (m_sessionDaemon) m_sessionDaemon->stop();
}

QString DBusBusFixture::startBus(const QString& label, std::unique_ptr<ChildProcess>& daemon) {
    const QString socket = m_dir.path() + QLatin1Char('/') + label;
    const QString configPath = socket + QStringLiteral(".conf");
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(configuration(socket)) < 0)
        throw std::runtime_error("D-Bus fixture: cannot write " + configPath.toStdString());
    config.close();

    daemon = std::make_unique<ChildProcess>(
        QStringLiteral("dbus-daemon"),
        QStringList{QStringLiteral("--nofork"), QStringLiteral("--nopidfile"), QStringLiteral("--nosyslog"),
                    QStringLiteral("--config-file=") + configPath});
    daemon->process().setStandardOutputFile(QProcess::nullDevice());
    daemon->process().setStandardErrorFile(socket + QStringLiteral(".log"));
    daemon->start();

    const QString address = QStringLiteral("unix:path=") + socket;
    const QString probe = m_prefix + QStringLiteral("-probe-") + label;
    QDeadlineTimer deadline(std::chrono::seconds(10));
    while (!deadline.hasExpired()) {
        if (!daemon->isRunning()) break;
        if (QFile::exists(socket)) {
            const bool connected = QDBusConnection::connectToBus(address, probe).isConnected();
            QDBusConnection::disconnectFromBus(probe);
            if (connected) return address;
        }
        QThread::msleep(5);
    }
    QFile log(socket + QStringLiteral(".log"));
    log.open(QIODevice::ReadOnly);
    throw std::runtime_error("dbus-daemon for the " + label.toStdString() +
                             " bus did not start: " + log.readAll().toStdString());
}

QDBusConnection DBusBusFixture::session() const {
    return connect(m_sessionAddress, QStringLiteral("session"));
}

QDBusConnection DBusBusFixture::system() const {
    if (m_systemAddress.isEmpty()) throw std::logic_error("D-Bus fixture: no system bus was asked for");
    return connect(m_systemAddress, QStringLiteral("system"));
}

QDBusConnection DBusBusFixture::connect(const QString& address, const QString& label) const {
    const QString name = m_prefix + QLatin1Char('-') + label;
    if (!m_connections.contains(name)) m_connections.append(name);
    QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (!connection.isConnected())
        throw std::runtime_error("cannot connect to the private bus at " + address.toStdString() + ": " +
                                 connection.lastError().message().toStdString());
    return connection;
}

} // namespace sorvel::test
