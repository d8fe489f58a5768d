// The system-wide hot key on a private X server, with the real grab: a held key with Num Lock on,
// a combination another client holds, and a Wayland session where nothing may be grabbed.

#include "Dictation/Dictation.h"
#include "Dictation/DictationHooks.h"
#include "Dictation/DictationHotkey.h"
#include "Dictation/SystemHotkey.h"
#include "Platform/Hotkeys/PasteKeys.h"
#include "Platform/Hotkeys/MacKeyCodes.h"
#include "ShellFixture.h"
#include "support/EventLoop.h"
#include "support/ScopedEnvironment.h"
#include "support/XvfbDisplay.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace sorvel;
using namespace sorvel::proto;
namespace MacKeyCodes = sorvel::platform::MacKeyCodes;

namespace {

// Drives the system hot key, the dictation key and the paste keys against a private X server, with
// a second client connection playing both the typist and a rival program. Keys go in through XTest
// and are flushed with XSync. Their effects arrive through the event loop, so a test waits for an
// expected result, or spins for a fixed time when nothing should happen. Outcomes are read from
// callbacks, the dictation's phase, the delivery counter and the journal.
constexpr std::uint16_t macSpace = 49;

class SystemHotkeyTest : public test::ShellTest {
protected:
    // The session type is pinned to X11 so the desktop running the tests does not decide the
    // result; the Wayland tests switch it back themselves. XOpenDisplay gives null on failure, and
    // a constructor cannot abort a test, so each test asserts `other` first.
    SystemHotkeyTest() {
        environment.unset("WAYLAND_DISPLAY");
        environment.set("XDG_SESSION_TYPE", "x11");
        other = XOpenDisplay(server.display().toLocal8Bit().constData());
    }
    // The body runs before the members are destroyed, so the connection closes while its server
    // still exists. It is null when a test has already closed it.
    ~SystemHotkeyTest() override {
        if (other) XCloseDisplay(other);
    }

    // Counts lines that contain the text anywhere, so a shortened text also matches every longer
    // message built on it.
    [[nodiscard]] int linesWith(const QString& text) const {
        return int(journal().filter(text).size());
    }

    test::XvfbDisplay server;
    test::ScopedEnvironment environment;
    Display* other = nullptr;
};

TEST_F(SystemHotkeyTest, AHeldKeyWithNumLockOnIsOnePressAndOneRelease) {
    ASSERT_NE(other, nullptr);
    // A passive X grab matches the exact modifier state, so a grab of Alt+Space alone stays silent
    // while Num Lock is on. The mask is asked of the server because the modifier bit depends on
    // the keyboard map.
    const unsigned numLock = XkbKeysymToModifiers(other, XK_Num_Lock);
    XkbLockModifiers(other, XkbUseCoreKbd, numLock, numLock);
    // Without auto-repeat the long hold below would prove nothing.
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
    // Alt goes down first: the grab is matched when Space is pressed, against the modifiers held
    // at that moment.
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
    // The wait ends at the first release; this extra time lets a surplus press or release show up
    // in the counts.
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
    // The server allows one client per key and modifier pair on a window, so a later grab of
    // Alt+Space fails with BadAccess, which is error 10 in the journal line below. XSync makes
    // sure this grab is in place before the hot key asks.
    XGrabKey(other, space, Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    SystemHotkey hotkey(server.display());
    EXPECT_FALSE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    EXPECT_FALSE(hotkey.isRegistered());
    EXPECT_EQ(linesWith(QStringLiteral("диктовка: система не отдала сочетание (код 10)")), 1)
        << journal().join('\n').toStdString();

    // Nothing of the refused grab stays: with the other client gone, the same combination is free.
    XCloseDisplay(other);
    // Closing the connection released its grab; null keeps the destructor from closing it a second
    // time.
    other = nullptr;
    EXPECT_TRUE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
}

TEST_F(SystemHotkeyTest, AWaylandSessionGrabsNothingAndSaysSoOnce) {
    ASSERT_NE(other, nullptr);
    environment.set("XDG_SESSION_TYPE", "wayland");
    // A working X server stays reachable through DISPLAY, so the refusal has to come from the
    // session type and not from a failed connection.
    environment.set("DISPLAY", server.display().toStdString());
    SystemHotkey hotkey;
    EXPECT_FALSE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    EXPECT_FALSE(hotkey.registerKey(macSpace, MacKeyCodes::optionFlag));
    // Two refused calls leave one line, and the refusal is not reported as a combination taken by
    // another program.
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
    // Grab errors arrive asynchronously. The round trip delivers one while this handler is still
    // set; Xlib's default handler, restored next, would end the process.
    XSync(other, False);
    XSetErrorHandler(nullptr);
    EXPECT_EQ(refused, 0);
}


// The dictation key over the private server: presses typed through XTest reach `Dictation`
// through the raw keyboard (a modifier-only combination) or the grab (one with a key).
class DictationKeyX11Test : public SystemHotkeyTest {
protected:
    // Replaces recording, recognition and pasting with coroutines that finish at once. Recognition
    // yields «текст», five characters, and delivery reports a paste into «X», which is where the
    // journal's "вставил в X, знаков 5" comes from. The lambda's use of `this` is sound because
    // `delivered` is declared before `dictation`.
    DictationKeyX11Test()
        : dictation({[](whisper::DictationSessionID, std::stop_token) -> QCoro::Task<> { co_return; },
                     [](whisper::DictationSessionID) -> QCoro::Task<QString> { co_return QStringLiteral("текст"); },
                     [](whisper::DictationSessionID) -> QCoro::Task<bool> { co_return true; }},
                    {[] { return true; },
                     [this](QString) -> QCoro::Task<SystemDictationDelivery> {
                         ++delivered;
                         co_return SystemDictationDelivery{SystemDictationDelivery::Kind::pasted, QStringLiteral("X")};
                     }},
                    {[] {}, [] {}, [] {}, [] {}}) {}

    // Returns once the server has processed the event, which keeps the order of keys; the
    // application may still have to read it.
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(other, XKeysymToKeycode(other, sym), down ? True : False, CurrentTime);
        XSync(other, False);
    }
    [[nodiscard]] bool idle() const { return dictation.systemPhase().kind == SystemDictationPhase::Kind::idle; }

    // The clock handed to DictationHotkey. It moves only when a test assigns it, so a hold from 0
    // to 2 takes no real time.
    double now = 0;
    int delivered = 0;
    Dictation dictation;
};

TEST_F(DictationKeyX11Test, HoldingCtrlAltDictatesAndAnotherKeyCancels) {
    ASSERT_NE(other, nullptr);
    SystemHotkey system(server.display());
    DictationHotkey hotkey(dictation, {[] {}, [] {}, [] {}}, [this] { return now; }, &system, server.display());
    hotkey.install();
    EXPECT_TRUE(hotkey.listeningEverywhere());
    EXPECT_EQ(linesWith("диктовка: клавиши во всей системе - слышим, сочетание Ctrl Alt"), 1)
        << journal().join('\n').toStdString();

    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    ASSERT_TRUE(test::waitUntil([&] { return !idle(); }));
    now = 2;
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    // Delivery alone is not enough: the next chord must find the dictation idle again.
    ASSERT_TRUE(test::waitUntil([&] { return delivered == 1 && idle(); }));
    EXPECT_EQ(linesWith("диктовка: отпустили"), 1);
    EXPECT_EQ(linesWith("диктовка: вставил в X, знаков 5"), 1) << journal().join('\n').toStdString();

    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    ASSERT_TRUE(test::waitUntil([&] { return !idle(); }));
    // An ordinary key pressed over the held chord cancels the dictation, so the count of
    // deliveries stays at 1 after the chord is released.
    key(XK_a, true);
    key(XK_a, false);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(linesWith("диктовка: отменил - нажали обычную клавишу поверх"), 1);
    EXPECT_EQ(delivered, 1);
    // Keys held outside a capture are not journalled.
    EXPECT_EQ(journal().filter("держат").size(), 0);
}

TEST_F(DictationKeyX11Test, AHeldKeyOfTheCombinationDoesNotCancelItself) {
    ASSERT_NE(other, nullptr);
    HotCombo space;
    space.flags = MacKeyCodes::optionFlag;
    space.key = macSpace;
    space.keyName = QStringLiteral("Пробел");
    // Stored before install(), which then has to grab the key; the isRegistered() check confirms
    // that this run goes through the grab and not through modifiers alone.
    space.store();
    SystemHotkey system(server.display());
    DictationHotkey hotkey(dictation, {[] {}, [] {}, [] {}}, [this] { return now; }, &system, server.display());
    hotkey.install();
    ASSERT_TRUE(system.isRegistered());

    XAutoRepeatOn(other);
    key(XK_Alt_L, true);
    key(XK_space, true);
    ASSERT_TRUE(test::waitUntil([&] { return !idle(); }));
    // Past the server's repeat delay.
    test::spin(std::chrono::milliseconds(900));
    // Space is an ordinary key too, and it repeats while held. Neither its press nor its repeats
    // may count as a key pressed over the combination.
    EXPECT_FALSE(idle());
    EXPECT_EQ(linesWith("диктовка: отменил"), 0);
    now = 2;
    key(XK_space, false);
    key(XK_Alt_L, false);
    ASSERT_TRUE(test::waitUntil([&] { return delivered == 1 && idle(); }));
}

// Fault mended: held as real key presses, the chord started a dictation behind the closed lock.
// Locked, neither the raw chord nor a grabbed combination starts one, and that is said; open
// again, each works.
TEST_F(DictationKeyX11Test, BehindTheClosedLockTheKeyStartsNothingUntilItOpens) {
    ASSERT_NE(other, nullptr);
    bool locked = true;
    DictationHooks::shared().locked = [&] { return locked; };
    // The hook is shared by the process and captures a local, so it must be cleared on every way
    // out, including the early return of a failed ASSERT.
    struct Reset {
        ~Reset() { DictationHooks::shared().locked = {}; }
    } reset;
    HotCombo space;
    space.flags = MacKeyCodes::optionFlag;
    space.key = macSpace;
    space.keyName = QStringLiteral("Пробел");
    struct Case {
        const char* what;
        std::optional<HotCombo> combo; // none: the default Ctrl Alt
        std::vector<KeySym> keys;
    };
    const Case cases[] = {
        {"the chord of modifiers, from the raw keyboard", std::nullopt, {XK_Control_L, XK_Alt_L}},
        {"a combination with a key, from the grab", space, {XK_Alt_L, XK_space}},
    };
    const QString said =
        QStringLiteral("диктовка: SORVEL заперт - сочетание не действует, пока его не откроют");
    const int starts = linesWith("диктовка: старт записи");
    // The order matters: a stored combination outlasts its iteration, so the default chord has to
    // run first. The hot key objects live for one iteration, and `hotkey` goes before the `system`
    // it points to.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.combo) c.combo->store();
        SystemHotkey system(server.display());
        DictationHotkey hotkey(
            dictation, {[] {}, [] {}, [] {}}, [this] { return now; }, &system, server.display());
        hotkey.install();
        ASSERT_TRUE(hotkey.listeningEverywhere());
        const auto hold = [&](bool down) {
            if (down) {
                for (const KeySym sym : c.keys)
                    key(sym, true);
            } else {
                // Released in reverse, so Alt is still held when Space goes up.
                for (auto sym = c.keys.rbegin(); sym != c.keys.rend(); ++sym)
                    key(*sym, false);
            }
        };
        locked = true;
        now = 0;
        const int before = linesWith(said);
        hold(true);
        // Waiting for the message proves the locked press was handled, so the idle check after it
        // is not merely early. The count goes from 0 to 1 in the first case and from 1 to 2 in the
        // second.
        ASSERT_TRUE(test::waitUntil([&] { return linesWith(said) == before + 1; }))
            << journal().join('\n').toStdString();
        EXPECT_TRUE(idle());
        // The keys go up while still locked, so the next hold is a fresh press.
        hold(false);

        locked = false;
        hold(true);
        ASSERT_TRUE(test::waitUntil([&] { return !idle(); })) << "open again, the key dictates";
        now = 2;
        hold(false);
        ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
        EXPECT_EQ(linesWith(said), before + 1);
    }
    EXPECT_EQ(delivered, 2);
    // Two cases with two holds each give two starts, not four: the locked holds began no
    // recording.
    EXPECT_EQ(linesWith("диктовка: старт записи"), starts + 2) << journal().join('\n').toStdString();
}

TEST_F(DictationKeyX11Test, AWaylandSessionListensToNothing) {
    environment.set("XDG_SESSION_TYPE", "wayland");
    environment.set("DISPLAY", server.display().toStdString());
    SystemHotkey system(server.display());
    DictationHotkey hotkey(dictation, {[] {}, [] {}, [] {}}, [this] { return now; }, &system, server.display());
    hotkey.install();
    EXPECT_FALSE(hotkey.listeningEverywhere());
    EXPECT_EQ(linesWith("диктовка: клавиши во всей системе - нет доступа, сочетание Ctrl Alt"), 1);
    EXPECT_FALSE(platform::PasteKeys(server.display()).available());
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    // Absence cannot be waited for, so the keys get a fixed time in which to have an effect.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_TRUE(idle());
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
}

// The paste: it waits for held modifiers, types Ctrl+V into the focused window, and names the
// window in front by its class, never its title.
TEST_F(SystemHotkeyTest, ThePasteIsCtrlVIntoTheFocusAndTheFrontIsNamedByClass) {
    ASSERT_NE(other, nullptr);
    const Window root = DefaultRootWindow(other);
    const Window window = XCreateSimpleWindow(other, root, 0, 0, 100, 100, 0, 0, 0);
    XSelectInput(other, window, KeyPressMask);
    XStoreName(other, window, "секретный документ.txt");
    // The fields are the instance name and then the class; the expected front name is the second,
    // "Gedit". The title set above would give itself away if it were used.
    XClassHint hint{const_cast<char*>("gedit"), const_cast<char*>("Gedit")};
    XSetClassHint(other, window, &hint);
    // Xlib reads format 32 property data as an array of long, even where long has 64 bits, so a
    // 32-bit integer would be wrong here.
    const long pid = 4242;
    XChangeProperty(other, window, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    // The test publishes the active window itself, as a window manager would.
    XChangeProperty(other, root, XInternAtom(other, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&window), 1);
    XMapWindow(other, window);
    XSync(other, False);
    // XSetInputFocus fails with BadMatch on a window that is not yet viewable.
    ASSERT_TRUE(test::waitUntil([&] {
        XWindowAttributes attributes{};
        XGetWindowAttributes(other, window, &attributes);
        return attributes.map_state == IsViewable;
    }));
    XSetInputFocus(other, window, RevertToParent, CurrentTime);
    XSync(other, False);

    platform::PasteKeys keys(server.display());
    ASSERT_TRUE(keys.available());
    const platform::PasteKeys::FrontWindow front = keys.frontWindow(getpid());
    EXPECT_TRUE(front.known);
    EXPECT_FALSE(front.ours);
    EXPECT_EQ(front.name, "Gedit");
    // The same window counts as ours once the process id passed in equals its _NET_WM_PID.
    EXPECT_TRUE(keys.frontWindow(pid_t(pid)).ours);

    XTestFakeKeyEvent(other, XKeysymToKeycode(other, XK_Alt_L), True, CurrentTime);
    XSync(other, False);
    EXPECT_TRUE(keys.modifiersHeld());
    XTestFakeKeyEvent(other, XKeysymToKeycode(other, XK_Alt_L), False, CurrentTime);
    XSync(other, False);
    EXPECT_FALSE(keys.modifiersHeld());

    // The Alt press above also reached this window; the queue is emptied so that only events of
    // the paste are examined.
    while (XPending(other) > 0) {
        XEvent skipped;
        XNextEvent(other, &skipped);
    }
    ASSERT_TRUE(keys.typePaste());
    bool pasted = false;
    ASSERT_TRUE(test::waitUntil([&] {
        while (XPending(other) > 0) {
            XEvent event;
            XNextEvent(other, &event);
            if (event.type == KeyPress && event.xkey.keycode == XKeysymToKeycode(other, XK_v))
                pasted = (event.xkey.state & (ControlMask | Mod1Mask | ShiftMask)) == ControlMask;
        }
        return pasted;
    }));
    // The paste must not leave its own Ctrl held down.
    EXPECT_FALSE(keys.modifiersHeld());
    XDestroyWindow(other, window);
}

} // namespace
