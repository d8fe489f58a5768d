/*
 * Declares the QML element that draws one icon from a name, size, colour and stroke width. The
 * setters pass through one private step that repaints and notifies.
 */
#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::design {

// One of the module's own line icons, `size` points square.
class SorvelIconItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(SorvelIcon)
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY changed)
    Q_PROPERTY(double size READ size WRITE setSize NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double strokeWidth READ strokeWidth WRITE setStrokeWidth NOTIFY changed)

public:
    explicit SorvelIconItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] double size() const { return m_size; }
    void setSize(double size);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] double strokeWidth() const { return m_strokeWidth; }
    void setStrokeWidth(double width);

Q_SIGNALS:
    // Shared by the four properties, so a change to one makes bindings on the others evaluate
    // again too.
    void changed();

private:
    void changedLook();

    QString m_name;
    // Also the implicit width and height from construction on.
    double m_size = 24;
    QColor m_color = Qt::black;
    // In units of the 24-unit grid, not of the item: at size 48 a width of 1.5 is drawn 3 wide.
    double m_strokeWidth = 1.5;
};

} // namespace sorvel::design
