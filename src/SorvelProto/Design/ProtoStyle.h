#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The shared colours, the palette of the current theme, the text font and the placement rules,
// as QML reads them (QML name `Proto`). Palette values follow every theme change.
class ProtoStyle : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Proto)
    QML_SINGLETON
    Q_PROPERTY(QColor ink READ ink CONSTANT)
    Q_PROPERTY(QColor ink2 READ ink2 CONSTANT)
    Q_PROPERTY(QColor ink3 READ ink3 CONSTANT)
    Q_PROPERTY(QColor hair READ hair CONSTANT)
    Q_PROPERTY(QColor wash READ wash CONSTANT)
    Q_PROPERTY(QColor nav READ nav CONSTANT)
    Q_PROPERTY(QColor read READ read CONSTANT)
    Q_PROPERTY(QColor onLight READ onLight CONSTANT)
    Q_PROPERTY(QColor onLane2 READ onLane2 NOTIFY paletteChanged)
    Q_PROPERTY(QColor onLane3 READ onLane3 NOTIFY paletteChanged)
    Q_PROPERTY(QColor trim READ trim NOTIFY paletteChanged)
    Q_PROPERTY(QColor laneCard READ laneCard NOTIFY paletteChanged)
    // The current theme's background (its bg, a Display P3 colour) as a drawable colour.
    Q_PROPERTY(QColor bg READ bg NOTIFY paletteChanged)
    // The current theme's name.
    Q_PROPERTY(QString themeName READ themeName NOTIFY paletteChanged)
    // The lane text colour (laneTextRGB) as a drawable colour.
    Q_PROPERTY(QColor laneText READ laneText NOTIFY paletteChanged)
    Q_PROPERTY(bool laneIsLight READ laneIsLight NOTIFY paletteChanged)
    // The lane's background (bg through its tone), its rule and its hover fill.
    Q_PROPERTY(QColor laneBackground READ laneBackground NOTIFY paletteChanged)
    Q_PROPERTY(QColor laneRule READ laneRule NOTIFY paletteChanged)
    Q_PROPERTY(QColor laneHover READ laneHover NOTIFY paletteChanged)
    // The dark ink of text on light fills, Display P3 (20, 18, 15).
    Q_PROPERTY(QColor darkInk READ darkInk CONSTANT)

public:
    static ProtoStyle& shared();
    static ProtoStyle* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] QColor ink() const;
    [[nodiscard]] QColor ink2() const;
    [[nodiscard]] QColor ink3() const;
    [[nodiscard]] QColor hair() const;
    [[nodiscard]] QColor wash() const;
    [[nodiscard]] QColor nav() const;
    [[nodiscard]] QColor read() const;
    [[nodiscard]] QColor onLight() const;
    [[nodiscard]] QColor onLane2() const;
    [[nodiscard]] QColor onLane3() const;
    [[nodiscard]] QColor trim() const;
    [[nodiscard]] QColor laneCard() const;
    [[nodiscard]] QColor bg() const;
    [[nodiscard]] QString themeName() const;
    [[nodiscard]] QColor laneText() const;
    [[nodiscard]] bool laneIsLight() const;
    [[nodiscard]] QColor laneBackground() const;
    [[nodiscard]] QColor laneRule() const;
    [[nodiscard]] QColor laneHover() const;
    [[nodiscard]] QColor darkInk() const;

    Q_INVOKABLE QFont sans(double size, int weight = 400) const;
    // The font struck through with a solid line, or not.
    Q_INVOKABLE QFont struck(const QFont& font, bool on) const;
    Q_INVOKABLE QString tipSide(const QString& edge, const QRectF& anchor, double contentHeight) const;
    Q_INVOKABLE QPointF tipOffset(const QString& side, double anchorWidth) const;
    // The part of a window (its frame on the screen) where a tip can be seen, and a bubble's
    // corner moved inside it (TipPlacement).
    Q_INVOKABLE QRectF tipRoom(const QRectF& window, const QRectF& screen) const;
    Q_INVOKABLE QPointF tipInside(const QPointF& at, const QSizeF& bubble, const QRectF& room) const;
    Q_INVOKABLE QPointF menuOrigin(const QRectF& anchor, double width, double height, double windowWidth,
                                   double windowHeight) const;
    // The fill behind a row or button: tint at 20 % pressed, 10 % hovered, else base.
    Q_INVOKABLE QColor fill(bool hovering, bool pressed, const QColor& base, const QColor& tint) const;
    // A fresh id for a menu item.
    Q_INVOKABLE QString newId() const;
    // The segments of a voice track over the shares' weights: a list of {x, width}.
    Q_INVOKABLE QVariantList trackSegments(const QVariantList& weights, double width) const;

Q_SIGNALS:
    void paletteChanged();

private:
    explicit ProtoStyle(QObject* parent);
};

} // namespace sorvel::proto
