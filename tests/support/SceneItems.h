#pragma once

#include "EventLoop.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <optional>

namespace sorvel::test {

// The first item of that object name at or under the given one, depth first.
inline QQuickItem* findSceneItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = findSceneItem(child, name)) return found;
    return nullptr;
}

// Whether it exists and it and every item above it are visible and not transparent.
inline bool sceneItemShown(QQuickItem* root, const QString& name) {
    QQuickItem* item = findSceneItem(root, name);
    for (QQuickItem* at = item; at; at = at->parentItem())
        if (!at->isVisible() || at->opacity() <= 0) return false;
    return item != nullptr;
}

// Its centre in the window's coordinates; the origin when there is no such item.
inline QPoint sceneItemCentre(QQuickItem* root, const QString& name) {
    QQuickItem* item = findSceneItem(root, name);
    return item ? item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint() : QPoint();
}

// Its bounds in the window's coordinates; an empty rectangle when there is no such item.
inline QRectF sceneItemRect(QQuickItem* root, const QString& name) {
    QQuickItem* item = findSceneItem(root, name);
    return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
}

// Where a person would press it: once it shows and has kept its place for a few passes over at
// least 50 ms, as a loaded machine lays a page out or slides a menu in well after any fixed pause.
inline std::optional<QPoint> restingSceneItemCentre(QQuickItem* root, const QString& name) {
    QPoint last;
    int still = 0;
    QElapsedTimer since;
    const bool rested = waitUntil([&] {
        if (!sceneItemShown(root, name)) return (still = 0, false);
        const QPoint now = sceneItemCentre(root, name);
        if (now != last || still == 0) since.start();
        still = now == last ? still + 1 : 1;
        last = now;
        return still >= 3 && since.elapsed() >= 50;
    });
    return rested ? std::optional<QPoint>(last) : std::nullopt;
}

} // namespace sorvel::test
