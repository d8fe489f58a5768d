/*
 * Checks where menus and tips go, and how a pressed or hovered control is filled. The placement
 * functions are plain geometry: rectangles and sizes go in, a point, a side or a rectangle comes
 * out, so no window is opened. For a tip the tests cover the choice of side, the offset to it, the
 * part of the window that is on the screen, and the shift that keeps the bubble within that part.
 */
#include "SorvelProto/Design/MenuPlacement.h"
#include "SorvelProto/Design/ProtoStyle.h"
#include "SorvelProto/Design/TipPlacement.h"

#include <gtest/gtest.h>

namespace sorvel::proto {
namespace {

// The panel hangs 8 below the trigger with right edges aligned: 500 - 264 = 236 and 130 + 8 = 138.
// Without room below it goes above, 500 - 8 - 200 = 292. If neither fits, it is held 8 from the
// window's bottom, 600 - 8 - 200 = 392, and covers part of the trigger.
TEST(MenuPlacement, HangsUnderTheTriggerAndStaysInTheWindow) {
    const QSizeF window(800, 600);
    const QSizeF panel(264, 200);
    struct Case {
        const char* what;
        QRectF anchor;
        QPointF origin;
    };
    const Case cases[] = {
        {"below, right edges aligned", {400, 100, 100, 30}, {236, 138}},
        {"near the bottom with room above", {400, 500, 100, 30}, {236, 292}},
        {"near the bottom, no room either way", QRectF(400, 150, 100, 300), {236, 392}},
        {"near the left edge", {10, 100, 40, 30}, {8, 138}},
        {"near the right edge", {700, 100, 120, 30}, {528, 138}},
        {"exactly 8 from the left", {264 + 8, 100, 0, 30}, {8, 138}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MenuPlacement::origin(c.anchor, panel, window), c.origin) << c.what;
}

// The bottom limit would put the panel at 600 - 8 - 700 = -108. The top limit has to be applied
// last, so that the start of the menu stays visible.
TEST(MenuPlacement, ATallPanelKeepsItsTopInside) {
    const QPointF origin = MenuPlacement::origin({400, 20, 100, 30}, {264, 700}, {800, 600});
    EXPECT_EQ(origin.y(), 8);
}

// Only a bottom tip ever changes side. It needs 46 below the anchor: 520 + 34 + 46 = 600 still
// fits, and one more flips it to the top. An unknown frame or height leaves the side as asked.
TEST(TipPlacement, BottomTipsFlipWhenThereIsNoRoom) {
    struct Case {
        QString edge;
        QRectF anchor;
        double contentHeight;
        QString side;
    };
    const Case cases[] = {
        {"bottom", {10, 10, 34, 34}, 600, "bottom"},
        {"bottom", {10, 520, 34, 34}, 600, "bottom"}, // 554 + 46 = 600 is not past the edge
        {"bottom", {10, 521, 34, 34}, 600, "top"},
        {"bottom", {10, 500, 34, 34}, 600, "bottom"},
        {"bottom", QRectF(), 600, "bottom"},        // frame not known yet
        {"bottom", {10, 580, 34, 34}, 0, "bottom"}, // no content height
        {"top", {10, 580, 34, 34}, 600, "top"},
        {"leading", {10, 580, 34, 34}, 600, "leading"},
        {"trailing", {10, 580, 34, 34}, 600, "trailing"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TipPlacement::side(c.edge, c.anchor, c.contentHeight), c.side) << c.anchor.bottom();
    }
}

// Leading is to the left and up is negative. For a view of 34, whose half is 17, the tip's centre
// moves further sideways than up or down.
TEST(TipPlacement, SideOffsetsClearTheView) {
    EXPECT_EQ(TipPlacement::offset("top", 34), QPointF(0, -30));
    EXPECT_EQ(TipPlacement::offset("bottom", 34), QPointF(0, 30));
    EXPECT_EQ(TipPlacement::offset("leading", 34), QPointF(-42, 0));
    EXPECT_EQ(TipPlacement::offset("trailing", 34), QPointF(42, 0));
}

TEST(FillState, PressedWinsOverHovering) {
    const ProtoStyle& style = ProtoStyle::shared();
    const QColor base(10, 20, 30);
    const QColor tint(200, 100, 50);
    EXPECT_EQ(style.fill(false, false, base, tint), base);
    EXPECT_NEAR(style.fill(true, false, base, tint).alphaF(), 0.1, 0.005);
    EXPECT_NEAR(style.fill(false, true, base, tint).alphaF(), 0.2, 0.005);
    EXPECT_NEAR(style.fill(true, true, base, tint).alphaF(), 0.2, 0.005);
    // rgb() leaves alpha out, so this compares the tint's colour alone.
    EXPECT_EQ(style.fill(true, true, base, tint).rgb(), tint.rgb());
}

// A tip is seen only on the part of its window that lies on the screen: the floating widget's
// canvas reaches past the screen's edges, where a bubble centred over the handle was cut off.
TEST(TipPlacement, ATipStaysOnThePartOfItsWindowOnTheScreen) {
    // The room is the overlap of window and screen in the window's own coordinates. A canvas at x
    // 1034 shows 1600 - 1034 = 566 of its width; one at -500 starts to show at 500 and has 1080 -
    // 500 = 580 left.
    const QRectF screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QRectF window;
        QRectF room;
    };
    const Case cases[] = {
        {"a window inside the screen", {188, 117, 1224, 780}, {0, 0, 1224, 780}},
        {"a canvas past the right and bottom edges", {1034, 254, 1080, 1440}, {0, 0, 566, 746}},
        {"a canvas past the left and top edges", {-500, -600, 1080, 1440}, {500, 600, 580, 840}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TipPlacement::room(c.window, screen), c.room) << c.what;
    EXPECT_EQ(TipPlacement::room({10, 10, 300, 200}, QRectF()), QRectF(0, 0, 300, 200)) << "no screen known";

    struct Shift {
        const char* what;
        QPointF at;
        QPointF inside;
    };
    // The bubble keeps 4 from each edge of the room: the furthest left edge is 566 - 4 - 300 =
    // 262, the furthest top 746 - 4 - 24 = 718.
    const QRectF room(0, 0, 566, 746);
    const QSizeF bubble(300, 24);
    const Shift shifts[] = {
        {"room enough", {100, 100}, {100, 100}},
        {"past the right edge", {390, 660}, {262, 660}},
        {"past the bottom edge", {100, 740}, {100, 718}},
        {"past the top-left corner", {-20, -5}, {4, 4}},
    };
    for (const Shift& c : shifts)
        EXPECT_EQ(TipPlacement::inside(c.at, bubble, room), c.inside) << c.what;
    EXPECT_EQ(TipPlacement::inside({50, 50}, {700, 24}, room).x(), 4) << "a bubble wider than the room keeps its start";
}

} // namespace
} // namespace sorvel::proto
