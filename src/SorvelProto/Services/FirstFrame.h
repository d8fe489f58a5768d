#pragma once

#include <QObject>
#include <chrono>
#include <functional>

namespace sorvel::proto {

// Start-up work the person does not see yet waits for the main window's first frame, so that the
// window is not held back by it. Main thread.
namespace FirstFrame {

// The longest wait for the frame: a window that is never drawn (hidden, or on no screen) does not
// keep the work back for good.
inline constexpr std::chrono::milliseconds ceiling{1500};

// Runs `work` at the next turn of the event loop when no main window is up or it has drawn
// already; else once it has drawn its first frame (or at the ceiling). Nothing when `context` is
// gone by then.
void after(QObject* context, std::function<void()> work);

} // namespace FirstFrame

} // namespace sorvel::proto
