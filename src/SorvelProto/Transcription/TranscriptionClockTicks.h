#pragma once

#include "SorvelStorage/Async/Event.h"

#include <QCoro/QCoroTask>
#include <QTimer>
#include <deque>
#include <memory>
#include <optional>

namespace sorvel::proto {

// One stream of clock ticks (times in seconds), buffered without bound; on the main thread.
class TranscriptionClockTicks {
public:
    // The next tick; nothing once the stream is finished.
    QCoro::Task<std::optional<double>> next();
    void push(double time);
    // Ends the stream: what is left unread is dropped.
    void finish();
    [[nodiscard]] bool isFinished() const { return m_finished; }

    // A tick a second of the given clock, for as long as the stream lives and is not finished.
    static std::shared_ptr<TranscriptionClockTicks> everySecond(std::function<double()> now);

private:
    std::deque<double> m_ticks;
    bool m_finished = false;
    async::Event m_changed;
    std::unique_ptr<QTimer> m_timer;
};

} // namespace sorvel::proto
