#include "Panels/WidgetPanel.h"

#include "Journal/Trace.h"
#include "Platform/Windows/FloatingWindow.h"
#include "Panels/WidgetScreens.h"

#include <QGuiApplication>
#include <QMetaProperty>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace sorvel::proto {

namespace {

Qt::WindowFlags panelFlags(bool bypass) {
    Qt::WindowFlags flags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                            Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;
    if (bypass) flags |= Qt::X11BypassWindowManagerHint;
    return flags;
}

} // namespace

std::unique_ptr<WidgetPanel> WidgetPanel::make(QQmlEngine& engine, const QString& file, const Options& options,
                                               const QVariantMap& properties) {
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qt-project.org/imports/Sorvel/Proto/") + file));
    QObject* made = component.isReady() ? component.createWithInitialProperties(properties) : nullptr;
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        delete made;
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("виджет: окно не собралось - ") + component.errorString().trimmed());
        return nullptr;
    }
    return std::make_unique<WidgetPanel>(window, options);
}

WidgetPanel::WidgetPanel(QQuickWindow* window, const Options& options, QObject* parent)
    : QObject(parent)
    , m_window(window)
    , m_bypassesManager(options.bypassesManager && platform::placesWindows())
    , m_freelyPositioned(options.freelyPositioned) {
    // The app lock leaves widget panels on screen and hides the application's other windows.
    window->setProperty("sorvelWidgetPanel", true);
    if (!options.size.isEmpty()) {
        window->resize(options.size);
        window->setMinimumSize(options.size);
        window->setMaximumSize(options.size);
    }
    window->setFlags(panelFlags(m_bypassesManager));
    window->setColor(Qt::transparent);
    // A tip that shows beside the content is drawn only where the mask lets it.
    const int tipProperty = window->metaObject()->indexOfProperty("shownTip");
    if (tipProperty >= 0) {
        const QMetaProperty tip = window->metaObject()->property(tipProperty);
        if (tip.hasNotifySignal())
            connect(window, tip.notifySignal(), this, metaObject()->method(metaObject()->indexOfSlot("refreshMask()")));
    }
    // The properties go on before the window is mapped, where the manager reads them.
    window->create();
    platform::keepFloating(*window);
}

WidgetPanel::~WidgetPanel() {
    if (m_window) {
        m_window->close();
        m_window->deleteLater();
    }
}

void WidgetPanel::setHolder(WidgetHolder holder) {
    m_holder = std::move(holder);
    refreshMask();
}

void WidgetPanel::refreshMask() {
    if (!m_window || !m_holder) return;
    QRegion mask = m_holder->mask();
    const QRectF tip = m_window->property("shownTip").toRectF();
    if (!mask.isEmpty() && !tip.isEmpty()) mask += tip.toAlignedRect();
    // An empty mask would be no mask at all, taking clicks everywhere: one point off the content
    // keeps the window there while nothing of it is clickable.
    if (mask.isEmpty()) mask = QRegion(0, 0, 1, 1);
    if (mask != m_window->mask()) m_window->setMask(mask);
}

QRectF WidgetPanel::constrainFrameRect(const QRectF& proposed, const std::optional<QRectF>& screen) const {
    if (m_freelyPositioned || !screen) return proposed;
    QRectF frame = proposed;
    // Kept inside the screen, the top edge first when the frame is taller than the screen.
    if (frame.x() + frame.width() > screen->x() + screen->width())
        frame.moveLeft(screen->x() + screen->width() - frame.width());
    if (frame.x() < screen->x()) frame.moveLeft(screen->x());
    if (frame.y() < screen->y()) frame.moveTop(screen->y());
    if (frame.y() + frame.height() > screen->y() + screen->height())
        frame.moveTop(screen->y() + screen->height() - frame.height());
    return frame;
}

void WidgetPanel::setFrameOrigin(QPointF origin, const std::optional<QRectF>& screen) {
    if (!m_window || !platform::placesWindows()) return;
    const QRectF frame = constrainFrameRect(QRectF(origin, QSizeF(m_window->size())), screen);
    const QRectF topDown = WidgetScreens::fromYUp(frame);
    const QPoint position(qRound(topDown.x()), qRound(topDown.y()));
    if (m_window->position() != position) m_window->setPosition(position);
}

void WidgetPanel::orderFront() {
    if (!m_window) return;
    if (!m_window->isVisible()) m_window->show();
    m_window->raise();
}

void WidgetPanel::orderOut() {
    if (m_window) m_window->hide();
}

void WidgetPanel::resignKey() {
    if (!m_window) return;
    m_window->setFlags(m_window->flags() | Qt::WindowDoesNotAcceptFocus);
    if (QGuiApplication::focusWindow() == m_window) {
        // The keyboard goes back to the main window when it is up, else nowhere of ours.
        for (QWindow* other : QGuiApplication::topLevelWindows())
            if (other != m_window && other->isVisible() && other->title() == QLatin1String("SORVEL")) {
                other->requestActivate();
                return;
            }
    }
}

void WidgetPanel::becomeKey() {
    if (!m_window) return;
    m_window->setFlags(m_window->flags() & ~Qt::WindowDoesNotAcceptFocus);
    m_window->requestActivate();
}

bool WidgetPanel::isVisible() const {
    return m_window && m_window->isVisible();
}

} // namespace sorvel::proto
