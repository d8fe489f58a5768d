#pragma once

class QQuickWindow;

namespace sorvel::proto::RendererDrop {

// On the window's render thread, in a frame's synchronisation (a render job of its
// BeforeSynchronizingStage): drops the window's scene graph renderer with its batches and their
// buffers; the synchronisation goes on to make a new one over the same nodes.
void now(QQuickWindow* window);

} // namespace sorvel::proto::RendererDrop
