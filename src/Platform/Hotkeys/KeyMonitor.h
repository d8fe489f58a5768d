#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <map>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace sorvel::platform {

// The Mac modifier flag of a modifier keysym (Shift, Ctrl, Alt/Meta/AltGr, Super/Hyper), 0 for
// any other.
std::uint32_t modifierFlagOfKeysym(unsigned long keysym);

// The keyboard of every application on X11, for the dictation key: XInput2 raw key events on the
// root window, over a connection of its own read on the thread that made the object. Modifier
// keys are told apart by their keysym and followed as a held set of our own (the raw events carry
// no modifier state); of ordinary keys only the presses are passed on, and nothing of them is
// kept. A Wayland session grants no such view even where DISPLAY opens, so nothing listens there.
class KeyMonitor : public QObject {
    Q_OBJECT

public:
    enum class Outcome { listening, wayland, noDisplay, noExtension };

    // An empty display name reads DISPLAY.
    explicit KeyMonitor(QString displayName = {}, QObject* parent = nullptr);
    ~KeyMonitor() override;

    Outcome start();
    [[nodiscard]] bool listening() const { return m_display != nullptr; }

    // The Mac modifier flag of a modifier key (an evdev code), 0 for any other key.
    [[nodiscard]] std::uint32_t modifierFlag(std::uint16_t evdevCode) const;
    // What the key writes in the first group without modifiers, upper-cased; empty when nothing.
    [[nodiscard]] QString keyName(std::uint16_t evdevCode) const;

Q_SIGNALS:
    // An ordinary key went down; the flags are the modifiers held (Mac flags).
    void keyDown(std::uint16_t evdevCode, std::uint32_t flags);
    // A modifier key went down or up; the flags are the modifiers held after it.
    void modifiersChanged(std::uint16_t evdevCode, std::uint32_t flags);

private:
    void readEvents();
    [[nodiscard]] std::uint32_t heldFlags() const;

    QString m_displayName;
    Display* m_display = nullptr;
    int m_opcode = 0;
    QSocketNotifier* m_notifier = nullptr;
    // Held modifier keys only: evdev code → flag.
    std::map<std::uint16_t, std::uint32_t> m_held;
};

} // namespace sorvel::platform
