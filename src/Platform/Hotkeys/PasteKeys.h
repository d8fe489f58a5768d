#pragma once

#include <QString>
#include <sys/types.h>

typedef struct _XDisplay Display;

namespace sorvel::platform {

// Typing the paste into the window in front on X11, over a connection of its own: XTest presses
// the window's paste chord as the keyboard would, and the window in front is read from the window
// manager's _NET_ACTIVE_WINDOW. A Wayland session lets no client type into another, so nothing opens there.
class PasteKeys {
public:
    // How the window pastes the clipboard: most with Ctrl+V, terminal emulators with
    // Ctrl+Shift+V (their Ctrl+V sends a control character), xterm and rxvt with Shift+Insert,
    // which takes the primary selection.
    enum class Chord { controlV, controlShiftV, shiftInsert };
    // The chord of a window by its WM_CLASS class and instance, letter case aside.
    static Chord chordFor(const QString& windowClass, const QString& instance);

    struct FrontWindow {
        // No window in front, or none that names its process.
        bool known = false;
        bool ours = false;
        // The application's class (WM_CLASS), else its process's name; never the window title.
        QString name;
        Chord chord = Chord::controlV;
    };

    // An empty display name reads DISPLAY.
    explicit PasteKeys(QString displayName = {});
    ~PasteKeys();
    PasteKeys(const PasteKeys&) = delete;
    PasteKeys& operator=(const PasteKeys&) = delete;

    // The display opened and it can take synthetic keys.
    [[nodiscard]] bool available() const { return m_display != nullptr; }
    // Some modifier key is physically down now.
    [[nodiscard]] bool modifiersHeld() const;
    // The paste chord (Ctrl+V unless told), pressed and let go; true when the server took the keys.
    bool typePaste(Chord chord = Chord::controlV);
    [[nodiscard]] FrontWindow frontWindow(pid_t ownPid) const;

private:
    Display* m_display = nullptr;
};

} // namespace sorvel::platform
