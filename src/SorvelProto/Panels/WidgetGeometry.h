#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace sorvel::proto::WidgetGeometry {

// Every point and rectangle here is in the y-up points the widget keeps: screen coordinates with
// the origin at the primary screen's bottom-left corner, canvas coordinates with the origin at
// the canvas's bottom-left corner.
inline constexpr QSizeF canvas{1080, 1440};
inline constexpr QPointF center{540, 720};
inline constexpr double screenMargin = 26;
inline constexpr double defaultAnchorOffset = 24;
inline constexpr QSizeF collapsedSize{44, 44};
// The size the growth direction is decided for while the widget is collapsed.
inline constexpr QSizeF orientationSize{520, 460};
inline constexpr double minCompactHeight = 110;
inline constexpr double maxCompactHeight = 700;
// The footer and its hairline below or above the content.
inline constexpr double footerWithHair = 53;

struct Direction {
    bool left = false;
    bool up = false;
    friend bool operator==(const Direction&, const Direction&) = default;
};

// Whether the open panel grows leftwards and upwards from the anchor, given the room the screen's
// visible frame leaves on each side (plus the 26-point overlap).
Direction direction(QPointF anchor, QSizeF size, QRectF screen);

// The visible card in canvas coordinates: the collapsed square on the centre, else the open card
// starting 26 points beyond the centre on the side away from its growth.
QRectF rect(QSizeF visible, bool growsLeft, bool growsUp);

// The anchor kept 26 points inside the visible frame on every side.
QPointF clamped(QPointF anchor, QRectF visibleFrame);

// The anchor without a stored position: 24 points inside the right and bottom edges.
QPointF defaultAnchor(QRectF visibleFrame);

// The compact card's new height for a measured content height: rounded up and kept within
// 110…700; nothing when it differs from the current one by 1 point or less.
std::optional<double> compactHeight(double current, double measured);

// "{x, y}", as the position preference stores a point.
QString pointText(QPointF point);
// The point of such a text; a text that is no point, or whose numbers are not finite, is (0, 0).
QPointF pointFromText(const QString& text);

// Half-open containment, as the card's hit test reads it.
bool contains(const QRectF& rect, QPointF point);

} // namespace sorvel::proto::WidgetGeometry
