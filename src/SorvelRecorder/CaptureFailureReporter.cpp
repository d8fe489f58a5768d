/*
 * Lets one failure through per installed handler and posts it to a serial queue.
 */
#include "CaptureFailureReporter.h"

namespace sorvel::recorder {

CaptureFailureReporter::CaptureFailureReporter(const async::SerialQueue* host)
    : m_queue(host ? async::SerialQueue(queueLabel, *host) : async::SerialQueue(queueLabel)) {}

void CaptureFailureReporter::setHandler(Handler handler) {
    // Declared outside the lock, so the old handler is destroyed after the unlock and its
    // destructor may call back here.
    Handler previous;
    {
        const std::lock_guard lock(m_lock);
        previous = std::exchange(m_handler, std::move(handler));
        m_reported = false;
    }
}

void CaptureFailureReporter::report(RecorderError error) {
    Handler handler;
    {
        const std::lock_guard lock(m_lock);
        if (m_reported) return;
        // Set even when no handler is installed; setHandler clears it.
        m_reported = true;
        handler = m_handler;
    }
    if (!handler) return;
    m_queue.post([handler = std::move(handler), error] { handler(error); });
}

} // namespace sorvel::recorder
