/*
 * Queues one event-loop resumption for each waiter and empties the list, so none is resumed twice.
 */
#include "Event.h"

#include <QMetaObject>
#include <utility>

namespace sorvel::async {

void Event::set() {
    m_set = true;
    for (const std::coroutine_handle<> waiter : std::exchange(m_waiters, {}))
        QMetaObject::invokeMethod(
            this, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
}

} // namespace sorvel::async
