#include "ScreenGrab.h"

#include "PortalRequest.h"

#include "SorvelStorage/AtomicFile.h"

#include <QBuffer>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QUrl>
#include <QUuid>
#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QtConcurrent/QtConcurrentRun>

namespace sorvel::platform::ScreenGrab {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// The request object's path the portal will use for this sender and token.
QString requestPath(const QDBusConnection& bus, const QString& token) {
    QString sender = bus.baseService();
    sender.remove(0, 1); // the leading ':'
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QStringLiteral("/request/") + sender + QLatin1Char('/') + token;
}

bool isPng(const QByteArray& bytes) {
    return bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8));
}

} // namespace

bool onWayland() {
    return qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0 ||
           !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

QImage primaryScreen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return {};
    const QPixmap grabbed = screen->grabWindow(0);
    if (grabbed.isNull()) return {};
    QImage image = grabbed.toImage();
    // Points, not device pixels: a scaled screen gives its logical size.
    if (image.size() != screen->size())
        image = image.scaled(screen->size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    image.setDevicePixelRatio(1);
    return image;
}

bool writePng(const QImage& image, const QString& path) {
    if (image.isNull()) return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || bytes.isEmpty()) return false;
    try {
        AtomicFile::write(path, bytes);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

QCoro::Task<bool> portalShot(QDBusConnection bus, QString path, std::chrono::milliseconds patience) {
    if (!bus.isConnected()) co_return false;
    const QString token = QStringLiteral("sorvel") + QUuid::createUuid().toString(QUuid::Id128);
    PortalRequest answer;
    // Listening before asking: the portal may answer before its reply arrives.
    QString request = requestPath(bus, token);
    bus.connect(portalService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                &answer, SLOT(Response(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token},
                                     {QStringLiteral("interactive"), false},
                                     {QStringLiteral("modal"), false}};
    QDBusPendingCall pending = bus.asyncCall(call);
    co_await pending;
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        bus.disconnect(portalService, request, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), &answer, SLOT(Response(uint, QVariantMap)));
        co_return false;
    }
    // Older portals name the request themselves.
    const QString handle = reply.arguments().constFirst().value<QDBusObjectPath>().path();
    if (!handle.isEmpty() && handle != request) {
        bus.disconnect(portalService, request, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), &answer, SLOT(Response(uint, QVariantMap)));
        request = handle;
        bus.connect(portalService, request, QStringLiteral("org.freedesktop.portal.Request"),
                    QStringLiteral("Response"), &answer, SLOT(Response(uint, QVariantMap)));
    }
    if (!answer.answeredYet) {
        auto answered = qCoro(&answer, &PortalRequest::answered, patience);
        co_await answered;
    }
    bus.disconnect(portalService, request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"),
                   &answer, SLOT(Response(uint, QVariantMap)));
    if (answer.code != 0) co_return false;
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (!uri.isLocalFile()) co_return false;
    const QString portalFile = uri.toLocalFile();
    QFile file(portalFile);
    if (!file.open(QIODevice::ReadOnly)) co_return false;
    const QByteArray bytes = file.readAll();
    file.close();
    bool written = false;
    if (isPng(bytes)) {
        try {
            AtomicFile::write(path, bytes);
            written = true;
        } catch (const std::exception&) {
        }
    } else {
        written = writePng(QImage::fromData(bytes), path);
    }
    // The portal may have kept its copy among the user's pictures: a meeting's screen stays in
    // the session folder only.
    if (written) QFile::remove(portalFile);
    co_return written;
}

QCoro::Task<bool> shoot(QString path) {
    if (onWayland()) {
        auto shot = portalShot(QDBusConnection::sessionBus(), path);
        co_return co_await shot;
    }
    // The grab needs the main thread; encoding a whole screen as PNG does not.
    const QImage image = primaryScreen();
    if (image.isNull()) co_return false;
    auto written = QtConcurrent::run([image, path] { return writePng(image, path); });
    co_return co_await written;
}

} // namespace sorvel::platform::ScreenGrab
