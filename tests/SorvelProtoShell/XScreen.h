#pragma once

#include <QString>
#include <cstdint>
#include <vector>

struct _XDisplay;

namespace sorvel::test {

// The screen as the X server holds it, read over the test's own connection: what a person sees,
// whether the application answers meanwhile or not. Xlib stays in its own file, away from the
// tests' Qt headers.
class XScreen {
public:
    explicit XScreen(const QString& display);
    ~XScreen();
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    [[nodiscard]] bool connected() const { return m_display != nullptr; }
    // The light (0–255) of every step-th pixel of every step-th row, row by row.
    [[nodiscard]] std::vector<std::uint8_t> light(int step) const;

private:
    _XDisplay* m_display = nullptr;
};

} // namespace sorvel::test
