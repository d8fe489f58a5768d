/*
 * Finds out which window is in front, picks the key chord that pastes there, and types that chord
 * through XTest. The constructor leaves the display null under Wayland, without a connection or
 * without XTest, and the other member functions then return an empty or false answer.
 * frontWindow() reads the active window, its process id and its class under an error handler that
 * ignores failures, and passes the class to chordFor(). Its chord is meant for typePaste(), which
 * sends the presses and releases in order.
 */
#include "Platform/Hotkeys/PasteKeys.h"

#include "Platform/Hotkeys/KeyGrab.h"
#include "Platform/Hotkeys/KeyMonitor.h"

#include <QFile>
#include <QList>
#include <QStringList>
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace sorvel::platform {

namespace {

// One window property of 32-bit items, its first item; nullopt when absent.
std::optional<unsigned long> cardinal(Display* display, Window window, const char* name, Atom type) {
    // True asks for an existing atom only: if the name was never interned, no window can carry the
    // property.
    const Atom property = XInternAtom(display, name, True);
    if (property == None) return std::nullopt;
    Atom actual = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1, False, type, &actual, &format, &items, &after, &data) !=
        Success)
        return std::nullopt;
    std::optional<unsigned long> value;
    // Xlib hands out items of format 32 as unsigned longs, 8 bytes each on 64-bit systems, hence
    // the cast. A property of another type leaves the value empty.
    if (data && actual == type && format == 32 && items == 1) value = *reinterpret_cast<unsigned long*>(data);
    if (data) XFree(data);
    return value;
}

// Xlib's default handler ends the process on an error such as BadWindow; this one lets the calls
// simply fail.
int ignoreErrors(Display*, XErrorEvent*) {
    return 0;
}

} // namespace

PasteKeys::PasteKeys(QString displayName) {
    if (KeyGrab::waylandSession()) return;
    const QByteArray name = displayName.toLocal8Bit();
    Display* display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display) return;
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display, &event, &error, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    m_display = display;
}

PasteKeys::~PasteKeys() {
    if (m_display) XCloseDisplay(m_display);
}

bool PasteKeys::modifiersHeld() const {
    if (!m_display) return false;
    char keys[32] = {};
    XQueryKeymap(m_display, keys);
    // The key map holds one bit per keycode, and X keycodes start at 8. Keycode 50 is bit 2 of
    // byte 6.
    for (int code = 8; code < 256; ++code)
        if ((keys[code / 8] >> (code % 8)) & 1)
            if (modifierFlagOfKeysym(XkbKeycodeToKeysym(m_display, KeyCode(code), 0, 0)) != 0) return true;
    return false;
}

PasteKeys::Chord PasteKeys::chordFor(const QString& windowClass, const QString& instance) {
    // Terminal emulators by their class or instance, as they set WM_CLASS.
    static const QStringList controlShiftV{
        QStringLiteral("gnome-terminal"), QStringLiteral("gnome-terminal-server"), QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"), QStringLiteral("mate-terminal"), QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"), QStringLiteral("terminator"), QStringLiteral("tilix"),
        QStringLiteral("kitty"), QStringLiteral("alacritty"), QStringLiteral("foot"),
        QStringLiteral("org.wezfurlong.wezterm"), QStringLiteral("wezterm"), QStringLiteral("terminology"),
        QStringLiteral("sakura"), QStringLiteral("guake"), QStringLiteral("yakuake"), QStringLiteral("tilda"),
        QStringLiteral("kgx"), QStringLiteral("org.gnome.console"), QStringLiteral("ptyxis"),
        QStringLiteral("org.gnome.ptyxis"), QStringLiteral("com.raggesilver.blackbox"),
        QStringLiteral("cool-retro-term"), QStringLiteral("deepin-terminal"), QStringLiteral("st-256color"),
        QStringLiteral("st")};
    static const QStringList shiftInsert{QStringLiteral("xterm"), QStringLiteral("uxterm"),
                                         QStringLiteral("urxvt"), QStringLiteral("rxvt"),
                                         QStringLiteral("rxvt-unicode")};
    // The class is tried before the instance, so it decides when the two would give different
    // chords. Names are compared whole: "st" matches only itself, not "steam". Two empty names end
    // in Ctrl+V.
    for (const QString& name : {windowClass, instance}) {
        if (name.isEmpty()) continue;
        if (controlShiftV.contains(name, Qt::CaseInsensitive)) return Chord::controlShiftV;
        if (shiftInsert.contains(name, Qt::CaseInsensitive)) return Chord::shiftInsert;
    }
    return Chord::controlV;
}

bool PasteKeys::typePaste(Chord chord) {
    if (!m_display) return false;
    QList<KeyCode> held;
    // Ctrl+V holds Control, Shift+Insert holds Shift, and Ctrl+Shift+V holds Control and then
    // Shift.
    if (chord != Chord::shiftInsert) held.append(XKeysymToKeycode(m_display, XK_Control_L));
    if (chord != Chord::controlV) held.append(XKeysymToKeycode(m_display, XK_Shift_L));
    const KeyCode key = XKeysymToKeycode(m_display, chord == Chord::shiftInsert ? XK_Insert : XK_v);
    // Keycode 0 means the current keyboard map lacks the key. Checking before the first event
    // keeps a partial chord from being typed.
    if (key == 0 || held.contains(KeyCode(0))) return false;
    bool sent = true;
    // After one failed press, the short circuit sends no further presses.
    for (const KeyCode modifier : held) sent = sent && XTestFakeKeyEvent(m_display, modifier, True, CurrentTime);
    sent = sent && XTestFakeKeyEvent(m_display, key, True, CurrentTime) &&
           XTestFakeKeyEvent(m_display, key, False, CurrentTime);
    // The modifiers go up whatever happened to the others, or they would stay held.
    bool up = true;
    // Released in the reverse order of pressing. The call stands left of "&& up" so that an
    // earlier failure cannot skip it.
    for (auto modifier = held.crbegin(); modifier != held.crend(); ++modifier)
        up = XTestFakeKeyEvent(m_display, *modifier, False, CurrentTime) && up;
    // Waits until the server has processed the events. The result covers only sending them, not
    // whether the window pasted.
    XSync(m_display, False);
    return sent && up;
}

PasteKeys::FrontWindow PasteKeys::frontWindow(pid_t ownPid) const {
    FrontWindow front;
    if (!m_display) return front;
    // The active window may be gone by the time it is read: its errors mean no name.
    XSync(m_display, False);
    XErrorHandler previous = XSetErrorHandler(ignoreErrors);
    const std::optional<unsigned long> active =
        cardinal(m_display, DefaultRootWindow(m_display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
    std::optional<unsigned long> pid;
    QString className;
    QString instance;
    if (active && *active != None) {
        pid = cardinal(m_display, Window(*active), "_NET_WM_PID", XA_CARDINAL);
        XClassHint hint{};
        // The server may supply either string or neither. Both are copied into QStrings before
        // Xlib's memory is freed.
        if (XGetClassHint(m_display, Window(*active), &hint)) {
            if (hint.res_class) className = QString::fromLocal8Bit(hint.res_class);
            if (hint.res_name) instance = QString::fromLocal8Bit(hint.res_name);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
        }
    }
    // Errors still on their way must arrive while ignoreErrors is installed; the XSync before the
    // installation likewise leaves older errors to the previous handler.
    XSync(m_display, False);
    XSetErrorHandler(previous);
    // Without a process id the window cannot be told from our own, so it stays unknown even if its
    // class was read.
    if (!pid) return front;
    front.known = true;
    front.ours = pid_t(*pid) == ownPid;
    front.chord = chordFor(className, instance);
    // Our own window is returned as known, with its chord but without a name.
    if (front.ours) return front;
    front.name = className;
    if (front.name.isEmpty()) {
        // The kernel ends this file's text with a newline, which trimmed() removes. If the process
        // has gone, the name stays empty and the window counts as unknown.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(*pid));
        if (comm.open(QIODevice::ReadOnly)) front.name = QString::fromLocal8Bit(comm.readAll()).trimmed();
    }
    if (front.name.isEmpty()) front.known = false;
    return front;
}

} // namespace sorvel::platform
