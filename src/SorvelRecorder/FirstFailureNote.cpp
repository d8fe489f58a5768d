/*
 * Claims the single entry under the lock but delivers it after unlocking, so concurrent callers
 * never journal while holding the lock.
 */
#include "FirstFailureNote.h"

#include "CaptureJournal.h"

namespace sorvel::recorder {

void FirstFailureNote::note(const QString& text) {
    bool first = false;
    {
        const std::lock_guard lock(m_lock);
        first = !std::exchange(m_noted, true);
    }
    if (first && m_journal)
        m_journal->deliver(CaptureEvent::Side::microphone, CaptureEvent::Level::failure, text);
}

} // namespace sorvel::recorder
