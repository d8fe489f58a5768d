#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariantMap>
#include <chrono>
#include <optional>

namespace sorvel::platform::Portal {

inline const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
inline const QString path = QStringLiteral("/org/freedesktop/portal/desktop");

// What a portal request came to: 0 granted, 1 refused by the user, 2 anything else (the call
// failed, the portal went away, no answer in time).
struct Answer {
    uint code = 2;
    QVariantMap results;
};

// Calls a method of the portal that answers through an org.freedesktop.portal.Request: the
// call's arguments, then options given a fresh "handle_token". Waits for the request's Response,
// or as long as patience says.
QCoro::Task<Answer> request(QDBusConnection bus, QDBusMessage call, QVariantMap options,
                            std::optional<std::chrono::milliseconds> patience = std::nullopt);

// The version property of one of the portal's interfaces; nothing when the portal or that
// interface is not there.
QCoro::Task<std::optional<uint>> version(QDBusConnection bus, QString interface);

// The window handle the portal places its dialog over: "x11:<id>" on X11, empty elsewhere.
QString parentWindow(quintptr windowID);

} // namespace sorvel::platform::Portal
