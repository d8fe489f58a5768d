#include "XKeyboard.h"

#include <QStringList>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace sorvel::test {

XKeyboard::XKeyboard(const QString& display)
    : m_display(XOpenDisplay(display.toLocal8Bit().constData())) {}

XKeyboard::~XKeyboard() {
    if (m_display) XCloseDisplay(m_display);
}

void XKeyboard::press(const QStringList& keys) {
    for (const QString& key : keys)
        send(key, true);
}

void XKeyboard::release(const QStringList& keys) {
    for (auto key = keys.crbegin(); key != keys.crend(); ++key)
        send(*key, false);
}

void XKeyboard::send(const QString& key, bool down) {
    if (!m_display) return;
    const KeySym sym = XStringToKeysym(key.toLatin1().constData());
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down ? True : False, CurrentTime);
    XSync(m_display, False);
}

} // namespace sorvel::test
