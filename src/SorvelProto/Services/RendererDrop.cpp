#include "RendererDrop.h"

#include <QQuickWindow>
#include <QtQuick/private/qquickwindow_p.h>
#include <QtQuick/private/qsgrenderer_p.h>

// Qt Quick 6.4 offers no public way to drop the renderer of a window that is shown; its private
// window does. Another Qt has another layout, and its own pool limits.
static_assert(QT_VERSION >= QT_VERSION_CHECK(6, 4, 0) && QT_VERSION < QT_VERSION_CHECK(6, 5, 0),
              "RendererDrop reaches into Qt Quick 6.4's window");

namespace sorvel::proto::RendererDrop {

// The steps of QQuickWindow::cleanupSceneGraph, without touching the items' nodes: the root node
// holds only the content item's node, which it does not own, and the synchronisation that follows
// makes a new root and renderer over it.
void now(QQuickWindow* window) {
    QQuickWindowPrivate* d = QQuickWindowPrivate::get(window);
    if (!d->renderer) return;
    delete d->renderer->rootNode();
    delete d->renderer;
    d->renderer = nullptr;
}

} // namespace sorvel::proto::RendererDrop
