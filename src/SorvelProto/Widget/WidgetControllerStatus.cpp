// The status form: a tray item whose mark follows the recording, and its popover with the
// expanded strip. "The menu bar is hidden" here means that no tray is there to show the item.

#include "Services/AgentLiveConsent.h"
#include "Platform/Windows/PointerPresses.h"
#include "Recording/RecordingState.h"
#include "Services/ShellHooks.h"
#include "Widget/WidgetController.h"
#include "Panels/WidgetPanel.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QIcon>
#include <QPainter>
#include <QQuickWindow>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

namespace {

constexpr int markSide = 38;
const QColor recordingTint(199, 69, 32);

// The mark with the " AI" badge in its lower right corner.
QImage withLiveBadge(QImage mark) {
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF badge(mark.width() - 24, mark.height() - 15, 24, 15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(recordingTint);
    painter.drawRoundedRect(badge, 4, 4);
    QFont font = painter.font();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("AI"));
    return mark;
}

} // namespace

bool WidgetController::trayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool WidgetController::menuBarHidden() const {
    return !(m_services.trayAvailable ? m_services.trayAvailable() : trayAvailable());
}

QImage WidgetController::menuBarMark(const QImage& icon, bool recording, QColor templateInk) {
    if (icon.isNull()) return {};
    // Non-premultiplied, so brightness is read from the icon's own colours and every pixel
    // written is valid whatever its alpha.
    QImage source(markSide, markSide, QImage::Format_RGBA8888);
    source.fill(Qt::transparent);
    {
        QPainter painter(&source);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, markSide, markSide), icon);
    }
    QImage mark(markSide, markSide, QImage::Format_RGBA8888);
    const QColor ink = recording ? recordingTint : templateInk;
    for (int y = 0; y < markSide; ++y) {
        const uchar* in = source.constScanLine(y);
        uchar* out = mark.scanLine(y);
        for (int x = 0; x < markSide; ++x) {
            const uchar* pixel = in + 4 * x;
            const double brightness = (pixel[0] / 255.0 + pixel[1] / 255.0 + pixel[2] / 255.0) / 3;
            const double t = std::clamp((brightness - 0.62) / 0.22, 0.0, 1.0);
            uchar* written = out + 4 * x;
            written[0] = uchar(ink.red());
            written[1] = uchar(ink.green());
            written[2] = uchar(ink.blue());
            written[3] = uchar(int(pixel[3] / 255.0 * t * 255));
        }
    }
    mark.setDevicePixelRatio(2);
    return mark;
}

QImage WidgetController::menuBarMark(bool recording) const {
    const QIcon icon = QGuiApplication::windowIcon();
    const QImage image = icon.isNull() ? QImage() : icon.pixmap(QSize(256, 256)).toImage();
    return menuBarMark(image, recording, m_templateInk);
}

QString WidgetController::statusToolTip(bool liveAllowed) {
    return liveAllowed ? QStringLiteral("AI видит текущий разговор. Открой, чтобы выключить.")
                       : QStringLiteral("SORVEL");
}

void WidgetController::showStatus() {
    m_statusItem = new QSystemTrayIcon(this);
    m_statusItem->setIcon(QIcon(QPixmap::fromImage(menuBarMark(m_recording.isRecording()))));
    updateStatusButton();
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) toggleStatusPopover();
    });
    m_statusItem->show();
    m_popover = WidgetPanel::make(engine(), QStringLiteral("StatusPopover.qml"), {popoverSize, true, false});
    if (m_popover) {
        // Transient: it closes when the user clicks elsewhere, in any application.
        m_popover->window()->setFlags((m_popover->window()->flags() & ~Qt::WindowType_Mask) | Qt::Popup);
        auto* presses = new platform::PointerPresses(m_popover.get());
        connect(presses, &platform::PointerPresses::pressed, m_popover.get(), [this] {
            if (!m_popover || !m_popover->isVisible()) return;
            if (!m_popover->window()->geometry().contains(QCursor::pos())) m_popover->orderOut();
        });
    }
    m_statusTicker = new QTimer(this);
    m_statusTicker->setInterval(1000);
    QPointer<WidgetController> self(this);
    connect(m_statusTicker, &QTimer::timeout, this, [self] {
        if (!self || !self->m_statusItem) return;
        self->m_statusItem->setIcon(QIcon(
            QPixmap::fromImage(self->menuBarMark(self->m_recording.isRecording() || self->agentUnread() > 0))));
        self->updateStatusButton();
    });
    m_statusTicker->start();
    // The desktop's colour scheme, asked once: a light panel gets a black template mark.
    QDBusMessage read = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    read << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(read, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [self](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        if (!self || reply.isError()) return;
        QVariant value = reply.value().variant();
        // The portal wraps the value once more.
        if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
        self->m_templateInk = value.toUInt() == 2 ? QColor(Qt::black) : QColor(Qt::white);
    });
}

void WidgetController::updateStatusButton() {
    if (!m_statusItem) return;
    const bool live = AgentLiveConsent::shared().isAllowed();
    m_statusItem->setToolTip(statusToolTip(live));
    if (live) {
        const QImage mark = menuBarMark(m_recording.isRecording() || agentUnread() > 0);
        if (!mark.isNull()) m_statusItem->setIcon(QIcon(QPixmap::fromImage(withLiveBadge(mark))));
    }
}

void WidgetController::toggleStatusPopover() {
    if (!m_popover || !m_statusItem) return;
    if (m_popover->isVisible()) {
        m_popover->orderOut();
        return;
    }
    placePopover();
    m_popover->orderFront();
    callHook(AgentHooks::shared().markSeen);
}

// At the icon when the tray tells where it is, else at the pointer; below a point in the upper
// half of the screen, above one in the lower half, and inside the screen.
void WidgetController::placePopover() {
    QWindow* window = m_popover->window();
    const QRect icon = m_statusItem->geometry();
    const QPoint at = icon.isValid() ? QPoint(icon.center().x(), icon.bottom()) : QCursor::pos();
    QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    const QRect area = screen->availableGeometry();
    const QSize size = window->size();
    int x = at.x() - size.width() / 2;
    int y = at.y() < area.center().y() ? at.y() : (icon.isValid() ? icon.top() : at.y()) - size.height();
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
    window->setPosition(x, y);
}

} // namespace sorvel::proto
