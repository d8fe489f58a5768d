// The system-wide hot key on a private X server, with the real grab: a held key with Num Lock on,
// a combination another client holds, and a Wayland session where nothing may be grabbed.

#include "Dictation/SystemHotkey.h"
#include "Platform/Hotkeys/MacKeyCodes.h"
#include "ShellFixture.h"
#include "support/EventLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbDisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;
namespace MacKeyCodes = sorvel::platform::MacKeyCodes;

namespace {

constexpr std::uint16_t macSpace = 49;

class SystemHotkeyTest : public test::ShellTest {
protected:
    SystemHotkeyTest() {
        environment.unset("WAYLAND_DISPLAY");
        environment.set("XDG_SESSION_TYPE", "x11");
        other = XOpenDisplay(server.display().toLocal8Bit().constData());
    }
    ~SystemHotkeyTest() override {
        if (other) XCloseDisplay(other);
    }

    [[nodiscard]] int linesWith(const QString& text) const {
        return int(journal().filter(text).size());
    }

    test::XvfbDisplay server;
    test::ScopedEnvironment environment;
    Display* other = nullptr;
};

TEST_F(SystemHotkeyTest, AHeldKeyWithNumLockOnIsOnePressAndOneRelease) {
    ASSERT_NE(other, nullptr);
    const unsigned numLock = XkbKeysymToModifiers(other, XK_Num_Lock);
    XkbLockModifiers(other, XkbUseCoreKbd, numLock, numLock);
    XAutoRepeatOn(other);
    XSync(other, False);

    SystemHotkey hotkey(server.display());
    int presses = 0, releases = 0;
    hotkey.onPress = [&] { ++presses; };
    hotkey.onRelease = [&] { ++releases; };
    ASSERT_TRUE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    EXPECT_TRUE(hotkey.isRegistered());

    const KeyCode alt = XKeysymToKeycode(other, XK_Alt_L);
    const KeyCode space = XKeysymToKeycode(other, XK_space);
    XTestFakeKeyEvent(other, alt, True, CurrentTime);
    XTestFakeKeyEvent(other, space, True, CurrentTime);
    XSync(other, False);
    // Long past the server's repeat delay, so a repeating key would have repeated many times.
    test::spin(std::chrono::seconds(2));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 0);
    XTestFakeKeyEvent(other, space, False, CurrentTime);
    XTestFakeKeyEvent(other, alt, False, CurrentTime);
    XSync(other, False);
    EXPECT_TRUE(test::waitUntil([&] { return releases == 1; }));
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(releases, 1);

    // Registering again drops the first grab: the combination is free for another client.
    ASSERT_TRUE(hotkey.registerKey(macSpace, MacKeyCodes::controlFlag));
    hotkey.unregister();
    EXPECT_FALSE(hotkey.isRegistered());
}

TEST_F(SystemHotkeyTest, ACombinationAnotherClientHoldsIsRefusedWithItsCode) {
    ASSERT_NE(other, nullptr);
    const KeyCode space = XKeysymToKeycode(other, XK_space);
    XGrabKey(other, space, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    SystemHotkey hotkey(server.display());
    EXPECT_FALSE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    EXPECT_FALSE(hotkey.isRegistered());
    EXPECT_EQ(linesWith(QStringLiteral("диктовка: система не отдала сочетание (код 10)")), 1)
        << journal().join('\n').toStdString();

    // Nothing of the refused grab stays: with the other client gone, the same combination is free.
    XCloseDisplay(other);
    other = nullptr;
    EXPECT_TRUE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
}

TEST_F(SystemHotkeyTest, AWaylandSessionGrabsNothingAndSaysSoOnce) {
    ASSERT_NE(other, nullptr);
    environment.set("XDG_SESSION_TYPE", "wayland");
    environment.set("DISPLAY", server.display().toStdString());
    SystemHotkey hotkey;
    EXPECT_FALSE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    EXPECT_FALSE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    EXPECT_EQ(linesWith(QStringLiteral("сеанс Wayland")), 1) << journal().join('\n').toStdString();
    EXPECT_EQ(linesWith(QStringLiteral("занято другой программой")), 0);

    // The key is still free on the server.
    static int refused = 0;
    refused = 0;
    XSetErrorHandler([](Display*, XErrorEvent* error) {
        refused = error->error_code;
        return 0;
    });
    const KeyCode space = XKeysymToKeycode(other, XK_space);
    XGrabKey(other, space, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);
    XSetErrorHandler(nullptr);
    EXPECT_EQ(refused, 0);
}

} // namespace
