/*
 * Runs a libpulse connection on a threaded main loop and builds blocking calls on its asynchronous
 * ones. A caller takes the loop's lock, starts requests and sleeps in waitUntil() until a
 * callback, a state change or a timer signals it. The requests of one wait share a group, so they
 * can be cancelled together before the waiting frame goes. Subscription events and the loss of the
 * connection go out on the loop thread to watcher lists guarded by the same lock.
 */
#include "PulseContext.h"

#include "PulseOperations.h"

#include "PulseError.h"

#include <algorithm>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/timeval.h>

namespace sorvel::platform {
namespace {

using detail::begin;
using detail::SuccessRequest;

constexpr int kTimedOut = PA_ERR_TIMEOUT;

// Both states are final: a context does not connect again after them.
bool gone(pa_context_state_t state) {
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

// Only wakes the waiter, which then compares the clock with its deadline itself.
void wake(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* mainloop) {
    pa_threaded_mainloop_signal(static_cast<pa_threaded_mainloop*>(mainloop), 0);
}

PulseEvent::Facility facilityOf(unsigned facility) {
    using F = PulseEvent::Facility;
    switch (facility) {
    case PA_SUBSCRIPTION_EVENT_SINK:
        return F::sink;
    case PA_SUBSCRIPTION_EVENT_SOURCE:
        return F::source;
    case PA_SUBSCRIPTION_EVENT_SINK_INPUT:
        return F::sinkInput;
    case PA_SUBSCRIPTION_EVENT_SOURCE_OUTPUT:
        return F::sourceOutput;
    case PA_SUBSCRIPTION_EVENT_MODULE:
        return F::module;
    case PA_SUBSCRIPTION_EVENT_CLIENT:
        return F::client;
    case PA_SUBSCRIPTION_EVENT_SERVER:
        return F::server;
    case PA_SUBSCRIPTION_EVENT_CARD:
        return F::card;
    default:
        return F::other;
    }
}

// onEvent() turns an event into a Facility and then into this bit to find its watchers, so this
// switch and facilityOf() must agree.
unsigned maskOf(PulseEvent::Facility facility) {
    using F = PulseEvent::Facility;
    switch (facility) {
    case F::sink:
        return PA_SUBSCRIPTION_MASK_SINK;
    case F::source:
        return PA_SUBSCRIPTION_MASK_SOURCE;
    case F::sinkInput:
        return PA_SUBSCRIPTION_MASK_SINK_INPUT;
    case F::sourceOutput:
        return PA_SUBSCRIPTION_MASK_SOURCE_OUTPUT;
    case F::module:
        return PA_SUBSCRIPTION_MASK_MODULE;
    case F::client:
        return PA_SUBSCRIPTION_MASK_CLIENT;
    case F::server:
        return PA_SUBSCRIPTION_MASK_SERVER;
    case F::card:
        return PA_SUBSCRIPTION_MASK_CARD;
    case F::other:
        // No bit at all, so an event of an unlisted facility matches no watcher.
        return 0;
    }
    return 0;
}

} // namespace

namespace detail {

void PulseRequests::finish(PulseRequest& request, bool cancel) {
    if (!request.operation) return;
    // After the cancel libpulse no longer runs the operation's callback; the unref gives back our
    // reference. The null test above makes a second finish harmless.
    if (cancel) pa_operation_cancel(request.operation);
    pa_operation_unref(request.operation);
    request.operation = nullptr;
}

void PulseRequests::cancel(uint64_t group) {
    for (auto it = m_items.begin(); it != m_items.end();) {
        if (it->first->group != group) {
            ++it;
            continue;
        }
        // Cancelled before the entry is erased, so no callback can come for a request that has
        // left the map.
        finish(*it->second, true);
        it = m_items.erase(it);
    }
}

void PulseRequests::clear() {
    for (auto& [raw, request] : m_items)
        finish(*request, true);
    m_items.clear();
}

} // namespace detail

struct PulseContext::EventWatcher {
    unsigned mask;
    EventHandler handler;
    // Events are handed out from a copy of the list. A watcher removed by an earlier handler is
    // still in that copy, and this flag keeps it from being called.
    bool active = true;
};

struct PulseContext::LossWatcher {
    std::function<void()> handler;
    bool active = true;
};

// Callbacks on the loop thread already run with the lock held, and libpulse forbids locking from
// there, so on that thread this does nothing.
PulseContext::Lock::Lock(const PulseContext& owner)
    : m_mainloop(owner.m_mainloop)
    , m_held(!owner.inLoopThread()) {
    if (m_held) pa_threaded_mainloop_lock(m_mainloop);
}

PulseContext::Lock::~Lock() {
    if (m_held) pa_threaded_mainloop_unlock(m_mainloop);
}

PulseContext::Requests::Requests(const PulseContext& pulse)
    : m_pulse(pulse)
    , m_id(pulse.newGroup()) {}

// Once this returns, no answer reaches the group's handlers, so what they captured may go.
PulseContext::Requests::~Requests() {
    cancel();
}

void PulseContext::Requests::cancel() {
    Lock lock(m_pulse);
    m_pulse.m_requests.cancel(m_id);
}

std::shared_ptr<PulseContext> PulseContext::shared(Timeout timeout) {
    static std::mutex lock;
    static std::weak_ptr<PulseContext> current;
    // Held while connecting: a second caller waits and then gets the same connection instead of
    // opening another.
    const std::lock_guard guard(lock);
    // A lost connection is replaced, not revived; those who hold the old one keep it until they
    // let go. The weak pointer lets the connection close with its last user.
    if (std::shared_ptr<PulseContext> pulse = current.lock(); pulse && pulse->isReady()) return pulse;
    auto pulse = std::make_shared<PulseContext>(Made{}, QStringLiteral("Sorvel"), timeout);
    current = pulse;
    return pulse;
}

PulseContext::PulseContext(Made, const QString& clientName, Timeout timeout) {
    m_mainloop = pa_threaded_mainloop_new();
    if (!m_mainloop) throw PulseError(PA_ERR_INTERNAL, QStringLiteral("main loop"));
    pa_threaded_mainloop_set_name(m_mainloop, "sorvel.pulse");
    m_context = pa_context_new(pa_threaded_mainloop_get_api(m_mainloop), clientName.toUtf8().constData());
    if (!m_context) {
        // The destructor does not run for a constructor that throws, so the failure paths from
        // here on release by hand.
        release();
        throw PulseError(PA_ERR_INTERNAL, QStringLiteral("context"));
    }
    pa_context_set_state_callback(m_context, &PulseContext::onState, this);
    // The loop thread does not run yet, so connecting needs no lock. PA_CONTEXT_NOAUTOSPAWN keeps
    // libpulse from starting a server itself.
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(m_mainloop) < 0) {
        // Read before release(), which gives up the context.
        const int error = pa_context_errno(m_context);
        release();
        throw PulseError(error, QStringLiteral("connect"));
    }
    // The lock is scoped to this block, so it is already free when the handler calls release(),
    // which has to stop the loop without holding it.
    try {
        Lock lock(*this);
        waitUntil([this] { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }, timeout, "connect");
    } catch (...) {
        release();
        throw;
    }
}

PulseContext::~PulseContext() {
    release();
}

// Must not run on the loop thread, because stopping the loop waits for that thread to end.
void PulseContext::release() {
    if (m_context) {
        Lock lock(*this);
        // Callbacks are detached before the disconnect, which would otherwise reach onState() as a
        // loss and call the loss watchers.
        pa_context_set_state_callback(m_context, nullptr, nullptr);
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        m_requests.clear();
        pa_context_disconnect(m_context);
    }
    if (m_mainloop) pa_threaded_mainloop_stop(m_mainloop);
    m_requests.clear();
    m_eventWatchers.clear();
    m_lossWatchers.clear();
    // The context uses the main loop's API, so it goes first. By now the loop thread has ended and
    // no lock is needed.
    if (m_context) pa_context_unref(m_context);
    if (m_mainloop) pa_threaded_mainloop_free(m_mainloop);
    m_context = nullptr;
    m_mainloop = nullptr;
}

bool PulseContext::inLoopThread() const {
    return pa_threaded_mainloop_in_thread(m_mainloop) != 0;
}

bool PulseContext::isReady() const {
    Lock lock(*this);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

uint64_t PulseContext::newGroup() const {
    Lock lock(*this);
    return ++m_groups;
}

void PulseContext::onState(pa_context* context, void* self) {
    auto* owner = static_cast<PulseContext*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    // Signalled for every state, since waitUntil() has to see both the ready state and a loss.
    pa_threaded_mainloop_signal(owner->m_mainloop, 0);
    // A waiter whose request is dropped below gets no answer; the signal above wakes it and it
    // finds the context gone.
    if (!gone(state)) return;
    // Requests of a lost connection are never answered.
    owner->m_requests.clear();
    // A copy, so that a handler may add or remove watchers.
    const std::vector<std::shared_ptr<LossWatcher>> watchers = owner->m_lossWatchers;
    for (const auto& watcher : watchers)
        if (watcher->active) watcher->handler();
}

void PulseContext::onEvent(pa_context*, pa_subscription_event_type_t event, uint32_t index, void* self) {
    auto* owner = static_cast<PulseContext*>(self);
    const unsigned facility = event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
    const unsigned type = event & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
    const PulseEvent told{facilityOf(facility),
                          type == PA_SUBSCRIPTION_EVENT_NEW      ? PulseEvent::Type::added
                          : type == PA_SUBSCRIPTION_EVENT_REMOVE ? PulseEvent::Type::removed
                                                                 : PulseEvent::Type::changed,
                          index};
    const unsigned mask = maskOf(told.facility);
    // A copy: a handler may add or remove watchers.
    const std::vector<std::shared_ptr<EventWatcher>> watchers = owner->m_eventWatchers;
    for (const auto& watcher : watchers)
        if (watcher->active && (watcher->mask & mask)) watcher->handler(told);
}

// Called with the lock held, off the loop thread.
void PulseContext::waitUntil(const std::function<bool()>& condition, Timeout timeout,
                             const char* step) const {
    // Milliseconds to microseconds: a timeout of 500 puts the deadline 500000 ahead.
    const pa_usec_t deadline = pa_rtclock_now() + pa_usec_t(timeout.count()) * PA_USEC_PER_MSEC;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(m_mainloop);
    // The wait below has no time limit of its own. Without this timer a silent server would leave
    // the caller asleep past its deadline.
    pa_time_event* alarm = pa_context_rttime_new(m_context, deadline, &wake, m_mainloop);
    int failure = 0;
    // The condition is tested first, so an answer that arrives just at the deadline still counts.
    while (!condition()) {
        if (gone(pa_context_get_state(m_context))) {
            // A context can end with no error set. Zero would read as success below, so a code is
            // put in its place.
            failure = pa_context_errno(m_context) ? pa_context_errno(m_context) : PA_ERR_CONNECTIONTERMINATED;
            break;
        }
        if (pa_rtclock_now() >= deadline) {
            failure = kTimedOut;
            break;
        }
        // Gives up the lock while asleep, which lets the loop thread run the callbacks. A signal
        // may be meant for another waiter, hence the loop.
        pa_threaded_mainloop_wait(m_mainloop);
    }
    if (alarm) api->time_free(alarm);
    if (failure) throw PulseError(failure, QString::fromLatin1(step));
}

void PulseContext::await(
    const std::function<void(const Requests& group, std::function<void()> finished)>& start, Timeout timeout,
    const char* step) const {
    // The loop thread delivers the answers, so waiting on it would block the very answer awaited.
    if (inLoopThread())
        throw PulseError(PA_ERR_BADSTATE,
                         QString::fromLatin1(step) + QStringLiteral(" (blocking on the loop thread)"));
    // Made before the lock and so destroyed after it; its constructor and destructor take the lock
    // for themselves.
    const Requests group(*this);
    // Shared: finished may be kept by a handler past this wait.
    auto done = std::make_shared<bool>(false);
    Lock lock(*this);
    pa_threaded_mainloop* mainloop = m_mainloop;
    try {
        // start() may call finished at once, in which case waitUntil() returns without sleeping.
        start(group, [done, mainloop] {
            *done = true;
            pa_threaded_mainloop_signal(mainloop, 0);
        });
        waitUntil([&] { return *done; }, timeout, step);
    } catch (...) {
        // Cancelled under the lock, so no answer arrives once this frame is gone.
        m_requests.cancel(group.id());
        throw;
    }
    m_requests.cancel(group.id());
}

std::unique_ptr<PulseContext::Watch> PulseContext::subscribe(std::vector<PulseEvent::Facility> facilities,
                                                             EventHandler handler, Timeout timeout) {
    unsigned mask = 0;
    for (const PulseEvent::Facility facility : facilities)
        mask |= maskOf(facility);
    auto watcher = std::make_shared<EventWatcher>(EventWatcher{mask, std::move(handler)});
    int success = 1;
    // Serves the failure paths and the returned Watch alike. It holds a bare pointer to this
    // context, so the Watch must go first.
    auto forget = [this, watcher] {
        Lock lock(*this);
        watcher->active = false;
        std::erase(m_eventWatchers, watcher);
    };
    try {
        await(
            [&](const Requests& group, std::function<void()> finished) {
                // Listed before the server is asked, so no event is missed between its answer and
                // the registration.
                m_eventWatchers.push_back(watcher);
                pa_context_set_subscribe_callback(m_context, &PulseContext::onEvent, this);
                // A subscription replaces the previous mask on the server, so earlier bits are
                // sent again: with sinks (0x1) subscribed, adding the server (0x80) sends 0x81.
                const unsigned wanted = m_subscribed | mask;
                // Earlier subscriptions already cover these facilities, so there is nothing to ask
                // and success keeps its 1.
                if (wanted == m_subscribed) return finished();
                m_subscribed = wanted;
                begin<SuccessRequest>(
                    m_context, m_requests,
                    [&success, finished](int ok) {
                        success = ok;
                        finished();
                    },
                    &group,
                    [this, wanted](SuccessRequest* raw) {
                        return pa_context_subscribe(m_context, pa_subscription_mask_t(wanted),
                                                    &SuccessRequest::answer, raw);
                    },
                    "subscribe");
            },
            timeout, "subscribe");
    } catch (...) {
        forget();
        throw;
    }
    // The server answered but refused; a timeout or a lost connection has already left through the
    // handler above.
    if (!success) {
        forget();
        throw PulseError(pa_context_errno(m_context), QStringLiteral("subscribe"));
    }
    return std::make_unique<Watch>(forget);
}

// Needs no request to the server. A watcher added after the loss is not called, because no further
// state change follows.
std::unique_ptr<PulseContext::Watch> PulseContext::watchLoss(std::function<void()> handler) {
    auto watcher = std::make_shared<LossWatcher>(LossWatcher{std::move(handler)});
    {
        Lock lock(*this);
        m_lossWatchers.push_back(watcher);
    }
    return std::make_unique<Watch>([this, watcher] {
        Lock lock(*this);
        watcher->active = false;
        std::erase(m_lossWatchers, watcher);
    });
}

} // namespace sorvel::platform
