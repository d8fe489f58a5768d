#pragma once

#include <QString>

class QQuickWindow;

namespace sorvel::proto {

// Windows whose frames take turns. Qt Quick's threaded render loop draws each window on a render
// thread of its own; on a software rasterizer (Mesa's llvmpipe, as every desktop without a
// graphics card has) two of them presenting at once crashed the driver, the main window and the
// floating widget during a call. So there every frame of every window, from its begin to its end,
// holds one lock: the windows still draw on their own threads, never at the same instant. A
// graphics card's driver presents concurrently as meant, and the lock stays off.
namespace FrameTurns {

// Watches every Qt Quick window the application makes from now on. Main thread, once.
void install();
// Makes one window take its turns; `install` does it for each window as its surface is made.
void watch(QQuickWindow* window);
// A frame's two ends on a render thread: the first waits for the window's turn.
void waitForTurn();
void endTurn();
// Whether frames take turns on this renderer, as GL names it (GL_RENDERER).
[[nodiscard]] bool takesTurns(const QString& renderer);
// Whether the first window's renderer asked for turns; true until a window has said.
[[nodiscard]] bool active();

} // namespace FrameTurns

} // namespace sorvel::proto
