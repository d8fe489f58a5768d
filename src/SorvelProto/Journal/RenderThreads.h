#pragma once

namespace sorvel::proto::RenderThreads {

// From now on, every Qt Quick window of the application has its render thread sampled with the
// main thread while its scene graph lives, named after the window, and a wait of the main thread
// on a render thread is named after the window whose drawing it hands over. Main thread, once.
void watch();

} // namespace sorvel::proto::RenderThreads
