#pragma once

#include <avahi-common/watch.h>

namespace sorvel::platform {

// Avahi's main-loop abstraction over the Qt event loop of the calling thread: watches become
// QSocketNotifiers, timeouts single-shot QTimers. Debian's own adapter is built for Qt 5.
class AvahiPoll {
public:
    AvahiPoll();
    AvahiPoll(const AvahiPoll&) = delete;
    AvahiPoll& operator=(const AvahiPoll&) = delete;

    [[nodiscard]] const ::AvahiPoll* poll() const { return &m_poll; }

private:
    ::AvahiPoll m_poll{};
};

} // namespace sorvel::platform
