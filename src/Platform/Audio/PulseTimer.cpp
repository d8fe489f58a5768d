/*
 * Wraps a single libpulse time event, created by the first start and only moved by later ones, so
 * a timer never has two firings pending. The event calls back with `this`, which is why the
 * destructor frees it through stop.
 */
#include "PulseTimer.h"

#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace sorvel::platform {

PulseTimer::PulseTimer(PulseContext& pulse, std::function<void()> handler)
    : m_pulse(pulse)
    , m_handler(std::move(handler)) {}

PulseTimer::~PulseTimer() {
    stop();
}

void PulseTimer::start(std::chrono::microseconds after) {
    PulseContext::Lock lock(m_pulse);
    const pa_usec_t when = pa_rtclock_now() + pa_usec_t(after.count());
    if (m_event) {
        // Replaces a pending time, or arms the event again after it has fired.
        pa_context_rttime_restart(m_pulse.context(), m_event, when);
        return;
    }
    m_event = pa_context_rttime_new(
        m_pulse.context(), when,
        [](pa_mainloop_api*, pa_time_event*, const timeval*, void* self) {
            static_cast<PulseTimer*>(self)->m_handler();
        },
        this);
}

void PulseTimer::stop() {
    PulseContext::Lock lock(m_pulse);
    if (!m_event) return;
    pa_threaded_mainloop_get_api(m_pulse.mainloop())->time_free(m_event);
    m_event = nullptr;
}

} // namespace sorvel::platform
