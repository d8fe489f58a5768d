/*
 * Asks the host name service over the system bus and falls back to Qt's machine host name when the
 * answer is blank or absent.
 */
#include "ComputerName.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QSysInfo>

namespace sorvel::proto::ComputerName {

QString system() {
    QDBusInterface hostname(QStringLiteral("org.freedesktop.hostname1"),
                            QStringLiteral("/org/freedesktop/hostname1"),
                            QStringLiteral("org.freedesktop.hostname1"), QDBusConnection::systemBus());
    // In milliseconds: the property read blocks the calling thread.
    hostname.setTimeout(1000);
    const QString pretty =
        hostname.isValid() ? hostname.property("PrettyHostname").toString().trimmed() : QString();
    return pretty.isEmpty() ? QSysInfo::machineHostName().trimmed() : pretty;
}

} // namespace sorvel::proto::ComputerName
