/*
 * Gives QML one object for colours, fonts and placement. The colour getters ask P, PaletteStore or
 * Palette at each read and store nothing, so a theme change needs only a signal to make bindings
 * read again. The other methods mostly convert arguments and results between QML types and the C++
 * helpers.
 */
#include "SorvelProto/Design/ProtoStyle.h"

#include "SorvelProto/Design/DisplayP3.h"
#include "SorvelProto/Design/MenuPlacement.h"
#include "SorvelProto/Design/P.h"
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"
#include "SorvelProto/Design/T.h"
#include "SorvelProto/Design/TipPlacement.h"
#include "SorvelProto/Design/VoiceTrackLayout.h"

#include <QQmlEngine>
#include <QUuid>

namespace sorvel::proto {

ProtoStyle::ProtoStyle(QObject* parent)
    : QObject(parent) {
    // Passes the signal straight on. Without it, QML bindings to theme colours would keep the
    // values of their first read.
    connect(&Palette::shared(), &Palette::themeChanged, this, &ProtoStyle::paletteChanged);
}

ProtoStyle& ProtoStyle::shared() {
    static ProtoStyle* instance = new ProtoStyle(nullptr);
    return *instance;
}

ProtoStyle* ProtoStyle::create(QQmlEngine*, QJSEngine*) {
    // The object is shared with C++ through shared(), so the engine must not delete it when it
    // goes down.
    QQmlEngine::setObjectOwnership(&shared(), QQmlEngine::CppOwnership);
    return &shared();
}

// Declared CONSTANT, so bindings never read it again; a colour that starts to depend on the theme
// needs paletteChanged as its notify signal.
QColor ProtoStyle::ink() const {
    return P::ink();
}
QColor ProtoStyle::ink2() const {
    return P::ink2();
}
QColor ProtoStyle::ink3() const {
    return P::ink3();
}
QColor ProtoStyle::hair() const {
    return P::hair();
}

QColor ProtoStyle::wash() const {
    return P::wash();
}
QColor ProtoStyle::nav() const {
    return P::nav();
}
QColor ProtoStyle::read() const {
    return P::read();
}
QColor ProtoStyle::onLight() const {
    return P::onLight();
}
QColor ProtoStyle::onLane2() const {
    return P::onLane2();
}
QColor ProtoStyle::onLane3() const {
    return P::onLane3();
}
QColor ProtoStyle::trim() const {
    return PaletteStore::trim();
}
QColor ProtoStyle::laneCard() const {
    return PaletteStore::laneCard();
}

QColor ProtoStyle::laneBackground() const {
    return PaletteStore::laneBackground();
}
QColor ProtoStyle::laneRule() const {
    return PaletteStore::laneRule();
}
QColor ProtoStyle::laneHover() const {
    return PaletteStore::laneHover();
}
QColor ProtoStyle::darkInk() const {
    // The same bytes as PaletteStore's ink, 0x14120F, read as Display P3.
    return displayP3(20 / 255.0, 18 / 255.0, 15 / 255.0);
}

QColor ProtoStyle::bg() const {
    // Converts bg directly, while laneBackground() takes it through Tone first.
    return displayP3(Palette::shared().theme().bg);
}
QString ProtoStyle::themeName() const {
    return Palette::shared().theme().name;
}
QColor ProtoStyle::laneText() const {
    return displayP3(PaletteStore::laneTextRGB());
}
bool ProtoStyle::laneIsLight() const {
    return PaletteStore::laneIsLight();
}

QFont ProtoStyle::sans(double size, int weight) const {
    // QML passes the weight as a plain number such as 400; the cast checks no range.
    return T::sans(size, static_cast<QFont::Weight>(weight));
}

QFont ProtoStyle::struck(const QFont& font, bool on) const {
    QFont out = font;
    out.setStrikeOut(on);
    return out;
}

QString ProtoStyle::tipSide(const QString& edge, const QRectF& anchor, double contentHeight) const {
    return TipPlacement::side(edge, anchor, contentHeight);
}

QPointF ProtoStyle::tipOffset(const QString& side, double anchorWidth) const {
    return TipPlacement::offset(side, anchorWidth);
}

QRectF ProtoStyle::tipRoom(const QRectF& window, const QRectF& screen) const {
    return TipPlacement::room(window, screen);
}

QPointF ProtoStyle::tipInside(const QPointF& at, const QSizeF& bubble, const QRectF& room) const {
    return TipPlacement::inside(at, bubble, room);
}

QPointF ProtoStyle::menuOrigin(const QRectF& anchor, double width, double height, double windowWidth,
                               double windowHeight) const {
    return MenuPlacement::origin(anchor, {width, height}, {windowWidth, windowHeight});
}

QColor ProtoStyle::fill(bool hovering, bool pressed, const QColor& base, const QColor& tint) const {
    // Pressed wins when both flags are set, and with neither the base is returned untouched.
    if (!pressed && !hovering) return base;
    QColor color = tint;
    // Scales the tint's own alpha instead of replacing it: a tint at 0.5 gives 0.1 when pressed
    // and 0.05 when hovered.
    color.setAlphaF(tint.alphaF() * (pressed ? 0.2f : 0.1f));
    return color;
}

QString ProtoStyle::newId() const {
    // A random UUID as 36 characters, hyphens included.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QVariantList ProtoStyle::trackSegments(const QVariantList& weights, double width) const {
    QList<double> values;
    // A value that is no number becomes 0, so the list keeps its length and order.
    for (const QVariant& weight : weights)
        values.append(weight.toDouble());
    QVariantList result;
    for (const VoiceTrackLayout::Segment& segment : VoiceTrackLayout::segments(values, width))
        result.append(
            QVariantMap{{QStringLiteral("x"), segment.x}, {QStringLiteral("width"), segment.width}});
    return result;
}

} // namespace sorvel::proto
