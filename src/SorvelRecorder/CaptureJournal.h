#pragma once

#include "CaptureEvent.h"
#include "SorvelStorage/Async/SerialQueue.h"

#include <functional>
#include <mutex>

namespace sorvel::recorder {

// Hands capture events to the application's one handler, on the journal's serial queue, in the
// order they were delivered. Events delivered while no handler is installed are dropped.
class CaptureJournal {
public:
    using Handler = std::function<void(const CaptureEvent&)>;

    static inline const QString queueLabel = QStringLiteral("company.dumo.sorvel.recorder.journal");

    // On a thread of its own, or on host's.
    explicit CaptureJournal(const async::SerialQueue* host = nullptr);
    CaptureJournal(const CaptureJournal&) = delete;
    CaptureJournal& operator=(const CaptureJournal&) = delete;

    void setHandler(Handler handler);
    void deliver(CaptureEvent event);
    void deliver(CaptureEvent::Side side, CaptureEvent::Level level, QString text) {
        deliver(CaptureEvent{side, level, std::move(text)});
    }

private:
    std::mutex m_lock;
    async::SerialQueue m_queue;
    Handler m_handler;
};

} // namespace sorvel::recorder
