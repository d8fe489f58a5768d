#pragma once

#include <QObject>

class QSocketNotifier;
typedef struct _XDisplay Display;

namespace sorvel::platform {

// Presses of the left mouse button anywhere on the X11 screen, in every application: XInput2 raw
// button events on the root window, read on a connection of its own by the main thread. Where X11
// or XInput2 is missing it hears nothing (`listening()` false) and its owner falls back to the
// presses inside its own windows. Main thread.
class PointerPresses : public QObject {
    Q_OBJECT
public:
    explicit PointerPresses(QObject* parent = nullptr);
    ~PointerPresses() override;

    [[nodiscard]] bool listening() const { return m_display != nullptr; }

Q_SIGNALS:
    // The left button went down; the pointer is where the press was.
    void pressed();

private:
    void read();

    Display* m_display = nullptr;
    int m_opcode = 0;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace sorvel::platform
