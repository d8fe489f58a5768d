#include "SorvelDesignSystem/SymbolImage.h"

#include "SorvelDesignSystem/SymbolTable.h"

#include <QPainter>
#include <QSvgRenderer>

namespace sorvel::design {

SymbolImage::SymbolImage(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setImplicitSize(m_pointSize, m_pointSize);
    setAntialiasing(true);
}

void SymbolImage::paint(QPainter* painter) {
    const QByteArray svg = SymbolTable::svg(m_name, m_color, strokeWidthForWeight(m_weight));
    if (svg.isEmpty()) return;
    QSvgRenderer renderer(svg);
    const double side = std::min(width(), height());
    renderer.render(painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
}

void SymbolImage::setName(const QString& name) {
    if (m_name == name) return;
    m_name = name;
    update();
    Q_EMIT nameChanged();
}

void SymbolImage::setColor(const QColor& color) {
    if (m_color == color) return;
    m_color = color;
    update();
    Q_EMIT colorChanged();
}

void SymbolImage::setPointSize(double size) {
    if (qFuzzyCompare(m_pointSize, size)) return;
    m_pointSize = size;
    setImplicitSize(size, size);
    Q_EMIT pointSizeChanged();
}

void SymbolImage::setWeight(int weight) {
    if (m_weight == weight) return;
    m_weight = weight;
    update();
    Q_EMIT weightChanged();
}

bool SymbolImage::known() const {
    return SymbolTable::glyph(m_name).has_value();
}

double SymbolImage::strokeWidthForWeight(int weight) {
    if (weight <= 300) return 1.5;
    if (weight < 500) return 2;
    if (weight < 600) return 2.2;
    if (weight < 700) return 2.5;
    return 2.75;
}

} // namespace sorvel::design
