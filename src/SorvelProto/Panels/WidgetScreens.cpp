#include "Panels/WidgetScreens.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace sorvel::proto {

namespace {

// The y of the primary screen's bottom edge in top-down coordinates: y-up 0.
double widgetScreensBaseline() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (!primary) return 0;
    const QRect geometry = primary->geometry();
    return double(geometry.y()) + double(geometry.height());
}

} // namespace

QPointF WidgetScreens::toYUp(QPointF topDown) {
    return {topDown.x(), widgetScreensBaseline() - topDown.y()};
}

QPointF WidgetScreens::fromYUp(QPointF yUp) {
    return {yUp.x(), widgetScreensBaseline() - yUp.y()};
}

QRectF WidgetScreens::toYUp(const QRectF& topDown) {
    return {topDown.x(), widgetScreensBaseline() - topDown.y() - topDown.height(), topDown.width(),
            topDown.height()};
}

QRectF WidgetScreens::fromYUp(const QRectF& yUp) {
    return {yUp.x(), widgetScreensBaseline() - yUp.y() - yUp.height(), yUp.width(), yUp.height()};
}

WidgetScreen WidgetScreens::of(const QScreen& screen) {
    return {toYUp(QRectF(screen.geometry())), toYUp(QRectF(screen.availableGeometry()))};
}

WidgetScreens WidgetScreens::live() {
    WidgetScreens screens;
    screens.all = [] {
        QList<WidgetScreen> all;
        // The primary first, as the system lists the screen with the menu bar first.
        if (const QScreen* primary = QGuiApplication::primaryScreen()) all.append(of(*primary));
        for (const QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen()) all.append(of(*screen));
        return all;
    };
    screens.main = []() -> std::optional<WidgetScreen> {
        if (const QWindow* active = QGuiApplication::focusWindow(); active && active->screen())
            return of(*active->screen());
        if (const QScreen* under = QGuiApplication::screenAt(QCursor::pos())) return of(*under);
        if (const QScreen* primary = QGuiApplication::primaryScreen()) return of(*primary);
        return std::nullopt;
    };
    screens.pointer = [] { return toYUp(QPointF(QCursor::pos())); };
    return screens;
}

} // namespace sorvel::proto
