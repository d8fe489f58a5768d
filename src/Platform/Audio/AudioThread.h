#pragma once

#include <memory>

namespace sorvel::async {
class SerialQueue;
}

namespace sorvel::platform {

// Ends an audio thread: what was posted to it runs first. Qt's PulseAudio sink waits without end
// for a stream whose sound server died while it opened; a thread caught there is left behind
// after a few seconds, so the application can still quit.
void finishAudioThread(std::shared_ptr<async::SerialQueue> thread);

} // namespace sorvel::platform
