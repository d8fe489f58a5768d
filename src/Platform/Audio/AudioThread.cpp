#include "AudioThread.h"

#include "SorvelStorage/Async/SerialQueue.h"

#include <QSemaphore>

namespace sorvel::platform {
namespace {

constexpr int kFinishWithinMs = 3000;

} // namespace

void finishAudioThread(std::shared_ptr<async::SerialQueue> thread) {
    if (!thread) return;
    auto done = std::make_shared<QSemaphore>();
    thread->post([done] { done->release(); });
    if (done->tryAcquire(1, kFinishWithinMs)) return;
    // Never destroyed: its destructor would wait for the stuck thread.
    new std::shared_ptr<async::SerialQueue>(std::move(thread));
}

} // namespace sorvel::platform
