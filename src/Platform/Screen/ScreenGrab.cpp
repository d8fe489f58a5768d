#include "ScreenGrab.h"

#include "Platform/Portal/Portal.h"

#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/Async/OffThread.h"

#include <QBuffer>
#include <QDBusMessage>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QUrl>

namespace sorvel::platform::ScreenGrab {

namespace {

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
    QDBusMessage call = QDBusMessage::createMethodCall(Portal::service, Portal::path,
                                                       QStringLiteral("org.freedesktop.portal.Screenshot"),
                                                       QStringLiteral("Screenshot"));
    call << QString();
    auto asking = Portal::request(
        bus, call, {{QStringLiteral("interactive"), false}, {QStringLiteral("modal"), false}}, patience);
    const Portal::Answer answer = co_await asking;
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
    auto written = async::offThread([image, path] { return writePng(image, path); });
    co_return co_await written;
}

} // namespace sorvel::platform::ScreenGrab
