#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

namespace sorvel::platform {
class KeyGrab;
}

namespace sorvel::proto {

// The one system-wide hot key: a combination with an ordinary key, seen while another program is
// in front, with its press and its release. The combination comes as the stored vocabulary (a Mac
// virtual key code and the Mac's modifier flags); control is Ctrl, option Alt, shift Shift and
// command Super. On X11 a passive grab over a connection of its own; a Wayland session grants
// none. The actions run later on the main thread, never inside the event read. Main thread only.
class SystemHotkey : public QObject {
    Q_OBJECT

public:
    static SystemHotkey& shared();
    // An empty display name reads DISPLAY; tests name their own server.
    explicit SystemHotkey(QString displayName = {}, QObject* parent = nullptr);
    ~SystemHotkey() override;

    // Drops the registration held, then registers the combination; true when the system took it.
    // A refusal journals "диктовка: система не отдала сочетание (код <status>)".
    bool registerKey(std::uint16_t keyCode, std::uint32_t flags);
    void unregister();
    [[nodiscard]] bool isRegistered() const;

    std::function<void()> onPress;
    std::function<void()> onRelease;

    // The X modifiers of the Mac flags.
    static unsigned x11Modifiers(std::uint32_t flags);

private:
    platform::KeyGrab* m_grab = nullptr;
    bool m_waylandTold = false;
};

} // namespace sorvel::proto
