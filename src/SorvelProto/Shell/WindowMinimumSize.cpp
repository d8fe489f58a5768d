#include "Shell/WindowMinimumSize.h"

#include <QQuickWindow>
#include <cmath>

namespace sorvel::proto {

WindowMinimumSize::WindowMinimumSize(QQuickItem* parent)
    : QQuickItem(parent) {
    setFlag(ItemHasContents, false);
}

void WindowMinimumSize::setMinimumSize(const QSizeF& size) {
    if (m_minimumSize == size) return;
    m_minimumSize = size;
    Q_EMIT minimumSizeChanged();
    apply();
}

void WindowMinimumSize::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    if (m_window) disconnect(m_window, nullptr, this, nullptr);
    m_window = value.window;
    if (!m_window) return;
    connect(m_window, &QWindow::widthChanged, this, &WindowMinimumSize::apply);
    connect(m_window, &QWindow::heightChanged, this, &WindowMinimumSize::apply);
    apply();
}

void WindowMinimumSize::apply() {
    if (!m_window || m_minimumSize.isEmpty()) return;
    const int width = int(std::ceil(m_minimumSize.width()));
    const int height = int(std::ceil(m_minimumSize.height()));
    if (m_window->minimumWidth() != width) m_window->setMinimumWidth(width);
    if (m_window->minimumHeight() != height) m_window->setMinimumHeight(height);
    if (m_window->width() < width) m_window->setWidth(width);
    if (m_window->height() < height) m_window->setHeight(height);
}

} // namespace sorvel::proto
