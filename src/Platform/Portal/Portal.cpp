/*
 * Carries out portal calls whose real result comes later, as a signal. request() works out the
 * request object's path, subscribes a PortalRequest to it, sends the call and then suspends until
 * the Response, the portal's departure from the bus or the end of patience. Both returns after the
 * subscription undo it first. version() needs no such wait, as it reads a property from the call's
 * own reply.
 */
#include "Portal.h"

#include "PortalRequest.h"

#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QUuid>
#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>

namespace sorvel::platform::Portal {

namespace {

const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
constexpr int probeTimeoutMs = 5000;

// The request object's path the portal will use for this sender and token.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    // A sender ":1.42" with token "t1" gives "/org/freedesktop/portal/desktop/request/1_42/t1";
    // object paths allow no dots.
    QString sender = bus.baseService();
    sender.remove(0, 1); // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return path + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

// The slot is matched by its text at run time, so its name and argument types must stay in step
// with PortalRequest::Response; the compiler does not notice a mismatch.
void listen(QDBusConnection& bus, const QString& request, PortalRequest* answer) {
    bus.connect(service, request, requestInterface, QStringLiteral("Response"), answer,
                SLOT(Response(uint, QVariantMap)));
}

void stopListening(QDBusConnection& bus, const QString& request, PortalRequest* answer) {
    bus.disconnect(service, request, requestInterface, QStringLiteral("Response"), answer,
                   SLOT(Response(uint, QVariantMap)));
}

} // namespace

// Arguments are taken by value because the coroutine outlives the caller's expression while it is
// suspended.
QCoro::Task<Answer> request(QDBusConnection bus, QDBusMessage call, QVariantMap options,
                            std::optional<std::chrono::milliseconds> patience) {
    if (!bus.isConnected()) co_return Answer{};
    // Id128 is bare hex digits without braces or dashes, so the token can stand as one element of
    // an object path.
    const QString token = QStringLiteral("sorvel") + QUuid::createUuid().toString(QUuid::Id128);
    PortalRequest answer;
    // A portal that leaves the bus never answers.
    QDBusServiceWatcher watcher(service, bus, QDBusServiceWatcher::WatchForUnregistration);
    // Goes through the same slot as a real answer, so the wait below ends with code 2.
    QObject::connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, &answer,
                     [&answer] { answer.Response(2, {}); });
    // Listening before asking: the portal may answer before its reply arrives.
    QString request = requestPath(bus, token);
    listen(bus, request, &answer);
    // Without the token the portal would choose a path other than the one listened to.
    options.insert(QStringLiteral("handle_token"), token);
    call << options;
    QDBusPendingCall pending = bus.asyncCall(call);
    // The event loop runs during this wait, so a Response may already be stored in answer when it
    // ends.
    co_await pending;
    const QDBusMessage reply = pending.reply();
    // An error or an empty reply means there is no request to wait for.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        stopListening(bus, request, &answer);
        co_return Answer{};
    }
    // Older portals name the request themselves.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != request) {
        stopListening(bus, request, &answer);
        request = handle;
        listen(bus, request, &answer);
    }
    // A signal that has already been emitted does not come again; waiting for it would last until
    // patience runs out, or for good without one.
    if (!answer.answeredYet) {
        if (patience) {
            auto answered = qCoro(&answer, &PortalRequest::answered, *patience);
            co_await answered;
        } else {
            auto answered = qCoro(&answer, &PortalRequest::answered);
            co_await answered;
        }
    }
    stopListening(bus, request, &answer);
    // When patience ran out nothing was stored, so the caller gets code 2 and empty results.
    co_return Answer{answer.answeredYet ? answer.code : 2u, answer.results};
}

QCoro::Task<std::optional<uint>> version(QDBusConnection bus, QString interface) {
    if (!bus.isConnected()) co_return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << interface << QStringLiteral("version");
    // A portal that cannot start is not waited for as long as a call may take.
    QDBusPendingCall pending = bus.asyncCall(call, probeTimeoutMs);
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) co_return std::nullopt;
    bool number = false;
    // Properties.Get wraps the value in a variant, which is opened first; a value that is no
    // number leaves the flag false.
    const uint value = reply.arguments().constFirst().value<QDBusVariant>().variant().toUInt(&number);
    if (!number) co_return std::nullopt;
    co_return value;
}

QString parentWindow(quintptr windowID) {
    // The id is written in hex without a prefix: window 31 becomes "x11:1f".
    if (windowID == 0 || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    return QStringLiteral("x11:") + QString::number(windowID, 16);
}

} // namespace sorvel::platform::Portal
