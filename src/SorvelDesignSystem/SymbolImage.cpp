#include "SorvelDesignSystem/SymbolImage.h"

#include "SorvelDesignSystem/SymbolTable.h"

#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <memory>
#include <mutex>

namespace sorvel::design {

namespace {

// Every page makes its symbols anew at each visit, and each drawing parsed its SVG again: the
// parsed symbols are kept, a few hundred at most (names × colours × weights in use), and drawn
// under one lock, as the scene graph may paint from its own thread.
class ParsedSymbols {
public:
    void draw(const QByteArray& svg, QPainter* painter, const QRectF& bounds) {
        const std::lock_guard held(m_lock);
        auto found = m_parsed.find(svg);
        if (found == m_parsed.end()) {
            if (m_parsed.size() >= capacity) m_parsed.clear();
            found = m_parsed.insert(svg, std::make_shared<QSvgRenderer>(svg));
        }
        (*found)->render(painter, bounds);
    }

private:
    static constexpr qsizetype capacity = 512;
    std::mutex m_lock;
    QHash<QByteArray, std::shared_ptr<QSvgRenderer>> m_parsed;
};

ParsedSymbols& parsedSymbols() {
    // Never destroyed: a window may still paint while the process ends.
    static auto* symbols = new ParsedSymbols;
    return *symbols;
}

} // namespace

SymbolImage::SymbolImage(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setImplicitSize(m_pointSize, m_pointSize);
    setAntialiasing(true);
}

void SymbolImage::paint(QPainter* painter) {
    const QByteArray svg = SymbolTable::svg(m_name, m_color, strokeWidthForWeight(m_weight));
    if (svg.isEmpty()) return;
    const double side = std::min(width(), height());
    parsedSymbols().draw(svg, painter, QRectF((width() - side) / 2, (height() - side) / 2, side, side));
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
