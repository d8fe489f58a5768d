#pragma once

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::design {

// A system symbol by its SF Symbol name, drawn from the lucide icon the symbol table names.
// Its implicit size is the point size, as a symbol set in a font of that size; an unknown name
// draws nothing.
class SymbolImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(double pointSize READ pointSize WRITE setPointSize NOTIFY pointSizeChanged)
    // A font weight (Font.Light ... Font.Bold); heavier weights draw thicker lines.
    Q_PROPERTY(int weight READ weight WRITE setWeight NOTIFY weightChanged)
    Q_PROPERTY(bool known READ known NOTIFY nameChanged)

public:
    explicit SymbolImage(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QString name() const { return m_name; }
    void setName(const QString& name);
    [[nodiscard]] QColor color() const { return m_color; }
    void setColor(const QColor& color);
    [[nodiscard]] double pointSize() const { return m_pointSize; }
    void setPointSize(double size);
    [[nodiscard]] int weight() const { return m_weight; }
    void setWeight(int weight);
    [[nodiscard]] bool known() const;

    // Line width in the 24-unit grid for a font weight.
    static double strokeWidthForWeight(int weight);

Q_SIGNALS:
    void nameChanged();
    void colorChanged();
    void pointSizeChanged();
    void weightChanged();

private:
    QString m_name;
    QColor m_color = Qt::black;
    double m_pointSize = 13;
    int m_weight = 400;
};

} // namespace sorvel::design
