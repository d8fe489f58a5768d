#pragma once

#include <QObject>
#include <QString>
#include <cstdint>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace sorvel::platform {

// One system-wide key combination on X11: a passive grab of the key on the root window, over a
// connection of its own read on the thread that made the object. The grab is taken four times
// (plain, with Caps Lock, with Num Lock, with both), since the server matches the lock states
// as modifiers; the connection asks for detectable auto-repeat, and a held key is one press and
// one release. A Wayland session grants no such key even where DISPLAY opens (XWayland sees only
// X11 clients), so nothing is grabbed there.
class KeyGrab : public QObject {
    Q_OBJECT

public:
    enum class Outcome { grabbed, refused, wayland, noDisplay, unknownKey };
    struct Result {
        Outcome status = Outcome::noDisplay;
        // The X error code of a refusal (BadAccess, 10, when another client holds the grab).
        int errorCode = 0;
        [[nodiscard]] bool ok() const { return status == Outcome::grabbed; }
    };

    // The X modifier bits a combination is given in.
    static constexpr unsigned shift = 1u << 0;   // ShiftMask
    static constexpr unsigned control = 1u << 2; // ControlMask
    static constexpr unsigned alt = 1u << 3;     // Mod1Mask
    static constexpr unsigned super = 1u << 6;   // Mod4Mask

    // An empty display name reads DISPLAY.
    explicit KeyGrab(QString displayName = {}, QObject* parent = nullptr);
    ~KeyGrab() override;

    // Drops the grab held, then grabs the key (an evdev code) with exactly these modifiers. The
    // answer is synchronous: a refusal is known before this returns, and leaves no grab behind.
    Result grab(std::uint16_t evdevCode, unsigned modifiers);
    void release();
    [[nodiscard]] bool holdsGrab() const { return m_keycode != 0; }
    // Whether the server repeats a held key as presses only (no release between them).
    [[nodiscard]] bool detectableRepeat() const { return m_detectableRepeat; }

    // XDG_SESSION_TYPE "wayland" or WAYLAND_DISPLAY set.
    static bool waylandSession();

Q_SIGNALS:
    void pressed();
    void released();

private:
    bool open();
    void readEvents();
    void ungrabAll();

    QString m_displayName;
    Display* m_display = nullptr;
    QSocketNotifier* m_notifier = nullptr;
    bool m_detectableRepeat = false;
    unsigned m_numLock = 0;
    unsigned m_keycode = 0;
    unsigned m_modifiers = 0;
    bool m_held = false;
};

} // namespace sorvel::platform
