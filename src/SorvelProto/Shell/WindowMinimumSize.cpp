/*
 * Applies a minimum size to whichever window the item currently sits in. Changes of the property,
 * of the window's size or screen, and of the scene itself lead to apply(), which computes the
 * limits again from the current state. It does nothing while there is no window or the size is
 * empty.
 */
#include "Shell/WindowMinimumSize.h"

#include "Journal/Trace.h"

#include <QQuickWindow>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace sorvel::proto {

WindowMinimumSize::WindowMinimumSize(QQuickItem* parent)
    : QQuickItem(parent) {
    // The item draws nothing, so the scene graph needs no node for it.
    setFlag(ItemHasContents, false);
}

void WindowMinimumSize::setMinimumSize(const QSizeF& size) {
    if (m_minimumSize == size) return;
    m_minimumSize = size;
    Q_EMIT minimumSizeChanged();
    apply();
    // Once more after the window has taken the frame the new content asks for.
    QTimer::singleShot(0, this, &WindowMinimumSize::apply);
}

void WindowMinimumSize::itemChange(ItemChange change, const ItemChangeData& value) {
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange) return;
    // The old window may live on, and its signals must no longer reach this item.
    if (m_window) disconnect(m_window, nullptr, this, nullptr);
    m_window = value.window;
    if (!m_window) return;
    connect(m_window, &QWindow::widthChanged, this, &WindowMinimumSize::apply);
    connect(m_window, &QWindow::heightChanged, this, &WindowMinimumSize::apply);
    connect(m_window, &QWindow::screenChanged, this, &WindowMinimumSize::apply);
    apply();
}

// For a minimum of 900, a width of 1280 gives 900 and a width of 800 gives 800. Zero means the
// screen is unknown and leaves 900.
int WindowMinimumSize::fittedWidth(int minimumWidth, int availableWidth) {
    return availableWidth > 0 ? std::min(minimumWidth, availableWidth) : minimumWidth;
}

void WindowMinimumSize::apply() {
    if (!m_window || m_minimumSize.isEmpty()) return;
    const int wanted = int(std::ceil(m_minimumSize.width()));
    const QScreen* screen = m_window->screen();
    const int available = screen ? screen->availableGeometry().width() : 0;
    const int width = fittedWidth(wanted, available);
    if (width < wanted) {
        static bool journalled = false;
        if (!journalled) {
            journalled = true;
            Trace::write(Trace::Kind::state, QStringLiteral("окно: наименьшая ширина %1 шире экрана (%2), беру %2")
                                                 .arg(wanted)
                                                 .arg(available));
        }
    }
    const int height = int(std::ceil(m_minimumSize.height()));
    // Resizing can emit widthChanged or heightChanged and enter apply() again; the comparisons let
    // that nested pass settle without further changes.
    if (m_window->minimumWidth() != width) m_window->setMinimumWidth(width);
    if (m_window->minimumHeight() != height) m_window->setMinimumHeight(height);
    if (m_window->width() < width) m_window->setWidth(width);
    if (m_window->height() < height) m_window->setHeight(height);
}

} // namespace sorvel::proto
