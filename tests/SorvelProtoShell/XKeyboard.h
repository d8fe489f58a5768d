#pragma once

#include <QStringList>

struct _XDisplay;

namespace sorvel::test {

// Real key presses on an X server through XTest, as a person's keyboard makes them: they reach
// every client's grabs and raw-event listeners, which the test driver's keys never do. Xlib stays
// in its own file, away from the tests' Qt headers.
class XKeyboard {
public:
    explicit XKeyboard(const QString& display);
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    // Keys by their X names ("Control_L", "Alt_L", "space"), pressed in order and released in
    // the reverse order; each returns once the server has them.
    void press(const QStringList& keys);
    void release(const QStringList& keys);

private:
    void send(const QString& key, bool down);

    _XDisplay* m_display = nullptr;
};

} // namespace sorvel::test
