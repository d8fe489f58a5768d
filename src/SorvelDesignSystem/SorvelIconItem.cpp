/*
 * Shows a named icon as a Qt Quick item. The setters store a value and, if it really changed,
 * request a repaint and emit the shared signal; painting then looks the name up and hands the rest
 * to the icon painter.
 */
#include "SorvelDesignSystem/SorvelIconItem.h"

#include "SorvelDesignSystem/SorvelIconPainter.h"

#include <QPainter>

namespace sorvel::design {

SorvelIconItem::SorvelIconItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setImplicitSize(m_size, m_size);
    setAntialiasing(true);
}

void SorvelIconItem::paint(QPainter* painter) {
    const auto name = sorvelIconNameFromRaw(m_name);
    // An unknown name leaves the item blank without an error.
    if (!name) return;
    // Centred in the item, as the view frames the canvas to size × size.
    painter->translate((width() - m_size) / 2, (height() - m_size) / 2);
    paintSorvelIcon(*painter, *name, QSizeF(m_size, m_size), m_color, m_strokeWidth);
}

void SorvelIconItem::changedLook() {
    update();
    Q_EMIT changed();
}

void SorvelIconItem::setName(const QString& name) {
    if (m_name != name) {
        m_name = name;
        changedLook();
    }
}

void SorvelIconItem::setSize(double size) {
    if (!qFuzzyCompare(m_size, size)) {
        m_size = size;
        // The implicit size follows, so layouts that rely on it make room for the new size.
        setImplicitSize(size, size);
        changedLook();
    }
}

void SorvelIconItem::setColor(const QColor& color) {
    if (m_color != color) {
        m_color = color;
        changedLook();
    }
}

void SorvelIconItem::setStrokeWidth(double width) {
    if (!qFuzzyCompare(m_strokeWidth, width)) {
        m_strokeWidth = width;
        changedLook();
    }
}

} // namespace sorvel::design
