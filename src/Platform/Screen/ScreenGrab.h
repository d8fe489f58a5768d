#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QImage>
#include <QString>
#include <chrono>

namespace sorvel::platform::ScreenGrab {

// The session is a Wayland one, where an application may not read the screen itself.
bool onWayland();

// The primary screen as it is now, at its logical size; a null image when there is no screen
// to read (no display, the offscreen platform). Main thread.
QImage primaryScreen();

// Encodes the image as PNG and writes it atomically in place of any file of that name, making
// the folder; false when nothing was written.
bool writePng(const QImage& image, const QString& path);

// Asks the desktop portal (org.freedesktop.portal.Screenshot, without its dialog) for a
// screenshot, waits for the request's answer, copies the portal's file to `path` as PNG and
// deletes the portal's copy. False on a refusal, a failure, no portal or no answer in time.
QCoro::Task<bool> portalShot(QDBusConnection bus, QString path,
                             std::chrono::milliseconds patience = std::chrono::seconds(30));

// One screenshot of the whole screen to `path` (PNG): the portal on Wayland, else the grab.
QCoro::Task<bool> shoot(QString path);

} // namespace sorvel::platform::ScreenGrab
