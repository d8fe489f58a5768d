#include "Dictation/SystemHotkey.h"

#include "Journal/Trace.h"
#include "Platform/Hotkeys/KeyGrab.h"
#include "Platform/Hotkeys/MacKeyCodes.h"

#include <QPointer>
#include <QTimer>

namespace sorvel::proto {

using platform::KeyGrab;
namespace MacKeyCodes = platform::MacKeyCodes;

SystemHotkey& SystemHotkey::shared() {
    static SystemHotkey* instance = new SystemHotkey();
    return *instance;
}

SystemHotkey::SystemHotkey(QString displayName, QObject* parent)
    : QObject(parent)
    , m_grab(new KeyGrab(std::move(displayName), this)) {
    // Later, as a main-thread task: the action may register again or end the grab.
    const auto later = [this](std::function<void()> SystemHotkey::*action) {
        return [self = QPointer<SystemHotkey>(this), action] {
            QTimer::singleShot(0, self, [self, action] {
                if (self && (*self).*action) ((*self).*action)();
            });
        };
    };
    connect(m_grab, &KeyGrab::pressed, this, later(&SystemHotkey::onPress));
    connect(m_grab, &KeyGrab::released, this, later(&SystemHotkey::onRelease));
}

SystemHotkey::~SystemHotkey() = default;

unsigned SystemHotkey::x11Modifiers(std::uint32_t flags) {
    unsigned modifiers = 0;
    if (flags & MacKeyCodes::controlFlag) modifiers |= KeyGrab::control;
    if (flags & MacKeyCodes::optionFlag) modifiers |= KeyGrab::alt;
    if (flags & MacKeyCodes::shiftFlag) modifiers |= KeyGrab::shift;
    if (flags & MacKeyCodes::commandFlag) modifiers |= KeyGrab::super;
    return modifiers;
}

bool SystemHotkey::registerKey(std::uint16_t keyCode, std::uint32_t flags) {
    m_grab->release();
    const std::optional<std::uint16_t> evdev = MacKeyCodes::evdevCode(keyCode);
    const KeyGrab::Result result =
        evdev ? m_grab->grab(*evdev, x11Modifiers(flags)) : KeyGrab::Result{KeyGrab::Outcome::unknownKey};
    switch (result.status) {
    case KeyGrab::Outcome::grabbed:
        return true;
    case KeyGrab::Outcome::refused:
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("диктовка: система не отдала сочетание (код %1)").arg(result.errorCode));
        return false;
    case KeyGrab::Outcome::wayland:
        if (!m_waylandTold)
            Trace::write(Trace::Kind::failure,
                         QStringLiteral("диктовка: сеанс Wayland не даёт клавиш во всей системе - сочетание не зарегистрировано"));
        m_waylandTold = true;
        return false;
    case KeyGrab::Outcome::noDisplay:
        Trace::write(Trace::Kind::failure, QStringLiteral("диктовка: X-сервер не открылся - сочетание не зарегистрировано"));
        return false;
    case KeyGrab::Outcome::unknownKey:
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("диктовка: у клавиши с кодом %1 нет места на этой клавиатуре").arg(keyCode));
        return false;
    }
    return false;
}

void SystemHotkey::unregister() {
    m_grab->release();
}

bool SystemHotkey::isRegistered() const {
    return m_grab->holdsGrab();
}

} // namespace sorvel::proto
