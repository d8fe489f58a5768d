/*
 * A Qt Quick item that keeps a logo's size, colour and form, and paints from those three values.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::design {

// The drawn logo, `size` points high: the mark alone, or the mark and the wordmark (4.58 × wider).
class SorvelLogoItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SorvelLogo)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(bool markOnly READ markOnly WRITE setMarkOnly NOTIFY changed)

public:
    explicit SorvelLogoItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    [[nodiscard]] double size() const { return m_size; }
    void setSize(double size);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] bool markOnly() const { return m_markOnly; }
    void setMarkOnly(bool markOnly);

Q_SIGNALS:
    // Shared by all three properties, so bindings to one are also evaluated again when another
    // changes.
    void changed();

private:
    // Recomputes the implicit size, schedules a repaint and emits changed; the constructor uses it
    // to apply the defaults below.
    void relayout();

    double m_size = 22;
    QColor m_color = Qt::black;
    bool m_markOnly = false;
};

} // namespace sorvel::design
