#pragma once

#include "PulseContext.h"

#include <chrono>
#include <functional>

struct pa_time_event;

namespace sorvel::platform {

// A timer on the sound server's loop thread: its handler runs there with the loop's lock held,
// in step with the streams' data. Destroyed or stopped, it never fires again.
class PulseTimer {
public:
    PulseTimer(PulseContext& pulse, std::function<void()> handler);
    ~PulseTimer();
    PulseTimer(const PulseTimer&) = delete;
    PulseTimer& operator=(const PulseTimer&) = delete;

    // Fires once, after the given time (again, when the handler starts it again).
    void start(std::chrono::microseconds after);
    void stop();

private:
    PulseContext& m_pulse;
    std::function<void()> m_handler;
    pa_time_event* m_event = nullptr;
};

} // namespace sorvel::platform
