// The real widget controller on a private X server: where the floating canvas goes, that its mask
// lets clicks outside the card through to the window below, a drag of the handle stored and
// restored, the collapse by a click elsewhere, and panels that never take the keyboard when shown.

#include "Dictation/Dictation.h"
#include "Dictation/DictationInsert.h"
#include "Widget/DictationWidgetController.h"
#include "Journal/Trace.h"
#include "Recording/RecordingState.h"
#include "SorvelStorage/UserDefaults.h"
#include "Widget/WidgetController.h"
#include "Widget/WidgetLayout.h"
#include "Panels/WidgetGeometry.h"
#include "Panels/WidgetPanel.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/SceneItems.h"
#include "support/TestHome.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QMouseEvent>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QSettings>
#include <QtQml/qqmlextensionplugin.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
// After Qt: X11 defines macros that clash with its names.
#include "support/FocusedXClient.h"
#include <gtest/gtest.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace sorvel::test {
namespace {

// A window under the widget that counts the presses it gets.
class WindowBelow : public QRasterWindow {
public:
    WindowBelow() {
        setGeometry(0, 0, 1440, 900);
        setTitle(QStringLiteral("Другое приложение"));
    }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent*) override { ++presses; }
    void paintEvent(QPaintEvent*) override {}
};

class WidgetX11Test : public HomeTest {
protected:
    WidgetX11Test()
        : x(XOpenDisplay(nullptr)) {
        putBackTheLayout();
    }
    ~WidgetX11Test() override {
        WidgetController::shared().show(std::nullopt, false);
        if (x) XCloseDisplay(x);
    }

    // The shared layout outlives each case: it starts as a fresh one, collapsed on the search page.
    static void putBackTheLayout() {
        const WidgetLayout fresh(nullptr);
        WidgetLayout& layout = WidgetLayout::shared();
        layout.setGrowsUp(fresh.growsUp());
        layout.setMode(fresh.mode());
        layout.setDraft(fresh.draft());
        layout.setGrowsLeft(fresh.growsLeft());
        layout.setScopeOpen(fresh.scopeOpen());
        layout.setPage(fresh.page());
        layout.setLastOpenMode(fresh.lastOpenMode());
        layout.setCompactHeight(fresh.compactHeight());
        layout.setChatSize(fresh.chatSize());
        layout.setChatDraft(fresh.chatDraft());
        layout.setQuickQuestion(fresh.quickQuestion());
        layout.setFollowsLatest(fresh.followsLatest());
        layout.setEditingMoment(fresh.editingMoment());
        layout.setSavedMoment(fresh.savedMoment());
        layout.setSavedNote(fresh.savedNote());
        layout.setSavedReason(fresh.savedReason());
        layout.setSavedRecord(fresh.savedRecord());
        layout.setPendingSession(fresh.pendingSession());
    }

    // The pointer to a point of the screen (top-down), pressed and released there, or dragged.
    void moveTo(QPoint at) {
        XTestFakeMotionEvent(x, 0, at.x(), at.y(), CurrentTime);
        XFlush(x);
        settle();
    }
    void press() {
        XTestFakeButtonEvent(x, 1, True, CurrentTime);
        XFlush(x);
        settle();
    }
    void release() {
        XTestFakeButtonEvent(x, 1, False, CurrentTime);
        XFlush(x);
        settle();
    }
    void clickAt(QPoint at) {
        moveTo(at);
        press();
        release();
    }
    // Lets the server and the application go through what was sent.
    void settle() {
        XSync(x, False);
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }
    void show(WindowBelow& below) {
        below.show();
        ASSERT_TRUE(waitUntil([&] { return below.isExposed(); }));
        settle();
    }
    WidgetPanel& floatingPanel() {
        WidgetController& widget = WidgetController::shared();
        widget.show(WidgetForm::floating, true);
        EXPECT_NE(widget.panel(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return widget.panel()->window()->isExposed(); }));
        settle();
        return *widget.panel();
    }

    Display* x;
};

TEST_F(WidgetX11Test, TheCanvasCentresOnTheAnchorInTheCornerAndBypassesTheManager) {
    ASSERT_NE(x, nullptr);
    WidgetPanel& panel = floatingPanel();
    WidgetController& widget = WidgetController::shared();
    ASSERT_TRUE(widget.floatingAnchor());
    EXPECT_EQ(*widget.floatingAnchor(), QPointF(1414, 26)) << "24 inside the corner, clamped to 26";
    const QRectF frame = WidgetScreens::toYUp(QRectF(panel.window()->geometry()));
    EXPECT_EQ(frame.topLeft(), QPointF(874, -694)) << "y up: the canvas reaches below the screen";
    EXPECT_EQ(panel.window()->geometry(), QRect(874, 154, 1080, 1440));

    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(x, panel.window()->winId(), &attributes));
    EXPECT_TRUE(attributes.override_redirect) << "no window manager moves the canvas";
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    ASSERT_EQ(XGetWindowProperty(x, panel.window()->winId(), XInternAtom(x, "_NET_WM_STATE", False), 0, 64, False,
                                 XA_ATOM, &type, &format, &count, &remaining, &data),
              Success);
    QStringList states;
    for (unsigned long i = 0; data && i < count; ++i) {
        char* name = XGetAtomName(x, reinterpret_cast<Atom*>(data)[i]);
        states.append(QString::fromLatin1(name));
        XFree(name);
    }
    if (data) XFree(data);
    for (const char* state :
         {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
        EXPECT_TRUE(states.contains(QLatin1String(state))) << state;

    widget.show(WidgetForm::notch, false);
    ASSERT_NE(widget.panel(), nullptr);
    EXPECT_TRUE(waitUntil([&] { return widget.panel()->window()->isExposed(); }));
    EXPECT_EQ(widget.panel()->window()->geometry(), QRect(518, 0, 404, 574)) << "hanging from the top centre";
    ASSERT_TRUE(XGetWindowAttributes(x, widget.panel()->window()->winId(), &attributes));
    EXPECT_TRUE(attributes.override_redirect);
}

TEST_F(WidgetX11Test, AClickOutsideTheCardReachesTheWindowBelowAndOneInsideDoesNot) {
    ASSERT_NE(x, nullptr);
    WindowBelow below;
    show(below);
    WidgetPanel& panel = floatingPanel();
    WidgetController::shared().setMode(WidgetMode::compact);
    settle();
    // The compact card grows left and up from the anchor: 340 × its height, its bottom-right corner
    // 26 beyond the anchor.
    const QRect canvas = panel.window()->geometry();
    ASSERT_TRUE(canvas.contains(QPoint(1000, 400)));
    clickAt({1000, 400});
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; })) << "the canvas outside the card lets it through";
    EXPECT_TRUE(waitUntil([] { return WidgetController::shared().layout().mode() == WidgetMode::collapsed; }))
        << "and the card closes";
    WidgetController::shared().setMode(WidgetMode::compact);
    settle();
    clickAt({1300, 820});
    settle();
    EXPECT_EQ(below.presses, 1) << "the card keeps its own click";
    EXPECT_EQ(WidgetController::shared().layout().mode(), WidgetMode::compact);
}

// Fault mended: the handle's tip was centred over the handle in the canvas, half past the screen's
// edge, and drawn outside the window's mask, so none of it reached the screen. Now the bubble lies
// on the screen, the mask takes it in while it shows, and the screen shows its text.
TEST_F(WidgetX11Test, TheHandlesTipShowsWholeOnTheScreenInTheCorner) {
    ASSERT_NE(x, nullptr);
    WidgetPanel& panel = floatingPanel();
    QQuickWindow* window = panel.window();
    const QString bubble = QStringLiteral("widget.handle.tip.bubble");
    // The handle in the corner, at (1414, 874) from the top: the pointer comes to rest on it.
    moveTo({1300, 700});
    moveTo({1414, 874});
    ASSERT_TRUE(waitUntil([&] { return sceneItemShown(window->contentItem(), bubble); }));
    // Its entry takes 0.14 s.
    spin(std::chrono::milliseconds(300));
    const QRectF inWindow = sceneItemRect(window->contentItem(), bubble);
    const QRect onScreen = inWindow.translated(window->position()).toAlignedRect();
    const QRect screen = window->screen()->geometry();
    EXPECT_TRUE(screen.contains(onScreen)) << onScreen.x() << "," << onScreen.y() << " " << onScreen.width();
    EXPECT_TRUE(window->mask().contains(inWindow.toAlignedRect())) << "the mask lets the tip be drawn";

    // What the screen shows there: the bubble's light text on its dark ground, not the bare root.
    settle();
    const QImage shown = window->screen()->grabWindow(0).toImage();
    int light = 0;
    const QRect seen = onScreen.intersected(screen);
    for (int py = seen.top(); py <= seen.bottom(); ++py)
        for (int px = seen.left(); px <= seen.right(); ++px)
            if (qGray(shown.pixel(px, py)) > 128) ++light;
    EXPECT_GT(light, 40) << "the tip's text is on the screen";

    moveTo({700, 300});
    EXPECT_TRUE(waitUntil([&] { return !sceneItemShown(window->contentItem(), bubble); }));
    EXPECT_TRUE(waitUntil([&] { return !window->mask().intersects(onScreen.translated(-window->position())); }))
        << "and leaves the mask with the tip";
}

TEST_F(WidgetX11Test, ADraggedHandleStoresItsClampedPlaceAndTheNextStartIsThere) {
    ASSERT_NE(x, nullptr);
    floatingPanel();
    // The collapsed handle sits on the anchor (1414, 26), at (1414, 874) from the top.
    moveTo({1414, 874});
    press();
    for (int step = 1; step <= 10; ++step) moveTo({1414 - 71 * step, 874 - 37 * step});
    release();
    WidgetController& widget = WidgetController::shared();
    EXPECT_EQ(widget.layout().mode(), WidgetMode::collapsed) << "a drag is no click";
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.widget.position")).toString(),
              "{704, 396}");
    EXPECT_EQ(widget.panel()->window()->geometry().topLeft(), QPoint(704 - 540, 900 - 396 - 720));

    // Pulled past the screen's corner, it stops 26 inside.
    moveTo({704, 504});
    press();
    for (int step = 1; step <= 10; ++step) moveTo({704 - 80 * step, 504 + 50 * step});
    release();
    EXPECT_EQ(UserDefaults::standard()->value(QStringLiteral("sorvel.proto.widget.position")).toString(),
              "{26, 26}");

    widget.show(std::nullopt, false);
    WidgetController next(WidgetLayout::shared(), RecordingState::shared(), WidgetController::Services::live(), nullptr);
    next.show(WidgetForm::floating, false);
    ASSERT_TRUE(next.floatingAnchor());
    EXPECT_EQ(*next.floatingAnchor(), QPointF(26, 26));

    // A press that moves 5 points or less is a click: the widget opens.
    next.show(std::nullopt, false);
    floatingPanel();
    moveTo({26, 874});
    press();
    moveTo({29, 870});
    release();
    EXPECT_EQ(widget.layout().mode(), WidgetMode::compact);
}

TEST_F(WidgetX11Test, AClickOnAnotherWindowCollapsesACompactCardButNotAChatCard) {
    ASSERT_NE(x, nullptr);
    WindowBelow below;
    show(below);
    floatingPanel();
    WidgetController& widget = WidgetController::shared();
    widget.setMode(WidgetMode::compact);
    clickAt({200, 200});
    EXPECT_TRUE(waitUntil([&] { return widget.layout().mode() == WidgetMode::collapsed; }));
    widget.setMode(WidgetMode::chat);
    clickAt({200, 200});
    settle();
    EXPECT_EQ(widget.layout().mode(), WidgetMode::chat);
    EXPECT_GE(below.presses, 2);
}

TEST_F(WidgetX11Test, ShowingAPanelLeavesTheKeyboardWhereItWas) {
    ASSERT_NE(x, nullptr);
    WindowBelow below;
    show(below);
    XSetInputFocus(x, below.winId(), RevertToParent, CurrentTime);
    settle();
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    ASSERT_EQ(focused, below.winId());

    floatingPanel();
    WidgetController& widget = WidgetController::shared();
    widget.setMode(WidgetMode::compact);
    widget.raiseForAttention();
    settle();
    XGetInputFocus(x, &focused, &revert);
    EXPECT_EQ(focused, below.winId());
    widget.show(WidgetForm::notch, false);
    EXPECT_TRUE(waitUntil([&] { return widget.panel()->window()->isExposed(); }));
    settle();
    XGetInputFocus(x, &focused, &revert);
    EXPECT_EQ(focused, below.winId());
}

TEST_F(WidgetX11Test, TheCardTakesTheKeyboardOnlyWhenThePointerPressesIntoItsField) {
    ASSERT_NE(x, nullptr);
    WindowBelow below;
    show(below);
    XSetInputFocus(x, below.winId(), RevertToParent, CurrentTime);
    settle();
    WidgetPanel& panel = floatingPanel();
    WidgetController::shared().setMode(WidgetMode::compact);
    QQuickItem* root = qobject_cast<QQuickWindow*>(panel.window())->contentItem();
    ASSERT_TRUE(waitUntil([&] { return sceneItemShown(root, QStringLiteral("widget.field")); }));
    settle();
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    EXPECT_EQ(focused, below.winId()) << "the card shows without taking the keyboard";

    clickAt(panel.window()->geometry().topLeft() + sceneItemCentre(root, QStringLiteral("widget.field")));
    EXPECT_TRUE(waitUntil([&] {
        XGetInputFocus(x, &focused, &revert);
        return focused == panel.window()->winId();
    })) << "a press into the field gives it the keys";
}


QString journalText() {
    QFile file(Trace::filePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST_F(WidgetX11Test, TheDictationPillSitsAtTheBottomCentreTakesNoKeyboardAndLetsClicksThrough) {
    ASSERT_NE(x, nullptr);
    WindowBelow below;
    show(below);
    XSetInputFocus(x, below.winId(), RevertToParent, CurrentTime);
    settle();
    DictationWidgetController& pill = DictationWidgetController::shared();
    pill.show();
    ASSERT_NE(pill.window(), nullptr) << journalText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return pill.window()->isExposed(); }));
    settle();
    Window focused = 0;
    int revert = 0;
    XGetInputFocus(x, &focused, &revert);
    EXPECT_EQ(focused, below.winId());
    const QRect frame = pill.window()->geometry();
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(frame.size(), QSize(168, 40));
    EXPECT_EQ(frame.center().x(), visible.center().x());
    EXPECT_EQ(frame.bottom() + 1, visible.bottom() + 1 - 12);
    // Showing it again changes nothing; a click on it reaches the window below.
    pill.show();
    EXPECT_EQ(pill.window()->geometry(), frame);
    clickAt(frame.center());
    EXPECT_TRUE(waitUntil([&] { return below.presses == 1; }));
    pill.hide();
    EXPECT_EQ(pill.window(), nullptr);
}


TEST_F(WidgetX11Test, TheTextIsPastedAfterHeldModifiersAndTheOldClipboardComesBack) {
    ASSERT_NE(x, nullptr);
    FocusedXClient client(x);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("старое"));
    const DictationInsert::Timings quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(300)};

    EXPECT_EQ(runTask(DictationInsert::put(QStringLiteral("привет"), quick)), DictationInsert::Result::pasted);
    EXPECT_EQ(clipboard->text(), "привет");
    EXPECT_TRUE(waitUntil([&] { client.read(); return client.pastes == 1; }));
    EXPECT_TRUE(waitUntil([&] { return clipboard->text() == "старое"; }));

    // A held Alt holds the paste back until it is let go, so it is never Ctrl+Alt+V.
    const KeyCode alt = XKeysymToKeycode(x, XK_Alt_L);
    XTestFakeKeyEvent(x, alt, True, CurrentTime);
    XSync(x, False);
    auto outcome = std::make_shared<Outcome<DictationInsert::Result>>();
    auto running = capture(DictationInsert::put(QStringLiteral("второй"), quick), outcome);
    spin(std::chrono::milliseconds(300));
    client.read();
    EXPECT_EQ(client.pastes, 1);
    EXPECT_FALSE(outcome->done);
    XTestFakeKeyEvent(x, alt, False, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(waitUntil([&] { return outcome->done; }));
    EXPECT_EQ(outcome->value, DictationInsert::Result::pasted);
    EXPECT_TRUE(waitUntil([&] { client.read(); return client.pastes == 2; }));
    // The clipboard changed by the user meanwhile stays theirs.
    clipboard->setText(QStringLiteral("своё"));
    spin(std::chrono::milliseconds(500));
    EXPECT_EQ(clipboard->text(), "своё");

    // Held past the wait: only copied, and nothing typed.
    XTestFakeKeyEvent(x, alt, True, CurrentTime);
    XSync(x, False);
    const DictationInsert::Timings impatient{std::chrono::milliseconds(200), std::chrono::milliseconds(300)};
    EXPECT_EQ(runTask(DictationInsert::put(QStringLiteral("третий"), impatient)), DictationInsert::Result::copied);
    XTestFakeKeyEvent(x, alt, False, CurrentTime);
    XSync(x, False);
    spin(std::chrono::milliseconds(500));
    client.read();
    EXPECT_EQ(client.pastes, 2);
    EXPECT_EQ(client.others, 0);
    EXPECT_EQ(clipboard->text(), "третий");
}

// Fault mended: the paste was Ctrl+V into every window and reported as done, but a terminal
// takes Ctrl+V as a control character, so the text never arrived there. The window in front, by
// its class, gets its own chord: Ctrl+Shift+V in a terminal emulator, Shift+Insert (with the text
// also as the primary selection) in xterm, Ctrl+V elsewhere.
TEST_F(WidgetX11Test, TheWindowInFrontGetsThePasteChordItTakes) {
    ASSERT_NE(x, nullptr);
    struct Case {
        const char* windowClass;
        int FocusedXClient::*received;
    };
    const Case cases[] = {
        {"Gnome-terminal", &FocusedXClient::terminalPastes},
        {"kitty", &FocusedXClient::terminalPastes},
        {"XTerm", &FocusedXClient::insertPastes},
        {"Gedit", &FocusedXClient::pastes},
    };
    QClipboard* clipboard = QGuiApplication::clipboard();
    const DictationInsert::Timings quick{std::chrono::milliseconds(1000), std::chrono::milliseconds(300)};
    for (const Case& c : cases) {
        FocusedXClient client(x, c.windowClass);
        settle();
        EXPECT_EQ(runTask(DictationInsert::put(QStringLiteral("привет"), quick)), DictationInsert::Result::pasted)
            << c.windowClass;
        EXPECT_TRUE(waitUntil([&] { client.read(); return client.*c.received == 1; })) << c.windowClass;
        EXPECT_EQ(client.pastes + client.terminalPastes + client.insertPastes, 1) << c.windowClass << ": one chord only";
        EXPECT_EQ(client.others, 0) << c.windowClass;
        if (c.received == &FocusedXClient::insertPastes && clipboard->supportsSelection())
            EXPECT_EQ(clipboard->text(QClipboard::Selection), "привет") << "xterm pastes the primary selection";
        spin(std::chrono::milliseconds(400));
    }
}

} // namespace
} // namespace sorvel::test
