/*
 * Copies the handler under a lock and posts each event to a serial queue together with that copy.
 */
#include "CaptureJournal.h"

namespace sorvel::recorder {

CaptureJournal::CaptureJournal(const async::SerialQueue* host)
    : m_queue(host ? async::SerialQueue(queueLabel, *host) : async::SerialQueue(queueLabel)) {}

void CaptureJournal::setHandler(Handler handler) {
    // Outlives the lock, so destroying the old handler cannot deadlock.
    Handler previous;
    {
        const std::lock_guard lock(m_lock);
        previous = std::exchange(m_handler, std::move(handler));
    }
}

void CaptureJournal::deliver(CaptureEvent event) {
    Handler handler;
    {
        const std::lock_guard lock(m_lock);
        handler = m_handler;
    }
    if (!handler) return;
    // An event already posted still reaches its old handler after a replacement.
    m_queue.post([handler = std::move(handler), event = std::move(event)] { handler(event); });
}

} // namespace sorvel::recorder
