// The widget's rules as tables: its forms, the card's rectangle and growth, the anchor kept on
// screen and stored, the compact height, the holder's hit test and mask, what the strip and the
// pages show, the level wave's presentation and the tray mark.

#include "Recording/RecordingState.h"
#include "Widget/MiniWave.h"
#include "Widget/WidgetController.h"
#include "Panels/WidgetGeometry.h"
#include "Panels/WidgetHolder.h"
#include "Panels/WidgetPanel.h"
#include "Widget/WidgetViews.h"

#include <QImage>
#include <QQuickWindow>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace sorvel::proto;
namespace geometry = sorvel::proto::WidgetGeometry;

namespace {

// The raw value is the text that gets stored, so it must survive the round trip for each form.
// Reading it back is exact: a lower-case first letter or a trailing space gives no form.
TEST(WidgetFormTest, TitlesAndTheStoredChoice) {
    EXPECT_EQ(widgetForm::rawValue(WidgetForm::notch), "У выреза");
    EXPECT_EQ(widgetForm::rawValue(WidgetForm::floating), "Плавающий");
    EXPECT_EQ(widgetForm::rawValue(WidgetForm::status), "В строке меню");
    for (WidgetForm form : widgetForm::all) EXPECT_EQ(widgetForm::fromRawValue(widgetForm::rawValue(form)), form);
    EXPECT_EQ(widgetForm::fromRawValue("у выреза"), std::nullopt);
    EXPECT_EQ(widgetForm::fromRawValue("В строке меню "), std::nullopt);

    // An absent setting and a present but empty one mean different things: the first falls back to
    // the floating form, the second keeps the widget off. Code that turns the widget off must
    // therefore store a value and not remove the key.
    const struct {
        std::optional<QString> stored;
        std::optional<WidgetForm> chosen;
    } cases[] = {
        {std::nullopt, WidgetForm::floating},       // never chosen: floating
        {QString(), std::nullopt},                  // turned off
        {QStringLiteral("Плавающий"), WidgetForm::floating},
        {QStringLiteral("У выреза"), WidgetForm::notch},
        {QStringLiteral("В строке меню"), WidgetForm::status},
        {QStringLiteral("floating"), std::nullopt}, // any other text: off
    };
    for (const auto& c : cases)
        EXPECT_EQ(widgetForm::restored(c.stored), c.chosen) << c.stored.value_or("<absent>").toStdString();
}

// The anchor is the canvas's centre, (540, 720), with y up. The 44-point handle is centred on it
// whatever the growth: 540 - 22 = 518. A larger card keeps its near edges 26 beyond the anchor and
// extends the other way: growing left, its right edge is 540 + 26 = 566 and its x is 566 - 340 =
// 226; growing down, its top is 720 + 26 = 746 and its y is 746 - 152 = 594.
TEST(WidgetGeometryTest, TheCardsRectangleFollowsItsSizeAndGrowth) {
    EXPECT_EQ(geometry::rect({44, 44}, true, true), QRectF(518, 698, 44, 44));
    EXPECT_EQ(geometry::rect({44, 44}, false, false), QRectF(518, 698, 44, 44));
    EXPECT_EQ(geometry::rect({340, 152}, true, true), QRectF(226, 694, 340, 152));
    EXPECT_EQ(geometry::rect({340, 152}, false, true), QRectF(514, 694, 340, 152));
    EXPECT_EQ(geometry::rect({340, 152}, true, false), QRectF(226, 594, 340, 152));
    EXPECT_EQ(geometry::rect({520, 460}, false, false), QRectF(514, 286, 520, 460));
}

// The room on a side includes the 26 points by which the card overlaps the anchor. At x = 1000 on
// a screen 1440 wide there are 1440 - 1000 + 26 = 466 to the right and 1026 to the left. Equal
// room is settled differently by axis: rightwards across, upwards along.
TEST(WidgetGeometryTest, TheCardGrowsTowardsTheRoom) {
    const QRectF screen(0, 0, 1440, 900);
    const struct {
        QPointF anchor;
        QSizeF size;
        bool left;
        bool up;
    } cases[] = {
        {{1414, 26}, {520, 460}, true, true},   // bottom right corner: left and up
        {{26, 874}, {520, 460}, false, false},  // top left corner: right and down
        {{720, 450}, {520, 460}, false, true},  // middle: fits nowhere above? 450+26 room, ties go up
        {{720, 449}, {340, 500}, false, true},  // below the middle with less room below: up
        {{720, 700}, {340, 300}, false, false}, // 226 above, 726 below, too tall above: down
        {{1000, 450}, {520, 460}, true, true},  // 466 to the right, 1026 to the left: left
        {{720, 450}, {1440, 460}, false, true}, // a tie in horizontal room: right
    };
    for (const auto& c : cases) {
        const geometry::Direction direction = geometry::direction(c.anchor, c.size, screen);
        EXPECT_EQ(direction.left, c.left) << c.anchor.x() << "," << c.anchor.y();
        EXPECT_EQ(direction.up, c.up) << c.anchor.x() << "," << c.anchor.y();
    }
}

// The default lies 24 from the right and bottom edges, but clamping keeps 26 on each side, so the
// default itself moves from (1416, 24) to (1414, 26). The limits follow the frame's own origin: on
// a screen that starts at x = 1440 the smallest x is 1466.
TEST(WidgetGeometryTest, TheAnchorStaysInsideAndIsStoredAsAPoint) {
    const QRectF frame(0, 0, 1440, 900);
    EXPECT_EQ(geometry::defaultAnchor(frame), QPointF(1416, 24));
    EXPECT_EQ(geometry::clamped(geometry::defaultAnchor(frame), frame), QPointF(1414, 26));
    EXPECT_EQ(geometry::clamped({-500, 5000}, frame), QPointF(26, 874));
    EXPECT_EQ(geometry::clamped({700, 400}, QRectF(1440, -100, 1920, 1080)), QPointF(1466, 400));

    EXPECT_EQ(geometry::pointText({1414, 26}), "{1414, 26}");
    EXPECT_EQ(geometry::pointText({-3.5, 0}), "{-3.5, 0}");
    // Spaces around the text and exponents are accepted; a missing brace, words, nan or a number
    // that overflows to infinity give the origin. A caller cannot tell such text from a stored {0,
    // 0}, but the point it gets is finite.
    const struct {
        QString text;
        QPointF point;
    } cases[] = {
        {"{1414, 26}", {1414, 26}}, {"  {-3.5,1e2} ", {-3.5, 100}}, {"{1, 2", {0, 0}},
        {"1414, 26", {0, 0}},       {"{nan, 3}", {0, 0}},           {"{1e999, 3}", {0, 0}},
        {"", {0, 0}},               {"{x, y}", {0, 0}},
    };
    for (const auto& c : cases) {
        const QPointF point = geometry::pointFromText(c.text);
        EXPECT_EQ(point, c.point) << c.text.toStdString();
        EXPECT_TRUE(std::isfinite(point.x()) && std::isfinite(point.y()));
    }
}

// The arguments are the present height and the measured one; no value means keep the present
// height. The measure is rounded up and held within 110 to 700, then compared: 95.2 becomes 96 and
// then 110, while 300.9 becomes 301, only 1 away from 300, and is ignored. A difference of 2 is
// enough for a change.
TEST(WidgetGeometryTest, TheCompactHeightIsRoundedUpKeptInBoundsAndIgnoresSmallChanges) {
    EXPECT_EQ(geometry::compactHeight(152, 95.2), 110);
    EXPECT_EQ(geometry::compactHeight(152, 705), 700);
    EXPECT_EQ(geometry::compactHeight(300, 300.9), std::nullopt);
    EXPECT_EQ(geometry::compactHeight(300, 301.5), 302) << "rounded up before it is compared";
    EXPECT_EQ(geometry::compactHeight(300, 302.1), 303);
    // The bounds apply before the comparison: 20 is raised to 110, which is already the present
    // height.
    EXPECT_EQ(geometry::compactHeight(110, 20), std::nullopt);
    EXPECT_EQ(geometry::compactHeight(152, std::numeric_limits<double>::quiet_NaN()), std::nullopt);
}

TEST(WidgetHolderTest, OnlyTheOpaqueAreaTakesClicksAndBecomesTheMask) {
    WidgetHolder holder(geometry::canvas);
    EXPECT_FALSE(holder.hitTest({540, 720})) << "a new holder answers no view anywhere";
    EXPECT_TRUE(holder.mask().isEmpty());

    // The area is a function that the holder asks when queried, so replacing it changes the next
    // hit test and mask without any other call.
    holder.opaqueArea = [] { return geometry::rect({340, 152}, true, true); };
    // The rectangle runs from (226, 694) to (566, 846). Its lower left corner belongs to it, and
    // so does a point just short of the far corner.
    EXPECT_TRUE(holder.hitTest({226, 694}));
    EXPECT_TRUE(holder.hitTest({565.9, 845.9}));
    EXPECT_FALSE(holder.hitTest({566, 720})) << "the right edge is outside";
    EXPECT_FALSE(holder.hitTest({400, 693}));
    // y up in the holder, top-down in the window: 1440 - 694 - 152 = 594.
    EXPECT_EQ(holder.mask(), QRegion(226, 594, 340, 152));

    // Across, 0.5 to 20.5 widens to 0 to 21. Down, the top is 1440 - 10.25 - 5 = 1424.75 and the
    // bottom 1429.75, which widen to 1424 and 1430, so the height is 6 although the area is 5
    // high.
    holder.opaqueArea = [] { return QRectF(0.5, 10.25, 20, 5); };
    EXPECT_EQ(holder.mask(), QRegion(0, 1424, 21, 6)) << "rounded outwards";
}

// By default a frame is moved onto the screen with its size kept: x = -300 becomes 0 and y = 2000
// becomes 900 - 50 = 850. The floating canvas needs the free setting, because with its anchor in a
// corner it reaches far past the screen, and being pushed back would shift the card off its
// anchor.
TEST(WidgetPanelTest, AFreelyPositionedPanelKeepsTheFrameItIsGiven) {
    auto* window = new QQuickWindow;
    WidgetPanel panel(window, {QSize(100, 50), false, false});
    const QRectF screen(0, 0, 1440, 900);
    const QRectF outside(-300, 2000, 100, 50);
    EXPECT_EQ(panel.constrainFrameRect(outside, screen), QRectF(0, 850, 100, 50));
    EXPECT_EQ(panel.constrainFrameRect(QRectF(10, 10, 100, 50), screen), QRectF(10, 10, 100, 50));
    panel.setFreelyPositioned(true);
    EXPECT_EQ(panel.constrainFrameRect(outside, screen), outside);
}

// compactItems turns plain inputs into flags for what the strip shows, so each state can be
// checked without building a window.
TEST(WidgetViewsTest, TheStripShowsItsItemsByTheRecordingsState) {
    using WidgetRules::CompactInputs;
    using WidgetRules::compactItems;
    // Idle: still dot, wordmark, faint clock, space and the record button.
    WidgetRules::CompactItems idle = compactItems({});
    EXPECT_FALSE(idle.dotActive);
    EXPECT_TRUE(idle.wordmark && idle.clock && idle.spacer && idle.record);
    EXPECT_FALSE(idle.wave || idle.pauseAndStop || idle.progress || idle.toggle || idle.paused);

    // Progress takes the place of the wordmark, the space and the clock; the record button stays.
    CompactInputs processing;
    processing.processing = true;
    const auto busy = compactItems(processing);
    EXPECT_FALSE(busy.wordmark || busy.spacer || busy.clock);
    EXPECT_TRUE(busy.progress && busy.record);

    // A paused recording is still a recording, so both inputs are set. The wave, the clock and the
    // buttons stay, the dot goes still, and the pause button shows the play symbol because
    // pressing it resumes.
    CompactInputs paused;
    paused.recording = paused.paused = true;
    const auto held = compactItems(paused);
    EXPECT_FALSE(held.dotActive || held.record || held.wordmark);
    EXPECT_TRUE(held.paused && held.wave && held.pauseAndStop && held.clock);
    EXPECT_EQ(held.pauseSymbol, "play.fill");

    // The peeked text replaces the wordmark. The toggle's tip depends on collapsed: an open card
    // offers to fold, a collapsed one offers the assistant and chat.
    CompactInputs peeking;
    peeking.peek = QStringLiteral("Новая карточка");
    peeking.unread = 2;
    peeking.liveAllowed = true;
    peeking.togglesPanel = true;
    peeking.collapsed = false;
    const auto peek = compactItems(peeking);
    EXPECT_TRUE(peek.peek && peek.unread && peek.liveChip && peek.toggle);
    EXPECT_FALSE(peek.wordmark);
    EXPECT_EQ(peek.toggleSymbol, "chevron.down");
    EXPECT_EQ(peek.toggleTip, "Свернуть");
    peeking.collapsed = true;
    EXPECT_EQ(compactItems(peeking).toggleTip, "Помощник и чат");

    EXPECT_EQ(WidgetRules::progressLabel(0), "Сохраняю запись");
    EXPECT_EQ(WidgetRules::progressLabel(1), "Расшифровываю");
    EXPECT_EQ(WidgetRules::progressLabel(2), "Разделяю голоса");
    EXPECT_EQ(WidgetRules::progressLabel(3), "Готово");
    // A negative percentage gives no text at all, not "-1%".
    EXPECT_EQ(WidgetRules::progressPercent(-1), "");
    EXPECT_EQ(WidgetRules::progressPercent(42), "42%");
}

TEST(WidgetViewsTest, TheRecordPageNamesItsSourcesAndItsLastMark) {
    using sorvel::recorder::RecordingAudioSources;
    using Scope = RecordingAudioSources::SystemAudioScope;
    // The label depends on two facts only: whether the microphone is on and whether the system
    // scope is other than none. The name of a chosen application is not shown, and absent sources
    // read like both being on.
    const struct {
        std::optional<RecordingAudioSources> sources;
        QString label;
    } cases[] = {
        {std::nullopt, "Микрофон + звук компьютера"},
        {RecordingAudioSources{false, Scope::everything()}, "Звук компьютера"},
        {RecordingAudioSources{false, Scope::application("meet")}, "Звук компьютера"},
        {RecordingAudioSources{true, Scope::none()}, "Микрофон"},
        {RecordingAudioSources{true, Scope::everything()}, "Микрофон + звук компьютера"},
        {RecordingAudioSources{true, Scope::application("meet")}, "Микрофон + звук компьютера"},
    };
    for (const auto& c : cases) EXPECT_EQ(WidgetRules::sourceLabel(c.sources), c.label);

    // A note with text replaces the general wording; a mark with an empty note reads as if it had
    // none. 75 seconds is 01:15, and from an hour on the hours come first without padding: 3725 =
    // 3600 + 2 × 60 + 5 gives 1:02:05.
    EXPECT_EQ(WidgetRules::momentFeedback(std::nullopt, {}), "Вернёшься к нему после встречи");
    EXPECT_EQ(WidgetRules::momentFeedback(75, {}), "Момент отмечен · 01:15");
    EXPECT_EQ(WidgetRules::momentFeedback(75, {{75, QString()}}), "Момент отмечен · 01:15");
    EXPECT_EQ(WidgetRules::momentFeedback(3725, {{3725, "Бюджет"}}), "Бюджет · 1:02:05");

    const QString long100 = QString(100, QLatin1Char('a'));
    EXPECT_EQ(WidgetRules::firstCharacters(long100, 80).size(), 80);
    // Characters are what the user sees: a letter with its combining accent counts once.
    const QString accented = QString(90, QLatin1Char('e')).replace(0, 1, QStringLiteral("e\u0301"));
    // The accent makes the first letter two code units long, so 80 visible characters take 81
    // units. A cut at 80 units would keep only 79 letters.
    EXPECT_EQ(WidgetRules::firstCharacters(accented, 80), accented.left(81));
    EXPECT_EQ(WidgetRules::firstCharacters(QStringLiteral("коротко"), 80), "коротко");
}

// A line counts as started when its time is at or before the moment. At 40 seconds the lines from
// 5 and 30 have started and the one from 70 has not, so the second is found; at exactly 30 it is
// found too.
TEST(WidgetViewsTest, TheMomentsLineIsTheLastOneStartedByThen) {
    const auto turn = [](const char* time, const char* text) {
        Turn line;
        line.time = QString::fromUtf8(time);
        line.text = QString::fromUtf8(text);
        return line;
    };
    const QList<Turn> turns{turn("00:05", "первая"), turn("00:30", "вторая"), turn("01:10", "третья")};
    const struct {
        std::optional<int> moment;
        std::optional<QString> line;
    } cases[] = {
        {40, QStringLiteral("вторая")}, {30, QStringLiteral("вторая")}, {500, QStringLiteral("третья")},
        {2, std::nullopt}, // before the first line's start
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto found = WidgetRules::momentLine(turns, c.moment);
        // Only the texts are compared, and the absence of a line is carried over as an absent
        // text, so a missing result cannot pass for an empty line.
        EXPECT_EQ(found ? std::optional<QString>(found->text) : std::nullopt, c.line) << c.moment.value_or(-1);
    }
    EXPECT_EQ(WidgetRules::momentLine({}, 10), std::nullopt);
    // A start that cannot be read matches any moment from 0 on.
    const QList<Turn> unread{turn("00:05", "первая"), turn("около минуты", "без времени")};
    // At moment 0 the line from 00:05 has not begun, so the unreadable one is the only match.
    EXPECT_EQ(WidgetRules::momentLine(unread, 0)->text, "без времени");
}

TEST(MiniWaveTest, ThePresentationClampsLevelsAndDrawsOnlyWhatItCan) {
    LiveWavePresentation::Inputs running;
    running.recording = true;
    running.microphoneSource = true;
    running.mic = 1.7;
    LiveWavePresentation shown = MiniWave::presentation({false, false, running});
    EXPECT_EQ(shown.microphoneLevel, 1.0);
    EXPECT_TRUE(shown.animates);

    // NaN needs its own case because comparisons with it are false, so it can slip through
    // ordinary clamping.
    running.mic = std::numeric_limits<double>::quiet_NaN();
    shown = MiniWave::presentation({false, false, running});
    EXPECT_EQ(shown.microphoneLevel, 0.0);
    EXPECT_FALSE(shown.animates) << "a level that is no number is 0, and nothing moves";

    // With the microphone not a source, the first flag stays off in both calls; the second follows
    // the tint argument.
    LiveWavePresentation::Inputs systemOnly;
    systemOnly.recording = true;
    systemOnly.systemSource = true;
    systemOnly.system = 0.5;
    shown = MiniWave::presentation({false, false, systemOnly});
    EXPECT_EQ(MiniWave::drawn(shown, false), (MiniWave::Drawn{false, false})) << "no tint: only the midline";
    EXPECT_EQ(MiniWave::drawn(shown, true), (MiniWave::Drawn{false, true}));

    // A pause gives no level at all, which differs from the level 0 of silence. The level is set
    // back to 0.5 first, since the NaN left from above would stop the movement by itself.
    running.paused = true;
    running.mic = 0.5;
    shown = MiniWave::presentation({false, false, running});
    EXPECT_EQ(shown.microphoneLevel, std::nullopt);
    EXPECT_FALSE(shown.animates);

    // With the first flag set, the level is a fixed 0.62 even though the inputs are empty; the
    // second flag decides whether the wave moves.
    EXPECT_EQ(MiniWave::presentation({true, true, {}}).microphoneLevel, 0.62);
    EXPECT_TRUE(MiniWave::presentation({true, true, {}}).animates);
    EXPECT_FALSE(MiniWave::presentation({true, false, {}}).animates);

    EXPECT_EQ(MiniWave::curve(MiniWave::Curve::microphone, 2.5, 16, 0, 1).size(), 3);
    // At full level the curve may leave the midline, 8, by at most 42% of the height: 16 × 0.42 =
    // 6.72, so y stays between 1.28 and 14.72. The small margin allows for floating-point
    // rounding.
    for (const QPointF& point : MiniWave::curve(MiniWave::Curve::system, 74, 16, 12.5, 1)) {
        EXPECT_GE(point.y(), 8 - 16 * 0.42 - 1e-9);
        EXPECT_LE(point.y(), 8 + 16 * 0.42 + 1e-9);
    }
    for (double t : {0.0, 0.3, 1.7, 100.0}) {
        EXPECT_GE(RecordingDot::opacityAt(t), 0.45 - 1e-12);
        EXPECT_LE(RecordingDot::opacityAt(t), 1.0 + 1e-12);
    }
}

// A pixel's brightness sets how much of its alpha is kept, on a ramp from none at 0.62 to all at
// 0.84. Grey 186 is 186 / 255 ≈ 0.729, about halfway, so an alpha of 255 becomes about 127. The
// source colour itself is dropped: the mark is written in the given ink, or in its own red while
// recording, whatever ink was passed.
TEST(MenuBarMarkTest, OnlyTheIconsBrightPartsRemainInTheMarksInk) {
    const struct {
        QColor pixel;
        bool recording;
        QColor written;
    } cases[] = {
        {QColor(158, 158, 158, 255), false, QColor(0, 0, 0, 0)},         // 0.62: gone
        {QColor(214, 214, 214, 255), false, QColor(0, 0, 0, 254)},       // 0.84: its own alpha (truncated)
        {QColor(255, 255, 255, 128), true, QColor(199, 69, 32, 128)},    // white, half transparent
        {QColor(186, 186, 186, 255), true, QColor(199, 69, 32, 127)},    // halfway up the ramp
        {QColor(255, 255, 255, 10), false, QColor(0, 0, 0, 10)},         // faint but bright
    };
    for (const auto& c : cases) {
        QImage icon(38, 38, QImage::Format_RGBA8888);
        icon.fill(c.pixel);
        const QImage mark = WidgetController::menuBarMark(icon, c.recording, Qt::black);
        // The colour checks below rely on this format: with premultiplied alpha, a red of 199 at
        // alpha 128 would be stored as about 100.
        ASSERT_EQ(mark.format(), QImage::Format_RGBA8888) << "non-premultiplied";
        ASSERT_EQ(mark.size(), QSize(38, 38));
        // RGBA8888 keeps four bytes per pixel in the order red, green, blue, alpha on any machine,
        // so this points at pixel (19, 19).
        const uchar* written = mark.constScanLine(19) + 4 * 19;
        EXPECT_EQ(written[0], c.written.red()) << c.pixel.name(QColor::HexArgb).toStdString();
        EXPECT_EQ(written[1], c.written.green());
        EXPECT_EQ(written[2], c.written.blue());
        EXPECT_NEAR(written[3], c.written.alpha(), 1) << c.pixel.name(QColor::HexArgb).toStdString();
    }
    EXPECT_TRUE(WidgetController::menuBarMark(QImage(), false).isNull()) << "no icon: an empty image";
    QImage white(38, 38, QImage::Format_RGBA8888);
    white.fill(Qt::white);
    // Building a QColor from a pixel value ignores its alpha, so this compares the ink's colour
    // only.
    EXPECT_EQ(QColor(WidgetController::menuBarMark(white, false, Qt::white).pixel(5, 5)), QColor(Qt::white))
        << "the template mark in the desktop's ink";
    EXPECT_EQ(WidgetController::statusToolTip(false), "SORVEL");
    EXPECT_EQ(WidgetController::statusToolTip(true), "AI видит текущий разговор. Открой, чтобы выключить.");
}

} // namespace
