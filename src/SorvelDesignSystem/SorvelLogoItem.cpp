/*
 * Paints the static logo centred in its item. A setter that sees a real change stores it and calls
 * relayout, which keeps the implicit size in step.
 */
#include "SorvelDesignSystem/SorvelLogoItem.h"

#include "SorvelDesignSystem/SorvelLogoPainter.h"

#include <QPainter>

namespace sorvel::design {

SorvelLogoItem::SorvelLogoItem(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    relayout();
}

void SorvelLogoItem::paint(QPainter* painter) {
    // The mark alone is square; with the wordmark a size of 22 is 22 × 4.58 = 100.76 wide.
    const double w = m_markOnly ? m_size : m_size * SorvelLogoPainter::widthPerHeight;
    painter->translate((width() - w) / 2, (height() - m_size) / 2);
    SorvelLogoPainter::paintLogo(*painter, m_size, m_color, m_markOnly);
}

void SorvelLogoItem::relayout() {
    // Must run after the field is stored, since the size is computed from the fields.
    setImplicitSize(m_markOnly ? m_size : m_size * SorvelLogoPainter::widthPerHeight, m_size);
    update();
    Q_EMIT changed();
}

void SorvelLogoItem::setSize(double size) {
    if (!qFuzzyCompare(m_size, size)) {
        m_size = size;
        relayout();
    }
}

void SorvelLogoItem::setColor(const QColor& color) {
    if (m_color != color) {
        m_color = color;
        relayout();
    }
}

void SorvelLogoItem::setMarkOnly(bool markOnly) {
    if (m_markOnly != markOnly) {
        m_markOnly = markOnly;
        relayout();
    }
}

} // namespace sorvel::design
