#pragma once

#include "ChildProcess.h"

#include <QString>
#include <memory>

namespace sorvel::test {

// A private X server (Xvfb) on a free display number, for the real executable on its X11 path:
// `display()` is ":<n>", to pass as DISPLAY. The server ends with the fixture (or with the test).
class XvfbDisplay {
public:
    explicit XvfbDisplay(int width = 1600, int height = 1000);
    ~XvfbDisplay();

    [[nodiscard]] const QString& display() const { return m_display; }
    // The screen's size in pixels.
    [[nodiscard]] int width() const { return m_width; }
    [[nodiscard]] int height() const { return m_height; }

private:
    QString m_display;
    int m_width;
    int m_height;
    std::unique_ptr<ChildProcess> m_server;
};

} // namespace sorvel::test
