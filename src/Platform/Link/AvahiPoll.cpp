/*
 * Lets Avahi wait for sockets and timers through Qt's event loop. The constructor fills Avahi's
 * table of function pointers with the free functions here; Avahi calls them to create, change and
 * free watches and timeouts, and Qt's signals call Avahi's callbacks back. Each watch or timeout
 * owns its Qt objects, which have no parent and belong to the thread that created them. Either may
 * be freed from inside its own callback, so nothing touches it after the callback returns.
 */
#include "Platform/Link/AvahiPoll.h"

#include <QSocketNotifier>
#include <QTimer>
#include <sys/time.h>

// Avahi names these structures and leaves their content to the adapter.
struct AvahiWatch {
    int fd = -1;
    AvahiWatchEvent events = AvahiWatchEvent(0);
    // The event last passed to the callback; it keeps its value after the callback returns.
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback = nullptr;
    void* userdata = nullptr;
    QSocketNotifier* read = nullptr;
    QSocketNotifier* write = nullptr;
};

struct AvahiTimeout {
    QTimer* timer = nullptr;
    AvahiTimeoutCallback callback = nullptr;
    void* userdata = nullptr;
};

namespace sorvel::platform {

namespace {

// The event is stored before the call, so a callback that asks watchGetEvents() gets the current
// one.
void fire(AvahiWatch* watch, AvahiWatchEvent event) {
    watch->happened = event;
    watch->callback(watch, watch->fd, event, watch->userdata);
    // The callback may have freed the watch; nothing of it is touched afterwards.
}

void arm(AvahiWatch* watch, AvahiWatchEvent events) {
    watch->events = events;
    // A closed or failed socket becomes readable, so the read notifier also serves HUP and ERR; it
    // reports them as AVAHI_WATCH_IN.
    watch->read->setEnabled(events & (AVAHI_WATCH_IN | AVAHI_WATCH_HUP | AVAHI_WATCH_ERR));
    watch->write->setEnabled(events & AVAHI_WATCH_OUT);
}

AvahiWatch* watchNew(const ::AvahiPoll*, int fd, AvahiWatchEvent events, AvahiWatchCallback callback,
                     void* userdata) {
    auto* watch = new AvahiWatch{fd, events, AvahiWatchEvent(0), callback, userdata, nullptr, nullptr};
    watch->read = new QSocketNotifier(fd, QSocketNotifier::Read);
    watch->write = new QSocketNotifier(fd, QSocketNotifier::Write);
    QObject::connect(watch->read, &QSocketNotifier::activated, [watch] { fire(watch, AVAHI_WATCH_IN); });
    QObject::connect(watch->write, &QSocketNotifier::activated, [watch] { fire(watch, AVAHI_WATCH_OUT); });
    // New notifiers start enabled; this cuts them down to the events asked for.
    arm(watch, events);
    return watch;
}

void watchUpdate(AvahiWatch* watch, AvahiWatchEvent events) {
    arm(watch, events);
}

AvahiWatchEvent watchGetEvents(AvahiWatch* watch) {
    return watch->happened;
}

void watchFree(AvahiWatch* watch) {
    // Freed from inside its own callback too: the notifiers go once control is back in the loop.
    watch->read->setEnabled(false);
    watch->write->setEnabled(false);
    // deleteLater() because one of these may be the sender of the signal being handled. Both are
    // already disabled, so their lambdas cannot run with the pointer to the deleted watch.
    watch->read->deleteLater();
    watch->write->deleteLater();
    delete watch;
}

void timeoutArm(AvahiTimeout* timeout, const struct timeval* when) {
    // A null time disarms the timeout but keeps it for a later update.
    if (!when) {
        timeout->timer->stop();
        return;
    }
    struct timeval now {};
    gettimeofday(&now, nullptr);
    // Turns an absolute wall-clock time into a delay. With now at 9.9 s and the target at 10.2 s,
    // this is 1000 + (200000 - 900000) / 1000 = 300 ms.
    const qint64 ms =
        (qint64(when->tv_sec) - now.tv_sec) * 1000 + (qint64(when->tv_usec) - now.tv_usec) / 1000;
    // A time already past becomes 0, which fires from the event loop and not inside this call.
    timeout->timer->start(int(std::max<qint64>(0, ms)));
}

AvahiTimeout* timeoutNew(const ::AvahiPoll*, const struct timeval* when, AvahiTimeoutCallback callback,
                         void* userdata) {
    auto* timeout = new AvahiTimeout;
    timeout->timer = new QTimer;
    timeout->callback = callback;
    timeout->userdata = userdata;
    // Fires once per arming; only timeoutUpdate() starts it again.
    timeout->timer->setSingleShot(true);
    QObject::connect(timeout->timer, &QTimer::timeout,
                     [timeout] { timeout->callback(timeout, timeout->userdata); });
    timeoutArm(timeout, when);
    return timeout;
}

void timeoutUpdate(AvahiTimeout* timeout, const struct timeval* when) {
    timeoutArm(timeout, when);
}

void timeoutFree(AvahiTimeout* timeout) {
    // Freed from inside its own callback too.
    timeout->timer->stop();
    timeout->timer->deleteLater();
    delete timeout;
}

} // namespace

AvahiPoll::AvahiPoll() {
    // The functions above keep their state in the watch or timeout and do not read this pointer.
    m_poll.userdata = this;
    m_poll.watch_new = watchNew;
    m_poll.watch_update = watchUpdate;
    m_poll.watch_get_events = watchGetEvents;
    m_poll.watch_free = watchFree;
    m_poll.timeout_new = timeoutNew;
    m_poll.timeout_update = timeoutUpdate;
    m_poll.timeout_free = timeoutFree;
}

} // namespace sorvel::platform
