#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

class QScreen;

namespace sorvel::proto {

// One screen as the widget sees it, in y-up global points (origin at the primary screen's
// bottom-left): its whole frame and its visible frame (the available geometry).
struct WidgetScreen {
    QRectF frame;
    QRectF visibleFrame;
    friend bool operator==(const WidgetScreen&, const WidgetScreen&) = default;
};

// The screens the widget is placed on, replaceable for tests.
struct WidgetScreens {
    // Every screen, in the system's order (the primary first).
    std::function<QList<WidgetScreen>()> all;
    // The active window's screen, else the one under the pointer, else the primary; none
    // without a screen.
    std::function<std::optional<WidgetScreen>()> main;
    // Where the pointer is now.
    std::function<QPointF()> pointer;

    static WidgetScreens live();

    // The conversions between Qt's top-down global coordinates and the widget's y-up points.
    static QPointF toYUp(QPointF topDown);
    static QPointF fromYUp(QPointF yUp);
    static QRectF toYUp(const QRectF& topDown);
    static QRectF fromYUp(const QRectF& yUp);
    static WidgetScreen of(const QScreen& screen);
};

} // namespace sorvel::proto
